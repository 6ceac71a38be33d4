#include "platform/Logger.h"
#include "platform/SentenceEmbedding.h"
#include "reading/FastParser.h"
#include "reading/SemanticEmbeddingEngine.h"
#include "reading/VectorProjection.h"

#include "ReadingTestSupport.h"

#include <QHash>
#include <cmath>
#include <gtest/gtest.h>

namespace mirn {
namespace {

using Vector = SemanticEmbeddingEngine::Vector;

constexpr std::size_t kDimensions = 16;
// Axes: 0...6 the load tiers, 7...10 the categories, 11...14 the urgency and stakes poles, 15 spare.
constexpr std::size_t kSpareAxis = 15;

Vector axis(std::size_t index, double weight = 1.0)
{
    Vector v(kDimensions, 0.0);
    v[index] = weight;
    return v;
}

// A unit vector with the given weights on the given axes and the rest on the spare axis, so that its
// similarity to each axis is exactly its weight there.
Vector unitWith(std::initializer_list<std::pair<std::size_t, double>> weights)
{
    Vector v(kDimensions, 0.0);
    double sum = 0.0;
    for (const auto& [index, weight] : weights) {
        v[index] = weight;
        sum += weight * weight;
    }
    v[kSpareAxis] = std::sqrt(std::max(0.0, 1.0 - sum));
    return v;
}

// An embedding that knows every anchor sentence (each on its group's axis) and the texts a test adds.
class TableEmbedding final : public platform::SentenceEmbedding {
public:
    TableEmbedding()
    {
        const auto& groups = SemanticEmbeddingEngine::loadAnchorGroups();
        for (std::size_t i = 0; i < groups.size(); ++i) {
            for (const QString& sentence : groups[i].sentences)
                table.insert(sentence, axis(i));
        }
        std::size_t index = 7;
        for (const auto& entry : SemanticEmbeddingEngine::categoryAnchors()) {
            for (const QString& sentence : entry.second)
                table.insert(sentence, axis(index));
            ++index;
        }
        for (const QString& s : SemanticEmbeddingEngine::urgencyHighAnchors())
            table.insert(s, axis(11));
        for (const QString& s : SemanticEmbeddingEngine::urgencyLowAnchors())
            table.insert(s, axis(12));
        for (const QString& s : SemanticEmbeddingEngine::stakesHighAnchors())
            table.insert(s, axis(13));
        for (const QString& s : SemanticEmbeddingEngine::stakesLowAnchors())
            table.insert(s, axis(14));
    }

    std::optional<std::vector<double>> vector(const QString& text) const override
    {
        const auto found = table.constFind(text);
        if (found == table.cend())
            return std::nullopt;
        return *found;
    }

    QHash<QString, Vector> table;
};

class TableProvider final : public platform::SentenceEmbeddingProvider {
public:
    std::shared_ptr<const platform::SentenceEmbedding> sentenceEmbedding(const QString& language) const override
    {
        return available && language == QStringLiteral("en") ? embedding : nullptr;
    }

    std::shared_ptr<TableEmbedding> embedding = std::make_shared<TableEmbedding>();
    bool available = true;
};

const platform::Date kEmbeddingNow = test::berlin(2025, 6, 11, 10, 0);

class SemanticEmbedding : public ::testing::Test {
protected:
    std::shared_ptr<SemanticEmbeddingEngine> engine()
    {
        return std::make_shared<SemanticEmbeddingEngine>(provider, &clock, test::berlinCalendar());
    }

