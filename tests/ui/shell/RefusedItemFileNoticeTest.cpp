/*
 * Puts a calendar file over the store's size limit beside a readable task and checks that the
 * person is told of it once, by name, while the readable task still loads. The fetch runs in the
 * background, so the test waits for conditions on the state and the panel before it reads them. It
 * then forces two more reads and compares the file's contents with what was written.
 */
#include "support/MainWindowHarness.h"

#include "calendar/CalendarManager.h"
#include "platform/EventStore.h"
#include "state/MirnArch.h"
#include "ui/shell/NoticePanel.h"
#include "ui/shell/ShellText.h"

#include <QCryptographicHash>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace mirn {
namespace {

using test::MainWindowHarness;

// A calendar file of `count` tasks, as another program might keep a whole list in one file.
QByteArray manyTasks(int count)
{
    // The text is complete iCalendar with CRLF line ends and a UID per task, bulk-0, bulk-1 and so
    // on, so that size is what sets it apart.
    QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other Client//EN\r\n";
    for (int i = 0; i < count; ++i)
        text += "BEGIN:VTODO\r\nUID:bulk-" + QByteArray::number(i) + "\r\nSUMMARY:Task number " + QByteArray::number(i)
            + " kept with all the others in one file\r\nSTATUS:NEEDS-ACTION\r\nEND:VTODO\r\n";
    return text + "END:VCALENDAR\r\n";
}

// A missing label gives an empty text, so the comparison fails with a message where a null pointer
// would crash.
QString textOf(const NoticePanel& panel, const char* name)
{
    const auto* text = panel.findChild<ShellText*>(QString::fromLatin1(name));
    return text ? text->text() : QString();
}

TEST(RefusedItemFileNotice, AFileTooLargeToReadIsToldOnceWithItsNameAndLeftAsItIs)
{
    MainWindowHarness h;
    const platform::StoreCalendar work = h.addList(QStringLiteral("Work"));
    // This task proves that the rest of the list is still read: the fetch below must end with
    // exactly one task, none of them from the big file.
    h.addTask(work, QStringLiteral("Read me"));
    const QString path = h.store->rootPath() + QLatin1Char('/') + work.calendarIdentifier + QStringLiteral("/everything.ics");
    const QByteArray big = manyTasks(40000);
    // Guards the premise. A task takes about 125 bytes, so the file is near 5 MB; a limit raised
    // above that fails here and not later at the missing notice.
    ASSERT_GT(big.size(), platform::EventStore::maxItemFileBytes());
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(big);
    }

    h.show();
    h.state->fetchUnifiedTasks();
    ASSERT_TRUE(h.settleUntil([&] { return h.state->unifiedTasks().size() == 1; }));
    ASSERT_TRUE(h.settleUntil([&] { return h.find<NoticePanel>() != nullptr; })) << "nothing told of the file";
    NoticePanel* notice = h.find<NoticePanel>();
    EXPECT_EQ(textOf(*notice, "noticeTitle"), QStringLiteral("A task file is too large to read"));
    const QString message = textOf(*notice, "noticeMessage");
    EXPECT_TRUE(message.contains(QStringLiteral("\u201Ceverything.ics\u201D in \u201CWork\u201D"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("not shown"))) << message.toStdString();
    ASSERT_TRUE(notice->copyField());
    EXPECT_EQ(notice->copyField()->text(), path);

    // Closed, then the files read again and again: the same file is not told twice.
    MainWindowHarness::click(*notice->buttons().back());
    // The panel is gone from here on, so the notice pointer must not be used again.
    ASSERT_TRUE(h.settleUntil([&] { return h.find<NoticePanel>() == nullptr; }));
    for (int read = 0; read < 2; ++read) {
        h.store->reset();
        h.state->fetchUnifiedTasks();
        // Waiting for the fetch to end and then stepping a second gives a repeated notice time to
        // appear; without this the last check could pass too early.
        ASSERT_TRUE(h.settleUntil([&] { return !h.state->fetchTasksInFlight; }));
        h.step(1.0);
    }
    EXPECT_EQ(h.find<NoticePanel>(), nullptr) << "told again at a rescan";

    // Comparing digests of the whole contents also catches a rewrite that keeps the size.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256),
              QCryptographicHash::hash(big, QCryptographicHash::Sha256))
        << "the file is left as it is";
}

}  // namespace
}  // namespace mirn
