#include "ShellHarness.h"

#include "ui/kit/Motion.h"
#include "ui/kit/ReminderAccessGate.h"
#include "ui/onboarding/OnboardingView.h"
#include "ui/shell/LaunchGate.h"
#include "ui/shell/RootContentView.h"

#include <gtest/gtest.h>

namespace mirn {
namespace {

using Surface = PermissionBannerLogic::ReminderPermissionSurface;
using Action = PermissionBannerLogic::ReminderAccessAction;
using platform::AuthorizationStatus;

class RootContentViewTest : public ::testing::Test {
protected:
    RootContentViewTest() { MirnMotion::setAnimationsEnabled(false); }
    ~RootContentViewTest() override { MirnMotion::setAnimationsEnabled(true); }
};

TEST_F(RootContentViewTest, OnboardingCoversTheContentUntilCompleteAndHoldsBackTheAccessGate)
{
    test::ShellHarness harness(AuthorizationStatus::notDetermined);
    RootContentView root(harness.context());
    int appeared = 0;
    QObject::connect(&root, &RootContentView::appeared, [&appeared] { ++appeared; });
    EXPECT_FALSE(root.showOnboarding());  // decided when the content appears
    root.resize(1000, 700);
    root.show();

    EXPECT_EQ(appeared, 1);
    ASSERT_NE(root.onboardingView(), nullptr);
    EXPECT_TRUE(root.onboardingView()->isVisible());
    EXPECT_EQ(root.onboardingView()->geometry(), root.rect());
    EXPECT_TRUE(root.launchGate()->isVisible());  // the content exists underneath
    EXPECT_EQ(root.reminderSurface(), Surface::none());
    EXPECT_EQ(root.reminderAccessGate(), nullptr);

    root.onboardingView()->flow().finish(AppTab::tasks);
    EXPECT_FALSE(root.showOnboarding());
    EXPECT_EQ(root.onboardingView(), nullptr);
    EXPECT_EQ(root.reminderSurface(), Surface::blockingFirstRunAsk(Action::requestSystemPrompt));
    ASSERT_NE(root.reminderAccessGate(), nullptr);
    EXPECT_TRUE(root.reminderAccessGate()->isVisible());

    // A preferences value without the flag brings onboarding back, under the access gate's decision.
    harness.setOnboardingComplete(false);
    EXPECT_TRUE(root.showOnboarding());
    ASSERT_NE(root.onboardingView(), nullptr);
    EXPECT_EQ(root.onboardingView()->flow().step(), OnboardingStep::welcome);
    EXPECT_EQ(root.reminderAccessGate(), nullptr);
}

TEST_F(RootContentViewTest, TheAccessGateFollowsTheRemindersStatusAndWhetherAccessWasEverGranted)
{
    struct Case {
        AuthorizationStatus status;
        bool everGranted;
        Surface expected;
    };
    const Case cases[] = {
        {AuthorizationStatus::notDetermined, false, Surface::blockingFirstRunAsk(Action::requestSystemPrompt)},
        {AuthorizationStatus::denied, false, Surface::blockingFirstRunAsk(Action::openSystemSettings)},
        {AuthorizationStatus::writeOnly, false, Surface::blockingFirstRunAsk(Action::openSystemSettings)},
        {AuthorizationStatus::denied, true, Surface::quietLine()},
        {AuthorizationStatus::fullAccess, false, Surface::none()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.status));
        test::ShellHarness harness(c.status);
        harness.setOnboardingComplete(true);
        if (c.everGranted)
            harness.calendarManager->setRemindersEverGranted(true);
        RootContentView root(harness.context());
        root.resize(1000, 700);
        root.show();
        EXPECT_EQ(root.reminderSurface(), c.expected);
        EXPECT_EQ(root.reminderAccessGate() != nullptr, c.expected.kind == Surface::Kind::blockingFirstRunAsk);
        EXPECT_EQ(root.onboardingView(), nullptr);
    }
}

TEST_F(RootContentViewTest, AccessGrantedElsewhereLiftsTheGate)
{
    test::ShellHarness harness(AuthorizationStatus::denied);
    harness.setOnboardingComplete(true);
    RootContentView root(harness.context());
    root.resize(1000, 700);
    root.show();
    ASSERT_NE(root.reminderAccessGate(), nullptr);
    test::saveScreenshots(root, QStringLiteral("RootContentView-accessGate"));

    harness.store->setAuthorizationStatus(platform::EntityType::reminder, AuthorizationStatus::fullAccess);
    harness.calendarManager->refreshAuthorization();
    EXPECT_EQ(root.reminderAccessGate(), nullptr);
}

}  // namespace
}  // namespace mirn
