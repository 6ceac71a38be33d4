#include "model/MirnPreferencesManager.h"
#include "support/CentralStateHarness.h"
#include "support/TestSupport.h"
#include "ui/onboarding/OnboardingFlow.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace mirn {
namespace {

// The welcome screen is shown while the store still reads the whole tree at launch: the calendars
// to choose from arrive once that read is over, and the screen never waits for it.
TEST(OnboardingLaunchRead, TheCalendarChoicesFollowTheStoresFirstReadInsteadOfWaitingForIt)
{
    test::CentralStateHarness::Options options;
    options.defaultsSuite = QStringLiteral("onboarding-launch-read-tests");
    test::CentralStateHarness h("Europe/Berlin", test::dateIn("Europe/Berlin", 2025, 3, 5, 10), options);
    h.addCalendar(QStringLiteral("Work"), {0.2, 0.4, 0.6, 1.0});
    h.addCalendar(QStringLiteral("Home"), {0.6, 0.4, 0.2, 1.0});

    // A second store over the same tree, reading ahead on a worker that only runs when told to.
    std::vector<std::pair<std::function<void()>, std::function<void()>>> held;
    platform::EventStore::Options storeOptions;
    storeOptions.clock = &h.clock;
    storeOptions.timeZone = [] { return QTimeZone("Europe/Berlin"); };
    storeOptions.readAhead = true;
    storeOptions.watchWork = [&held](std::function<void()> job, std::function<void()> deliver) {
        held.emplace_back(std::move(job), std::move(deliver));
    };
    platform::EventStore store(h.store->rootPath(), storeOptions);
    CalendarManager::Environment environment;
    environment.clock = &h.clock;
    environment.testHost = true;
    environment.applicationIsActive = [] { return true; };
    environment.calendar = [&h] { return h.calendar(); };
    environment.selectedCalendarIDs = [] { return QStringList(); };
    CalendarManager manager(store, h.defaults, environment);
    manager.refreshAuthorization();
    ASSERT_TRUE(manager.isCalendarAuthorized());

    OnboardingEnvironment onboarding;
    onboarding.calendarManager = &manager;
    onboarding.calendar = [&h] { return h.calendar(); };
    OnboardingFlow flow(*h.preferences, h.defaults, h.notifications, onboarding);
    int announced = 0;
    QObject::connect(&flow, &OnboardingFlow::answersChanged, [&] { ++announced; });
    EXPECT_TRUE(flow.calendarSelections().empty()) << "the flow read the tree while the store's first read ran";

    // The read ends: its waiters run, the list with them.
    while (!held.empty()) {
        auto [job, deliver] = std::move(held.front());
        held.erase(held.begin());
        job();
        deliver();
    }
    EXPECT_EQ(flow.calendarSelections().size(), 2u);
    EXPECT_EQ(announced, 1);
}

}  // namespace
}  // namespace mirn
