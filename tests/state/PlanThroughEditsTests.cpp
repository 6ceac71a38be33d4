#include "ArchHarness.h"

#include "model/AvailabilityExceptions.h"
#include "platform/Logger.h"
#include "scheduling/BlockPredicates.h"
#include "state/ExternalChange.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <set>
#include <tuple>

using namespace mirn;
using test::ArchHarness;
using test::berlin;

namespace {

// A working week of 09:00 to 17:00 with the weekend closed, on Wednesday 12 March 2025 before noon,
// over a state object wired as the program wires it.
class PlanThroughEditsTest : public ::testing::Test {
protected:
    explicit PlanThroughEditsTest(platform::Date now = berlin(2025, 3, 12, 11, 0)) : h(now)
    {
        WeeklyAvailability week;
        for (std::size_t day = 0; day < week.days.size(); ++day) {
            const bool weekend = day == 0 || day == 6;
            week.days[day] = weekend ? DayAvailability::closed(9 * 60, 17 * 60) : DayAvailability{9 * 60, 17 * 60, std::nullopt, {}};
        }
        week.save(h.defaults);
        h.openStore();
        MirnArch::Services services = h.arch->services();
        services.compositionRunner = nullptr;
        arch = std::make_unique<MirnArch>(std::move(services));
        arch->setModelContext(&h.container->mainContext());
    }

    // Makes the plan again, as a regeneration does, two seconds on so no earlier run folds it in.
    void regenerate()
    {
        h.clock.advance(2.0);
        bool done = false;
        arch->forceRegenerateSchedule([&] { done = true; });
        QElapsedTimer waited;
        waited.start();
        while (!done && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_TRUE(done) << "the plan was never made";
    }

    void setWeekday(int index, DayAvailability day)
    {
        WeeklyAvailability week = WeeklyAvailability::loadStored(h.defaults).value_or(WeeklyAvailability{});
        week.days[static_cast<std::size_t>(index)] = day;
        week.save(h.defaults);
    }

    // A task done at its own clock time, as a line with a time of day is captured.
    static UnifiedTask timedTask(const QString& id, double estimate, platform::Date at)
    {
        UnifiedTask task = ArchHarness::task(id, estimate, at);
        task.meta()->setTimeSemanticUserRaw(QStringLiteral("done_at"));
        return task;
    }

    std::vector<ScheduledBlockRef> workOf(const QString& taskID) const
    {
        std::vector<ScheduledBlockRef> blocks;
        for (const ScheduledBlockRef& block : arch->ghostBlocks()) {
            if (block->taskID() == taskID && isWorkBlock(*block))
                blocks.push_back(block);
        }
        return blocks;
    }

    ArchHarness h;
    std::unique_ptr<MirnArch> arch;
};

}  // namespace

// A task with a time of its own keeps that time when the hours of its day shrink and the plan is made
// again, and no later pass moves it to today.
TEST_F(PlanThroughEditsTest, ATimedTaskKeepsItsTimeThroughAnHoursEditAndTheReplansAfterIt)
{
    const platform::Date thursdayTen = berlin(2025, 3, 13, 10, 0);
    arch->setUnifiedTasks({timedTask(QStringLiteral("dentist"), 1800, thursdayTen),
                           ArchHarness::task(QStringLiteral("report"), 3 * 3600, berlin(2025, 3, 14, 17)),
                           ArchHarness::task(QStringLiteral("email"), 1800)});
    regenerate();
    ASSERT_EQ(workOf(QStringLiteral("dentist")).size(), 1u);
    EXPECT_EQ(workOf(QStringLiteral("dentist")).front()->scheduledTime(), thursdayTen);

    setWeekday(4, DayAvailability{9 * 60, 13 * 60, std::nullopt, {}});
    regenerate();
    arch->replan(ReplanTrigger::staleTodayReflow(), false, true);
    h.clock.advance(1800);
    arch->replan(ReplanTrigger::staleTodayReflow(), false, true);

    const std::vector<ScheduledBlockRef> dentist = workOf(QStringLiteral("dentist"));
    ASSERT_EQ(dentist.size(), 1u);
    EXPECT_EQ(dentist.front()->scheduledTime(), thursdayTen);
}

// A block the person pinned keeps its place when the hours of its day change to leave it out and the
// plan is made again: the pin is theirs to move.
TEST_F(PlanThroughEditsTest, APinnedBlockKeepsItsPlaceWhenItsDaysHoursChange)
{
    arch->setUnifiedTasks({ArchHarness::task(QStringLiteral("flights"), 1800, berlin(2025, 3, 14, 17)),
                           ArchHarness::task(QStringLiteral("report"), 3 * 3600, berlin(2025, 3, 14, 17))});
    regenerate();
    const platform::Date thursdayNine = berlin(2025, 3, 13, 9, 0);
    ASSERT_TRUE(arch->lockToTimeOnDrop(QStringLiteral("flights"), thursdayNine));

    setWeekday(4, DayAvailability{13 * 60, 17 * 60, std::nullopt, {}});
    regenerate();

    const std::vector<ScheduledBlockRef> flights = workOf(QStringLiteral("flights"));
    ASSERT_EQ(flights.size(), 1u);
    EXPECT_EQ(flights.front()->scheduledTime(), thursdayNine);
    EXPECT_TRUE(flights.front()->isLockedToTime);
}

// Work due today that the person dropped onto a later day stays there when the plan is made again:
// today's rescue of due work does not pull it back.
TEST_F(PlanThroughEditsTest, DueWorkDroppedOntoALaterDayIsNotRescuedBackToToday)
{
    arch->setUnifiedTasks({ArchHarness::task(QStringLiteral("dentist"), 1800, berlin(2025, 3, 12, 17)),
                           ArchHarness::task(QStringLiteral("email"), 1800)});
    regenerate();
    // Today was chosen the evening before: its plan is sealed.
    const platform::Date today = berlin(2025, 3, 12);
    std::vector<ScheduledBlockRef> todays;
    for (const ScheduledBlockRef& block : arch->ghostBlocks()) {
        if (test::calendarIn(test::kZone).isSameDay(block->scheduledTime(), today))
            todays.push_back(block);
    }
    arch->sealDay(todays, today, std::nullopt, false);
    const platform::Date thursdayTen = berlin(2025, 3, 13, 10, 0);
    ASSERT_EQ(workOf(QStringLiteral("dentist")).size(), 1u);
    const platform::Date from = workOf(QStringLiteral("dentist")).front()->scheduledTime();
    const std::optional<DragSchedulePreview> preview = arch->advisoryPreviewBlocks(QStringLiteral("dentist"), berlin(2025, 3, 13), thursdayTen);
    ASSERT_TRUE(preview);
    ASSERT_TRUE(arch->commitWeekDrag(QStringLiteral("dentist"), today, berlin(2025, 3, 13), *preview, thursdayTen, from));

    regenerate();

    const std::vector<ScheduledBlockRef> dentist = workOf(QStringLiteral("dentist"));
    ASSERT_EQ(dentist.size(), 1u);
    EXPECT_EQ(dentist.front()->scheduledTime(), thursdayTen);
}

// A replan of today that gives a task more time today takes it off the later days that held it: the
// task is never drawn beyond what it owes.
TEST_F(PlanThroughEditsTest, WorkAReplanAddsTodayLeavesTheLaterDaysThatHeldIt)
{
    const platform::Date due = berlin(2025, 3, 13, 17);
    arch->setUnifiedTasks({ArchHarness::task(QStringLiteral("report"), 3 * 3600, due)});
    const auto block = [](platform::Date at, double minutes) {
        return ScheduledBlock::make(QStringLiteral("report"), at, SchedulingState::suggested, minutes * 60.0, 0);
    };
    arch->setGhostBlocks({block(berlin(2025, 3, 12, 14, 0), 90), block(berlin(2025, 3, 19, 9, 0), 90)});

    arch->replan(ReplanTrigger::staleTodayReflow(), false, false);

    double planned = 0;
    for (const ScheduledBlockRef& each : workOf(QStringLiteral("report")))
        planned += each->duration();
    EXPECT_LE(planned, 3 * 3600.0 + 60.0);
}

// A replan of today never takes in work whose own time or day is another day: a task with a time
// tomorrow that lost its block, or a task pinned to Friday, gets no block today.
TEST_F(PlanThroughEditsTest, ATodayReplanLeavesWorkTiedToAnotherDayOffToday)
{
    const platform::Date thursdayTen = berlin(2025, 3, 13, 10, 0);
    UnifiedTask pinned = ArchHarness::task(QStringLiteral("pinned"), 1800);
    pinned.meta()->setPinnedDay(berlin(2025, 3, 14));
    UnifiedTask locked = ArchHarness::task(QStringLiteral("locked"), 1800);
    locked.meta()->setLockedStartTime(berlin(2025, 3, 14, 14, 0));
    arch->setUnifiedTasks({timedTask(QStringLiteral("dentist"), 1800, thursdayTen), pinned, locked});
    arch->setGhostBlocks({});

    for (const char* id : {"dentist", "pinned", "locked"})
        arch->replan(ReplanTrigger::taskMetaEdited(QString::fromLatin1(id), true), false, false);
    arch->replan(ReplanTrigger::newTasksAdded(QStringLiteral("dentist"), {QStringLiteral("pinned"), QStringLiteral("locked")}),
                 false, false);

    const platform::Calendar calendar = test::calendarIn(test::kZone);
    for (const ScheduledBlockRef& block : arch->ghostBlocks()) {
        EXPECT_FALSE(isWorkBlock(*block) && calendar.isSameDay(block->scheduledTime(), h.clock.now()))
            << block->taskID().toStdString() << " was planned today";
    }
}

// Two blocks the person dropped at their own times on one day both keep them when the plan is made
// again: the longer one, whose day share would run over the later drop, ends where that drop starts.
// The same whether the locks were set in either order or the long task was dragged in front of the call.
TEST_F(PlanThroughEditsTest, TwoDropLocksOnOneDayBothKeepTheirTimesWhenTheEarlierWouldRunOverTheLater)
{
    const platform::Date elevenThirty = berlin(2025, 3, 13, 11, 30);
    const platform::Date one = berlin(2025, 3, 13, 13, 0);
    const platform::Calendar calendar = test::calendarIn(test::kZone);
    enum class Way { longLockedFirst, shortLockedFirst, longDraggedAfterShortLocked };
    for (const auto& [way, name] : {std::pair{Way::longLockedFirst, "a"}, std::pair{Way::shortLockedFirst, "b"},
                                    std::pair{Way::longDraggedAfterShortLocked, "c"}}) {
        SCOPED_TRACE(name);
        const QString report = QStringLiteral("report-") + QString::fromLatin1(name);
        const QString call = QStringLiteral("call-") + QString::fromLatin1(name);
        arch->setUnifiedTasks({ArchHarness::task(report, 3 * 3600, berlin(2025, 3, 14, 17)),
                               ArchHarness::task(call, 45 * 60, berlin(2025, 3, 14, 17))});
        regenerate();
        switch (way) {
        case Way::longLockedFirst:
            ASSERT_TRUE(arch->lockToTimeOnDrop(report, elevenThirty));
            ASSERT_TRUE(arch->lockToTimeOnDrop(call, one));
            break;
        case Way::shortLockedFirst:
            ASSERT_TRUE(arch->lockToTimeOnDrop(call, one));
            ASSERT_TRUE(arch->lockToTimeOnDrop(report, elevenThirty));
            break;
        case Way::longDraggedAfterShortLocked: {
            ASSERT_TRUE(arch->lockToTimeOnDrop(call, one));
            ASSERT_FALSE(workOf(report).empty());
            const platform::Date from = workOf(report).front()->scheduledTime();
            const std::optional<DragSchedulePreview> preview =
                arch->advisoryPreviewBlocks(report, berlin(2025, 3, 13), elevenThirty);
            ASSERT_TRUE(preview);
            ASSERT_TRUE(arch->commitWeekDrag(report, calendar.startOfDay(from), berlin(2025, 3, 13), *preview, elevenThirty, from));
            // The drop itself stops short of the call; only a plan made again could lay more there.
            for (const ScheduledBlockRef& block : workOf(report))
                EXPECT_FALSE(block->scheduledTime() < one + 45 * 60.0 && block->scheduledTime() + block->duration() > one);
            break;
        }
        }
        regenerate();

        const std::vector<ScheduledBlockRef> calls = workOf(call);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls.front()->scheduledTime(), one);
        EXPECT_DOUBLE_EQ(calls.front()->duration(), 45 * 60.0);
        EXPECT_TRUE(calls.front()->isLockedToTime);
        bool atItsLock = false;
        for (const ScheduledBlockRef& block : workOf(report)) {
            if (!calendar.isSameDay(block->scheduledTime(), one))
                continue;
            atItsLock = atItsLock || (block->scheduledTime() == elevenThirty && block->isLockedToTime);
            EXPECT_TRUE(block->scheduledTime() + block->duration() <= one || block->scheduledTime() >= one + 45 * 60.0)
                << "a block of the report runs over the call from " << block->scheduledTime().timeIntervalSince1970();
        }
        EXPECT_TRUE(atItsLock) << "the report left its own time";
        const std::vector<QString>& unplaced = arch->lastUnplacedTaskIDs();
        EXPECT_EQ(std::count(unplaced.begin(), unplaced.end(), call), 0) << "the call was named as not fitting";
    }
}

