/*
 * Checks how a task title becomes a load, a category and a duration. VectorProjection looks up the
 * title's words and phrases in a keyword table, tries shortened forms of inflected words, and lays
 * learned overrides from a DefaultsStore over the table. ComposedCognitiveClassifier then chooses
 * between two classifiers by their confidence and the distance of their loads. The table is a
 * small JSON text built here, so expected numbers can be read straight off its entries, and stub
 * classifiers with fixed readings isolate the choice.
 */
#include "platform/DefaultsStore.h"
#include "platform/Logger.h"
#include "reading/CognitiveClassifier.h"
#include "reading/SemanticEmbeddingEngine.h"
#include "reading/VectorProjection.h"

#include <gtest/gtest.h>

#include <memory>

using namespace mirn;

namespace {

// Builds one table entry as JSON; the overrides below wrap the same text as their "definition".
// Each arg call fills the lowest placeholder left, so the calls must keep the order of the
// numbers.
QByteArray entry(double an, double cr, double ad, double ex, double load, int minMinutes, int maxMinutes, double confidence)
{
    return QStringLiteral(R"({"an_weight":%1,"cr_weight":%2,"ad_weight":%3,"ex_weight":%4,"total_load":%5,)"
                          R"("typical_duration_min":%6,"typical_duration_max":%7,"confidence":%8})")
        .arg(an).arg(cr).arg(ad).arg(ex).arg(load).arg(minMinutes).arg(maxMinutes).arg(confidence)
        .toUtf8();
}

// "tax" stands alone and inside a phrase, so a title can hit both entries. The range of "box", 3
// to 8, lies under the smallest bounds the projection gives out.
const QByteArray kDatabase = "{"
                             "\"paper\":" + entry(0.9, 0.1, 0, 0, 0.8, 60, 120, 0.9) + ","
                             "\"plan\":" + entry(0.5, 0, 0.5, 0, 0.5, 20, 40, 0.6) + ","
                             "\"box\":" + entry(0, 0, 0.2, 0.8, 0.2, 3, 8, 0.5) + ","
                             "\"note\":" + entry(0, 0, 1, 0, 0.3, 5, 15, 0.4) + ","
                             "\"quarterly tax return\":" + entry(0.6, 0, 0.4, 0, 0.7, 90, 180, 0.95) + ","
                             "\"tax\":" + entry(0.2, 0, 0.8, 0, 0.4, 30, 60, 0.7) +
                             "}";

// Without a store only the table counts. Tests that pass one declare it before the projection, so
// it outlives it.
VectorProjection makeProjection(const platform::DefaultsStore* overrides = nullptr)
{
    return VectorProjection(kDatabase, overrides);
}

// A classifier with a fixed reading, for the composition rule.
class FixedReading final : public CognitiveClassifier {
public:
    // The reading is filled by position, so it depends on the order of the fields in
    // LoadClassification. Only load and confidence vary between stubs.
    FixedReading(double load, double confidence) : reading_{load, TaskCategory::deepFocus, confidence, false, {"fixed"}, {}} {}
    LoadClassification classify(const QString&) const override { return reading_; }

private:
    LoadClassification reading_;
};

}  // namespace

