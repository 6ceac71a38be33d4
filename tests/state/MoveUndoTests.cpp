/*
 * Checks that undoing a move restores the plan, the sealed days, the task's pin and lock and the
 * ties that the move released, and that an old toast timer cannot end a newer undo. No drag is
 * performed: the tests write the state a drop would have left, put a MoveUndoState beside it and
 * call undoLastMove. Undo does not copy the record back blindly, since work may have been
 * finished, locked again or given a typed time in between. The record is used up by one undo or by
 * the expiry of its toast, and a generation number ties each timer to its toast.
 */
#include "state/ArchHarness.h"

#include "platform/Logger.h"

namespace mirn::test {
namespace {

using platform::Date;

// Tuesday 10 March 2026, 08:00 in Berlin.
class MoveUndo : public ::testing::Test {
protected:
    MoveUndo() : h(berlin(2026, 3, 10, 8)) {}

    // Days are in March 2026, and the default length is one hour. Separate calls give separate
    // block objects even for the same task and time, which the identity checks below depend on.
    static ScheduledBlockRef at(const char* task, int day, int hour, int minute = 0, double seconds = 3600)
    {
        return ArchHarness::block(QString::fromLatin1(task), berlin(2026, 3, day, hour, minute), seconds);
    }
    // Writes a block as task@day/hour:minute, for example "A@10/9:00", with only the minute
    // padded. The month is left out, so the text is unambiguous only within one month.
    static QStringList text(const std::vector<ScheduledBlockRef>& blocks)
    {
        QStringList out;
        const platform::Calendar calendar = calendarIn(kZone);
        for (const ScheduledBlockRef& block : blocks)
            out.append(QStringLiteral("%1@%2/%3:%4")
                           .arg(block->taskID())
                           .arg(calendar.day(block->scheduledTime()))
                           .arg(calendar.hour(block->scheduledTime()))
                           .arg(calendar.minute(block->scheduledTime()), 2, 10, QLatin1Char('0')));
        return out;
    }
    static QString joined(const std::vector<ScheduledBlockRef>& blocks) { return text(blocks).join(QLatin1Char(',')); }

