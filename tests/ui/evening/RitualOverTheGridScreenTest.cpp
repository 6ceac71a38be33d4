#include "model/TaskMeta.h"
#include "scheduling/UnifiedTask.h"
#include "state/MirnArch.h"
#include "support/MainWindowHarness.h"
#include "support/TestSupport.h"
#include "ui/evening/EveningRitualPanel.h"
#include "ui/evening/EveningSelectionView.h"
#include "ui/evening/TomorrowsPlanFloat.h"
#include "ui/kit/Motion.h"
#include "ui/schedule/ScheduleTab.h"
#include "ui/schedule/WeekGridView.h"
#include "ui/schedule/WeekShortfallViews.h"
#include "ui/shell/CornerCardStack.h"
#include "ui/shell/LaunchGate.h"
#include "ui/shell/MainWindow.h"

#include <QPushButton>

#include <gtest/gtest.h>

namespace mirn {
namespace {

using platform::Date;
using test::MainWindowHarness;

constexpr const char* kOverGridZone = "Europe/Berlin";

MainWindowHarness::Setup overGridAt(int hour, int minute)
{
    MainWindowHarness::Setup setup;
    setup.now = test::dateIn(kOverGridZone, 2025, 3, 5, hour, minute);  // a Wednesday
    return setup;
}

// The window composed at a given hour with a Work list, on the Schedule tab once launch work has
// planned the week.
class RitualOverTheGridScreenTest : public ::testing::Test {
protected:
    void openSchedule(MainWindowHarness& h)
    {
        h.show();
        h.step(0.05);
        h.settleUntil([&] { return !h.state->ghostBlocks().empty() && !h.state->isSettling(); });
        // Past the launch splash, so that the page is what a click meets.
        h.settleUntil([&] {
            h.step(0.25);
            return !h.find<LaunchGate>()->splash();
        });
        h.clickTab(QStringLiteral("Schedule"));
        h.step(0.05);
    }
};

// A week whose Friday deadline the days before it cannot hold, so that the shortfall mark shows.
void overloadTheWeek(MainWindowHarness& h)
{
    const platform::StoreCalendar work = h.addList(QStringLiteral("Work"));
    // Forty hours due on Friday evening: more than the days before it hold.
    const QString big = h.addTask(work, QStringLiteral("Thesis chapter"), test::dateIn(kOverGridZone, 2025, 3, 7, 17, 0));
    h.state->setModelContext(&h.container->mainContext());
    h.state->fetchUnifiedTasks();
    MainWindowHarness::settle();
    for (const UnifiedTask& task : std::vector<UnifiedTask>(h.state->unifiedTasks())) {
        if (task.id() == big)
            h.state->ensureTaskMeta(*task.reminder())->setEstimatedDuration(40 * 3600.0);
    }
    h.state->fetchUnifiedTasks();
    MainWindowHarness::settle();
}

// The papers of the page's corner, in the window: tomorrow's slip, the mark's paper (its widget less
// the room kept for its shadow) and the grid's rows.
struct CornerPapers {
    QRect slip;
    QRect mark;
    QRect grid;
};

CornerPapers cornerPapers(MainWindowHarness& h)
{
    QWidget& top = h.window();
    EveningRitualPanel* ritual = h.find<EveningRitualPanel>();
    WeekGridView* grid = h.find<WeekGridView>();
    CornerPapers papers;
    if (ritual->tomorrowFloat()->isVisible())
        papers.slip = QRect(ritual->tomorrowFloat()->mapTo(&top, QPoint(0, 0)), ritual->tomorrowFloat()->size());
    if (grid->shortfallMark() && grid->shortfallMark()->isVisible())
        papers.mark = QRect(grid->shortfallMark()->mapTo(&top, QPoint(0, 0)), grid->shortfallMark()->size()).adjusted(10, 10, -10, -10);
    papers.grid = QRect(grid->mapTo(&top, QPoint(0, 0)), grid->size());
    return papers;
}

TEST_F(RitualOverTheGridScreenTest, AtSixTheShortfallMarkSitsBesideTomorrowsSlipUnderTheGridAndOpensTheReadOut)
{
    MainWindowHarness h(overGridAt(18, 0));
    overloadTheWeek(h);
    openSchedule(h);
    ASSERT_TRUE(h.settleUntil([&] { return h.state->weekShortfallMarkSurface().has_value(); }));

    EveningRitualPanel* ritual = h.find<EveningRitualPanel>();
    WeekGridView* grid = h.find<WeekGridView>();
    ASSERT_NE(ritual, nullptr);
    ASSERT_NE(grid, nullptr);
    ASSERT_FALSE(ritual->ritualPresented());
    ASSERT_TRUE(ritual->tomorrowFloat()->isVisible());
    WeekShortfallMark* mark = grid->shortfallMark();
    ASSERT_NE(mark, nullptr);
    ASSERT_TRUE(mark->isVisible());

    // Side by side, 12 apart, both below the grid's rows, so neither covers a block or a meeting.
    const CornerPapers papers = cornerPapers(h);
    EXPECT_FALSE(papers.mark.intersects(papers.slip));
    EXPECT_GE(papers.slip.left() - papers.mark.right() - 1, 12);
    EXPECT_LE(papers.grid.bottom(), papers.slip.top());
    EXPECT_LE(papers.grid.bottom(), papers.mark.top());
    EXPECT_EQ(grid->tomorrowSlipHeight(), papers.slip.height());

    // A click in the middle of the mark lands on the mark, not on the slip, and opens the week's
    // read-out, not the ritual.
    QWidget& top = h.window();
    QWidget* hit = top.childAt(papers.mark.center());
    ASSERT_NE(hit, nullptr);
    EXPECT_TRUE(hit == mark || mark->isAncestorOf(hit)) << hit->metaObject()->className();
    MainWindowHarness::click(*hit);
    EXPECT_TRUE(grid->shortfallReadOpen());
    EXPECT_TRUE(grid->shortfallPanelID().has_value());
    ShortfallReadView* readOut = h.find<ShortfallReadView>();
    ASSERT_NE(readOut, nullptr);
    EXPECT_FALSE(ritual->ritualPresented());
    h.step(0.5);
    // Each move's line wraps inside its button rather than being cut at the button's edge.
    for (QPushButton* move : readOut->moveButtons()) {
        EXPECT_TRUE(move->hasHeightForWidth());
        EXPECT_GE(move->height(), move->heightForWidth(move->width())) << move->text().toStdString();
    }
    h.screenshot(QStringLiteral("schedule-shortfall-beside-tomorrow"));
}

// When tomorrow's slip goes (the ritual opens over the grid) the shortfall mark keeps its place until
// the slip has faded, then moves into the room it leaves; when the slip comes back the room is made
// before it shows. At no frame does the mark lie on the slip.
TEST_F(RitualOverTheGridScreenTest, TheShortfallMarkNeverLiesOnTomorrowsSlipAsItComesAndGoes)
{
    MainWindowHarness h(overGridAt(18, 0));
    overloadTheWeek(h);
    openSchedule(h);
    ASSERT_TRUE(h.settleUntil([&] { return h.state->weekShortfallMarkSurface().has_value(); }));
    EveningRitualPanel* ritual = h.find<EveningRitualPanel>();
    ScheduleTab* tab = h.find<ScheduleTab>();
    ASSERT_NE(ritual, nullptr);
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(ritual->tomorrowFloat()->isVisible());
    const int besideSlip = cornerPapers(h).mark.right();

    MirnMotion::setAnimationsEnabled(true);
    FrameClock::shared().setManual(true);
    const auto apart = [&](const char* when) {
        const CornerPapers papers = cornerPapers(h);
        EXPECT_FALSE(!papers.slip.isEmpty() && papers.mark.intersects(papers.slip)) << when;
    };
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced);
        MirnMotion::setReduceMotionPreference(reduced);
        MainWindowHarness::click(*ritual->tomorrowFloat());
        ASSERT_TRUE(ritual->ritualPresented());
        for (int frame = 0; frame < 24; ++frame) {
            FrameClock::shared().advance(1.0 / 30);
            apart("as the slip goes");
        }
        FrameClock::shared().advance(1.0);
        EXPECT_EQ(tab->tomorrowSlipRoom(), 0.0);
        EXPECT_GT(cornerPapers(h).mark.right(), besideSlip) << "the mark takes the room the slip left";