// A task taken off the list leaves the rest of the plan where it was on the next regeneration: the
// others' work keeps the times the plan on screen gave it.
TEST_F(PlanThroughEditsTest, TakingOneTaskOffLeavesTheOthersWorkWhereItWas)
{
    arch->setWorkAheadEnabled(false);
    std::vector<UnifiedTask> tasks;
    for (const auto& [id, minutes, dueDay] : std::vector<std::tuple<const char*, int, int>>{
             {"first", 60, 12}, {"second", 45, 12}, {"third", 30, 12}, {"fourth", 90, 12}, {"fifth", 45, 14}})
        tasks.push_back(ArchHarness::task(QString::fromLatin1(id), minutes * 60.0, berlin(2025, 3, dueDay, 17)));
    arch->setUnifiedTasks(tasks);
    regenerate();
    const auto othersWork = [&] {
        std::set<std::tuple<QString, qint64, qint64>> work;
        for (const ScheduledBlockRef& block : arch->ghostBlocks()) {
            if (isPlainWorkBlock(*block) && block->taskID() != QLatin1String("first"))
                work.insert({block->taskID(), qint64(block->scheduledTime().timeIntervalSince1970()), qint64(block->duration())});
        }
        return work;
    };
    const auto before = othersWork();
    ASSERT_EQ(workOf(QStringLiteral("first")).size(), 1u);

    tasks.erase(tasks.begin());
    arch->setUnifiedTasks(tasks);
    regenerate();

    EXPECT_EQ(othersWork(), before);
}

