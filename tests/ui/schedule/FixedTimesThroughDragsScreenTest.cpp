#include "model/TaskMeta.h"
#include "model/WeeklyAvailability.h"
#include "platform/ModelContainer.h"
#include "platform/ModelContext.h"
#include "scheduling/BlockPredicates.h"
#include "state/MirnArch.h"
#include "support/MainWindowHarness.h"
#include "support/TestSupport.h"
#include "ui/schedule/WeekGridView.h"
#include "ui/shell/CornerCardStack.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace mirn {
namespace {

using platform::Date;
using test::MainWindowHarness;

Date fixedAt(int day, int hour, int minute = 0)
{
    return test::dateIn("Europe/Berlin", 2025, 3, day, hour, minute);
}

// A working week (09:00-17:00 on weekdays) seen on the Schedule tab on Wednesday 5 March at 10:00,
// with the tasks each test adds.
class FixedTimesThroughDrags : public ::testing::Test {
protected:
    FixedTimesThroughDrags()
    {
        WeeklyAvailability week;
        for (std::size_t day = 0; day < week.days.size(); ++day)
            week.days[day] = (day == 0 || day == 6) ? DayAvailability::closed(9 * 60, 17 * 60)
                                                    : DayAvailability{9 * 60, 17 * 60, std::nullopt, {}};
        h.preferences->setWeeklyAvailability(week);
        list = h.addList(QStringLiteral("Work"));
        h.show();
        h.clickTab(QStringLiteral("Schedule"));
    }

    // A task of `seconds` due at `due`, typed for that time ("at" it) when `typed`.
    QString addTask(const QString& title, double seconds, std::optional<Date> due = std::nullopt, bool typed = true)
    {
        const QString id = h.addTask(list, title, due, due.has_value());
        h.state->fetchUnifiedTasks();
        MainWindowHarness::settle();
        const UnifiedTask* task = findTask(h.state->unifiedTasks(), id);
        EXPECT_NE(task, nullptr);
        std::shared_ptr<TaskMeta> meta = task->meta() ? task->meta() : h.state->ensureTaskMeta(*task->reminder());
        meta->setEstimatedDuration(seconds);
        if (due && typed)
            meta->setTimeSemanticUserRaw(QStringLiteral("done_at"));
        h.container->mainContext().save();
        h.state->fetchUnifiedTasks();
        MainWindowHarness::settle();
        return id;
    }

    void regenerate()
    {
        h.step(2.0);
        bool done = false;
        h.state->forceRegenerateSchedule([&] { done = true; });
        MainWindowHarness::settleUntil([&] { return done; });
        h.step(1.0);
    }

    std::vector<DateInterval> workOf(const QString& taskID) const
    {
        std::vector<DateInterval> spans;
        for (const ScheduledBlockRef& block : h.state->ghostBlocks()) {
            if (block->taskID() == taskID && isWorkBlock(*block))
                spans.push_back(DateInterval{block->scheduledTime(), block->endTime()});
        }
        std::sort(spans.begin(), spans.end(), [](const DateInterval& a, const DateInterval& b) { return a.start < b.start; });
        return spans;
    }