    ArchHarness h;
};

TEST_F(MoveUndo, UndoBringsBackTheWeekTheSealedDaysAndTheReleasedLocks)
{
    platform::ModelContext& context = h.openStore();
    UnifiedTask dragged = ArchHarness::task("A", 3600);
    // The metadata must belong to the context; otherwise the hasChanges check after the undo would
    // say nothing about whether the restored pin was saved.
    context.insert(dragged.meta());
    UnifiedTask finished = ArchHarness::task("C", 3600);
    finished.reminder()->isCompleted = true;
    h.arch->setUnifiedTasks({dragged, ArchHarness::task("B", 3600), finished});

    // Before the drag: A at 9:00 on Tuesday, B after it, C (finished since) and a finished block.
    const ScheduledBlockRef doneBlock = at("D", 10, 8);
    doneBlock->isCompleted = true;
    const std::vector<ScheduledBlockRef> previous{doneBlock, at("A", 10, 9), at("B", 10, 11), at("C", 10, 14)};
    // After it: A on Wednesday, B moved up; the push wrote P into Thursday's and Q into Friday's pages.
    h.arch->setGhostBlocks({at("B", 10, 9), at("C", 10, 14), at("A", 11, 10)});
    h.arch->sealedSchedules[berlin(2026, 3, 10)] = {at("B", 10, 9), at("C", 10, 14)};
    h.arch->sealedSchedules[berlin(2026, 3, 11)] = {at("A", 11, 10)};
    // This very object also goes into the record, whereas Q gets a separate one. Removal therefore
    // has to match by task and time; matching by identity would leave Q on Friday's page. K and L
    // were not pushed and must stay.
    const ScheduledBlockRef pushedP = at("P", 12, 9);
    h.arch->sealedSchedules[berlin(2026, 3, 12)] = {pushedP, at("K", 12, 13)};
    h.arch->sealedSchedules[berlin(2026, 3, 13)] = {at("Q", 13, 9), at("L", 13, 13)};
    // Friday's page was copied since the push: its Q is another object with the same place.
    const ScheduledBlockRef pushedQ = at("Q", 13, 9);

    // R1 is still free; R2 has been locked to Saturday meanwhile.
    h.arch->lockedByDay = {{QStringLiteral("2026-03-14"), {QStringLiteral("R2")}}};
    // The record holds a pin but no lock, so undo has to clear the lock that the drop wrote and
    // not invent one from the start before the drag.
    MoveUndoState record;
    record.taskID = QStringLiteral("A");
    record.previousSchedule = previous;
    record.previousPinnedDay = berlin(2026, 3, 10);
    record.preDragScheduledTime = berlin(2026, 3, 10, 9);
    record.pushed.addedToStoredPages = {pushedP, pushedQ};
    // Both ties were released from Thursday. R1 can be tied to that day again, but R2 has a newer
    // lock on Saturday, which wins over the record.
    record.pushed.releasedTies = {{QStringLiteral("R1"), berlin(2026, 3, 12)}, {QStringLiteral("R2"), berlin(2026, 3, 12)}};
    h.arch->moveUndoState = record;
    h.arch->moveUndoGeneration = 3;
    h.arch->setShowMoveUndoToast(true);
    h.arch->setUndoMovedTaskID(QStringLiteral("A"));
    h.arch->setDueTodayDragOffer(DueTodayDragOffer::make(QStringLiteral("A"), berlin(2026, 3, 11), calendarIn(kZone)));
    // The moved task is marked as a pending drag only while the week view is showing; the table
    // test below covers the other case.
    h.arch->setWeekViewIsVisible(true);
    dragged.meta()->setLockedStartTime(berlin(2026, 3, 11, 10));  // the drop's own lock
    platform::LogCapture log;
    // Collects the mark at each change of the plan. The expected single entry shows both that the
    // plan is written once and that the mark was set before it.
    std::vector<std::optional<QString>> markedWhenWritten;
    QObject::connect(h.arch.get(), &MirnArch::ghostBlocksChanged, h.arch.get(),
                     [&] { markedWhenWritten.push_back(h.arch->pendingUserDragTaskID); });

    h.arch->undoLastMove();

    EXPECT_EQ(joined(h.arch->ghostBlocks()), QStringLiteral("A@10/9:00,B@10/11:00")) << "finished work stays out";
    // The live plan takes the recorded objects themselves. Index 0 matches previous[1] because the
    // finished D at previous[0] was left out.
    EXPECT_EQ(h.arch->ghostBlocks()[0], previous[1]);
    EXPECT_EQ(joined(h.arch->sealedSchedules[berlin(2026, 3, 10)]), QStringLiteral("A@10/9:00,B@10/11:00"));
    EXPECT_NE(h.arch->sealedSchedules[berlin(2026, 3, 10)][0], previous[1]) << "sealed days hold copies";
    // Wednesday's page held only the moved A, which now stands on Tuesday again, so the page ends
    // up empty.
    EXPECT_TRUE(h.arch->sealedSchedules[berlin(2026, 3, 11)].empty());
    EXPECT_EQ(joined(h.arch->sealedSchedules[berlin(2026, 3, 12)]), QStringLiteral("K@12/13:00"));
    EXPECT_EQ(joined(h.arch->sealedSchedules[berlin(2026, 3, 13)]), QStringLiteral("L@13/13:00"));

    EXPECT_EQ(dragged.meta()->pinnedDay(), berlin(2026, 3, 10));
    EXPECT_EQ(dragged.meta()->lockedStartTime(), std::nullopt) << "restored exactly as recorded";
    EXPECT_FALSE(context.hasChanges()) << "the record was saved";

    // Undo recreates the tie for R1 on the day named in the record, although no lock for it
    // existed just before.
    EXPECT_EQ(h.arch->lockedIDs(berlin(2026, 3, 12)), std::set<QString>{QStringLiteral("R1")});
    EXPECT_EQ(h.arch->lockedDay(QStringLiteral("R2")), berlin(2026, 3, 14)) << "a task locked again meanwhile stays";

    // The results are reduced to a single entry, so no alternative from after the move remains
    // beside the restored plan.
    ASSERT_EQ(h.arch->geneticResults().size(), 1u);
    EXPECT_EQ(joined(h.arch->geneticResults().at(ScheduleSpecies::balanced)), joined(h.arch->ghostBlocks()));
    EXPECT_EQ(h.arch->replanCount(), 1);
    EXPECT_EQ(h.arch->affectedReplanTaskIDs(), std::set<QString>{QStringLiteral("A")});
    EXPECT_EQ(h.arch->pendingUserDragTaskID, QStringLiteral("A"));
    EXPECT_EQ(markedWhenWritten, std::vector<std::optional<QString>>{QStringLiteral("A")}) << "marked before the plan is written";
    EXPECT_FALSE(h.arch->moveUndoState);
    EXPECT_FALSE(h.arch->showMoveUndoToast());
    EXPECT_FALSE(h.arch->undoMovedTaskID());
    EXPECT_FALSE(h.arch->dueTodayDragOffer());
    EXPECT_TRUE(log.contains("undoToast UNDO tapped gen=3 task=A"));

    // Nothing is left to undo, and the toast's late timer only clears what is already clear.
    h.arch->setGhostBlocks({at("A", 12, 9)});
    h.arch->undoLastMove();
    EXPECT_EQ(joined(h.arch->ghostBlocks()), QStringLiteral("A@12/9:00"));
    h.arch->expireMoveUndoToast(3);
    EXPECT_TRUE(log.contains("undoToast timer DISMISS gen=3"));
}

TEST_F(MoveUndo, ThePinAndLockGivenBackFollowTheRecordAndTheTasksHardAnchor)
{
    // If the record has a pin or a lock, both are restored as recorded, including the absent one.
    // If it has neither but the earlier start is known, the task is pinned to that day and locked
    // to that time. The lock is left out when the time is typed for by another task or lies before
    // the hard anchor's floor: with a due time of 17:00 the floor is 15:00, so 14:00 gives only a
    // pin while 16:30 gives both.
    struct Case {
        const char* name;
        std::optional<Date> previousPin;
        std::optional<Date> previousLock;
        std::optional<Date> preDrag;
        bool hardAnchorAt17 = false;  // a repeating task due at 17:00: start no earlier than 15:00
        bool typedMeanwhile = false;  // another task typed for 16:30 on Tuesday since the move
        std::optional<Date> pin;
        std::optional<Date> lock;
    };
    const Date tuesday = berlin(2026, 3, 10);
    const std::vector<Case> cases{
        {"pinned, not locked", tuesday, std::nullopt, berlin(2026, 3, 10, 9), false, false, tuesday, std::nullopt},
        {"locked, not pinned", std::nullopt, berlin(2026, 3, 10, 9), berlin(2026, 3, 10, 9), false, false, std::nullopt,
         berlin(2026, 3, 10, 9)},
        {"no start known", std::nullopt, std::nullopt, std::nullopt, false, false, std::nullopt, std::nullopt},
        {"held where it stood", std::nullopt, std::nullopt, berlin(2026, 3, 10, 16, 30), false, false, tuesday, berlin(2026, 3, 10, 16, 30)},
        {"where it stood is typed for since", std::nullopt, std::nullopt, berlin(2026, 3, 10, 16, 30), false, true, tuesday, std::nullopt},
        {"before the anchor's floor", std::nullopt, std::nullopt, berlin(2026, 3, 10, 14), true, false, tuesday, std::nullopt},
        {"within the anchor's window", std::nullopt, std::nullopt, berlin(2026, 3, 10, 16, 30), true, false, tuesday,
         berlin(2026, 3, 10, 16, 30)},
    };
    for (const Case& c : cases) {
        UnifiedTask task = ArchHarness::task("A", 3600, c.hardAnchorAt17 ? std::optional<Date>(berlin(2026, 3, 10, 17)) : std::nullopt);
        if (c.hardAnchorAt17)
            task.reminder()->recurrenceRules.push_back(platform::RecurrenceRule{});
        // Both values differ from what any row expects, so a row that expects none proves that
        // undo erased them.
        task.meta()->setPinnedDay(berlin(2026, 3, 12));  // what the drop wrote
        task.meta()->setLockedStartTime(berlin(2026, 3, 12, 10));
        auto typed = meta("T", 1800);
        // This marks T's 16:30 as a time the person typed, which is what makes it count as taken.
        typed->setTimeSemanticUserRaw(QStringLiteral("done_at"));
        if (c.typedMeanwhile)
            h.arch->setUnifiedTasks({task, UnifiedTask(reminder("T", berlin(2026, 3, 10, 16, 30)), typed)});
        else
            h.arch->setUnifiedTasks({task});
        MoveUndoState record;
        record.taskID = QStringLiteral("A");
        // The recorded block need not agree with preDragScheduledTime, and it is the latter that
        // decides. In the row with no known start the block stands at 9:00, yet no pin or lock is
        // derived from it.
        record.previousSchedule = {at("A", 10, c.preDrag ? 16 : 9, c.preDrag ? 30 : 0)};
        record.previousPinnedDay = c.previousPin;
        record.previousLockedStartTime = c.previousLock;
        record.preDragScheduledTime = c.preDrag;
        h.arch->moveUndoState = record;

        h.arch->undoLastMove();
        EXPECT_EQ(task.meta()->pinnedDay(), c.pin) << c.name;
        EXPECT_EQ(task.meta()->lockedStartTime(), c.lock) << c.name;
        EXPECT_FALSE(h.arch->pendingUserDragTaskID) << c.name << ": the week view is not showing";
    }

    // A task gone from the list gets nothing written; its blocks of the recorded week come back.
    UnifiedTask gone = ArchHarness::task("G", 3600);
    // G is missing from the list and so cannot be looked up; undo must still restore the plan
    // without touching its metadata.
    h.arch->setUnifiedTasks({});
    MoveUndoState record;
    record.taskID = QStringLiteral("G");
    record.previousSchedule = {at("G", 10, 9)};
    record.preDragScheduledTime = berlin(2026, 3, 10, 9);
    h.arch->moveUndoState = record;
    h.arch->undoLastMove();
    EXPECT_EQ(gone.meta()->pinnedDay(), std::nullopt);
    EXPECT_EQ(joined(h.arch->ghostBlocks()), QStringLiteral("G@10/9:00"));
}

// The rest of the recorded week comes back only where its time is still free: a block another task's
// typed time has taken since is not laid back over it.
TEST_F(MoveUndo, ABlockWhoseTimeWasTakenSinceIsNotPutBackOverIt)
{
    auto typed = meta("T", 1800);
    typed->setTimeSemanticUserRaw(QStringLiteral("done_at"));
    // O has a typed time and a recorded block at the same 14:00. A task's typed time must not
    // count as taken against its own block.
    auto ownTyped = meta("O", 3600);
    ownTyped->setTimeSemanticUserRaw(QStringLiteral("done_at"));
    h.arch->setUnifiedTasks({ArchHarness::task("A", 3600), ArchHarness::task("B", 3600), UnifiedTask(reminder("T", berlin(2026, 3, 10, 11, 30)), typed),
                             UnifiedTask(reminder("O", berlin(2026, 3, 10, 14)), ownTyped)});
    // B currently stands at 9:00, where A is about to return. The restored week replaces this
    // plan, so B does not keep that place either and is absent from the result.
    h.arch->setGhostBlocks({at("B", 10, 9), at("A", 11, 10)});
    MoveUndoState record;
    record.taskID = QStringLiteral("A");
    record.previousSchedule = {at("A", 10, 9), at("B", 10, 11), at("O", 10, 14)};
    record.previousPinnedDay = berlin(2026, 3, 10);
    h.arch->moveUndoState = record;

    h.arch->undoLastMove();

    EXPECT_EQ(joined(h.arch->ghostBlocks()), QStringLiteral("A@10/9:00,O@10/14:00"))
        << "B's 11:00-12:00 is under T's typed 11:30; O stands at its own typed time";
}

TEST_F(MoveUndo, OnlyTheTimerOfTheLatestToastTakesItDown)
{
    h.arch->moveUndoState = MoveUndoState{QStringLiteral("A"), {}, std::nullopt, std::nullopt, std::nullopt, {}, std::nullopt, std::nullopt};
    // Stands for a second move made while the first toast's timer was still running; that timer
    // carries generation 1.
    h.arch->moveUndoGeneration = 2;
    h.arch->setShowMoveUndoToast(true);
    h.arch->setUndoMovedTaskID(QStringLiteral("A"));
    h.arch->setDueTodayDragOffer(DueTodayDragOffer::make(QStringLiteral("A"), berlin(2026, 3, 11), calendarIn(kZone)));
    platform::LogCapture log;

    // A superseded timer must leave everything alone, or it would cut short the time in which the
    // newer move can be undone.
    h.arch->expireMoveUndoToast(1);
    EXPECT_TRUE(log.contains("undoToast timer SKIP (superseded) gen=1 current=2"));
    EXPECT_TRUE(h.arch->showMoveUndoToast());
    EXPECT_TRUE(h.arch->moveUndoState);
    EXPECT_TRUE(h.arch->dueTodayDragOffer());

    // The matching generation clears the toast, the record and the offer together, so no offer
    // remains for a move whose toast has gone.
    h.arch->expireMoveUndoToast(2);
    EXPECT_FALSE(h.arch->showMoveUndoToast());
    EXPECT_FALSE(h.arch->undoMovedTaskID());
    EXPECT_FALSE(h.arch->moveUndoState) << "once the toast is gone the move can no longer be undone";
    EXPECT_FALSE(h.arch->dueTodayDragOffer());
}

}  // namespace
}  // namespace mirn::test
