/*
 * Covers deleting a task with a window for undo, restoring it from the deleted history, and
 * undoing a completion. A deletion first only takes the blocks off the plan and shows the toast;
 * the reminder, its TaskMeta and its locks go when the window ends, another deletion starts or the
 * application quits, and a HistoryEntry is then written. Tests move through that window with
 * settle and compare the list, the store, the plan and the stored history. Many of them hold the
 * planner so that no new plan hides what the deletion did to the old one.
 */
#include "CaptureFixture.h"

#include "model/TaskMeta.h"
#include "platform/Logger.h"
#include "reading/TaskParseResult.h"
#include "state/HistoryEntry.h"
#include "support/HeldStoreReads.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using namespace mirn;
using test::ArchHarness;
using test::berlin;

namespace {

// Keeps order and repeats, so a comparison also shows where in the plan a block was put back.
std::vector<QString> softDeleteTaskIDs(const std::vector<ScheduledBlockRef>& blocks)
{
    std::vector<QString> ids;
    for (const ScheduledBlockRef& block : blocks)
        ids.push_back(block->taskID());
    return ids;
}

// Looks only at the "Tasks" log. Matching by prefix leaves room for an error text at the end of
// the message.
bool softDeleteLogged(const platform::LogCapture& log, const QString& prefix)
{
    for (const QString& line : log.messages(QStringLiteral("Tasks")))
        if (line.startsWith(prefix))
            return true;
    return false;
}

class SoftDeleteTest : public test::CaptureFixture {
protected:
    // Captures a task due at `due` (with an alarm then) and with notes; gives its identifier.
    QString captureDue(const QString& title, platform::Date due, const QString& notes)
    {
        TaskParseResult parse;
        parse.cleanTitle = title;
        // In minutes; the first test finds it again as 2700 seconds in the history entry.
        parse.estimatedDurationRange = {45, 45};
        parse.loadConfidence = 0.8;
        parse.resolvedDueDate = due;
        parse.resolvedDuePhrasing = DuePhrasing::by;
        parse.notes = notes;
        EXPECT_TRUE(arch.captureTask(parse));
        const QString id = arch.lastCreatedTaskID.value_or(QString());
        // Gives the work that follows a capture time to run, so the task is in the list before the
        // caller uses it.
        settle(0.5);
        return id;
    }

    // The open task of that title in the task list.
    const UnifiedTask* taskTitled(const QString& title) const
    {
        // The pointer leads into the state object's list and is good only until that list changes.
        for (const UnifiedTask& task : arch.unifiedTasks())
            if (task.title() == title)
                return &task;
        return nullptr;
    }

    // The stored reminder of that title, read back from its file.
    std::optional<platform::Reminder> reminderTitled(const QString& title) const
    {
        const auto all = h.store->fetchReminders(platform::ReminderPredicate::remindersInCalendars());
        if (all)
            for (const platform::Reminder& reminder : *all)
                if (reminder.title == title)
                    return reminder;
        return std::nullopt;
    }

    // An absent or undecodable value reads as an empty history, so a test that needs entries has
    // to check the size first.
    std::vector<HistoryEntry> storedHistory(const char* key) const
    {
        const auto data = h.defaults.data(QString::fromLatin1(key));
        return data ? decodeHistory(*data).value_or(std::vector<HistoryEntry>{}) : std::vector<HistoryEntry>{};
    }

    // A minimal entry with only title and date set; tests add the one field that they are about.
    static HistoryEntry entryTitled(const QString& title, platform::Date date)
    {
        HistoryEntry entry;
        entry.title = title;
        entry.date = date;
        return entry;
    }
};

}  // namespace

