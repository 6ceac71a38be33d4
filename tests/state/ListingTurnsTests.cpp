#include "ArchHarness.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <optional>

#include <gtest/gtest.h>

using namespace mirn;
using test::ArchHarness;
using test::berlin;

namespace {

void waitUntil(const std::function<bool()>& condition)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition() && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// An item file of the list, written as another program would: a task titled "Order <uid>".
void writeOrder(const ArchHarness& h, const platform::StoreCalendar& list, const QString& uid)
{
    QFile file(h.store->rootPath() + QLatin1Char('/') + list.calendarIdentifier + QLatin1Char('/') + uid + QStringLiteral(".ics"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Elsewhere//EN\r\nBEGIN:VTODO\r\nUID:" + uid.toUtf8()
               + "\r\nSUMMARY:Order " + uid.toUtf8() + "\r\nEND:VTODO\r\nEND:VCALENDAR\r\n");
}

// A long list published in one turn, with what waits for it following in later turns: a request made
// in between is served by a read of its own and nobody waiting is left behind.
TEST(ListingTurnsTest, ARequestMadeAfterALongListIsPublishedAndBeforeItsWaitersGoOnIsReadAgain)
{
    ArchHarness h{berlin(2025, 3, 10, 10)};
    const platform::StoreCalendar work = h.saveTaskList(QStringLiteral("Work"));
    h.openStore();
    h.calendarManager->setIsRemindersAuthorized(true);
    const auto write = [&](const QString& uid) { writeOrder(h, work, uid); };
    // 420 tasks: long enough for the follow-ups to take turns of their own.
    constexpr std::size_t count = 420;
    for (std::size_t i = 0; i < count; ++i)
        write(QStringLiteral("long-%1").arg(i));
    MirnArch& arch = *h.arch;
    h.store->reset();
    bool firstDone = false;
    bool secondDone = false;
    std::optional<bool> doneAfterListingTurn;
    // The turn after the one that publishes the list: the list's waiters have not gone on yet, and a
    // new request comes with a task the first read did not see.
    QObject::connect(&arch, &MirnArch::unifiedTasksChanged, &arch, [&] {
        if (doneAfterListingTurn || arch.unifiedTasks().size() != count)
            return;
        QTimer::singleShot(0, &arch, [&] {
            doneAfterListingTurn = firstDone;
            write(QStringLiteral("late"));
            h.store->reset();
            arch.fetchUnifiedTasks([&] { secondDone = true; });
        });
    });
    arch.fetchUnifiedTasks([&] { firstDone = true; });
    waitUntil([&] { return firstDone && secondDone; });
    ASSERT_TRUE(doneAfterListingTurn);
    EXPECT_FALSE(*doneAfterListingTurn) << "the list's waiters went on in the turn that published it";
    EXPECT_TRUE(firstDone);
    EXPECT_TRUE(secondDone);
    EXPECT_EQ(arch.unifiedTasks().size(), count + 1) << "the request made in between was folded into nothing";
    EXPECT_NE(findTask(arch.unifiedTasks(), QStringLiteral("late")), nullptr);
}

// A long list is published in one turn and the plan weeded in a later one: the weeding goes by the list
// as it stands then, so a task added in between keeps its work, and only work of a task gone leaves.
TEST(ListingTurnsTest, ALongListLeavesOnlyTheWorkOfGoneTasksInThePlanWhenATaskIsAddedRightAfterItIsPublished)
{
    ArchHarness h{berlin(2025, 3, 10, 10)};
    const platform::StoreCalendar work = h.saveTaskList(QStringLiteral("Work"));
    h.openStore();
    h.calendarManager->setIsRemindersAuthorized(true);
    constexpr std::size_t count = 420;
    for (std::size_t i = 1; i <= count; ++i) {
        writeOrder(h, work, QStringLiteral("long-%1").arg(i));
    }
    MirnArch& arch = *h.arch;
    h.store->reset();
    const platform::Date at = berlin(2025, 3, 10, 14);
    // "long-0" is in no file: its work is of a task gone.
    arch.setGhostBlocks({ArchHarness::block(QStringLiteral("long-0"), at, 1800), ArchHarness::block(QStringLiteral("long-1"), at, 1800),
                         ArchHarness::block(QStringLiteral("typed"), at, 1800)});
    bool added = false;
    QObject::connect(&arch, &MirnArch::unifiedTasksChanged, &arch, [&] {
        if (added || arch.unifiedTasks().size() != count)
            return;
        added = true;
        // The turn right after the one that publishes the list.
        platform::nextTurn(&arch, [&] { arch.appendUnifiedTask(ArchHarness::task(QStringLiteral("typed"), 1800)); });
    });
    int done = 0;
    arch.fetchUnifiedTasks([&] { ++done; });
    waitUntil([&] { return done > 0; });
    QCoreApplication::processEvents();
    ASSERT_TRUE(added);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(arch.unifiedTasks().size(), count + 1);
    std::vector<QString> planned;
    for (const ScheduledBlockRef& block : arch.ghostBlocks())
        planned.push_back(block->taskID());
    EXPECT_EQ(planned, (std::vector<QString>{QStringLiteral("long-1"), QStringLiteral("typed")}));
}

}  // namespace