// A time the person wrote is kept also when it lies after the working hours; one in the night stays
// there too, marked as outside the waking hours, and is laid nowhere else.
TEST_F(PlanThroughEditsTest, ATimedTaskAfterTheWorkingHoursStaysAtItsTime)
{
    const platform::Date thursdaySeven = berlin(2025, 3, 13, 19, 0);
    arch->setUnifiedTasks({timedTask(QStringLiteral("gym"), 3600, thursdaySeven),
                           timedTask(QStringLiteral("night"), 1800, berlin(2025, 3, 14, 3, 30)),
                           ArchHarness::task(QStringLiteral("report"), 3 * 3600, berlin(2025, 3, 14, 17))});
    regenerate();

    const std::vector<ScheduledBlockRef> gym = workOf(QStringLiteral("gym"));
    ASSERT_EQ(gym.size(), 1u);
    EXPECT_EQ(gym.front()->scheduledTime(), thursdaySeven);
    EXPECT_DOUBLE_EQ(gym.front()->duration(), 3600.0);
    EXPECT_FALSE(gym.front()->explanationText.has_value());
    const std::vector<ScheduledBlockRef> night = workOf(QStringLiteral("night"));
    ASSERT_EQ(night.size(), 1u);
    EXPECT_EQ(night.front()->scheduledTime(), berlin(2025, 3, 14, 3, 30));
    EXPECT_TRUE(night.front()->explanationText.has_value());
}

// Today was sealed the evening before and then closed in the hours: work whose time passed on an
// earlier day is not forced onto it at that clock time, while work due today still has its place.
TEST_F(PlanThroughEditsTest, ASealedClosedTodayTakesNoOverdueTimedWork)
{
    setWeekday(3, DayAvailability::closed(0, 24 * 60));
    arch->setUnifiedTasks({timedTask(QStringLiteral("gym"), 3600, berlin(2025, 3, 11, 19, 0)),
                           ArchHarness::task(QStringLiteral("flights"), 1800, berlin(2025, 3, 12, 17))});
    const platform::Date today = berlin(2025, 3, 12);
    arch->sealDay({}, today, std::nullopt, false);

    regenerate();

    const platform::Calendar calendar = test::calendarIn(test::kZone);
    for (const ScheduledBlockRef& block : workOf(QStringLiteral("gym")))
        EXPECT_FALSE(calendar.isSameDay(block->scheduledTime(), today)) << "the missed gym was put on the closed day";
    const std::vector<ScheduledBlockRef> flights = workOf(QStringLiteral("flights"));
    ASSERT_EQ(flights.size(), 1u);
    EXPECT_TRUE(calendar.isSameDay(flights.front()->scheduledTime(), today));
}

namespace {

class LateEveningTest : public PlanThroughEditsTest {
protected:
    LateEveningTest() : PlanThroughEditsTest(berlin(2025, 3, 12, 21, 50)) {}
};

}  // namespace

// Late on a sealed today closed in the hours (stored as 0-24 h), work due today that no longer fits
// before bedtime (22:00) is named as not fitting, never forced into the night.
TEST_F(LateEveningTest, ASealedClosedTodayForcesNothingPastBedtime)
{
    setWeekday(3, DayAvailability::closed(0, 24 * 60));
    arch->setUnifiedTasks({ArchHarness::task(QStringLiteral("flights"), 3600, berlin(2025, 3, 12, 23, 30))});
    const platform::Date today = berlin(2025, 3, 12);
    arch->sealDay({}, today, std::nullopt, false);

    regenerate();

    const platform::Calendar calendar = test::calendarIn(test::kZone);
    for (const ScheduledBlockRef& block : workOf(QStringLiteral("flights")))
        EXPECT_FALSE(calendar.isSameDay(block->scheduledTime(), today) && block->endTime() > berlin(2025, 3, 12, 22, 0))
            << "forced into the night, " << (block->scheduledTime() - today) / 60 << " min into the day";
    EXPECT_NE(std::find(arch->dueTodayCeilingSkippedIDs.begin(), arch->dueTodayCeilingSkippedIDs.end(), QStringLiteral("flights")),
              arch->dueTodayCeilingSkippedIDs.end())
        << "work due today that does not fit is named";
}

// Today was sealed and is closed in the hours: work the person dropped at a time today that has passed
// is not laid elsewhere on the closed day but waits for an open one, while a time still ahead stands.
TEST_F(PlanThroughEditsTest, ASealedClosedTodayKeepsOnlyTheTimesThePersonSetAhead)
{
    setWeekday(3, DayAvailability::closed(0, 24 * 60));
    const platform::Date today = berlin(2025, 3, 12);
    const platform::Date threePM = berlin(2025, 3, 12, 15, 0);
    UnifiedTask report = ArchHarness::task(QStringLiteral("report"), 3600, berlin(2025, 3, 15, 17));
    report.meta()->setPinnedDay(today);
    report.meta()->setLockedStartTime(berlin(2025, 3, 12, 9, 0));
    UnifiedTask call = ArchHarness::task(QStringLiteral("call"), 1800, berlin(2025, 3, 15, 17));
    call.meta()->setPinnedDay(today);
    call.meta()->setLockedStartTime(threePM);
    arch->setUnifiedTasks({report, call});
    arch->sealDay({}, today, std::nullopt, false);

    regenerate();

    const platform::Calendar calendar = test::calendarIn(test::kZone);
    const std::vector<ScheduledBlockRef> reportWork = workOf(QStringLiteral("report"));
    EXPECT_FALSE(reportWork.empty()) << "the report's hour was lost";
    for (const ScheduledBlockRef& block : reportWork)
        EXPECT_FALSE(calendar.isSameDay(block->scheduledTime(), today)) << "the report was laid on the closed day";
    const std::vector<ScheduledBlockRef> callWork = workOf(QStringLiteral("call"));
    ASSERT_EQ(callWork.size(), 1u);
    EXPECT_EQ(callWork.front()->scheduledTime(), threePM);
}

// The evening lock-in chose today for work pinned at a time that has since passed: the day lock alone
// does not open the closed day, as it opens none for the week's planning; the rest waits for an open day.
TEST_F(PlanThroughEditsTest, ADayLockDoesNotOpenAClosedTodayOnceItsTimePassed)
{
    setWeekday(3, DayAvailability::closed(0, 24 * 60));
    const platform::Date today = berlin(2025, 3, 12);
    UnifiedTask flights = ArchHarness::task(QStringLiteral("flights"), 1800, berlin(2025, 3, 13, 17));
    flights.meta()->setLockedStartTime(berlin(2025, 3, 12, 9, 0));
    arch->setUnifiedTasks({flights});
    arch->lockTasks({QStringLiteral("flights")}, today);
    arch->sealDay({}, today, std::nullopt, false);

    regenerate();

    const platform::Calendar calendar = test::calendarIn(test::kZone);
    const std::vector<ScheduledBlockRef> work = workOf(QStringLiteral("flights"));
    EXPECT_FALSE(work.empty()) << "the flights' half hour was lost";
    for (const ScheduledBlockRef& block : work)
        EXPECT_FALSE(calendar.isSameDay(block->scheduledTime(), today))
            << "laid on the closed day at " << (block->scheduledTime() - today) / 60 << " min";
}

namespace {

class EveningLockInTest : public PlanThroughEditsTest {
protected:
    EveningLockInTest() : PlanThroughEditsTest(berlin(2025, 3, 12, 20, 30)) {}
};

}  // namespace

// Choosing a task for tomorrow in the evening takes its work off the later days it was planned on:
// it is never planned twice.
TEST_F(EveningLockInTest, TasksChosenForTomorrowAreNotPlannedTwice)
{
    arch->setUnifiedTasks({ArchHarness::task(QStringLiteral("slides"), 3600, berlin(2025, 3, 21, 17)),
                           ArchHarness::task(QStringLiteral("report"), 2 * 3600, berlin(2025, 3, 21, 17)),
                           ArchHarness::task(QStringLiteral("email"), 1800)});
    // As the plan stood: the slides on Friday, the report over Friday and Monday.
    arch->setGhostBlocks({ArchHarness::block(QStringLiteral("slides"), berlin(2025, 3, 14, 10), 3600),
                          ArchHarness::block(QStringLiteral("report"), berlin(2025, 3, 14, 13), 3600),
                          ArchHarness::block(QStringLiteral("report"), berlin(2025, 3, 17, 13), 3600)});
    const platform::Date tomorrow = berlin(2025, 3, 13);
    arch->commitEveningPlan(tomorrow, {QStringLiteral("slides"), QStringLiteral("report")}, false);
    QCoreApplication::processEvents();

    for (const auto& [id, estimate] : {std::pair{"slides", 3600.0}, std::pair{"report", 7200.0}, std::pair{"email", 1800.0}}) {
        double planned = 0.0;
        for (const ScheduledBlockRef& block : workOf(QString::fromLatin1(id)))
            planned += block->duration();
        EXPECT_LE(planned, estimate + 1.0) << id;
    }
}

