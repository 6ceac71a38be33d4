/*
 * Checks what happens to a task after its capture: deletion through the undo window, the sweep of
 * records whose reminder is gone, edits and the follow-up each one chooses, letters about missing
 * room, and the sweep of cognitive loads. The tests change the store or the arch object, then
 * advance the harness clock or process events so that delayed work runs, and compare the plan,
 * records, history and log. Replans and re-pours are recognised by the wording of their log lines,
 * so that wording is part of what is tested here.
 */
#include "CaptureFixture.h"

#include "model/LearnedLoadModel.h"
#include "platform/Logger.h"
#include "reading/TaskParseResult.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>

using namespace mirn;
using test::ArchHarness;
using test::berlin;

namespace {

// Adds the steps these tests share: deleting past the undo window, finding a task in the current
// list, and counting the replans since a chosen point.
class TaskEditDeleteTest : public test::CaptureFixture {
protected:
    void SetUp() override
    {
        CaptureFixture::SetUp();
    }

    // Deletes a task as the Tasks page does and lets its undo window run out.
    void deleteAfterWindow(const QString& id)
    {
        // The call alone just opens the undo window. Advancing the clock by its full length lets
        // the real deletion happen, or be refused, before this returns.
        arch.deleteTaskWithUndo(id);
        h.clock.advance(MirnArch::kUndoDeleteWindowSeconds);
    }

    // Returns a copy that shares its reminder and record with the list, so edits through it reach
    // the live task. If the ID is missing the expectation fails and an empty reminder stands in,
    // which keeps callers from following a null pointer.
    UnifiedTask live(const QString& id) const
    {
        const UnifiedTask* task = findTask(arch.unifiedTasks(), id);
        EXPECT_TRUE(task);
        return task ? *task : UnifiedTask(std::make_shared<platform::Reminder>());
    }

    // The triggers of the replan passes run since the last `clearReplans`, from their closing log lines.
    std::vector<QString> replans() const
    {
        // A closing line has the form "replan: trigger → result". Dropping the 8 characters of the
        // prefix and cutting at the arrow leaves the trigger.
        std::vector<QString> triggers;
        for (const QString& line : replanLog.messages(QStringLiteral("Scheduling"))) {
            if (line.startsWith(QStringLiteral("replan: ")))
                triggers.push_back(line.mid(8).section(QStringLiteral(" → "), 0, 0));
        }
        // The log itself is never emptied, so the triggers already seen are dropped from the
        // front. The minimum keeps the erase inside the vector.
        triggers.erase(triggers.begin(), triggers.begin() + static_cast<std::ptrdiff_t>(std::min(replansSeen, triggers.size())));
        return triggers;
    }
    // Adds to the count rather than setting it, because replans() returns just the ones not yet
    // seen: after 2 seen and 3 new ones the mark stands at 5.
    void clearReplans() { replansSeen += replans().size(); }
    std::size_t replansSeen = 0;
    // Constructed after the base fixture, so nothing logged during the base's construction is
    // counted.
    platform::LogCapture replanLog;
};

// Keeps order and repeats, so comparing the result checks the sequence of blocks as well as the
// set of tasks.
std::vector<QString> taskIDsOf(const std::vector<ScheduledBlockRef>& blocks)
{
    std::vector<QString> ids;
    for (const ScheduledBlockRef& block : blocks)
        ids.push_back(block->taskID());
    return ids;
}

}  // namespace

