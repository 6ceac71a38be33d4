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
#include "ui/shell/LaunchGate.h"
#include "ui/shell/MainWindow.h"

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

TEST_F(RitualOverTheGridScreenTest, AtSixTheShortfallMarkSitsAboveTomorrowsSlipAndOpensTheReadOut)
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

    // The mark's paper (its widget less the room kept for its shadow) clears the slip, 12 above it.
    QWidget& top = h.window();
    const QRect slip(ritual->tomorrowFloat()->mapTo(&top, QPoint(0, 0)), ritual->tomorrowFloat()->size());
    const QRect markPaper =
        QRect(mark->mapTo(&top, QPoint(0, 0)), mark->size()).adjusted(10, 10, -10, -10);
    EXPECT_FALSE(markPaper.intersects(slip));
    EXPECT_EQ(slip.top() - markPaper.bottom() - 1, 12);
    EXPECT_EQ(grid->tomorrowSlipHeight(), slip.height());

    // A click in the middle of the mark lands on the mark, not on the slip, and opens the week's
    // read-out, not the ritual.
    QWidget* hit = top.childAt(markPaper.center());
    ASSERT_NE(hit, nullptr);
    EXPECT_TRUE(hit == mark || mark->isAncestorOf(hit)) << hit->metaObject()->className();
    MainWindowHarness::click(*hit);
    EXPECT_TRUE(grid->shortfallReadOpen());
    EXPECT_TRUE(grid->shortfallPanelID().has_value());
    EXPECT_NE(h.find<ShortfallReadView>(), nullptr);
    EXPECT_FALSE(ritual->ritualPresented());
    h.screenshot(QStringLiteral("schedule-shortfall-over-tomorrow"));
}

// When tomorrow's slip goes (the ritual opens over the grid) the shortfall mark comes down into the
// room it leaves with the slip's ease-in-out of 0.25 s, and goes back up the same way when the slip
// returns. Under reduce motion it takes its place at once.
TEST_F(RitualOverTheGridScreenTest, TheShortfallMarkMovesWithTheRoomOfTomorrowsSlip)
{
    MainWindowHarness h(overGridAt(18, 0));
    overloadTheWeek(h);
    openSchedule(h);
    ASSERT_TRUE(h.settleUntil([&] { return h.state->weekShortfallMarkSurface().has_value(); }));
    EveningRitualPanel* ritual = h.find<EveningRitualPanel>();
    WeekGridView* grid = h.find<WeekGridView>();
    ScheduleTab* tab = h.find<ScheduleTab>();
    ASSERT_NE(ritual, nullptr);
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(ritual->tomorrowFloat()->isVisible());
    const int slip = ritual->tomorrowFloat()->height();
    // How far the mark's paper stands above the grid's bottom edge.
    const auto markGap = [&] {
        const QWidget* mark = grid->shortfallMark();
        return grid->height() - (mark->y() + mark->height() - 10);
    };
    ASSERT_EQ(markGap(), slip + 36);

    MirnMotion::setAnimationsEnabled(true);
    FrameClock::shared().setManual(true);
    struct Moment {
        double at;
        double least;  // share of the way from the slip's room to none
        double most;
    };
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced);
        MirnMotion::setReduceMotionPreference(reduced);
        MainWindowHarness::click(*ritual->tomorrowFloat());
        ASSERT_TRUE(ritual->ritualPresented());
        double now = 0;
        for (const Moment m : reduced ? std::vector<Moment>{{0.0, 1.0, 1.0}, {0.5, 1.0, 1.0}}
                                      : std::vector<Moment>{{0.0, 0.0, 0.02}, {0.125, 0.35, 0.65}, {0.5, 1.0, 1.0}}) {
            SCOPED_TRACE(m.at);
            FrameClock::shared().advance(m.at - now);
            now = m.at;
            const double share = double(slip + 36 - markGap()) / (slip + 18);
            EXPECT_GE(share, m.least - 0.03);
            EXPECT_LE(share, m.most + 0.03);
            EXPECT_NEAR(1 - tab->tomorrowSlipRoom(), share, 0.03);
        }
        EXPECT_EQ(markGap(), 18);
        EXPECT_EQ(grid->tomorrowSlipHeight(), 0);

        // The ritual tucked away, the slip comes back and the mark rises above it again.
        ritual->closeRitual();
        h.step(0.5);
        FrameClock::shared().advance(0.125);
        if (reduced) {
            EXPECT_EQ(markGap(), slip + 36);
        } else {
            EXPECT_GT(markGap(), 18 + 4);
            EXPECT_LT(markGap(), slip + 36 - 4);
            h.screenshot(QStringLiteral("schedule-shortfall-follows-slip"));
        }
        FrameClock::shared().advance(1.0);
        ASSERT_FALSE(ritual->ritualPresented());
        ASSERT_TRUE(ritual->tomorrowFloat()->isVisible());
        EXPECT_EQ(markGap(), slip + 36);
    }
    EXPECT_EQ(FrameClock::shared().subscriberCount(), 0);
    MirnMotion::setReduceMotionPreference(std::nullopt);
    FrameClock::shared().setManual(false);
    MirnMotion::setAnimationsEnabled(false);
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
