/*
 * Checks how a later, less certain answer is merged with what the rules read from a line, and how
 * a typed date stays in force between readings. Function applyFallback fills gaps in a
 * TaskParseResult without overriding stated values. The decideDate function returns the date to
 * use together with a sticky date, which the caller hands back on the next call. The source of a
 * date steers both: regex stands for a typed date, embedding for one supplied another way. The
 * last test covers the small text and time checks.
 */
#include "reading/QuickAddStickyResolver.h"

#include "ReadingTestSupport.h"

#include <gtest/gtest.h>

namespace mirn {
namespace {

using platform::Date;
using QuickAddStickyResolver::DateDecision;
using QuickAddStickyResolver::FallbackFill;
using test::berlin;

// Recurrence and list are set to recognisable values so that comparisons of whole results reveal a
// merge that loses them.
TaskParseResult parsed(std::optional<Date> due, DateSource source, std::optional<DuePhrasing> phrasing = {})
{
    TaskParseResult result;
    result.cleanTitle = QStringLiteral("call mom");
    result.resolvedDueDate = due;
    result.dueDateSource = source;
    result.resolvedDuePhrasing = phrasing;
    result.recurrence = RecurrenceKind::weekly();
    result.destinationCalendarIdentifier = QStringLiteral("list-1");
    return result;
}

TEST(QuickAddStickyResolver, FallbackFillsOnlyWhatTheRulesLeftOpen)
{
    const platform::Calendar calendar = test::berlinCalendar();
    // Midnight without a phrasing means that a day was typed but no time, which leaves room for a
    // fill time.
    const TaskParseResult untimed = parsed(berlin(2025, 6, 13), DateSource::regex);

    FallbackFill listOnly;
    listOnly.listId = QStringLiteral("other");
    EXPECT_NE(listOnly, FallbackFill::empty());
    // A fill holding only a list is not empty, yet the merge leaves the result unchanged: it does
    // not apply the list.
    EXPECT_EQ(QuickAddStickyResolver::applyFallback(listOnly, untimed, calendar), untimed);

    FallbackFill duration;
    duration.durationMinutes = 25;
    TaskParseResult stated = untimed;
    stated.estimatedDurationRange = {40, 40};
    stated.durationSource = DurationSource::explicit_;
    // An explicitly typed duration blocks the fill completely, both the range and its source.
    EXPECT_EQ(QuickAddStickyResolver::applyFallback(duration, stated, calendar), stated);
    const TaskParseResult filled = QuickAddStickyResolver::applyFallback(duration, untimed, calendar);
    // A single filled value becomes a range with equal ends, and the source shows that it was not
    // typed.
    EXPECT_EQ(filled.estimatedDurationRange, (ClosedRange<int>{25, 25}));
    EXPECT_EQ(filled.durationSource, DurationSource::embedding);

    // A typed date is kept, but the fill's time still goes onto its day.
    FallbackFill dateAndTime;
    // The fill's date says 8:00 while its time of day is 570 minutes, or 9:30. The two differ on
    // purpose, so the result shows which one was used.
    dateAndTime.dueDate = berlin(2025, 6, 20, 8);
    dateAndTime.timeOfDayMinutes = 570;
    dateAndTime.duePhrasing = DuePhrasing::around;
    const TaskParseResult timed = QuickAddStickyResolver::applyFallback(dateAndTime, untimed, calendar);
    EXPECT_EQ(timed.resolvedDueDate, berlin(2025, 6, 13, 9, 30));
    EXPECT_EQ(timed.resolvedDuePhrasing, DuePhrasing::around);
    // Adding a time does not change where the day came from, so the date still counts as typed.
    EXPECT_EQ(timed.dueDateSource, DateSource::regex);
    EXPECT_EQ(timed.recurrence, RecurrenceKind::weekly());
    EXPECT_EQ(timed.destinationCalendarIdentifier, QStringLiteral("list-1"));

    // A date with a clock time, or with any phrasing, is never moved by a fill time.
    const TaskParseResult clocked = parsed(berlin(2025, 6, 13, 15), DateSource::regex);
    EXPECT_EQ(QuickAddStickyResolver::applyFallback(dateAndTime, clocked, calendar), clocked);
    const TaskParseResult phrased = parsed(berlin(2025, 6, 13), DateSource::regex, DuePhrasing::by);
    EXPECT_EQ(QuickAddStickyResolver::applyFallback(dateAndTime, phrased, calendar), phrased);

    // Without a typed date the fill's date is taken, and its phrasing only where none existed.
    const TaskParseResult fromModel =
        QuickAddStickyResolver::applyFallback(dateAndTime, parsed(std::nullopt, DateSource::none), calendar);
    // The fill's date is taken as it stands, at 8:00; its separate 9:30 is not put on top.
    EXPECT_EQ(fromModel.resolvedDueDate, berlin(2025, 6, 20, 8));
    EXPECT_EQ(fromModel.dueDateSource, DateSource::embedding);
    EXPECT_EQ(fromModel.resolvedDuePhrasing, DuePhrasing::around);
}

TEST(QuickAddStickyResolver, FillTimeIsWallClockTimeOnSummerTimeDays)
{
    const platform::Calendar calendar = test::berlinCalendar();
    // Adding 570 minutes to midnight would be wrong on these days. In March an hour is skipped and
    // the sum lands on 10:30; in October an hour repeats and it lands on 8:30. The time has to be
    // set as hour and minute on the day.
    FallbackFill nineThirty;
    nineThirty.timeOfDayMinutes = 570;
    // Clocks go forward on 30 March 2025 and back on 26 October 2025 in Berlin.
    for (const auto& [day, expected] : {std::pair{berlin(2025, 3, 30), berlin(2025, 3, 30, 9, 30)},
                                        std::pair{berlin(2025, 10, 26), berlin(2025, 10, 26, 9, 30)}}) {
        const TaskParseResult result =
            QuickAddStickyResolver::applyFallback(nineThirty, parsed(day, DateSource::regex), calendar);
        EXPECT_EQ(result.resolvedDueDate, expected);
    }
}

TEST(QuickAddStickyResolver, TypedDatesStayInForce)
{
    const Date friday = berlin(2025, 6, 13);
    const Date monday = berlin(2025, 6, 16);
    const Date notesDate = berlin(2025, 6, 30);

    DateDecision first = QuickAddStickyResolver::decideDate(parsed(friday, DateSource::regex), std::nullopt);
    // A typed date is both used now and remembered for the next call.
    EXPECT_EQ(first, (DateDecision{friday, friday}));
    DateDecision second = QuickAddStickyResolver::decideDate(parsed(std::nullopt, DateSource::none), first.nextStickyDate);
    // With no date in the new reading, the remembered one is used and kept.
    EXPECT_EQ(second, (DateDecision{friday, friday}));
    DateDecision fromNotes = QuickAddStickyResolver::decideDate(parsed(notesDate, DateSource::embedding), friday);
    // A date that was not typed cannot displace the remembered one.
    EXPECT_EQ(fromNotes, (DateDecision{friday, friday}));
    DateDecision third = QuickAddStickyResolver::decideDate(parsed(monday, DateSource::regex), second.nextStickyDate);
    // Only a newly typed date replaces the remembered one.
    EXPECT_EQ(third, (DateDecision{monday, monday}));
    EXPECT_EQ(QuickAddStickyResolver::decideDate(parsed(notesDate, DateSource::embedding), std::nullopt),
              (DateDecision{notesDate, std::nullopt}));
    EXPECT_EQ(QuickAddStickyResolver::decideDate(parsed(std::nullopt, DateSource::none), std::nullopt), DateDecision{});
}

TEST(QuickAddStickyResolver, SmallTests)
{
    const platform::Calendar calendar = test::berlinCalendar();
    EXPECT_FALSE(QuickAddStickyResolver::hasClockTime(std::nullopt, calendar));
    // Only hours and minutes count, so 45 seconds past midnight is still a date without a time.
    EXPECT_FALSE(QuickAddStickyResolver::hasClockTime(berlin(2025, 6, 13, 0, 0, 45), calendar));
    EXPECT_TRUE(QuickAddStickyResolver::hasClockTime(berlin(2025, 6, 13, 0, 1), calendar));

    FallbackParseDraft draft;
    // Case and the length of inner gaps are ignored when the phrase is looked up in the line, but
    // the phrase comes back in its own spelling, trimmed only at the ends.
    draft.consumedPhrase = QStringLiteral(" next  Friday ");
    EXPECT_EQ(QuickAddStickyResolver::verifiedConsumedPhrase(draft, QStringLiteral("call mom NEXT friday")),
              QStringLiteral("next  Friday"));
    draft.consumedPhrase = QStringLiteral("next monday");
    EXPECT_FALSE(QuickAddStickyResolver::verifiedConsumedPhrase(draft, QStringLiteral("call mom next friday")));
    draft.consumedPhrase = QStringLiteral("   ");
    // A blank phrase is refused before any lookup; otherwise it would be found in a blank line.
    EXPECT_FALSE(QuickAddStickyResolver::verifiedConsumedPhrase(draft, QStringLiteral("   ")));

    // Words must match whole: "nowhere" starts with "now" but says nothing about today.
    EXPECT_FALSE(QuickAddStickyResolver::mentionsToday(QStringLiteral("nowhere to go")));
    EXPECT_TRUE(QuickAddStickyResolver::mentionsToday(QStringLiteral("call at noon TODAY")));
    EXPECT_TRUE(QuickAddStickyResolver::mentionsToday(QStringLiteral("stretch this  evening? no, this evening")));
    EXPECT_FALSE(QuickAddStickyResolver::mentionsToday(QStringLiteral("this  morning")));
}

}  // namespace
}  // namespace mirn