// A task with work earlier today and a share locked at its time tomorrow: sealing tomorrow in the
// evening lays no more there than today leaves it owing.
TEST_F(EveningLockInTest, ALockedShareSealedForTomorrowKeepsTodaysWorkCounted)
{
    const QString report = QStringLiteral("report");
    const platform::Date elevenThirty = berlin(2025, 3, 13, 11, 30);
    arch->setUnifiedTasks({ArchHarness::task(report, 2 * 3600, berlin(2025, 3, 14, 17))});
    arch->setGhostBlocks({ArchHarness::block(report, berlin(2025, 3, 12, 15, 20), 3600),
                          ArchHarness::block(report, berlin(2025, 3, 12, 16, 32), 28 * 60),
                          ArchHarness::block(report, elevenThirty, 32 * 60)});
    ASSERT_TRUE(arch->lockToTimeOnDrop(report, elevenThirty, elevenThirty));
    arch->commitEveningPlan(berlin(2025, 3, 13), {report}, false);
    QCoreApplication::processEvents();

    double planned = 0.0;
    for (const ScheduledBlockRef& block : workOf(report))
        planned += block->duration();
    EXPECT_LE(planned, 2 * 3600 + 1.0);
    ASSERT_FALSE(workOf(report).empty());
    EXPECT_EQ(workOf(report).back()->scheduledTime(), elevenThirty);
}

// Tomorrow sealed in the evening, then a task due tomorrow arrives and the plan puts it there, pinned
// or not: locking tomorrow in again with nothing chosen brings it into the sealed day, never drops it.
TEST_F(EveningLockInTest, WorkDueOnASealedDayIsNotDroppedByAnotherLockIn)
{
    const platform::Date tomorrow = berlin(2025, 3, 13);
    const platform::Date nine = berlin(2025, 3, 13, 9);
    for (const bool pinned : {true, false}) {
        SCOPED_TRACE(pinned);
        const QString call = pinned ? QStringLiteral("call-pinned") : QStringLiteral("call");
        arch->setUnifiedTasks({});
        arch->setGhostBlocks({});
        arch->commitEveningPlan(tomorrow, {}, false);
        QCoreApplication::processEvents();
        arch->setUnifiedTasks({ArchHarness::task(call, 30 * 60, berlin(2025, 3, 13, 17))});
        arch->setGhostBlocks({ArchHarness::block(call, nine, 30 * 60)});
        if (pinned) {
            ASSERT_TRUE(arch->lockToTimeOnDrop(call, nine, nine));
        }
        arch->commitEveningPlan(tomorrow, {}, false);
        QCoreApplication::processEvents();

        ASSERT_FALSE(workOf(call).empty());
        const std::vector<ScheduledBlockRef> sealed = arch->blocks(tomorrow);
        EXPECT_TRUE(std::any_of(sealed.begin(), sealed.end(), [&](const ScheduledBlockRef& block) { return block->taskID() == call; }));
        if (pinned) {
            EXPECT_EQ(workOf(call).front()->scheduledTime(), nine);
        }
    }
}

namespace {

ScheduledBlockRef restAt(platform::Date start, double seconds)
{
    ScheduledBlockRef rest = ScheduledBlock::make(QStringLiteral("__break__"), start, SchedulingState::suggested, seconds, 0.0);
    rest->isBreak = true;
    rest->cognitiveLoad = 0.7;
    return rest;
}

// Work lying over a break anywhere in the plan, as "task at hh:mm" lines.
std::string workOverBreaks(const std::vector<ScheduledBlockRef>& blocks)
{
    std::string found;
    for (const ScheduledBlockRef& rest : blocks) {
        if (!rest->isBreak)
            continue;
        for (const ScheduledBlockRef& work : blocks) {
            if (isWorkBlock(*work) && work->scheduledTime() < rest->endTime() && rest->scheduledTime() < work->endTime())
                found += " " + work->taskID().toStdString() + "@" + std::to_string(int((work->scheduledTime() - berlin(2025, 3, 13)) / 60));
        }
    }
    return found;
}

}  // namespace

