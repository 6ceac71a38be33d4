#include "ArchHarness.h"

#include "platform/Logger.h"
#include "scheduling/BlockPredicates.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <set>
#include <thread>

using namespace mirn;
using test::ArchHarness;
using test::berlin;

namespace {

// A state object whose window compositions go to a worker the test drives: each job waits until the
// test runs it on a thread of its own, and its result comes back through the event loop.
class OffMainCompositionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MirnArch::Services services = h.arch->services();
        services.compositionWorker = [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
        h.arch.reset();
        h.arch = std::make_unique<MirnArch>(std::move(services));
        h.openStore();
    }

    MirnArch& arch() { return *h.arch; }

    // Runs the oldest waiting job on another thread and lets its result reach the main thread.
    void runOneOnWorker()
    {
        ASSERT_FALSE(jobs.empty()) << "no composition is waiting";
        std::function<void()> job = std::move(jobs.front());
        jobs.pop_front();
        std::thread worker(std::move(job));
        worker.join();
        QCoreApplication::processEvents();
    }

    test::ArchHarness h{berlin(2025, 3, 10, 8)};  // a Monday before the day's window
    std::deque<std::function<void()>> jobs;
};

long offMainCount(const std::vector<QString>& messages, const QString& message)
{
    return std::count(messages.begin(), messages.end(), message);
}

}  // namespace

TEST_F(OffMainCompositionTest, AResultComposedBeforeATaskChangedIsDroppedAndTheFreshOneAdopted)
{
    platform::LogCapture log;
    arch().setUnifiedTasks({ArchHarness::task("first", 3600)});
    bool done = false;
    arch().forceRegenerateSchedule([&] { done = true; });
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_TRUE(arch().isSettling());

    // While the worker composes, a second task arrives and asks for a new plan.
    arch().setUnifiedTasks({ArchHarness::task("first", 3600), ArchHarness::task("second", 1800)});
    arch().forceRegenerateSchedule();

    runOneOnWorker();
    EXPECT_EQ(offMainCount(log.messages("Scheduling"), "regen-discarded: a newer request came mid-run"), 1);
    EXPECT_TRUE(h.plannedWorkTaskIDs().empty()) << "the stale plan was published";
    EXPECT_FALSE(done);
    EXPECT_TRUE(arch().isSettling());
    ASSERT_EQ(jobs.size(), 1u) << "the same run composes again";

    runOneOnWorker();
    EXPECT_TRUE(done);
    EXPECT_FALSE(arch().isSettling());
    EXPECT_EQ(h.plannedWorkTaskIDs(), (std::set<QString>{"first", "second"}));
    EXPECT_TRUE(jobs.empty());
}

TEST_F(OffMainCompositionTest, QuittingAbandonsTheCompositionInFlightAndStartsNoOther)
{
    arch().setUnifiedTasks({ArchHarness::task("first", 3600)});
    bool done = false;
    arch().forceRegenerateSchedule([&] { done = true; });
    ASSERT_EQ(jobs.size(), 1u);

    arch().abandonCompositions();
    arch().forceRegenerateSchedule();
    runOneOnWorker();
    EXPECT_TRUE(done);
    EXPECT_FALSE(arch().regenInFlight);
    EXPECT_TRUE(h.plannedWorkTaskIDs().empty());
    EXPECT_TRUE(jobs.empty()) << "a pass was composed after the quit";
}

TEST_F(OffMainCompositionTest, UnchangedImportedTasksFollowedUpWhileThePassComposesLeaveThePassToFinish)
{
    platform::LogCapture log;
    // Imported tasks, one due today; the pass that plans them is on the worker.
    arch().setUnifiedTasks({ArchHarness::task("due", 1800, berlin(2025, 3, 10, 17)), ArchHarness::task("later", 3600)});
    const quint64 listed = arch().unifiedTasksRevision;
    bool done = false;
    arch().forceRegenerateSchedule([&] { done = true; });
    ASSERT_EQ(jobs.size(), 1u);

    // Their refinement went unanswered, so their records are as that list had them.
    arch().replanForReminderDueDates({QStringLiteral("due"), QStringLiteral("later")}, listed);
    QCoreApplication::processEvents();

    runOneOnWorker();
    const std::vector<QString> messages = log.messages("Scheduling");
    EXPECT_EQ(offMainCount(messages, "regen-discarded: a newer request came mid-run"), 0);
    EXPECT_EQ(offMainCount(messages, "regen-discarded: today changed mid-run"), 0);
    EXPECT_TRUE(done);
    EXPECT_FALSE(arch().isSettling());
    EXPECT_EQ(h.plannedWorkTaskIDs(), (std::set<QString>{"due", "later"}));
    EXPECT_TRUE(jobs.empty()) << "a second pass followed with nothing changed";
}

TEST_F(OffMainCompositionTest, AnOlderCompositionDroppedWhileAPassComposesLeavesThePassItsResult)
{
    platform::LogCapture log;
    arch().setUnifiedTasks({ArchHarness::task("first", 3600)});
    // Today's plan is composed first; the pass's request then makes that composition stale.
    arch().ensureTodayScheduled();
    ASSERT_EQ(jobs.size(), 1u);
    bool done = false;
    arch().forceRegenerateSchedule([&] { done = true; });
    ASSERT_EQ(jobs.size(), 2u);

    runOneOnWorker();
    const std::vector<QString> afterFirst = log.messages("Scheduling");
    EXPECT_EQ(offMainCount(afterFirst, "ensureTodayScheduled: discarded, a newer request came mid-compose"), 1);

    runOneOnWorker();
    EXPECT_EQ(offMainCount(log.messages("Scheduling"), "regen-discarded: a newer request came mid-run"), 0);
    EXPECT_TRUE(done);
    EXPECT_EQ(h.plannedWorkTaskIDs(), (std::set<QString>{"first"}));
    EXPECT_TRUE(jobs.empty()) << "the pass composed again";
}
