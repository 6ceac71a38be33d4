/*
 * Checks what completing a task changes, whether it is ticked off, finished from the timer or only
 * partly done. The fixture drives the state object over a real reminder store, so results are read
 * back from several places: the .ics file on disk, the plan and sealed days, the history, the
 * sittings and the recorded timer events. Written through the tests is one order of work: the
 * reminder is saved first, and only a successful save may clear the plan, lift the lock or credit
 * time. Further tests cover repeating tasks, whose done work belongs to one occurrence, and what a
 * completion teaches about durations.
 */
#include "CaptureFixture.h"

#include "focus/TimerEvent.h"
#include "model/PersonalSpeedProfile.h"
#include "model/SittingRecord.h"
#include "model/TaskMeta.h"
#include "platform/Logger.h"
#include "rhythm/FocusSignalManager.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace mirn;
using test::ArchHarness;
using test::berlin;

namespace {

// A state object over a real "Work" list in a temporary folder, Monday 10 March 2025, 10:00 in Berlin,
// with the activity rows it writes kept in `events`.
class CompletionTest : public test::CaptureFixture {
protected:
    // The recorder appends to a member of the fixture, and each test gets a new fixture, so the
    // list starts empty.
    void SetUp() override
    {
        CaptureFixture::SetUp();
        arch.timerEventRecorder = [this](const TimerEvent& event) { events.push_back(event); };
    }

    // Returns a copy that shares its reminder and meta with the listed task, so a setter called
    // through live(id).meta() reaches the real one. An unknown id fails the check but still yields
    // an empty task, so the caller has no null pointer to follow.
    UnifiedTask live(const QString& id) const
    {
        const UnifiedTask* task = findTask(arch.unifiedTasks(), id);
        EXPECT_TRUE(task);
        return task ? *task : UnifiedTask(std::make_shared<platform::Reminder>());
    }

    // The task's .ics file as it stands on disk.
    QByteArray icsOf(const QString& id) const
    {
        // Finds the file by its content, since the id is looked for in the text and not in the
        // file name. If no readable file holds it, the result is an empty array.
        const QDir folder(h.store->rootPath() + QLatin1Char('/') + work.calendarIdentifier);
        for (const QString& name : folder.entryList({QStringLiteral("*.ics")}, QDir::Files)) {
            QFile file(folder.filePath(name));
            if (file.open(QIODevice::ReadOnly)) {
                const QByteArray text = file.readAll();
                if (text.contains(id.toUtf8()))
                    return text;
            }
        }
        return {};
    }

    // Makes the task repeat every week, due on `due`, and writes it so.
    void makeWeekly(const QString& id, platform::Date due)
    {
        // Only year, month and day are filled in, which makes the due date an all-day one. The
        // change goes straight to the store, so a caller has to fetch again before the task list
        // can be relied on to show it.
        UnifiedTask task = live(id);
        const platform::DateComponents parts = test::calendarIn(test::kZone).components(due);
        platform::DueDateComponents components;
        components.components.year = parts.year;
        components.components.month = parts.month;
        components.components.day = parts.day;
        task.reminder()->dueDateComponents = components;
        task.reminder()->recurrenceRules = {MirnArch::recurrenceRule(RecurrenceKind::weekly())};
        h.store->saveReminder(*task.reminder());
    }

    // The timer on `block`, started `elapsed` seconds ago and running since.
    void timeBlock(const ScheduledBlockRef& block, double elapsed)
    {
        // The session, the active block, the start time and the focus clock all describe the same
        // run of the timer. They are set together from one start so that elapsed time agrees
        // wherever a completion reads it.
        const platform::Date start = h.clock.now() - elapsed;
        arch.focusSession = FocusTimerSession{block->taskID(), start, 0.0, start};
        arch.setActiveTimerBlock(block);
        arch.setTimerStartTime(start);
        arch.focusClock().setElapsed(elapsed);
    }

    // True while the task has a block in the current plan or in any sealed day; a completion has
    // to clear both places.
    bool plans(const QString& id) const
    {
        const auto holds = [&id](const std::vector<ScheduledBlockRef>& blocks) {
            return std::any_of(blocks.begin(), blocks.end(), [&id](const ScheduledBlockRef& b) { return b->taskID() == id; });
        };
        bool sealed = false;
        for (const auto& day : arch.sealedSchedules)
            sealed = sealed || holds(day.second);
        return holds(arch.ghostBlocks()) || sealed;
    }

    std::vector<std::shared_ptr<SittingRecord>> sittings() const { return context->fetch<SittingRecord>(); }

    std::vector<TimerEvent> events;
};

}  // namespace

