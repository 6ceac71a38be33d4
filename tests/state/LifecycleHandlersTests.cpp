/*
 * Drives the arch through the events of an app's life: launch, return to the foreground, a
 * preference change, a grant of access and a change from outside. Time is the harness clock, so
 * work put off to a later task runs when a test advances it, and advance(0) runs what is already
 * due without moving the time. Many tests therefore check the state twice, right after the call
 * and again after the advance. Results are read from the planner's request count, the captured
 * log, emitted signals and stored defaults.
 */
#include "ArchHarness.h"

#include "letters/NotificationScheduler.h"
#include "platform/Logger.h"
#include "platform/UserNotificationCenter.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>

using namespace mirn;
using test::berlin;

namespace {

// Matches whole messages; lines with a varying tail are matched by prefix in the tests instead.
long countOf(const std::vector<QString>& messages, const QString& message)
{
    return std::count(messages.begin(), messages.end(), message);
}

// Records each access request and answers it at once.
class CountingAccessRequester final : public LaunchAccessRequesting {
public:
    // Because done runs inside this call, whatever the arch does after access is granted can be
    // checked without advancing the clock for the answer.
    void requestLaunchAccess(std::function<void()> done) override
    {
        ++requests;
        if (done)
            done();
    }
    int requests = 0;
};

class LifecycleHandlersTest : public ::testing::Test {
protected:
    // The harness builds its own arch first. This one takes the same services with the counting
    // requester put in, so each access request a test causes is counted.
    LifecycleHandlersTest()
    {
        MirnArch::Services services = h.arch->services();
        services.launchAccessRequester = &requester;
        h.arch = std::make_unique<MirnArch>(std::move(services));
    }

    MirnArch& arch() { return *h.arch; }

    std::vector<platform::NotificationRequest> pending()
    {
        std::vector<platform::NotificationRequest> requests;
        // The center calls back before getPendingRequests returns. The lambda writes to a local by
        // reference, so an answer that came later would be lost to the caller.
        center.getPendingRequests([&](std::vector<platform::NotificationRequest> r) { requests = std::move(r); });
        return requests;
    }

    // Members are built in this order and destroyed in reverse. The center needs the clock in h,
    // and the scheduler needs both, so h must come before center and center before scheduler.
    test::ArchHarness h{berlin(2025, 3, 10, 8)};
    CountingAccessRequester requester;
    platform::LogCapture log;
    platform::DesktopNotificationCenter center{h.clock, [] { return test::calendarIn(test::kZone); },
                                               [](const platform::NotificationRequest&) {}};
    // The preferences are read through h on every call, so a test can change one and the scheduler
    // sees it without being rebuilt.
    NotificationScheduler scheduler{center, NotificationScheduler::Environment{&h.clock,
                                                                               [] { return test::calendarIn(test::kZone); },
                                                                               [this] { return h.preferences; },
                                                                               [] { return true; }}};
};

}  // namespace

TEST_F(LifecycleHandlersTest, TheLaunchBootstrapRunsOncePerProcessAndOpensTheGateWithoutReminders)
{
    for (const bool onboarded : {true, false}) {
        SCOPED_TRACE(onboarded);
        h.preferences.hasCompletedOnboarding = onboarded;
        // The install date outlives an arch, so it is removed for the second round to count as a
        // first launch again.
        h.defaults.remove(QString::fromLatin1(MirnArch::kInstallDateKey));
        MirnArch::Services services = arch().services();
        // A new arch stands for a new process. The once-only guard would otherwise still be set
        // from the round before.
        h.arch = std::make_unique<MirnArch>(std::move(services));
        requester.requests = 0;

        const platform::Date launch = h.clock.now();
        arch().bootstrapLaunch(nullptr);
        EXPECT_EQ(arch().calendarDayKey(), berlin(2025, 3, 10));
        EXPECT_EQ(arch().lastKnownDayKey, berlin(2025, 3, 10));
        EXPECT_FALSE(arch().hasCompletedFirstLoad());  // the launch task is not awaited

        // Live state survives a second showing of the window; no second launch task starts.
        const platform::Date liveDay = berlin(2025, 3, 11);
        arch().lastKnownDayKey = liveDay;
        // Runs the launch task and also puts five seconds between the two calls, so an install
        // date written again by the second would differ from launch.
        h.clock.advance(5);
        arch().bootstrapLaunch(nullptr);
        h.clock.advance(0);

        EXPECT_EQ(h.defaults.date(QString::fromLatin1(MirnArch::kInstallDateKey)), launch);
        EXPECT_TRUE(arch().hasCompletedFirstLoad());
        // A second launch task would make this 2 for an onboarded person. Without onboarding
        // nothing is asked, yet the first load still completes.
        EXPECT_EQ(requester.requests, onboarded ? 1 : 0);
        EXPECT_EQ(arch().lastKnownDayKey, liveDay);
        // The log belongs to the fixture and is not cleared between rounds. Each round adds one
        // line, so the first round, with onboarded true, sees 1 and the second sees 2.
        EXPECT_EQ(countOf(log.messages("Scheduling"),
                          "launch: no reminders available after authorization; schedule generation deferred"),
                  onboarded ? 1 : 2);
    }
}

