/*
 * Checks how a FatigueTracker turns completed work and breaks into a streak of high-load minutes,
 * and how that streak prices later work. Each test builds a tracker on a manual clock in one fixed
 * time zone, feeds it breaks or completions with explicit times, and reads the running totals
 * back. The completions are given in time order, because the idle time between two of them is
 * credited as a break. The last test hands one defaults store to several trackers in turn, to see
 * which account a later one resumes.
 */
#include "rhythm/FatigueTracker.h"

#include "platform/Logger.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace mirn;

namespace {

const char* const kZone = "Europe/Berlin";

platform::Date berlin(int day, int hour, int minute = 0)
{
    return test::dateIn(kZone, 2025, 3, day, hour, minute);
}

struct Tracker {
    explicit Tracker(platform::Date now, platform::DefaultsStore* store = nullptr)
        : clock(now), tracker(store, clock, [] { return test::calendarIn(kZone); })
    {
    }
    // Must stay declared before the tracker: members are built in declaration order, and the
    // tracker's constructor is handed this clock.
    platform::ManualClock clock;
    FatigueTracker tracker;
};

}  // namespace

TEST(FatigueTracker, BreaksShortenTheHighLoadStreakByTheLoadBeforeThem)
{
    struct Case {
        const char* name;
        double previousLoad;
        double breakMinutes;
        double streakAfter;  // of a 100-minute streak
        const char* message;
    };
    const Case cases[] = {
        {"light work, 3 minutes", 0.3, 3, 0, "low-load break (3m) - full reset"},
        {"medium work, 3 minutes", 0.5, 3, 100, "moderate break too short (3m < 12m) - no reset"},
        {"medium work, 12 minutes", 0.5, 12, 0, "moderate break (12m) - full reset"},
        {"heavy work, 9 minutes", 0.8, 9, 100, "high-load break too short (9m) - no effect"},
        {"heavy work, 15 minutes", 0.8, 15, 70,
         "short high-load break (15m) - 30% reduction only; a 20+ min break would fully reset"},
        {"heavy work, 20 minutes", 0.8, 20, 0, "high-load break (20m) - full reset"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tracker t(berlin(10, 12));
        t.tracker.setConsecutiveHighLoadMinutes(100);
        // Capturing has to begin before the break is applied, as the message is logged during that
        // call.
        platform::LogCapture log;
        t.tracker.applyBreakRecovery(c.breakMinutes, c.previousLoad);
        EXPECT_DOUBLE_EQ(t.tracker.consecutiveHighLoadMinutes(), c.streakAfter);
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.message)));
    }
}

TEST(FatigueTracker, PricesWorkByTheStreakBeforeIt)
{
    // Both limits are inclusive: 90 minutes still cost 1.0 and 180 still cost 1.3.
    const std::pair<double, double> multipliers[] = {{90, 1.0}, {90.5, 1.3}, {180, 1.3}, {180.5, 1.6}};
    for (const auto& [streak, multiplier] : multipliers)
        EXPECT_EQ(FatigueTracker::multiplier(streak), multiplier) << streak;

    Tracker t(berlin(10, 9));
    // 80 minutes of heavy work, then 20 more right after: the second piece is priced at the streak of
    // 80 (1.0), though it ends at 100.
    t.tracker.recordCompletedTask(0.9, 80, false, berlin(10, 10, 20));
    t.tracker.recordCompletedTask(0.9, 20, true, berlin(10, 10, 40));
    // 80 minutes at 0.9 make 1.2 and 20 minutes make 0.3, together 1.5. Pricing the second piece
    // by its end, at 100, would have added 0.39 instead.
    EXPECT_DOUBLE_EQ(t.tracker.totalCUConsumed(), 100.0 / 60 * 0.9);
    EXPECT_DOUBLE_EQ(t.tracker.consecutiveHighLoadMinutes(), 100);
    EXPECT_DOUBLE_EQ(t.tracker.novelSecondsConsumed(), 1200);
    // The streak of 100 now applies: one hour at 0.5, times 1.3. Passing a streak of 0.0, as the
    // next check does, overrides the tracked one.
    EXPECT_DOUBLE_EQ(t.tracker.fatigueAdjustedCost(0.5, 60), 0.65);
    EXPECT_DOUBLE_EQ(t.tracker.fatigueAdjustedCost(0.5, 60, 0.0), 0.5);
}

TEST(FatigueTracker, CreditsTheIdleTimeBetweenCompletionsButNeverAcrossMidnight)
{
    Tracker t(berlin(10, 9));
    t.tracker.recordCompletedTask(0.9, 60, false, berlin(10, 10));
    // 60 minutes of work ending 11:20 after a finish at 10:00: 20 idle minutes clear the streak first.
    t.tracker.recordCompletedTask(0.9, 60, false, berlin(10, 11, 20));
    // Without the credited break the two pieces would add up to 120.
    EXPECT_DOUBLE_EQ(t.tracker.consecutiveHighLoadMinutes(), 60);

    // The first completion of a new day starts afresh and credits no break.
    t.tracker.recordCompletedTask(0.9, 30, false, berlin(11, 9));
    EXPECT_DOUBLE_EQ(t.tracker.consecutiveHighLoadMinutes(), 30);
    EXPECT_EQ(t.tracker.lastResetDayKey(), test::dateIn(kZone, 2025, 3, 11));

    // Without a completion time the day is judged by the clock and the last completion stays.
    t.clock.setNow(berlin(11, 12));
    t.tracker.recordCompletedTask(0.2, 10, false);
    EXPECT_EQ(t.tracker.lastCompletionAt(), berlin(11, 9));
    // The load is replaced even though the time is not, so the two can come from different
    // completions.
    EXPECT_EQ(t.tracker.lastCompletionLoad(), 0.2);
}

TEST(FatigueTracker, ResumesTodaysAccountButNotYesterdays)
{
    platform::DefaultsStore store(QStringLiteral("fatigue-tests"));
    {
        Tracker t(berlin(10, 9), &store);
        t.tracker.recordCompletedTask(0.8, 45, true, berlin(10, 10));
    }
    // The first tracker is already destroyed, so these values can only come from the store.
    Tracker sameDay(berlin(10, 18), &store);
    EXPECT_DOUBLE_EQ(sameDay.tracker.consecutiveHighLoadMinutes(), 45);
    EXPECT_DOUBLE_EQ(sameDay.tracker.novelSecondsConsumed(), 2700);
    EXPECT_EQ(sameDay.tracker.lastCompletionAt(), berlin(10, 10));
    EXPECT_EQ(sameDay.tracker.lastCompletionLoad(), 0.8);

    Tracker nextDay(berlin(11, 8), &store);
    EXPECT_EQ(nextDay.tracker.totalCUConsumed(), 0.0);
    EXPECT_FALSE(nextDay.tracker.lastResetDayKey());
    EXPECT_FALSE(nextDay.tracker.lastCompletionAt());
}
