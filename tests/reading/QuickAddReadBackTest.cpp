/*
 * Checks the sentence that tells the user how a typed line was understood. A Reading with optional
 * day, time, phrasing, minutes and recurrence is turned into one English sentence, and the small
 * text helpers for durations, recurrences and days are also checked on their own. Days are worded
 * relative to a fixed Wednesday, so the same date would read differently with another current
 * moment.
 */
#include "reading/QuickAddReadBack.h"

#include "ReadingTestSupport.h"

#include <gtest/gtest.h>

namespace mirn {
namespace {

using QuickAddRecognition::Reading;
using test::berlin;

// Wednesday 11 June 2025, 10:00 in Berlin.
const platform::Date kQuickAddReadBackNow = berlin(2025, 6, 11, 10, 0);

// The time is a full date as well, so it can supply the day when the day itself is absent.
Reading reading(std::optional<platform::Date> day, std::optional<platform::Date> time,
                std::optional<DuePhrasing> phrasing, std::optional<int> minutes,
                std::optional<RecurrenceKind> recurrence)
{
    return Reading{day, time, phrasing, minutes, recurrence};
}

TEST(QuickAddReadBack, SaysBackWhatTheLineMeant)
{
    // Parts appear in a fixed order: day or recurrence, time, then duration. With a recurrence the
    // day becomes "starting ...", and it is left out if only a time was given. Minutes are dropped
    // on the full hour, and midnight in the time field is still spoken, as 12 AM. A past day gets
    // its date, and the year is added when it is not the current one.
    const std::pair<Reading, const char*> cases[] = {
        {reading(berlin(2025, 6, 12), berlin(2025, 6, 12, 15), DuePhrasing::by, 30, {}),
         "Tomorrow, done by 3 PM, for about 30 minutes."},
        {reading({}, berlin(2025, 6, 11, 8), {}, {}, {}), "Today at 8 AM."},
        {reading({}, berlin(2025, 6, 12, 19), DuePhrasing::bare, {}, {}), "Tomorrow at 7 PM."},
        {reading(berlin(2025, 6, 13), berlin(2025, 6, 13, 15, 5), DuePhrasing::around, {}, {}),
         "Friday around 3:05 PM."},
        {reading(berlin(2025, 6, 11), berlin(2025, 6, 11, 9, 30), DuePhrasing::at, {}, RecurrenceKind::weekday(2)),
         "Every Monday at 9:30 AM, starting today."},
        {reading({}, berlin(2025, 6, 11, 18), DuePhrasing::by, {}, RecurrenceKind::daily()), "Every day done by 6 PM."},
        {reading(berlin(2025, 6, 12), {}, {}, 45, RecurrenceKind::weekly()),
         "Every week, starting tomorrow, for about 45 minutes."},
        {reading(berlin(2025, 6, 14), {}, {}, {}, RecurrenceKind::everyWeekday()), "Every weekday, starting Saturday."},
        {reading({}, {}, {}, 90, {}), "For about 1 hour 30 minutes."},
        {reading(berlin(2025, 6, 19), berlin(2025, 6, 19, 0), {}, {}, {}), "June 19 at 12 AM."},
        {reading(berlin(2026, 1, 5), {}, {}, {}, RecurrenceKind::monthly()), "Every month, starting January 5, 2026."},
        {reading(berlin(2025, 6, 1), berlin(2025, 6, 1, 12), {}, {}, {}), "June 1 at 12 PM."},
    };
    for (const auto& [input, sentence] : cases) {
        SCOPED_TRACE(sentence);
        EXPECT_EQ(QuickAddRecognition::readBack(input, kQuickAddReadBackNow, test::berlinCalendar()), QString::fromUtf8(sentence));
    }
    // A phrasing alone has nothing to attach to, so there is no sentence.
    EXPECT_FALSE(QuickAddRecognition::readBack(reading({}, {}, DuePhrasing::by, {}, {}), kQuickAddReadBackNow, test::berlinCalendar()));
}

TEST(QuickAddReadBack, SmallTexts)
{
    // Hours and minutes choose singular or plural separately, and a zero remainder is left out:
    // 125 is 2 * 60 + 5, while 120 is just "2 hours".
    const std::pair<int, const char*> durations[] = {{0, "0 minutes"}, {1, "1 minute"},        {45, "45 minutes"},
                                                     {60, "1 hour"},   {61, "1 hour 1 minute"}, {119, "1 hour 59 minutes"},
                                                     {120, "2 hours"}, {125, "2 hours 5 minutes"}};
    for (const auto& [minutes, text] : durations)
        EXPECT_EQ(QuickAddRecognition::durationText(minutes), QString::fromUtf8(text)) << minutes;

    EXPECT_EQ(QuickAddRecognition::recurrenceText(RecurrenceKind::weekday(0)), QStringLiteral("Every Sunday"));
    // Numbers outside 1 to 7 are pulled to the nearest end here, 0 to Sunday and 9 to Saturday,
    // whereas firstOccurrence gives no date for 9.
    EXPECT_EQ(QuickAddRecognition::recurrenceText(RecurrenceKind::weekday(9)), QStringLiteral("Every Saturday"));
    // Six days ahead is the last day given by name. Seven days ahead would be Wednesday again, the
    // same name as today, so it is written as a date.
    EXPECT_EQ(QuickAddRecognition::dayText(berlin(2025, 6, 17), kQuickAddReadBackNow, test::berlinCalendar()), QStringLiteral("Tuesday"));
    EXPECT_EQ(QuickAddRecognition::dayText(berlin(2025, 6, 18), kQuickAddReadBackNow, test::berlinCalendar()), QStringLiteral("June 18"));
}

}  // namespace
}  // namespace mirn
