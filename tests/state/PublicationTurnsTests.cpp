#include "ArchHarness.h"

#include "letters/LetterboxStore.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <deque>
#include <functional>

using namespace mirn;
using test::ArchHarness;
using test::berlin;

namespace {

// A long task list composed on a worker the test drives: each job runs on a thread of its own when
// the test says so, and its result comes back through the event loop.
class PublicationTurnsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        worker.install(h);
        h.openStore();
    }

    void runOneOnWorker()
    {
        ASSERT_TRUE(worker.runOne()) << "nothing is waiting for the worker";
    }

    test::ArchHarness h{berlin(2025, 3, 10, 8)};  // a Monday before the day's window
    test::HeldCompositionWorker worker;
    std::deque<std::function<void()>>& jobs = worker.jobs;
};

TEST_F(PublicationTurnsTest, ALongListsPublicationAuditAndPassEndTakeTurnsOfTheirOwnAndLoseNothing)
{
    LetterboxStore letters{std::nullopt, h.clock};
    h.arch->letterbox = &letters;
    // Far more work due today than today holds: most tasks are flagged for no-room letters.
    std::vector<UnifiedTask> tasks;
    // 420 tasks: a list long enough to audit in a turn of its own.
    for (int i = 0; i < 420; ++i)
        tasks.push_back(ArchHarness::task(QStringLiteral("due-%1").arg(i), 7200, berlin(2025, 3, 10, 17)));
    h.arch->setUnifiedTasks(tasks);
    bool done = false;
    h.arch->forceRegenerateSchedule([&] { done = true; });
    runOneOnWorker();  // the composition, taken in
    EXPECT_TRUE(h.plannedWorkTaskIDs().empty()) << "the plan waits for a later turn";
    // A composition dropped in between must not make the pass drop its own.
    h.arch->lastCompositionDropped = true;
    for (int turn = 0; turn < 10 && h.plannedWorkTaskIDs().empty(); ++turn)
        QCoreApplication::processEvents();

    ASSERT_FALSE(h.plannedWorkTaskIDs().empty()) << "the plan is published";
    EXPECT_TRUE(jobs.empty()) << "the audit waits for a turn of its own";
    EXPECT_FALSE(done);

    // A composition asked for before the audit's turn must not take the pass's facts from its audit.
    h.arch->lastWindowPlanningFacts.reset();
    // The audit, which hands the letters to the worker.
    for (int turn = 0; turn < 10 && jobs.empty(); ++turn)
        QCoreApplication::processEvents();
    ASSERT_EQ(jobs.size(), 1u);
    runOneOnWorker();  // the letters, merged
    EXPECT_FALSE(done) << "the end of the pass waits for a turn of its own";
    QCoreApplication::processEvents();

    EXPECT_TRUE(done);
    EXPECT_FALSE(h.arch->isSettling());
    std::size_t noRoom = 0;
    for (const Letter& letter : letters.letters())
        noRoom += letter.producerKey && letter.producerKey->startsWith(QStringLiteral("no-room:")) ? 1 : 0;
    EXPECT_GE(noRoom, MirnArch::kOffMainNoRoomTasks) << "the deferred audit wrote the pass's no-room letters";
}

}  // namespace