TEST_F(LifecycleHandlersTest, TheInstallDateIsWrittenOnlyOnTheFirstLaunch)
{
    const platform::Date first = berlin(2024, 1, 2);
    // The stored date lies over a year before the harness clock, so any overwrite at launch would
    // show.
    h.defaults.setDate(QString::fromLatin1(MirnArch::kInstallDateKey), first);
    arch().bootstrapLaunch(nullptr);
    EXPECT_EQ(h.defaults.date(QString::fromLatin1(MirnArch::kInstallDateKey)), first);
}

TEST_F(LifecycleHandlersTest, ForegroundWithoutAPlanAsksForARegeneration)
{
    h.preferences.hasCompletedOnboarding = true;
    std::vector<QString> reasons;
    QObject::connect(&arch(), &MirnArch::authRegenTrigger, [&](const QString& reason) { reasons.push_back(reason); });
    bool done = false;
    arch().refreshOnForeground([&] { done = true; });
    // No clock advance is needed: the requester answers at once, and the refresh then finishes
    // within the call.
    EXPECT_TRUE(done);
    EXPECT_EQ(requester.requests, 1);
    EXPECT_EQ(reasons, std::vector<QString>{QStringLiteral("app-foreground-empty-schedule")});
}

TEST_F(LifecycleHandlersTest, ForegroundWithAPlanRefreshesTasksOnlyAfterThirtySeconds)
{
    struct Case {
        double secondsSinceRefresh;
        bool refreshes;
    };
    // The two cases lie on either side of the limit: after 20 seconds the old time stays, after 40
    // it becomes the current time.
    for (const Case c : {Case{20, false}, Case{40, true}}) {
        SCOPED_TRACE(c.secondsSinceRefresh);
        // With a block in the plan the empty-schedule path is not taken, so no regeneration may be
        // asked for below.
        arch().setGhostBlocks({test::ArchHarness::block("a1", berlin(2025, 3, 10, 10), 1800)});
        const platform::Date before = h.clock.now() - c.secondsSinceRefresh;
        arch().lastScheduleRefresh = before;
        std::vector<QString> reasons;
        auto link = QObject::connect(&arch(), &MirnArch::authRegenTrigger, [&](const QString& r) { reasons.push_back(r); });

        arch().refreshOnForeground();
        EXPECT_EQ(arch().lastScheduleRefresh, before);  // the refresh is a task of its own
        h.clock.advance(0);

        EXPECT_EQ(arch().lastScheduleRefresh, c.refreshes ? h.clock.now() : before);
        EXPECT_TRUE(reasons.empty());
        // The lambda holds a reference to this round's reasons. Left connected, it would write to
        // a destroyed vector in the next round.
        QObject::disconnect(link);
    }
}

TEST_F(LifecycleHandlersTest, APreferenceChangeLogsAndRegeneratesOnceInItsOwnTask)
{
    h.openStore();
    arch().setUnifiedTasks({test::ArchHarness::task("a1b2c3d4e5", 3600)});
    arch().preferencesDidChange();
    EXPECT_EQ(countOf(log.messages("Scheduling"), "preferences changed: schedule marked stale"), 1);
    // The stale mark is logged within the call, but planning waits for its own task, so the
    // planner has seen no request yet.
    EXPECT_EQ(h.planner->requests, 0);
    h.clock.advance(0);
    EXPECT_EQ(h.planner->requests, 1);
    const auto scheduling = log.messages("Scheduling");
    EXPECT_EQ(std::count_if(scheduling.begin(), scheduling.end(),
                            [](const QString& line) { return line.startsWith(QStringLiteral("forceRegenerateSchedule done: ")); }),
              1);
    // The count above shows that a pass ran; this shows that its result reached the plan.
    EXPECT_TRUE(std::any_of(arch().ghostBlocks().begin(), arch().ghostBlocks().end(),
                            [](const ScheduledBlockRef& block) { return block->taskID() == QStringLiteral("a1b2c3d4e5"); }));
}

TEST_F(LifecycleHandlersTest, RegenerationAfterAuthorizationNeedsTasks)
{
    bool done = false;
    arch().regenerateAfterAuthorization(QStringLiteral("calendar-permission"), [&] { done = true; });
    // The callback runs even when there is nothing to plan, so a caller waiting on it is not left
    // hanging.
    EXPECT_TRUE(done);
    EXPECT_EQ(countOf(log.messages("Scheduling"),
                      "calendar-permission: no reminders available after authorization; schedule generation deferred"),
              1);
    EXPECT_EQ(h.planner->requests, 0);

    arch().setUnifiedTasks({test::ArchHarness::task("a1b2c3d4e5", 3600)});
    arch().regenerateAfterAuthorization(QStringLiteral("launch"));
    // With a task in the list the same call reaches the planner at once, without a clock advance.
    EXPECT_EQ(h.planner->requests, 1);
}

