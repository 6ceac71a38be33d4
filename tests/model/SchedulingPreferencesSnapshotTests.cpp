/*
 * Checks the snapshot of preferences that scheduling reads: how it is built from wake, bed and end
 * of work, and how it answers questions about a day. Hours are kept as minutes counted from the
 * day's midnight, and values above 1440 reach into the next day. A date is first looked up among
 * the overrides and then by its weekday, and the calendar turns the minutes into real times. The
 * methods that change hours return a changed copy and leave the original as it was.
 */
#include "model/SchedulingPreferencesSnapshot.h"
#include "platform/DefaultsStore.h"
#include "platform/Logger.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace mirn;
using mirn::test::calendarIn;
using mirn::test::dateIn;
using platform::Date;
using platform::DefaultsStore;

namespace {

// The daylight saving tests below depend on this zone's changeover days.
constexpr const char* kSchedulingPreferencesSnapshotZone = "Europe/Berlin";

UserPreferences preferences(std::optional<int> wakeHour, int wakeMinute, std::optional<int> bedHour, int bedMinute,
                            Chronotype chronotype = Chronotype::bear)
{
    UserPreferences p;
    p.wakeTime.hour = wakeHour;
    p.wakeTime.minute = wakeMinute;
    p.bedTime.hour = bedHour;
    p.bedTime.minute = bedMinute;
    p.chronotype = chronotype;
    return p;
}

// A snapshot whose every weekday has the same hours.
SchedulingPreferencesSnapshot everyDay(const DayAvailability& day)
{
    SchedulingPreferencesSnapshot snapshot;
    snapshot.availability.days.fill(day);
    return snapshot;
}

}  // namespace

TEST(SchedulingSnapshot, MigratesOldInstallationsFromTheirWakingHours)
{
    // An installation with preferences but no weekly hours gets its week from wake, bed and end of work.
    struct Case {
        UserPreferences prefs;
        double endOfWork;
        // Minutes from midnight. A bed time that lies before waking is moved one day on.
        qint64 wake, bed, edge;
    };
    // The first case is plain: 7:30 is 450, 23:15 is 1395, and 17.5 × 60 = 1050. In the second,
    // bed at 6:30 is 390, before waking at 1320, so it becomes 390 + 1440 = 1830. The third has no
    // hours and takes 600 and 1320 instead. The last is missing just the bed time: 1320 lies
    // before waking at 1380, so it becomes 2760.
    const Case cases[] = {
        {preferences(7, 30, 23, 15), 17.5, 450, 1395, 1050},
        {preferences(22, 0, 6, 30), 17.0, 1320, 1830, 1020},
        {preferences(std::nullopt, 0, std::nullopt, 0, Chronotype::wolf), 20.0, 600, 1320, 1200},
        {preferences(23, 0, std::nullopt, 0), 20.0, 1380, 2760, 1200},
    };
    const auto calendar = calendarIn(kSchedulingPreferencesSnapshotZone);
    for (const Case& c : cases) {
        DefaultsStore store(QStringLiteral("t"));
        // The store holds this flag but no weekly hours, so the week has to come from the
        // preferences.
        store.setBool("mirn.onboardingComplete", true);
        const auto snapshot = c.prefs.schedulingSnapshot(c.endOfWork, dateIn(kSchedulingPreferencesSnapshotZone, 2025, 3, 5, 12), calendar, store);
        EXPECT_EQ(snapshot.wakeMinute(), c.wake);
        EXPECT_EQ(snapshot.bedMinute(), c.bed);
        // The days are indexed from Sunday as 0, so 3 is Wednesday, the weekday of 5 March 2025.
        const DayAvailability& wednesday = snapshot.availability.days[3];
        // The edge is kept as given, even when it lies before waking, as 1020 does against 1320 in
        // the second case.
        EXPECT_EQ(wednesday, (DayAvailability{c.wake, std::max(c.wake, c.bed), c.edge, {}}));
        EXPECT_EQ(snapshot.endOfWorkHour, c.endOfWork);
    }
}

TEST(SchedulingSnapshot, AnEndOfWorkHourThatIsNoClockHourFallsBackToTheProfileDefault)
{
    // Waking 7 to bed 23: the energy profile's own default end of work is two hours before bed.
    const double broken[] = {std::nan(""), std::numeric_limits<double>::infinity(), 1e300, -3.0, 49.0};
    const auto calendar = calendarIn(kSchedulingPreferencesSnapshotZone);
    for (double hour : broken) {
        SCOPED_TRACE(hour);
        DefaultsStore store(QStringLiteral("t"));
        store.setInteger("mirn.awakeStartHour", 7);
        // The capture has to exist before the snapshot is built, or the one expected message would
        // be missed.
        platform::LogCapture log;
        const auto snapshot = preferences(7, 0, 23, 0).schedulingSnapshot(hour, Date(0.0), calendar, store);
        EXPECT_EQ(snapshot.endOfWorkHour, 21.0);
        EXPECT_EQ(snapshot.availability.days[1].edgeMinute, std::optional<qint64>(1260));
        EXPECT_EQ(log.messages("Preferences").size(), 1u);
        // A NaN hour left in the snapshot would make this comparison false, because NaN is unequal
        // to itself.
        EXPECT_EQ(snapshot, snapshot) << "a usable snapshot compares equal to itself";
    }
}