// Ticking off without a timer takes out all blocks of the task, not just the preferred one, and
// today's and tomorrow's each leave their own trace: one in today's completed blocks, the other in
// a new request to the planner.
TEST_F(CompletionTest, TickingATaskDoneCompletesItsNextBlockWritesTheReminderAndClearsThePlan)
{
    const QString id = capture(QStringLiteral("Write report"), 90);
    const ScheduledBlockRef today = ArchHarness::block(id, berlin(2025, 3, 10, 14), 3600);
    const ScheduledBlockRef tomorrow = ArchHarness::block(id, berlin(2025, 3, 11, 9), 1800);
    arch.setGhostBlocks({today, tomorrow});
    arch.sealedSchedules[berlin(2025, 3, 10)] = {today};
    arch.sealedSchedules[berlin(2025, 3, 11)] = {tomorrow};
    arch.lockTasks({id}, berlin(2025, 3, 11));
    // Counted after the set-up, so the later comparison sees only requests made since the
    // completion.
    const int requests = h.planner->requests;

    EXPECT_EQ(arch.preferredPendingBlock(id), today);
    arch.completeTask(live(id));

    const QByteArray ics = icsOf(id);
    EXPECT_TRUE(ics.contains("STATUS:COMPLETED")) << ics.constData();
    // The leading newline ties the match to the start of a line, where the property with the
    // completion time stands.
    EXPECT_TRUE(ics.contains("\nCOMPLETED:")) << ics.constData();
    EXPECT_FALSE(plans(id));
    ASSERT_EQ(arch.completedHistory().size(), 1u);
    const HistoryEntry& entry = arch.completedHistory().front();
    EXPECT_EQ(entry.title, QStringLiteral("Write report"));
    EXPECT_EQ(entry.taskID, id);
    // 3600 seconds for today plus 1800 for tomorrow.
    EXPECT_EQ(entry.durationSeconds, 5400.0) << "the planned time of every block taken out";
    EXPECT_TRUE(today->isCompleted && tomorrow->isCompleted);
    // Both blocks are marked completed, but tomorrow's does not count as work completed today.
    EXPECT_EQ(arch.completedTodayBlocks(), std::vector<ScheduledBlockRef>{today});
    EXPECT_FALSE(arch.lockedDay(id));
    // Completing lifts the lock, yet a date stays on record under the task's id: 11 March, the day
    // of both the lock and the later block.
    EXPECT_EQ(h.defaults.dictionary(QString::fromLatin1(MirnArch::doneTiesKey))->value(id).toString(), QStringLiteral("2025-03-11"));
    EXPECT_TRUE(sittings().empty()) << "the block had not begun";

    // Regenerations are spaced out, so the request can be expected only after this interval has
    // passed.
    settle(MirnArch::kRegenerationSpacing);
    EXPECT_GT(h.planner->requests, requests) << "tomorrow's block asks for a regeneration";
    // Holds if the task has left the list as well as if it is still there and completed.
    EXPECT_FALSE(findTask(arch.unifiedTasks(), id) && !live(id).isCompleted());
}

// Denying access makes the save fail. The task is tried with a block and then without one, as both
// ways of completing must stop at the failed save and leave the lock and the history alone.
TEST_F(CompletionTest, ARefusedWriteLeavesTheTaskOpenPlannedAndLockedAndSaysSo)
{
    const QString id = capture(QStringLiteral("Write report"));
    const ScheduledBlockRef block = ArchHarness::block(id, berlin(2025, 3, 10, 14), 1800);
    arch.setGhostBlocks({block});
    arch.lockTasks({id}, berlin(2025, 3, 10));

    for (const bool withBlock : {true, false}) {
        SCOPED_TRACE(withBlock ? "block" : "no block");
        if (!withBlock)
            arch.setGhostBlocks({});
        h.store->setAuthorizationStatus(platform::EntityType::reminder, platform::AuthorizationStatus::denied);
        arch.completeTask(live(id));
        EXPECT_TRUE(arch.showEventKitWriteFailedToast());
        EXPECT_EQ(arch.writeFailureToastMessage(), QString::fromLatin1(MirnArch::kWriteFailureMessage));
        EXPECT_FALSE(live(id).isCompleted());
        EXPECT_TRUE(arch.completedHistory().empty());
        // The second pass emptied the plan itself, so the expected value is simply whether the
        // block was laid in.
        EXPECT_EQ(plans(id), withBlock);
        EXPECT_FALSE(block->isCompleted);
        EXPECT_EQ(arch.lockedDay(id), berlin(2025, 3, 10));
        // Access returns before the store is read, so the next two checks look at what it really
        // holds; the next pass denies it again.
        h.store->setAuthorizationStatus(platform::EntityType::reminder, platform::AuthorizationStatus::fullAccess);
        EXPECT_FALSE(h.store->reminder(id)->isCompleted);
        EXPECT_FALSE(icsOf(id).contains("STATUS:COMPLETED"));
    }
}

