#include "support/MainWindowHarness.h"

#include "scheduling/UnifiedTask.h"
#include "state/MirnArch.h"

#include "ui/kit/PanelPresenter.h"
#include "ui/shell/ContentView.h"
#include "ui/shell/LaunchGate.h"
#include "ui/shell/MainWindow.h"
#include "ui/schedule/WeekGridView.h"
#include "ui/schedule/WeekScroll.h"
#include "ui/tasks/TasksQuickAddLine.h"
#include "ui/tour/TourCard.h"
#include "ui/tour/TourController.h"
#include "ui/tour/TourLayer.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QWindow>
#include <gtest/gtest.h>

using namespace mirn;
using test::MainWindowHarness;

namespace {

const QString kStage = QString::fromLatin1(TourController::kStageKey);

QRectF anchorRect(const char* name)
{
    return MirnPanelAnchorStore::shared().rects().value(MirnPanelAnchor{QString::fromLatin1(name)});
}

// The card sits where the layer's placement puts it for the lit anchor, and the hole is that anchor.
void expectCardOnAnchor(MainWindowHarness& h, const char* anchor)
{
    auto* layer = h.find<TourLayer>();
    ASSERT_TRUE(layer);
    TourController& tour = *h.content().tour();
    const QRectF lit = anchorRect(anchor);
    ASSERT_FALSE(lit.isEmpty()) << anchor;
    const QPointF origin = layer->mapTo(layer->window(), QPoint(0, 0));
    ASSERT_TRUE(layer->hole());
    EXPECT_EQ(*layer->hole(), lit.translated(-origin)) << anchor;
    TourCard* card = layer->card();
    ASSERT_TRUE(card->isVisible());
    const QPointF expected = TourLayer::cardOrigin(tour.stop(), layer->hole(), layer->size(), card->size(),
                                                   TourLayer::panelZone(nullptr, {}, layer->height()));
    // Widgets sit on whole pixels.
    const QPointF placed = QPointF(card->mapTo(layer->window(), QPoint(0, 0))) - origin;
    EXPECT_LT((placed - expected).manhattanLength(), 1.0) << anchor;
    // The card stays inside the window and off the lit control when there is room.
    EXPECT_FALSE(QRectF(card->geometry()).intersects(lit.translated(-origin)) && layer->width() > 900) << anchor;
}

void clickCardButton(MainWindowHarness& h, const char* name)
{
    auto* button = h.find<TourLayer>()->card()->findChild<QPushButton*>(QString::fromLatin1(name));
    ASSERT_TRUE(button && button->isVisible()) << name;
    MainWindowHarness::click(*button);
    h.step(0.1);
}

}  // namespace

