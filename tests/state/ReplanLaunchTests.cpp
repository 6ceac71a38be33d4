#include "ArchHarness.h"

#include "letters/LetterboxStore.h"
#include "scheduling/BlockPredicates.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

using namespace mirn;
using test::ArchHarness;
using test::berlin;

namespace {

// A state object wired as the program wires it (its own window composition, no replan or seam given
// from outside), launched over a vdir tree in a temporary folder with a manual clock.
class ReplanLaunchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        work = h.saveTaskList(QStringLiteral("Work"));
        h.preferences.hasCompletedOnboarding = true;
        h.openStore();
        MirnArch::Services services = h.arch->services();
        services.compositionRunner = nullptr;
        arch = std::make_unique<MirnArch>(std::move(services));
        arch->letterbox = &letters;
    }

    // Lets the event loop and the manual clock run until `done` holds or `clockSeconds` have passed
    // on the manual clock (in steps of 0.1 s; real time only waits for the file watcher).
    bool runUntil(const std::function<bool()>& done, double clockSeconds)
    {
        QElapsedTimer waited;
        waited.start();
        double advanced = 0.0;
        while (!done() && waited.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (done())
                break;
            if (advanced + 0.1 <= clockSeconds + 1e-9) {
                h.clock.advance(0.1);
                advanced += 0.1;
            } else {
                h.clock.advance(0.0);  // what is due now still runs
            }
        }
        return done();
    }

    // Writes a task file into the list's folder as another program would.
    void writeTask(const QString& uid, const QString& title, const QByteArray& extra = {}) const
    {
        QFile file(h.store->rootPath() + QLatin1Char('/') + work.calendarIdentifier + QLatin1Char('/') + uid
                   + QStringLiteral(".ics"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Elsewhere//EN\r\nBEGIN:VTODO\r\nUID:" + uid.toUtf8()
                   + "\r\nSUMMARY:" + title.toUtf8() + "\r\n" + extra + "END:VTODO\r\nEND:VCALENDAR\r\n");
    }

    std::vector<ScheduledBlockRef> workOf(const QString& taskID) const
    {
        std::vector<ScheduledBlockRef> found;
        for (const ScheduledBlockRef& b : arch->ghostBlocks()) {
            if (b->taskID() == taskID && isWorkBlock(*b))
                found.push_back(b);
        }
        return found;
    }

    void launch()
    {
        arch->bootstrapLaunch(&h.container->mainContext());
        ASSERT_TRUE(runUntil([this] { return arch->hasCompletedFirstLoad(); }, 0.0)) << "the launch never finished";
        // The launch's own writes settle before anything else happens.
        for (int step = 0; step < 30; ++step) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            h.clock.advance(0.1);
        }
    }

    ArchHarness h{berlin(2025, 3, 10, 10)};
    platform::StoreCalendar work;
    std::unique_ptr<MirnArch> arch;
    LetterboxStore letters{std::nullopt, h.clock};
};

}  // namespace

TEST_F(ReplanLaunchTest, ATaskFileAddedOutsideIsPlannedWithinTheCoalescingDelay)
{
    writeTask(QStringLiteral("already-there"), QStringLiteral("Answer the letters"));
    launch();
    ASSERT_FALSE(workOf(QStringLiteral("already-there")).empty()) << "the launch planned the first task";
    const int passes = arch->replanCount();

    writeTask(QStringLiteral("from-elsewhere"), QStringLiteral("Call the plumber"));
    // The store settles for 0.3 s, and a change pass starts at most every 2 s.
    EXPECT_TRUE(runUntil([this] { return !workOf(QStringLiteral("from-elsewhere")).empty(); }, 2.3))
        << "the new task never reached the published plan";
    for (const ScheduledBlockRef& b : workOf(QStringLiteral("from-elsewhere")))
        EXPECT_GE(b->scheduledTime(), berlin(2025, 3, 10, 10));
    EXPECT_GT(arch->replanCount(), passes) << "today was replanned with it";
    EXPECT_FALSE(workOf(QStringLiteral("already-there")).empty());
}

TEST_F(ReplanLaunchTest, ATaskFileAddedWhenNoDayHasRoomIsReported)
{
    platform::StoreCalendar meetings;
    meetings.title = QStringLiteral("Meetings");
    meetings.allowsEvents = true;
    meetings.allowsReminders = false;
    h.store->saveCalendar(meetings);
    h.preferences.selectedCalendarIDs = {meetings.calendarIdentifier};
    for (const auto& [start, end] : {std::pair{berlin(2025, 3, 10, 9), berlin(2025, 3, 10, 17)},
                                     std::pair{berlin(2025, 3, 11, 9), berlin(2025, 3, 11, 17)}}) {
        platform::CalendarEvent event;
        event.calendar = meetings;
        event.title = QStringLiteral("Workshop");
        event.startDate = start;
        event.endDate = end;
        h.store->saveEvent(event);
    }
    launch();

    writeTask(QStringLiteral("no-room-task"), QStringLiteral("Call the plumber"), "DUE;TZID=Europe/Berlin:20250310T170000\r\n");
    const auto reported = [this] {
        return std::any_of(letters.letters().begin(), letters.letters().end(),
                           [](const Letter& l) { return l.producerKey == QStringLiteral("no-room:no-room-task"); });
    };
    EXPECT_TRUE(runUntil(reported, 2.3)) << "the task that fits nowhere was not reported";
    EXPECT_TRUE(workOf(QStringLiteral("no-room-task")).empty());
    EXPECT_TRUE(findTask(arch->unifiedTasks(), QStringLiteral("no-room-task"))) << "the task was read";
}
