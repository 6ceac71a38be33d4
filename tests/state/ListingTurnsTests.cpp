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

// A long list published in one turn, with what waits for it following in later turns: a request made
// in between is served by a read of its own and nobody waiting is left behind.
TEST(ListingTurnsTest, ARequestMadeAfterALongListIsPublishedAndBeforeItsWaitersGoOnIsReadAgain)
{
    ArchHarness h{berlin(2025, 3, 10, 10)};
    const platform::StoreCalendar work = h.saveTaskList(QStringLiteral("Work"));
    h.openStore();
    h.calendarManager->setIsRemindersAuthorized(true);
    const auto write = [&](const QString& uid) {
        QFile file(h.store->rootPath() + QLatin1Char('/') + work.calendarIdentifier + QLatin1Char('/') + uid + QStringLiteral(".ics"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Elsewhere//EN\r\nBEGIN:VTODO\r\nUID:" + uid.toUtf8()
                   + "\r\nSUMMARY:Order " + uid.toUtf8() + "\r\nEND:VTODO\r\nEND:VCALENDAR\r\n");
    };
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

}  // namespace
