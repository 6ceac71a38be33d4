#include "ArchHarness.h"

#include <functional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

using namespace mirn;
using test::ArchHarness;
using test::berlin;

namespace {

// The launch task's sweeps of the calendars read the whole tree: started while the store's first
// read of it still runs on its worker, they follow that read instead of waiting for it in the
// window's turn.
TEST(LaunchRead, TheLaunchSweepsFollowTheStoresFirstReadOfTheTree)
{
    ArchHarness h{berlin(2025, 3, 10, 10)};
    std::vector<std::pair<std::function<void()>, std::function<void()>>> held;
    platform::EventStore::Options options = ArchHarness::storeOptions(h.clock);
    options.readAhead = true;
    options.watchWork = [&held](std::function<void()> job, std::function<void()> deliver) {
        held.emplace_back(std::move(job), std::move(deliver));
    };
    platform::EventStore store(h.store->rootPath(), options);
    CalendarManager::Environment environment;
    environment.clock = &h.clock;
    environment.testHost = true;
    environment.calendar = [] { return test::calendarIn(test::kZone); };
    environment.selectedCalendarIDs = [] { return QStringList(); };
    CalendarManager manager(store, h.defaults, environment);
    MirnArch::Services services = h.arch->services();
    services.calendarManager = &manager;
    h.arch = std::make_unique<MirnArch>(std::move(services));
    MirnArch& arch = *h.arch;

    arch.bootstrapLaunch(nullptr);
    h.clock.advance(0);  // the launch task
    EXPECT_FALSE(arch.hasCompletedFirstLoad()) << "the launch swept the tree while its first read ran";

    while (!held.empty()) {
        auto [job, deliver] = std::move(held.front());
        held.erase(held.begin());
        job();
        deliver();
    }
    h.clock.advance(0);
    EXPECT_TRUE(arch.hasCompletedFirstLoad());
}

}  // namespace
