#include "platform/DefaultsStore.h"
#include "reading/CognitiveClassifier.h"
#include "reading/FastParser.h"
#include "reading/SemanticEmbeddingEngine.h"
#include "reading/TaskAnchor.h"
#include "reading/VectorProjection.h"

#include <gtest/gtest.h>

#include <memory>

using namespace mirn;

namespace {

QByteArray entry(double load, double confidence)
{
    return QStringLiteral(R"({"an_weight":0.5,"cr_weight":0,"ad_weight":0.5,"ex_weight":0,"total_load":%1,)"
                          R"("typical_duration_min":10,"typical_duration_max":20,"confidence":%2})")
        .arg(load)
        .arg(confidence)
        .toUtf8();
}

const QByteArray kDatabase = "{"
                             "\"paper\":" + entry(0.8, 0.9) + ","
                             "\"plan\":" + entry(0.5, 0.6) + ","
                             "\"box\":" + entry(0.2, 0.5) + ","
                             "\"note\":" + entry(0.3, 0.4) + ","
                             "\"quarterly tax return\":" + entry(0.7, 0.95) + ","
                             "\"tax\":" + entry(0.4, 0.7) +
                             "}";

}  // namespace

// The words and the lowered text are cut once for every reader: the ASCII titles are lowered and cut
// on their own path, every other title through the case tables, and both must agree with toLower.
TEST(TitleText, LowersAndCutsAsciiAndOtherTitlesAlike)
{
    struct Case {
        QString title;
        QStringList words;
    };
    const Case cases[] = {
        {QStringLiteral("PLAN the Q3 Tax-Return, v2!"), {"plan", "the", "q3", "tax", "return", "v2"}},
        {QStringLiteral("already lower"), {"already", "lower"}},
        {QStringLiteral("___"), {}},
        {QString(), {}},
        // Lowering makes "İ" two code units; the words are spans of the longer lowered text.
        {QStringLiteral("\u0130stanbul TRIP"), {QStringLiteral("i\u0307stanbul"), "trip"}},
        {QStringLiteral("Caf\u00c9 Plan"), {QStringLiteral("caf\u00e9"), "plan"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        const TitleText text(c.title);
        EXPECT_EQ(text.lowered(), c.title.toLower());
        EXPECT_EQ(text.words(), c.words);
        ASSERT_EQ(text.wordCount(), c.words.size());
        for (qsizetype w = 0; w < text.wordCount(); ++w)
            EXPECT_EQ(text.word(w), c.words[w]);
    }
}

// Every rest or exercise word is found among the words, whatever its case, and only as a whole word.
TEST(TitleText, NamesTheRestWordOfATitle)
{
    for (const char* word : {"gym", "sleep", "workout", "exercise", "nap", "walk", "meditation", "meditate", "yoga",
                             "run", "jog"}) {
        SCOPED_TRACE(word);
        const QString title = QStringLiteral("Morning ") + QString::fromLatin1(word).toUpper() + QStringLiteral(" now");
        EXPECT_EQ(systemResetWord(TitleText(title)), QString::fromLatin1(word));
        EXPECT_EQ(systemResetWord(TitleText(title)), systemResetWord(titleWords(title)));
    }
    EXPECT_EQ(systemResetWord(TitleText(QStringLiteral("Running walkthrough, gyms"))), std::nullopt);
}

// A long title takes the keyword list's other ordering and de-duplicating path; repeating a title must
// not change its keywords.
TEST(TitleText, ALongTitleListsTheSameKeywordsAsItsShortForm)
{
    platform::DefaultsStore store(QStringLiteral("title-text-tests"));
    store.setData(QString::fromLatin1(VectorProjection::kOverridesKey),
                  "{\"box\":{\"definition\":" + entry(0.9, 0.5) + ",\"count\":4}}");
    const VectorProjection projection(kDatabase, &store);
    const QString once = QStringLiteral("Quarterly tax returns: boxes, box, papers and a planning note");
    const QStringList keywords = projection.keywordMatches(once);
    // The phrase; then by score: the learned box (0.5 × 3), paper, tax, plan, the table's box, note.
    EXPECT_EQ(keywords, (QStringList{"quarterly tax return", "box", "paper", "tax", "plan", "note"}));
    QString repeated = once;
    for (int i = 0; i < 6; ++i)
        repeated += QStringLiteral(" ") + once;
    EXPECT_EQ(projection.keywordMatches(repeated), keywords);
}

// Novelty is read in ASCII titles byte by byte and in other titles through the case tables; a phrase
// may run from the title into the notes.
TEST(TitleText, FindsNoveltyInEitherKindOfText)
{
    struct Case {
        const char* title;
        std::optional<const char*> notes;
        bool novel;
    };
    const Case cases[] = {
        {"LEARN Rust", {}, true},
        {"Relearning", {}, true},
        {"Figure", "out the budget", true},
        {"Figure", {}, false},
        {"Untangle-the-cables", {}, true},
        {"Caf\u00e9 research", {}, true},
        {"Caf\u00e9 plans", "the first PASS", true},
        {"\u0130nvestigate", {}, false},  // lowered it reads i + a dot above, not "investigate"
        {"Caf\u00e9 plans", "none", false},
        {"Plain plans", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const std::optional<QString> notes = c.notes ? std::optional<QString>(QString::fromUtf8(*c.notes)) : std::nullopt;
        EXPECT_EQ(FastParser::isNovel(QString::fromUtf8(c.title), notes), c.novel);
    }
}

// The time-of-day band of a title read in an ASCII title and in one that needs the case tables.
TEST(TitleText, FindsTheBandOfAnyTitle)
{
    struct Case {
        const char* title;
        std::optional<int> clockMinutes;
    };
    const Case cases[] = {
        {"LUNCH with Sam", 750},
        {"Time to WIND DOWN", 1260},
        {"rewind-downloads", 1260},  // a phrase is a run of characters, not words
        {"Dinnertime", std::nullopt},
        {"D\u00eener then dinner", 1110},
        {"\u00c9t\u00e9 wake-up", 450},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        platform::ReminderFields reminder;
        reminder.title = QString::fromUtf8(c.title);
        const std::optional<TaskAnchor> anchor = TaskAnchor::forReminder(reminder, false, std::nullopt, std::nullopt);
        EXPECT_EQ(anchor ? std::optional<int>(anchor->clockMinutes) : std::nullopt, c.clockMinutes);
        const TaskAnchor::KeywordBand* band = TaskAnchor::bandForTitleWords(reminder.title.toLower());
        EXPECT_EQ(band ? std::optional<int>(band->clockMinutes) : std::nullopt, c.clockMinutes);
    }
}
