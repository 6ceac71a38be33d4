/*
 * Checks what a refetch of the task list shows once reminders were recorded as completed here
 * while their files still read open. Five VTODO files are written straight into the saved list's
 * directory, so the list has to be saved first. One fetch gives the baseline order, and a second
 * fetch after the completions must equal that baseline minus the finished one-off tasks.
 */
#include "ArchHarness.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace mirn;
using test::ArchHarness;
using test::berlin;

namespace {

// The task list keeps the read's order when reminders completed here today (that the store still
// reads open) leave it: the ones left close up around the gaps, and a series that moved on stays.
TEST(TaskListPlannableOrderTest, TasksCompletedHereTodayLeaveAndTheRestKeepTheirOrder)
{
    ArchHarness h{berlin(2025, 3, 10, 10)};
    const platform::StoreCalendar work = h.saveTaskList(QStringLiteral("Work"));
    h.openStore();
    h.calendarManager->setIsRemindersAuthorized(true);
    MirnArch& arch = *h.arch;
    const std::vector<std::pair<QString, QByteArray>> files = {
        {QStringLiteral("t1"), "SUMMARY:First\r\n"},
        {QStringLiteral("t2"), "SUMMARY:Done here\r\n"},
        {QStringLiteral("t3"), "SUMMARY:Daily\r\nDUE:20250311T090000\r\nRRULE:FREQ=DAILY\r\n"},
        {QStringLiteral("t4"), "SUMMARY:Also done here\r\n"},
        {QStringLiteral("t5"), "SUMMARY:Last\r\n"},
    };
    for (const auto& [uid, properties] : files) {
        QFile file(h.store->rootPath() + QLatin1Char('/') + work.calendarIdentifier + QLatin1Char('/') + uid
                   + QStringLiteral(".ics"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Elsewhere//EN\r\nBEGIN:VTODO\r\nUID:" + uid.toUtf8() + "\r\n"
                   + properties + "END:VTODO\r\nEND:VCALENDAR\r\n");
    }
    auto listedIDs = [&] {
        h.store->reset();
        arch.fetchUnifiedTasks();
        std::vector<QString> ids;
        for (const UnifiedTask& task : arch.unifiedTasks())
            ids.push_back(task.id());
        return ids;
    };
    // The baseline is whatever order the read gives; nothing here assumes t1 to t5. Asserting the
    // count stops a failed read from turning the later comparison into one of short or empty
    // lists.
    const std::vector<QString> all = listedIDs();
    ASSERT_EQ(all.size(), files.size());

    // t3 is recorded as well but stays expected: it repeats daily, and its open entry is due
    // tomorrow at 09:00.
    for (const char* id : {"t2", "t3", "t4"})
        h.calendarManager->recordJustCompleted(QString::fromLatin1(id), h.clock.now());
    std::vector<QString> expected = all;
    std::erase_if(expected, [](const QString& id) { return id == QStringLiteral("t2") || id == QStringLiteral("t4"); });
    EXPECT_EQ(listedIDs(), expected);
}

}  // namespace
