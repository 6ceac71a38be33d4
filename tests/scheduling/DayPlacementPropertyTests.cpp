#include "DayPlacementTestSupport.h"

#include <gtest/gtest.h>

#include <random>

#include "model/IntentBlock.h"
#include "scheduling/RunComposer.h"

namespace mirn::test {
namespace {

// A random but reproducible day: working hours, events, tasks of every kind the placer treats apart
// (locked, done-at, capped, novel, must-do, due today, overdue, dated later, undated) and the caller's
// switches.
struct RandomPlacedDay {
    explicit RandomPlacedDay(unsigned seed) : random(seed) {}

    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }
    bool chance(int percent) { return between(1, 100) <= percent; }

    void fill(DayFixture& fixture, platform::Date day)
    {
        const int startMinute = between(6 * 12, 10 * 12) * 5;
        const int endMinute = chance(15) ? between(24 * 12, 27 * 12) * 5 : between(15 * 12, 22 * 12) * 5;
        fixture.request.preferences = openEveryDay(startMinute, endMinute);
        fixture.request.ignoresWorkAheadCap = chance(60);
        fixture.request.splitsIntoSittings = chance(85);
        if (chance(40))
            fixture.request.workTargetSeconds.reset();
        else
            fixture.request.workTargetSeconds = between(1, 10) * 3600.0;
        if (chance(20))
            fixture.request.dailyCeilingSeconds = between(1, 8) * 3600.0;

        const int eventCount = between(0, 5);
        for (int i = 0; i < eventCount; ++i) {
            const platform::Date start = day + between(startMinute / 5, endMinute / 5) * 300.0;
            const platform::Date end = start + between(3, 30) * 300.0;
            fixture.events.push_back(placerEvent(QStringLiteral("e%1").arg(i), start, end, chance(10)));
        }
        for (int i = between(0, 2); i > 0; --i) {
            auto intent = std::make_shared<IntentBlock>();
            intent->setId(QStringLiteral("intent-%1").arg(i));
            intent->setDurationMinutes(between(1, 12) * 5);
            intent->setIsKept(chance(80));
            fixture.request.intentBlocks.push_back(intent);
        }
        if (chance(30))
            fixture.request.practicePortions.push_back({QStringLiteral("0F8E9A52-1D1C-4A43-9D5A-2E2C1C3B4D5E"),
                                                        QStringLiteral("Practice"), between(1, 9) * 10,
                                                        between(0, 10) / 10.0, chance(50)});
        if (chance(20)) {
            const platform::Date busyStart = day + between(startMinute, endMinute) * 60.0;
            fixture.request.extraBusyIntervals.push_back(DateInterval{busyStart, busyStart + 1800.0});
        }

        const int taskCount = between(0, 12);
        for (int i = 0; i < taskCount; ++i) {
            const QString id = QStringLiteral("task-%1").arg(i, 2, 10, QLatin1Char('0'));
            std::optional<platform::Date> due;
            switch (between(0, 5)) {
            case 0:
                due = day + between(startMinute / 15, endMinute / 15) * 900.0;  // today
                break;
            case 1:
                due = day - 86400.0 + 12 * 3600.0;  // overdue
                break;
            case 2:
                due = day + between(1, 9) * 86400.0 + 12 * 3600.0;
                break;
            default:
                break;
            }
            std::optional<double> load;
            if (!chance(15))
                load = between(0, 10) / 10.0;
            UnifiedTask task = placerTask(id, between(1, 40) * 300.0, load, due);
            TaskMeta& record = *task.meta();
            if (chance(10))
                record.setLockedStartTime(day + between(startMinute / 5, endMinute / 5) * 300.0);
            if (due && chance(15))
                record.setTimeSemanticUserRaw(QStringLiteral("done_at"));
            if (chance(10)) {
                record.setTodayEffortCapDay(day);
                record.setTodayEffortCapSeconds(between(1, 12) * 300.0);
            }
            if (chance(15))
                record.setNoveltyFlag(true);
            if (chance(10))
                record.setPortionCompletedSeconds(between(0, 6) * 300.0);
            if (chance(10))
                fixture.request.windowSecondsByTask[id] = between(0, 12) * 300.0;
            if (chance(10))
                fixture.request.reservedSeconds[id][day] = between(1, 24) * 300.0;
            if (chance(8))
                fixture.request.horizonPortions[id][day] = between(1, 24) * 300.0;
            if (chance(5))
                fixture.request.pinnedPortions[id] = {between(1, 24) * 300.0, chance(50)};
            if (chance(15)) {
                fixture.request.mustDoTaskIDs << id;
                if (chance(30))
                    record.setPinnedTime(day + between(startMinute / 5, endMinute / 5) * 300.0);
            }
            fixture.request.tasks.push_back(task);
        }
        // Short light tasks that may ride behind a sitting of a heavier one.
        fixture.request.composeRuns = chance(80);
        for (int i = between(0, 4); i > 0; --i) {
            const QString id = QStringLiteral("light-%1").arg(i);
            fixture.request.tasks.push_back(placerTask(id, between(1, 6) * 300.0, between(0, 4) / 10.0));
        }
    }