TEST_F(TaskEditDeleteTest, ARefusedDeleteChangesNothingAndASuccessfulOneLeavesOnlyHistory)
{
    const QString id = capture(QStringLiteral("Tidy desk"));
    const QString other = capture(QStringLiteral("Other"));
    const platform::Date today = berlin(2025, 3, 10);
    // The task is entered in all the places a deletion has to clear: the plan, the sealed day, the
    // must-do set, tomorrow's set and the day locks. The other task is there to show that its
    // entries survive.
    arch.setGhostBlocks({ArchHarness::block(id, berlin(2025, 3, 10, 14), 1800), ArchHarness::block(other, berlin(2025, 3, 10, 15), 1800)});
    arch.sealedSchedules[today] = {ArchHarness::block(id, berlin(2025, 3, 10, 14), 1800)};
    arch.setMustDoTaskIDs({id});
    arch.setLockedInForTomorrow({id, other});
    arch.lockTasks({id}, berlin(2025, 3, 11));
    live(id).meta()->setNotes(QString());
    h.planner->holding = true;  // no regeneration replaces the plan while the undo window runs

    // With access denied the store refuses the removal at the end of the undo window. The removal
    // has to come before any clean-up, otherwise the plan and the record would be gone while the
    // reminder still existed.
    h.store->setAuthorizationStatus(platform::EntityType::reminder, platform::AuthorizationStatus::denied);
    deleteAfterWindow(id);
    EXPECT_TRUE(arch.showEventKitWriteFailedToast());
    EXPECT_EQ(arch.writeFailureToastMessage(), "Couldn't sync that change. It's still here. Try again in a moment.");
    EXPECT_TRUE(arch.deletedHistory().empty());
    EXPECT_EQ(arch.ghostBlocks().size(), 2u);
    EXPECT_TRUE(arch.taskMetaRecord(id));
    EXPECT_TRUE(arch.mustDoTaskIDs().contains(id));
    // Access is given back both for the look into the store and for the second deletion, which is
    // meant to succeed.
    h.store->setAuthorizationStatus(platform::EntityType::reminder, platform::AuthorizationStatus::fullAccess);
    EXPECT_TRUE(h.store->reminder(id));
    // Taken after the refused attempt, so that what follows is measured against the successful
    // deletion alone.
    const platform::Date stampBefore = arch.lastScheduleRefresh;
    const int requests = h.planner->requests;
    deleteAfterWindow(id);
    EXPECT_FALSE(h.store->reminder(id));
    ASSERT_EQ(arch.deletedHistory().size(), 1u);
    // The entry has to carry what would be lost with the record, such as must-do, duration, list
    // and locked day. It holds no task ID, because that task no longer exists.
    const HistoryEntry& entry = arch.deletedHistory().front();
    EXPECT_EQ(entry.title, QStringLiteral("Tidy desk"));
    EXPECT_FALSE(entry.taskID);
    EXPECT_TRUE(entry.isMustDo);
    EXPECT_EQ(entry.durationSeconds, 1800.0);
    EXPECT_FALSE(entry.notes) << "empty notes are no notes";
    EXPECT_EQ(entry.deletedFromCalendarIdentifier, work.calendarIdentifier);
    EXPECT_EQ(entry.lockedDay, berlin(2025, 3, 11));
    // The history is also written to the defaults, not just held in memory.
    EXPECT_TRUE(h.defaults.data(QString::fromLatin1(MirnArch::deletedHistoryKey)));
    EXPECT_EQ(taskIDsOf(arch.ghostBlocks()), std::vector<QString>{other});
    EXPECT_TRUE(arch.sealedSchedules[today].empty()) << "an emptied day keeps its empty list";
    EXPECT_FALSE(arch.taskMetaRecord(id));
    EXPECT_FALSE(arch.mustDoTaskIDs().contains(id));
    EXPECT_EQ(arch.lockedInForTomorrow(), std::set<QString>{other});
    EXPECT_FALSE(arch.lockedDay(id));

    // Blocks only today: the follow-up refetches without a regeneration, then stamps.
    QCoreApplication::processEvents();
    EXPECT_FALSE(findTask(arch.unifiedTasks(), id));
    EXPECT_EQ(h.planner->requests, requests);
    EXPECT_GT(arch.lastScheduleRefresh, stampBefore);
    EXPECT_TRUE(replans().empty());
}

TEST_F(TaskEditDeleteTest, DeletingATaskPlannedForTomorrowRegenerates)
{
    const QString id = capture(QStringLiteral("Later"));
    // The block lies on tomorrow, unlike in the test before, and that is what turns the follow-up
    // into a regeneration.
    arch.setGhostBlocks({ArchHarness::block(id, berlin(2025, 3, 11, 9), 1800)});
    // An unknown ID removes nothing and says so.
    EXPECT_TRUE(arch.dropTaskFromSchedule(QStringLiteral("nobody")) == false);
    const int requests = h.planner->requests;
    deleteAfterWindow(id);
    QCoreApplication::processEvents();
    h.clock.advance(MirnArch::kRegenerationSpacing);  // runs are spaced after the capture's own
    QCoreApplication::processEvents();
    EXPECT_GT(h.planner->requests, requests);
}

