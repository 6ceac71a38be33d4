/*
 * Checks how the content view changes tabs on a rail click, a posted notification, a request flag
 * in the central state or a stored destination. Most tests build the view directly on the shell
 * harness's context, so what they do to the harness's panels, notifications, defaults and state
 * reaches the view. Its side effects are read back from the harness's breadcrumbs and from the
 * list of dismissed panels.
 */
#include "ShellHarness.h"

#include "support/MainWindowHarness.h"

#include "ui/kit/AppTab.h"
#include "ui/kit/Motion.h"
#include "ui/shell/ContentView.h"
#include "ui/shell/MirnTabBar.h"
#include "ui/schedule/ScheduleTab.h"

#include <gtest/gtest.h>

namespace mirn {
namespace {

// Switches animations off for the length of a test and on again afterwards, since the setting is
// global. Panels presented through it note their names on dismissal, which lets a test check the
// order of closing as well as the fact.
class ContentViewTest : public ::testing::Test {
protected:
    ContentViewTest() { MirnMotion::setAnimationsEnabled(false); }
    ~ContentViewTest() override { MirnMotion::setAnimationsEnabled(true); }

    // Presents a panel that records its dismissal and may refuse a polite close.
    QUuid present(const QString& name, bool refuses = false)
    {
        PanelPresenter::Panel panel;
        panel.id = QUuid::createUuid();
        // The name is captured by value because the callback runs after this function has
        // returned.
        panel.onDismiss = [this, name] { dismissed.push_back(name); };
        if (refuses)
            panel.shouldClose = [] { return false; };
        harness.panels.present(panel);
        return panel.id;
    }

    test::ShellHarness harness;
    std::vector<QString> dismissed;
};

TEST_F(ContentViewTest, SettingsCommandOpensSettingsClosesPanelsAndLeavesABreadcrumb)
{
    ContentView view(harness.context());
    EXPECT_EQ(view.selectedTab(), AppTab::now);
    present(QStringLiteral("quick add"));

    harness.notifications.post(QString::fromLatin1(kOpenSettingsNotification));
    EXPECT_EQ(view.selectedTab(), AppTab::settings);
    EXPECT_EQ(view.rail()->selectedTab(), AppTab::settings);
    EXPECT_EQ(view.screen()->accessibleName(), QStringLiteral("Settings"));
    EXPECT_TRUE(harness.panels.stack().empty());
    EXPECT_EQ(dismissed, std::vector<QString>{QStringLiteral("quick add")});
    // A single entry also shows that starting on Now left no breadcrumb.
    EXPECT_EQ(harness.breadcrumbs, std::vector<QString>{QStringLiteral("screen: Settings")});

    // Already on Settings: no change, no breadcrumb.
    harness.notifications.post(QString::fromLatin1(kOpenSettingsNotification));
    EXPECT_EQ(harness.breadcrumbs.size(), 1u);
}

TEST_F(ContentViewTest, RailClickAsksTheFrontPanelAndSwitchesEvenWhenItRefuses)
{
    ContentView view(harness.context());
    present(QStringLiteral("bottom"));
    present(QStringLiteral("front"), true);

    view.selectFromRail(AppTab::now);  // the tab on screen: nothing closes
    EXPECT_EQ(harness.panels.stack().size(), 2u);

    // Leaving for another tab closes the whole stack, front panel first, although "front" answers
    // no to a polite close.
    view.selectFromRail(AppTab::tasks);
    EXPECT_EQ(view.selectedTab(), AppTab::tasks);
    EXPECT_TRUE(harness.panels.stack().empty());
    EXPECT_EQ(dismissed, (std::vector<QString>{QStringLiteral("front"), QStringLiteral("bottom")}));
}

TEST_F(ContentViewTest, EnteringScheduleStartsANewCalendarVisit)
{
    ContentView view(harness.context());
    const QString first = harness.state->calendarVisitID;
    view.selectFromRail(AppTab::calendar);
    const QString second = harness.state->calendarVisitID;
    EXPECT_NE(second, first);
    EXPECT_EQ(harness.breadcrumbs.back(), QStringLiteral("screen: Schedule"));
    // Choosing the tab already on screen keeps the visit, and so does leaving Schedule; only
    // entering it gives a new id.
    view.selectFromRail(AppTab::calendar);
    EXPECT_EQ(harness.state->calendarVisitID, second);
    view.selectFromRail(AppTab::now);
    EXPECT_EQ(harness.state->calendarVisitID, second);
}

TEST_F(ContentViewTest, TheScheduleTabShowsTheWeekGridAndTabsWithoutAScreenShowTheirName)
{
    // Uses a whole main window in place of the fixture's shell harness.
    test::MainWindowHarness window;
    ContentView& view = window.content();
    view.selectFromRail(AppTab::calendar);
    EXPECT_NE(qobject_cast<ScheduleTab*>(view.screen()), nullptr);
    view.selectFromRail(AppTab::settings);
    ASSERT_NE(view.screen(), nullptr);
    EXPECT_EQ(qobject_cast<ScheduleTab*>(view.screen()), nullptr);
}

TEST_F(ContentViewTest, TheDestinationOnboardingLeftIsUsedOnceAndOnlyWhenItNamesATab)
{
    const QString key = QString::fromLatin1(kPostOnboardingDestinationKey);
    ContentView view(harness.context());

    // The match is case-sensitive: "study" names no tab, so the view stays on Now and the value is
    // left in the defaults. "Study" below does match, and its key is removed once used.
    harness.defaults.setString(key, QStringLiteral("study"));
    harness.notifications.post(QString::fromLatin1(kOnboardingDidCompleteNotification));
    EXPECT_EQ(view.selectedTab(), AppTab::now);
    EXPECT_EQ(harness.defaults.string(key), QStringLiteral("study"));

    harness.defaults.setString(key, QStringLiteral("Study"));
    harness.notifications.post(QString::fromLatin1(kOnboardingDidCompleteNotification));
    EXPECT_EQ(view.selectedTab(), AppTab::renaissance);
    EXPECT_FALSE(harness.defaults.string(key).has_value());

    // Read again each time the view comes on screen, after the central state's launch bootstrap.
    harness.defaults.setString(key, QStringLiteral("Tasks"));
    // No install date yet, although two notifications have been handled: the launch bootstrap runs
    // when the view is shown. The date it then writes is the harness clock's present time.
    EXPECT_FALSE(harness.defaults.date(QString::fromLatin1(MirnArch::kInstallDateKey)).has_value());
    view.show();
    EXPECT_EQ(view.selectedTab(), AppTab::tasks);
    EXPECT_EQ(harness.defaults.date(QString::fromLatin1(MirnArch::kInstallDateKey)), harness.clock.now());
}

TEST_F(ContentViewTest, NavigationRequestsOfTheCentralStateAreResetOnceCarriedOut)
{
    ContentView view(harness.context());
    // A request for the tab already shown changes nothing on screen but must still be cleared, or
    // the flag would stay set.
    harness.state->setNavigateToNowRequested(true);  // already on Now
    EXPECT_FALSE(harness.state->navigateToNowRequested());
    EXPECT_TRUE(harness.breadcrumbs.empty());

    harness.state->setNavigateToCalendarRequested(true);
    EXPECT_EQ(view.selectedTab(), AppTab::calendar);
    EXPECT_FALSE(harness.state->navigateToCalendarRequested());
}

}  // namespace
}  // namespace mirn