// With no block there is no planned time to report, so the history falls back on the estimate, but
// only on one the person gave: set by hand, or with the source "explicit". 45 minutes become 2700
// seconds, while an inferred estimate leaves the duration empty.
TEST_F(CompletionTest, ATaskWithoutABlockCarriesOnlyAnEstimateThePersonGave)
{
    struct Case {
        bool userSet;
        std::optional<QString> source;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {true, std::nullopt, 2700.0},
        {false, QStringLiteral("explicit"), 2700.0},
        {false, QStringLiteral("inferred"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.value_or(QStringLiteral("set by hand")).toStdString());
        const QString id = capture(QStringLiteral("Call the bank"), 45);
        arch.dropTaskFromSchedule(id);  // the block its capture laid in goes: a task without a block
        UnifiedTask task = live(id);
        task.meta()->setDurationUserSet(c.userSet);
        task.meta()->setDurationSource(c.source);
        arch.completeTask(task);
        EXPECT_TRUE(icsOf(id).contains("STATUS:COMPLETED"));
        ASSERT_FALSE(arch.completedHistory().empty());
        // The newest entry stands at the front, so each pass finds its own completion there.
        EXPECT_EQ(arch.completedHistory().front().taskID, id);
        EXPECT_EQ(arch.completedHistory().front().durationSeconds, c.expected);
    }
}

// Fixes the order of choice with the clock on 10 March: open blocks from today on come first,
// earliest start first, then worked blocks of past days, oldest first. The id belongs to no
// captured task, so the choice rests on the blocks alone.
TEST_F(CompletionTest, TheBlockToCompletePrefersTodayAndLaterThenThePastOldestFirst)
{
    const QString id = QStringLiteral("task");
    const auto at = [&id](int day, int hour, double progress = 0.0) {
        ScheduledBlockRef block = ArchHarness::block(id, berlin(2025, 3, day, hour), 1800);
        block->timerProgressLogged = progress;
        return block;
    };
    const ScheduledBlockRef twin1 = at(10, 15);
    const ScheduledBlockRef twin2 = at(10, 15);
    // Ids are created anew on each run, so the test works out which twin must win. It compares the
    // ids the way the rule does, as upper-case text without braces.
    const ScheduledBlockRef smaller =
        twin1->id().toString(QUuid::WithoutBraces).toUpper() < twin2->id().toString(QUuid::WithoutBraces).toUpper() ? twin1 : twin2;
    ScheduledBlockRef done = at(10, 9);
    done->isCompleted = true;
    struct Case {
        const char* name;
        std::vector<ScheduledBlockRef> blocks;
        std::size_t expected;
    };
    // Most rows expect the second block, so simply taking the first in the list would fail.
    const std::vector<Case> cases = {
        {"untouched yesterday loses to tomorrow", {at(9, 9), at(11, 9)}, 1},
        {"today before tomorrow, whatever the order", {at(11, 9), at(10, 14)}, 1},
        {"worked past days: the oldest", {at(9, 9, 60), at(8, 9, 60)}, 1},
        {"a worked past day after today", {at(9, 9, 60), at(12, 9)}, 1},
        {"completed blocks do not count", {done, at(10, 16)}, 1},
        {"same start: the smaller id text", {twin1, twin2}, twin1 == smaller ? 0u : 1u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        arch.setGhostBlocks(c.blocks);
        EXPECT_EQ(arch.preferredPendingBlock(id), c.blocks[c.expected]);
    }
    arch.setGhostBlocks({});
    EXPECT_FALSE(arch.preferredPendingBlock(id));
}

// The block is the task's only one, so finishing it finishes the task. The figures come from the
// measured 1500 seconds, not from the 1800 planned.
TEST_F(CompletionTest, TimerCompletionOfTheLastBlockCompletesTheTask)
{
    const QString id = capture(QStringLiteral("Write report"), 30);
    const ScheduledBlockRef block = ArchHarness::block(id, berlin(2025, 3, 10, 9, 40), 1800);
    arch.setGhostBlocks({block});
    live(id).meta()->setIntention(QStringLiteral("Finish before lunch"));
    live(id).meta()->setTaskCategoryRaw(QStringLiteral("deepWork"));
    timeBlock(block, 1500);
    // The application in front is counted for the task's category by the shared focus signal manager.
    arch.frontmostBundleID = [] { return std::optional<QString>(QStringLiteral("org.example.Writer")); };
    FocusSignalManager& signal = FocusSignalManager::shared();
    // The manager is shared by the whole process. Switching it off empties its map, so the count
    // of 1 below can come only from this completion; it is switched off again afterwards to leave
    // nothing behind for other tests.
    signal.setAutomationEnabled(false);  // starts from an empty map
    signal.setAutomationEnabled(true);

    arch.completeFromTimer();

    EXPECT_EQ(signal.appCategoryMap().at(QStringLiteral("deepWork")).at(QStringLiteral("org.example.Writer")), 1);
    signal.setAutomationEnabled(false);

    EXPECT_TRUE(icsOf(id).contains("STATUS:COMPLETED"));
    EXPECT_FALSE(plans(id));
    EXPECT_FALSE(arch.activeTimerBlock());
    EXPECT_FALSE(arch.focusSession);
    // The stored snapshot has to go together with the session, or a finished timer would still be
    // on record.
    EXPECT_FALSE(h.defaults.data(QString::fromLatin1(MirnArch::focusSnapshotKey)));
    EXPECT_EQ(arch.intentionAffirmationText(), QStringLiteral("You followed through."));
    ASSERT_EQ(arch.completedHistory().size(), 1u);
    EXPECT_EQ(arch.completedHistory().front().durationSeconds, 1500.0);
    EXPECT_EQ(block->timerProgressLogged, 1500.0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events.front().eventType, QStringLiteral("complete"));
    EXPECT_EQ(events.front().durationAtEvent, 1500.0);
    const auto records = sittings();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.front()->outcomeRaw(), QStringLiteral("completedTask"));
    EXPECT_EQ(records.front()->provenanceRaw(), QStringLiteral("measured"));
    EXPECT_EQ(live(id).meta()->lastActualDuration(), 1500.0);
    // 1500 seconds are 25 minutes. The title is masked in the log line.
    EXPECT_TRUE(log.contains(QStringLiteral("now complete: <private>, 25m actual")));
}

// With another block still planned, finishing the timed one leaves the task open and writes no
// completion. A session counts from half the planned time: 900 of 1800 seconds gives one session
// and 900 seconds, 899 gives neither.
TEST_F(CompletionTest, TimerCompletionOfAnEarlierBlockCountsThePortionFromHalfThePlan)
{
    struct Case {
        double elapsed;
        qint64 sessions;
        double seconds;
    };
    for (const Case& c : {Case{900, 1, 900}, Case{899, 0, 0}}) {
        SCOPED_TRACE(c.elapsed);
        const QString id = capture(QStringLiteral("Thesis"), 60);
        const ScheduledBlockRef first = ArchHarness::block(id, berlin(2025, 3, 10, 9, 45), 1800);
        const ScheduledBlockRef second = ArchHarness::block(id, berlin(2025, 3, 10, 15), 1800);
        arch.setGhostBlocks({first, second});
        timeBlock(first, c.elapsed);
        // The fixture's list lives through both passes, so it is emptied to count this pass's
        // events alone.
        events.clear();

        arch.completeFromTimer();

        const UnifiedTask task = live(id);
        EXPECT_FALSE(task.isCompleted());
        EXPECT_FALSE(icsOf(id).contains("STATUS:COMPLETED"));
        EXPECT_EQ(task.meta()->portionCompletedSessions(), c.sessions);
        EXPECT_EQ(task.meta()->portionCompletedSeconds(), c.seconds);
        EXPECT_TRUE(std::none_of(arch.ghostBlocks().begin(), arch.ghostBlocks().end(),
                                 [&first](const ScheduledBlockRef& b) { return b->id() == first->id(); }));
        EXPECT_TRUE(plans(id)) << "the second block stays";
        EXPECT_TRUE(first->isCompleted);
        EXPECT_FALSE(arch.activeTimerBlock());
        // The history shows the time spent even when it falls short of half and adds nothing to
        // the portion.
        EXPECT_EQ(arch.completedHistory().front().durationSeconds, c.elapsed);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_NE(sittings().back()->outcomeRaw(), QStringLiteral("completedTask"));
    }
}

// This is the last block, so the reminder has to be written, and the write is refused. The timer
// must survive with its session and no time may be credited, or a second attempt would count the
// same 1200 seconds twice.
TEST_F(CompletionTest, ARefusedWriteOnTheLastTimedBlockKeepsTheTimerAndCreditsNothing)
{
    const QString id = capture(QStringLiteral("Write report"), 30);
    const ScheduledBlockRef block = ArchHarness::block(id, berlin(2025, 3, 10, 9, 40), 1800);
    arch.setGhostBlocks({block});
    timeBlock(block, 1200);
    // Read before the attempt, so the later comparison does not depend on what a captured task
    // starts with.
    const double logged = live(id).meta()->loggedSeconds();
    h.store->setAuthorizationStatus(platform::EntityType::reminder, platform::AuthorizationStatus::denied);

    arch.completeFromTimer();

    EXPECT_TRUE(arch.showEventKitWriteFailedToast());
    EXPECT_EQ(arch.activeTimerBlock(), block);
    EXPECT_TRUE(arch.focusSession);
    EXPECT_FALSE(live(id).isCompleted());
    EXPECT_FALSE(block->isCompleted);
    EXPECT_EQ(block->timerProgressLogged, 0.0);
    EXPECT_EQ(live(id).meta()->loggedSeconds(), logged);
    EXPECT_TRUE(plans(id));
    EXPECT_TRUE(arch.completedHistory().empty());
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(sittings().empty());
}

// A ticked-off task gets one sitting: a measured one if the timer runs on it, an inferred one if
// its block had already begun. A timer running on a different task is left alone.
TEST_F(CompletionTest, TicksDoneWhileTheTimerRunsOnTheTaskKeepOnlyTheMeasuredSitting)
{
    const QString id = capture(QStringLiteral("Write report"), 60);
    const QString other = capture(QStringLiteral("Other"), 60);
    const ScheduledBlockRef begun = ArchHarness::block(id, berlin(2025, 3, 10, 9), 1800);
    const ScheduledBlockRef elsewhere = ArchHarness::block(other, berlin(2025, 3, 10, 9, 30), 1800);
    arch.setGhostBlocks({begun, elsewhere});

    // The timer on another task keeps running; the begun block gets an inferred sitting.
    timeBlock(elsewhere, 600);
    arch.completeTask(live(id));
    EXPECT_EQ(arch.activeTimerBlock(), elsewhere);
    ASSERT_EQ(sittings().size(), 1u);
    EXPECT_EQ(sittings().front()->provenanceRaw(), QStringLiteral("inferred"));
    // An inferred sitting runs from the planned start to now, not for the planned length. At 10:00
    // a block planned for 09:00 gives 3600 seconds, although it was planned for 1800.
    EXPECT_EQ(sittings().front()->wallSeconds(), h.clock.now() - begun->scheduledTime());

    // The timer on the task itself: its measured sitting is the only one.
    timeBlock(elsewhere, 600);
    arch.completeTask(live(other));
    EXPECT_FALSE(arch.activeTimerBlock());
    ASSERT_EQ(sittings().size(), 2u);
    // Kept in a variable because each call to sittings() returns a new vector, and the iterators
    // compared below must belong to the same one. The search goes by task id, so the order of the
    // records does not matter.
    const auto records = sittings();
    const auto measured = std::find_if(records.begin(), records.end(),
                                       [&other](const auto& r) { return r->taskID() == other; });
    ASSERT_NE(measured, records.end());
    EXPECT_EQ((*measured)->provenanceRaw(), QStringLiteral("measured"));
    EXPECT_EQ((*measured)->outcomeRaw(), QStringLiteral("completedTask"));
    EXPECT_EQ(elsewhere->timerProgressLogged, 600.0);
    EXPECT_EQ(live(other).meta()->lastActualDuration(), 600.0);
}

// Stopping partway ends the timed block but neither the task nor its later block. All elapsed time
// is logged, while the portion grows only from 300 seconds on, and the session count stays at
// zero.
TEST_F(CompletionTest, PartialCompletionEndsTheTimerAndKeepsTheRestPlanned)
{
    struct Case {
        double elapsed;
        const char* suffix;
        double portion;
    };
    // Minutes in the suffix are rounded down: 150 seconds read 2m, 299 read 4m and 1530 read 25m.
    // At 50 seconds there is no full minute and the title stays bare.
    const Case cases[] = {{50, "", 0}, {150, " \u00B7 2m partial", 0}, {299, " \u00B7 4m partial", 0}, {300, " \u00B7 5m partial", 300}, {1530, " \u00B7 25m partial", 1530}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elapsed);
        const QString id = capture(QStringLiteral("Thesis"), 120);
        const ScheduledBlockRef timed = ArchHarness::block(id, berlin(2025, 3, 10, 9, 30), 1800);
        const ScheduledBlockRef later = ArchHarness::block(id, berlin(2025, 3, 10, 15), 1800);
        arch.setGhostBlocks({timed, later});
        const std::size_t sittingsBefore = sittings().size();
        timeBlock(timed, c.elapsed);

        arch.completePartial();

        EXPECT_FALSE(arch.activeTimerBlock());
        EXPECT_FALSE(live(id).isCompleted());
        EXPECT_EQ(arch.ghostBlocks(), std::vector<ScheduledBlockRef>{later});
        EXPECT_TRUE(timed->isCompleted);
        // Short work is logged too: 50 seconds appear here although they add nothing to the
        // portion.
        EXPECT_EQ(live(id).meta()->loggedSeconds(), c.elapsed);
        EXPECT_EQ(live(id).meta()->portionCompletedSeconds(), c.portion);
        EXPECT_EQ(live(id).meta()->portionCompletedSessions(), 0);
        // The suffix holds a middle dot outside ASCII, so it is decoded explicitly as UTF-8.
        EXPECT_EQ(arch.completedHistory().front().title, QStringLiteral("Thesis") + QString::fromUtf8(c.suffix));
        EXPECT_EQ(arch.completedHistory().front().durationSeconds, c.elapsed);
        ASSERT_EQ(sittings().size(), sittingsBefore + 1);
    }
    EXPECT_TRUE(events.empty()) << "partial work writes no activity row";

    // A practice block: no done work on the task, no sitting.
    const QString id = capture(QStringLiteral("Piano"), 30);
    ScheduledBlockRef practice = ArchHarness::block(id, berlin(2025, 3, 10, 9, 30), 1800);
    practice->isHabitBlock = true;
    arch.setGhostBlocks({practice});
    const std::size_t sittingsBefore = sittings().size();
    timeBlock(practice, 900);
    arch.completePartial();
    EXPECT_EQ(live(id).meta()->portionCompletedSeconds(), 0.0);
    EXPECT_EQ(sittings().size(), sittingsBefore);
    arch.completePartial();  // no timer: nothing
    // Five entries from the table and one from the practice block; the call without a timer added
    // none.
    EXPECT_EQ(arch.completedHistory().size(), 6u);
}

