/*
 * Checks how a calendar turns instants into local days, weeks and keys and back again, above all
 * where clock changes make days of 23 or 25 hours. Most tests walk a table of cases, with expected
 * instants often written in UTC so that they do not depend on the wall-clock conversion being
 * tested. Others sweep whole years and check rules that must hold on each day. Results are mostly
 * compared as text, which makes a failure readable and lets a missing date be compared like the
 * rest.
 */
#include "platform/Calendar.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>

#include <cstdlib>
#include <optional>
#include <string>

namespace mirn::platform {
namespace {

using test::calendarIn;
using test::dateIn;

// A moment written in UTC, for times that wall-clock text cannot name (repeated or skipped hours).
Date utc(const char* iso)
{
    const QDateTime dateTime = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
    // This check does not stop the test, so a mistyped literal is reported by its text and the run
    // goes on.
    EXPECT_TRUE(dateTime.isValid()) << iso;
    return Date::fromQDateTime(dateTime);
}

std::string text(std::optional<Date> date)
{
    return date ? date->isoText().toStdString() : std::string("none");
}

std::string text(Date date)
{
    return text(std::optional<Date>(date));
}

// Zones with a daylight-saving change in the given year, including two whose change skips or repeats
// midnight, and one with a half-hour offset and no changes.
struct ZoneYear {
    const char* zone;
    int year;
};
constexpr ZoneYear kZones[] = {
    {"Europe/Berlin", 2024},     {"America/New_York", 2024}, {"America/Sao_Paulo", 2018},
    {"America/Havana", 2023},    {"Asia/Beirut", 2023},      {"Asia/Kolkata", 2024},
};

TEST(CalendarTests, ComponentsUseSundayAsWeekdayOneAndTheCalendarsZone)
{
    struct Case {
        const char* zone;
        const char* moment;
        // The values are positional: year, month, day, hour, minute, second, weekday, week of the
        // year, and the year that week belongs to.
        DateComponents expected;
    };
    // Weeks here start on Sunday, and week 1 is the one holding 1 January. For 2024 it begins on
    // 31 December 2023; 31 March is 91 days later, 13 full weeks, and so opens week 14.
    const Case cases[] = {
        // Sunday, the day of the spring change in Berlin.
        {"Europe/Berlin", "2024-03-31T10:15:42Z", {2024, 3, 31, 12, 15, 42, 1, 14, 2024}},
        {"Europe/Berlin", "2024-04-01T09:00:00Z", {2024, 4, 1, 11, 0, 0, 2, 14, 2024}},
        {"Europe/Berlin", "2024-04-06T09:00:00Z", {2024, 4, 6, 11, 0, 0, 7, 14, 2024}},
        // The same instant is still Saturday evening in New York.
        {"America/New_York", "2024-04-07T01:30:00Z", {2024, 4, 6, 21, 30, 0, 7, 14, 2024}},
        // Half-hour offset: 18:30 UTC is midnight of the next day in India.
        {"Asia/Kolkata", "2024-01-14T18:30:00Z", {2024, 1, 15, 0, 0, 0, 2, 3, 2024}},
        {"Asia/Kolkata", "2024-01-14T18:29:59Z", {2024, 1, 14, 23, 59, 59, 1, 3, 2024}},
        // Leap day.
        {"Asia/Kolkata", "2024-02-29T06:30:00Z", {2024, 2, 29, 12, 0, 0, 5, 9, 2024}},
    };
    for (const Case& c : cases) {
        const Calendar calendar = calendarIn(c.zone);
        const Date date = utc(c.moment);
        EXPECT_EQ(calendar.components(date), c.expected) << c.zone << " " << c.moment;
        EXPECT_EQ(calendar.weekday(date), *c.expected.weekday) << c.moment;
        // Weekday 1 is Sunday and 7 is Saturday, whatever the zone.
        EXPECT_EQ(calendar.isDateInWeekend(date), *c.expected.weekday == 1 || *c.expected.weekday == 7) << c.moment;
    }
}

TEST(CalendarTests, StartOfDayIsTheFirstExistingMomentOfTheDay)
{
    struct Case {
        const char* zone;
        const char* moment;
        const char* start;
    };
    // The offset must be the one in force at the start of the day, not at the given moment. On 31
    // March Berlin is at UTC+2 by 10:00Z but was at UTC+1 at midnight, so the day starts at
    // 23:00Z; the later offset would give 22:00Z. A moment that already is the start, as in the
    // second São Paulo row, comes back unchanged.
    const Case cases[] = {
        {"Europe/Berlin", "2024-03-31T10:00:00Z", "2024-03-30T23:00:00Z"},       // 23-hour day
        {"Europe/Berlin", "2024-10-27T22:59:59Z", "2024-10-26T22:00:00Z"},       // 25-hour day, last second
        {"America/New_York", "2024-11-04T04:00:00Z", "2024-11-03T04:00:00Z"},    // 23:00 EST on the long day
        {"America/Sao_Paulo", "2018-11-04T12:00:00Z", "2018-11-04T03:00:00Z"},   // midnight skipped: 01:00
        {"America/Sao_Paulo", "2018-11-04T03:00:00Z", "2018-11-04T03:00:00Z"},
        {"America/Sao_Paulo", "2018-02-18T02:30:00Z", "2018-02-17T02:00:00Z"},   // the repeated 23:30
        {"America/Havana", "2023-03-12T12:00:00Z", "2023-03-12T05:00:00Z"},      // midnight skipped: 01:00
        {"America/Havana", "2023-11-05T05:30:00Z", "2023-11-05T04:00:00Z"},      // second 00:30: first midnight
        {"Asia/Kolkata", "2024-01-14T18:29:59Z", "2024-01-13T18:30:00Z"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(calendarIn(c.zone).startOfDay(utc(c.moment))), text(utc(c.start))) << c.zone << " " << c.moment;
}

TEST(CalendarTests, DayBoundariesHoldForEveryHourOfAYearWithChanges)
{
    for (const ZoneYear& zone : kZones) {
        const Calendar calendar = calendarIn(zone.zone);
        const Date first = utc(QStringLiteral("%1-01-01T00:00:00Z").arg(zone.year).toLatin1().constData());
        // 366 days cover a leap year in full and run one day into the next year otherwise.
        for (int hour = 0; hour < 366 * 24; ++hour) {
            // The extra 1234.5 seconds keep the moments off the full hour, where the day
            // boundaries and clock changes lie, and give them a fraction of a second.
            const Date moment = first + hour * 3600.0 + 1234.5;
            const Date start = calendar.startOfDay(moment);
            // The checks in this loop are assertions because one broken rule could otherwise fail
            // in thousands of the 8784 hours.
            ASSERT_LE(start, moment) << zone.zone << " " << text(moment);
            ASSERT_TRUE(calendar.isSameDay(start, moment)) << zone.zone << " " << text(moment);
            // One second earlier must already be the day before, which proves that the start is
            // the very first moment of its day.
            ASSERT_EQ(calendar.daysBetween(start - 1.0, start), 1) << zone.zone << " " << text(moment);
            // Adding a day keeps the clock time, so a start that was pushed to 01:00 by a skipped
            // midnight would give 01:00 on the next day too. Taking the start of the day again
            // brings it back to midnight.
            const Date next = calendar.startOfDay(calendar.addingDays(1, start));
            ASSERT_GT(next, moment) << zone.zone << " " << text(moment);
            ASSERT_EQ(calendar.daysBetween(moment, next), 1) << zone.zone << " " << text(moment);
        }
    }
}

TEST(CalendarTests, SettingTimeTakesTheNextExistingTimeInAGapAndTheFirstOfARepeat)
{
    struct Case {
        const char* zone;
        // It names the local day in the zone: 18:30Z on 14 January is already the 15th in India,
        // so 23:59 is set on the 15th.
        const char* day;  // any moment of the day
        int hour;
        int minute;
        const char* expected;  // nullptr: none
    };
    // Any time inside the gap gives the first moment after it: 02:00 and 02:30 both become 03:00
    // in Berlin, which is 01:00Z. This differs from adding days, where 02:30 moves on to 03:30.
    // Hours and minutes out of range give no date and are not carried over.
    const Case cases[] = {
        {"Europe/Berlin", "2024-03-31T10:00:00Z", 9, 30, "2024-03-31T07:30:00Z"},
        {"Europe/Berlin", "2024-03-31T10:00:00Z", 1, 59, "2024-03-31T00:59:00Z"},
        {"Europe/Berlin", "2024-03-31T10:00:00Z", 2, 0, "2024-03-31T01:00:00Z"},   // skipped: 03:00
        {"Europe/Berlin", "2024-03-31T10:00:00Z", 2, 30, "2024-03-31T01:00:00Z"},  // skipped: 03:00
        {"Europe/Berlin", "2024-03-31T10:00:00Z", 3, 0, "2024-03-31T01:00:00Z"},
        {"Europe/Berlin", "2024-10-27T20:00:00Z", 2, 30, "2024-10-27T00:30:00Z"},  // first 02:30 (CEST)
        {"Europe/Berlin", "2024-10-27T20:00:00Z", 3, 0, "2024-10-27T02:00:00Z"},
        {"America/New_York", "2024-03-10T20:00:00Z", 2, 15, "2024-03-10T07:00:00Z"},
        {"America/New_York", "2024-11-03T20:00:00Z", 1, 30, "2024-11-03T05:30:00Z"},  // first 01:30 (EDT)
        {"America/Sao_Paulo", "2018-11-04T20:00:00Z", 0, 30, "2018-11-04T03:00:00Z"},
        {"Asia/Kolkata", "2024-01-14T18:30:00Z", 23, 59, "2024-01-15T18:29:00Z"},
        {"Europe/Berlin", "2024-03-31T10:00:00Z", 24, 0, nullptr},
        {"Europe/Berlin", "2024-03-31T10:00:00Z", 9, 60, nullptr},
        {"Europe/Berlin", "2024-03-31T10:00:00Z", -1, 0, nullptr},
    };
    for (const Case& c : cases) {
        const auto result = calendarIn(c.zone).dateBySettingTime(c.hour, c.minute, 0, utc(c.day));
        EXPECT_EQ(text(result), c.expected ? text(utc(c.expected)) : "none")
            << c.zone << " " << c.day << " " << c.hour << ":" << c.minute;
    }
    // A second of 60 is refused too, so there is no room for a leap second.
    EXPECT_FALSE(calendarIn("Europe/Berlin").dateBySettingTime(9, 0, 60, utc("2024-03-31T10:00:00Z")));
}

TEST(CalendarTests, AddingDaysWeeksAndMonthsKeepsTheWallClockWhileHoursAreElapsed)
{
    const Calendar berlin = calendarIn("Europe/Berlin");
    struct Case {
        const char* name;
        Date result;
        Date expected;
    };
    // The day before Berlin's spring change, with minutes and seconds set so that losing them
    // would show.
    const Date saturday = dateIn("Europe/Berlin", 2024, 3, 30, 9, 15, 30);
    // Days, weeks, months and years keep the clock time, so one day from this Saturday is only 23
    // elapsed hours. Hours and minutes count real time: three hours from midnight on 31 March read
    // 04:00, and 1440 minutes from midnight on the 25-hour 27 October read 23:00. A month too
    // short for the day of the month gives its last day, so 31 January becomes 29 or 28 February.
    const Case cases[] = {
        {"day over spring change", berlin.addingDays(1, saturday), dateIn("Europe/Berlin", 2024, 3, 31, 9, 15, 30)},
        {"day back over it", berlin.addingDays(-1, dateIn("Europe/Berlin", 2024, 3, 31, 9, 15, 30)), saturday},
        {"week over it", berlin.addingWeeks(1, saturday), dateIn("Europe/Berlin", 2024, 4, 6, 9, 15, 30)},
        {"day over autumn change", berlin.addingDays(1, dateIn("Europe/Berlin", 2024, 10, 26, 22, 0)),
         dateIn("Europe/Berlin", 2024, 10, 27, 22, 0)},
        {"into the gap moves by its length", berlin.addingDays(1, dateIn("Europe/Berlin", 2024, 3, 30, 2, 30)),
         dateIn("Europe/Berlin", 2024, 3, 31, 3, 30)},
        {"into the repeat takes the first", berlin.addingDays(1, dateIn("Europe/Berlin", 2024, 10, 26, 2, 30)),
         utc("2024-10-27T00:30:00Z")},
        {"months clamp in a leap year", berlin.addingMonths(1, dateIn("Europe/Berlin", 2024, 1, 31, 8, 0)),
         dateIn("Europe/Berlin", 2024, 2, 29, 8, 0)},
        {"months clamp", berlin.addingMonths(1, dateIn("Europe/Berlin", 2023, 1, 31, 8, 0)),
         dateIn("Europe/Berlin", 2023, 2, 28, 8, 0)},
        {"months backwards clamp", berlin.addingMonths(-1, dateIn("Europe/Berlin", 2024, 3, 31, 8, 0)),
         dateIn("Europe/Berlin", 2024, 2, 29, 8, 0)},
        {"months over the year end", berlin.addingMonths(-13, dateIn("Europe/Berlin", 2024, 1, 15, 8, 0)),
         dateIn("Europe/Berlin", 2022, 12, 15, 8, 0)},
        {"months over a change", berlin.addingMonths(2, dateIn("Europe/Berlin", 2024, 2, 15, 9, 0)),
         dateIn("Europe/Berlin", 2024, 4, 15, 9, 0)},
        {"years from a leap day", berlin.addingYears(1, dateIn("Europe/Berlin", 2024, 2, 29, 9, 0)),
         dateIn("Europe/Berlin", 2025, 2, 28, 9, 0)},
        {"hours are elapsed", berlin.addingHours(3, dateIn("Europe/Berlin", 2024, 3, 31, 0, 0)),
         dateIn("Europe/Berlin", 2024, 3, 31, 4, 0)},
        {"minutes are elapsed", berlin.addingMinutes(24 * 60, dateIn("Europe/Berlin", 2024, 10, 27, 0, 0)),
         dateIn("Europe/Berlin", 2024, 10, 27, 23, 0)},
        {"fractions of a second stay", berlin.addingDays(2, saturday + 0.25),
         dateIn("Europe/Berlin", 2024, 4, 1, 9, 15, 30) + 0.25},
        {"into a skipped midnight",
         calendarIn("America/Sao_Paulo").addingDays(1, dateIn("America/Sao_Paulo", 2018, 11, 3)),
         utc("2018-11-04T03:00:00Z")},
        {"a start moved by a skipped midnight keeps its clock time",
         calendarIn("America/Sao_Paulo").addingDays(1, utc("2018-11-04T03:00:00Z")),
         dateIn("America/Sao_Paulo", 2018, 11, 5, 1, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(c.result), text(c.expected)) << c.name;
}

TEST(CalendarTests, DatesFromComponentsCarryOverOutOfRangeFields)
{
    const Calendar berlin = calendarIn("Europe/Berlin");
    struct Case {
        DateComponents components;
        std::optional<Date> expected;
    };
    // Hour and minute stay unset unless given, which lets the table tell a missing time from an
    // explicit zero.
    const auto fields = [](int year, int month, int day, std::optional<int> hour = {}, std::optional<int> minute = {}) {
        DateComponents components;
        components.year = year;
        components.month = month;
        components.day = day;
        components.hour = hour;
        components.minute = minute;
        return components;
    };
    // With no day given, the first of the month is meant.
    DateComponents monthOnly;
    monthOnly.year = 2024;
    monthOnly.month = 3;
    // Weekdays are the exception to carrying over: 8 does not become the Sunday after but gives no
    // date.
    DateComponents badWeekday;
    badWeekday.yearForWeekOfYear = 2024;
    badWeekday.weekOfYear = 3;
    badWeekday.weekday = 8;
    // The year fits an int but is beyond what the calendar will turn into a date, so the result is
    // empty.
    DateComponents hugeYear;
    hugeYear.year = 2000000000;
    // Month 0 is December of the year before, and counting back from there -11 is its January. Day
    // 0 of March is the last day of February. A minute of 1440 + 90 is one day and an hour and a
    // half, so 5 March becomes 6 March at 01:30. A time that carries into the spring gap lands
    // after it, 02:30 becoming 03:30, and a repeated time means its first pass.
    const Case cases[] = {
        {fields(2024, 3, 5, 9, 30), dateIn("Europe/Berlin", 2024, 3, 5, 9, 30)},
        {monthOnly, dateIn("Europe/Berlin", 2024, 3, 1)},
        {fields(2023, 13, 1), dateIn("Europe/Berlin", 2024, 1, 1)},
        {fields(2024, 0, 15), dateIn("Europe/Berlin", 2023, 12, 15)},
        {fields(2024, -11, 1), dateIn("Europe/Berlin", 2023, 1, 1)},
        {fields(2024, 3, 0), dateIn("Europe/Berlin", 2024, 2, 29)},
        {fields(2023, 2, 29), dateIn("Europe/Berlin", 2023, 3, 1)},
        {fields(2024, 12, 32), dateIn("Europe/Berlin", 2025, 1, 1)},
        {fields(2024, 3, 5, 24, 0), dateIn("Europe/Berlin", 2024, 3, 6)},
        {fields(2024, 3, 5, 0, 1440 + 90), dateIn("Europe/Berlin", 2024, 3, 6, 1, 30)},
        {fields(2024, 3, 5, 0, -1), dateIn("Europe/Berlin", 2024, 3, 4, 23, 59)},
        {fields(2024, 3, 30, 0, 1440 + 150), dateIn("Europe/Berlin", 2024, 3, 31, 3, 30)},  // 02:30 skipped
        {fields(2024, 10, 27, 2, 30), utc("2024-10-27T00:30:00Z")},                         // first 02:30
        {badWeekday, std::nullopt},
        {hugeYear, std::nullopt},
    };
    for (const Case& c : cases) {
        const DateComponents& f = c.components;
        // Unset fields print as -1 in the failure message.
        EXPECT_EQ(text(berlin.date(f)), text(c.expected))
            << f.year.value_or(-1) << "-" << f.month.value_or(-1) << "-" << f.day.value_or(-1) << " "
            << f.hour.value_or(-1) << ":" << f.minute.value_or(-1);
    }
    // Midnight does not exist on this day, so the date alone gives 01:00 local time, which is
    // 03:00Z.
    EXPECT_EQ(text(calendarIn("America/Sao_Paulo").date(fields(2018, 11, 4))), text(utc("2018-11-04T03:00:00Z")));

    DateComponents seconds = fields(2024, 3, 5, 0, 0);
    // 25 hours and 7 seconds carry through minutes and hours into the next day, giving 01:00:07 on
    // 6 March.
    seconds.second = 3600 * 25 + 7;
    EXPECT_EQ(text(berlin.date(seconds)), text(dateIn("Europe/Berlin", 2024, 3, 6, 1, 0, 7)));
}

TEST(CalendarTests, WeeksFollowTheFirstWeekdayAndMinimumDays)
{
    struct Case {
        int firstWeekday;
        // The number of days a week must have in a year to count as that year's first week.
        int minimumDays;
        int year, month, day;
        int weekOfYear;
        int yearForWeekOfYear;
        int startYear, startMonth, startDay;  // the first day of the week
    };
    // Take 1 January 2021 with Monday first. Its week runs from 28 December to 3 January and holds
    // three days of 2021, fewer than the four needed, so it is week 53 of 2020. The last two rows
    // show one Sunday, 31 March 2024, opening week 14 when weeks start on Sunday and closing week
    // 13 when they start on Monday.
    const Case cases[] = {
        {1, 1, 2024, 12, 31, 1, 2025, 2024, 12, 29},  // Tuesday: the week holding January 1
        {1, 1, 2025, 1, 4, 1, 2025, 2024, 12, 29},    // Saturday of that week
        {1, 1, 2025, 1, 5, 2, 2025, 2025, 1, 5},      // Sunday starts week 2
        {2, 1, 2025, 1, 5, 1, 2025, 2024, 12, 30},    // with Monday first, Sunday ends week 1
        {2, 4, 2021, 1, 1, 53, 2020, 2020, 12, 28},   // ISO weeks: Friday belongs to the year before
        {2, 4, 2021, 1, 4, 1, 2021, 2021, 1, 4},
        {2, 4, 2024, 12, 30, 1, 2025, 2024, 12, 30},
        {2, 4, 2026, 1, 1, 1, 2026, 2025, 12, 29},    // Thursday: four days of 2026 make it week 1
        {1, 1, 2022, 1, 1, 1, 2022, 2021, 12, 26},    // Saturday: one day of 2022 is enough
        {1, 1, 2024, 3, 31, 14, 2024, 2024, 3, 31},   // Berlin's spring change on a Sunday
        {2, 1, 2024, 3, 31, 13, 2024, 2024, 3, 25},
    };
    for (const Case& c : cases) {
        // Built directly rather than through calendarIn, because each row needs its own week
        // settings.
        const Calendar calendar(QTimeZone(QByteArray("Europe/Berlin")), c.firstWeekday, c.minimumDays);
        // Starting from noon also shows that the week start is cut back to midnight and does not
        // keep the time of day.
        const Date noon = dateIn("Europe/Berlin", c.year, c.month, c.day, 12, 0);
        const DateComponents components = calendar.components(noon);
        const std::string label = std::to_string(c.firstWeekday) + "/" + std::to_string(c.minimumDays) + " "
            + text(noon);
        EXPECT_EQ(components.weekOfYear, c.weekOfYear) << label;
        EXPECT_EQ(components.yearForWeekOfYear, c.yearForWeekOfYear) << label;
        const Date weekStart = dateIn("Europe/Berlin", c.startYear, c.startMonth, c.startDay);
        EXPECT_EQ(text(calendar.startOfWeek(noon)), text(weekStart)) << label;
    }
}

TEST(CalendarTests, WeekComponentsBuildTheStartOfTheirWeek)
{
    // Covers weeks starting on Sunday, Monday and Saturday.
    for (const int firstWeekday : {1, 2, 7}) {
        for (const int minimumDays : {1, 4}) {
            const Calendar calendar(QTimeZone(QByteArray("America/New_York")), firstWeekday, minimumDays);
            Date day = dateIn("America/New_York", 2019, 12, 1, 15, 0);
            // 800 days from 1 December 2019 reach into February 2022 and so cross three turns of
            // the year, where week numbers are hardest. The time of 15:00 stays clear of New
            // York's clock changes at night.
            for (int i = 0; i < 800; ++i, day = calendar.addingDays(1, day)) {
                const DateComponents components = calendar.components(day);
                // The week must be paired with its own year. With Sunday first and a minimum of
                // one day, 31 December 2019 is in week 1 of 2020; together with the year 2019 that
                // number would name a week about a year too early.
                DateComponents week;
                week.yearForWeekOfYear = components.yearForWeekOfYear;
                week.weekOfYear = components.weekOfYear;
                ASSERT_EQ(text(calendar.date(week)), text(calendar.startOfWeek(day)))
                    << firstWeekday << "/" << minimumDays << " " << text(day);
                // Without a weekday the result was the first day of the week; with one it must be
                // the day itself. This also has to hold when the weekday's number is lower than
                // the first weekday's: with Monday first, Sunday is 1 yet comes last.
                week.weekday = components.weekday;
                ASSERT_EQ(text(calendar.date(week)), text(calendar.startOfDay(day)))
                    << firstWeekday << "/" << minimumDays << " " << text(day);
                // Together the two checks keep a day's distance from its week start between 0 and
                // 6.
                ASSERT_GE(calendar.daysBetween(calendar.startOfWeek(day), day), 0);
                ASSERT_LT(calendar.daysBetween(calendar.startOfWeek(day), day), 7);
            }
        }
    }
}

TEST(CalendarTests, DaysBetweenCountsCalendarDays)
{
    const Calendar berlin = calendarIn("Europe/Berlin");
    struct Case {
        Date from;
        Date to;
        int days;
    };
    // Only dates count, not elapsed time. Two minutes across midnight make one day, while nearly a
    // whole day on one date makes none. From 28 October back to 23:00 on the 26th is 26 hours,
    // because the 27th has 25, and still gives -2. The last row is 365.5 elapsed days but 366
    // dates.
    const Case cases[] = {
        {dateIn("Europe/Berlin", 2024, 3, 30, 23, 59), dateIn("Europe/Berlin", 2024, 3, 31, 0, 1), 1},
        {dateIn("Europe/Berlin", 2024, 3, 31, 0, 0), dateIn("Europe/Berlin", 2024, 3, 31, 23, 59), 0},
        {dateIn("Europe/Berlin", 2024, 3, 30, 0, 0), dateIn("Europe/Berlin", 2024, 4, 1, 0, 0), 2},
        {dateIn("Europe/Berlin", 2024, 10, 28, 0, 0), dateIn("Europe/Berlin", 2024, 10, 26, 23, 0), -2},
        {dateIn("Europe/Berlin", 2024, 1, 1, 12, 0), dateIn("Europe/Berlin", 2025, 1, 1, 0, 0), 366},
    };
    for (const Case& c : cases)
        EXPECT_EQ(berlin.daysBetween(c.from, c.to), c.days) << text(c.from) << " -> " << text(c.to);

    // The same two instants are one day apart in Berlin but the same day in New York.
    const Date a = utc("2024-06-01T21:30:00Z");
    const Date b = utc("2024-06-01T22:30:00Z");
    // Berlin's summer clocks read 23:30 on 1 June and 00:30 on 2 June, while New York's read 17:30
    // and 18:30 on 1 June.
    EXPECT_EQ(berlin.daysBetween(a, b), 1);
    EXPECT_EQ(calendarIn("America/New_York").daysBetween(a, b), 0);
}

TEST(CalendarTests, DayKeysNameTheLocalDayAndReadBackStrictly)
{
    const Calendar kolkata = calendarIn("Asia/Kolkata");
    EXPECT_EQ(kolkata.dayKey(utc("2024-01-14T18:30:00Z")), QStringLiteral("2024-01-15"));
    EXPECT_EQ(kolkata.dayKey(utc("2024-01-14T18:29:59Z")), QStringLiteral("2024-01-14"));
    // The year is padded to four digits, which keeps such keys in date order when they are sorted
    // as text.
    EXPECT_EQ(calendarIn("Europe/Berlin").dayKey(dateIn("Europe/Berlin", 987, 6, 5, 12)), QStringLiteral("0987-06-05"));

    const Calendar saoPaulo = calendarIn("America/Sao_Paulo");
    // A key reads back as the start of its day, so on this date it means 01:00 and not a midnight
    // that does not exist.
    EXPECT_EQ(text(saoPaulo.dateFromDayKey(QStringLiteral("2018-11-04"))), text(utc("2018-11-04T03:00:00Z")));
    EXPECT_EQ(text(kolkata.dateFromDayKey(QStringLiteral("2024-02-29"))), text(utc("2024-02-28T18:30:00Z")));
    // Impossible dates are refused here, whereas date() carries 29 February 2023 over to 1 March.
    // Several of the others, such as "+024-01-05" and "2024/01/05", have the right ten characters,
    // so a check of the length alone would let them through.
    for (const char* bad : {"2023-02-29", "2024-13-01", "2024-00-10", "2024-01-00", "2024-1-05", "2024-01-5",
                            "2024/01/05", " 2024-01-05", "2024-01-05 ", "abcd-ef-gh", "", "+024-01-05"}) {
        EXPECT_FALSE(kolkata.dateFromDayKey(QString::fromLatin1(bad))) << bad;
    }

    // Every day of a year with changes reads back to its own start.
    for (const ZoneYear& zone : kZones) {
        const Calendar calendar = calendarIn(zone.zone);
        Date day = calendar.startOfDay(dateIn(zone.zone, zone.year, 1, 1, 12));
        // The start of the day is taken again after each step; otherwise a day that began at 01:00
        // would pass that time on to the days after it.
        for (int i = 0; i < 366; ++i, day = calendar.startOfDay(calendar.addingDays(1, day)))
            ASSERT_EQ(text(calendar.dateFromDayKey(calendar.dayKey(day))), text(day)) << zone.zone;
    }
}

TEST(CalendarTests, CurrentFollowsTheSystemZoneAndTheLocalesFirstWeekday)
{
    const QByteArray previous = qgetenv("TZ");
    // Kept apart from the value because qgetenv returns an empty result both for an unset variable
    // and for one set to nothing.
    const bool hadPrevious = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", "Asia/Kolkata");
    const Calendar kolkata = Calendar::current();
    // The zone is changed between the two calls, so a zone remembered from the first call would
    // show up in the second calendar.
    qputenv("TZ", "America/Sao_Paulo");
    const Calendar saoPaulo = Calendar::current();
    // Restored before the checks, so later tests see the zone they would have had. It also shows
    // that a calendar keeps the zone it was made with.
    if (hadPrevious)
        qputenv("TZ", previous);
    else
        qunsetenv("TZ");

    EXPECT_EQ(kolkata.timeZone().id(), QByteArray("Asia/Kolkata"));
    EXPECT_EQ(saoPaulo.timeZone().id(), QByteArray("America/Sao_Paulo"));
    EXPECT_EQ(kolkata.dayKey(utc("2024-01-14T18:30:00Z")), QStringLiteral("2024-01-15"));

    // Qt counts from Monday = 1 to Sunday = 7; the calendar from Sunday = 1.
    const int expected[] = {0, 2, 3, 4, 5, 6, 7, 1};
    // The first weekday depends on the machine's locale, so it is looked up and not fixed. Entry 0
    // of the table is only a filler, as Qt's days start at 1.
    EXPECT_EQ(kolkata.firstWeekday(), expected[QLocale::system().firstDayOfWeek()]);
}

TEST(CalendarTests, OutOfRangeWeekSettingsAreNormalised)
{
    // Weekdays wrap around by seven, so 9 becomes 2, Monday, and the 0 set further down becomes 7,
    // Saturday. The minimum number of days is raised to 1 instead.
    const Calendar calendar(QTimeZone(QByteArray("Europe/Berlin")), 9, 0);
    EXPECT_EQ(calendar.firstWeekday(), 2);
    EXPECT_EQ(calendar.minimumDaysInFirstWeek(), 1);
    Calendar other = calendar;
    other.setFirstWeekday(0);
    EXPECT_EQ(other.firstWeekday(), 7);
    // Monday-first week of a Sunday starts six days before it.
    const Date sunday = dateIn("Europe/Berlin", 2024, 4, 7, 12);
    EXPECT_EQ(text(calendar.startOfWeek(sunday)), text(dateIn("Europe/Berlin", 2024, 4, 1)));
}

}  // namespace
}  // namespace mirn::platform
