#include "ArchHarness.h"

#include "calendar/StoreReadQueue.h"
#include "support/HeldStoreReads.h"
#include "scheduling/BlockPredicates.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>

#include <gtest/gtest.h>

#include <deque>
#include <set>

using namespace mirn;
using test::ArchHarness;
using test::berlin;

namespace {

using LaunchHeldReads = test::HeldStoreReads;

// A launch over a tasks folder: the calendar manager reads on a thread of its own (held by the test)
// and compositions wait until the test releases them.
class LaunchPassTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::StoreCalendar work;
        work.title = QStringLiteral("Work");
        work.allowsEvents = false;
        work.allowsReminders = true;
        h.store->saveCalendar(work);
        for (const char* uid : {"first", "second"}) {
            QFile file(h.store->rootPath() + QLatin1Char('/') + work.calendarIdentifier + QLatin1Char('/')
                       + QLatin1String(uid) + QStringLiteral(".ics"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Elsewhere//EN\r\nBEGIN:VTODO\r\nUID:") + uid
                       + "\r\nSUMMARY:Write " + uid + " report\r\nEND:VTODO\r\nEND:VCALENDAR\r\n");
        }
        h.store->reset();

        CalendarManager::Environment environment;
        environment.clock = &h.clock;
        environment.testHost = true;
        environment.calendar = [] { return test::calendarIn(test::kZone); };
        environment.selectedCalendarIDs = [] { return QStringList(); };
        environment.reads = reads;
        manager = std::make_unique<CalendarManager>(*h.store, h.defaults, environment);
        manager->refreshAuthorization();
        ASSERT_TRUE(manager->isRemindersAuthorized());
        reads->deliverAll();  // the tree as it stands, taken when access is granted

        MirnArch::Services services = h.arch->services();
        services.calendarManager = manager.get();
        services.launchAccessRequester = manager.get();
        h.arch.reset();
        h.arch = std::make_unique<MirnArch>(std::move(services));
        h.openStore();
        h.planner->holding = true;
    }

    MirnArch& arch() { return *h.arch; }

    // Releases held compositions until none waits; returns how many ran.
    int composeAll()
    {
        int composed = 0;
        while (h.planner->heldCount() > 0) {
            h.planner->releaseOne();
            QCoreApplication::processEvents();
            ++composed;
        }
        return composed;
    }

    ArchHarness h{berlin(2025, 3, 10, 8)};
    std::shared_ptr<LaunchHeldReads> reads = std::make_shared<LaunchHeldReads>();
    std::unique_ptr<CalendarManager> manager;
};

}  // namespace

TEST_F(LaunchPassTest, TheGrantsAndTheFirstScreenWaitingForTheFirstReadShareOneReadAndOnePass)
{
    // The launch task, the screen showing today, and the observer of the grant all wait for the one read.
    arch().regenerateAfterAuthorization(QStringLiteral("launch"));
    bool screenDone = false;
    arch().ensureTodayScheduled([&] { screenDone = true; });
    arch().regenerateAfterAuthorization(QStringLiteral("calendar-permission"));
    EXPECT_EQ(reads->deliverAll(), 1) << "the folder was read again with nothing changed";
    ASSERT_EQ(arch().unifiedTasks().size(), 2u);

    EXPECT_EQ(composeAll(), 1) << "the window was composed more than once with nothing changed";
    EXPECT_EQ(h.plannedWorkTaskIDs(), (std::set<QString>{"first", "second"}));
    EXPECT_TRUE(screenDone);
    EXPECT_FALSE(arch().regenInFlight);

    // A grant seen later, with the same list and access, composes nothing; a new list is planned.
    arch().regenerateAfterAuthorization(QStringLiteral("reminders-permission"));
    h.clock.advance(10);
    EXPECT_EQ(composeAll(), 0);
    std::vector<UnifiedTask> fewer = {arch().unifiedTasks().front()};
    arch().setUnifiedTasks(fewer);
    arch().regenerateAfterAuthorization(QStringLiteral("reminders-permission"));
    h.clock.advance(10);
    EXPECT_EQ(composeAll(), 1);
    EXPECT_EQ(h.plannedWorkTaskIDs().size(), 1u);
}

TEST_F(LaunchPassTest, AStoreChangeSeenBeforeTheFirstListPlacesNothingOfItsOwn)
{
    // The change arrives while the first read is under way: it is read again, and only the launch's
    // pass plans the tasks.
    arch().regenerateAfterAuthorization(QStringLiteral("launch"));
    bool changeDone = false;
    arch().runStoreChangePass([&] { changeDone = true; });
    reads->deliverAll();
    EXPECT_TRUE(changeDone);
    EXPECT_TRUE(h.plannedWorkTaskIDs().empty()) << "the change placed the first list on its own";
    EXPECT_EQ(composeAll(), 1);
    EXPECT_EQ(h.plannedWorkTaskIDs(), (std::set<QString>{"first", "second"}));
}

TEST(LaunchMirrorTest, EachDayOfAFortnightIsMirroredInATurnOfItsOwn)
{
    ArchHarness h{berlin(2025, 3, 10, 10)};
    MirnArch& arch = *h.arch;
    h.calendarManager->setIsCalendarAuthorized(true);
    // Each day's seal returns at once and asks for other work; that work must come before the next day.
    std::vector<QString> turns;
    arch.focusCalendarMirror = [&](platform::Date day, std::function<void()> done) {
        turns.push_back(QStringLiteral("day %1").arg(day.timeIntervalSince1970()));
        h.clock.scheduleAfter(0.0, &arch, [&turns] { turns.push_back(QStringLiteral("other")); });
        done();
    };
    std::vector<ScheduledBlockRef> plan;
    for (int day = 10; day < 13; ++day)
        plan.push_back(ArchHarness::block(QStringLiteral("t%1").arg(day), berlin(2025, 3, day, 11), 1800));
    arch.publishScheduleChange({}, false, {}, plan);
    h.clock.advance(1);
    ASSERT_EQ(turns.size(), 6u);
    for (std::size_t i = 0; i < turns.size(); ++i)
        EXPECT_EQ(turns[i] == QStringLiteral("other"), i % 2 == 1) << "turn " << i;
    EXPECT_TRUE(arch.pendingFocusCalendarSyncDays.empty());
}