TEST(SchedulingSnapshot, WorkWindowEndAndSpanOfADay)
{
    const auto calendar = calendarIn(kSchedulingPreferencesSnapshotZone);
    // The time of day plays no part here: 15:00 just names the date, and the window is counted
    // from that day's midnight.
    const Date day = dateIn(kSchedulingPreferencesSnapshotZone, 2025, 3, 5, 15);

    const auto regular = everyDay({540, 1140, std::nullopt, {{720, 780}}});
    EXPECT_EQ(regular.workWindow(day, calendar), (DateInterval{dateIn(kSchedulingPreferencesSnapshotZone, 2025, 3, 5, 9), dateIn(kSchedulingPreferencesSnapshotZone, 2025, 3, 5, 19)}))
        << "gaps do not shorten the window";
    // The window includes its start and excludes its end: 9:00 is inside, 19:00 is not.
    EXPECT_TRUE(regular.isWithinWorkWindow(dateIn(kSchedulingPreferencesSnapshotZone, 2025, 3, 5, 9), day, calendar));
    EXPECT_FALSE(regular.isWithinWorkWindow(dateIn(kSchedulingPreferencesSnapshotZone, 2025, 3, 5, 8, 59), day, calendar));
    EXPECT_FALSE(regular.isWithinWorkWindow(dateIn(kSchedulingPreferencesSnapshotZone, 2025, 3, 5, 19), day, calendar));

    // Work from 20:00 to 1500 minutes, which is 1:00 on the next day. The span of the day
    // stretches to that time instead of stopping at midnight.
    const auto late = everyDay({1200, 1500, std::nullopt, {}});
    EXPECT_EQ(late.workEnd(day, calendar), dateIn(kSchedulingPreferencesSnapshotZone, 2025, 3, 6, 1));
    EXPECT_EQ(late.daySpan(day, calendar), (DateInterval{dateIn(kSchedulingPreferencesSnapshotZone, 2025, 3, 5), dateIn(kSchedulingPreferencesSnapshotZone, 2025, 3, 6, 1)}));

    // Equal start and end mean no working time, so there is no window. The end of work is still
    // defined, at 10:00, and the span falls back to the plain day.
    const auto empty = everyDay({600, 600, std::nullopt, {}});
    EXPECT_FALSE(empty.workWindow(day, calendar).has_value());
    EXPECT_FALSE(empty.isWithinWorkWindow(dateIn(kSchedulingPreferencesSnapshotZone, 2025, 3, 5, 10), day, calendar));
    EXPECT_EQ(empty.workEnd(day, calendar), dateIn(kSchedulingPreferencesSnapshotZone, 2025, 3, 5, 10));
    EXPECT_EQ(empty.daySpan(day, calendar), (DateInterval{dateIn(kSchedulingPreferencesSnapshotZone, 2025, 3, 5), dateIn(kSchedulingPreferencesSnapshotZone, 2025, 3, 6)}));
}

TEST(SchedulingSnapshot, DaylightSavingDaysKeepClockTimes)
{
    const auto calendar = calendarIn(kSchedulingPreferencesSnapshotZone);
    // 30 March 2025: 02:00–03:00 does not exist in Berlin; the day has 23 hours.
    const Date springDay = dateIn(kSchedulingPreferencesSnapshotZone, 2025, 3, 30, 12);
    // 150 minutes is 2:30, which is skipped on this day, so the window starts at 3:00 and not at
    // 3:30. The end shows that minutes are clock times rather than elapsed time: 1500 still means
    // 1:00 the next day.
    const auto skipped = everyDay({150, 1500, std::nullopt, {}});
    const auto window = skipped.workWindow(springDay, calendar);
    ASSERT_TRUE(window.has_value());
    EXPECT_EQ(window->start, dateIn(kSchedulingPreferencesSnapshotZone, 2025, 3, 30, 3)) << "a start in the skipped hour takes the next existing time";
    EXPECT_EQ(window->end, dateIn(kSchedulingPreferencesSnapshotZone, 2025, 3, 31, 1));

    const auto regular = everyDay({540, 1140, std::nullopt, {}});
    // The day loses an hour, but the window from 9:00 to 19:00 lies after the change and keeps its
    // ten hours.
    EXPECT_EQ(regular.daySpan(springDay, calendar).duration(), 23 * 3600.0);
    EXPECT_EQ(regular.workWindow(springDay, calendar)->duration(), 10 * 3600.0);

    // 26 October 2025: 02:00–03:00 happens twice; 02:30 is its first occurrence.
    const Date autumnDay = dateIn(kSchedulingPreferencesSnapshotZone, 2025, 10, 26, 12);
    // From the first 2:30 to 10:00 the clock shows 7.5 hours, and the repeated hour makes it 8.5.
    const auto repeated = everyDay({150, 600, std::nullopt, {}});
    EXPECT_EQ(repeated.workWindow(autumnDay, calendar)->duration(), 8.5 * 3600.0);
}