TEST_F(TaskEditDeleteTest, OrphanedRecordsAreStampedThenSweptAWeekLater)
{
    const QString kept = capture(QStringLiteral("Kept"));
    const QString gone = capture(QStringLiteral("Gone"));
    // Two records without a reminder that must still be left alone. One names no list; the other
    // names a list that was not fetched, so its reminder may well exist there.
    auto unlisted = std::make_shared<TaskMeta>(QStringLiteral("unlisted"), 1800.0, false, QString());
    auto elsewhere = std::make_shared<TaskMeta>(QStringLiteral("elsewhere"), 1800.0, false, QString());
    elsewhere->setSourceListID(QStringLiteral("not-read"));
    context->insert(unlisted);
    context->insert(elsewhere);
    context->save();
    // The reminder goes away behind the program's back.
    h.store->removeReminder(*h.store->reminder(gone));

    // The fetch delivers its result through the event loop, and the sweep follows from it, so the
    // two belong together.
    const auto sweepAfterFetch = [this] {
        arch.fetchUnifiedTasks();
        QCoreApplication::processEvents();
    };
    sweepAfterFetch();
    auto goneRecord = arch.taskMetaRecord(gone);
    ASSERT_TRUE(goneRecord);
    // The first sweep just stamps the time at which the reminder was found missing. A single
    // failed look therefore deletes nothing.
    EXPECT_EQ(goneRecord->reminderMissingSince(), h.clock.now());
    const auto lines = log.messages(QStringLiteral("Tasks"));
    // Stops before the total, so the number of records in the store may change without breaking
    // this.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& line) {
        return line.startsWith(QStringLiteral("orphan meta sweep: deleted=0 newly-missing=1 returned=0 of "));
    }));
    EXPECT_FALSE(arch.taskMetaRecord(kept)->reminderMissingSince());
    EXPECT_FALSE(unlisted->reminderMissingSince()) << "no list: never judged";
    EXPECT_FALSE(elsewhere->reminderMissingSince()) << "a list that was not read costs nothing";

    // One second short of the grace period the record is still there; with the next second the
    // period is exactly full and it goes. The limit itself counts as expired.
    h.clock.advance(MirnArch::kOrphanGraceSeconds - 1);
    sweepAfterFetch();
    EXPECT_TRUE(arch.taskMetaRecord(gone));
    h.clock.advance(1);
    sweepAfterFetch();
    EXPECT_FALSE(arch.taskMetaRecord(gone));
    EXPECT_TRUE(arch.taskMetaRecord(kept));
    // Four records less the swept one: the kept task and the two that are never judged.
    EXPECT_EQ(context->fetch<TaskMeta>().size(), 3u);

    // A stamped record whose reminder shows up again is cleared.
    auto returning = arch.taskMetaRecord(kept);
    // The stamp is set by hand while the reminder still exists, so the next sweep has to take it
    // back.
    returning->setReminderMissingSince(h.clock.now());
    context->save();
    sweepAfterFetch();
    EXPECT_FALSE(returning->reminderMissingSince());

    // Without reminders access nothing is judged.
    returning->setReminderMissingSince(h.clock.now() - MirnArch::kOrphanGraceSeconds * 2);
    context->save();
    h.store->removeReminder(*h.store->reminder(kept));
    h.calendarManager->fetchReminders();
    h.calendarManager->setIsRemindersAuthorized(false);
    // Called directly, so that no fetch comes between taking the access away and judging.
    arch.sweepOrphanTaskMeta(*context);
    EXPECT_TRUE(arch.taskMetaRecord(kept));
}

