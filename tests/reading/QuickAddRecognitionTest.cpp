/*
 * Checks which parts of a typed line are marked as recognised, and that marks survive further
 * typing. A Tracker compares the text before and after a parsing stage, aligns the two, and
 * records what was cut as spans in the original text. Steps must be recorded in order, each
 * starting from the text the previous one left. The carry function then moves existing spans
 * across an edit or drops them.
 */
#include "reading/QuickAddRecognition.h"

#include "ReadingTestSupport.h"

#include <gtest/gtest.h>

namespace mirn {
namespace {

using QuickAddRecognition::Kind;
using QuickAddRecognition::Span;
using test::berlin;

const platform::Date kQuickAddRecognitionNow = berlin(2025, 6, 11, 10, 0);
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

// A span is written as start, length and kind. Positions count UTF-16 units, as QString does.
struct SpanCase {
    const char* text;
    std::vector<Span> spans;
};

TEST(QuickAddRecognition, MarksWhatEachStageCut)
{
    const std::vector<ListToken::Candidate> lists{{QStringLiteral("g"), QStringLiteral("Groceries")},
                                                  {QStringLiteral("w"), QStringLiteral("Work")}};
    // In the third row "tomorrow" starts at 9 and runs for 8, so the space at 17 stays unmarked
    // and "5pm" starts at 18. Neighbouring spans of different kinds are not joined. Leading words
    // and signs that belong to a phrase are marked with it, such as "to", "at" and "#".
    const SpanCase cases[] = {
        {"   ", {}},
        {"buy milk", {}},
        {"pay rent tomorrow 5pm 30m", {{9, 8, Kind::date}, {18, 3, Kind::time}, {22, 3, Kind::duration}}},
        // Ranges are in the text as typed, leading spaces included.
        {"  call mom tomorrow", {{11, 8, Kind::date}}},
        {"buy milk to groceries", {{9, 12, Kind::list}}},
        {"#work review every monday", {{0, 5, Kind::list}, {13, 12, Kind::recurrence}}},
        // Pieces of one stage separated only by spaces form one span.
        {"1h 30m review", {{0, 6, Kind::duration}}},
        // Separators around a cut are never part of its span.
        {"call bob, tomorrow, please", {{10, 8, Kind::date}}},
        {"dentist on tuesday at 3pm", {{8, 10, Kind::date}, {19, 6, Kind::time}}},
        {"standup every monday 9:30am \u00e9t\u00e9", {{8, 12, Kind::recurrence}, {21, 6, Kind::time}}},
    };
    for (const SpanCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(QuickAddRecognition::spans(QString::fromUtf8(c.text), lists, kQuickAddRecognitionNow, test::berlinCalendar(), kEnglish),
                  c.spans);
    }
}

TEST(QuickAddRecognition, TrackerSplitsAtCommasAndStopsWhenItCannotFollow)
{
    QuickAddRecognition::Tracker tracker(u"x 1h, 2m y z");
    tracker.record(Kind::duration, u"x 1h, 2m y z", u"x , y z");
    // One stage removed both pieces, but the comma at 4 survives between them and keeps them as
    // two spans.
    EXPECT_EQ(tracker.spans(), (std::vector<Span>{{2, 2, Kind::duration}, {6, 2, Kind::duration}}));
    // These map the remaining characters to their original places. Of the two spaces around "2m"
    // the later one, at 8, is taken as kept, although a plain greedy alignment would pick the one
    // at 5.
    EXPECT_EQ(tracker.positions(), (std::vector<qsizetype>{0, 1, 4, 8, 9, 10, 11}));

    // A rewrite instead of a removal stops all recording; what was recorded stays.
    tracker.record(Kind::date, u"x , y z", u"x , y q");
    EXPECT_TRUE(tracker.failed());
    // This would be a proper removal, yet it adds nothing because the tracker has already failed.
    tracker.record(Kind::time, u"x , y z", u"x , y");
    EXPECT_EQ(tracker.spans().size(), 2u);

    QuickAddRecognition::Tracker mismatched(u"abc");
    // The text before a step must equal what the tracker holds; otherwise its positions would
    // point at the wrong characters.
    mismatched.record(Kind::time, u"abcd", u"abc");
    EXPECT_TRUE(mismatched.failed());
}

TEST(QuickAddRecognition, AlignmentIsGreedyAndFailsOnInsertions)
{
    EXPECT_EQ(QuickAddRecognition::align(u"abXcd", u"aXd"), (std::vector<qsizetype>{0, 2, 4}));
    // Either space could be the one that stayed; the earliest match wins, so it is 1 and not 3.
    EXPECT_EQ(QuickAddRecognition::align(u"a b a", u"a a"), (std::vector<qsizetype>{0, 1, 4}));
    EXPECT_FALSE(QuickAddRecognition::align(u"abc", u"abcd"));
    EXPECT_FALSE(QuickAddRecognition::align(u"abc", u"axc"));
    // Two empty texts align successfully, with an empty list and not an absent result.
    EXPECT_EQ(QuickAddRecognition::align(u"", u""), std::vector<qsizetype>{});
}

struct CarryCase {
    const char* name;
    const char* newText;
    std::optional<Span> carried;
};

TEST(QuickAddRecognition, CarriesMarksAcrossEdits)
{
    const QString oldText = QStringLiteral("pay rent tomorrow now");
    const Span tomorrow{9, 8, Kind::date};
    // A mark survives if its text is intact and no letter touches either end. Inserting "the "
    // moves it by 4, from 9 to 13. The emoji takes two UTF-16 units and brings a space, so it
    // moves the mark by 3, to 12.
    const CarryCase cases[] = {
        {"unchanged", "pay rent tomorrow now", tomorrow},
        {"letter typed against its end", "pay rent tomorrowx now", std::nullopt},
        {"space typed after it", "pay rent tomorrow  now", tomorrow},
        {"comma typed after it", "pay rent tomorrow, now", tomorrow},
        {"space after it deleted", "pay rent tomorrownow", std::nullopt},
        {"edit inside it", "pay rent tomorow now", std::nullopt},
        {"edit after it", "pay rent tomorrow later", tomorrow},
        {"text inserted earlier", "pay the rent tomorrow now", Span{13, 8, Kind::date}},
        {"emoji inserted earlier", "pay \U0001F600 rent tomorrow now", Span{12, 8, Kind::date}},
        {"letter typed against its front", "pay rent xtomorrow now", std::nullopt},
        {"space typed against its front", "pay rent  tomorrow now", Span{10, 8, Kind::date}},
    };
    for (const CarryCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto carried = QuickAddRecognition::carry({tomorrow}, oldText, QString::fromUtf8(c.newText));
        // A dropped mark leaves an empty slot, so results still line up with the spans passed in.
        ASSERT_EQ(carried.size(), 1u);
        EXPECT_EQ(carried.front(), c.carried);
    }
}

}  // namespace
}  // namespace mirn