TEST(VectorProjection, ReadsTitlesThroughPhrasesStemsAndTheDefault)
{
    const VectorProjection projection = makeProjection();
    struct Case {
        const char* title;
        QStringList matched;
        double load;
        ClosedRange<int> range;
    };
    // Words are reduced until an entry fits: "papers" to paper, "planning" to plan with the
    // doubled n dropped, "boxes" to box. Unknown words such as "two" don't change the result. A
    // title without words gets the default of 0.5 and 15 to 45 minutes.
    const Case cases[] = {
        {"Read two papers", {"papers"}, 0.8, {60, 120}},
        {"Planning the week", {"planning"}, 0.5, {20, 40}},
        {"Pack boxes", {"boxes"}, 0.2, {5, 10}},            // bounds raised to at least 5 and 10
        {"File the quarterly tax return", {"quarterly tax return"}, 0.7, {90, 180}},
        {"Notion page", {"notion"}, 0.3, {5, 15}},          // "ion" off, then "e" on: note
        {"!!!", {}, 0.5, {15, 45}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const ResonanceResult result = projection.classifyResonance(QString::fromUtf8(c.title));
        // These are the words as they stand in the title, lower-cased, such as "papers".
        // keywordMatches returns the keys of the entries instead, such as "note" for "notes".
        EXPECT_EQ(result.matchedKeywords, c.matched);
        EXPECT_DOUBLE_EQ(result.totalLoad, c.load);
        EXPECT_EQ(result.estimatedDurationRange, c.range);
    }

    // classify has its own fallback for an empty title, with load 0.4 rather than the 0.5
    // classifyResonance gives when there are no words.
    const LoadClassification fallback = projection.classify(QString());
    EXPECT_DOUBLE_EQ(fallback.cognitiveLoad, 0.4);
    EXPECT_EQ(fallback.taskCategory, TaskCategory::quickAdmin);
    EXPECT_EQ(fallback.confidence, 0.3);

    // No word of this title is in the table, yet "walk" marks it as a reset: no load, no category
    // and a range of its own.
    const LoadClassification walk = projection.classify(QStringLiteral("Walk the dog"));
    EXPECT_TRUE(walk.isSystemReset);
    EXPECT_EQ(walk.cognitiveLoad, 0.0);
    EXPECT_FALSE(walk.taskCategory);
    EXPECT_EQ(walk.durationRange, (ClosedRange<int>{15, 60}));
    EXPECT_EQ(walk.matchedKeywords, QStringList{"walk"});
}

TEST(VectorProjection, KeywordsListPhrasesFirstThenByScoreAndOverridesWinForExactPhrases)
{
    platform::DefaultsStore store(QStringLiteral("projection-tests"));
    store.setData(QString::fromLatin1(VectorProjection::kOverridesKey),
                  "{\"box\":{\"definition\":" + entry(1, 0, 0, 0, 0.9, 30, 60, 0.5) + ",\"count\":4},"
                  "\"plan\":{\"definition\":" + entry(0, 1, 0, 0, 0.6, 30, 60, 0.2) + ",\"count\":1}}");
    const VectorProjection projection = makeProjection(&store);
    // The multiplier grows with the count: 3 at a count of 4, 1.5 at a count of 1, and also 1.5
    // for a word without an override. In the matches below, "box" reaches 0.5 × 3 = 1.5 and still
    // comes after the phrase with its 0.95, because phrases are listed first.
    EXPECT_EQ(projection.overrideMultiplier("box"), 3.0);
    EXPECT_EQ(projection.overrideMultiplier("plan"), 1.5);
    EXPECT_EQ(projection.overrideMultiplier("paper"), 1.5);

    // The phrase first; then single words by score: tax 0.7, box override 0.5 × 3.
    EXPECT_EQ(projection.keywordMatches(QStringLiteral("quarterly tax return and box")),
              (QStringList{"quarterly tax return", "box", "tax"}));
    // An exact override wins over the table, an inflected form reaches only the table.
    EXPECT_EQ(projection.classifyResonance(QStringLiteral("box")).totalLoad, 0.9);
    EXPECT_EQ(projection.classifyResonance(QStringLiteral("boxes")).totalLoad, 0.2);
    EXPECT_EQ(projection.topKeyword(QStringLiteral("nothing known")), std::nullopt);

    platform::DefaultsStore broken(QStringLiteral("projection-tests-broken"));
    // This override has a count but no definition, so there is nothing to look up and the map
    // stays empty.
    broken.setData(QString::fromLatin1(VectorProjection::kOverridesKey), "{\"box\":{\"count\":2}}");
    EXPECT_TRUE(makeProjection(&broken).overrideMap().empty());
}

TEST(VectorProjection, AnUnreadableDatabaseLeavesTheTableEmpty)
{
    // Must exist before the projections are built, since they report a bad table while they load
    // it.
    platform::LogCapture log;
    // Valid JSON, but a weight is text where a number is needed. That counts as a failed load,
    // with a different message from a database that is absent.
    const VectorProjection wrongType(QByteArray(R"({"tax":{"an_weight":"high"}})"), nullptr);
    EXPECT_TRUE(wrongType.keywordMap().empty());
    const VectorProjection missing(std::nullopt, nullptr);
    EXPECT_TRUE(missing.keywordMap().empty());
    EXPECT_TRUE(log.contains("word_database.json not found in bundle"));
    const auto messages = log.messages("VectorProjection");
    // Only the start is compared; the reason after the colon is left open.
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(),
                            [](const QString& m) { return m.startsWith("Failed to load word_database.json: "); }));
}

