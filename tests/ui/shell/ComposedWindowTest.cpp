#include "support/MainWindowHarness.h"

#include "model/MirnDefaults.h"
#include "state/MirnArch.h"
#include "ui/kit/Colours.h"
#include "ui/kit/PanelHost.h"
#include "ui/shell/ContentView.h"
#include "ui/shell/LetterboxAffordance.h"
#include "ui/shell/LetterboxDrawer.h"
#include "ui/shell/MainWindow.h"
#include "ui/tasks/QuickAddSheet.h"
#include "ui/tasks/QuickAddSheetPresenter.h"
#include "ui/tasks/TaskRowView.h"
#include "ui/tasks/TasksView.h"

#include <QFile>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace mirn {
namespace {

using test::MainWindowHarness;

// Clicks the letterbox's square, the part of the button that takes clicks.
void clickLetterbox(LetterboxAffordance& button)
{
    const QPoint point = button.square().center();
    QMouseEvent press(QEvent::MouseButtonPress, point, button.mapToGlobal(point), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&button, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, point, button.mapToGlobal(point), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&button, &release);
    MainWindowHarness::settle();
}

TEST(ComposedWindowTest, TheDailyLetterWrittenAtSealingMarksTheBoxAndShowsInTheDrawer)
{
    MainWindowHarness h;
    const platform::StoreCalendar list = h.addList(QStringLiteral("Work"));
    h.addTask(list, QStringLiteral("Write the quarterly report"), h.clock.now());
    // The person ends onboarding on the Schedule page, so the letterbox is on screen from the start.
    h.defaults.setString(QString::fromLatin1(kPostOnboardingDestinationKey), QStringLiteral("Schedule"));
    h.show();
    ASSERT_EQ(h.content().selectedTab(), AppTab::calendar);
    LetterboxAffordance* button = h.find<LetterboxAffordance>(QStringLiteral("letterboxButton"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());

    // The day is planned; once its block has gone by untouched, the stale check replans the rest of
    // today and seals it, and sealing today writes the look-ahead letter.
    h.state->forceRegenerateSchedule();
    ASSERT_TRUE(h.settleUntil([&] { return !h.state->ghostBlocks().empty() && !h.state->isSettling(); }));
    EXPECT_TRUE(h.letterbox.letters().empty());
    h.step(3 * 3600.0);
    h.state->checkStaleToday();
    ASSERT_TRUE(h.settleUntil([&] { return !h.letterbox.letters().empty(); }));
    const Letter letter = h.letterbox.letters().front();
    EXPECT_EQ(letter.kind, LetterKind::lookahead);
    EXPECT_FALSE(letter.line.isEmpty());
    EXPECT_TRUE(QFile::exists(h.folder.path() + QStringLiteral("/letterbox.json")));
    EXPECT_EQ(button->arrivals(), 1);

    clickLetterbox(*button);
    ASSERT_TRUE(button->isDrawerOpen());
    auto* drawer = h.find<LetterboxDrawerContainer>();
    ASSERT_NE(drawer, nullptr);
    ASSERT_NE(drawer->view()->entries(), nullptr);
    ASSERT_EQ(drawer->view()->entries()->rows().size(), 1u);
    EXPECT_EQ(drawer->view()->entries()->rows().front()->letter().line, letter.line);
    h.screenshot(QStringLiteral("composed-letterbox-drawer"));

    // A rail click elsewhere closes the drawer; coming back the box has a fresh memory and counts no arrival.
    h.clickTab(QStringLiteral("Tasks"));
    EXPECT_TRUE(h.panels.stack().empty());
    h.clickTab(QStringLiteral("Schedule"));
    button = h.find<LetterboxAffordance>(QStringLiteral("letterboxButton"));
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isDrawerOpen());
    EXPECT_EQ(button->arrivals(), 0);
}

TEST(ComposedWindowTest, TheQuickAddSheetOpensOnRequestAndARailClickWithdrawsIt)
{
    MainWindowHarness h;
    h.addList(QStringLiteral("Inbox"));
    h.show();
    ContentView& content = h.content();
    ASSERT_NE(content.quickAddPresenter(), nullptr);

    h.state->setShowQuickAdd(true);
    MainWindowHarness::settle();
    ASSERT_EQ(h.panels.stack().size(), 1u);
    EXPECT_NE(h.find<QuickAddSheet>(), nullptr);
    EXPECT_EQ(content.quickAddPresenter()->panelID(), h.panels.stack().front().id);
    // The rail above the panels takes the click.
    ASSERT_NE(content.overlayRail(), nullptr);

    h.clickTab(QStringLiteral("Tasks"));
    EXPECT_EQ(content.selectedTab(), AppTab::tasks);
    EXPECT_TRUE(h.panels.stack().empty());
    EXPECT_FALSE(h.state->showQuickAdd());
    EXPECT_FALSE(content.quickAddPresenter()->panelID().has_value());

    // Asked again, it opens again; withdrawn by the central state, it closes.
    h.state->setShowQuickAdd(true);
    MainWindowHarness::settle();
    EXPECT_EQ(h.panels.stack().size(), 1u);
    h.state->setShowQuickAdd(false);
    MainWindowHarness::settle();
    EXPECT_TRUE(h.panels.stack().empty());
}

TEST(ComposedWindowTest, TheForestMapAndTourLayersLieInTheirPlacesAndStayOutOfTheWay)
{
    MainWindowHarness h;
    h.show();
    ContentView& content = h.content();
    ASSERT_NE(content.forestMapLayer(), nullptr);
    ASSERT_NE(content.tourLayer(), nullptr);
    EXPECT_FALSE(content.forestMapLayer()->isVisible());
    EXPECT_FALSE(content.tourLayer()->isVisible());
    const QObjectList& order = content.children();
    const auto at = [&](const QObject* child) { return order.indexOf(const_cast<QObject*>(child)); };
    EXPECT_LT(at(content.cornerCards()), at(content.forestMapLayer()));
    EXPECT_LT(at(content.forestMapLayer()), at(content.panelHost()));
    EXPECT_LT(at(content.panelHost()), at(content.tourLayer()));
    // A rail click still lands.
    h.clickTab(QStringLiteral("Tasks"));
    EXPECT_EQ(content.selectedTab(), AppTab::tasks);
}

TEST(ComposedWindowTest, ListColoursOfTheWeekGridMatchTheTasksPageAndAnOddOverrideIsKept)
{
    MainWindowHarness h;
    // Two lists of one colour: one would be moved off the other's colour to a swatch.
    const platform::CalendarColor blue{0.2, 0.4, 0.9, 1.0};
    const platform::StoreCalendar first = h.addList(QStringLiteral("Home"), blue);
    const platform::StoreCalendar second = h.addList(QStringLiteral("Work"), blue);
    const QString homeTask = h.addTask(first, QStringLiteral("Water the plants"), h.clock.now() + 86400.0);
    const QString workTask = h.addTask(second, QStringLiteral("Send the invoice"), h.clock.now() + 86400.0);
    // "Work" carries an override that names no swatch: it stays the person's, keeps its tint and is
    // never moved, so "Home" is the one that moves, whichever id sorts first.
    UserPreferences value = h.preferences->preferences();
    value.listColorOverrides[second.calendarIdentifier] = QStringLiteral("teal");
    h.preferences->update(value);
    h.show();
    h.state->fetchUnifiedTasks();
    ASSERT_TRUE(h.settleUntil([&] { return h.state->unifiedTasks().size() == 2; }));

    QColor ownBlue;
    ownBlue.setRgbF(0.2f, 0.4f, 0.9f, 1.0f);
    const QColor tint = listTint(ownBlue).in(nullptr);
    std::map<QString, QColor> gridColours;
    for (const UnifiedTask& task : h.state->unifiedTasks())
        gridColours[task.id()] = h.state->listColor(*task.reminder());
    EXPECT_EQ(gridColours[workTask], tint);
    EXPECT_NE(gridColours[homeTask], tint);

    h.clickTab(QStringLiteral("Tasks"));
    auto* page = h.find<TasksView>();
    ASSERT_NE(page, nullptr);
    for (const QString& id : {homeTask, workTask}) {
        TaskRowView* row = page->rowView(id);
        ASSERT_NE(row, nullptr) << id.toStdString();
        EXPECT_EQ(row->inputs().listColor.in(page), gridColours[id]) << id.toStdString();
    }
    // The capture pickers read the same options.
    for (const ReminderListOption& option :
         MirnArch::reminderListOptions(h.calendarManager->userLists(), h.preferences->preferences().listColorOverrides)) {
        const QString task = option.id == first.calendarIdentifier ? homeTask : workTask;
        EXPECT_EQ(option.color, gridColours[task]);
    }
}

}  // namespace
}  // namespace mirn