TEST_F(LifecycleHandlersTest, TheLaunchBootstrapRestoresStoredStateAndFollowsOutsideChanges)
{
    // What an earlier run left: a sealed day today.
    arch().sealedSchedules[berlin(2025, 3, 10)] = {test::ArchHarness::block("a1", berlin(2025, 3, 10, 10), 1800)};
    // The map was changed directly, so it has to be stored by hand before the rebuild drops the
    // live copy.
    arch().persistSealedSchedules();

    // Progress logged on the sealed block: the launch prune keeps it only when the seals came back first.
    const ScheduledBlockRef sealed = arch().sealedSchedules.begin()->second.at(0);
    arch().recordTimerProgress(*sealed, 840);
    h.rebuild();
    // Proves that the new arch starts without seals, so those found after the launch came from
    // storage.
    ASSERT_TRUE(arch().sealedSchedules.empty());

    arch().bootstrapLaunch(&h.openStore());
    ASSERT_EQ(arch().sealedSchedules.size(), 1u);
    EXPECT_EQ(arch().sealedSchedules.begin()->second.at(0)->taskID(), "a1");
    // The 840 logged before the rebuild is back on the restored block, and its single stored entry
    // has survived the prune.
    EXPECT_EQ(arch().sealedSchedules.begin()->second.at(0)->timerProgressLogged, 840.0);
    EXPECT_EQ(arch().storedTimerProgress().value_or(std::map<QString, double>{}).size(), 1u);

    h.clock.advance(0);  // the launch task
    Q_EMIT h.calendarManager->calendarDidChange();
    // The reaction to the signal is not expected at once: the clock moves on and waiting events
    // are processed before the log is read.
    h.clock.advance(2.5);
    QCoreApplication::processEvents();
    const auto lines = log.messages("Scheduling");
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const QString& line) { return line.startsWith(QStringLiteral("external-change: ")); }));
}

TEST_F(LifecycleHandlersTest, NotificationPermissionIsAskedAtLaunchOnlyAfterOnboarding)
{
    for (const bool onboarded : {false, true}) {
        SCOPED_TRACE(onboarded);
        // A capture for each round keeps a granted line from one launch from counting in another.
        platform::LogCapture launchLog;
        h.preferences.hasCompletedOnboarding = onboarded;
        h.rebuild();
        // Has to follow rebuild(), which replaces the arch, and come before the launch that asks
        // for permission.
        arch().notificationScheduler = &scheduler;
        arch().bootstrapLaunch(nullptr);
        EXPECT_EQ(launchLog.contains(QStringLiteral("notification permission granted")), onboarded);
    }
}

TEST_F(LifecycleHandlersTest, TurningTaskStartsOffRemovesThoseOfEverySealedDayThenRegeneratesOnce)
{
    h.preferences.taskStartNotificationsEnabled = true;
    arch().notificationScheduler = &scheduler;
    arch().setUnifiedTasks({test::ArchHarness::task("a1", 1800), test::ArchHarness::task("b2", 1800)});
    arch().sealedSchedules[berlin(2025, 3, 10)] = {test::ArchHarness::block("a1", berlin(2025, 3, 10, 10), 1800)};
    // The second day is what tests "every": clearing today alone would leave one request pending.
    arch().sealedSchedules[berlin(2025, 3, 11)] = {test::ArchHarness::block("b2", berlin(2025, 3, 11, 10), 1800)};
    const auto taskStarts = [this] {
        long count = 0;
        // Counts by identifier prefix, so other kinds of pending notification do not affect the
        // result.
        for (const auto& request : pending())
            count += request.identifier.startsWith(QLatin1String(NotificationScheduler::kTaskStartPrefix)) ? 1 : 0;
        return count;
    };
    arch().preferencesDidChange();
    EXPECT_EQ(taskStarts(), 2);
    h.clock.advance(0);
    // Taken after the first change's regeneration has had its turn, so the difference below
    // belongs to the second change alone.
    const int requestsBefore = h.planner->requests;

    h.preferences.taskStartNotificationsEnabled = false;
    arch().preferencesDidChange();
    // The removal happens within the call and does not wait for the regeneration.
    EXPECT_EQ(taskStarts(), 0);
    h.clock.advance(MirnArch::kRegenerationSpacing);  // runs are spaced after the first one
    EXPECT_EQ(h.planner->requests, requestsBefore + 1);
}