// A second block is planned here as well, but it belongs to next week's occurrence, so it does not
// keep this one open. Completing moves the due date from 10 to 17 March and clears the done work,
// which counted for the occurrence just finished.
TEST_F(CompletionTest, ARepeatingTaskCompletedFromTheTimerEndsOnlyThisOccurrence)
{
    const QString id = capture(QStringLiteral("Weekly review"), 30);
    makeWeekly(id, berlin(2025, 3, 10));
    // makeWeekly wrote to the store only; these calls bring the repeat rule into the task list, as
    // the check after them confirms.
    h.calendarManager->fetchReminders();
    arch.fetchUnifiedTasks();
    settle();
    ASSERT_TRUE(live(id).reminder()->hasRecurrenceRules());
    const double stamp = berlin(2025, 3, 10).timeIntervalSince1970();
    live(id).meta()->setPortionCompletedSeconds(600);
    live(id).meta()->setPortionCompletedSessions(1);
    // The map ties each task's done work to the start of the day its occurrence is due. The entry
    // for the other task is there to show that only the completed one is removed.
    h.defaults.set(QString::fromLatin1(MirnArch::kDoneWorkOccurrenceKey), QVariantMap{{id, stamp}, {QStringLiteral("other"), 1.0}});

    const ScheduledBlockRef thisWeek = ArchHarness::block(id, berlin(2025, 3, 10, 9, 40), 1800);
    const ScheduledBlockRef nextWeek = ArchHarness::block(id, berlin(2025, 3, 17, 9), 1800);
    arch.setGhostBlocks({thisWeek, nextWeek});
    timeBlock(thisWeek, 1200);

    arch.completeFromTimer();

    // The series moves on to next week's occurrence and stays open.
    EXPECT_TRUE(icsOf(id).contains("DUE;VALUE=DATE:20250317")) << icsOf(id).constData();
    EXPECT_TRUE(icsOf(id).contains("STATUS:NEEDS-ACTION"));
    EXPECT_EQ(arch.ghostBlocks(), std::vector<ScheduledBlockRef>{nextWeek});
    EXPECT_EQ(live(id).meta()->portionCompletedSeconds(), 0.0);
    EXPECT_EQ(live(id).meta()->portionCompletedSessions(), 0);
    EXPECT_EQ(h.defaults.dictionary(QString::fromLatin1(MirnArch::kDoneWorkOccurrenceKey)),
              (QVariantMap{{QStringLiteral("other"), 1.0}}));
}

