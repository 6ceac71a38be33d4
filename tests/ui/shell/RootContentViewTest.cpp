/*
 * Checks which layer the root view puts over its content: onboarding, the gate asking for access
 * to reminders, or nothing. Onboarding comes first and holds the gate back; once it is complete,
 * the gate follows the reminders status, whether access was ever granted, and the state of the
 * calendars folder. The tests set these on the harness, build and show the root, and then read its
 * surface and child views. A last test covers how the banner logic joins the closing words of a
 * text.
 */
#include "ShellHarness.h"

#include "ui/kit/Motion.h"
#include "ui/kit/ReminderAccessGate.h"
#include "ui/onboarding/OnboardingView.h"
#include "ui/shell/LaunchGate.h"
#include "ui/shell/RootContentView.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace mirn {
namespace {

using Surface = PermissionBannerLogic::ReminderPermissionSurface;
using Action = PermissionBannerLogic::ReminderAccessAction;
using platform::AuthorizationStatus;

// Animations are a process-wide switch. With them off, a view is there or gone as soon as the call
// that changes it returns, which the checks rely on; the destructor turns them on again for the
// tests that follow.
class RootContentViewTest : public ::testing::Test {
protected:
    RootContentViewTest() { MirnMotion::setAnimationsEnabled(false); }
    ~RootContentViewTest() override { MirnMotion::setAnimationsEnabled(true); }
};

TEST_F(RootContentViewTest, OnboardingCoversTheContentUntilCompleteAndHoldsBackTheAccessGate)
{
    // This status would bring up the gate by itself, so the absent gate below is due to
    // onboarding.
    test::ShellHarness harness(AuthorizationStatus::notDetermined);
    RootContentView root(harness.context());
    int appeared = 0;
    QObject::connect(&root, &RootContentView::appeared, [&appeared] { ++appeared; });
    EXPECT_FALSE(root.showOnboarding());  // decided when the content appears
    root.resize(1000, 700);
    root.show();

    // Showing the root is what makes the onboarding decision, and the signal is sent once for it.
    EXPECT_EQ(appeared, 1);
    ASSERT_NE(root.onboardingView(), nullptr);
    EXPECT_TRUE(root.onboardingView()->isVisible());
    EXPECT_EQ(root.onboardingView()->geometry(), root.rect());
    EXPECT_TRUE(root.launchGate()->isVisible());  // the content exists underneath
    EXPECT_EQ(root.reminderSurface(), Surface::none());
    EXPECT_EQ(root.reminderAccessGate(), nullptr);

    // Finishing the flow removes the onboarding view before the call returns, so a pointer to it
    // must be fetched again and not kept.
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
    // Onboarding that comes back starts at its first step, although the earlier flow had been
    // finished.
    EXPECT_EQ(root.onboardingView()->flow().step(), OnboardingStep::welcome);
    EXPECT_EQ(root.reminderAccessGate(), nullptr);
}

TEST_F(RootContentViewTest, TheAccessGateFollowsTheRemindersStatusAndWhetherAccessWasEverGranted)
{
    // The same denied status gives two results: a blocking gate if access was never granted, and a
    // quiet line without a gate if it once was.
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
        // Must be set before the root is shown, or onboarding would hold the surface at none
        // whatever the status.
        harness.setOnboardingComplete(true);
        if (c.everGranted)
            harness.calendarManager->setRemindersEverGranted(true);
        RootContentView root(harness.context());
        root.resize(1000, 700);
        root.show();
        EXPECT_EQ(root.reminderSurface(), c.expected);
        // The gate exists exactly when the surface is the blocking kind; the quiet line and none
        // leave it null.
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

    // The store changes first and the manager then reads the status again; the gate goes without
    // the root being rebuilt or shown again.
    harness.store->setAuthorizationStatus(platform::EntityType::reminder, AuthorizationStatus::fullAccess);
    harness.calendarManager->refreshAuthorization();
    EXPECT_EQ(root.reminderAccessGate(), nullptr);
}

// The store grants access on Linux; the folder is what can stand in the way. Permission bits do not
// bind the superuser, so a file in the folder's place and a folder that cannot be made stand for
// every folder the program cannot read or write.
TEST_F(RootContentViewTest, AFolderTheProgramCannotReadOrWriteBringsUpTheAccessGate)
{
    struct Case {
        const char* name;
        // The store's root, relative to the harness's temporary folder. The title further down is
        // left empty for the cases that show no gate.
        const char* rootBelow;
        bool everGranted;
        AuthorizationStatus expectedStatus;
        Surface expected;
        const char* title;
    };
    const Case cases[] = {
        {"fileInPlace", "calendars", false, AuthorizationStatus::denied,
         Surface::blockingFirstRunAsk(Action::openSystemSettings), "Mirn needs your task lists"},
        {"cannotCreate", "calendars/inner", false, AuthorizationStatus::restricted,
         Surface::blockingFirstRunAsk(Action::openSystemSettings), "This computer blocks your task lists"},
        {"fileInPlaceGrantedBefore", "calendars", true, AuthorizationStatus::denied, Surface::quietLine(), ""},
        // Not made yet is no trouble: the first list makes it.
        {"missing", "not-yet", false, AuthorizationStatus::fullAccess, Surface::none(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The store itself grants full access in all four cases, so a lesser status can only come
        // from the folder.
        test::ShellHarness harness(AuthorizationStatus::fullAccess, QString::fromUtf8(c.rootBelow));
        // One plain file serves two cases. With the root at "calendars" it sits where the folder
        // should be, which reads as denied; with "calendars/inner" it is the parent, so the folder
        // can't be made, which reads as restricted.
        QFile file(harness.folder.path() + QStringLiteral("/calendars"));
        // For the missing case nothing is created, so its root simply does not exist, and that
        // counts as full access.
        if (QString::fromUtf8(c.rootBelow) != QStringLiteral("not-yet")) {
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.close();
        }
        harness.setOnboardingComplete(true);
        if (c.everGranted)
            harness.calendarManager->setRemindersEverGranted(true);
        RootContentView root(harness.context());
        root.resize(1000, 700);
        root.show();
        EXPECT_EQ(root.remindersStatus(), c.expectedStatus);
        EXPECT_EQ(root.reminderSurface(), c.expected);
        ReminderAccessGate* gate = root.reminderAccessGate();
        ASSERT_EQ(gate != nullptr, c.expected.kind == Surface::Kind::blockingFirstRunAsk);
        // The quiet line and the missing folder have no gate to look into, so the checks below are
        // skipped for them.
        if (!gate)
            continue;
        EXPECT_TRUE(gate->isVisible());
        EXPECT_EQ(gate->findChild<QLabel*>(QStringLiteral("reminderAccessTitle"))->text(), QString::fromUtf8(c.title));
        // Both titles come with the same button, which offers the folder and not the system's
        // settings.
        EXPECT_EQ(gate->findChild<QPushButton*>(QStringLiteral("reminderAccessButton"))->text(),
                  QStringLiteral("Open Task Folder"));
        test::saveScreenshots(root, QStringLiteral("RootContentView-accessGate-") + QString::fromUtf8(c.name));
    }
}

TEST_F(RootContentViewTest, PuttingTheFolderRightAndCheckingAgainLiftsTheGate)
{
    test::ShellHarness harness(AuthorizationStatus::fullAccess);
    // Opening a file at the root path works only while no folder has been made there, so this must
    // come before anything that creates a list.
    QFile file(harness.store->rootPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    harness.setOnboardingComplete(true);
    RootContentView root(harness.context());
    root.resize(1000, 700);
    root.show();
    ASSERT_NE(root.reminderAccessGate(), nullptr);
    // The folder's notice has an identifier while the trouble lasts; it must be cleared together
    // with the gate.
    ASSERT_TRUE(root.folderNoticeID().has_value());

    // Removing the file is enough: a folder not made yet is no trouble, so the test need not
    // create one.
    ASSERT_TRUE(QFile::remove(harness.store->rootPath()));
    // The check looks at the disk again at once and updates the surface, the gate and the notice
    // before it returns.
    root.checkCalendarsFolder();
    EXPECT_EQ(root.reminderSurface(), Surface::none());
    EXPECT_EQ(root.reminderAccessGate(), nullptr);
    EXPECT_FALSE(root.folderNoticeID().has_value());
}

}  // namespace
}  // namespace mirn

namespace mirn {
namespace {

// The last space of a text becomes a no-break space, so a line can't wrap to leave one word alone.
// In "Turn it on" the space before "on" changes and the earlier one stays. A text without a space
// is unchanged, and a space at the very end is replaced although no word follows it.
TEST(PermissionBannerLogicTest, OnlyTheLastTwoWordsAreBoundTogether)
{
    const QChar nbsp(0x00A0);
    const struct {
        QString text;
        QString expected;
    } cases[] = {
        {QStringLiteral("Reminders"), QStringLiteral("Reminders")},
        {QString(), QString()},
        {QStringLiteral("Turn it on"), QStringLiteral("Turn it") + nbsp + QStringLiteral("on")},
        {QStringLiteral("trailing "), QStringLiteral("trailing") + nbsp},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PermissionBannerLogic::withoutWidow(c.text), c.expected) << c.text.toStdString();
}

}  // namespace
}  // namespace mirn