    MainWindowHarness h;
    platform::StoreCalendar list;
};

// Edits of tasks typed for a time re-pour their owed work: each typed block stands at its time for its
// whole length, however the day's budget for it is reckoned, and other work gives way to it. Today's
// talk at 14:00 grows from two and a half hours to three, into work due today planned after it.
TEST_F(FixedTimesThroughDrags, AnEditOfATypedTaskLeavesItsBlockWholeAtItsTime)
{
    const QString talk = addTask(QStringLiteral("Give the talk"), 2.5 * 3600.0, fixedAt(5, 14));
    const QString review = addTask(QStringLiteral("Design review"), 2 * 3600.0, fixedAt(7, 14));
    const QString report = addTask(QStringLiteral("Day report"), 5.5 * 3600.0, fixedAt(5, 17), false);
    regenerate();
    ASSERT_EQ(workOf(talk), (std::vector<DateInterval>{{fixedAt(5, 14), fixedAt(5, 16, 30)}}));
    ASSERT_EQ(workOf(review), (std::vector<DateInterval>{{fixedAt(7, 14), fixedAt(7, 16)}}));
    ASSERT_FALSE(workOf(report).empty());
    ASSERT_GT(workOf(report).back().end, fixedAt(5, 16, 30)) << "the report's work follows the talk";

    const UnifiedTask* talkTask = findTask(h.state->unifiedTasks(), talk);
    talkTask->meta()->setEstimatedDuration(3 * 3600.0);
    h.state->commitTaskRecordEdit(*talkTask->reminder(), talkTask->meta(), true);
    EXPECT_EQ(workOf(talk), (std::vector<DateInterval>{{fixedAt(5, 14), fixedAt(5, 17)}})) << "today's typed time, lengthened";
    for (const DateInterval& span : workOf(report))
        EXPECT_FALSE(span.start < fixedAt(5, 17) && fixedAt(5, 14) < span.end) << "no work over the talk";

    const UnifiedTask* reviewTask = findTask(h.state->unifiedTasks(), review);
    h.state->commitTaskEdit(*reviewTask->reminder(), reviewTask->meta(), true,
                            [](platform::Reminder& edited) { edited.notes = QStringLiteral("bring the mock-ups"); });
    EXPECT_EQ(workOf(review), (std::vector<DateInterval>{{fixedAt(7, 14), fixedAt(7, 16)}})) << "Friday's typed time, its notes edited";
    h.step(2.0);
    EXPECT_EQ(workOf(talk), (std::vector<DateInterval>{{fixedAt(5, 14), fixedAt(5, 17)}})) << "once the edits have settled";
    EXPECT_EQ(workOf(review), (std::vector<DateInterval>{{fixedAt(7, 14), fixedAt(7, 16)}})) << "once the edits have settled";
}

// A block dropped on Thursday is undone after its old time was typed for another task: the undo does
// not lay it back over that time, and the corner card says what it left out.
TEST_F(FixedTimesThroughDrags, AnUndoThatCannotPutABlockBackSaysSo)
{
    const QString summary = addTask(QStringLiteral("Write summary"), 3600.0);
    regenerate();
    ASSERT_EQ(workOf(summary).size(), 1u);
    const DateInterval was = workOf(summary).front();
    const Date thursday = fixedAt(6, 0);
    const std::optional<DragSchedulePreview> preview = h.state->advisoryPreviewBlocks(summary, thursday, fixedAt(6, 10));
    ASSERT_TRUE(preview);
    ASSERT_TRUE(h.state->commitWeekDrag(summary, h.calendar().startOfDay(was.start), thursday, *preview, fixedAt(6, 10), was.start,
                                        [](Date) {}));
    h.step(1.0);
    addTask(QStringLiteral("Call the bank"), 3600.0, was.start);

    auto* cards = h.find<CornerCardStack>();
    ASSERT_NE(cards, nullptr);
    ASSERT_TRUE(cards->targetFrame(CornerCardStack::Target::undo));
    cards->clickAt(cards->targetFrame(CornerCardStack::Target::undo)->center());
    h.step(0.5);

    for (const DateInterval& span : workOf(summary))
        EXPECT_FALSE(span.start < was.end && was.start < span.end) << "laid back over the bank call";
    ASSERT_TRUE(cards->inputs().writeFailureMessage);
    EXPECT_TRUE(cards->inputs().writeFailureMessage->contains(QStringLiteral("Write summary"))) << cards->inputs().writeFailureMessage->toStdString();
    EXPECT_NE(std::find(cards->cards().begin(), cards->cards().end(), CornerCardStack::CardKind::writeFailure), cards->cards().end());
}

// Carried over Thursday, a block is previewed clear of a time typed there for another task that the
// plan on screen does not hold yet, and dropped there it is not advised to move over it.
TEST_F(FixedTimesThroughDrags, ThePreviewAndTheAdvisoryKeepClearOfAnotherTasksTypedTime)
{
    const QString summary = addTask(QStringLiteral("Write summary"), 3600.0);
    regenerate();
    ASSERT_EQ(workOf(summary).size(), 1u);
    const DateInterval was = workOf(summary).front();
    const QString bank = addTask(QStringLiteral("Call the bank"), 3600.0, fixedAt(6, 9));
    ASSERT_TRUE(workOf(bank).empty()) << "the plan on screen holds the bank call already";

    const std::optional<DragSchedulePreview> preview = h.state->previewWeekDrag(summary, fixedAt(6, 0));
    ASSERT_TRUE(preview);
    ASSERT_FALSE(preview->isFull);
    EXPECT_FALSE(preview->scheduledTime < fixedAt(6, 10) && fixedAt(6, 9) < preview->scheduledTime + preview->duration)
        << "the preview lands over the bank call";

    // Let go at 14:00 with no exact time: the day's earlier opening is advised.
    DragSchedulePreview atTwo = *preview;
    atTwo.scheduledTime = fixedAt(6, 14);
    ASSERT_TRUE(h.state->commitWeekDrag(summary, h.calendar().startOfDay(was.start), fixedAt(6, 0), atTwo, std::nullopt, was.start,
                                        [](Date) {}));
    h.step(0.5);
    const std::optional<DragAdvisoryDecision>& advisory = h.state->dragAdvisory();
    ASSERT_TRUE(advisory);
    const Date proposed = advisory->action.proposedStart;
    EXPECT_FALSE(proposed < fixedAt(6, 10) && fixedAt(6, 9) < proposed + 3600.0) << "advised to move over the bank call";
}

}  // namespace
}  // namespace mirn