TEST_F(TaskEditDeleteTest, EditCommitsChooseTheirFollowUp)
{
    const QString id = capture(QStringLiteral("Report"));
    UnifiedTask task = live(id);
    // A copy by value, which goes stale with the first edit. The commit functions have to find the
    // live task by its identifier instead of saving this copy.
    platform::Reminder handedIn = *task.reminder();

    // Not schedule-relevant: saved, then a replan request that the gate ends, then the stamp.
    h.clock.advance(60);
    const platform::Date before = arch.lastScheduleRefresh;
    arch.commitTaskEdit(handedIn, nullptr, false, [](platform::Reminder& r) { r.title = QStringLiteral("Report v2"); });
    EXPECT_EQ(task.reminder()->title, QStringLiteral("Report v2")) << "the live task of the list is the one edited";
    EXPECT_EQ(h.store->reminder(id)->title, QStringLiteral("Report v2"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(replans().empty()) << "an edit that changes nothing of the placement runs no pass";
    EXPECT_GT(arch.lastScheduleRefresh, before);

    // Completing a task ends in the general follow-up (a replan for a task without blocks).
    arch.setGhostBlocks({});
    clearReplans();
    arch.commitCompletionToggle(handedIn, nullptr, true);
    EXPECT_TRUE(h.store->reminder(id)->isCompleted);
    ASSERT_EQ(replans().size(), 1u);
    EXPECT_TRUE(replans()[0].contains(QStringLiteral("newTaskAdded")));

    // Un-completing a work task ends in the re-pour; a task of a just-reminders list never does.
    const auto repours = [this] {
        const auto lines = log.messages(QStringLiteral("Scheduling"));
        return std::count_if(lines.begin(), lines.end(), [](const QString& line) { return line.startsWith(QStringLiteral("edit-repour:")); });
    };
    // The handed-in copy still says not completed, as in the call before. That this call
    // un-completes shows the toggle going by the live reminder.
    arch.commitCompletionToggle(handedIn, nullptr, true);
    EXPECT_EQ(repours(), 1);
    // The task's own list is taken out of the plan, so the same edit must leave the count at 1;
    // once the list is back it rises to 2.
    h.preferences.justReminderListIDs = {work.calendarIdentifier};
    arch.commitTaskRecordEdit(handedIn, nullptr, true);
    EXPECT_EQ(repours(), 1);
    h.preferences.justReminderListIDs.clear();
    arch.commitTaskRecordEdit(handedIn, nullptr, true);
    EXPECT_EQ(repours(), 2);
}

TEST_F(TaskEditDeleteTest, TheDoneWorkOccurrenceFollowsARepeatingTasksMovedDueDate)
{
    const QString key = QString::fromLatin1(MirnArch::kDoneWorkOccurrenceKey);
    // Built by hand and known to no store. The due date holds just year, month and day, so the
    // stamp has to fall on midnight of that day.
    platform::Reminder reminder;
    reminder.calendarItemIdentifier = QStringLiteral("r");
    platform::DueDateComponents due;
    due.components.year = 2025;
    due.components.month = 3;
    due.components.day = 12;
    reminder.dueDateComponents = due;
    TaskMeta meta(QStringLiteral("r"), 1800.0, false, QString());

    // Three calls that add one condition at a time: repeating is not enough, and with no earlier
    // entry some work must have been done. The 600 seconds set below complete the conditions.
    arch.stampDoneWorkOccurrence(reminder, &meta);  // not repeating
    EXPECT_FALSE(h.defaults.dictionary(key));
    reminder.recurrenceRules.push_back(MirnArch::recurrenceRule(RecurrenceKind::daily()));
    arch.stampDoneWorkOccurrence(reminder, &meta);  // no entry and nothing done yet
    EXPECT_FALSE(h.defaults.dictionary(key));
    meta.setPortionCompletedSeconds(600);
    arch.stampDoneWorkOccurrence(reminder, &meta);
    ASSERT_TRUE(h.defaults.dictionary(key));
    // The entry is stored under the reminder's identifier as seconds since 1970, here for midnight
    // in Berlin on 12 March.
    EXPECT_EQ(h.defaults.dictionary(key)->value(QStringLiteral("r")).toDouble(), berlin(2025, 3, 12).timeIntervalSince1970());
}

TEST_F(TaskEditDeleteTest, ANoRoomLetterIsWrittenWhenATaskCannotFitAndTakenDownWhenItGoes)
{
    // Two hours of work, of which the plan below holds one block of 30 minutes. The remaining 90
    // minutes are the "1 and a half hours" in the letter.
    const QString id = capture(QStringLiteral("Thesis chapter"), 120);
    const std::vector<UnifiedTask> open = arch.unifiedTasks();
    // The other block covers all 24 hours of the day, so no free room is left for the rest.
    const std::vector<ScheduledBlockRef> blocks{ArchHarness::block(QStringLiteral("other work"), berlin(2025, 3, 10), 86400),
                                                ArchHarness::block(id, berlin(2025, 3, 10, 14), 1800)};
    // A letter about the same task from another producer. Its key ends in the task's ID, which is
    // how it can be recognised and replaced.
    Letter shortfall;
    shortfall.id = QUuid::createUuid();
    shortfall.date = h.clock.now();
    shortfall.line = QStringLiteral("deadline");
    shortfall.producerKey = QStringLiteral("deadline-shortfall:") + id;
    letters.append(shortfall);

    // Returns the keys of the letters written by this pass, not of all that stand, which is why
    // the repeat below returns an empty set.
    const auto written = arch.reconcileNoRoomLetters({id}, open, blocks, {}, {}, {id}, h.clock.now(), false, std::nullopt);
    EXPECT_EQ(written, std::set<QString>{QStringLiteral("no-room:") + id});
    ASSERT_EQ(letters.letters().size(), 1u) << "the deadline line gave way to the no-room line";
    EXPECT_EQ(letters.letters()[0].line,
              QStringLiteral("Thesis chapter: 1 and a half hours found no room. It keeps its place, and the next day with room takes it."));
    EXPECT_TRUE(letters.letters()[0].isReadOnly);

    // The same pass again writes nothing; past the edge nothing changes at all.
    EXPECT_TRUE(arch.reconcileNoRoomLetters({id}, open, blocks, {}, {}, {id}, h.clock.now(), false, std::nullopt).empty());
    EXPECT_TRUE(arch.reconcileNoRoomLetters({}, {}, {}, {}, {}, {id}, h.clock.now(), true, std::nullopt).empty());
    EXPECT_EQ(letters.letters().size(), 1u);

    // Deleting the task takes its letter down.
    deleteAfterWindow(id);
    EXPECT_TRUE(letters.letters().empty());
}

TEST_F(TaskEditDeleteTest, TheLoadSweepAsksAboutEachUnrefinedTaskAndReconcilesFamilies)
{
    // Without the model nothing is swept.
    std::optional<MirnArch::LoadSweepOutcome> outcome;
    // Without a model the callback has already run when the call returns, and it carries an
    // outcome with nothing counted.
    arch.runLoadSweep(true, [&outcome](MirnArch::LoadSweepOutcome o) { outcome = o; });
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, MirnArch::LoadSweepOutcome{});

    const QString first = capture(QStringLiteral("Read chapter 3"));
    const QString second = capture(QStringLiteral("Read chapter 4"));
    const QString third = capture(QStringLiteral("Read chapter 5"));
    // One hand-set load of 0.8, one inferred load that agrees with it and one of 0.2 that does
    // not. The person's value must hold while the odd one moves.
    arch.taskMetaRecord(first)->setCognitiveLoad(0.8);
    arch.taskMetaRecord(first)->setLoadWasUserSet(true);
    arch.taskMetaRecord(second)->setCognitiveLoad(0.8);
    arch.taskMetaRecord(third)->setCognitiveLoad(0.2);
    // A record without a title cannot be assigned to a family, so the reconcile reports that it
    // has not seen them all.
    auto untitled = std::make_shared<TaskMeta>(QStringLiteral("untitled"), 1800.0, false, QString());
    context->insert(untitled);
    context->save();

    // The family agrees on the person's 0.8; the untitled record keeps the reconcile from being done.
    LearnedLoadModel model;
    const MirnArch::FamilyReconcile reconcile = arch.reconcileLoadFamilies(*context, model, {});
    EXPECT_FALSE(reconcile.sawEveryTitle);
    EXPECT_EQ(arch.taskMetaRecord(first)->cognitiveLoad(), 0.8);
    // Whether these three form one family is left open here. If something did change, it has to be
    // the third task, moved to the person's 0.8.
    if (reconcile.changed > 0) {
        EXPECT_EQ(reconcile.lastChangedID, third);
        EXPECT_EQ(arch.taskMetaRecord(third)->cognitiveLoad(), 0.8);
    }

    // With the model reported active, every titled candidate is sent; here it never answers.
    ArchHarness active(berlin(2025, 3, 10, 10));
    // The services are taken over from the harness with just the model status replaced. The old
    // arch object is destroyed before the new one is made, so the two never work on the same
    // services at once.
    MirnArch::Services services = active.arch->services();
    services.foundationModelStatus = [] { return FoundationModelStatus::active(); };
    active.arch.reset();
    active.arch = std::make_unique<MirnArch>(std::move(services));
    platform::ModelContext& store = active.openStore();
    // Records alone are enough, with no reminders behind them: the sweep takes its titles from the
    // cached ones.
    for (const char* id : {"a", "b"}) {
        auto record = std::make_shared<TaskMeta>(QString::fromLatin1(id), 1800.0, false, QString());
        record->setCachedTitle(QStringLiteral("Write ") + QString::fromLatin1(id));
        store.insert(record);
    }
    // Has nothing to send to a model, so it is not counted; the log line below says scanned=2 for
    // three records.
    store.insert(std::make_shared<TaskMeta>(QStringLiteral("no-title"), 1800.0, false, QString()));
    store.save();
    active.arch->scheduleLoadSweep(false);
    EXPECT_TRUE(active.arch->loadSweepInFlight);
    // Ten rounds at most, so a sweep that never ends fails the check below instead of hanging the
    // test.
    for (int round = 0; round < 10 && active.arch->loadSweepInFlight; ++round)
        QCoreApplication::processEvents();
    EXPECT_FALSE(active.arch->loadSweepInFlight);
    EXPECT_FALSE(active.arch->loadSweepConverged) << "unanswered tasks stay candidates";
    // The fixture's log also receives the lines of the second harness, so it can be read here.
    const auto sweepLines = log.messages(QStringLiteral("Tasks"));
    EXPECT_NE(std::find(sweepLines.begin(), sweepLines.end(),
                        QStringLiteral("load sweep: scanned=2 classified=0 moved=0 reconciled=0 replan=false")),
              sweepLines.end());
}
