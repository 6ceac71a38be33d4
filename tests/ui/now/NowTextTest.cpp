/*
 * Checks the words and numbers that the Now screen's text functions return: the expected end time,
 * minute and card counts, greetings, headlines for quiet days and the line offered during a rest
 * break. The functions are called directly, without a window, mostly over tables whose rows sit at
 * or beside a threshold. Dates are built on one fixed day in one fixed zone, so the results do not
 * depend on the machine's clock or time zone.
 */
#include "platform/Calendar.h"
#include "ui/now/NowText.h"
#include "ui/now/RestBreakFace.h"

#include <QLocale>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace mirn {
namespace {

platform::Calendar nowTextCalendar()
{
    return platform::Calendar(QTimeZone(QByteArray("Europe/Berlin")));
}

// The seconds are added after the calendar has resolved hour and minute, so fractions are
// possible. The result is dereferenced unchecked, so callers must pass an hour and minute that
// exist on that day.
platform::Date nowTextAt(int hour, int minute, double second = 0)
{
    platform::DateComponents parts;
    parts.year = 2025;
    parts.month = 3;
    parts.day = 5;
    parts.hour = hour;
    parts.minute = minute;
    parts.second = 0;
    return *nowTextCalendar().date(parts) + second;
}

TEST(NowText, DoneAroundCountsPausesAndRoundsAnOverrunUpToFiveMinutes)
{
    const platform::Calendar calendar = nowTextCalendar();
    const platform::Date start = nowTextAt(10, 0);
    struct Row {
        platform::Date now;
        double planned;
        double active;
        platform::Date expected;
    };
    // The paused time is now minus start minus active time, and it is added to the planned end. In
    // the first row 25 minutes have gone by with 20 active, so 5 were paused and 10:25 becomes
    // 10:30. Once the active time exceeds the plan, the answer is the current time rounded up to a
    // five-minute mark: 10:31 gives 10:35.
    const Row rows[] = {
        {nowTextAt(10, 25), 25 * 60, 20 * 60, nowTextAt(10, 30)},     // 5 min paused push the end later
        {nowTextAt(10, 31), 25 * 60, 31 * 60, nowTextAt(10, 35)},     // overrun: the next five minutes
        {nowTextAt(10, 35), 25 * 60, 35 * 60, nowTextAt(10, 35)},     // exactly on five minutes stays
        {nowTextAt(10, 0, 30), -600, 30, nowTextAt(10, 5)},           // a negative plan counts as 0: overrun at once
        {nowTextAt(10, 10), 25 * 60, 10 * 60, nowTextAt(10, 25)},     // running, nothing paused
    };
    for (const Row& row : rows)
        EXPECT_EQ(NowText::doneAround(row.now, start, row.planned, row.active, calendar), row.expected);
}

TEST(NowText, MinuteCountsAndCardCounts)
{
    // Nothing is counted in the first second; from then on the minute under way counts as a whole
    // one. So 59.9 s is still 1, and 60 s already begins the second.
    const std::pair<double, int> practice[] = {{0.5, 0}, {1.0, 1}, {59.9, 1}, {60.0, 2}, {119.0, 2}};
    for (const auto& [elapsed, count] : practice)
        EXPECT_EQ(NowText::practiceMinuteCount(elapsed), count) << elapsed;
    EXPECT_EQ(NowText::minuteWord(1), QStringLiteral("minute"));
    EXPECT_EQ(NowText::minuteWord(0), QStringLiteral("minutes"));
    EXPECT_EQ(NowText::minuteWord(2), QStringLiteral("minutes"));

    // The count does not fall below one card even at width 0, and it stays at five from 1480 to
    // 4000.
    const std::pair<double, int> later[] = {{0, 1}, {50, 1}, {600, 1}, {1000, 3}, {1480, 5}, {4000, 5}};
    for (const auto& [width, count] : later)
        EXPECT_EQ(NowText::laterTodayCount(width), count) << width;

    const platform::Date ends = nowTextAt(15, 0);
    // Remaining time is rounded up, so 61 s before the end reads as 2 minutes, the same as 120 s.
    // At the end and after it the answer is 0, not a negative number.
    const std::pair<double, int> rest[] = {{30, 1}, {61, 2}, {120, 2}, {0, 0}, {-5, 0}};
    for (const auto& [before, minutes] : rest)
        EXPECT_EQ(RestBreakFace::minutesLeft(ends, ends - before), minutes) << before;
}

TEST(NowText, GreetingsByTheHour)
{
    // The rows take both ends of each range: 5 to 11 is morning, 12 to 16 afternoon, 17 to 20
    // evening. The hours from 21 round to 4 get the neutral greeting.
    const std::pair<int, const char*> rows[] = {{4, "Hey."}, {5, "Good morning."}, {11, "Good morning."},
                                                {12, "Good afternoon."}, {16, "Good afternoon."}, {17, "Good evening."},
                                                {20, "Good evening."}, {21, "Hey."}, {0, "Hey."}};
    for (const auto& [hour, text] : rows)
        EXPECT_EQ(NowText::greeting(hour), QString::fromUtf8(text)) << hour;
}

TEST(NowText, QuietFacesSayWhatTheDayIs)
{
    // With the first flag set the plan is called done and the moon is shown, although the second
    // flag is off. Without it, the second flag switches the subtitle and icon from day to evening.
    const NowText::Headline called = NowText::dayCompleteHeadline(true, false);
    EXPECT_EQ(called.title, QStringLiteral("Today\u2019s plan is done."));
    EXPECT_EQ(called.subtitle, QStringLiteral("Required work is finished."));
    EXPECT_EQ(called.icon, QStringLiteral("moon.stars"));
    const NowText::Headline beforeEdge = NowText::dayCompleteHeadline(false, false);
    EXPECT_EQ(beforeEdge.title, QStringLiteral("Off the clock"));
    EXPECT_EQ(beforeEdge.subtitle, QStringLiteral("The rest of the day is yours."));
    EXPECT_EQ(beforeEdge.icon, QStringLiteral("sun.max"));
    const NowText::Headline afterEdge = NowText::dayCompleteHeadline(false, true);
    EXPECT_EQ(afterEdge.subtitle, QStringLiteral("The evening is yours."));
    EXPECT_EQ(afterEdge.icon, QStringLiteral("moon.stars"));

    EXPECT_EQ(NowText::completedCountLine(0), QString());
    EXPECT_EQ(NowText::completedCountLine(1), QStringLiteral("1 task completed today"));
    EXPECT_EQ(NowText::completedCountLine(3), QStringLiteral("3 tasks completed today"));

    // Each further flag that is set moves the headline one stage on, from no tasks at all to a
    // clear day.
    EXPECT_EQ(NowText::openDay(false, false, false).title, QStringLiteral("No tasks yet"));
    EXPECT_EQ(NowText::openDay(true, false, false).title, QStringLiteral("No work to schedule"));
    EXPECT_EQ(NowText::openDay(true, true, false).title, QStringLiteral("Your schedule is open"));
    EXPECT_EQ(NowText::openDay(true, true, true).title, QStringLiteral("Today is clear"));

    // Restricted access always ends with whoever manages the computer; a blocked calendar asks for both.
    EXPECT_EQ(NowText::accessAskLines(true, false).second, QStringLiteral("Let Mirn read and write both in their folder."));
    EXPECT_EQ(NowText::accessAskLines(false, true).second, QStringLiteral("Whoever manages this computer has to allow it."));
    // When both flags are set the second one decides the closing line, because the person cannot
    // grant the access alone.
    EXPECT_EQ(NowText::accessAskLines(true, true).second, QStringLiteral("Whoever manages this computer has to allow it."));
    EXPECT_NE(NowText::accessAskLines(true, false).first, NowText::accessAskLines(false, false).first);

    EXPECT_EQ(RestBreakFace::carryOnLine(std::nullopt), QStringLiteral("\u2026or carry on"));
    EXPECT_EQ(RestBreakFace::carryOnLine(QStringLiteral("   \n")), QStringLiteral("\u2026or carry on"));
    EXPECT_EQ(RestBreakFace::carryOnLine(QStringLiteral("  Draft  ")), QStringLiteral("\u2026or carry on with Draft"));
    EXPECT_EQ(RestBreakFace::carryOnLine(QString(40, QLatin1Char('x'))), QStringLiteral("\u2026or carry on"));
    // 34 characters after trimming are named, 35 are not; emoji count as one character each.
    EXPECT_EQ(RestBreakFace::carryOnLine(QString(34, QLatin1Char('y'))).size(), 52);
    // The length of 52 above is 18 characters of lead-in plus the 34 of the title. One character
    // more drops the title altogether; it is not cut short.
    EXPECT_EQ(RestBreakFace::carryOnLine(QString(35, QLatin1Char('y'))), QStringLiteral("\u2026or carry on"));
    // This emoji takes two QChars, so 34 of them have a size() of 68. A limit measured by size()
    // would wrongly refuse the title.
    const QString emoji = QString(QStringLiteral("\U0001F33F")).repeated(34);
    EXPECT_EQ(RestBreakFace::carryOnLine(emoji), QStringLiteral("\u2026or carry on with ") + emoji);
}

}  // namespace
}  // namespace mirn