// A drop pushes other work along without looking at the breaks; neither the drop nor the replan of
// today that follows may leave pushed work over a break of the target day or of a later day the push
// reached, and the plan made again keeps none either.
TEST_F(PlanThroughEditsTest, WorkADropPushesOntoABreakDoesNotStayThere)
{
    struct Case {
        const char* name;
        platform::Date drop;  // X, one hour, dropped on Thursday
        std::vector<ScheduledBlockRef> plan;
    };
    const platform::Date thursday = berlin(2025, 3, 13);
    const std::vector<Case> cases{
        {"on the target day", berlin(2025, 3, 13, 9, 0),
         {ArchHarness::block(QStringLiteral("D"), berlin(2025, 3, 13, 9, 0), 3600), restAt(berlin(2025, 3, 13, 10, 0), 1200)}},
        {"on the next day it overflows to", berlin(2025, 3, 13, 20, 30),
         {ArchHarness::block(QStringLiteral("D"), berlin(2025, 3, 13, 20, 30), 3600),
          ArchHarness::block(QStringLiteral("F"), berlin(2025, 3, 14, 9, 0), 3600), restAt(berlin(2025, 3, 14, 10, 0), 1200)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        arch->setUnifiedTasks({ArchHarness::task(QStringLiteral("X"), 3600), ArchHarness::task(QStringLiteral("D"), 3600),
                               ArchHarness::task(QStringLiteral("F"), 3600)});
        std::vector<ScheduledBlockRef> plan = c.plan;
        plan.push_back(ArchHarness::block(QStringLiteral("X"), berlin(2025, 3, 12, 15, 0), 3600));
        arch->setGhostBlocks(plan);
        const std::map<QString, double> planned = MirnArch::plannedSecondsByTask(arch->ghostBlocks());
        const DragSchedulePreview preview{QStringLiteral("X"), thursday, c.drop, 3600.0, false,
                                          {ArchHarness::block(QStringLiteral("X"), c.drop, 3600.0)}};

        ASSERT_TRUE(arch->commitWeekDrag(QStringLiteral("X"), berlin(2025, 3, 12), thursday, preview, std::nullopt,
                                         berlin(2025, 3, 12, 15, 0)));
        ASSERT_EQ(workOf(QStringLiteral("X")).front()->scheduledTime(), c.drop);
        EXPECT_EQ(MirnArch::plannedSecondsByTask(arch->ghostBlocks()), planned) << "the drop lost work";
        arch->replan(ReplanTrigger::staleTodayReflow(), false, false);
        EXPECT_EQ(workOverBreaks(arch->ghostBlocks()), "") << "after the replan of today";
        regenerate();
        EXPECT_EQ(workOverBreaks(arch->ghostBlocks()), "") << "after the plan was made again";
    }
}

namespace {

// Where a task's work lies on a day, as "hh:mm+m" pieces in time order.
std::string piecesOn(const std::vector<ScheduledBlockRef>& blocks, const QString& taskID, platform::Date day)
{
    const platform::Calendar calendar = test::calendarIn(test::kZone);
    std::vector<ScheduledBlockRef> found;
    for (const ScheduledBlockRef& block : blocks) {
        if (block->taskID() == taskID && isWorkBlock(*block) && calendar.isSameDay(block->scheduledTime(), day))
            found.push_back(block);
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a->scheduledTime() < b->scheduledTime(); });
    std::string text;
    for (const ScheduledBlockRef& block : found) {
        const int minute = int((block->scheduledTime() - calendar.startOfDay(day)) / 60);
        char piece[32];
        std::snprintf(piece, sizeof piece, "%s%02d:%02d+%d", text.empty() ? "" : " ", minute / 60, minute % 60,
                      int(block->duration() / 60));
        text += piece;
    }
    return text;
}

bool named(const MirnArch& arch, const QString& taskID)
{
    const std::vector<QString>& unplaced = arch.lastUnplacedTaskIDs();
    return std::find(unplaced.begin(), unplaced.end(), taskID) != unplaced.end();
}

}  // namespace

// A locked task put just before another lock, closer to it than a sitting's least length, keeps its
// own time up to that lock: the person chose both times. The rest of its work is carried to other time.
TEST_F(PlanThroughEditsTest, ALockJustBeforeAnotherKeepsItsTimeUpToItHoweverShortTheGap)
{
    const platform::Date thursday = berlin(2025, 3, 13);
    for (const int gapMinutes : {15, 5}) {
        SCOPED_TRACE(gapMinutes);
        const QString report = QStringLiteral("report-%1").arg(gapMinutes);
        const QString call = QStringLiteral("call-%1").arg(gapMinutes);
        arch->setUnifiedTasks({ArchHarness::task(report, 3 * 3600, berlin(2025, 3, 14, 17)),
                               ArchHarness::task(call, 45 * 60, berlin(2025, 3, 14, 17))});
        regenerate();
        const platform::Date one = berlin(2025, 3, 13, 13, 0);
        ASSERT_TRUE(arch->lockToTimeOnDrop(call, one));
        ASSERT_TRUE(arch->lockToTimeOnDrop(report, one - gapMinutes * 60.0));

        regenerate();

        EXPECT_EQ(piecesOn(arch->ghostBlocks(), call, thursday), "13:00+45");
        // The rest of the day's share may go around the lock, before it.
        const std::string reportThursday = piecesOn(arch->ghostBlocks(), report, thursday);
        const std::string atTheLock = gapMinutes == 15 ? "12:45+15" : "12:55+5";
        EXPECT_NE((" " + reportThursday + " ").find(" " + atTheLock + " "), std::string::npos) << reportThursday;
        double planned = 0.0;
        for (const ScheduledBlockRef& block : workOf(report))
            planned += block->duration();
        EXPECT_DOUBLE_EQ(planned, 3 * 3600.0) << "the rest of the report was not carried";
        EXPECT_FALSE(named(*arch, call));
    }
}

// A locked task whose work grows (its estimate raised) never takes the time of a later block on its
// day that the person fixed, a drop or a task with a time written in it: that one keeps its time, the
// grown one keeps the length it was locked at, and the rest goes around them or is carried. Today
// through the replan the edit sets off, a later day through the plan made again.
TEST_F(PlanThroughEditsTest, ALockedTaskThatGrowsStopsAtTheNextFixedTime)
{
    struct Case {
        const char* name;
        platform::Date report;  // where the report is locked
        platform::Date call;    // where the call is fixed
        bool dropped;           // the call dropped there, or written with that time
        std::string callPieces, reportPiece;
    };
    const std::vector<Case> cases{
        {"dropped today", berlin(2025, 3, 12, 13, 15), berlin(2025, 3, 12, 14, 30), true, "14:30+45", "13:15+60"},
        {"dropped on a later day", berlin(2025, 3, 14, 11, 15), berlin(2025, 3, 14, 12, 30), true, "12:30+45", "11:15+60"},
        {"timed today", berlin(2025, 3, 12, 13, 15), berlin(2025, 3, 12, 14, 30), false, "14:30+45", "13:15+60"},
        {"timed on a later day", berlin(2025, 3, 14, 11, 15), berlin(2025, 3, 14, 12, 30), false, "12:30+45", "11:15+60"}};
    const platform::Calendar calendar = test::calendarIn(test::kZone);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString report = QStringLiteral("report-") + QString::fromLatin1(c.name);
        const QString call = QStringLiteral("call-") + QString::fromLatin1(c.name);
        arch->setUnifiedTasks({ArchHarness::task(report, 3600, berlin(2025, 3, 17, 17)),
                               c.dropped ? ArchHarness::task(call, 45 * 60, berlin(2025, 3, 17, 17)) : timedTask(call, 45 * 60, c.call)});
        regenerate();
        ASSERT_TRUE(arch->lockToTimeOnDrop(report, c.report));
        const platform::Date day = calendar.startOfDay(c.call);
        if (c.dropped) {
            ASSERT_FALSE(workOf(call).empty());
            const platform::Date from = workOf(call).front()->scheduledTime();
            const std::optional<DragSchedulePreview> preview = arch->advisoryPreviewBlocks(call, day, c.call);
            ASSERT_TRUE(preview);
            ASSERT_TRUE(arch->commitWeekDrag(call, calendar.startOfDay(from), day, *preview, c.call, from));
        }

        const auto reportTask = std::find_if(arch->unifiedTasks().begin(), arch->unifiedTasks().end(),
                                             [&](const UnifiedTask& task) { return task.id() == report; });
        ASSERT_NE(reportTask, arch->unifiedTasks().end());
        reportTask->meta()->setEstimatedDuration(3 * 3600.0);
        arch->replan(ReplanTrigger::taskMetaEdited(report, true), false, false);
        for (const bool again : {false, true}) {
            SCOPED_TRACE(again ? "after the plan made again" : "after the replan");
            if (again)
                regenerate();
            EXPECT_EQ(piecesOn(arch->ghostBlocks(), call, day), c.callPieces);
            // A replan of today does not lay a later day again: there the report keeps its old piece.
            const std::string reports = piecesOn(arch->ghostBlocks(), report, day);
            const std::string held = again || calendar.isSameDay(day, h.clock.now()) ? c.reportPiece : "11:15+60";
            EXPECT_NE((" " + reports + " ").find(" " + held + " "), std::string::npos) << reports;
            EXPECT_FALSE(named(*arch, call));
        }
    }
}

// A drop past the working hours is the person's choice: it lands where it was put, and the plans
// made after it keep it there without a word of it not fitting, today and on a later day. A drop
// after bedtime stays there too, its block saying why.
TEST_F(PlanThroughEditsTest, ADropPastTheWorkingHoursStaysWhereThePersonPutIt)
{
    struct Case {
        const char* name;
        platform::Date at;
        bool holds;
    };
    const std::vector<Case> cases{{"today evening", berlin(2025, 3, 12, 20, 30), true},
                                  {"a later evening", berlin(2025, 3, 13, 20, 30), true},
                                  {"after bedtime", berlin(2025, 3, 13, 23, 0), false}};
    platform::LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QStringLiteral("X-") + QString::fromLatin1(c.name);
        arch->setUnifiedTasks({ArchHarness::task(id, 3600, berlin(2025, 3, 17, 17)),
                               ArchHarness::task(QStringLiteral("other"), 2 * 3600, berlin(2025, 3, 17, 17))});
        regenerate();
        ASSERT_FALSE(workOf(id).empty());
        const platform::Calendar calendar = test::calendarIn(test::kZone);
        const platform::Date from = workOf(id).front()->scheduledTime();
        const platform::Date day = calendar.startOfDay(c.at);
        const std::optional<DragSchedulePreview> preview = arch->advisoryPreviewBlocks(id, day, c.at);
        ASSERT_TRUE(preview);
        std::optional<platform::Date> landed;
        ASSERT_TRUE(arch->commitWeekDrag(id, calendar.startOfDay(from), day, *preview, c.at, from,
                                         [&](platform::Date at) { landed = at; }));
        EXPECT_EQ(landed, std::optional<platform::Date>(c.at));

        arch->replan(ReplanTrigger::staleTodayReflow(), false, false);
        regenerate();
        arch->replan(ReplanTrigger::staleTodayReflow(), false, false);

        const std::vector<ScheduledBlockRef> work = workOf(id);
        const bool held = std::any_of(work.begin(), work.end(), [&](const ScheduledBlockRef& block) {
            return block->scheduledTime() == c.at && block->isLockedToTime && (c.holds || block->explanationText.has_value());
        });
        EXPECT_TRUE(held) << "not kept where the person put it, marked when outside the waking hours";
        EXPECT_FALSE(named(*arch, id));
    }
    for (const platform::LogEntry& entry : log.entries()) {
        EXPECT_FALSE(entry.message.contains(QLatin1String("unaccounted")) || entry.message.contains(QLatin1String("over-allocation")))
            << entry.message.toStdString();
    }
}