TEST(TourScreenTest, FiveStopsInOrderWithCalloutsOnTheirAnchorsAtTwoSizes)
{
    for (const QSize size : {QSize(1440, 900), QSize(1000, 700)}) {
        MainWindowHarness h;
        h.addList(QStringLiteral("Studies"));
        h.defaults.setString(kStage, QStringLiteral("owed"));
        h.show();
        h.window().resize(size);
        h.step(0.5);
        MainWindowHarness::settleUntil([&] {
            h.step(0.25);
            return !h.find<LaunchGate>()->splash();
        });
        TourController& tour = *h.content().tour();
        ASSERT_EQ(tour.stop(), TourStop::addLine);
        EXPECT_EQ(h.defaults.string(kStage), "done");
        EXPECT_EQ(h.content().selectedTab(), AppTab::tasks);
        expectCardOnAnchor(h, "tourAddLine");
        h.screenshot(QStringLiteral("tour-1-add-line-%1").arg(size.width()));

        // The example line goes into the add line and the tour moves on.
        auto* line = h.find<TasksQuickAddLine>();
        ASSERT_TRUE(line);
        MainWindowHarness::click(*h.find<TourExampleLine>());
        h.step(1.5);  // the line's reading comes in after its delays
        ASSERT_EQ(tour.stop(), TourStop::chips);
        EXPECT_EQ(line->text(), QString::fromLatin1(TourController::kExampleLine));
        EXPECT_TRUE(tour.chipsResolved());
        expectCardOnAnchor(h, "tourAddChips");
        // The frame holds the read words on the filled line, not the row under it, which is still
        // blank at this moment.
        {
            auto* field = h.find<QWidget>(QStringLiteral("quickAddField"));
            auto* reading = h.find<QWidget>(QStringLiteral("quickAddReadingRow"));
            ASSERT_TRUE(field && reading);
            const QRectF fieldRect(field->mapTo(field->window(), QPoint(0, 0)), field->size());
            const QRectF lit = anchorRect("tourAddChips");
            EXPECT_TRUE(lit.intersects(fieldRect)) << "the filled line is framed";
            EXPECT_GT(lit.left(), fieldRect.left()) << "the frame starts at the read words";
            EXPECT_LT(lit.right(), fieldRect.right());
            EXPECT_LE(lit.bottom(), reading->mapTo(reading->window(), QPoint(0, 0)).y() + 1);
        }
        h.screenshot(QStringLiteral("tour-2-chips-%1").arg(size.width()));

        clickCardButton(h, "tourForward");  // submits the line
        MainWindowHarness::settleUntil([&] { return tour.stop() == TourStop::schedule; });
        ASSERT_EQ(tour.stop(), TourStop::schedule);
        ASSERT_TRUE(tour.tourIdentity());
        EXPECT_EQ(tour.tourIdentity()->title.toLower(), "physics problem set");
        EXPECT_EQ(h.content().selectedTab(), AppTab::calendar);
        MainWindowHarness::settleUntil([&] {
            h.step(0.25);
            return tour.scheduleState().kind != TourScheduleState::Kind::finding;
        });
        // The planner placed it and the grid brought it into view: the ring lies on the block.
        ASSERT_EQ(tour.scheduleState().kind, TourScheduleState::Kind::landed)
            << tour.spotlightTaskID().value_or("none").toStdString() << " attempts " << tour.scrollAttempts() << " tab "
            << int(h.content().selectedTab()) << " grid " << (h.find<QWidget>("weekGrid") ? h.find<QWidget>("weekGrid")->isVisible() : -1);
        EXPECT_EQ(tour.scheduleState().landedID, tour.tourTaskID());
        expectCardOnAnchor(h, "tourBlock");
        h.screenshot(QStringLiteral("tour-3-schedule-%1").arg(size.width()));

        clickCardButton(h, "tourForward");
        ASSERT_EQ(tour.stop(), TourStop::now);
        EXPECT_EQ(h.content().selectedTab(), AppTab::now);
        if (tour.startIsOnScreen())
            expectCardOnAnchor(h, "tourStart");
        // Today holds none of the example's work, which the plan gave to the days ahead: Now says so,
        // rather than that nothing fit.
        if (auto* line = h.find<QLabel>(QStringLiteral("openDayLine")); line && line->isVisible()) {
            EXPECT_EQ(h.find<QLabel>(QStringLiteral("openDayTitle"))->text(), QStringLiteral("Today is clear"));
            EXPECT_EQ(line->text(), QStringLiteral("Nothing is planned for the rest of today. Your tasks have their time on the days ahead."));
        } else {
            EXPECT_TRUE(tour.startIsOnScreen()) << "Now shows either today's next block or the open day";
        }
        h.screenshot(QStringLiteral("tour-4-now-%1").arg(size.width()));

        clickCardButton(h, "tourForward");
        ASSERT_EQ(tour.stop(), TourStop::practices);
        EXPECT_EQ(h.content().selectedTab(), AppTab::renaissance);
        expectCardOnAnchor(h, "addPracticeButton");
        h.screenshot(QStringLiteral("tour-5-practices-%1").arg(size.width()));

        clickCardButton(h, "tourForward");  // "Done"
        EXPECT_FALSE(tour.stop());
        h.step(0.5);
        EXPECT_FALSE(h.content().tourLayer()->isVisible());
        EXPECT_FALSE(h.find<TourLayer>()->card()->isVisible());
    }
}

TEST(TourScreenTest, SkippingAsksFirstThenEndsTheTour)
{
    MainWindowHarness h;
    h.defaults.setString(kStage, QStringLiteral("owed"));
    h.show();
    h.step(0.5);
    TourController& tour = *h.content().tour();
    clickCardButton(h, "tourSkip");
    EXPECT_TRUE(tour.isConfirmingSkip());
    clickCardButton(h, "tourKeepGoing");
    EXPECT_EQ(tour.stop(), TourStop::addLine);
    clickCardButton(h, "tourSkip");
    clickCardButton(h, "tourConfirmSkip");
    EXPECT_FALSE(tour.stop());
    EXPECT_EQ(h.defaults.string(kStage), "done");
}