// Follows one task through the whole cycle. Every property set up here has to be found in the
// history entry and again on the restored task, under a new identifier.
TEST_F(SoftDeleteTest, ADeletionWaitsOutItsWindowAndARestoreBringsTheTaskBack)
{
    const platform::Date due = berlin(2025, 3, 12, 15);
    const QString id = captureDue(QStringLiteral("Write report"), due, QStringLiteral("bring data"));
    const QString other = capture(QStringLiteral("Other"));
    const platform::Date today = berlin(2025, 3, 10);
    {
        // In a scope of its own so that the test does not hold on to the record while the deletion
        // removes it.
        const std::shared_ptr<TaskMeta> meta = arch.taskMetaRecord(id);
        ASSERT_TRUE(meta);
        meta->setCognitiveLoad(0.7);
        meta->setLoadWasUserSet(true);
        meta->setIntention(QStringLiteral("finish methods"));
        meta->setUrgencyScore(0.4);
        // Pinned at 14:00 for the half hour its block had there.
        meta->setLockedStartTime(berlin(2025, 3, 10, 14));
        // Deliberately unlike the 45-minute estimate: a restore that used the estimate as the
        // length of the pin would give 2700 and fail.
        meta->setLockedDuration(1800.0);
        context->save();
    }
    // The task has blocks at 14:00 and 16:00 with another task between them. Both leave the plan,
    // and deletedBlock keeps the earlier one.
    arch.setGhostBlocks({ArchHarness::block(id, berlin(2025, 3, 10, 14), 1800), ArchHarness::block(other, berlin(2025, 3, 10, 15), 1800),
                         ArchHarness::block(id, berlin(2025, 3, 10, 16), 1800)});
    arch.sealedSchedules[today] = {ArchHarness::block(id, berlin(2025, 3, 10, 14), 1800)};
    arch.setMustDoTaskIDs({id});
    arch.lockTasks({id}, berlin(2025, 3, 11));

    arch.deleteBlockWithUndo(id);
    EXPECT_EQ(softDeleteTaskIDs(arch.ghostBlocks()), std::vector<QString>{other}) << "the plan lets go at once";
    EXPECT_TRUE(arch.showUndoToast());
    EXPECT_EQ(arch.undoDeletedTaskID(), std::optional<QString>(id));
    ASSERT_TRUE(arch.deletedBlock);
    EXPECT_EQ(arch.deletedBlock->scheduledTime(), berlin(2025, 3, 10, 14));
    // Together with the half second further down this makes the five seconds of the window: at 4.5
    // nothing is deleted, at 5.0 everything is.
    settle(4.5);
    EXPECT_TRUE(h.store->reminder(id)) << "nothing is deleted within the window";
    EXPECT_TRUE(arch.deletedHistory().empty());

    settle(0.5);
    EXPECT_FALSE(h.store->reminder(id));
    EXPECT_FALSE(arch.taskMetaRecord(id));
    EXPECT_TRUE(arch.sealedSchedules[today].empty());
    EXPECT_FALSE(arch.lockedDay(id));
    EXPECT_FALSE(arch.showUndoToast());
    EXPECT_FALSE(arch.undoDeletedTaskID());
    EXPECT_FALSE(arch.deletedBlock);
    EXPECT_FALSE(findTask(arch.unifiedTasks(), id));
    ASSERT_EQ(arch.deletedHistory().size(), 1u);
    const HistoryEntry entry = arch.deletedHistory().front();
    EXPECT_EQ(entry.title, QStringLiteral("Write report"));
    // The entry names no task, because its reminder is gone; a restore creates a new one from the
    // values kept here.
    EXPECT_FALSE(entry.taskID);
    // The must-do mark, the locked day and the pin are cleared or lost with the task, so they have
    // to be copied into the entry when the deletion is carried out.
    EXPECT_TRUE(entry.isMustDo);
    EXPECT_EQ(entry.dueDate, due);
    EXPECT_TRUE(entry.hadAlarm);
    EXPECT_EQ(entry.notes, std::optional<QString>(QStringLiteral("bring data")));
    EXPECT_EQ(entry.deletedFromCalendarIdentifier, work.calendarIdentifier);
    EXPECT_EQ(entry.lockedDay, berlin(2025, 3, 11));
    EXPECT_EQ(entry.cognitiveLoad, 0.7);
    EXPECT_EQ(entry.durationSeconds, 2700.0);
    EXPECT_EQ(entry.lockedStartTime, berlin(2025, 3, 10, 14));
    EXPECT_EQ(entry.lockedDuration, 1800.0);
    ASSERT_EQ(storedHistory(MirnArch::deletedHistoryKey).size(), 1u);
    EXPECT_EQ(storedHistory(MirnArch::deletedHistoryKey).front().id, entry.id);

    // Emptied so that the must-do mark found after the restore can come only from the entry.
    arch.setMustDoTaskIDs({});
    arch.restoreDeletedTask(entry);
    settle();
    const UnifiedTask* restored = taskTitled(QStringLiteral("Write report"));
    ASSERT_TRUE(restored);
    const QString newID = restored->id();
    EXPECT_NE(newID, id);
    const std::optional<platform::Reminder> file = h.store->reminder(newID);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->calendar->calendarIdentifier, work.calendarIdentifier);
    EXPECT_EQ(arch.reminderDueDate(*file), due);
    ASSERT_EQ(file->alarms.size(), 1u);
    // The entry records just that there was an alarm, not its time; the restored alarm is placed
    // at the due date.
    EXPECT_EQ(file->alarms.front().absoluteDate, due);
    EXPECT_EQ(file->notes, std::optional<QString>(QStringLiteral("bring data")));
    const std::shared_ptr<TaskMeta> meta = arch.taskMetaRecord(newID);
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->estimatedDuration(), 2700.0);
    EXPECT_EQ(meta->cognitiveLoad(), std::optional<double>(0.7));
    EXPECT_EQ(meta->loadWasUserSet(), std::optional<bool>(true));
    EXPECT_EQ(meta->intention(), std::optional<QString>(QStringLiteral("finish methods")));
    EXPECT_EQ(meta->urgencyScore(), std::optional<double>(0.4));
    EXPECT_EQ(meta->lockedStartTime(), berlin(2025, 3, 10, 14));
    EXPECT_EQ(meta->heldLockLength(), 1800.0) << "the pin came back without its length";
    EXPECT_TRUE(arch.mustDoTaskIDs().contains(newID));
    EXPECT_EQ(arch.lockedDay(newID), berlin(2025, 3, 11));
    // A successful restore uses up its entry, in memory and in the stored copy alike.
    EXPECT_TRUE(arch.deletedHistory().empty());
    EXPECT_TRUE(storedHistory(MirnArch::deletedHistoryKey).empty());
}

