/*
 * Tests how EnergyProfileManager turns a wake time and a chronotype into peak windows, energy
 * levels and focus hours, along with the fixed afternoon dip. Small helpers build calendars,
 * instants and preferences, and the tests compare table rows with the results. The same offsets
 * from waking run through the peak windows, the settings components and the hour ranges, so a
 * change to one chronotype's offset touches several tables. Days on which the clocks change are
 * included to separate wall-clock time from elapsed time.
 */
#include "model/SchedulingPreferencesSnapshot.h"
#include "rhythm/EnergyProfileManager.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace mirn;
using platform::Calendar;
using platform::Date;
using platform::DateComponents;

namespace {

Calendar zone(const char* name)
{
    return Calendar(QTimeZone(QByteArray(name)));
}

Date at(const Calendar& calendar, int year, int month, int day, int hour, int minute = 0)
{
    DateComponents components;
    components.year = year;
    components.month = month;
    components.day = day;
    components.hour = hour;
    components.minute = minute;
    // Dereferenced without a check, so callers must pass components the calendar can resolve to a
    // date.
    return *calendar.date(components);
}

// Gives expected instants on clock-change days without relying on the local-time lookup under
// test. Berlin's 03:00 on 29 March 2026 is 01:00 UTC, and the seconds added to it are elapsed
// time.
Date utc(int year, int month, int day, int hour, int minute = 0)
{
    return at(zone("UTC"), year, month, day, hour, minute);
}

// Hour and minute are independent: with no hour the chronotype's default hour is expected, but a
// given minute still counts, so a wolf with only minute 45 wakes at 10:45.
SchedulingPreferencesSnapshot snapshot(Chronotype chronotype, std::optional<int> hour, std::optional<int> minute = std::nullopt)
{
    SchedulingPreferencesSnapshot preferences;
    preferences.chronotype = chronotype;
    preferences.wakeTime.hour = hour;
    preferences.wakeTime.minute = minute;
    return preferences;
}

}  // namespace

TEST(EnergyWindows, PeakWindowFollowsWakeTimeAndChronotype)
{
    const Calendar berlin = zone("Europe/Berlin");
    const Calendar newYork = zone("America/New_York");
    struct Case {
        const char* name;
        Calendar calendar;
        // The hour within the day differs between rows, 18:00 in one and 0:00 in another, because
        // the window must follow the wake time on that day and not this instant.
        Date day;
        SchedulingPreferencesSnapshot preferences;
        // The bear's window opens 4 hours after waking and lasts 4: 7:30 gives 11:30 to 15:30. The
        // dolphin's opens after 2 and lasts 2, the wolf's opens after 7 and the lion's after 3,
        // each lasting 4.
        Date start, end;
    };
    const Case cases[] = {
        {"bear waking at 7:30", berlin, at(berlin, 2026, 6, 10, 18), snapshot(Chronotype::bear, 7, 30),
         at(berlin, 2026, 6, 10, 11, 30), at(berlin, 2026, 6, 10, 15, 30)},
        {"dolphin waking at 6:00", berlin, at(berlin, 2026, 6, 10, 0), snapshot(Chronotype::dolphin, 6),
         at(berlin, 2026, 6, 10, 8), at(berlin, 2026, 6, 10, 10)},
        {"no wake hour: the wolf's 10:00", newYork, at(newYork, 2026, 6, 10, 9), snapshot(Chronotype::wolf, std::nullopt, 45),
         at(newYork, 2026, 6, 10, 17, 45), at(newYork, 2026, 6, 10, 21, 45)},
        // 02:30 does not exist on the spring-forward day: the wake instant is 03:00.
        {"wake in Berlin's skipped hour", berlin, at(berlin, 2026, 3, 29, 12), snapshot(Chronotype::bear, 2, 30),
         utc(2026, 3, 29, 1) + 4 * 3600.0, utc(2026, 3, 29, 1) + 8 * 3600.0},
        {"wake in New York's skipped hour", newYork, at(newYork, 2026, 3, 8, 12), snapshot(Chronotype::lion, 2, 15),
         utc(2026, 3, 8, 7) + 3 * 3600.0, utc(2026, 3, 8, 7) + 7 * 3600.0},
        // 02:30 happens twice on the fall-back day: the first one counts.
        {"wake in Berlin's repeated hour", berlin, at(berlin, 2026, 10, 25, 12), snapshot(Chronotype::bear, 2, 30),
         utc(2026, 10, 25, 0, 30) + 4 * 3600.0, utc(2026, 10, 25, 0, 30) + 8 * 3600.0},
    };
    platform::DefaultsStore store(QStringLiteral("t"));
    // One profile serves every row; the chronotype that counts is the one in the row's
    // preferences, not the profile's own.
    const EnergyProfileManager profile(store);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(profile.peakWindow(c.day, c.preferences, c.calendar), (DateInterval{c.start, c.end}));
    }
}

