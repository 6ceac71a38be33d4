/*
 * Checks the wording the Schedule tab shows: the sentence on when the day's work ends, month and
 * week headings, the condition for the calendar notice, and time ranges. Dates are built in the
 * same Berlin zone as the calendar handed to the functions, so expected hours don't depend on the
 * machine's time zone. Where a clock time or month name is expected the locale is passed in too,
 * except to destinationText, whose check sets the default locale and then restores it.
 */
#include "ScheduleHarness.h"

#include "ui/kit/ClockText.h"
#include "ui/schedule/ScheduleText.h"
#include "ui/schedule/WeekGeometry.h"

#include <gtest/gtest.h>

namespace mirn {
namespace {

using test::calendarIn;
using test::dateIn;
using test::workBlock;
using platform::AuthorizationStatus;


TEST(ScheduleText, DestinationSentence)
{
    const platform::Calendar calendar = calendarIn(test::kScheduleZone);
    EXPECT_EQ(destinationSentence(1, dateIn(test::kScheduleZone, 2025, 3, 6, 16, 45), calendar, QLocale(QLocale::English, QLocale::UnitedStates)), QStringLiteral("1 block today. Done around 4:45."));
    // An end past midnight, 00:30 on 7 March, still reads as a bare 12:30 under "today".
    EXPECT_EQ(destinationSentence(3, dateIn(test::kScheduleZone, 2025, 3, 7, 0, 30), calendar, QLocale(QLocale::English, QLocale::UnitedStates)), QStringLiteral("3 blocks today. Done around 12:30."));
    EXPECT_EQ(destinationSentence(0, std::nullopt, calendar), QStringLiteral("Nothing scheduled today."));

    // Each of these blocks is left out by a different flag, so the list counts as empty and gives
    // the zero-block sentence.
    ScheduledBlockRef rest = workBlock("r", dateIn(test::kScheduleZone, 2025, 3, 6, 18), 60);
    rest->isBreak = true;
    ScheduledBlockRef air = workBlock("b", dateIn(test::kScheduleZone, 2025, 3, 6, 19), 60);
    air->isBreathingRoom = true;
    ScheduledBlockRef done = workBlock("d", dateIn(test::kScheduleZone, 2025, 3, 6, 20), 60);
    done->isCompleted = true;
    EXPECT_EQ(destinationText({rest, air, done}, calendar), QStringLiteral("Nothing scheduled today."));
    // A default-constructed QLocale takes the current default, so it must be made before
    // setDefault. EXPECT_EQ doesn't end the test on a mismatch, so the restore below still runs.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // 15:00 plus 90 minutes ends at 16:30, the other at 10:00. With the later block listed first,
    // the finish must be the latest end, not the last entry's; the break ending at 19:00 counts
    // for neither number.
    EXPECT_EQ(destinationText({rest, workBlock("w", dateIn(test::kScheduleZone, 2025, 3, 6, 15), 90), workBlock("v", dateIn(test::kScheduleZone, 2025, 3, 6, 9), 60)},
                              calendar),
              QStringLiteral("2 blocks today. Done around 4:30."));
    QLocale::setDefault(before);
}

TEST(ScheduleText, MonthAndWeek)
{
    const platform::Calendar calendar = calendarIn(test::kScheduleZone);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(monthYearText(dateIn(test::kScheduleZone, 2025, 3, 3, 9), calendar, english), QStringLiteral("March 2025"));
    EXPECT_EQ(weekRangeText(dateIn(test::kScheduleZone, 2025, 3, 3, 9), calendar, english), QStringLiteral("Mar 3-9"));
    // The range starts on the day passed in, here a Sunday, and ends six days later, so it names
    // both months.
    EXPECT_EQ(weekRangeText(dateIn(test::kScheduleZone, 2025, 3, 30, 9), calendar, english), QStringLiteral("Mar 30 - Apr 5"));
    EXPECT_EQ(weekRangeText(dateIn(test::kScheduleZone, 2025, 12, 29, 9), calendar, english), QStringLiteral("Dec 29 - Jan 4"));
}

TEST(ScheduleText, CalendarNotice)
{
    struct Case {
        bool onboarded;
        bool everGranted;
        AuthorizationStatus events;
        AuthorizationStatus reminders;
        bool off;
    };
    // Rows three and four differ in everGranted: with reminders denied too, the notice shows only
    // if access was never granted.
    const Case cases[] = {
        {false, false, AuthorizationStatus::denied, AuthorizationStatus::fullAccess, false},
        {true, false, AuthorizationStatus::denied, AuthorizationStatus::fullAccess, true},
        {true, false, AuthorizationStatus::restricted, AuthorizationStatus::denied, true},
        {true, true, AuthorizationStatus::denied, AuthorizationStatus::denied, false},  // reminders lost: its own notice
        {true, true, AuthorizationStatus::denied, AuthorizationStatus::fullAccess, true},
        {true, false, AuthorizationStatus::fullAccess, AuthorizationStatus::fullAccess, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(calendarIsOff(c.onboarded, c.everGranted, c.events, c.reminders), c.off);
}

TEST(ScheduleText, TaskTimeRange)
{
    const platform::Calendar calendar = calendarIn(test::kScheduleZone);
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    // endDay is the day in March the range ends on; 7 carries it past midnight.
    auto range = [&](int h1, int m1, int h2, int m2, int endDay = 6, const QLocale& locale = QLocale(QLocale::English, QLocale::UnitedStates)) {
        return taskTimeRangeText(dateIn(test::kScheduleZone, 2025, 3, 6, h1, m1), dateIn(test::kScheduleZone, 2025, 3, endDay, h2, m2),
                                 calendar, locale);
    };
    // A shared am or pm is written once, at the end, and zero minutes are dropped.
    EXPECT_EQ(range(9, 0, 10, 30), QStringLiteral("9 - 10:30am"));
    EXPECT_EQ(range(11, 30, 13, 0), QStringLiteral("11:30am - 1pm"));
    EXPECT_EQ(range(12, 0, 12, 45), QStringLiteral("12 - 12:45pm"));
    EXPECT_EQ(range(8, 5, 10, 0), QStringLiteral("8:05 - 10am"));
    EXPECT_EQ(range(23, 0, 0, 30, 7), QStringLiteral("11pm - 12:30am"));
    // A 24-hour locale reads its own clock, the same one the Now screen uses.
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(range(15, 0, 16, 0, 6, german), QStringLiteral("15:00 - 16:00"));
    EXPECT_EQ(range(8, 5, 10, 30, 6, german), QStringLiteral("08:05 - 10:30"));
    EXPECT_EQ(ClockText::time(15, 0, german), QStringLiteral("15:00"));
    EXPECT_EQ(ClockText::time(15, 0, us), QStringLiteral("3pm"));
    EXPECT_EQ(ClockText::time(9, 5, us), QStringLiteral("9:05am"));
    EXPECT_EQ(hourLabel(15, german), QStringLiteral("15:00"));
    EXPECT_EQ(destinationSentence(1, dateIn(test::kScheduleZone, 2025, 3, 6, 16, 45), calendar, german),
              QStringLiteral("1 block today. Done around 16:45."));
}

}  // namespace
}  // namespace mirn