// deleteBlockWithUndo needs a block in the plan: without one it starts nothing and shows no toast.
// In the other case the deletion does start, but clearing the undo identifier before the window
// ends calls it off.
TEST_F(SoftDeleteTest, ADeletionWithoutABlockOrCancelledInItsWindowRemovesNothing)
{
    struct Case {
        const char* name;
        bool planned;
        bool cancel;
    };
    for (const Case& c : {Case{"no block in the plan", false, false}, Case{"cancelled within the window", true, true}}) {
        SCOPED_TRACE(c.name);
        const QString id = capture(QString::fromLatin1(c.name));
        // The unplanned case still gets a block of another task, so the plan is not empty but
        // merely lacks this one.
        arch.setGhostBlocks(c.planned ? std::vector<ScheduledBlockRef>{ArchHarness::block(id, berlin(2025, 3, 10, 14), 1800)}
                                      : std::vector<ScheduledBlockRef>{ArchHarness::block(QStringLiteral("x"), berlin(2025, 3, 10, 14), 1800)});
        arch.deleteBlockWithUndo(id);
        EXPECT_EQ(arch.showUndoToast(), c.planned);
        if (c.cancel)
            arch.setUndoDeletedTaskID(std::nullopt);
        // Waits out the full window, since a deletion that was not really cancelled would only
        // show at its end.
        settle(5.0);
        EXPECT_TRUE(h.store->reminder(id));
        EXPECT_TRUE(arch.taskMetaRecord(id));
        EXPECT_TRUE(arch.deletedHistory().empty());
        EXPECT_FALSE(arch.showUndoToast());
        EXPECT_FALSE(arch.deletedBlock);
    }
}

TEST_F(SoftDeleteTest, UndoInTheWindowPutsEveryBlockBackOnThePlanAndItsSealedDay)
{
    const QString id = capture(QStringLiteral("Essay"));
    const QString other = capture(QStringLiteral("Other"));
    // Without this a regeneration could rebuild the plan, and the blocks would be back for another
    // reason than the undo.
    h.planner->holding = true;
    const platform::Date today = berlin(2025, 3, 10);
    // Two blocks of the task around another one: putting back only the first, or appending both at
    // the end, would fail the order check below.
    arch.setGhostBlocks({ArchHarness::block(id, berlin(2025, 3, 10, 14), 1800), ArchHarness::block(other, berlin(2025, 3, 10, 15), 1800),
                         ArchHarness::block(id, berlin(2025, 3, 10, 16), 1800)});
    arch.sealedSchedules[today] = {ArchHarness::block(id, berlin(2025, 3, 10, 14), 1800),
                                   ArchHarness::block(other, berlin(2025, 3, 10, 15), 1800)};

    arch.deleteTaskWithUndo(id);
    EXPECT_EQ(softDeleteTaskIDs(arch.ghostBlocks()), std::vector<QString>{other});
    EXPECT_EQ(softDeleteTaskIDs(arch.blocks(today)), std::vector<QString>{other}) << "the sealed day lets go too";
    settle(2.0);
    // Two seconds into the window, so the reminder was never touched and only the plan and the
    // sealed day need mending.
    arch.undoPendingDeletion();
    EXPECT_FALSE(arch.showUndoToast());
    EXPECT_FALSE(arch.undoDeletedTaskID());
    EXPECT_EQ(softDeleteTaskIDs(arch.ghostBlocks()), (std::vector<QString>{id, other, id}));
    EXPECT_EQ(softDeleteTaskIDs(arch.sealedSchedules[today]), (std::vector<QString>{id, other}));

    // Runs past the moment when the window would have ended, to show that the undone deletion does
    // not fire late.
    settle(5.0);
    EXPECT_TRUE(h.store->reminder(id));
    EXPECT_TRUE(arch.taskMetaRecord(id));
    EXPECT_TRUE(arch.deletedHistory().empty());
    EXPECT_EQ(softDeleteTaskIDs(arch.ghostBlocks()), (std::vector<QString>{id, other, id}));
}

