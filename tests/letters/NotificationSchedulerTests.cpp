/*
 * Checks how a NotificationScheduler turns the planning reminder preferences into pending requests
 * on a desktop notification center. Each test gives a center the fixture's manual clock, a Berlin
 * calendar and a fixed authorization status, calls updateBlueprintReminder and reads the center
 * back through pendingOf. Requests that fire from the main centers land in `shown`, so the tests
 * advance the clock to see whether a reminder really goes off.
 */
#include "letters/NotificationScheduler.h"
#include "platform/Clock.h"
#include "platform/UserNotificationCenter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace mirn;
using mirn::test::calendarIn;
using mirn::test::dateIn;
using platform::NotificationAuthorizationStatus;
using platform::NotificationRequest;

namespace {

constexpr const char* kNotificationSchedulerZone = "Europe/Berlin";

class BlueprintReminderTest : public ::testing::Test {
protected:
    std::vector<NotificationRequest> pendingOf(platform::UserNotificationCenter& center)
    {
        // The local is read right after the call, so this works only with a center that runs the
        // callback before getPendingRequests returns; a later callback would write through a
        // dangling reference.
        std::vector<NotificationRequest> pending;
        center.getPendingRequests([&pending](std::vector<NotificationRequest> requests) { pending = std::move(requests); });
        return pending;
    }

    // Noon lies before every reminder time used below, so a first firing is due on the same day.
    platform::ManualClock clock{dateIn(kNotificationSchedulerZone, 2025, 3, 5, 12)};
    std::vector<NotificationRequest> shown;
};

UserPreferences reminderAt(bool enabled, std::optional<int> hour, std::optional<int> minute)
{
    UserPreferences preferences;
    preferences.planningReminderEnabled = enabled;
    preferences.planningReminderTime.hour = hour;
    preferences.planningReminderTime.minute = minute;
    return preferences;
}

}  // namespace

TEST_F(BlueprintReminderTest, ArmsADailyReminderAtThePlanningTime)
{
    platform::DesktopNotificationCenter center(clock, [] { return calendarIn(kNotificationSchedulerZone); },
                                               [this](const NotificationRequest& r) { shown.push_back(r); },
                                               NotificationAuthorizationStatus::authorized);
    NotificationScheduler scheduler(center);

    // With neither hour nor minute stored, the reminder falls back to 20:30.
    scheduler.updateBlueprintReminder(reminderAt(true, std::nullopt, std::nullopt));

    const auto pending = pendingOf(center);
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].identifier, "mirn.blueprint.reminder");
    EXPECT_EQ(pending[0].title, "Tomorrow is ready");
    EXPECT_EQ(pending[0].body, "Take a look in your calendar when you have a minute.");
    platform::DateComponents time;
    time.hour = 20;
    time.minute = 30;
    EXPECT_EQ(pending[0].trigger, platform::NotificationTrigger::calendar(time, true));

    // It fires at 20:30 today and again tomorrow.
    clock.advance(dateIn(kNotificationSchedulerZone, 2025, 3, 5, 20, 30) - clock.now());
    ASSERT_EQ(shown.size(), 1u);
    // Berlin changes no clocks between 5 and 6 March, so 24 hours land exactly on the next 20:30.
    // The trigger repeats, which is why the request is still pending after two firings.
    clock.advance(24 * 3600.0);
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_EQ(pendingOf(center).size(), 1u);
}

TEST_F(BlueprintReminderTest, TurningItOffOrLackingPermissionLeavesNoReminder)
{
    platform::DesktopNotificationCenter center(clock, [] { return calendarIn(kNotificationSchedulerZone); },
                                               [this](const NotificationRequest& r) { shown.push_back(r); },
                                               NotificationAuthorizationStatus::authorized);
    NotificationScheduler scheduler(center);
    scheduler.updateBlueprintReminder(reminderAt(true, 21, 0));
    scheduler.updateBlueprintReminder(reminderAt(true, 19, 15));
    ASSERT_EQ(pendingOf(center).size(), 1u) << "re-arming replaces the reminder";
    EXPECT_EQ(pendingOf(center)[0].trigger.dateComponents.hour, 19);

    scheduler.updateBlueprintReminder(reminderAt(false, 21, 0));
    EXPECT_TRUE(pendingOf(center).empty());
    // Two days from noon pass both 19:15 and 21:00 twice, so a reminder left behind by either
    // earlier call would show up here.
    clock.advance(2 * 86400.0);
    EXPECT_TRUE(shown.empty());

    for (auto status : {NotificationAuthorizationStatus::notDetermined, NotificationAuthorizationStatus::denied,
                        NotificationAuthorizationStatus::ephemeral}) {
        platform::DesktopNotificationCenter withheld(clock, [] { return calendarIn(kNotificationSchedulerZone); },
                                                     [](const NotificationRequest&) {}, status);
        // The scheduler is a temporary that dies at the end of this statement; the center outlives
        // it and can still be asked.
        NotificationScheduler(withheld).updateBlueprintReminder(reminderAt(true, 21, 0));
        EXPECT_TRUE(pendingOf(withheld).empty()) << int(status);
    }
}
