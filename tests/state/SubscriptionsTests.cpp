/*
 * Drives the subscriptions that MirnArch sets up in startSubscriptions with a hand-advanced clock,
 * permission flags, posted notifications and application lifecycle signals. Results are read from
 * captured log lines, from fields of the state object or from the defaults store. Time moves only
 * when a test advances the clock, so debounce windows and the minute timer can be checked on
 * either side of their deadline. The second argument of startSubscriptions selects test-host mode,
 * in which fewer links are made and no timer is left pending.
 */
#include "ArchHarness.h"

#include "model/MirnPreferencesManager.h"
#include "platform/Logger.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace mirn;
using test::berlin;

namespace {

long countOf(const std::vector<QString>& messages, const QString& message)
{
    return std::count(messages.begin(), messages.end(), message);
}

// countOf compares whole strings, so these texts must match the logged lines exactly. If the
// wording drifted, checks for a count of 0 would still pass; only the checks for 1 would notice.
const QString kReKeyed = QStringLiteral("tz-change: re-keyed day collections for a zone shift");
const QString kDeferred = QStringLiteral(": no reminders available after authorization; schedule generation deferred");

class SubscriptionsTest : public ::testing::Test {
protected:
    // Dereferences h.arch on each call, so it follows a test that replaces the object. A reference
    // kept from before the replacement would dangle.
    MirnArch& arch() { return *h.arch; }
    long deferredCount(const QString& reason) const { return countOf(log.messages("Scheduling"), reason + kDeferred); }

    test::ArchHarness h{berlin(2025, 3, 10, 8)};
    ApplicationLifecycleEvents application;
    platform::LogCapture log;
};

}  // namespace

TEST_F(SubscriptionsTest, AnAuthorizationBurstBecomesOneRegenerationWithTheLastReason)
{
    arch().startSubscriptions(&application, false);
    h.calendarManager->setIsRemindersAuthorized(true);
    h.clock.advance(0.1);
    h.calendarManager->setIsCalendarAuthorized(true);
    h.clock.advance(0.1);
    h.calendarManager->setIsAuthorized(true);
    // The grants came at 0, 0.1 and 0.2 s. This stops at 0.499 s, just inside the 0.3 s window
    // counted from the last one; the next 0.001 s completes it.
    h.clock.advance(0.299);
    EXPECT_EQ(deferredCount(QStringLiteral("full-permissions")), 0);
    h.clock.advance(0.001);
    EXPECT_EQ(deferredCount(QStringLiteral("full-permissions")), 1);
    // Counts can't be negative, so a zero sum proves that neither earlier reason got its own
    // regeneration.
    EXPECT_EQ(deferredCount(QStringLiteral("calendar-permission")) + deferredCount(QStringLiteral("reminders-permission")), 0);
    EXPECT_EQ(countOf(log.messages("Permissions"), "permissions granted, fetching tasks"), 1);

    // A revocation sends nothing; granting again does.
    h.calendarManager->setIsCalendarAuthorized(false);
    h.clock.advance(1);
    EXPECT_EQ(deferredCount(QStringLiteral("calendar-permission")), 0);
    h.calendarManager->setIsCalendarAuthorized(true);
    h.clock.advance(1);
    EXPECT_EQ(deferredCount(QStringLiteral("calendar-permission")), 1);
}

TEST_F(SubscriptionsTest, AFlagAlreadyTrueAtSubscriptionIsNotActedOn)
{
    // The order matters: the flag is true before subscribing, so setting it to true again
    // afterwards is no change from the starting value.
    h.calendarManager->setIsCalendarAuthorized(true);
    arch().startSubscriptions(&application, false);
    h.calendarManager->setIsCalendarAuthorized(true);
    h.clock.advance(1);
    EXPECT_EQ(deferredCount(QStringLiteral("calendar-permission")), 0);
}

TEST_F(SubscriptionsTest, PreferenceChangesAreDebouncedInto150Milliseconds)
{
    arch().startSubscriptions(&application, true);
    arch().startSubscriptions(&application, true);  // a second start adds no second observer
    const QString stale = QStringLiteral("preferences changed: schedule marked stale");
    // Posts fall at 0, 0.05, 0.1, 0.15 and 0.2 s, and the loop ends at 0.25 s. A window that did
    // not restart with each post would already have fired at 0.15 s. The steps below reach 0.1499
    // s and then 0.15 s after the last post.
    for (int i = 0; i < 5; ++i) {
        h.notifications.post(QString::fromLatin1(MirnPreferencesManager::kDidChangeNotification));
        h.clock.advance(0.05);
    }
    EXPECT_EQ(countOf(log.messages("Scheduling"), stale), 0);
    h.clock.advance(0.0999);
    EXPECT_EQ(countOf(log.messages("Scheduling"), stale), 0);
    h.clock.advance(0.0001);
    EXPECT_EQ(countOf(log.messages("Scheduling"), stale), 1);
}

TEST_F(SubscriptionsTest, UnderATestHostOnlyTheKeptLinksExistAndNoTimerRuns)
{
    arch().startSubscriptions(&application, true);
    EXPECT_EQ(h.clock.pendingTimerCount(), 0u);
    Q_EMIT application.didBecomeActive();
    h.calendarManager->setIsAuthorized(true);
    h.clock.advance(1);
    EXPECT_TRUE(log.messages("Permissions").empty());

    // Emitting the trigger directly shows that the debounced regeneration link is kept, although
    // activation and permission changes had no effect above.
    Q_EMIT arch().authRegenTrigger(QStringLiteral("launch"));
    h.clock.advance(0.3);
    EXPECT_EQ(deferredCount(QStringLiteral("launch")), 1);
}