    std::mt19937 random;
};

// The blocks sharing a run id form one chain without gaps, and none is laid without the switch.
void expectRunsUnbroken(const std::vector<ScheduledBlockRef>& blocks, bool composeRuns)
{
    for (const ScheduledBlockRef& block : blocks) {
        if (!block->runID)
            continue;
        EXPECT_TRUE(composeRuns) << block->taskID().toStdString();
        const auto members = std::count_if(blocks.begin(), blocks.end(),
                                           [&](const ScheduledBlockRef& other) { return other->runID == block->runID; });
        EXPECT_EQ(RunComposer::run(block, blocks).size(), std::size_t(members)) << block->taskID().toStdString();
    }
}

// A time the person wrote just before the hours is kept there while they are awake, and the checks
// every placed day passes hold it as sound; one written in the night is moved inside the hours.
TEST(DayPlacementProperty, AWrittenTimeBeforeTheHoursIsKeptWhileThePersonIsAwake)
{
    struct Case {
        const char* name;
        int hour, minute;
        bool kept;
    };
    for (const Case& c : {Case{"just before the hours", 8, 45, true}, Case{"in the night", 5, 0, false}}) {
        SCOPED_TRACE(c.name);
        const platform::Date day = berlin(2026, 3, 4);
        DayFixture fixture(berlin(2026, 3, 3, 18), day, 8 * 60 + 50, 17 * 60);
        fixture.request.preferences.wakeTime = timeOfDay(7, 0);
        fixture.request.preferences.bedTime = timeOfDay(23, 0);
        const platform::Date written = berlin(2026, 3, 4, c.hour, c.minute);
        UnifiedTask call = placerTask(QStringLiteral("call"), 1800.0, 0.3, written);
        call.meta()->setTimeSemanticUserRaw(QStringLiteral("done_at"));
        fixture.request.tasks = {call};

        const auto blocks = DayFixture::workOf(fixture.place(), QStringLiteral("call"));

        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(blocks.front()->isAppointment, c.kept);
        EXPECT_EQ(blocks.front()->scheduledTime() == written, c.kept);
    }
}

// On a closed day only the waking hours hold a written time: one there is kept; one in the night (a
// change of zone can put it there) is named as not fitting, never laid as work in the waking hours.
TEST(DayPlacementProperty, AClosedDayKeepsAWrittenTimeOnlyInItsWakingHours)
{
    struct Case {
        const char* name;
        int hour;
        bool kept;
    };
    for (const Case& c : {Case{"in the waking hours", 11, true}, Case{"in the night", 2, false}}) {
        SCOPED_TRACE(c.name);
        const platform::Date day = berlin(2026, 3, 4);
        DayFixture fixture(berlin(2026, 3, 3, 18), day);
        fixture.request.preferences.availability.days[3] = DayAvailability::closed(9 * 60, 17 * 60);
        fixture.request.preferences.wakeTime = timeOfDay(7, 0);
        fixture.request.preferences.bedTime = timeOfDay(23, 0);
        const platform::Date written = berlin(2026, 3, 4, c.hour, 0);
        UnifiedTask quiz = placerTask(QStringLiteral("quiz"), 7200.0, 0.3, written);
        quiz.meta()->setTimeSemanticUserRaw(QStringLiteral("done_at"));
        fixture.request.tasks = {quiz};

        const auto blocks = DayFixture::workOf(fixture.place(), QStringLiteral("quiz"));

        const QStringList& named = fixture.engine().lastUnplacedTaskIDs;
        if (c.kept) {
            ASSERT_EQ(blocks.size(), 1u);
            EXPECT_EQ(blocks.front()->scheduledTime(), written);
            EXPECT_FALSE(named.contains(QStringLiteral("quiz")));
        } else {
            EXPECT_TRUE(blocks.empty()) << "laid as work on the closed day";
            EXPECT_TRUE(named.contains(QStringLiteral("quiz")));
        }
    }
}

// The generated day of `seed` holds the day's invariants and places the same twice.
void expectGeneratedDayHolds(unsigned seed)
{
    const platform::Date day = berlin(2026, 3, 4);
    {
        SCOPED_TRACE(seed);
        // Half the days are planned ahead, half on the day itself from a random moment.
        RandomPlacedDay setup(seed);
        const bool today = setup.chance(50);
        const platform::Date now = today ? day + setup.between(7 * 4, 20 * 4) * 900.0 : berlin(2026, 3, 3, 18);
        DayFixture first(now, day);
        RandomPlacedDay(seed * 7919u).fill(first, day);
        DayFixture second(now, day);
        RandomPlacedDay(seed * 7919u).fill(second, day);

        const std::vector<ScheduledBlockRef> a = first.place();
        const std::vector<ScheduledBlockRef> b = second.place();

        EXPECT_TRUE(ScheduledBlock::sameBlocks(a, b));
        expectRunsUnbroken(a, first.request.composeRuns);
        EXPECT_EQ(first.engine().lastUnplacedTaskIDs, second.engine().lastUnplacedTaskIDs);
        EXPECT_EQ(first.engine().lastDeferredByCapIDs, second.engine().lastDeferredByCapIDs);
        EXPECT_EQ(first.engine().lastDeferredByEdgeIDs, second.engine().lastDeferredByEdgeIDs);
        EXPECT_EQ(first.engine().lastCalendarOverlapDroppedIDs, second.engine().lastCalendarOverlapDroppedIDs);
    }
}

TEST(DayPlacementProperty, RandomDaysHoldTheInvariantsAndRepeatExactly)
{
    for (unsigned seed = 1; seed <= 300 && !::testing::Test::HasFailure(); ++seed)
        expectGeneratedDayHolds(seed);
}

// Work due today, held back by its cap to a last quarter hour, finds no gap; the rescue took a
// five-minute light piece from the middle of a later run, could not lay a quarter hour there, and the
// piece was lost unnamed and the run broken. Room the rescue cannot use stays with its owner.
TEST(DayPlacementProperty, RoomTheRescueCannotUseStaysWithItsOwner)
{
    expectGeneratedDayHolds(3260);
}

}  // namespace
}  // namespace mirn::test