// Several locked times in one plan: every lock stays where the person put it, whatever the order of the
// tasks; each after bedtime says why on its block, and none is named as not fitting.
TEST_F(PlanThroughEditsTest, EachLockThePlanCannotHoldNamesItsOwnTaskOnce)
{
    struct Lock {
        const char* id;
        platform::Date at;
        bool holds;
    };
    const std::vector<Lock> locks{{"thu-morning", berlin(2025, 3, 13, 10, 0), true},
                                  {"thu-night", berlin(2025, 3, 13, 23, 30), false},
                                  {"fri-noon", berlin(2025, 3, 14, 12, 0), true},
                                  {"fri-night", berlin(2025, 3, 14, 23, 30), false}};
    std::vector<UnifiedTask> tasks{ArchHarness::task(QStringLiteral("free"), 3600, berlin(2025, 3, 17, 17))};
    for (const Lock& lock : locks) {
        UnifiedTask task = ArchHarness::task(QString::fromLatin1(lock.id), 1800, berlin(2025, 3, 17, 17));
        task.meta()->setLockedStartTime(lock.at);
        tasks.push_back(task);
    }
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "tasks reversed" : "tasks in order");
        if (reversed)
            std::reverse(tasks.begin(), tasks.end());
        arch->setUnifiedTasks(tasks);
        regenerate();
        const std::vector<QString>& unplaced = arch->lastUnplacedTaskIDs();
        for (const Lock& lock : locks) {
            SCOPED_TRACE(lock.id);
            const QString id = QString::fromLatin1(lock.id);
            const std::vector<ScheduledBlockRef> work = workOf(id);
            const bool held = std::any_of(work.begin(), work.end(), [&](const ScheduledBlockRef& block) {
                return block->scheduledTime() == lock.at && (lock.holds || block->explanationText.has_value());
            });
            EXPECT_TRUE(held);
            EXPECT_EQ(std::count(unplaced.begin(), unplaced.end(), id), 0);
        }
    }
}

// A drop onto the time of a task with a time written in it ("call dentist thursday 10am") stops short
// of it as it does of a lock: the call keeps its time, and the dropped work lands clear of it.
TEST_F(PlanThroughEditsTest, ADropOntoATimedTaskLeavesItAtItsTime)
{
    const platform::Date ten = berlin(2025, 3, 13, 10, 0);
    const platform::Date thursday = berlin(2025, 3, 13);
    arch->setUnifiedTasks({timedTask(QStringLiteral("dentist"), 1800, ten), ArchHarness::task(QStringLiteral("report"), 3600)});
    regenerate();
    ASSERT_EQ(piecesOn(arch->ghostBlocks(), QStringLiteral("dentist"), thursday), "10:00+30");
    ASSERT_FALSE(workOf(QStringLiteral("report")).empty());
    const platform::Date from = workOf(QStringLiteral("report")).front()->scheduledTime();
    const std::optional<DragSchedulePreview> preview = arch->advisoryPreviewBlocks(QStringLiteral("report"), thursday, ten);
    ASSERT_TRUE(preview);
    std::optional<platform::Date> landed;
    ASSERT_TRUE(arch->commitWeekDrag(QStringLiteral("report"), test::calendarIn(test::kZone).startOfDay(from), thursday, *preview, ten,
                                     from, [&](platform::Date at) { landed = at; }));

    EXPECT_EQ(piecesOn(arch->ghostBlocks(), QStringLiteral("dentist"), thursday), "10:00+30");
    ASSERT_TRUE(landed);
    EXPECT_TRUE(*landed >= ten + 1800.0 || *landed + 3600.0 <= ten);
    const std::vector<platform::Date> fixed = [&] {
        std::vector<platform::Date> starts;
        for (const DateInterval& interval : arch->fixedIntervals(thursday, QStringLiteral("report")))
            starts.push_back(interval.start);
        return starts;
    }();
    EXPECT_NE(std::find(fixed.begin(), fixed.end(), ten), fixed.end()) << "the week grid does not keep a carried block off the call";
    regenerate();
    EXPECT_EQ(piecesOn(arch->ghostBlocks(), QStringLiteral("dentist"), thursday), "10:00+30");
    EXPECT_FALSE(named(*arch, QStringLiteral("dentist")));
}

namespace {

class MorningStartTest : public PlanThroughEditsTest {
protected:
    MorningStartTest() : PlanThroughEditsTest(berlin(2025, 3, 12, 9, 40)) {}
};

class EarlyMorningTest : public PlanThroughEditsTest {
protected:
    EarlyMorningTest() : PlanThroughEditsTest(berlin(2025, 3, 12, 6, 0)) {}
};

class TuesdayMorningTest : public PlanThroughEditsTest {
protected:
    TuesdayMorningTest() : PlanThroughEditsTest(berlin(2025, 3, 11, 8, 40)) {}
};

}  // namespace

// Starting later work now, when its block would run past a lock further on today, cuts the started
// block at the lock: the lock keeps its time, and the rest of the started work is carried, not lost.
TEST_F(MorningStartTest, AStartedSittingThatWouldRunOverALockEndsWhereTheLockBegins)
{
    const QString call = QStringLiteral("call");
    const QString report = QStringLiteral("report");
    arch->setUnifiedTasks({ArchHarness::task(call, 45 * 60, berlin(2025, 3, 14, 17)),
                           ArchHarness::task(report, 3600, berlin(2025, 3, 14, 17))});
    regenerate();
    const platform::Date ten = berlin(2025, 3, 12, 10, 0);
    ASSERT_TRUE(arch->lockToTimeOnDrop(call, ten));
    ASSERT_EQ(piecesOn(arch->ghostBlocks(), call, ten), "10:00+45");
    ScheduledBlockRef later;
    for (const ScheduledBlockRef& block : workOf(report)) {
        if (block->scheduledTime() > ten)
            later = block;
    }
    ASSERT_TRUE(later) << piecesOn(arch->ghostBlocks(), report, ten);

    arch->startTimer(later);

    EXPECT_EQ(piecesOn(arch->ghostBlocks(), call, ten), "10:00+45");
    EXPECT_FALSE(named(*arch, call));
    ASSERT_TRUE(arch->activeTimerBlock());
    EXPECT_EQ(arch->activeTimerBlock()->endTime(), ten);
    EXPECT_NE(std::find(arch->ghostBlocks().begin(), arch->ghostBlocks().end(), arch->activeTimerBlock()), arch->ghostBlocks().end());
    double planned = 0.0;
    for (const ScheduledBlockRef& block : workOf(report))
        planned += block->duration();
    EXPECT_NEAR(planned, 3600.0, 1.0) << "the rest of the started work was lost: " << piecesOn(arch->ghostBlocks(), report, ten);

    regenerate();
    EXPECT_EQ(piecesOn(arch->ghostBlocks(), call, ten), "10:00+45") << "the plan made again took the lock's time";
    EXPECT_FALSE(named(*arch, call));
}