TEST_F(SubscriptionsTest, ActivationReKeysForANewZoneBeforeTheForegroundRefresh)
{
    QByteArray zone = QByteArray(test::kZone);
    // The calendar callback reads zone by reference, so assigning to zone later acts as a system
    // zone change. The replacement must come before subscribing and connecting, since both attach
    // to this particular object.
    h.arch = std::make_unique<MirnArch>(h.servicesIn([&zone] { return test::calendarIn(zone.constData()); }));
    arch().startSubscriptions(&application, false);
    std::vector<QString> order;
    QObject::connect(&arch(), &MirnArch::authRegenTrigger, [&](const QString& r) {
        // Prefixes the reason with the number of re-keyings logged so far. Had the refresh come
        // first, the first entry would start with 0; a second re-keying would make the later entry
        // start with 2.
        order.push_back(QString::number(countOf(log.messages("Scheduling"), kReKeyed)) + r);
    });

    zone = "America/New_York";
    Q_EMIT application.didBecomeActive();
    Q_EMIT application.didBecomeActive();  // the zone is known now: no second re-keying
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("1app-foreground-empty-schedule"),
                                           QStringLiteral("1app-foreground-empty-schedule")}));
    EXPECT_EQ(arch().lastKnownTimeZone.id(), QByteArray("America/New_York"));
}

TEST_F(SubscriptionsTest, AZoneChangeSeenByTheMinuteWatchReKeysAndRollsTheDayOver)
{
    // 23:30 in Berlin is already the next day in Kolkata.
    test::ArchHarness late{berlin(2025, 3, 10, 23, 30)};
    QByteArray zone = QByteArray(test::kZone);
    late.arch = std::make_unique<MirnArch>(late.servicesIn([&zone] { return test::calendarIn(zone.constData()); }));
    MirnArch& state = *late.arch;
    // 23:30 in Berlin is 22:30 UTC, which is 04:00 on 11 March in Kolkata, so the stored day has
    // to move from the 10th to the 11th.
    state.lastKnownDayKey = berlin(2025, 3, 10);
    state.startSubscriptions(&application, false);

    zone = "Asia/Kolkata";
    late.clock.advance(59);
    EXPECT_EQ(countOf(log.messages("Scheduling"), kReKeyed), 0);
    late.clock.advance(1);
    EXPECT_EQ(countOf(log.messages("Scheduling"), kReKeyed), 1);
    const platform::Date kolkataDay = test::dateIn("Asia/Kolkata", 2025, 3, 11);
    EXPECT_EQ(state.lastKnownDayKey, kolkataDay);
    EXPECT_EQ(state.calendarDayKey(), kolkataDay);
}

TEST_F(SubscriptionsTest, QuittingWritesTheFocusSnapshotBeforeTheCleanExitMark)
{
    bool snapshotAtCleanExit = false;
    int cleanExits = 0;
    MirnArch::Services services = arch().services();
    platform::DefaultsStore* defaults = services.defaults;
    services.markCleanExit = [&] {
        ++cleanExits;
        // Samples the store at the moment of the call, since checking after termination could not
        // tell which write came first.
        snapshotAtCleanExit = defaults->data(QString::fromLatin1(MirnArch::focusSnapshotKey)).has_value();
    };
    h.arch = std::make_unique<MirnArch>(std::move(services));
    arch().startSubscriptions(&application, true);
    arch().focusSession = FocusTimerSession{QStringLiteral("a1"), h.clock.now(), 0.0, h.clock.now()};

    Q_EMIT application.willTerminate();
    EXPECT_EQ(cleanExits, 1);
    EXPECT_TRUE(snapshotAtCleanExit);
}

TEST_F(SubscriptionsTest, SwitchingAwayPersistsTheSnapshotAndOutsideATestHostAsksForTheLoadSweep)
{
    // A fresh harness for each pass keeps the first pass's snapshot and model availability from
    // satisfying the second.
    for (const bool testHost : {true, false}) {
        SCOPED_TRACE(testHost);
        test::ArchHarness fresh{berlin(2025, 3, 10, 8)};
        MirnArch& state = *fresh.arch;
        ApplicationLifecycleEvents events;
        fresh.openStore();
        state.startSubscriptions(&events, testHost);
        state.focusSession = FocusTimerSession{QStringLiteral("a1"), fresh.clock.now(), 0.0, fresh.clock.now()};

        Q_EMIT events.willResignActive();
        EXPECT_TRUE(fresh.defaults.data(QString::fromLatin1(MirnArch::focusSnapshotKey)).has_value());
        // Without the on-device model the sweep only notes that it is unavailable.
        EXPECT_EQ(state.lastSeenModelAvailability, testHost ? std::nullopt : std::optional<bool>(false));
    }
}

TEST_F(SubscriptionsTest, TheStaleCheckRunsEveryMinuteAndReplansTodayOnlyWhenDue)
{
    arch().startSubscriptions(&application, false);
    arch().setGhostBlocks({test::ArchHarness::block("a1", berlin(2025, 3, 10, 7, 30), 1800)});
    // Stamping the refresh at 08:00 holds back the first check, even though the block, 1800 s from
    // 07:30, has just ended.
    arch().lastScheduleRefresh = h.clock.now();
    h.clock.advance(60);  // 08:01: a stale block, but refreshed only 60 s ago
    EXPECT_EQ(arch().lastScheduleRefresh, berlin(2025, 3, 10, 8));
    h.clock.advance(5 * 60);
    // The 08:06 check itself must have replanned. A refresh at 08:05 would have been only 60 s old
    // by then, the gap that was too short above.
    EXPECT_EQ(arch().lastScheduleRefresh, berlin(2025, 3, 10, 8, 6));
    EXPECT_GT(h.clock.pendingTimerCount(), 0u);  // still repeating
}
