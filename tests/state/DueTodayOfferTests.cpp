/*
 * Checks the offer that appears when a task due today is dragged to another day: the person can
 * put it back or move its deadline along. The fixture captures one task, gives it a due time today
 * and plans it at 11:00; drag() then makes the move through the same preview and commit as the
 * week grid. The tests follow the offer, the move's undo state and the card travel reported to the
 * handler. Putting back uses up the move's undo, while moving the deadline leaves that undo
 * usable.
 */
#include "CaptureFixture.h"

#include "model/TaskMeta.h"

namespace mirn::test {
namespace {

using platform::Date;

// Monday 10 March 2025, 10:00 in Berlin: "Report", due today at 17:00, is planned at 11:00.
class DueTodayOffer : public CaptureFixture {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, because the capture below needs what it prepares.
        CaptureFixture::SetUp();
        id = capture(QStringLiteral("Report"));
        const UnifiedTask* task = findTask(arch.unifiedTasks(), id);
        ASSERT_TRUE(task);
        reminderOfTask = task->reminder();
        // The due time is set on the task's own reminder without a save, which is why the last
        // test can still find the stored reminder without one.
        reminderOfTask->dueDateComponents = reminder(id, berlin(2025, 3, 10, 17))->dueDateComponents;
        arch.setGhostBlocks({ArchHarness::block(id, berlin(2025, 3, 10, 11), 1800)});
        arch.putBackTravelHandler = [this](const QString& taskID, Date fromDay, Date from, Date toDay, Date to) {
            // Days and times are written as seconds from midnight on 10 March: 11:00 that day is
            // 39600, and the start of 11 March is 86400.
            const auto offset = [](Date date) { return QString::number(date - berlin(2025, 3, 10)); };
            travels.push_back(taskID + QStringLiteral(" ") + offset(fromDay) + QStringLiteral("/") + offset(from)
                              + QStringLiteral("→") + offset(toDay) + QStringLiteral("/") + offset(to));
        };
    }

    // Drags the task's block from today 11:00 to `day`, as the week grid does on a drop.
    void drag(Date day)
    {
        // A failed ASSERT here ends only this helper and not the test that called it, so the tests
        // assert the offer or the landing time again afterwards.
        const std::optional<DragSchedulePreview> preview = arch.previewWeekDrag(id, day);
        ASSERT_TRUE(preview);
        ASSERT_TRUE(arch.commitWeekDrag(id, berlin(2025, 3, 10), day, *preview, std::nullopt, berlin(2025, 3, 10, 11)));
    }
    std::optional<Date> plannedStart(Date day) const
    {
        // Gives the first block of the task on that day, compared in the test's time zone; nothing
        // means that the task has no block there.
        for (const ScheduledBlockRef& block : arch.ghostBlocks()) {
            if (block->taskID() == id && calendarIn(kZone).isSameDay(block->scheduledTime(), day))
                return block->scheduledTime();
        }
        return std::nullopt;
    }
    std::optional<Date> storedDue() const { return arch.reminderDueDate(*h.store->reminder(id)); }

