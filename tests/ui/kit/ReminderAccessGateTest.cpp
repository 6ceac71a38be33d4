#include "ui/kit/ReminderAccessGate.h"

#include "calendar/CalendarManager.h"
#include "platform/DefaultsStore.h"
#include "platform/EventStore.h"
#include "platform/NotificationCenter.h"
#include "support/TestSupport.h"
#include "ui/kit/MirnPrimaryButton.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

namespace mirn {
namespace {

using platform::AuthorizationStatus;

// A calendar manager over a reminders store in a temporary folder, with the given reminders status.
class GateHarness {
public:
    explicit GateHarness(AuthorizationStatus status)
    {
        platform::EventStore::Options options;
        options.clock = &clock;
        options.remindersStatus = status;
        options.accessPrompt = [this](platform::EntityType, AuthorizationStatus) {
            ++prompts;
            return platform::EventStoreAccessAnswer{answer, std::nullopt};
        };
        store = std::make_unique<platform::EventStore>(folder.path(), options);
        CalendarManager::Environment environment;
        environment.clock = &clock;
        environment.notifications = &notifications;
        environment.testHost = true;
        environment.applicationIsActive = [] { return true; };
        environment.calendar = [] { return test::calendarIn("Europe/Berlin"); };
        environment.selectedCalendarIDs = [] { return QStringList(); };
        manager = std::make_unique<CalendarManager>(*store, defaults, environment);
    }

    QTemporaryDir folder;
    platform::ManualClock clock;
    platform::DefaultsStore defaults{QStringLiteral("gate-tests")};
    platform::NotificationCenter notifications;
    std::unique_ptr<platform::EventStore> store;
    std::unique_ptr<CalendarManager> manager;
    AuthorizationStatus answer = AuthorizationStatus::fullAccess;
    int prompts = 0;
};

TEST(ReminderAccessGateTest, WordsFollowTheRemindersStatus)
{
    for (AuthorizationStatus status : {AuthorizationStatus::notDetermined, AuthorizationStatus::restricted,
                                       AuthorizationStatus::denied, AuthorizationStatus::writeOnly}) {
        SCOPED_TRACE(static_cast<int>(status));
        const ReminderAccessGate::Texts texts = ReminderAccessGate::textsFor(status);
        const bool restricted = status == AuthorizationStatus::restricted;
        EXPECT_EQ(texts.title, restricted ? QStringLiteral("This computer blocks your task lists")
                                          : QStringLiteral("Mirn needs your task lists"));
        EXPECT_EQ(texts.body.startsWith(QStringLiteral("Your tasks live in your task lists")), !restricted);
        EXPECT_EQ(texts.button, status == AuthorizationStatus::notDetermined ? QStringLiteral("Allow Task List Access")
                                                                             : QStringLiteral("Open Task Folder"));
    }
}

TEST(ReminderAccessGateTest, AnUndecidedStatusIsAskedForOnce)
{
    GateHarness harness(AuthorizationStatus::notDetermined);
    std::vector<QUrl> opened;
    ReminderAccessGate gate(*harness.manager, nullptr, [&opened](const QUrl& url) { opened.push_back(url); });
    EXPECT_EQ(gate.primaryButtonTitle(), QStringLiteral("Allow Task List Access"));

    gate.performPrimaryAction();
    EXPECT_EQ(harness.prompts, 1);
    EXPECT_FALSE(gate.isRequesting());
    EXPECT_TRUE(harness.manager->isRemindersAuthorized());
    EXPECT_TRUE(opened.empty());
    auto* button = gate.findChild<MirnPrimaryButton*>();
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isEnabled());
}

TEST(ReminderAccessGateTest, AnyOtherStatusOpensTheFolderTheTaskListsLiveIn)
{
    GateHarness harness(AuthorizationStatus::denied);
    std::vector<QUrl> opened;
    ReminderAccessGate gate(*harness.manager, nullptr, [&opened](const QUrl& url) { opened.push_back(url); });
    gate.performPrimaryAction();
    EXPECT_EQ(harness.prompts, 0);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(harness.folder.path()));

    const QString screenshots = qEnvironmentVariable("MIRN_SCREENSHOTS");
    if (!screenshots.isEmpty() && QDir().mkpath(screenshots)) {
        gate.resize(1000, 700);
        gate.show();
        gate.grab().save(screenshots + QStringLiteral("/ReminderAccessGate-denied-light.png"));
        QPalette dark = QApplication::palette();
        dark.setColor(QPalette::Window, QColor(0x17, 0x14, 0x0F));
        dark.setColor(QPalette::WindowText, QColor(0xF0, 0xEA, 0xDD));
        gate.setPalette(dark);
        gate.grab().save(screenshots + QStringLiteral("/ReminderAccessGate-denied-dark.png"));
    }
}

}  // namespace
}  // namespace mirn
