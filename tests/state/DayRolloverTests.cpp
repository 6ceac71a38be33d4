/*
 * Drives MirnArch through a change of day and a change of time zone and checks what becomes of its
 * day-keyed state. DayRolloverTest starts one minute before midnight in Berlin, with day locks
 * restored from the stored defaults, then calls checkDayRollover or carryForwardUnfinished by
 * hand. ZoneChangeTest builds its own MirnArch whose calendar callback reads the fixture's zone
 * member, so assigning zone is enough to move the person before the re-key. Work the state object
 * queues for later runs when the test clock is advanced, so order matters between a call, a check
 * and an advance.
 */
#include "model/IntentBlock.h"
#include "model/MirnSchemaV7.h"
#include "platform/Logger.h"
#include "platform/ModelContainer.h"
#include "state/ArchHarness.h"

#include <gtest/gtest.h>

#include <map>


using namespace mirn;
using platform::Date;
using test::berlin;

namespace {

// One lock lies on the starting day and one two days on, so a rollover to 5 March has one to drop
// and one to keep.
class DayRolloverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        arch.lockTasks({"past"}, berlin(2026, 3, 4));
        arch.lockTasks({"future"}, berlin(2026, 3, 6));
        arch.lockedByDay.clear();  // written; memory is refilled by the launch restore
        h.defaults.setBool(QString::fromLatin1(MirnArch::lockedByDayMigratedKey), true);
        arch.restoreLockedByDay();
    }

    // The returned meta is the one the listed task holds, so a test reads new counts through it
    // without asking the state object. Tasks keep the order they were added, which lets tests
    // reach them as tasks[0], tasks[1].
    std::shared_ptr<TaskMeta> addTask(const QString& id, qint64 deferrals, std::optional<Date> lastCarried = std::nullopt)
    {
        auto task = test::ArchHarness::task(id, 1800);
        task.meta()->setDeferralCount(deferrals);
        task.meta()->setLastCarriedForwardDayKey(lastCarried);
        tasks.push_back(task);
        arch.setUnifiedTasks(tasks);
        return task.meta();
    }

    // Must stay declared before arch, which binds to an object inside it; members are initialised
    // in declaration order.
    test::ArchHarness h{berlin(2026, 3, 4, 23, 59)};
    MirnArch& arch = *h.arch;
    std::vector<UnifiedTask> tasks;
};

}  // namespace

TEST_F(DayRolloverTest, OnlyACallOnANewDayMovesTheStateObjectOn)
{
    int published = 0;
    QObject::connect(&arch, &MirnArch::calendarDayKeyChanged, [&published] { ++published; });
    arch.checkDayRollover(berlin(2026, 3, 4, 23, 59));  // first call: only remembered
    arch.checkDayRollover(test::dateIn(test::kZone, 2026, 3, 4, 23, 59, 50));
    // Gives a wrongly queued regeneration the time to run, so the zero requests below mean that
    // none was asked for.
    h.clock.advance(1.0);
    EXPECT_EQ(published, 0);
    EXPECT_EQ(h.planner->requests, 0);
    EXPECT_EQ(arch.lockedIDs(berlin(2026, 3, 4)), std::set<QString>{"past"});

    arch.todayEdgeDeferredSnapshot = std::vector<QString>{"edge"};
    h.clock.setNow(test::dateIn(test::kZone, 2026, 3, 5, 0, 0, 30));
    arch.checkDayRollover(h.clock.now());
    EXPECT_EQ(published, 1);
    EXPECT_EQ(arch.calendarDayKey(), berlin(2026, 3, 5));
    EXPECT_EQ(arch.lastKnownDayKey, berlin(2026, 3, 5));
    EXPECT_TRUE(arch.lockedIDs(berlin(2026, 3, 4)).empty());
    EXPECT_EQ(arch.lockedIDs(berlin(2026, 3, 6)), std::set<QString>{"future"});
    EXPECT_FALSE(arch.todayEdgeDeferredSnapshot);
    EXPECT_EQ(h.planner->requests, 0);  // the regeneration runs after the check returns
    h.clock.advance(1.0);
    EXPECT_EQ(h.planner->requests, 1);
}