// Work locked at a later time and started early: the sitting under way is that work, so a plan made
// again while it runs does not also keep the locked piece and plan the task twice.
TEST_F(MorningStartTest, APlanMadeAgainWhileLockedWorkRunsEarlyPlansItOnce)
{
    const QString flights = QStringLiteral("flights");
    // The report comes first today, so starting the flights brings them to now.
    arch->setUnifiedTasks({ArchHarness::task(flights, 30 * 60, berlin(2025, 3, 13, 17)),
                           ArchHarness::task(QStringLiteral("report"), 3600, berlin(2025, 3, 12, 17))});
    regenerate();
    const platform::Date eleven = berlin(2025, 3, 12, 11, 0);
    ASSERT_TRUE(arch->lockToTimeOnDrop(flights, eleven));
    ScheduledBlockRef locked;
    for (const ScheduledBlockRef& block : workOf(flights))
        locked = block;
    ASSERT_TRUE(locked);
    arch->startTimer(locked);
    ASSERT_TRUE(arch->activeTimerBlock());
    ASSERT_LT(arch->activeTimerBlock()->scheduledTime(), eleven);

    h.clock.advance(10 * 60);
    regenerate();

    double planned = 0.0;
    for (const ScheduledBlockRef& block : workOf(flights))
        planned += block->duration();
    EXPECT_LE(planned, 30 * 60.0 + 60.0) << "planned twice: " << piecesOn(arch->ghostBlocks(), flights, berlin(2025, 3, 12));
}

// Thursday's hours narrow to the afternoon and the work due then crowds it, so Wednesday's leftover takes
// work due Thursday: never the gym at the time written in it, which stays at that time.
TEST_F(TuesdayMorningTest, WorkDueTomorrowPulledIntoTodaysLeftoverLeavesATimedTaskAtItsTime)
{
    const platform::Date thursdaySeven = berlin(2025, 3, 13, 19, 0);
    UnifiedTask gym = timedTask(QStringLiteral("gym"), 3600, thursdaySeven);
    gym.meta()->setCognitiveLoad(0.0);
    UnifiedTask review = ArchHarness::task(QStringLiteral("review"), 2 * 3600, berlin(2025, 3, 13, 17, 0));
    review.meta()->setPinnedDay(berlin(2025, 3, 13));
    arch->setUnifiedTasks({gym, review});
    setWeekday(4, DayAvailability{13 * 60, 17 * 60, std::nullopt, {}});
    regenerate();

    const std::vector<ScheduledBlockRef> placed = workOf(QStringLiteral("gym"));
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed.front()->scheduledTime(), thursdaySeven);
}

// Work dropped onto a Friday the person has closed stays there while the drop holds it. Another program
// moving its due to Saturday frees it, and the plan made after the edit no longer leaves it on Friday.
TEST_F(PlanThroughEditsTest, WorkFreedByAnOutsideDueChangeLeavesAClosedDay)
{
    setWeekday(5, DayAvailability::closed(0, 24 * 60));
    const UnifiedTask flights = ArchHarness::task(QStringLiteral("flights"), 1800, berlin(2025, 3, 13, 17));
    arch->setUnifiedTasks({flights, ArchHarness::task(QStringLiteral("report"), 3600, berlin(2025, 3, 14, 17))});
    regenerate();
    const platform::Date fridayNoon = berlin(2025, 3, 14, 12, 0);
    ASSERT_TRUE(arch->lockToTimeOnDrop(QStringLiteral("flights"), fridayNoon));
    ASSERT_EQ(piecesOn(arch->ghostBlocks(), QStringLiteral("flights"), berlin(2025, 3, 14)), "12:00+30");

    const DueDatesByTask dueBefore{{flights.id(), flights.reminder()->dueDateComponents}};
    flights.reminder()->dueDateComponents = test::reminder(QString(), berlin(2025, 3, 15, 17))->dueDateComponents;
    h.clock.advance(60.0);
    ASSERT_EQ(arch->handleExternalEdits({flights.id()}, dueBefore, arch->unifiedTasks()).size(), 1u);
    // The plan made after the edit may run on after the call returns.
    QElapsedTimer waited;
    waited.start();
    do
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    while (arch->regenInFlight && waited.elapsed() < 10000);

    EXPECT_FALSE(arch->unifiedTasks().front().meta()->lockedStartTime());
    EXPECT_EQ(piecesOn(arch->ghostBlocks(), QStringLiteral("flights"), berlin(2025, 3, 14)), "");
}

namespace {

class FridayMorningTest : public PlanThroughEditsTest {
protected:
    FridayMorningTest() : PlanThroughEditsTest(berlin(2025, 3, 14, 11, 0)) {}
};

}  // namespace

// On a Friday the person has closed, work due on Saturday (closed too) stands on Saturday, sealed with
// the evening's lock-in: its due is what opens that day to it. Another program moving the due to Sunday
// takes that reason away: the plan made after the edit leaves Saturday, though no lock was cleared and
// the work lies beyond today.
TEST_F(FridayMorningTest, WorkOnALaterClosedDayFollowsItsDueMovedByAnotherProgram)
{
    setWeekday(5, DayAvailability::closed(0, 24 * 60));
    const UnifiedTask flights = ArchHarness::task(QStringLiteral("flights"), 1800, berlin(2025, 3, 15, 17));
    arch->setUnifiedTasks({flights});
    regenerate();
    const platform::Date saturday = berlin(2025, 3, 15);
    const ScheduledBlockRef onSaturday = ArchHarness::block(flights.id(), berlin(2025, 3, 15, 9, 0), 1800);
    std::vector<ScheduledBlockRef> plan = arch->ghostBlocks();
    plan.push_back(onSaturday);
    arch->setGhostBlocks(plan);
    arch->sealDay({onSaturday}, saturday, std::nullopt, false);

    const DueDatesByTask dueBefore{{flights.id(), flights.reminder()->dueDateComponents}};
    flights.reminder()->dueDateComponents = test::reminder(QString(), berlin(2025, 3, 16, 17))->dueDateComponents;
    h.clock.advance(60.0);
    ASSERT_EQ(arch->handleExternalEdits({flights.id()}, dueBefore, arch->unifiedTasks()).size(), 1u);
    QElapsedTimer waited;
    waited.start();
    do
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    while (arch->regenInFlight && waited.elapsed() < 10000);

    EXPECT_EQ(piecesOn(arch->ghostBlocks(), QStringLiteral("flights"), saturday), "");
}

// Two tasks written for one time: the first keeps it, through a regeneration and the replans after it,
// and the other is laid nowhere else: where it stands there, its block says it lies over the first (the
// plan's overlap repair may take it off, and then tells of it as of any work without room).
TEST_F(PlanThroughEditsTest, TwoTasksWrittenForOneTimeKeepOneThereAndNameTheOther)
{
    const platform::Date fridaySeven = berlin(2025, 3, 14, 19, 0);
    arch->setUnifiedTasks({timedTask(QStringLiteral("gym-a"), 3600, fridaySeven), timedTask(QStringLiteral("gym-b"), 3600, fridaySeven),
                           ArchHarness::task(QStringLiteral("report"), 2 * 3600, berlin(2025, 3, 14, 17))});
    const auto check = [&](const char* after) {
        SCOPED_TRACE(after);
        const std::vector<ScheduledBlockRef> first = workOf(QStringLiteral("gym-a"));
        ASSERT_EQ(first.size(), 1u);
        EXPECT_EQ(first.front()->scheduledTime(), fridaySeven);
        // The second stands there too, marked as over the first; it is laid nowhere else.
        for (const ScheduledBlockRef& block : workOf(QStringLiteral("gym-b"))) {
            EXPECT_EQ(block->scheduledTime(), fridaySeven) << "moved off the time the person wrote";
            EXPECT_TRUE(block->explanationText.has_value());
        }
        EXPECT_FALSE(first.front()->explanationText.has_value());

    };
    regenerate();
    check("the plan made again");
    arch->replan(ReplanTrigger::staleTodayReflow(), false, true);
    check("a replan of today");
    arch->replan(ReplanTrigger::newTaskAdded(QStringLiteral("report")), false, true);
    check("a task added");
}

