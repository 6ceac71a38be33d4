/*
 * Drives the shell's views through their public calls and reads the result back from both the
 * widgets and the harness. The cases cover the tab chosen after onboarding, clicks on the rail
 * while a panel is open, the window's least size, and the notices raised when mail or the
 * calendars folder is not usable. Apart from the first test, each builds a view or a composed
 * window over the fixture's ShellHarness, acts on it, then looks at the panel stack, breadcrumbs
 * or recorded URLs. Where geometry or a notice's child widgets matter, pending events are run
 * before they are read.
 */
#include "ShellHarness.h"

#include "app/AppearanceMode.h"
#include "ui/kit/Motion.h"
#include "ui/kit/PanelHost.h"
#include "ui/shell/ContentView.h"
#include "ui/shell/CornerCardStack.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/MirnTabBar.h"
#include "ui/shell/NoticePanel.h"
#include "ui/shell/RailLayout.h"
#include "ui/shell/RailNavigationCoordinator.h"
#include "ui/shell/RootContentView.h"
#include "ui/shell/ShellText.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QFileInfo>
#include <QMenuBar>
#include <QPushButton>

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace mirn {
namespace {

using test::calendarIn;
using test::dateIn;
using test::kShellZone;

TEST(AutomaticDestinationTest, DaytimeOpensNowOrTasksAndTheRestOfTheDaySchedule)
{
    // The dates below are built in this same zone, so the hour in a row is the hour the function
    // sees.
    const platform::Calendar calendar = calendarIn(kShellZone);
    struct Case {
        int hour;
        int minute;
        bool hasTasks;
        AppTab expected;
    };
    // Rows sit on both sides of each boundary: 8:59 gives the calendar and 9:00 does not; 19:59 is
    // still daytime and 20:00 is not. Inside the day hasTasks chooses between now and tasks;
    // outside it the calendar wins even with tasks, as the 20:00 row shows.
    const Case cases[] = {
        {8, 59, true, AppTab::calendar}, {9, 0, true, AppTab::now},       {9, 0, false, AppTab::tasks},
        {19, 59, true, AppTab::now},     {19, 59, false, AppTab::tasks}, {20, 0, true, AppTab::calendar},
        {0, 0, false, AppTab::calendar},
    };
    for (const Case& c : cases)
        EXPECT_EQ(automaticPostOnboardingDestination(c.hasTasks, dateIn(kShellZone, 2025, 3, 5, c.hour, c.minute), calendar), c.expected)
            << c.hour << ":" << c.minute;
}

class ShellFrameTest : public ::testing::Test {
protected:
    // The switch is static and outlives the fixture, so the destructor has to turn it back on for
    // later tests in the same process.
    ShellFrameTest() { MirnMotion::setAnimationsEnabled(false); }
    ~ShellFrameTest() override
    {
        MirnMotion::setAnimationsEnabled(true);
        setApplicationAppearance(AppearanceMode::system);
    }

    // canMail is captured by value because the closure is called long after this function has
    // returned. openUrl captures the fixture instead, so a window made with these services must go
    // before the fixture does; the tests keep theirs as locals.
    MirnCommands::Services commandServices(bool canMail)
    {
        MirnCommands::Services s;
        s.notifications = &harness.notifications;
        s.clock = &harness.clock;
        s.supportAddress = QStringLiteral("support@example.org");
        s.openUrl = [this](const QUrl& url) { opened.push_back(url); };
        s.canSendMail = [canMail] { return canMail; };
        // Answers with no location, so an export asked for in a test opens no file dialog.
        s.chooseExportLocation = [](QWidget*, const QString&) { return std::optional<QString>(); };
        s.readLogEntries = [](platform::Date) { return std::vector<DiagnosticsExporter::LogEntry>{}; };
        s.timeZone = QTimeZone(QByteArray(kShellZone));
        return s;
    }

    test::ShellHarness harness;
    std::vector<QUrl> opened;
};

TEST_F(ShellFrameTest, WithAPanelOpenTheRailAboveThePanelsTakesTheClicks)
{
    ContentView view(harness.context());
    view.resize(1000, 700);
    view.show();
    EXPECT_EQ(view.overlayRail(), nullptr);

    PanelPresenter::Panel panel;
    panel.id = QUuid::createUuid();
    panel.content = [](std::function<void()>) -> QWidget* { return new QWidget; };
    harness.panels.present(panel);
    ASSERT_NE(view.overlayRail(), nullptr);
    EXPECT_FALSE(view.rail()->isEnabled());
    // Equal frames mean the overlay covers the ordinary rail exactly, which lets positions worked
    // out from one rail's height serve for a click on the other.
    EXPECT_EQ(view.overlayRail()->geometry(), view.rail()->geometry());
    // Stacked above the panel host, which is above the corner cards.
    const QObjectList children = view.children();
    // Qt keeps child widgets in stacking order, so a higher index is painted later and gets the
    // mouse first.
    EXPECT_GT(children.indexOf(view.overlayRail()), children.indexOf(view.panelHost()));
    EXPECT_GT(children.indexOf(view.panelHost()), children.indexOf(view.cornerCards()));

    const RailLayout layout(view.rail()->height());
    // One click has to do two things: change the tab and close the panel, after which the overlay
    // goes and the ordinary rail is enabled again.
    view.overlayRail()->clickAt(layout.item(AppTab::tasks).center());
    EXPECT_EQ(view.selectedTab(), AppTab::tasks);
    EXPECT_TRUE(harness.panels.stack().empty());
    EXPECT_EQ(view.overlayRail(), nullptr);
    EXPECT_TRUE(view.rail()->isEnabled());
    // Comparing the whole list also proves that the change of tab is recorded once, not once for
    // each rail.
    EXPECT_EQ(harness.breadcrumbs, std::vector<QString>{QStringLiteral("screen: Tasks")});
}

TEST_F(ShellFrameTest, TheScheduleSlotTakesTheScreenTheCompositionRootBuilds)
{
    ShellContext context = harness.context();
    context.makeScreen = [](AppTab tab, QWidget* parent) -> QWidget* {
        // Null for the other tabs makes the view fall back to its own screen, which the check on
        // Tasks below relies on.
        if (tab != AppTab::calendar)
            return nullptr;
        auto* page = new QWidget(parent);
        page->setObjectName(QStringLiteral("weekGrid"));
        return page;
    };
    ContentView view(context);
    view.selectFromRail(AppTab::calendar);
    EXPECT_EQ(view.screen()->objectName(), QStringLiteral("weekGrid"));
    view.selectFromRail(AppTab::tasks);
    EXPECT_EQ(view.screen()->accessibleName(), QStringLiteral("Tasks"));
}

TEST_F(ShellFrameTest, TheWindowNeverShrinksBelowWhatShowsTheWholeRail)
{
    harness.setOnboardingComplete(true);
    const auto composed = harness.composeWindow(commandServices(true));
    MainWindow& window = *composed;
    window.show();
    // Deliberately smaller than the minimum, so the checks below fail if the window accepts the
    // size as asked.
    window.resize(400, 300);
    QCoreApplication::processEvents();
    ContentView* content = window.rootContent()->contentView();
    EXPECT_GE(content->width(), MainWindow::kMinimumContentWidth);
    EXPECT_GE(content->height(), MainWindow::kMinimumContentHeight);
    // Ties the constant to the rail: a taller rail without a larger kMinimumContentHeight fails
    // here.
    EXPECT_GE(content->height(), static_cast<int>(RailLayout::minimumHeight()));
    const RailLayout layout(content->rail()->height());
    for (AppTab tab : RailLayout::kItems)
        EXPECT_TRUE(QRectF(content->rail()->rect()).contains(layout.item(tab))) << toRaw(tab).toStdString();
}

TEST_F(ShellFrameTest, ContactSupportWithoutAMailProgramShowsTheAddressToCopy)
{
    {
        // The inner scope destroys the first window before a second is composed over the same
        // harness.
        const auto composed = harness.composeWindow(commandServices(true));
        MainWindow& window = *composed;
        window.commands().contactSupportAction()->trigger();
        EXPECT_EQ(opened.size(), 1u);
        EXPECT_TRUE(harness.panels.stack().empty());
    }
    const auto composed = harness.composeWindow(commandServices(false));
    MainWindow& window = *composed;
    window.resize(1000, 700);
    window.show();
    window.commands().contactSupportAction()->trigger();
    // Still one, the URL from the first window: without mail the command opens nothing and
    // presents a panel instead.
    EXPECT_EQ(opened.size(), 1u);
    ASSERT_EQ(harness.panels.stack().size(), 1u);
    QCoreApplication::processEvents();
    auto* field = window.findChild<QLineEdit*>(QStringLiteral("noticeCopyText"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("support@example.org"));
    EXPECT_TRUE(field->isVisible());
}

TEST_F(ShellFrameTest, AFileWhereTheCalendarsFolderBelongsIsShownWithTheFolderAndWhatToDo)
{
    // The harness names this path without creating it, so a plain file can take the folder's place
    // before the view looks.
    QFile file(harness.store->rootPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    harness.setOnboardingComplete(true);
    RootContentView root(harness.context());
    root.resize(1000, 700);
    root.show();
    ASSERT_TRUE(root.folderNoticeID().has_value());
    QCoreApplication::processEvents();
    auto* field = root.findChild<QLineEdit*>(QStringLiteral("noticeCopyText"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), harness.store->rootPath());
    EXPECT_TRUE(root.findChild<ShellText*>(QStringLiteral("noticeMessage"))->text().contains(QStringLiteral("a file")));

    // Fixed, a check again takes the notice down.
    ASSERT_TRUE(QFile::remove(harness.store->rootPath()));
    // With the file gone the path is merely missing. That raises no notice here, because no
    // environment variable names the folder, unlike in the next test.
    root.checkCalendarsFolder();
    EXPECT_FALSE(root.folderNoticeID().has_value());
    EXPECT_TRUE(harness.panels.stack().empty());
}

TEST_F(ShellFrameTest, AMisspelledNamedFolderIsQuestionedBeforeAnythingCreatesIt)
{
    // Naming the store's own root in the variable is what turns a missing folder into a question
    // instead of something to create quietly.
    qputenv("MIRN_CALENDARS_DIR", harness.store->rootPath().toLocal8Bit());
    harness.setOnboardingComplete(true);
    RootContentView root(harness.context());
    root.resize(1000, 700);
    root.show();
    // Cleared before the first assertion, since a failed ASSERT returns at once and would leave
    // the variable set for later tests.
    qunsetenv("MIRN_CALENDARS_DIR");
    ASSERT_TRUE(root.folderNoticeID().has_value());
    EXPECT_FALSE(QFileInfo::exists(harness.store->rootPath()));
    QCoreApplication::processEvents();
    QPushButton* create = nullptr;
    for (QPushButton* button : root.findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Create Folder"))
            create = button;
    }
    ASSERT_NE(create, nullptr);
    // Set again so that the click runs under the same environment that raised the question.
    qputenv("MIRN_CALENDARS_DIR", harness.store->rootPath().toLocal8Bit());
    create->click();
    qunsetenv("MIRN_CALENDARS_DIR");
    EXPECT_TRUE(QFileInfo(harness.store->rootPath()).isDir());
    EXPECT_FALSE(root.folderNoticeID().has_value());
}

}  // namespace
}  // namespace mirn
