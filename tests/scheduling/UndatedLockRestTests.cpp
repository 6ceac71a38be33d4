// An undated task locked for part of what it needs: the rest is work like any other, laid in the
// window or named as not fitting, never dropped.
#include "SchedulingTestSupport.h"
#include "support/ComposedWindow.h"

#include "scheduling/BlockPredicates.h"
#include "scheduling/WindowComposer.h"

#include <gtest/gtest.h>

namespace mirn {
namespace {

using platform::Date;
using test::berlin;

// Tests fill tasks and events, and compose turns them into one window input. Both lists last for
// the whole test, so a loop over cases has to clear them itself.
struct UndatedLockRest : ::testing::Test {
    // 07:00 on Monday 14 December 2026; open 08:00-20:00 every weekday, the weekend closed.
    test::EngineHarness harness{berlin(2026, 12, 14, 7)};
    std::vector<UnifiedTask> tasks;
    std::vector<CalendarEventSnapshot> events;

    WindowComposition compose(int days)
    {
        WindowCompositionInput input;
        input.tasks = tasks;
        input.windowStart = berlin(2026, 12, 14);
        input.days = days;
        input.preferences = test::openWeekdays(480, 1200);
        input.preferences.weekendSchedulingEnabled = false;
        input.events = events;
        input.workAheadEnabled = true;
        return test::composeWindowWithItsRoom(harness.engine, input);
    }
    // The locked length may be shorter than the task's estimate; the difference is the rest under
    // test. With 90 minutes needed and 60 locked, 30 remain to be laid.
    void lockedTask(const char* id, double minutes, Date at, double lockedMinutes)
    {
        tasks.emplace_back(test::reminder(QString::fromLatin1(id), std::nullopt), test::meta(QString::fromLatin1(id), minutes * 60.0));
        tasks.back().meta()->setLockedStartTime(at);
        tasks.back().meta()->setLockedDuration(lockedMinutes * 60.0);
    }
};

TEST_F(UndatedLockRest, TheRestOfALockedUndatedTaskIsLaidOrNamed)
{
    struct Case {
        const char* name;
        Date at;
        bool lockDayFull;  // meetings over every other open hour of the lock's day
        double minutes = 90;
        int windowDays = 4;
        bool named = false;  // no day of the window has room: named, not laid
    };
    // Rows that stop early take the defaults: 90 minutes, four days, not named. The last row's
    // window ends with the full lock day. Its rest is named although 14 December is still open,
    // because work is not laid ahead of the lock.
    for (const Case& c : {Case{"locked today", berlin(2026, 12, 14, 10), false},
                          Case{"locked tomorrow", berlin(2026, 12, 15, 10), false},
                          Case{"locked on the window's last day", berlin(2026, 12, 17, 10), false},
                          Case{"locked on a day with no other room", berlin(2026, 12, 15, 10), true},
                          Case{"a long rest after a day with no other room", berlin(2026, 12, 15, 10), true, 210},
                          Case{"no room after the lock in the window", berlin(2026, 12, 15, 10), true, 90, 2, true}}) {
        SCOPED_TRACE(c.name);
        tasks.clear();
        events.clear();
        if (c.lockDayFull) {
            const Date day = harness.calendar().startOfDay(c.at);
            // With the lock at 10:00 the meetings run 08:00 to 10:00 and 11:00 to 20:00, leaving
            // just the locked hour open.
            test::addMeeting(events, day + 8 * 3600.0, c.at);
            test::addMeeting(events, c.at + 3600.0, day + 20 * 3600.0);
        }
        lockedTask("shelves", c.minutes, c.at, 60);
        for (const char* other : {"email", "letters", "plan"})
            tasks.emplace_back(test::reminder(QString::fromLatin1(other), std::nullopt), test::meta(QString::fromLatin1(other), 1800.0));

        const WindowComposition composition = compose(c.windowDays);

        const QString id = QStringLiteral("shelves");
        EXPECT_NEAR(test::workWithin(composition, id, c.at, c.at + 3600.0), 3600.0, 1.0) << "the lock stands";
        // Counts the whole four-day span, lock included, so a rest laid twice would show as well
        // as one dropped.
        const double all = test::workWithin(composition, id, berlin(2026, 12, 14), berlin(2026, 12, 18));
        // A named task keeps its locked 3600 s alone. Otherwise the full need is laid: 5400 s for
        // 90 minutes, 12600 s for 210.
        EXPECT_NEAR(all, c.named ? 3600.0 : c.minutes * 60.0, 60.0);
        EXPECT_EQ(composition.unplacedIDs.contains(id), c.named) << "what no day holds is named";
    }
}

}  // namespace
}  // namespace mirn