    std::shared_ptr<TableProvider> provider = std::make_shared<TableProvider>();
    platform::ManualClock clock{kEmbeddingNow};
};

TEST_F(SemanticEmbedding, AnchorTablesHaveTheirSizes)
{
    const auto& groups = SemanticEmbeddingEngine::loadAnchorGroups();
    std::vector<std::pair<double, qsizetype>> sizes;
    qsizetype total = 0;
    for (const AnchorGroup& group : groups) {
        sizes.emplace_back(group.load, group.sentences.size());
        total += group.sentences.size();
        QStringList unique = group.sentences;
        EXPECT_EQ(unique.removeDuplicates(), 0);
    }
    const std::vector<std::pair<double, qsizetype>> expected = {{0.05, 33}, {0.15, 33}, {0.3, 20}, {0.5, 44},
                                                                {0.7, 24},  {0.85, 37}, {1.0, 21}};
    EXPECT_EQ(sizes, expected);
    EXPECT_EQ(total, 212);
    EXPECT_EQ(SemanticEmbeddingEngine::urgencyHighAnchors().size(), 8);
}

TEST_F(SemanticEmbedding, ComputesCentroidsOnceAtConstruction)
{
    const auto classifier = engine();
    ASSERT_EQ(classifier->loadTiers().size(), 7u);
    EXPECT_EQ(classifier->loadTiers()[3].first, 0.5);
    EXPECT_EQ(classifier->loadTiers()[3].second, axis(3));
    EXPECT_EQ(classifier->categoryCentroids().size(), 4u);
    EXPECT_EQ(classifier->categoryCentroids().at(TaskCategory::recharge), axis(10));
}

struct TitleCase {
    const char* title;
    Vector vector;
    double load;
    std::optional<TaskCategory> category;
    double confidence;
    ClosedRange<int> range;
};

TEST_F(SemanticEmbedding, ReadsTitlesFromTheNearestTiers)
{
    const TitleCase cases[] = {
        // Similarities 0.6 and 0.5 to the two lightest tiers: a load between them, confidence 4 × 0.1.
        {"sort the mail", unitWith({{0, 0.6}, {1, 0.5}, {8, 0.3}}), (0.6 * 0.05 + 0.5 * 0.15) / 1.1,
         TaskCategory::creativeFlow, 0.4, {10, 30}},
        // A margin of 0.3 is certain; a heavy load gives the long range.
        {"prove the lemma", unitWith({{5, 0.8}, {6, 0.5}, {7, 0.2}}), (0.8 * 0.85 + 0.5 * 1.0) / 1.3,
         TaskCategory::deepFocus, 1.0, {60, 120}},
        // Equal best tiers: the lowest confidence.
        {"tidy up", unitWith({{3, 0.5}, {4, 0.5}, {9, 0.1}}), 0.6, TaskCategory::quickAdmin, 0.15, {20, 60}},
        // Phrase caps: the first list that matches decides.
        {"make dentist appointment", unitWith({{5, 0.8}, {6, 0.5}}), 0.25, TaskCategory::deepFocus, 1.0, {10, 30}},
        {"file a bug report", unitWith({{0, 0.8}, {1, 0.2}}), 0.4, TaskCategory::deepFocus, 1.0, {20, 60}},
        {"bug report on the journal article", unitWith({{5, 0.8}, {6, 0.5}}), (0.8 * 0.85 + 0.5 * 1.0) / 1.3,
         TaskCategory::deepFocus, 1.0, {60, 120}},
        {"Performance Review prep", unitWith({{5, 0.8}, {6, 0.5}}), 0.65, TaskCategory::deepFocus, 1.0, {20, 60}},
        {"fix memory leak in production", unitWith({{0, 0.8}, {1, 0.2}}), 0.72, TaskCategory::deepFocus, 1.0, {60, 120}},
    };
    const auto provided = provider->embedding;
    for (const TitleCase& c : cases)
        provided->table.insert(QString::fromUtf8(c.title), c.vector);
    const auto classifier = engine();
    for (const TitleCase& c : cases) {
        SCOPED_TRACE(c.title);
        const LoadClassification reading = classifier->classify(QString::fromUtf8(c.title));
        EXPECT_NEAR(reading.cognitiveLoad, c.load, 1e-9);
        EXPECT_EQ(reading.taskCategory, c.category);
        EXPECT_NEAR(reading.confidence, c.confidence, 1e-9);
        EXPECT_EQ(reading.durationRange, c.range);
        EXPECT_FALSE(reading.isSystemReset);
        EXPECT_TRUE(reading.matchedKeywords.isEmpty());
    }
}

TEST_F(SemanticEmbedding, ResetTitlesAndTitlesWithoutAVector)
{
    const auto classifier = engine();
    // "walk the dog" is an anchor of the lightest tier, yet a walk is a reset.
    const LoadClassification reset = classifier->classify(QStringLiteral("Walk the dog"));
    EXPECT_EQ(reset, (LoadClassification{0.0, TaskCategory::recharge, 1.0, true, {QStringLiteral("walk")},
                                         ClosedRange<int>{20, 60}}));
    const LoadClassification unknown = classifier->classify(QStringLiteral("never embedded"));
    EXPECT_EQ(unknown, (LoadClassification{0.5, std::nullopt, 0.1, false, {}, std::nullopt}));

    // An embedding's answer is outside input: a vector that cannot be compared is no vector.
    provider->embedding->table.insert(QStringLiteral("broken"), Vector{0.5, std::nan(""), 0.1});
    provider->embedding->table.insert(QStringLiteral("empty"), Vector{});
    EXPECT_EQ(classifier->classify(QStringLiteral("broken")).confidence, 0.1);
    EXPECT_EQ(classifier->classify(QStringLiteral("empty")).confidence, 0.1);
}

TEST_F(SemanticEmbedding, WithoutAnEmbeddingTakesTheFallbacks)
{
    provider->available = false;
    platform::LogCapture log;
    const auto classifier = engine();
    EXPECT_TRUE(log.contains(QStringLiteral("NLEmbedding unavailable - using fallback mode")));
    EXPECT_TRUE(classifier->loadTiers().empty());
    EXPECT_EQ(classifier->classify(QStringLiteral("sort the mail")).confidence, 0.1);
    EXPECT_FALSE(classifier->classifyNotes(QStringLiteral("due today")));

    // An embedding that appears later reads titles, without centroids.
    provider->available = true;
    provider->embedding->table.insert(QStringLiteral("file a bug report"), axis(0));
    const LoadClassification late = classifier->classify(QStringLiteral("file a bug report"));
    EXPECT_EQ(late, (LoadClassification{0.5, std::nullopt, 0.15, false, {}, ClosedRange<int>{20, 60}}));
}

TEST_F(SemanticEmbedding, ReadsNotesAgainstThePoles)
{
    const QString notes = QStringLiteral("submit by 6/20, the client is waiting");
    provider->embedding->table.insert(notes, unitWith({{11, 0.6}, {12, 0.2}, {13, 0.5}, {14, 0.5}, {4, 0.1}}));
    const auto classifier = engine();
    const auto reading = classifier->classifyNotes(notes);
    ASSERT_TRUE(reading);
    EXPECT_NEAR(reading->urgencyScore, 0.75, 1e-9);
    EXPECT_NEAR(reading->stakesLevel, 0.5, 1e-9);
    EXPECT_NEAR(*reading->loadHint, 0.7, 1e-9);
    EXPECT_EQ(reading->deadlineRefinement, test::berlin(2025, 6, 20));

    // Notes far from every pole: zero, not a division by zero.
    provider->embedding->table.insert(QStringLiteral("plain"), axis(kSpareAxis));
    const auto plain = engine()->classifyNotes(QStringLiteral("plain"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->urgencyScore, 0.0);
    EXPECT_FALSE(plain->deadlineRefinement);
}

TEST(SemanticEmbeddingMath, CosineSimilarityOverTheCommonLength)
{
    EXPECT_EQ(SemanticEmbeddingEngine::cosineSimilarity({}, {1.0}), 0.0);
    EXPECT_EQ(SemanticEmbeddingEngine::cosineSimilarity({0.0, 0.0}, {1.0, 1.0}), 0.0);
    EXPECT_NEAR(SemanticEmbeddingEngine::cosineSimilarity({1.0, 0.0, 5.0}, {1.0, 0.0}), 1.0, 1e-12);
    EXPECT_NEAR(SemanticEmbeddingEngine::cosineSimilarity({1.0, 1.0}, {-1.0, -1.0}), -1.0, 1e-12);
}

struct CompositionCase {
    const char* title;
    std::optional<Vector> embedded;  // none: the embedding cannot read it
    bool vetoed;
    DurationSource source;
    ClosedRange<int> range;
};

// The composition under the parser: the keyword classifier decides only when the embedding is unsure.
TEST_F(SemanticEmbedding, ComposesWithTheKeywordVeto)
{
    const CompositionCase cases[] = {
        // A sure embedding answer stands, whatever the keywords say.
        {"calculus", unitWith({{0, 0.8}, {1, 0.2}}), false, DurationSource::embedding, {10, 30}},
        // An unsure one (equal tiers) gives way to a sure keyword reading far from it ...
        {"business plan", unitWith({{0, 0.5}, {1, 0.5}}), true, DurationSource::keyword, {90, 240}},
        // ... but not to one close to it.
        {"dentist", unitWith({{1, 0.5}, {2, 0.5}}), false, DurationSource::embedding, {10, 30}},
        // No embedding answer: the fallback reading is unsure, and the keywords decide.
        {"calculus", std::nullopt, true, DurationSource::keyword, {45, 120}},
        {"zxqv", std::nullopt, false, DurationSource::default_, {30, 30}},
    };
    platform::ManualClock parseClock(kEmbeddingNow);
    for (const CompositionCase& c : cases) {
        SCOPED_TRACE(c.title);
        provider->embedding->table.remove(QString::fromUtf8(c.title));
        if (c.embedded)
            provider->embedding->table.insert(QString::fromUtf8(c.title), *c.embedded);
        const FastParser parser(engine(), nullptr, nullptr, parseClock, test::berlinCalendar());
        const TaskParseResult result = parser.parse(QString::fromUtf8(c.title));
        EXPECT_EQ(result.keywordVetoed, c.vetoed);
        EXPECT_EQ(result.durationSource, c.source);
        EXPECT_EQ(result.estimatedDurationRange, c.range);
    }
}

}  // namespace
}  // namespace mirn