// The carry-forward has to read the snapshot before the rollover resets it. This task has no
// planned block, so with the snapshot cleared first nothing would mark it as deferred and its
// count would stay 0.
TEST_F(DayRolloverTest, TheEdgeDeferredSnapshotCountsBeforeItIsCleared)
{
    h.clock.setNow(test::dateIn(test::kZone, 2026, 3, 4, 23, 59, 50));
    arch.edgeInForce = [](Date) { return std::optional<Date>(berlin(2026, 3, 4, 18)); };
    auto edge = addTask("edge", 0);
    // Uses up the first call, which merely remembers the day. Without it the call after midnight
    // would be the first one and would carry nothing.
    arch.checkDayRollover(h.clock.now());
    arch.todayEdgeDeferredSnapshot = std::vector<QString>{"edge"};
    // The bookkeeping runs with the new day's clock; yesterday's edge is still in force for it.
    h.clock.setNow(test::dateIn(test::kZone, 2026, 3, 5, 0, 0, 30));
    arch.checkDayRollover(h.clock.now());
    EXPECT_EQ(edge->deferralCount(), 1);
    EXPECT_EQ(edge->lastCarriedForwardDayKey(), berlin(2026, 3, 5));
}

TEST_F(DayRolloverTest, UnfinishedWorkIsCountedOncePerDayAndTakenBackWhenItIsDone)
{
    h.clock.setNow(berlin(2026, 3, 4, 19));
    std::optional<Date> edge = berlin(2026, 3, 4, 18);
    // Captures edge by reference, so assigning a later edge further down changes what the state
    // object is told.
    arch.edgeInForce = [&edge](Date) { return edge; };
    // The three tasks cover the three outcomes. "late" has an open block on today's sealed page
    // and goes from 2 to 3. "idle" was stamped today but has nothing unfinished, so its stamp is
    // removed and its count stops at 0. "earlier" carries yesterday's stamp, so its 4 is settled
    // and stays.
    auto late = addTask("late", 2);
    auto idle = addTask("idle", 0, berlin(2026, 3, 4));
    auto earlier = addTask("earlier", 4, berlin(2026, 3, 3));
    arch.sealedSchedules[berlin(2026, 3, 4)] = {test::ArchHarness::block("late", berlin(2026, 3, 4, 20), 1800)};

    arch.carryForwardUnfinished();
    EXPECT_EQ(late->deferralCount(), 3);
    EXPECT_EQ(late->lastCarriedForwardDayKey(), berlin(2026, 3, 4));
    EXPECT_EQ(idle->deferralCount(), 0);  // taken back, not below zero
    EXPECT_FALSE(idle->lastCarriedForwardDayKey());
    EXPECT_EQ(earlier->deferralCount(), 4);
    EXPECT_EQ(earlier->lastCarriedForwardDayKey(), berlin(2026, 3, 3));

    // Today's stamp on the task keeps a second pass from counting it again.
    arch.carryForwardUnfinished();
    EXPECT_EQ(late->deferralCount(), 3);

    // The state object sees this without a new setUnifiedTasks call, because the reminder is
    // shared with the list it was given.
    tasks[0].reminder()->isCompleted = true;
    arch.carryForwardUnfinished();
    EXPECT_EQ(late->deferralCount(), 2);
    EXPECT_FALSE(late->lastCarriedForwardDayKey());

    // Before the edge nothing is raised.
    tasks[0].reminder()->isCompleted = false;
    edge = berlin(2026, 3, 4, 22);
    arch.carryForwardUnfinished();
    EXPECT_EQ(late->deferralCount(), 2);
}