TEST(TourScreenTest, SettingsShowMeStartsTheTourOverAtTheAddLine)
{
    MainWindowHarness h;
    h.defaults.setString(kStage, QStringLiteral("done"));
    h.show();
    h.clickTab(QStringLiteral("Settings"));
    TourController& tour = *h.content().tour();
    EXPECT_FALSE(tour.stop());
    auto* showMe = h.find<QPushButton>(QStringLiteral("showTourAgain"));
    ASSERT_NE(showMe, nullptr);
    MainWindowHarness::click(*showMe);
    h.step(0.5);
    EXPECT_EQ(tour.stop(), TourStop::addLine);
    EXPECT_EQ(h.content().selectedTab(), AppTab::tasks);
}

TEST(TourScreenTest, StageSurvivesARestart)
{
    // A new person: "owed" is seeded while onboarding shows, and the tour waits for it to go.
    QString stored;
    {
        MainWindowHarness::Setup setup;
        setup.onboardingComplete = false;
        MainWindowHarness h(setup);
        h.show();
        h.step(0.5);
        EXPECT_EQ(h.defaults.string(kStage), "owed");
        EXPECT_FALSE(h.content().tour()->stop());
        stored = *h.defaults.string(kStage);
    }
    {
        // Next launch, onboarding done: the owed tour starts once and the stage turns "done".
        MainWindowHarness h;
        h.defaults.setString(kStage, stored);
        h.show();
        h.step(0.5);
        EXPECT_EQ(h.content().tour()->stop(), TourStop::addLine);
        stored = *h.defaults.string(kStage);
        EXPECT_EQ(stored, "done");
    }
    {
        MainWindowHarness h;
        h.defaults.setString(kStage, stored);
        h.show();
        h.step(0.5);
        EXPECT_FALSE(h.content().tour()->stop());
        EXPECT_FALSE(h.content().tourLayer()->isVisible());
    }
    {
        // A person who had finished onboarding before the stage existed is never offered it on its own.
        MainWindowHarness h;
        h.show();
        h.step(0.5);
        EXPECT_EQ(h.defaults.string(kStage), "done");
        EXPECT_FALSE(h.content().tour()->stop());
    }
}

namespace {

int physicsTasks(MainWindowHarness& h)
{
    int count = 0;
    for (const UnifiedTask& task : h.state->unifiedTasks())
        count += task.title().toLower() == QStringLiteral("physics problem set") ? 1 : 0;
    return count;
}

// Stops one and two as a person takes them: the example line, then forward, which adds it.
void addTheExampleThroughTheTour(MainWindowHarness& h)
{
    TourController& tour = *h.content().tour();
    ASSERT_EQ(tour.stop(), TourStop::addLine);
    MainWindowHarness::click(*h.find<TourExampleLine>());
    h.step(1.5);
    ASSERT_EQ(tour.stop(), TourStop::chips);
    clickCardButton(h, "tourForward");
    MainWindowHarness::settleUntil([&] { return tour.stop() == TourStop::schedule; });
    ASSERT_EQ(tour.stop(), TourStop::schedule);
}

}  // namespace

TEST(TourScreenTest, TheExampleBecomesATaskOnceAlsoWhenTheTourIsShownAgainOnAnotherDay)
{
    MainWindowHarness h;
    h.addList(QStringLiteral("Studies"));
    h.defaults.setString(kStage, QStringLiteral("owed"));
    h.show();
    h.step(0.5);
    MainWindowHarness::settleUntil([&] {
        h.step(0.25);
        return !h.find<LaunchGate>()->splash();
    });
    addTheExampleThroughTheTour(h);
    EXPECT_EQ(physicsTasks(h), 1);
    clickCardButton(h, "tourSkip");
    clickCardButton(h, "tourConfirmSkip");

    // Friday: "friday" now reads as the Friday a week on, not the day the example is due.
    h.step(2 * 86400.0);
    h.clickTab(QStringLiteral("Settings"));
    MainWindowHarness::click(*h.find<QPushButton>(QStringLiteral("showTourAgain")));
    h.step(0.5);
    addTheExampleThroughTheTour(h);
    EXPECT_EQ(physicsTasks(h), 1);
    TourController& tour = *h.content().tour();
    ASSERT_TRUE(tour.tourIdentity());
    EXPECT_EQ(tour.tourTaskID(), tour.tourIdentity()->createdID);
}

