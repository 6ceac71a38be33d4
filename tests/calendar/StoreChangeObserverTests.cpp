/*
 * Checks when a CalendarManager passes a store's outside changes on as calendarDidChange. The
 * single test raises the store's signals by hand, without touching files, and follows one running
 * counter through the manager's life: unregistered, registered twice, and released.
 */
#include "calendar/CalendarManager.h"
#include "platform/EventStoreTestTree.h"

#include "platform/Clock.h"
#include "platform/DefaultsStore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace mirn;
using namespace mirn::platform;

namespace {

struct ObserverHarness {
    ObserverHarness()
    {
        QDir().mkpath(tree.root());
        store = tree.store(&clock);
        CalendarManager::Environment environment;
        environment.clock = &clock;
        environment.testHost = true;
        environment.calendar = [] { return mirn::test::calendarIn("Europe/Berlin"); };
        manager = std::make_unique<CalendarManager>(*store, defaults, environment);
        QObject::connect(manager.get(), &CalendarManager::calendarDidChange, [this] { ++posts; });
    }

    // Initialised in this order before the constructor body runs, and destroyed in reverse, so the
    // manager goes before the store it refers to.
    mirn::test::VdirTree tree;
    ManualClock clock{mirn::test::dateIn("Europe/Berlin", 2025, 3, 10, 12)};
    DefaultsStore defaults{QStringLiteral("store-change-observer-tests")};
    std::unique_ptr<EventStore> store;
    std::unique_ptr<CalendarManager> manager;
    int posts = 0;
};

}  // namespace

TEST(CalendarStoreChangeObserver, OneRegistrationPassesEachOutsideChangeOnceUntilTheManagerGoes)
{
    ObserverHarness h;
    // The signals reach the counter within the emit itself, so posts can be checked at once
    // without running an event loop.
    Q_EMIT h.store->changedOutside();
    EXPECT_EQ(h.posts, 0) << "nothing is passed on before the observer is registered";

    h.manager->registerStoreChangeObserver();
    h.manager->registerStoreChangeObserver();
    Q_EMIT h.store->changedOutside();
    EXPECT_EQ(h.posts, 1) << "a second registration adds no second observer";

    // The store's own writes coming back are changes, not outside ones; the clock plays no part.
    Q_EMIT h.store->changed();
    EXPECT_EQ(h.posts, 1);
    Q_EMIT h.store->changedOutside();
    EXPECT_EQ(h.posts, 2) << "however soon after an own write";

    // The store outlives the manager here, so no connection to the released object may remain.
    h.manager.reset();
    Q_EMIT h.store->changedOutside();
    EXPECT_EQ(h.posts, 2) << "a released manager passes nothing on";
}
