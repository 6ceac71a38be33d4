#include "ArchHarness.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <tuple>

using namespace mirn;
using platform::Date;
using test::ArchHarness;
using test::berlin;

namespace {

using Placed = std::tuple<QString, double, double, bool>;

std::vector<Placed> placed(const std::vector<ScheduledBlockRef>& blocks)
{
    std::vector<Placed> list;
    for (const ScheduledBlockRef& block : blocks)
        list.emplace_back(block->isCalendarEvent ? block->taskTitle.value_or(QString()) : block->taskID(),
                          block->scheduledTime().timeIntervalSince1970(), block->duration(), block->isCalendarEvent);
    return list;
}

// Two state objects over the same tasks and events, a Monday morning: one plans a day where it is
// asked, the other sends the planning to a worker the test drives.
class DayPlanOffMainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        worker.install(worked);
        for (ArchHarness* h : {&inPlace, &worked}) {
            h->openStore();
            // Tomorrow's morning is taken, and so is most of Thursday: the window's room comes from both.
            addEvent(*h, berlin(2025, 3, 11, 9), berlin(2025, 3, 11, 12));
            addEvent(*h, berlin(2025, 3, 13, 9), berlin(2025, 3, 13, 16));
            h->arch->setUnifiedTasks({ArchHarness::task("report", 2 * 3600.0, berlin(2025, 3, 12, 17)),
                                      ArchHarness::task("chosen", 3600.0), ArchHarness::task("long", 6 * 3600.0),
                                      ArchHarness::task("huge", 40 * 3600.0, berlin(2025, 3, 11, 17)),
                                      ArchHarness::task("small", 1800.0, berlin(2025, 3, 14, 17))});
        }
    }

    static void addEvent(ArchHarness& h, Date start, Date end)
    {
        platform::StoreCalendar meetings;
        meetings.title = QStringLiteral("Meetings");
        h.store->saveCalendar(meetings);
        platform::CalendarEvent event;
        event.calendar = meetings;
        event.title = QStringLiteral("Workshop");
        event.startDate = start;
        event.endDate = end;
        h.store->saveEvent(event);
        h.calendarManager->refreshAuthorization();
        ASSERT_TRUE(h.calendarManager->isCalendarAuthorized());
    }

    // Runs the oldest waiting job on a thread of its own and lets its result reach the main thread.
    void runOneOnWorker()
    {
        ASSERT_TRUE(worker.runOne()) << "no plan is waiting";
    }

    const Date tomorrow = berlin(2025, 3, 11);
    const std::set<QString> chosen{QStringLiteral("chosen")};
    ArchHarness inPlace{berlin(2025, 3, 10, 8)};
    ArchHarness worked{berlin(2025, 3, 10, 8)};
    test::HeldCompositionWorker worker;
    std::deque<std::function<void()>>& jobs = worker.jobs;
};

}  // namespace