// Unlike deleteBlockWithUndo, deleteTaskWithUndo does not depend on a block. The toast appears and
// the window runs, with deletedBlock left empty.
TEST_F(SoftDeleteTest, ATaskWithoutABlockIsDeletedAfterTheSameWindow)
{
    const QString id = capture(QStringLiteral("Unplanned"));
    h.planner->holding = true;
    arch.setGhostBlocks({ArchHarness::block(QStringLiteral("x"), berlin(2025, 3, 10, 14), 1800)});
    arch.deleteTaskWithUndo(id);
    EXPECT_TRUE(arch.showUndoToast());
    EXPECT_FALSE(arch.deletedBlock);
    settle(4.5);
    EXPECT_TRUE(h.store->reminder(id));
    settle(0.5);
    EXPECT_FALSE(h.store->reminder(id));
    EXPECT_FALSE(arch.taskMetaRecord(id));
    ASSERT_EQ(arch.deletedHistory().size(), 1u);
    EXPECT_EQ(arch.deletedHistory().front().title, QStringLiteral("Unplanned"));
    EXPECT_FALSE(findTask(arch.unifiedTasks(), id));
}

// There is room for one waiting deletion. Starting the second at 2 seconds carries out the first
// at once, and the second then gets its own full window, from 2 to 7 seconds.
TEST_F(SoftDeleteTest, ASecondDeletionCarriesOutTheOneStillWaiting)
{
    const QString first = capture(QStringLiteral("First"));
    const QString second = capture(QStringLiteral("Second"));
    h.planner->holding = true;
    arch.setGhostBlocks({ArchHarness::block(first, berlin(2025, 3, 10, 14), 1800), ArchHarness::block(second, berlin(2025, 3, 10, 15), 1800)});
    arch.deleteBlockWithUndo(first);
    settle(2.0);
    arch.deleteBlockWithUndo(second);
    EXPECT_FALSE(h.store->reminder(first));
    EXPECT_EQ(arch.undoDeletedTaskID(), std::optional<QString>(second));
    EXPECT_TRUE(arch.showUndoToast());
    // This is second 5, when the first deletion's window would have ended. A timer left over from
    // it must not carry out the second one early.
    settle(3.0);  // the first window ends: the second deletion still waits
    EXPECT_TRUE(h.store->reminder(second));
    EXPECT_TRUE(arch.showUndoToast());
    settle(2.0);
    EXPECT_FALSE(h.store->reminder(second));
    ASSERT_EQ(arch.deletedHistory().size(), 2u);
    // The newest deletion stands first.
    EXPECT_EQ(arch.deletedHistory()[0].title, QStringLiteral("Second"));
    EXPECT_EQ(arch.deletedHistory()[1].title, QStringLiteral("First"));
    EXPECT_FALSE(arch.showUndoToast());
}