// No setUnifiedTasks call comes between the passes. Changes arrive through the snapshot, the
// sealed page or a block's own flag, so a result remembered per task list would miss them.
TEST_F(DayRolloverTest, EachMinuteCarriesWhatChangedSinceTheLastWithTheSameTaskList)
{
    h.clock.setNow(berlin(2026, 3, 4, 19));
    arch.edgeInForce = [](Date) { return std::optional<Date>(berlin(2026, 3, 4, 18)); };
    auto first = addTask("first", 0);
    auto second = addTask("second", 0);
    auto planned = addTask("planned", 0);
    arch.todayEdgeDeferredSnapshot = std::vector<QString>{"first"};
    arch.carryForwardUnfinished();
    arch.carryForwardUnfinished();
    EXPECT_EQ(first->deferralCount(), 1);
    EXPECT_EQ(second->deferralCount(), 0);

    // The same tasks: a replan defers another one by the edge, then lays one on today's plan.
    arch.todayEdgeDeferredSnapshot = std::vector<QString>{"first", "second"};
    arch.carryForwardUnfinished();
    EXPECT_EQ(second->deferralCount(), 1);
    arch.sealedSchedules[berlin(2026, 3, 4)] = {test::ArchHarness::block("planned", berlin(2026, 3, 4, 20), 1800)};
    arch.carryForwardUnfinished();
    EXPECT_EQ(planned->deferralCount(), 1);
    // Its block done, the task is no longer left unfinished.
    arch.sealedSchedules[berlin(2026, 3, 4)].front()->isCompleted = true;
    arch.carryForwardUnfinished();
    EXPECT_EQ(planned->deferralCount(), 0);
    EXPECT_EQ(first->deferralCount(), 1);
}

TEST_F(DayRolloverTest, AnIdListedTwiceIsJudgedByItsFirstEntry)
{
    h.clock.setNow(berlin(2026, 3, 4, 19));
    arch.edgeInForce = [](Date) { return std::optional<Date>(berlin(2026, 3, 4, 18)); };
    // The first entry of each id decides, for the planned work and the edge-deferred alike: "done" is
    // listed finished first and open after, "open" the other way round.
    auto done = addTask("done", 0);
    auto open = addTask("open", 0);
    // The copy gets its own Reminder but the same TaskMeta, so the two entries can disagree about
    // being finished while sharing one deferral count. The list is now done, open, done, open.
    tasks.push_back(UnifiedTask(std::make_shared<platform::Reminder>(*tasks[0].reminder()), done));
    tasks.push_back(UnifiedTask(std::make_shared<platform::Reminder>(*tasks[1].reminder()), open));
    tasks[0].reminder()->isCompleted = true;
    tasks[3].reminder()->isCompleted = true;
    // The entries were pushed into the fixture's vector alone, so the state object needs the
    // longer list handed over.
    arch.setUnifiedTasks(tasks);
    arch.todayEdgeDeferredSnapshot = std::vector<QString>{"done", "open"};

    arch.carryForwardUnfinished();
    EXPECT_EQ(done->deferralCount(), 0);
    EXPECT_EQ(open->deferralCount(), 1);
}

namespace {

class ZoneChangeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::ModelConfiguration configuration{QString()};
        configuration.isStoredInMemoryOnly = true;
        container = platform::ModelContainer::open(MirnSchemaV7::schema(), configuration);
        // The callback looks at zone each time it is called, so a later assignment takes effect
        // without building a new state object.
        arch = std::make_unique<MirnArch>(h.servicesIn([this] { return test::calendarIn(zone); }));
        arch->setModelContext(&container->mainContext());
    }

    test::ArchHarness h{berlin(2026, 3, 10, 12)};
    const char* zone = test::kZone;
    // Declared before arch so that it is destroyed after it, since arch is given this container's
    // main context.
    std::shared_ptr<platform::ModelContainer> container;
    std::unique_ptr<MirnArch> arch;
};

}  // namespace

