/*
 * Checks where a session logged by hand is taken to end, given the sessions already in the log.
 * The rule is a static function of log, time and length, so a table of cases drives it without a
 * sheet or a store.
 */
#include "ui/study/PracticeManualLogSheet.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace mirn;

namespace {

HabitSession sitting(double start, double duration)
{
    HabitSession session;
    session.id = QUuid::createUuid();
    session.startedAt = platform::Date(start);
    session.duration = duration;
    return session;
}

}  // namespace

TEST(PracticeManualLogEnd, EndsNowOrWhereTheOldestSessionItWouldOverlapBegan)
{
    // A long log where every session overlaps the one before it: the log is walked back to its start.
    std::vector<HabitSession> chain;
    // Sessions start 600 seconds apart and last 1500, so each one reaches into the next two. They
    // are added oldest first.
    for (int i = 2000; i >= 1; --i)
        chain.push_back(sitting(100'000.0 - 600.0 * i, 1500.0));
    // The carried-back case step by step: ending at 10,000 means starting at 8200, inside the
    // session from 8000. Ending at 8000 means 6200, inside the one from 6000. Ending at 6000 means
    // 4200, after the first ended at 4000, so it fits.
    const struct {
        const char* name;
        std::vector<HabitSession> logged;
        double duration;
        double expectedEnd;
    } cases[] = {
        {"an empty log", {}, 1800.0, 10'000.0},
        {"a session long over", {sitting(2000.0, 1500.0)}, 1800.0, 10'000.0},
        {"a session touching the start", {sitting(7000.0, 1200.0)}, 1800.0, 10'000.0},
        {"one overlapped session", {sitting(9000.0, 600.0)}, 1800.0, 9000.0},
        {"overlaps carried back, then a gap that fits",
         {sitting(3000.0, 1000.0), sitting(6000.0, 1500.0), sitting(8000.0, 1500.0)}, 1800.0, 6000.0},
        {"of two overlapped, the older one's start", {sitting(8500.0, 2000.0), sitting(9000.0, 500.0)}, 1800.0, 8500.0},
        {"a session of no length is never in the way", {sitting(9000.0, std::nan(""))}, 1800.0, 10'000.0},
        {"an overlapping chain", chain, 1800.0, 100'000.0 - 600.0 * 2000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the chain is longer than 100 entries, and its starts are laid out back from
        // 100,000.
        const double now = c.logged.size() > 100 ? 100'000.0 : 10'000.0;
        EXPECT_EQ(PracticeManualLogSheet::manualSessionEnd(c.logged, platform::Date(now), c.duration), platform::Date(c.expectedEnd));
    }
}