namespace {

// The tour given to a new person with no task open yet, at a window size.
void startTourAt(MainWindowHarness& h, QSize size)
{
    h.defaults.setString(kStage, QStringLiteral("owed"));
    h.show();
    h.window().resize(size);
    h.step(0.5);
    MainWindowHarness::settleUntil([&] {
        h.step(0.25);
        return !h.find<LaunchGate>()->splash();
    });
}

}  // namespace

TEST(TourScreenTest, TheFrameLeavesWithItsTabAndEscEndsTheTour)
{
    MainWindowHarness h;
    startTourAt(h, QSize(1280, 860));
    TourController& tour = *h.content().tour();
    ASSERT_EQ(tour.stop(), TourStop::addLine);
    // On to the read words of the example line, the frame of which the Tasks page sets itself.
    MainWindowHarness::click(*h.find<TourExampleLine>());
    h.step(1.5);
    ASSERT_EQ(tour.stop(), TourStop::chips);
    auto* layer = h.find<TourLayer>();
    ASSERT_TRUE(layer->hole());
    const QRectF onTasks = *layer->hole();

    // The person goes to the Schedule mid-tour: no frame is left over the Tasks page.
    h.clickTab(QStringLiteral("Schedule"));
    h.step(0.5);
    ASSERT_EQ(h.content().selectedTab(), AppTab::calendar);
    EXPECT_FALSE(layer->hole() && *layer->hole() == onTasks) << "the frame stayed on the Tasks page";
    if (layer->hole()) {
        // Moved to something on the screen now shown.
        auto* tasksPage = h.find<QWidget>(QStringLiteral("tasksView"));
        EXPECT_TRUE(!tasksPage || !tasksPage->isVisible());
    }
    h.screenshot(QStringLiteral("tour-after-tab-switch"));

    // Esc ends it, wherever the focus is.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(h.window().windowHandle(), &press);
    h.step(0.5);
    EXPECT_FALSE(tour.stop());
    EXPECT_EQ(h.defaults.string(kStage), "done");
}

TEST(TourScreenTest, AtTheSmallWindowTheCardLeavesTheEmptyPagesEmblemClear)
{
    MainWindowHarness h;
    startTourAt(h, QSize(1000, 700));
    TourController& tour = *h.content().tour();
    ASSERT_EQ(tour.stop(), TourStop::addLine);
    const QRectF mark = anchorRect(TourLayer::kKeepClearAnchor);
    ASSERT_FALSE(mark.isEmpty()) << "the empty page shows its emblem";
    TourCard* card = h.find<TourLayer>()->card();
    ASSERT_TRUE(card->isVisible());
    const QRectF cardRect(card->mapTo(card->window(), QPoint(0, 0)), QSizeF(card->size()));
    EXPECT_FALSE(cardRect.intersects(mark)) << "card covers the Nothing open emblem";
    EXPECT_TRUE(QRectF(QPointF(0, 0), QSizeF(h.window().size())).contains(cardRect));
    h.screenshot(QStringLiteral("tour-empty-tasks-1000"));
}

// The Schedule opens on yesterday whether or not the tour brought the person there: the tour's block,
// already in view, moves nothing sideways.
TEST(TourScreenTest, TheScheduleStartsOnTheSameDayDuringTheTour)
{
    for (const QSize size : {QSize(1440, 900), QSize(1000, 700)}) {
        MainWindowHarness h;
        h.addList(QStringLiteral("Studies"));
        startTourAt(h, size);
        TourController& tour = *h.content().tour();
        ASSERT_EQ(tour.stop(), TourStop::addLine);
        MainWindowHarness::click(*h.find<TourExampleLine>());
        h.step(1.5);
        clickCardButton(h, "tourForward");
        MainWindowHarness::settleUntil([&] { return tour.stop() == TourStop::schedule; });
        MainWindowHarness::settleUntil([&] {
            h.step(0.25);
            return tour.scheduleState().kind != TourScheduleState::Kind::finding;
        });
        h.step(1.0);
        auto* grid = h.find<WeekGridView>(QStringLiteral("weekGrid"));
        ASSERT_TRUE(grid);
        const platform::Calendar calendar = h.state->calendar();
        const platform::Date yesterday = calendar.startOfDay(calendar.addingDays(-1, h.clock.now()));
        EXPECT_EQ(calendar.startOfDay(grid->scroller().leadingDay()), yesterday) << size.width();
        EXPECT_EQ(tour.scheduleState().kind, TourScheduleState::Kind::landed) << size.width();
    }
}