// A day key is the instant of local midnight. Berlin's midnight of 12 March is 19:00 on 11 March
// in New York, so a key left alone would fall on the wrong date. The re-key moves it five hours
// on, to New York's own midnight of the 12th.
TEST_F(ZoneChangeTest, DayKeyedCollectionsFollowTheirCalendarDatesIntoTheNewZone)
{
    const Date berlinDay = berlin(2026, 3, 12);
    auto block = test::ArchHarness::block("A", berlin(2026, 3, 12, 9), 1800);
    block->isCompleted = true;
    arch->sealedSchedules[berlinDay] = {block};
    arch->setKanbanWeekPlan({{berlinDay, {"A"}}});
    platform::ModelContext& context = container->mainContext();
    auto pinned = std::make_shared<TaskMeta>("P", 1800.0, false, QString());
    pinned->setPinnedDay(berlinDay);
    context.insert(pinned);
    auto unpinned = std::make_shared<TaskMeta>("U", 1800.0, false, QString());
    context.insert(unpinned);
    auto intent = std::make_shared<IntentBlock>();
    intent->setDay(berlinDay);
    context.insert(intent);
    context.save();
    int kanbanWrites = 0;
    arch->persistKanbanWeekPlanHandler = [&kanbanWrites] { ++kanbanWrites; };

    zone = "America/New_York";
    platform::LogCapture log;
    arch->rekeyForTimeZoneChange(h.clock.now());
    // The repeat must find nothing to do: one kanban write and one log message are expected for
    // both calls together.
    arch->rekeyForTimeZoneChange(h.clock.now());

    const Date newYorkDay = test::dateIn("America/New_York", 2026, 3, 12);
    ASSERT_EQ(arch->sealedSchedules.size(), 1u);
    EXPECT_EQ(arch->sealedSchedules.begin()->first, newYorkDay);
    // The block is completed, so it keeps its moment, 04:00 in New York, while the key above it
    // moves.
    EXPECT_EQ(arch->sealedSchedules.begin()->second[0]->scheduledTime(), berlin(2026, 3, 12, 9));
    EXPECT_EQ(arch->kanbanWeekPlan().begin()->first, newYorkDay);
    EXPECT_EQ(pinned->pinnedDay(), newYorkDay);
    EXPECT_FALSE(unpinned->pinnedDay());
    EXPECT_EQ(intent->day(), newYorkDay);
    EXPECT_EQ(h.defaults.string(QString::fromLatin1(MirnArch::sealedSchedulesZoneKey)), QStringLiteral("America/New_York"));
    EXPECT_EQ(kanbanWrites, 1);
    EXPECT_EQ(arch->calendarDayKey(), test::dateIn("America/New_York", 2026, 3, 10));
    const auto messages = log.messages(QStringLiteral("Scheduling"));
    EXPECT_EQ(std::count(messages.begin(), messages.end(), QStringLiteral("tz-change: re-keyed day collections for a zone shift")), 1);
}