// Done work is reset only if the stored occurrence lies before the current one. An equal or later
// entry keeps both the work and the entry, a missing entry is filled in with the current
// occurrence, and a task that does not repeat gets none.
TEST_F(CompletionTest, ALoadResetsDoneWorkOnlyWhenTheOccurrenceMovedOn)
{
    const QString key = QString::fromLatin1(MirnArch::kDoneWorkOccurrenceKey);
    // The task is due on 12 March, and its occurrence is identified by that day's midnight in
    // Berlin, in seconds since 1970.
    const double stamp = berlin(2025, 3, 12).timeIntervalSince1970();
    struct Case {
        const char* name;
        std::optional<double> entry;
        bool repeating;
        double secondsAfter;
        std::optional<double> entryAfter;
        bool logged;
    };
    const Case cases[] = {
        {"entry of this occurrence", stamp, true, 1800, stamp, false},
        {"entry of an earlier occurrence", stamp - 7 * 86400, true, 0, std::nullopt, true},
        {"no entry yet", std::nullopt, true, 1800, stamp, false},
        {"entry of a later occurrence", stamp + 86400, true, 1800, stamp + 86400, false},
        {"not repeating", std::nullopt, false, 1800, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Created anew for each row, so a log line from an earlier row cannot satisfy this one.
        platform::LogCapture capture;
        auto reminder = std::make_shared<platform::Reminder>();
        reminder->calendarItemIdentifier = QStringLiteral("r");
        platform::DueDateComponents due;
        due.components.year = 2025;
        due.components.month = 3;
        due.components.day = 12;
        reminder->dueDateComponents = due;
        if (c.repeating)
            reminder->recurrenceRules = {MirnArch::recurrenceRule(RecurrenceKind::weekly())};
        auto meta = std::make_shared<TaskMeta>(QStringLiteral("r"), 1800.0, false, QString());
        meta->setPortionCompletedSeconds(1800);
        meta->setPortionCompletedSessions(2);
        h.defaults.remove(key);
        if (c.entry)
            h.defaults.set(key, QVariantMap{{QStringLiteral("r"), *c.entry}});
        arch.setUnifiedTasks({UnifiedTask(reminder, meta)});

        arch.resetMovedOnOccurrences();

        EXPECT_EQ(meta->portionCompletedSeconds(), c.secondsAfter);
        // Seconds and sessions go together: both are kept or both are cleared.
        EXPECT_EQ(meta->portionCompletedSessions(), c.secondsAfter > 0 ? 2 : 0);
        const std::optional<QVariantMap> map = h.defaults.dictionary(key);
        // A missing map and a map without this task's entry both read as no value.
        EXPECT_EQ(map && map->contains(QStringLiteral("r")) ? std::optional<double>(map->value(QStringLiteral("r")).toDouble()) : std::nullopt,
                  c.entryAfter);
        EXPECT_EQ(capture.contains(QStringLiteral("done-work: reset 1 repeating task(s) whose occurrence moved on")), c.logged);
    }

    // Before work is added: nothing is reset without a stored map, and the entry moves on after it.
    arch.setUnifiedTasks({});
    h.defaults.remove(key);
    auto reminder = std::make_shared<platform::Reminder>();
    reminder->calendarItemIdentifier = QStringLiteral("r");
    platform::DueDateComponents due;
    due.components.year = 2025;
    due.components.month = 3;
    due.components.day = 12;
    reminder->dueDateComponents = due;
    reminder->recurrenceRules = {MirnArch::recurrenceRule(RecurrenceKind::weekly())};
    auto meta = std::make_shared<TaskMeta>(QStringLiteral("r"), 1800.0, false, QString());
    meta->setPortionCompletedSeconds(900);
    arch.setUnifiedTasks({UnifiedTask(reminder, meta)});
    // With no map stored there is nothing to compare with, so the 900 seconds must stay.
    arch.resetDoneWorkIfOccurrenceMovedOn(QStringLiteral("r"));
    EXPECT_EQ(meta->portionCompletedSeconds(), 900.0);
    // One week before 12 March is an earlier occurrence, so this time the work is dropped.
    h.defaults.set(key, QVariantMap{{QStringLiteral("r"), stamp - 86400 * 7}});
    arch.resetDoneWorkIfOccurrenceMovedOn(QStringLiteral("r"));
    EXPECT_EQ(meta->portionCompletedSeconds(), 0.0);
    // After work is credited the entry has to name the current occurrence, or the next check would
    // take the new work for last week's and clear it.
    arch.recordDoneWorkOccurrence(QStringLiteral("r"));
    EXPECT_EQ(h.defaults.dictionary(key)->value(QStringLiteral("r")).toDouble(), stamp);
}

// Tries the same task object twice, first refused and then allowed. The refusal must therefore
// leave the reminder open in memory too, with its lock in place and no sample learned, so that the
// second try starts from an unchanged state.
TEST_F(CompletionTest, MarkingDoneLearnsTheDurationAndARefusalLeavesNoMark)
{
    const QString id = capture(QStringLiteral("Write report"), 20);
    arch.lockTasks({id}, berlin(2025, 3, 11));
    UnifiedTask task = live(id);

    h.store->setAuthorizationStatus(platform::EntityType::reminder, platform::AuthorizationStatus::denied);
    EXPECT_FALSE(arch.markReminderCompleted(*task.reminder(), task.meta(), 600));
    EXPECT_FALSE(task.isCompleted());
    EXPECT_EQ(arch.lockedDay(id), berlin(2025, 3, 11));
    EXPECT_TRUE(task.meta()->completionHistory().empty());
    EXPECT_TRUE(h.calendarManager->justCompletedToday().empty());

    h.store->setAuthorizationStatus(platform::EntityType::reminder, platform::AuthorizationStatus::fullAccess);
    h.clock.advance(1.0);
    EXPECT_TRUE(arch.markReminderCompleted(*task.reminder(), task.meta(), 600));
    EXPECT_TRUE(icsOf(id).contains("STATUS:COMPLETED"));
    EXPECT_EQ(h.calendarManager->justCompletedToday().size(), 1u);
    EXPECT_FALSE(arch.lockedDay(id));
    EXPECT_EQ(task.meta()->lastActualDuration(), 600.0);
    EXPECT_EQ(task.meta()->completionHistory(), std::vector<double>{600.0});
    // The task was estimated at 20 minutes, 1200 seconds, and took 600, a ratio of 0.5. The bias
    // keeps 70 percent of its old value, 1.0, and takes 30 percent from the ratio, which gives
    // 0.85.
    EXPECT_DOUBLE_EQ(task.meta()->learningBias(), 0.7 + 0.3 * 0.5);
    // Read before settling, because the refresh follows the completion and is not part of the call
    // itself.
    const platform::Date before = arch.lastScheduleRefresh;
    settle();
    EXPECT_GT(arch.lastScheduleRefresh, before) << "the task list is refreshed afterwards";
}

// After a timed completion the next task is considered for pulling only if the posture allows it
// and a required task is still open. The other block waits at 15:00, hours away, so the length of
// the gap does not decide any row.
TEST_F(CompletionTest, TheTimersCompletionConsidersPullingTheNextTaskOnlyWhileRequiredWorkIsOpen)
{
    struct Case {
        AssistantPosture posture;
        bool otherRequired;
        bool considered;
    };
    const Case cases[] = {
        {AssistantPosture::suggest, true, true},
        {AssistantPosture::holdStill, true, false},
        {AssistantPosture::suggest, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << toRaw(c.posture).toStdString() << (c.otherRequired ? " required" : " optional"));
        const QString id = capture(QStringLiteral("Write report"));
        const QString other = capture(QStringLiteral("Call Anna"));
        const ScheduledBlockRef block = ArchHarness::block(id, berlin(2025, 3, 10, 9, 40), 1800);
        arch.setGhostBlocks({block, ArchHarness::block(other, berlin(2025, 3, 10, 15), 1800)});
        // Only the other task is ever named as required, so an empty set means that no required
        // work is open.
        arch.setMustDoTaskIDs(c.otherRequired ? std::set<QString>{other} : std::set<QString>{});
        h.preferences.assistantPosture = c.posture;
        // A pass that considered a task leaves its id behind, so it is cleared to keep it from
        // counting for the next one.
        arch.setSettlingConsideredTaskID(std::nullopt);
        timeBlock(block, 1200);

        arch.completeFromTimer();

        EXPECT_EQ(arch.settlingConsideredTaskID() == other, c.considered);
    }
}

// The completion itself is written and the lock lifted as for other tasks, but the learning is
// skipped. Nothing beyond the title marks the task as rest in this test, so the wording of the
// title matters.
TEST_F(CompletionTest, ARestItemIsMarkedDoneButTeachesNothingAboutDurations)
{
    const QString id = capture(QStringLiteral("Walk the dog"), 30);
    arch.lockTasks({id}, berlin(2025, 3, 11));
    UnifiedTask task = live(id);
    // Adds up the samples of all three load levels over all profiles, so a sample learned at any
    // level would change the total.
    const auto samples = [this] {
        qint64 total = 0;
        for (const auto& profile : context->fetch<PersonalSpeedProfile>())
            total += profile->highLoadSamples() + profile->medLoadSamples() + profile->lowLoadSamples();
        return total;
    };
    const qint64 samplesBefore = samples();

    EXPECT_TRUE(arch.markReminderCompleted(*task.reminder(), task.meta(), 1200));

    EXPECT_TRUE(icsOf(id).contains("STATUS:COMPLETED"));
    EXPECT_FALSE(arch.lockedDay(id));
    EXPECT_FALSE(task.meta()->lastActualDuration());
    EXPECT_TRUE(task.meta()->completionHistory().empty());
    // Had it been learned from, 1200 seconds against an estimate of 1800 would have brought the
    // bias down to 0.9.
    EXPECT_EQ(task.meta()->learningBias(), 1.0);
    EXPECT_EQ(samples(), samplesBefore);
}