TEST_F(DayPlanOffMainTest, TheWorkerPlansTheDayAsItIsPlannedInPlaceFromWhatWasAskedFor)
{
    const std::vector<ScheduledBlockRef> expected = inPlace.arch->planDay(tomorrow, chosen, std::nullopt, std::nullopt, {});
    ASSERT_FALSE(expected.empty());

    int handed = 0;
    std::vector<ScheduledBlockRef> landed;
    // The open work is copied for the worker two tasks a turn.
    worked.arch->compositionCopySlice = 2;
    worked.arch->planDayOffMain(tomorrow, chosen, {}, {}, [&](std::optional<MirnArch::DayPlanLanding> landing) {
        ++handed;
        ASSERT_TRUE(landing);
        landed = landing->blocks;
    });
    EXPECT_TRUE(jobs.empty()) << "the whole list was copied in one turn";
    for (int turn = 0; turn < 100 && jobs.empty(); ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(handed, 0) << "the day was planned on the main thread";
    EXPECT_FALSE(worked.arch->lastWindowPlanningFacts);

    // An edit on the main thread while the worker plans reaches neither the plan nor its accounting.
    for (const UnifiedTask& task : worked.arch->unifiedTasks())
        task.meta()->setEstimatedDuration(60.0);
    runOneOnWorker();

    ASSERT_EQ(handed, 1);
    EXPECT_EQ(placed(landed), placed(expected));
    EXPECT_EQ(worked.arch->lastUnplacedTaskIDs(), inPlace.arch->lastUnplacedTaskIDs());
    EXPECT_EQ(worked.arch->lastUnplacedTaskIDs(), std::vector<QString>{QStringLiteral("report")}) << "the report gets a part of its two hours";
    EXPECT_EQ(worked.arch->lastWindowShortfallIDs, inPlace.arch->lastWindowShortfallIDs);
    EXPECT_EQ(worked.arch->schedulingEngine()->lastUnplacedTaskIDs, inPlace.arch->schedulingEngine()->lastUnplacedTaskIDs);
    ASSERT_TRUE(worked.arch->lastWindowPlanningFacts);
    EXPECT_EQ(worked.arch->lastWindowPlanningFacts->tasks.size(), 5u);
    EXPECT_EQ(worked.arch->lastWindowPlanningFacts->tasks.front().meta().get(), worked.arch->unifiedTasks().front().meta().get())
        << "the facts keep the live tasks, not the worker's copies";
}

TEST_F(DayPlanOffMainTest, APlanNoLongerWantedOrLandingAfterTheQuitIsNotTaken)
{
    // No longer wanted: handed back empty, and the couldn't-fit list is left as it was.
    bool wanted = true;
    std::vector<std::optional<MirnArch::DayPlanLanding>> handed;
    const auto keep = [&](std::optional<MirnArch::DayPlanLanding> landing) { handed.push_back(std::move(landing)); };
    worked.arch->planDayOffMain(tomorrow, chosen, {}, [&] { return wanted; }, keep);
    wanted = false;
    runOneOnWorker();
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_FALSE(handed[0]);
    EXPECT_TRUE(worked.arch->lastUnplacedTaskIDs().empty());

    // In flight at the quit: the worker stops, nothing is handed back, and no plan starts after it.
    worked.arch->planDayOffMain(tomorrow, chosen, {}, {}, keep);
    worked.arch->abandonCompositions();
    worked.arch->planDayOffMain(tomorrow, chosen, {}, {}, keep);
    ASSERT_EQ(jobs.size(), 1u) << "a plan was started after the quit";
    runOneOnWorker();
    EXPECT_EQ(handed.size(), 1u);
    EXPECT_TRUE(worked.arch->lastUnplacedTaskIDs().empty());
}

TEST_F(DayPlanOffMainTest, TheCarriedShortfallAndMovedWorkAreNamedOnceOpenAndWithinTheWindow)
{
    // The window's shortfall from before lists work due after the fourteen days, a task no longer
    // open, and an id twice; a later day holds open work moved off its time, and closed work moved too.
    const ScheduledBlockRef movedOpen = ScheduledBlock::make(QStringLiteral("small"), berlin(2025, 3, 14, 10, 5), SchedulingState::suggested,
                                                             1800, 1.0, QStringLiteral("locked-time-unavailable-rerouted"));
    const ScheduledBlockRef movedGone = ScheduledBlock::make(QStringLiteral("gone"), berlin(2025, 3, 14, 14), SchedulingState::suggested,
                                                             1800, 1.0, QStringLiteral("locked-time-unavailable-rerouted"));
    std::vector<UnifiedTask> tasks = inPlace.arch->unifiedTasks();
    tasks.push_back(ArchHarness::task("later", 3600.0, berlin(2025, 4, 21, 17)));
    for (ArchHarness* h : {&inPlace, &worked}) {
        h->arch->setUnifiedTasks(tasks);
        h->arch->setGhostBlocks({movedOpen, movedGone});
        h->arch->lastWindowShortfallIDs = {QStringLiteral("later"), QStringLiteral("long"), QStringLiteral("gone"), QStringLiteral("long"),
                                           QStringLiteral("report")};
    }
    inPlace.arch->planDay(tomorrow, chosen, std::nullopt, std::nullopt, {});
    bool handed = false;
    worked.arch->planDayOffMain(tomorrow, chosen, {}, {}, [&](std::optional<MirnArch::DayPlanLanding> landing) { handed = landing.has_value(); });
    runOneOnWorker();
    ASSERT_TRUE(handed);

    const std::vector<QString> expected{QStringLiteral("report"), QStringLiteral("long"), QStringLiteral("small")};
    EXPECT_EQ(inPlace.arch->lastUnplacedTaskIDs(), expected);
    EXPECT_EQ(worked.arch->lastUnplacedTaskIDs(), expected);
    EXPECT_EQ(worked.arch->lastWindowShortfallIDs, inPlace.arch->lastWindowShortfallIDs);
    for (ArchHarness* h : {&inPlace, &worked}) {
        ASSERT_TRUE(h->arch->lastWindowPlanningFacts);
        EXPECT_EQ(h->arch->lastWindowPlanningFacts->tasks.size(), tasks.size());
        EXPECT_EQ(h->arch->lastWindowPlanningFacts->consideredTaskIDs.size(), tasks.size()) << "every open task is considered";
    }
}