TEST(EnergyWindows, PeakWindowComponentsForTheSettings)
{
    struct Case {
        Chronotype chronotype;
        std::optional<int> hour, minute;
        // There is no end minute, as the end is expected to share the start's. Hours stop at the
        // end of the day: a wolf waking at 14 would get 21 to 25 and gets 21 to 24, and one waking
        // at 20 would start at 27 and starts at 23.
        int startHour, startMinute, endHour;
    };
    const Case cases[] = {
        {Chronotype::wolf, 14, std::nullopt, 21, 0, 24},
        {Chronotype::wolf, 20, std::nullopt, 23, 0, 24},
        {Chronotype::bear, 7, 30, 11, 30, 15},
        {Chronotype::dolphin, 9, 15, 11, 15, 13},
        {Chronotype::lion, std::nullopt, std::nullopt, 9, 0, 13},
    };
    for (const Case& c : cases) {
        DateComponents wake;
        wake.hour = c.hour;
        wake.minute = c.minute;
        const auto [start, end] = EnergyProfileManager::peakWindowComponents(wake, c.chronotype);
        DateComponents expectedStart;
        expectedStart.hour = c.startHour;
        expectedStart.minute = c.startMinute;
        DateComponents expectedEnd;
        expectedEnd.hour = c.endHour;
        expectedEnd.minute = c.startMinute;
        // An absent wake hour is printed as -1 in the failure message.
        EXPECT_EQ(start, expectedStart) << toRaw(c.chronotype).toStdString() << " " << c.hour.value_or(-1);
        EXPECT_EQ(end, expectedEnd) << toRaw(c.chronotype).toStdString() << " " << c.hour.value_or(-1);
    }
}

TEST(EnergyWindows, AfternoonDip)
{
    for (const char* name : {"Europe/Berlin", "America/New_York"}) {
        SCOPED_TRACE(name);
        const Calendar calendar = zone(name);
        // Berlin's clocks go forward on this day, so 13 elapsed hours after midnight would be
        // 14:00; the window must still open at 13:00 on the wall clock.
        EXPECT_EQ(EnergyProfileManager::afternoonDipWindow(at(calendar, 2026, 3, 29, 8), calendar),
                  (DateInterval{at(calendar, 2026, 3, 29, 13), at(calendar, 2026, 3, 29, 15)}));
        // New York's clocks go back on this day. The dip includes its first instant, 13:00, but
        // not its last, 15:00.
        EXPECT_TRUE(EnergyProfileManager::isInAfternoonDip(at(calendar, 2026, 11, 1, 13), calendar));
        EXPECT_TRUE(EnergyProfileManager::isInAfternoonDip(at(calendar, 2026, 11, 1, 14, 59), calendar));
        EXPECT_FALSE(EnergyProfileManager::isInAfternoonDip(at(calendar, 2026, 11, 1, 15), calendar));
        EXPECT_FALSE(EnergyProfileManager::isInAfternoonDip(at(calendar, 2026, 11, 1, 12, 59), calendar));
    }
}