// A day sealed by one zone's hours, seen from another: what happened and what is under way keep their
// moments; the open work keeps its task and its minutes on the date, at the same wall-clock time where
// the person is, and there and back it comes home to where it was.
TEST_F(ZoneChangeTest, ASealedDaysOpenWorkKeepsItsDateAndMinutesAtTheSameWallClockTime)
{
    arch->setUnifiedTasks({test::ArchHarness::task("A", 1800), test::ArchHarness::task("B", 1800), test::ArchHarness::task("C", 1800)});
    auto done = test::ArchHarness::block("A", berlin(2026, 3, 12, 9), 1800);
    done->isCompleted = true;
    auto underway = test::ArchHarness::block("B", berlin(2026, 3, 12, 10), 1800);
    underway->timerProgressLogged = 600.0;
    arch->sealedSchedules[berlin(2026, 3, 12)] = {done, underway, test::ArchHarness::block("C", berlin(2026, 3, 12, 11), 1800)};
    arch->persistSealedSchedules();
    // Looks at the first sealed day alone and files blocks by task, so it suits a single day with
    // one block per task.
    const auto sealed = [](const MirnArch& state) {
        std::map<QString, std::pair<Date, double>> blocks;
        for (const ScheduledBlockRef& block : state.sealedSchedules.begin()->second)
            blocks[block->taskID()] = {block->scheduledTime(), block->duration()};
        return blocks;
    };

    zone = "America/New_York";
    arch->rekeyForTimeZoneChange(h.clock.now());
    ASSERT_EQ(arch->sealedSchedules.size(), 1u);
    EXPECT_EQ(arch->sealedSchedules.begin()->first, test::dateIn(zone, 2026, 3, 12));
    // A is done and B has ten minutes logged, so both keep their Berlin instants. C is open and
    // moves from 11:00 in Berlin to 11:00 in New York, five hours later as an instant.
    const std::map<QString, std::pair<Date, double>> inNewYork{{"A", {berlin(2026, 3, 12, 9), 1800.0}},
                                                               {"B", {berlin(2026, 3, 12, 10), 1800.0}},
                                                               {"C", {test::dateIn(zone, 2026, 3, 12, 11), 1800.0}}};
    EXPECT_EQ(sealed(*arch), inNewYork);
    // Stored there; a launch back home brings the open work back to its time here.
    arch->persistSealedSchedules();
    zone = test::kZone;
    // A second state object over the same stored defaults knows just what was persisted, as after
    // a real launch.
    MirnArch relaunched(h.servicesIn([this] { return test::calendarIn(zone); }));
    relaunched.restoreSealedSchedules();
    ASSERT_EQ(relaunched.sealedSchedules.size(), 1u);
    std::map<QString, std::pair<Date, double>> home = sealed(relaunched);
    EXPECT_EQ(home["A"], (std::pair<Date, double>{berlin(2026, 3, 12, 9), 1800.0}));
    EXPECT_EQ(home["C"], (std::pair<Date, double>{berlin(2026, 3, 12, 11), 1800.0}));
    EXPECT_FALSE(h.defaults.object(QString::fromLatin1(MirnArch::sealedSchedulesDayZonesKey)));
}

TEST_F(ZoneChangeTest, TheLockedPlanDayIsTheSameDateInAnotherZone)
{
    arch->setExplicitlyLockedPlanDay(berlin(2026, 3, 11, 15));
    zone = "America/New_York";
    EXPECT_EQ(arch->explicitlyLockedPlanDay(), test::dateIn("America/New_York", 2026, 3, 11));
    // Written before its zone was kept: read as it stands.
    h.defaults.remove(QString::fromLatin1(MirnArch::kExplicitlyLockedPlanDayZoneKey));
    // With no zone stored beside it, the value comes back as the same instant, Berlin's midnight,
    // although the calendar is New York's.
    EXPECT_EQ(arch->explicitlyLockedPlanDay(), berlin(2026, 3, 11));
}

TEST_F(ZoneChangeTest, TwoDaysLandingOnOneDateKeepOnlyOne)
{
    // Midnight and 23:30 of the same Berlin date are two keys that both fall on 12 March.
    // (Done work, which keeps its moment through the re-key.)
    const auto done = [](const char* task, Date start) {
        ScheduledBlockRef block = test::ArchHarness::block(task, start, 1800);
        block->isCompleted = true;
        return block;
    };
    arch->sealedSchedules[berlin(2026, 3, 12)] = {done("first", berlin(2026, 3, 12, 9))};
    arch->sealedSchedules[berlin(2026, 3, 12, 23, 30)] = {done("second", berlin(2026, 3, 13, 9))};
    // Seen from Tokyo the two keys are 08:00 on the 12th and 07:30 on the 13th. They collide
    // because each is first read as its Berlin date. The page under the earlier key is kept, and
    // the two lists are not merged.
    zone = "Asia/Tokyo";
    arch->rekeyForTimeZoneChange(h.clock.now());
    ASSERT_EQ(arch->sealedSchedules.size(), 1u);
    EXPECT_EQ(arch->sealedSchedules.begin()->first, test::dateIn("Asia/Tokyo", 2026, 3, 12));
    ASSERT_EQ(arch->sealedSchedules.begin()->second.size(), 1u);
    EXPECT_EQ(arch->sealedSchedules.begin()->second[0]->taskID(), QStringLiteral("first"));
}