TEST(ComposedCognitiveClassifier, TheVetoReplacesAnUnsurePrimaryOnlyWhenSureAndFarApart)
{
    struct Case {
        const char* name;
        double primaryLoad, primaryConfidence, vetoLoad, vetoConfidence;
        bool vetoed;
    };
    // A veto needs three things at once: a primary below 0.6, a veto above 0.8 and loads more than
    // 0.3 apart. In doubles 0.8 - 0.5 comes out slightly above 0.3, so the third row would not
    // hold with a bare comparison of that difference. Comparisons with NaN are false, so such a
    // primary must not pass for unsure through a negated test.
    const Case cases[] = {
        {"a sure primary", 0.2, 0.6, 0.9, 0.9, false},
        {"a veto exactly at its threshold", 0.2, 0.59, 0.9, 0.8, false},
        {"loads exactly 0.3 apart", 0.5, 0.1, 0.8, 0.9, false},
        {"unsure primary, sure and distant veto", 0.2, 0.1, 0.9, 0.9, true},
        {"a primary confidence that is no number", 0.2, std::nan(""), 0.9, 0.9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ComposedCognitiveClassifier composed(std::make_shared<FixedReading>(c.primaryLoad, c.primaryConfidence),
                                                   std::make_shared<FixedReading>(c.vetoLoad, c.vetoConfidence));
        const auto traced = composed.classifyTraced(QStringLiteral("anything"));
        EXPECT_EQ(traced.vetoed, c.vetoed);
        // The two loads differ in each row, so the load shows whose reading was passed on.
        EXPECT_EQ(traced.classification.cognitiveLoad, c.vetoed ? c.vetoLoad : c.primaryLoad);
    }

    // Without sentence embeddings every other title is left to the veto.
    const SemanticEmbeddingEngine embedding;
    // 0.1 is below the 0.6 a primary needs to stand, so a sure and distant veto can replace it.
    // Some titles, like the gym one, are still recognised without embeddings.
    EXPECT_EQ(embedding.classify(QStringLiteral("Write the thesis")).confidence, 0.1);
    EXPECT_EQ(embedding.classify(QStringLiteral("Gym session")).taskCategory, TaskCategory::recharge);
    EXPECT_FALSE(embedding.classifyNotes(QStringLiteral("urgent!")));
}

TEST(VectorProjection, TitleWordsKeepWholeCodePointsAndMarks)
{
    struct Case {
        QString title;
        QStringList words;
    };
    // Words are lower-cased and split at hyphens, punctuation and dashes, while digits stay with
    // their letters. The lone surrogate halves are added as QChar because a C++ string escape
    // cannot name them.
    const Case cases[] = {
        {QStringLiteral("Write-up: Q3 notes!"), {"write", "up", "q3", "notes"}},
        {QStringLiteral("Cafe\u0301 \u00bd plan"), {"cafe\u0301", "\u00bd", "plan"}},  // a mark and a number stay in words
        {QStringLiteral("\U0001D400bc\u2014x"), {"\U0001D400bc", "x"}},               // a letter beyond the 16-bit range
        {QStringLiteral("ab") + QChar(0xD800) + QStringLiteral("cd") + QChar(0xDC00), {"ab", "cd"}},  // lone halves cut
        {QStringLiteral("  "), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        EXPECT_EQ(titleWords(c.title), c.words);
    }
}

TEST(VectorProjection, PhrasesAreFoundThroughTheirStemsAndLearnedPhrasesOfSeveralWords)
{
    platform::DefaultsStore store(QStringLiteral("projection-phrase-tests"));
    // This phrase is only in the overrides; "box" and "plan" on their own still come from the
    // table.
    store.setData(QString::fromLatin1(VectorProjection::kOverridesKey),
                  "{\"box plan\":{\"definition\":" + entry(0, 0, 0, 1, 0.1, 5, 10, 0.9) + ",\"count\":0}}");
    // Words inside a matched phrase are listed again after the phrases, by falling confidence: tax
    // 0.7, plan 0.6, box 0.5.
    const VectorProjection projection = makeProjection(&store);
    // A phrase of the table through the stem of its last word, and one learned as a whole.
    EXPECT_EQ(projection.keywordMatches(QStringLiteral("Quarterly tax returns, box plan")),
              (QStringList{"quarterly tax return", "box plan", "tax", "plan", "box"}));
    EXPECT_EQ(projection.definition(QStringLiteral("quarterly tax returns")), projection.definition(QStringLiteral("quarterly tax return")));
    // Words that only begin like a phrase of the table find their own entries.
    EXPECT_EQ(projection.keywordMatches(QStringLiteral("quarterly notes")), QStringList{"note"});
    // The text is looked up as one key. The beginning of a phrase is not enough, and the entry for
    // "tax" inside it is not used instead.
    EXPECT_EQ(projection.resolveKeyword(QStringLiteral("quarterly tax")), std::nullopt);
}