TEST(EnergyWindows, EnergyCurveAndFit)
{
    struct Level {
        Chronotype chronotype;
        // Hours since waking. A value before waking, such as -1, or late in the day, such as the
        // bear's 18, gives the floor of 0.1.
        int hours;
        double level;
    };
    const Level levels[] = {
        {Chronotype::lion, 3, 1.0},   {Chronotype::lion, 11, 0.12}, {Chronotype::bear, 4, 0.92},
        {Chronotype::bear, 14, 0.15}, {Chronotype::wolf, 8, 0.95},  {Chronotype::wolf, 16, 0.15},
        {Chronotype::dolphin, 3, 0.85}, {Chronotype::dolphin, 9, 0.85}, {Chronotype::dolphin, 6, 0.3},
        {Chronotype::bear, 18, 0.1},  {Chronotype::bear, 19, 0.1},  {Chronotype::wolf, -1, 0.1},
    };
    for (const Level& c : levels)
        EXPECT_EQ(EnergyProfileManager::energyLevel(c.hours, c.chronotype), c.level) << toRaw(c.chronotype).toStdString() << c.hours;

    const Calendar berlin = zone("Europe/Berlin");
    // Waking at 8:50 leaves 3 hours 50 minutes until 12:40, yet the fits below rest on 0.92, the
    // bear's level at hour 4.
    const Date noon = at(berlin, 2026, 6, 10, 12, 40);
    const SchedulingPreferencesSnapshot bear = snapshot(Chronotype::bear, 8, 50);
    struct Fit {
        double load;
        double fit;
    };
    // The fits agree with load × level + (1 − load) × (1 − level). At level 0.92, a load of 0.25
    // gives 0.23 + 0.06 = 0.29. A load that is no number counts as 0.5, and 3.0 is held to 1.0.
    const Fit fits[] = {{1.0, 0.92}, {0.0, 0.08}, {0.5, 0.5}, {0.25, 0.29}, {std::nan(""), 0.5}, {3.0, 0.92}};
    for (const Fit& c : fits)
        EXPECT_NEAR(EnergyProfileManager::energyFit(noon, bear, c.load, berlin), c.fit, 1e-12) << c.load;
    EXPECT_EQ(EnergyProfileManager::resonance(noon, bear, 1.0, berlin), EnergyProfileManager::energyFit(noon, bear, 1.0, berlin));
    // Before waking the level is the curve's floor.
    EXPECT_NEAR(EnergyProfileManager::energyFit(at(berlin, 2026, 6, 10, 5), bear, 1.0, berlin), 0.1, 1e-12);
}

TEST(EnergyWindows, ChronotypeWindows)
{
    struct Case {
        Chronotype chronotype;
        int wakeHour;
        // Whole hours, kept within 0 to 23. A dolphin waking at 14 gets 16 to 18 and a second
        // window of 22 to 24, cut to 23; a wolf waking at 18 would get 25 to 29, which shrinks to
        // the single hour 23.
        std::vector<HourRange> windows;
    };
    const Case cases[] = {
        {Chronotype::dolphin, 7, {{9, 11}, {15, 17}}},
        {Chronotype::wolf, 18, {{23, 23}}},
        {Chronotype::lion, 6, {{9, 13}}},
        {Chronotype::bear, 8, {{12, 16}}},
        {Chronotype::dolphin, 14, {{16, 18}, {22, 23}}},
        {Chronotype::lion, -8, {{0, 0}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EnergyProfileManager::chronotypeWindows(c.chronotype, c.wakeHour), c.windows)
            << toRaw(c.chronotype).toStdString() << c.wakeHour;

    const SchedulingPreferencesSnapshot bear = snapshot(Chronotype::bear, 8);
    EXPECT_FALSE(EnergyProfileManager::isInChronotypeWindow(11, bear));
    EXPECT_TRUE(EnergyProfileManager::isInChronotypeWindow(12, bear));
    // The closing hour still belongs to the window, unlike the afternoon dip, which excludes its
    // end.
    EXPECT_TRUE(EnergyProfileManager::isInChronotypeWindow(16, bear));
    EXPECT_FALSE(EnergyProfileManager::isInChronotypeWindow(17, bear));
    const SchedulingPreferencesSnapshot wolf = snapshot(Chronotype::wolf, std::nullopt);
    // 10 plus the wolf's 7 hours is 17, so 16 is the last hour outside.
    EXPECT_TRUE(EnergyProfileManager::isInFocusWindow(17, wolf)) << "the wolf's default wake hour is 10";
    EXPECT_FALSE(EnergyProfileManager::isInFocusWindow(16, wolf));
    const SchedulingPreferencesSnapshot dolphin = snapshot(Chronotype::dolphin, 7);
    EXPECT_TRUE(EnergyProfileManager::isInChronotypeWindow(15, dolphin));
    // 13 falls in the gap between the dolphin's two windows, 9 to 11 and 15 to 17, so the windows
    // must be tested one by one and not as a single span.
    EXPECT_FALSE(EnergyProfileManager::isInChronotypeWindow(13, dolphin));
}
