#include "calendar/CalendarManager.h"
#include "platform/EventStoreTestTree.h"

#include "platform/Clock.h"
#include "platform/DefaultsStore.h"
#include "platform/NotificationCenter.h"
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
        notifications.addObserver(QString::fromLatin1(CalendarManager::kCalendarDidChangeNotification), nullptr,
                                  [this](const Notification&) { ++posts; });
        CalendarManager::Environment environment;
        environment.clock = &clock;
        environment.notifications = &notifications;
        environment.testHost = true;
        environment.calendar = [] { return mirn::test::calendarIn("Europe/Berlin"); };
        manager = std::make_unique<CalendarManager>(*store, defaults, environment);
    }

    mirn::test::VdirTree tree;
    ManualClock clock{mirn::test::dateIn("Europe/Berlin", 2025, 3, 10, 12)};
    DefaultsStore defaults{QStringLiteral("store-change-observer-tests")};
    NotificationCenter notifications;
    std::unique_ptr<EventStore> store;
    std::unique_ptr<CalendarManager> manager;
    int posts = 0;
};

}  // namespace

TEST(CalendarStoreChangeObserver, OneRegistrationPassesEachChangeOnceUntilTheManagerGoes)
{
    ObserverHarness h;
    Q_EMIT h.store->changed();
    EXPECT_EQ(h.posts, 0) << "nothing is passed on before the observer is registered";

    h.manager->registerStoreChangeObserver();
    h.manager->registerStoreChangeObserver();
    Q_EMIT h.store->changed();
    EXPECT_EQ(h.posts, 1) << "a second registration adds no second observer";

    // One own write silences every change inside its window, not only the first.
    h.manager->setLastSelfWriteAt(h.clock.now());
    h.clock.advance(0.3);
    Q_EMIT h.store->changed();
    h.clock.advance(0.4);
    Q_EMIT h.store->changed();
    EXPECT_EQ(h.posts, 1);
    h.clock.advance(0.1);
    Q_EMIT h.store->changed();
    EXPECT_EQ(h.posts, 2) << "0.8 s after the write a change is an outside one again";

    h.manager.reset();
    Q_EMIT h.store->changed();
    EXPECT_EQ(h.posts, 2) << "a released manager passes nothing on";
}