        ritual->closeRitual();
        h.step(0.5);
        for (int frame = 0; frame < 24; ++frame) {
            FrameClock::shared().advance(1.0 / 30);
            apart("as the slip comes back");
        }
        FrameClock::shared().advance(1.0);
        ASSERT_FALSE(ritual->ritualPresented());
        ASSERT_TRUE(ritual->tomorrowFloat()->isVisible());
        EXPECT_EQ(cornerPapers(h).mark.right(), besideSlip);
    }
    EXPECT_EQ(FrameClock::shared().subscriberCount(), 0);
    MirnMotion::setReduceMotionPreference(std::nullopt);
    FrameClock::shared().setManual(false);
    MirnMotion::setAnimationsEnabled(false);
}

// The undo card comes up while both papers show: it steps to their leading side, in the same band under
// the grid's rows, at both window sizes.
TEST_F(RitualOverTheGridScreenTest, TheUndoCardKeepsOffBothPapersAndTheGridsRows)
{
    for (const QSize size : {QSize(1440, 900), QSize(1000, 700)}) {
        SCOPED_TRACE(size.width());
        MainWindowHarness h(overGridAt(18, 0));
        overloadTheWeek(h);
        openSchedule(h);
        h.window().resize(size);
        h.step(0.1);
        ASSERT_TRUE(h.settleUntil([&] { return h.state->weekShortfallMarkSurface().has_value(); }));
        h.state->setShowMoveUndoToast(true);
        h.step(1.0);
        auto* cards = h.find<CornerCardStack>();
        ASSERT_NE(cards, nullptr);
        const std::optional<QRectF> frame = cards->cardFrame(CornerCardStack::CardKind::moveUndo);
        ASSERT_TRUE(frame);
        const QRect toast(cards->mapTo(&h.window(), frame->topLeft().toPoint()), frame->size().toSize());
        const CornerPapers papers = cornerPapers(h);
        ASSERT_FALSE(papers.slip.isEmpty());
        ASSERT_FALSE(papers.mark.isEmpty());
        EXPECT_FALSE(toast.intersects(papers.slip));
        EXPECT_FALSE(toast.intersects(papers.mark));
        EXPECT_LE(papers.grid.bottom(), toast.top());
        EXPECT_TRUE(QRect(QPoint(0, 0), h.window().size()).contains(toast));
        h.screenshot(QStringLiteral("schedule-undo-beside-papers-%1").arg(size.width()));
    }
}