TEST_F(SoftDeleteTest, ARefusedRemovalPutsTheFirstBlockBackInOrderAndKeepsTheTask)
{
    const QString id = capture(QStringLiteral("Tidy desk"));
    const QString other = capture(QStringLiteral("Other"));
    h.planner->holding = true;  // no regeneration replaces the plan meanwhile
    arch.lockTasks({id}, berlin(2025, 3, 11));
    arch.setGhostBlocks({ArchHarness::block(other, berlin(2025, 3, 10, 13), 1800), ArchHarness::block(id, berlin(2025, 3, 10, 14), 1800),
                         ArchHarness::block(other, berlin(2025, 3, 10, 15), 1800)});
    arch.deleteBlockWithUndo(id);
    // Access is withdrawn only after the deletion has begun, so the refusal comes when the window
    // ends and the reminder is to be removed.
    h.store->setAuthorizationStatus(platform::EntityType::reminder, platform::AuthorizationStatus::denied);
    settle(5.0);
    // Given back before the checks, which look the reminder up in the same store.
    h.store->setAuthorizationStatus(platform::EntityType::reminder, platform::AuthorizationStatus::fullAccess);

    EXPECT_TRUE(softDeleteLogged(log, QStringLiteral("soft-delete: failed to remove reminder from the calendar folder: ")));
    EXPECT_TRUE(arch.showEventKitWriteFailedToast());
    EXPECT_EQ(arch.writeFailureToastMessage(), "Couldn't sync that change. It's still here. Try again in a moment.");
    // The block returns between the two others, where its 14:00 start belongs, and not at the end
    // of the plan.
    EXPECT_EQ(softDeleteTaskIDs(arch.ghostBlocks()), (std::vector<QString>{other, id, other}));
    EXPECT_TRUE(h.store->reminder(id));
    EXPECT_TRUE(arch.taskMetaRecord(id));
    // A failed removal must cost nothing: the lock and the TaskMeta stay until the reminder is
    // really gone.
    EXPECT_EQ(arch.lockedDay(id), berlin(2025, 3, 11));
    EXPECT_TRUE(arch.deletedHistory().empty());
    EXPECT_FALSE(arch.showUndoToast());
    EXPECT_FALSE(arch.undoDeletedTaskID());
}

// The identifier has no task in the list and no reminder in the store. That does not count as a
// failed removal: the deletion completes, takes its title from the block and also clears the lock
// left for that identifier.
TEST_F(SoftDeleteTest, ATaskThatLeftTheListStillLeavesItsTitleInTheHistory)
{
    const QString gone = QStringLiteral("gone-task");
    ScheduledBlockRef block = ArchHarness::block(gone, berlin(2025, 3, 10, 14), 1800);
    block->taskTitle = QStringLiteral("Old plan");
    arch.setGhostBlocks({block});
    arch.lockTasks({gone}, berlin(2025, 3, 12));
    arch.deleteBlockWithUndo(gone);
    settle(5.0);
    ASSERT_EQ(arch.deletedHistory().size(), 1u);
    const HistoryEntry& entry = arch.deletedHistory().front();
    EXPECT_EQ(entry.title, QStringLiteral("Old plan"));
    EXPECT_EQ(entry.date, h.clock.now());
    // The list and the due date are known only from a reminder, so both stay empty here.
    EXPECT_FALSE(entry.deletedFromCalendarIdentifier);
    EXPECT_FALSE(entry.dueDate);
    EXPECT_FALSE(arch.lockedDay(gone));
}

// Each case shapes one field of a plain entry and states what the restored reminder should end up
// with. Today is 10 March, so a lock on the 9th is dropped and one on the 10th is kept.
TEST_F(SoftDeleteTest, ARestoreFollowsWhatTheEntryAndTodayAllow)
{
    const platform::Date now = h.clock.now();
    struct Case {
        const char* name;
        std::function<void(HistoryEntry&)> shape;
        // Lists whose tasks are mere reminders; a must-do mark is not restored into one of them.
        std::set<QString> justReminderLists;
        bool alarm;
        // Empty when the restored task is expected to have no locked day.
        std::optional<platform::Date> locked;
        bool mustDo;
    };
    const QString workID = work.calendarIdentifier;
    const std::vector<Case> cases = {
        {"a vanished list falls back to a writable one",
         [](HistoryEntry& e) { e.deletedFromCalendarIdentifier = QStringLiteral("no-such-list"); }, {}, false, std::nullopt, false},
        {"an alarm needs a due date", [](HistoryEntry& e) { e.hadAlarm = true; }, {}, false, std::nullopt, false},
        {"a past locked day is dropped", [](HistoryEntry& e) { e.lockedDay = berlin(2025, 3, 9); }, {}, false, std::nullopt, false},
        {"today's locked day holds", [](HistoryEntry& e) { e.lockedDay = berlin(2025, 3, 10); }, {}, false, berlin(2025, 3, 10), false},
        {"must-do in a work list", [](HistoryEntry& e) { e.isMustDo = true; }, {}, false, std::nullopt, true},
        {"must-do in a just-reminders list", [](HistoryEntry& e) { e.isMustDo = true; }, {workID}, false, std::nullopt, false},
    };
    // Numbers the titles, because reminders restored by earlier cases stay in the store and
    // reminderTitled returns the first match.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.preferences.justReminderListIDs = c.justReminderLists;
        HistoryEntry entry = entryTitled(QStringLiteral("Restored %1").arg(++n), now - 60);
        c.shape(entry);
        arch.setDeletedHistory({entry});
        arch.restoreDeletedTask(entry);
        settle();
        const std::optional<platform::Reminder> file = reminderTitled(entry.title);
        ASSERT_TRUE(file);
        // Holds for every case: the work list is also what the entry with the vanished list falls
        // back to, as well as those that name none.
        EXPECT_EQ(file->calendar->calendarIdentifier, workID);
        EXPECT_EQ(file->hasAlarms(), c.alarm);
        EXPECT_EQ(arch.lockedDay(file->calendarItemIdentifier), c.locked);
        EXPECT_EQ(arch.mustDoTaskIDs().contains(file->calendarItemIdentifier), c.mustDo);
        EXPECT_TRUE(arch.deletedHistory().empty());
    }
}

