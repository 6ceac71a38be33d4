/*
 * Checks in a running main window that blocks of 7, 10 and 15 minutes still show a title on the
 * week grid, and that the Now screen and the grid write a start time alike. The fixture adds the
 * tasks, stores a length for each, and waits for a new schedule before a test body runs. One test
 * lays each card out again from the grid's own input and then moves the pointer over it. The other
 * sets the cards' time text against a line on the Now screen.
 */
#include "model/TaskMeta.h"
#include "platform/ModelContainer.h"
#include "platform/ModelContext.h"
#include "scheduling/BlockPredicates.h"
#include "state/MirnArch.h"
#include "support/MainWindowHarness.h"
#include "support/TestSupport.h"
#include "ui/kit/ClockText.h"
#include "ui/schedule/DayColumn.h"
#include "ui/schedule/WeekGridView.h"
#include "ui/schedule/WeekPainters.h"

#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QApplication>
#include <gtest/gtest.h>

namespace mirn {
namespace {

using test::MainWindowHarness;

// Short tasks at fixed times today (Wednesday 5 March 2025, 10:00 in Berlin), on the Schedule tab.
class ShortBlockTitles : public ::testing::Test {
protected:
    void SetUp() override
    {
        const platform::StoreCalendar home = h.addList(QStringLiteral("Home"));
        const std::vector<std::pair<QString, int>> tasks = {{QStringLiteral("pay rent"), 7},
                                                            {QStringLiteral("water plants"), 10},
                                                            {QStringLiteral("standup notes"), 15}};
        // The tasks fall at 11:00, 12:00 and 13:00, all later than the clock's 10:00, so the first
        // in the list is the next one up.
        int hour = 11;
        for (const auto& [title, minutes] : tasks)
            ids.emplace(h.addTask(home, title, test::dateIn("Europe/Berlin", 2025, 3, 5, hour++), true), minutes);
        h.show();
        h.state->fetchUnifiedTasks();
        MainWindowHarness::settle();
        for (const UnifiedTask& task : h.state->unifiedTasks()) {
            // A task may have no record yet; one is then made from its reminder, since the length
            // is stored there. A fatal failure in SetUp keeps the test body from running.
            std::shared_ptr<TaskMeta> meta = task.meta() ? task.meta() : h.state->ensureTaskMeta(*task.reminder());
            ASSERT_TRUE(meta);
            // Estimates are in seconds: 7 minutes become 420. at() throws for an id outside the
            // map, so the window must hold no task beyond those added above.
            meta->setEstimatedDuration(ids.at(task.id()) * 60.0);
            meta->setTimeSemanticUserRaw(QStringLiteral("done_at"));
        }
        h.container->mainContext().save();
        h.state->fetchUnifiedTasks();
        MainWindowHarness::settle();
        h.clickTab(QStringLiteral("Schedule"));
        h.step(2);
        bool done = false;
        h.state->forceRegenerateSchedule([&] { done = true; });
        // The callback writes to a local by reference, so the wait has to come before the end of
        // this function.
        MainWindowHarness::settleUntil([&] { return done; });
        h.step(4);
    }

    MainWindowHarness h;
    std::map<QString, int> ids;  // task id → minutes
};

TEST_F(ShortBlockTitles, EveryShortCardShowsItsTitleAndSaysItOnHover)
{
    auto* grid = h.find<WeekGridView>(QStringLiteral("weekGrid"));
    ASSERT_NE(grid, nullptr);
    DayColumn& today = grid->column(0);
    h.screenshot(QStringLiteral("week-short-blocks"));
    int seen = 0;
    // Cards and inputs are matched by index, so the loop stops at the shorter of the two lists.
    for (size_t i = 0; i < today.cards().size() && i < today.cardInputs().size(); ++i) {
        const AccurateTaskLayout& card = today.cards()[i];
        if (!card.block || !ids.count(card.block->taskID()))
            continue;
        ++seen;
        const TaskBlockPainter::Input& input = today.cardInputs()[i];
        const QRectF frame(card.x, card.y, card.width, card.height);
        const TaskBlockPainter::Layout layout = TaskBlockPainter::layout(input, frame);
        SCOPED_TRACE(input.title.toStdString());
        // Fatal, because front() below needs at least one run; the title's runs come first in the
        // list.
        ASSERT_GE(layout.titleRuns, 1u) << "card " << frame.height() << " high shows no title";
        const WeekTextRun& title = layout.runs.front();
        // Needed beside the next check: an empty run would pass it, as every string starts with
        // the empty one.
        EXPECT_FALSE(title.text.isEmpty());
        EXPECT_TRUE(input.title.startsWith(title.text.left(3)));
        // The title lies inside its card.
        EXPECT_GE(title.rect.top(), frame.top() - 0.5);
        EXPECT_LE(title.rect.bottom(), frame.bottom() + 0.5);

        // Pointed at, the card names itself in full (tooltip and assistive description).
        const QPointF centre = grid->columnOrigin(0) + frame.center();
        EXPECT_TRUE(grid->toolTipAt(centre).startsWith(input.title));
        QMouseEvent move(QEvent::MouseMove, centre, grid->mapToGlobal(centre), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(grid, &move);
        EXPECT_TRUE(grid->accessibleDescription().startsWith(input.title));
    }
    // Without this count the test would pass on a grid that shows none of the cards.
    EXPECT_EQ(seen, 3);
}

// Now and the Schedule write the same start of the same block the same way, on the locale's clock.
TEST_F(ShortBlockTitles, NowAndTheScheduleWriteTimesOnOneClock)
{
    auto* grid = h.find<WeekGridView>(QStringLiteral("weekGrid"));
    ASSERT_NE(grid, nullptr);
    QStringList starts;
    for (const TaskBlockPainter::Input& input : grid->column(0).cardInputs())
        starts << input.timeText.section(QStringLiteral(" - "), 0, 0);
    h.clickTab(QStringLiteral("Now"));
    h.step(1);
    auto* line = h.find<QLabel>(QStringLiteral("upNextStartLine"));
    ASSERT_NE(line, nullptr);
    ASSERT_TRUE(line->text().startsWith(QStringLiteral("starts "))) << line->text().toStdString();
    // Skips the seven characters of "starts " and cuts at the middle dot, so that only the time is
    // left.
    const QString start = line->text().mid(7).section(QStringLiteral(" \u00B7 "), 0, 0);
    EXPECT_EQ(start, ClockText::time(11, 0));
    // The Schedule's card for it starts with the same words (the half of the day may come at the end).
    EXPECT_TRUE(std::any_of(starts.begin(), starts.end(), [&](const QString& s) { return start.startsWith(s); }))
        << start.toStdString() << " vs " << starts.join(QStringLiteral(", ")).toStdString();
}

}  // namespace
}  // namespace mirn