TEST(SchedulingSnapshot, AnOverrideDecidesItsDate)
{
    const auto calendar = calendarIn(kSchedulingPreferencesSnapshotZone);
    auto snapshot = everyDay({540, 1140, std::nullopt, {}});
    // Overrides are keyed by the local date as year-month-day text. This one replaces the
    // weekday's hours with 13:00 to 14:00, while the next day keeps its start at 9:00.
    snapshot.availabilityExceptions.days["2025-03-05"] = DayAvailability{780, 840, std::nullopt, {}};
    EXPECT_EQ(snapshot.workWindow(dateIn(kSchedulingPreferencesSnapshotZone, 2025, 3, 5, 20), calendar),
              (DateInterval{dateIn(kSchedulingPreferencesSnapshotZone, 2025, 3, 5, 13), dateIn(kSchedulingPreferencesSnapshotZone, 2025, 3, 5, 14)}));
    EXPECT_EQ(snapshot.workWindow(dateIn(kSchedulingPreferencesSnapshotZone, 2025, 3, 6), calendar)->start, dateIn(kSchedulingPreferencesSnapshotZone, 2025, 3, 6, 9));
}

TEST(SchedulingSnapshot, WeekendSwitchAndEdgeMovesMakeCopies)
{
    const auto calendar = calendarIn(kSchedulingPreferencesSnapshotZone);
    SchedulingPreferencesSnapshot original;
    original.availability = WeeklyAvailability::defaultWeek();
    // The first override falls on a Wednesday, the second on a Saturday.
    original.availabilityExceptions.days["2025-03-05"] = DayAvailability{600, 900, 840, {}};
    original.availabilityExceptions.days["2025-03-08"] = DayAvailability{600, 900, 840, {}};

    // Switching weekends off empties them in the weekly hours, but overrides stay, even the one
    // for a Saturday.
    const auto closed = original.withWeekendScheduling(false, calendar);
    EXPECT_FALSE(closed.weekendSchedulingEnabled);
    EXPECT_FALSE(closed.availability.hasWeekendHours(calendar));
    EXPECT_EQ(closed.availabilityExceptions, original.availabilityExceptions);
    EXPECT_TRUE(original.availability.hasWeekendHours(calendar));

    const Date wednesday = dateIn(kSchedulingPreferencesSnapshotZone, 2025, 3, 5, 10);
    // 17.25 × 60 = 1035. The new edge goes to the date's weekday and to the override of that date;
    // Tuesday and the other override keep theirs.
    const auto moved = original.settingEdge(17.25, wednesday, calendar);
    EXPECT_EQ(moved.availability.days[3].edgeMinute, std::optional<qint64>(1035));
    EXPECT_EQ(moved.availability.days[2].edgeMinute, std::optional<qint64>(1020));
    EXPECT_EQ(moved.availabilityExceptions.days.at("2025-03-05").edgeMinute, std::optional<qint64>(1035));
    EXPECT_EQ(moved.availabilityExceptions.days.at("2025-03-08").edgeMinute, std::optional<qint64>(840));

    auto noSaturdayEdge = original;
    // A weekday without an edge does not gain one from the move. Just the weekly hours are
    // compared, since the override for this Saturday has an edge of its own.
    noSaturdayEdge.availability.days[6].edgeMinute.reset();
    EXPECT_EQ(noSaturdayEdge.settingEdge(12.0, dateIn(kSchedulingPreferencesSnapshotZone, 2025, 3, 8), calendar).availability, noSaturdayEdge.availability);

    // An hour that has no valid minute count leaves everything unchanged; 1e19 is finite but
    // already beyond the range of a qint64.
    for (double hour : {std::nan(""), std::numeric_limits<double>::infinity(), 1e19})
        EXPECT_EQ(original.settingEdge(hour, wednesday, calendar), original);
}

TEST(SchedulingSnapshot, GapIntervalsOnTheirDay)
{
    const auto calendar = calendarIn(kSchedulingPreferencesSnapshotZone);
    const Date day = dateIn(kSchedulingPreferencesSnapshotZone, 2025, 3, 2, 18);
    EXPECT_EQ((AvailabilityGap{720, 780}).dateInterval(day, calendar),
              (DateInterval{dateIn(kSchedulingPreferencesSnapshotZone, 2025, 3, 2, 12), dateIn(kSchedulingPreferencesSnapshotZone, 2025, 3, 2, 13)}));
    // A gap that ends before it starts gives no interval, rather than one with a negative length.
    EXPECT_FALSE((AvailabilityGap{780, 720}).dateInterval(day, calendar).has_value());
    EXPECT_EQ((AvailabilityGap{-60, 1500}).dateInterval(day, calendar),
              (DateInterval{dateIn(kSchedulingPreferencesSnapshotZone, 2025, 3, 2), dateIn(kSchedulingPreferencesSnapshotZone, 2025, 3, 3, 1)}))
        << "negative minutes count as 0, minutes past midnight roll into the next day";
}
