#include "ArchHarness.h"

#include "letters/LetterboxStore.h"
#include "platform/Logger.h"
#include "scheduling/BlockPredicates.h"

#include <QCoreApplication>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <set>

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
        worker.install(h);
        h.openStore();
    }

    MirnArch& arch() { return *h.arch; }

    // Runs the oldest waiting job on another thread and lets its result reach the main thread.
    void runOneOnWorker()
    {
        ASSERT_TRUE(worker.runOne()) << "no composition is waiting";
    }

    test::ArchHarness h{berlin(2025, 3, 10, 8)};  // a Monday before the day's window
    test::HeldCompositionWorker worker;
    std::deque<std::function<void()>>& jobs = worker.jobs;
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

namespace {

// A pass over many tasks due today that cannot all fit: most of them are flagged for no-room letters.
struct NoRoomPass {
    std::vector<UnifiedTask> tasks;
    NoRoomPass()
    {
        for (int i = 0; i < 90; ++i)
            tasks.push_back(ArchHarness::task(QStringLiteral("due-%1").arg(i), 7200, berlin(2025, 3, 10, 17)));
    }
};

std::set<QString> offMainKeysWithPrefix(const LetterboxStore& letters, const QString& prefix)
{
    std::set<QString> keys;
    for (const Letter& letter : letters.letters()) {
        if (letter.producerKey && letter.producerKey->startsWith(prefix))
            keys.insert(letter.producerKey->mid(prefix.size()));
    }
    return keys;
}

}  // namespace

TEST_F(OffMainCompositionTest, APassesNoRoomLettersAreWorkedOutOnTheWorkerAndMergedBeforeThePassIsDone)
{
    // What changes while the letters are worked out, and what the merge must make of it.
    enum class Meanwhile { nothing, deadlineLettersWritten, taskCompleted, newerReconciliation };
    for (const Meanwhile meanwhile :
         {Meanwhile::nothing, Meanwhile::deadlineLettersWritten, Meanwhile::taskCompleted, Meanwhile::newerReconciliation}) {
        SCOPED_TRACE(static_cast<int>(meanwhile));
        SetUp();
        LetterboxStore letters{std::nullopt, h.clock};
        arch().letterbox = &letters;
        const NoRoomPass pass;
        arch().setUnifiedTasks(pass.tasks);
        bool done = false;
        arch().forceRegenerateSchedule([&] { done = true; });
        runOneOnWorker();  // the composition

        ASSERT_FALSE(h.plannedWorkTaskIDs().empty()) << "the plan is published first";
        ASSERT_EQ(jobs.size(), 1u) << "the letters are worked out on the worker";
        EXPECT_TRUE(letters.letters().empty());
        EXPECT_FALSE(done);
        EXPECT_TRUE(arch().isSettling());

        const QString completed = QStringLiteral("due-89");
        switch (meanwhile) {
        case Meanwhile::nothing:
            break;
        case Meanwhile::deadlineLettersWritten:
            // Each deadline line gives way to the no-room line of its task, also when written meanwhile.
            for (const UnifiedTask& task : pass.tasks) {
                Letter line;
                line.id = QUuid::createUuid();
                line.date = h.clock.now();
                line.line = QStringLiteral("deadline");
                line.producerKey = QStringLiteral("deadline-shortfall:") + task.id();
                letters.append(line);
            }
            break;
        case Meanwhile::taskCompleted: {
            std::vector<UnifiedTask> rest = pass.tasks;
            std::erase_if(rest, [&](const UnifiedTask& task) { return task.id() == completed; });
            arch().setUnifiedTasks(rest);
            break;
        }
        case Meanwhile::newerReconciliation:
            arch().reconcileNoRoomLetters({QStringLiteral("due-0")}, pass.tasks, {}, {}, {}, {QStringLiteral("due-0")}, h.clock.now(),
                                          false, std::nullopt);
            break;
        }
        runOneOnWorker();  // the letters

        EXPECT_TRUE(done);
        EXPECT_FALSE(arch().isSettling());
        const std::set<QString> noRoom = offMainKeysWithPrefix(letters, QStringLiteral("no-room:"));
        if (meanwhile == Meanwhile::newerReconciliation) {
            EXPECT_EQ(noRoom, std::set<QString>{QStringLiteral("due-0")}) << "the older letters were merged over the newer ones";
            continue;
        }
        EXPECT_GE(noRoom.size(), MirnArch::kOffMainNoRoomTasks);
        EXPECT_TRUE(jobs.empty());
        if (meanwhile == Meanwhile::deadlineLettersWritten) {
            for (const QString& id : offMainKeysWithPrefix(letters, QStringLiteral("deadline-shortfall:")))
                EXPECT_FALSE(noRoom.contains(id)) << id.toStdString() << " kept its deadline line beside its no-room line";
        }
        if (meanwhile == Meanwhile::taskCompleted) {
            EXPECT_FALSE(noRoom.contains(completed)) << "a task done meanwhile got a letter";
        }
    }
}

