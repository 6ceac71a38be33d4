/*
 * Tests when notification triggers fire and how DesktopNotificationCenter acts on them. The
 * trigger is first asked directly for its next date in Berlin time; then a center on a ManualClock
 * receives one request that is already past and one due in a second, and the callback it shows
 * notifications through records what appears.
 */
#include "platform/Clock.h"
#include "platform/UserNotificationCenter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace mirn::platform;

TEST(DesktopNotificationCenter, DailyTriggersFireAtTheNextClockTimeAndPastDatesNever)
{
    const Calendar calendar = mirn::test::calendarIn("Europe/Berlin");
    DateComponents daily;
    daily.hour = 20;
    daily.minute = 30;
    const auto trigger = NotificationTrigger::calendar(daily, true);
    EXPECT_EQ(trigger.nextDate(mirn::test::dateIn("Europe/Berlin", 2025, 3, 5, 12), calendar),
              mirn::test::dateIn("Europe/Berlin", 2025, 3, 5, 20, 30));
    // Asked at exactly 20:30, the trigger answers with the next day. Returning the same moment
    // would make a repeating notification fire again at once.
    EXPECT_EQ(trigger.nextDate(mirn::test::dateIn("Europe/Berlin", 2025, 3, 5, 20, 30), calendar),
              mirn::test::dateIn("Europe/Berlin", 2025, 3, 6, 20, 30));

    DateComponents once = daily;
    once.year = 2025;
    once.month = 3;
    once.day = 4;
    EXPECT_EQ(NotificationTrigger::calendar(once, false).nextDate(mirn::test::dateIn("Europe/Berlin", 2025, 3, 5), calendar),
              std::nullopt);

    ManualClock clock(mirn::test::dateIn("Europe/Berlin", 2025, 3, 5, 12));
    std::vector<QString> shown;
    DesktopNotificationCenter center(clock, [calendar] { return calendar; },
                                     [&shown](const NotificationRequest& r) { shown.push_back(r.identifier); });
    std::optional<QString> error;
    center.add({"past", "t", "b", NotificationTrigger::calendar(once, false)}, [&error](auto e) { error = e; });
    EXPECT_TRUE(error.has_value());
    center.add({"soon", "t", "b", NotificationTrigger::timeInterval(1.0, false)});
    clock.advance(1.0);
    EXPECT_EQ(shown, std::vector<QString>{"soon"});
    // Starts with one dummy entry, so the check below passes only if the callback ran and replaced
    // it.
    std::vector<NotificationRequest> pending{{}};
    center.getPendingRequests([&pending](auto requests) { pending = std::move(requests); });
    EXPECT_TRUE(pending.empty()) << "a one-off request is gone once shown";

    bool granted = false;
    center.requestAuthorization([&granted](bool g, auto) { granted = g; });
    EXPECT_TRUE(granted);
}
