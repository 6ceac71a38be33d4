#include "ArchHarness.h"

#include "model/TaskMeta.h"
#include "platform/ModelContainer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <functional>
#include <optional>

#include <gtest/gtest.h>

using namespace mirn;
using test::ArchHarness;
using test::berlin;

namespace {

void listEndWaitUntil(const std::function<bool()>& condition)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition() && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The first read of a long list makes a record for every task; the last of them reach the file in a
// turn before the one that publishes the list, so that this turn writes nothing.
TEST(ListEndTurnsTest, TheLastRecordsOfALongImportAreSavedBeforeTheTurnThatPublishesTheList)
{
    ArchHarness h{berlin(2025, 3, 10, 10)};
    const platform::StoreCalendar work = h.saveTaskList(QStringLiteral("Work"));
    h.openStore();
    h.calendarManager->setIsRemindersAuthorized(true);
    // Long enough for the list's follow-ups to take turns of their own.
    const std::size_t count = 430;
    for (std::size_t i = 0; i < count; ++i) {
        const QByteArray uid = "import-" + QByteArray::number(qulonglong(i));
        QFile file(h.store->rootPath() + QLatin1Char('/') + work.calendarIdentifier + QLatin1Char('/') + QString::fromLatin1(uid)
                   + QStringLiteral(".ics"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Elsewhere//EN\r\nBEGIN:VTODO\r\nUID:" + uid
                   + "\r\nSUMMARY:Order " + uid + "\r\nEND:VTODO\r\nEND:VCALENDAR\r\n");
    }
    MirnArch& arch = *h.arch;
    platform::ModelContext& context = h.container->mainContext();
    std::optional<bool> unsavedWhenPublished;
    QObject::connect(&arch, &MirnArch::unifiedTasksChanged, &arch, [&] {
        if (!unsavedWhenPublished && arch.unifiedTasks().size() == count)
            unsavedWhenPublished = context.hasChanges();
    });
    bool done = false;
    h.store->reset();
    arch.fetchUnifiedTasks([&] { done = true; });
    listEndWaitUntil([&] { return done; });
    ASSERT_TRUE(done);
    ASSERT_TRUE(unsavedWhenPublished);
    EXPECT_FALSE(*unsavedWhenPublished) << "the turn that published the list saved records too";
    EXPECT_FALSE(context.hasChanges());
    EXPECT_EQ(context.fetch<TaskMeta>().size(), count);
}

}  // namespace