TEST_F(RitualOverTheGridScreenTest, WithTheRitualUpAPlanChangePlaysNoRun)
{
    MainWindowHarness h(overGridAt(20, 30));
    const platform::StoreCalendar work = h.addList(QStringLiteral("Work"));
    h.addTask(work, QStringLiteral("Write report"));
    h.state->fetchUnifiedTasks();
    MainWindowHarness::settle();
    openSchedule(h);
    EveningRitualPanel* ritual = h.find<EveningRitualPanel>();
    ASSERT_NE(ritual, nullptr);
    if (!ritual->ritualPresented())
        MainWindowHarness::click(*ritual->tomorrowFloat());
    ASSERT_TRUE(ritual->ritualPresented());
    WeekGridView* grid = h.find<WeekGridView>();
    ASSERT_NE(grid, nullptr);
    EXPECT_TRUE(grid->quietsScheduleAnimation());
    EXPECT_EQ(grid->tomorrowSlipHeight(), 0);
    h.step(1.0);

    // A new task, due on Friday: the week's plan changes under the ritual's paper.
    const std::vector<ScheduledBlockRef> before = h.state->ghostBlocks();
    h.addTask(work, QStringLiteral("Call the bank"), h.state->startOfTomorrow() + 2 * 86'400.0 + 12 * 3600.0);
    h.state->runStoreChangePass();
    ASSERT_TRUE(h.settleUntil([&] { return h.state->ghostBlocks() != before; }));
    for (int i = 0; i < 10; ++i) {
        EXPECT_FALSE(grid->quillPlan().has_value());
        EXPECT_FALSE(grid->displayedScheduleOverride().has_value());
        EXPECT_FALSE(h.state->isReplanning());
        h.step(0.1);
    }
}

}  // namespace
}  // namespace mirn