    QString id;
    std::shared_ptr<platform::Reminder> reminderOfTask;
    std::vector<QString> travels;
};

TEST_F(DueTodayOffer, PuttingBackShowsTheCardTravelAndUndoesTheMove)
{
    drag(berlin(2025, 3, 11));
    ASSERT_TRUE(arch.dueTodayDragOffer()) << "the task left the day it is due";
    const std::optional<Date> landed = plannedStart(berlin(2025, 3, 11));
    ASSERT_TRUE(landed);

    arch.putBackDueTodayTask();
    ASSERT_EQ(travels.size(), 1u);
    // The travel runs backwards, from the landing time on 11 March to 11:00 on 10 March. The
    // landing time is read from the plan, since the preview chose it.
    EXPECT_EQ(travels[0], id + QStringLiteral(" 86400/") + QString::number(*landed - berlin(2025, 3, 10))
                              + QStringLiteral("→0/") + QString::number(11 * 3600.0));
    EXPECT_EQ(plannedStart(berlin(2025, 3, 10)), berlin(2025, 3, 10, 11));
    EXPECT_FALSE(plannedStart(berlin(2025, 3, 11)));
    EXPECT_FALSE(arch.dueTodayDragOffer());
    EXPECT_FALSE(arch.moveUndoState);
    EXPECT_FALSE(arch.showMoveUndoToast());

    // Once the offer is gone (its toast expired), putting back does nothing.
    drag(berlin(2025, 3, 11));
    // Eleven seconds outlast the offer, and settle lets the expiry take effect before it is
    // checked.
    h.clock.advance(11);
    settle();
    ASSERT_FALSE(arch.dueTodayDragOffer());
    arch.putBackDueTodayTask();
    EXPECT_TRUE(plannedStart(berlin(2025, 3, 11)));
    EXPECT_EQ(travels.size(), 1u);
}

TEST_F(DueTodayOffer, MovingTheDeadlineKeepsTheMoveAndSurvivesItsUndo)
{
    drag(berlin(2025, 3, 11));
    ASSERT_TRUE(arch.dueTodayDragOffer());

    arch.acceptDueTodayDragOffer();
    EXPECT_EQ(storedDue(), berlin(2025, 3, 11, 17)) << "due on the day it went to, at its old time";
    EXPECT_FALSE(arch.dueTodayDragOffer());
    EXPECT_TRUE(arch.showMoveUndoToast());
    EXPECT_TRUE(plannedStart(berlin(2025, 3, 11)));

    // The undo brings back the block only. The due time was stored by a separate action and stays
    // on 11 March at 17:00.
    arch.undoLastMove();
    EXPECT_EQ(plannedStart(berlin(2025, 3, 10)), berlin(2025, 3, 10, 11));
    EXPECT_EQ(storedDue(), berlin(2025, 3, 11, 17)) << "the deadline is not part of the move's undo";
}

TEST_F(DueTodayOffer, APutBackWithinOneDayShowsNoTravelAndAGoneTaskKeepsItsDeadline)
{
    // A move within the day: no card travels, the move is still undone.
    arch.setGhostBlocks({ArchHarness::block(id, berlin(2025, 3, 10, 15), 1800)});
    // The undo state is built by hand as a move from 11:00 to 15:00 on the same day would leave
    // it, because drag() is meant for moves to another day.
    MoveUndoState record;
    record.taskID = id;
    record.previousSchedule = {ArchHarness::block(id, berlin(2025, 3, 10, 11), 1800)};
    record.preDragScheduledTime = berlin(2025, 3, 10, 11);
    arch.moveUndoState = record;
    arch.setDueTodayDragOffer(mirn::DueTodayDragOffer::make(id, berlin(2025, 3, 10), calendarIn(kZone)));
    arch.putBackDueTodayTask();
    EXPECT_TRUE(travels.empty());
    EXPECT_EQ(plannedStart(berlin(2025, 3, 10)), berlin(2025, 3, 10, 11));

    // The task left the list meanwhile: the offer goes, the reminder is not touched.
    const std::optional<platform::DueDateComponents> due = reminderOfTask->dueDateComponents;
    // With the list empty, accepting finds no task. The offer still has to go, and neither the
    // reminder in memory nor the stored one may take the 12 March it named.
    arch.setUnifiedTasks({});
    arch.setDueTodayDragOffer(mirn::DueTodayDragOffer::make(id, berlin(2025, 3, 12), calendarIn(kZone)));
    arch.acceptDueTodayDragOffer();
    EXPECT_FALSE(arch.dueTodayDragOffer());
    EXPECT_EQ(reminderOfTask->dueDateComponents, due);
    EXPECT_FALSE(h.store->reminder(id)->dueDateComponents);
}

}  // namespace
}  // namespace mirn::test