// The worker reads the deadline letter's title from its copies; a title changed while it composed is
// the one the letter names.
TEST_F(OffMainCompositionTest, ADeadlineLetterNamesTheTitleAProjectHasWhenItsPlanIsTaken)
{
    LetterboxStore letters{std::nullopt, h.clock};
    arch().letterbox = &letters;
    const UnifiedTask opus = ArchHarness::task("opus", 1440000, berlin(2025, 4, 21, 17));
    arch().setUnifiedTasks({ArchHarness::task("brief", 1800), opus});
    bool done = false;
    arch().forceRegenerateSchedule([&] { done = true; });
    opus.reminder()->title = QStringLiteral("Opus, second movement");
    runOneOnWorker();
    ASSERT_TRUE(done);

    std::vector<QString> lines;
    for (const Letter& letter : letters.letters()) {
        if (letter.producerKey == QStringLiteral("deadline-shortfall:opus"))
            lines.push_back(letter.line);
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Opus, second movement needs about "))) << lines[0].toStdString();
}

TEST_F(OffMainCompositionTest, TheFactsOfThousandsOfFlaggedTasksAreReadOverSeveralTurnsBeforeTheirLettersArePlanned)
{
    // Thousands of flagged tasks, each with more work than the plan holds for it.
    std::vector<UnifiedTask> tasks;
    std::vector<QString> flagged;
    std::set<QString> considered;
    for (int i = 0; i < 9000; ++i) {
        tasks.push_back(ArchHarness::task(QStringLiteral("many-%1").arg(i), 3600, berlin(2025, 3, 14, 17)));
        flagged.push_back(tasks.back().id());
        considered.insert(tasks.back().id());
    }
    // The letters the same reconciliation writes in one go.
    std::set<QString> expected;
    {
        LetterboxStore letters{std::nullopt, h.clock};
        arch().letterbox = &letters;
        arch().reconcileNoRoomLetters(flagged, tasks, {}, {}, {}, considered, h.clock.now(), false, std::nullopt);
        expected = offMainKeysWithPrefix(letters, QStringLiteral("no-room:"));
        arch().letterbox = nullptr;
    }
    ASSERT_FALSE(expected.empty());
    for (const bool newerMeanwhile : {false, true}) {
        SCOPED_TRACE(newerMeanwhile);
        SetUp();
        LetterboxStore letters{std::nullopt, h.clock};
        arch().letterbox = &letters;
        bool done = false;
        arch().reconcileNoRoomLetters(flagged, tasks, {}, {}, {}, considered, h.clock.now(), false, std::nullopt, [&] { done = true; });
        EXPECT_TRUE(jobs.empty()) << "every fact was read in the turn of the call";
        EXPECT_FALSE(done);
        if (newerMeanwhile)
            arch().reconcileNoRoomLetters({QStringLiteral("many-0")}, tasks, {}, {}, {}, {QStringLiteral("many-0")}, h.clock.now(), false,
                                          std::nullopt);
        for (int turn = 0; turn < 50 && jobs.empty() && !done; ++turn)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (newerMeanwhile) {
            EXPECT_TRUE(done) << "the older reconciliation was not let go";
            EXPECT_TRUE(jobs.empty());
            EXPECT_EQ(offMainKeysWithPrefix(letters, QStringLiteral("no-room:")), std::set<QString>{QStringLiteral("many-0")});
            continue;
        }
        runOneOnWorker();  // the letters
        EXPECT_TRUE(done);
        EXPECT_EQ(offMainKeysWithPrefix(letters, QStringLiteral("no-room:")), expected) << "the slices read other facts than one go";
    }
}

TEST_F(OffMainCompositionTest, ALongListIsCopiedForTheWorkerOverSeveralTurnsAndACopyOverrunByANewRequestIsDropped)
{
    const auto tasks = [](int count) {
        std::vector<UnifiedTask> made;
        for (int i = 0; i < count; ++i)
            made.push_back(ArchHarness::task(QStringLiteral("copied-%1").arg(i), 1800));
        return made;
    };
    const auto ids = [](const std::vector<UnifiedTask>& list) {
        std::set<QString> made;
        for (const UnifiedTask& task : list)
            made.insert(task.id());
        return made;
    };
    const auto turnsUntilAJobWaits = [this] {
        int turns = 0;
        for (; turns < 50 && jobs.empty(); ++turns)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return turns;
    };
    for (const bool newerMeanwhile : {false, true}) {
        SCOPED_TRACE(newerMeanwhile);
        SetUp();
        platform::LogCapture log;
        arch().compositionCopySlice = 2;
        const std::vector<UnifiedTask> first = tasks(5);
        arch().setUnifiedTasks(first);
        bool done = false;
        arch().forceRegenerateSchedule([&] { done = true; });
        EXPECT_TRUE(jobs.empty()) << "every task was copied in the turn of the request";

        const std::vector<UnifiedTask> second = tasks(6);
        if (newerMeanwhile) {
            // A task arrives while the copy is half made: the copy is stale, and the newer list is composed.
            arch().setUnifiedTasks(second);
            arch().forceRegenerateSchedule();
        }
        EXPECT_GE(turnsUntilAJobWaits(), 1);
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_EQ(offMainCount(log.messages("Scheduling"), "window composition dropped: a newer request came while its tasks were copied"),
                  newerMeanwhile ? 1 : 0);
        runOneOnWorker();
        EXPECT_TRUE(done);
        EXPECT_EQ(h.plannedWorkTaskIDs(), ids(newerMeanwhile ? second : first));
        EXPECT_TRUE(jobs.empty());
    }
}

// An edit of a task that only a later day plans changes nothing of today: the pass composing from the
// tasks as they were must still not publish work for them (a deleted task's, or more than the task owes).
TEST_F(OffMainCompositionTest, APlanComposedBeforeALaterDaysTaskChangedIsDroppedAndComposedAgain)
{
    const auto plannedSeconds = [this](const QString& taskID) {
        double seconds = 0.0;
        for (const ScheduledBlockRef& block : arch().ghostBlocks()) {
            if (isWorkBlock(*block) && block->taskID() == taskID)
                seconds += block->duration();
        }
        return seconds;
    };
    for (const bool deleted : {true, false}) {
        SCOPED_TRACE(deleted ? "deleted" : "shortened");
        SetUp();
        platform::LogCapture log;
        const UnifiedTask today = ArchHarness::task("today", 1800);
        const UnifiedTask later = ArchHarness::task("later", 3 * 3600.0);
        later.meta()->setPinnedDay(berlin(2025, 3, 12, 0));
        arch().setUnifiedTasks({today, later});
        arch().forceRegenerateSchedule();
        runOneOnWorker();
        ASSERT_EQ(plannedSeconds(QStringLiteral("later")), 3 * 3600.0);
        h.clock.advance(60.0);  // past the spacing of passes
        bool done = false;
        arch().forceRegenerateSchedule([&] { done = true; });
        ASSERT_EQ(jobs.size(), 1u);

        // While the worker composes, the Wednesday task goes (the list lets go, its blocks leave the plan)
        // or shrinks to an hour.
        if (deleted) {
            arch().setUnifiedTasks({today});
            arch().dropTaskFromSchedule(QStringLiteral("later"));
        } else {
            later.meta()->setEstimatedDuration(3600.0);
            arch().replan(ReplanTrigger::taskMetaEdited(QStringLiteral("later"), true), false, true);
        }
        runOneOnWorker();
        if (deleted) {
            EXPECT_EQ(plannedSeconds(QStringLiteral("later")), 0.0) << "the stale plan was published";
        }
        ASSERT_EQ(jobs.size(), 1u) << "the same run composes again";
        EXPECT_FALSE(done);

        runOneOnWorker();
        EXPECT_TRUE(done);
        EXPECT_TRUE(jobs.empty());
        EXPECT_TRUE(h.plannedWorkTaskIDs().contains(QStringLiteral("today")));
        EXPECT_EQ(plannedSeconds(QStringLiteral("later")), deleted ? 0.0 : 3600.0);
        EXPECT_EQ(offMainCount(log.messages("Scheduling"), "regen-discarded: the tasks changed mid-run"), 1);
    }
}