// The entry is the only remaining copy of the task, so it may go only once the new reminder is
// written. With no list to write to, or a refused write, it stays and the toast reports the
// failure.
TEST_F(SoftDeleteTest, ARestoreThatCannotWriteKeepsTheEntry)
{
    struct Case {
        const char* name;
        std::function<void()> breakIt;
        QString logLine;
    };
    const std::vector<Case> cases = {
        {"no writable list", [this] { h.calendarManager->setUserLists({}); },
         QStringLiteral("restore: no writable list available; cannot recreate task")},
        {"the store refuses the write",
         [this] { h.store->setAuthorizationStatus(platform::EntityType::reminder, platform::AuthorizationStatus::denied); },
         QStringLiteral("restore: failed to save recreated reminder: ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HistoryEntry entry = entryTitled(QStringLiteral("Draft"), h.clock.now());
        arch.setDeletedHistory({entry});
        // Lowered for each case, or the toast from the previous one would satisfy the check.
        arch.setShowEventKitWriteFailedToast(false);
        // Brings back the lists that the first case empties, so that the second fails for its own
        // reason.
        h.calendarManager->refreshUserLists();
        c.breakIt();
        arch.restoreDeletedTask(entry);
        EXPECT_TRUE(softDeleteLogged(log, c.logLine));
        EXPECT_TRUE(arch.showEventKitWriteFailedToast());
        ASSERT_EQ(arch.deletedHistory().size(), 1u);
        EXPECT_EQ(arch.deletedHistory().front().id, entry.id);
        // Access has to return before the store can be searched for a half-made reminder, and
        // before the next case.
        h.store->setAuthorizationStatus(platform::EntityType::reminder, platform::AuthorizationStatus::fullAccess);
        const auto all = h.store->fetchReminders(platform::ReminderPredicate::remindersInCalendars());
        ASSERT_TRUE(all);
        EXPECT_TRUE(all->empty());
    }
}

TEST_F(SoftDeleteTest, UndoReopensTheReminderAndTakesTheCompletionOutOfTheDay)
{
    const QString id = capture(QStringLiteral("Essay"));
    const QString other = capture(QStringLiteral("Email"));
    const platform::Date today = berlin(2025, 3, 10);
    // As a completion leaves it: written done, tied to its locked day, stamped and marked in the plan.
    {
        platform::Reminder& reminder = *findTask(arch.unifiedTasks(), id)->reminder();
        reminder.isCompleted = true;
        ASSERT_TRUE(arch.saveReminder(reminder, false));
    }
    arch.lockTasks({id}, today);
    // Recorded while the lock still stands. After the unlock below, this tie is what lets the undo
    // lock the task to the same day again.
    arch.recordLockTie(id, QString::fromLatin1(MirnArch::doneTiesKey));
    arch.unlockTask(id);
    h.calendarManager->recordJustCompleted(id, h.clock.now());
    h.calendarManager->recordJustCompleted(other, h.clock.now());
    // Two separate blocks, one for the plan and one for the sealed day, so that clearing the
    // completed mark on one cannot pass for clearing both.
    ScheduledBlockRef ghost = ArchHarness::block(id, berlin(2025, 3, 10, 9), 1800);
    ScheduledBlockRef sealed = ArchHarness::block(id, berlin(2025, 3, 10, 9), 1800);
    ghost->isCompleted = sealed->isCompleted = true;
    arch.setGhostBlocks({ghost});
    arch.sealedSchedules[today] = {sealed};
    arch.setCompletedTodayBlocks({ghost, ArchHarness::block(other, berlin(2025, 3, 10, 8), 1800)});
    HistoryEntry done = entryTitled(QStringLiteral("Essay"), h.clock.now());
    done.taskID = id;
    HistoryEntry older = entryTitled(QStringLiteral("Email"), h.clock.now() - 60);
    older.taskID = other;
    // Added first so that the entry to be undone ends up in front; "Email" is there to show that
    // only the matching entry, stamp and block are taken out.
    arch.addCompletedHistoryEntry(older);
    arch.addCompletedHistoryEntry(done);
    ASSERT_EQ(arch.completedHistory().front().id, done.id);

    arch.undoComplete(done);
    const std::optional<platform::Reminder> file = h.store->reminder(id);
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->isCompleted);
    EXPECT_FALSE(file->completionDate);
    EXPECT_EQ(arch.lockedDay(id), today) << "the done tie locks it again";
    std::vector<QString> stamped;
    for (const auto& stamp : h.calendarManager->justCompletedToday())
        stamped.push_back(stamp.reminderID);
    EXPECT_EQ(stamped, std::vector<QString>{other});
    EXPECT_FALSE(ghost->isCompleted);
    EXPECT_FALSE(sealed->isCompleted);
    EXPECT_EQ(softDeleteTaskIDs(arch.completedTodayBlocks()), std::vector<QString>{other});
    ASSERT_EQ(arch.completedHistory().size(), 1u);
    EXPECT_EQ(arch.completedHistory().front().id, older.id);
    ASSERT_EQ(storedHistory(MirnArch::completedHistoryKey).size(), 1u);
    EXPECT_EQ(storedHistory(MirnArch::completedHistoryKey).front().id, older.id);
    // Read before the wait, so the later comparison shows that the undo brought about a refresh of
    // the schedule.
    const platform::Date stampBefore = arch.lastScheduleRefresh;
    settle(0.5);
    const UnifiedTask* reopened = findTask(arch.unifiedTasks(), id);
    ASSERT_TRUE(reopened);
    EXPECT_FALSE(reopened->isCompleted());
    EXPECT_GT(arch.lastScheduleRefresh, stampBefore);
}

TEST_F(SoftDeleteTest, UndoWithoutAReminderToReopenKeepsTheEntry)
{
    const QString id = capture(QStringLiteral("Essay"));
    // Makes `id` name a reminder that no longer exists: the deletion runs through its whole window
    // before the cases start.
    arch.deleteTaskWithUndo(id);
    settle(MirnArch::kUndoDeleteWindowSeconds);
    struct Case {
        const char* name;
        std::optional<QString> taskID;
        bool toast;
    };
    // The silent case comes first on purpose. `log` spans both passes, so a message from the
    // second would be found if the order were turned round.
    for (const Case& c : {Case{"a practice sitting names no reminder", std::nullopt, false},
                          Case{"the reminder was deleted meanwhile", id, true}}) {
        SCOPED_TRACE(c.name);
        HistoryEntry entry = entryTitled(QStringLiteral("Essay"), h.clock.now());
        entry.taskID = c.taskID;
        arch.setCompletedHistory({entry});
        arch.setShowEventKitWriteFailedToast(false);
        arch.undoComplete(entry);
        // An entry without a task identifier is simply left alone; a toast appears only where a
        // reminder was expected and not found.
        EXPECT_EQ(arch.showEventKitWriteFailedToast(), c.toast);
        EXPECT_EQ(softDeleteLogged(log, QStringLiteral("undoComplete: reminder %1 not found; leaving history entry in place").arg(id)), c.toast);
        ASSERT_EQ(arch.completedHistory().size(), 1u);
        EXPECT_EQ(arch.completedHistory().front().id, entry.id);
    }
}

TEST_F(SoftDeleteTest, ADeletionStillInItsWindowAtQuitIsCarriedOut)
{
    const QString id = capture(QStringLiteral("Quit mid-window"));
    arch.setGhostBlocks({ArchHarness::block(id, berlin(2025, 3, 10, 14), 1800)});
    // Stands in for the running application; the state object learns of the quit through the
    // signal it subscribes to here.
    ApplicationLifecycleEvents application;
    arch.startSubscriptions(&application, true);

    arch.deleteTaskWithUndo(id);
    // Well inside the window, so only the quit can account for the deletion found below.
    settle(1.0);
    Q_EMIT application.willTerminate();
    EXPECT_FALSE(h.store->reminder(id)) << "the person deleted it; a quit inside the undo window keeps that";
    ASSERT_EQ(arch.deletedHistory().size(), 1u);
    EXPECT_FALSE(arch.showUndoToast());
}

// A folder read already under way when a deletion is carried out (the follow-up of the deletion
// before, or the folder watch) read the task's file before it went.
TEST(SoftDeleteDuringARead, ATaskDeletedWhileAReadIsUnderWayStaysOutOfTheListAndInTheHistoryOnce)
{
    ArchHarness h{berlin(2025, 3, 10, 10)};
    const platform::StoreCalendar work = h.saveTaskList(QStringLiteral("Work"));
    std::vector<QString> ids;
    for (const char* title : {"First", "Second", "Third"}) {
        platform::Reminder reminder;
        reminder.title = QString::fromLatin1(title);
        reminder.calendar = work;
        h.store->saveReminder(reminder);
        ids.push_back(reminder.calendarItemIdentifier);
    }
    // Keeps folder reads waiting until the test delivers them, which makes it possible to place a
    // deletion between a read and its result.
    auto reads = std::make_shared<test::HeldStoreReads>();
    CalendarManager::Environment environment;
    environment.clock = &h.clock;
    environment.testHost = true;
    environment.calendar = [] { return test::calendarIn(test::kZone); };
    environment.selectedCalendarIDs = [] { return QStringList(); };
    environment.reads = reads;
    CalendarManager manager(*h.store, h.defaults, environment);
    manager.refreshAuthorization();
    reads->deliverAll();
    // The state object is built anew around the manager with held reads: its services are taken
    // over, the old object is destroyed, and only then is the new one made.
    MirnArch::Services services = h.arch->services();
    services.calendarManager = &manager;
    h.arch.reset();
    h.arch = std::make_unique<MirnArch>(std::move(services));
    MirnArch& arch = *h.arch;
    h.openStore();
    // Keeps planning out of the way, so that the changes seen below come from the reads and the
    // deletions.
    h.planner->holding = true;
    arch.fetchUnifiedTasks();
    reads->deliverAll();
    ASSERT_EQ(arch.unifiedTasks().size(), 3u);

    std::set<QString> deleted;
    std::set<QString> shownAgain;
    // Watches every change of the list, since a deleted task might reappear briefly and be gone
    // again by the time the final list is checked.
    QObject::connect(&arch, &MirnArch::unifiedTasksChanged, &arch, [&] {
        for (const UnifiedTask& task : arch.unifiedTasks())
            if (deleted.contains(task.id()))
                shownAgain.insert(task.title());
    });
    // Stops before the last task, so "Third" is never deleted and must be the one left.
    for (std::size_t i = 0; i + 1 < ids.size(); ++i) {
        // A read begins and takes in the folder as it stands; the deletion lands before it is delivered.
        arch.fetchUnifiedTasks();
        ASSERT_FALSE(reads->reads.empty());
        // Run by hand, so the read takes in the folder while the task's file is still there. The
        // job is then replaced by one that does nothing, and delivering it later hands over that
        // stale result instead of reading afresh.
        reads->reads.front().job();
        reads->reads.front().job = [] {};
        arch.deleteTaskWithUndo(ids[i]);
        // Passes the whole window in one step, which carries out the deletion while the read is
        // still undelivered.
        h.clock.advance(MirnArch::kUndoDeleteWindowSeconds);
        ASSERT_FALSE(h.store->reminder(ids[i]));
        // Noted only after the deletion, as the task may rightly be listed until then, but before
        // the stale read arrives.
        deleted.insert(ids[i]);
        reads->deliverAll();
    }
    // The message reads the first element only if the check fails, and then the set is not empty.
    EXPECT_TRUE(shownAgain.empty()) << "a deleted task came back to the list: " << shownAgain.begin()->toStdString();
    std::vector<QString> listed;
    for (const UnifiedTask& task : arch.unifiedTasks())
        listed.push_back(task.title());
    EXPECT_EQ(listed, std::vector<QString>{QStringLiteral("Third")});
    std::vector<QString> history;
    for (const HistoryEntry& entry : arch.deletedHistory())
        history.push_back(entry.title);
    // Each title appears once, newest first: the stale read must not cause a second entry for a
    // deletion already recorded.
    EXPECT_EQ(history, (std::vector<QString>{QStringLiteral("Second"), QStringLiteral("First")}));
}