// A plan made again while a sitting runs keeps the running block at its place today, and the task's
// other work is dealt around it without counting the running minutes a second time.
TEST_F(MorningStartTest, APlanMadeAgainWhileASittingRunsKeepsTheRunningBlockAtItsPlace)
{
    const QString email = QStringLiteral("email");
    const QString report = QStringLiteral("report");
    // Both due tonight, so that today holds work of each and the later one is not next in line.
    arch->setUnifiedTasks({ArchHarness::task(email, 45 * 60, berlin(2025, 3, 12, 17)),
                           ArchHarness::task(report, 3 * 3600, berlin(2025, 3, 12, 17))});
    regenerate();
    const platform::Date today = berlin(2025, 3, 12);
    const platform::Calendar calendar = test::calendarIn(test::kZone);
    // The last work block of today, so the start brings it to now.
    ScheduledBlockRef later;
    for (const ScheduledBlockRef& block : arch->ghostBlocks()) {
        if (isWorkBlock(*block) && calendar.isSameDay(block->scheduledTime(), today) && (!later || block->scheduledTime() > later->scheduledTime()))
            later = block;
    }
    ASSERT_TRUE(later);
    const QString task = later->taskID();
    const double owed = task == email ? 45 * 60.0 : 3 * 3600.0;
    arch->startTimer(later);
    ASSERT_TRUE(arch->activeTimerBlock());
    const platform::Date start = arch->activeTimerBlock()->scheduledTime();
    const double length = arch->activeTimerBlock()->duration();
    ASSERT_LT(start, h.clock.now());
    const std::string before = piecesOn(arch->ghostBlocks(), task, today);

    h.clock.advance(10 * 60);
    regenerate();

    ASSERT_TRUE(arch->activeTimerBlock());
    bool kept = false;
    for (const ScheduledBlockRef& block : workOf(task))
        kept = kept || (block->scheduledTime() == start && block->duration() == length);
    EXPECT_TRUE(kept) << "the running block left its place: before " << before << ", after " << piecesOn(arch->ghostBlocks(), task, today);
    const auto running = std::find(arch->ghostBlocks().begin(), arch->ghostBlocks().end(), arch->activeTimerBlock());
    EXPECT_NE(running, arch->ghostBlocks().end()) << "the timer points at a block the plan no longer holds";
    double planned = 0.0;
    for (const ScheduledBlockRef& block : workOf(task))
        planned += block->duration();
    EXPECT_LE(planned, owed + 60.0) << "the running minutes were dealt twice: " << piecesOn(arch->ghostBlocks(), task, today);
    for (const ScheduledBlockRef& block : arch->ghostBlocks()) {
        if (block->taskID() != task && isWorkBlock(*block)) {
            EXPECT_FALSE(block->scheduledTime() < start + length && block->endTime() > start)
                << block->taskID().toStdString() << " was laid over the running block";
        }
    }
}

// A time typed for before the wake hour today stands through the replans of today that edits set off:
// at its instant, for its whole length, however early.
TEST_F(EarlyMorningTest, ATypedTimeBeforeTheWakeHourStaysThroughAReplanOfToday)
{
    const platform::Date seven = berlin(2025, 3, 12, 7, 0);
    arch->setUnifiedTasks({timedTask(QStringLiteral("swim"), 45 * 60, seven),
                           ArchHarness::task(QStringLiteral("report"), 3 * 3600, berlin(2025, 3, 14, 17)),
                           ArchHarness::task(QStringLiteral("email"), 1800)});
    regenerate();
    ASSERT_EQ(piecesOn(arch->ghostBlocks(), QStringLiteral("swim"), seven), "07:00+45");

    arch->replan(ReplanTrigger::taskMetaEdited(QStringLiteral("email"), true), false, false);
    EXPECT_EQ(piecesOn(arch->ghostBlocks(), QStringLiteral("swim"), seven), "07:00+45") << "after an edit's replan";
    h.clock.advance(600);
    arch->replan(ReplanTrigger::staleTodayReflow(), false, false);
    EXPECT_EQ(piecesOn(arch->ghostBlocks(), QStringLiteral("swim"), seven), "07:00+45") << "after a reflow";
}

// A task chosen for tomorrow with a share the person dropped at its time on a later day: that share
// stays where it was put, so tomorrow takes only what is left of the work.
TEST_F(EveningLockInTest, AShareDroppedOnALaterDayIsCountedWhenTomorrowIsChosen)
{
    const QString report = QStringLiteral("report");
    const platform::Date fridayFour = berlin(2025, 3, 14, 16);
    arch->setUnifiedTasks({ArchHarness::task(report, 3 * 3600, berlin(2025, 3, 15, 17))});
    arch->setGhostBlocks({ArchHarness::block(report, fridayFour, 70 * 60), ArchHarness::block(report, berlin(2025, 3, 17, 10), 110 * 60)});
    ASSERT_TRUE(arch->lockToTimeOnDrop(report, fridayFour, fridayFour));
    arch->commitEveningPlan(berlin(2025, 3, 13), {report}, false);
    QCoreApplication::processEvents();

    double planned = 0.0;
    for (const ScheduledBlockRef& block : workOf(report))
        planned += block->duration();
    EXPECT_LE(planned, 3 * 3600 + 60.0) << "Thursday " << piecesOn(arch->ghostBlocks(), report, berlin(2025, 3, 13)) << ", Friday "
                                        << piecesOn(arch->ghostBlocks(), report, berlin(2025, 3, 14));
    EXPECT_NE(piecesOn(arch->ghostBlocks(), report, berlin(2025, 3, 13)), "");
    EXPECT_EQ(piecesOn(arch->ghostBlocks(), report, berlin(2025, 3, 14)), "16:00+70");
}

// A task not chosen for tomorrow but with a share dropped at its time there is pulled onto the day
// whole: sealing the day takes the rest of it off the later day that held it.
TEST_F(EveningLockInTest, ALockedTaskPulledOntoTomorrowLeavesTheLaterDayThatHeldIt)
{
    const QString report = QStringLiteral("report");
    const QString slides = QStringLiteral("slides");
    const platform::Date fourPM = berlin(2025, 3, 13, 16);
    arch->setUnifiedTasks({ArchHarness::task(report, 3 * 3600, berlin(2025, 3, 15, 17)), ArchHarness::task(slides, 3600)});
    arch->setGhostBlocks({ArchHarness::block(slides, berlin(2025, 3, 13, 9), 3600), ArchHarness::block(report, fourPM, 90 * 60),
                          ArchHarness::block(report, berlin(2025, 3, 14, 11, 42), 90 * 60)});
    ASSERT_TRUE(arch->lockToTimeOnDrop(report, fourPM, fourPM));
    arch->commitEveningPlan(berlin(2025, 3, 13), {slides}, false);
    QCoreApplication::processEvents();

    double planned = 0.0;
    for (const ScheduledBlockRef& block : workOf(report))
        planned += block->duration();
    EXPECT_LE(planned, 3 * 3600 + 1.0) << "Thursday " << piecesOn(arch->ghostBlocks(), report, berlin(2025, 3, 13)) << ", Friday "
                                       << piecesOn(arch->ghostBlocks(), report, berlin(2025, 3, 14));
    const std::vector<ScheduledBlockRef> sealed = arch->sealedSchedules[berlin(2025, 3, 13)];
    EXPECT_TRUE(std::any_of(sealed.begin(), sealed.end(), [&](const ScheduledBlockRef& block) {
        return block->taskID() == report && block->scheduledTime() == fourPM;
    }));
}
