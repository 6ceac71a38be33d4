/*
 * Checks how the diagnostics export is put together, stage by stage: log entries are read from a
 * store, cut to the last day, sorted and formatted, and the text is then written to a named file.
 * The moment of export and the time zone are passed in, so expected strings can be spelled out to
 * the second. Log access is passed in too, either as a store or as a reader function, which lets
 * one test make the read fail. The remaining tests cover the support mail link and a write to a
 * folder that does not exist.
 */
#include "diagnostics/DiagnosticsExporter.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>

namespace mirn {
namespace {

using Entry = DiagnosticsExporter::LogEntry;

const QTimeZone kBerlin(QByteArray("Europe/Berlin"));

platform::Date berlin(int year, int month, int day, int hour, int minute, int second = 0)
{
    return test::dateIn("Europe/Berlin", year, month, day, hour, minute, second);
}

TEST(DiagnosticsExporterTest, EntriesOfTheLast24HoursOneLineEachOldestFirst)
{
    const platform::Date now = berlin(2026, 3, 5, 9, 7);
    // The entries are out of order on purpose, so the expected text also proves the sort. Both
    // ends of the window count: the entry at exactly now - kWindow stays and the one a second
    // older goes, while the one at now stays and the one a second later goes.
    const std::vector<Entry> entries{
        {now - 10, 4, QStringLiteral("Tasks"), QStringLiteral("fetch failed")},
        {now - DiagnosticsExporter::kWindow, 0, QStringLiteral("App"), QStringLiteral("exactly a day ago")},
        {now - DiagnosticsExporter::kWindow - 1, 3, QStringLiteral("App"), QStringLiteral("too old")},
        {now + 1, 3, QStringLiteral("App"), QStringLiteral("logged during the export")},
        {now - 20, 9, QStringLiteral("Scheduling"), QStringLiteral("odd level")},
        {now, 5, QStringLiteral("App"), QStringLiteral("at the moment of export")},
    };
    // Levels become words: 0 is undefined, 4 is error and 5 is fault. A number outside the known
    // ones, here 9, is printed as unknown and its line is kept.
    EXPECT_EQ(DiagnosticsExporter::entriesText(entries, now, kBerlin),
              QStringLiteral("2026-03-04 09:07:00 [undefined] App: exactly a day ago\n"
                             "2026-03-05 09:06:40 [unknown] Scheduling: odd level\n"
                             "2026-03-05 09:06:50 [error] Tasks: fetch failed\n"
                             "2026-03-05 09:07:00 [fault] App: at the moment of export"));
    EXPECT_EQ(DiagnosticsExporter::entriesText({}, now, kBerlin), QStringLiteral("No log entries in the last 24 hours."));
}

TEST(DiagnosticsExporterTest, NamesTheFileInLocalTimeWithoutASeparatorInTheTime)
{
    // The 59 seconds are cut off and not rounded, so 09:07:59 still gives 0907.
    EXPECT_EQ(DiagnosticsExporter::fileName(berlin(2026, 3, 5, 9, 7, 59), kBerlin),
              QStringLiteral("Mirn Diagnostics 2026-03-05 0907.txt"));
    // The hour is on the 24-hour clock, so morning and evening exports of one day get different
    // names.
    EXPECT_EQ(DiagnosticsExporter::fileName(berlin(2026, 3, 5, 21, 7), kBerlin),
              QStringLiteral("Mirn Diagnostics 2026-03-05 2107.txt"));
}

TEST(DiagnosticsExporterTest, ReadsOnlyTheProgramsOwnEntriesFromTheLogStore)
{
    QTemporaryDir folder;
    platform::LogStore store(folder.path());
    const platform::Date now = berlin(2026, 3, 5, 9, 7);
    // The three stored entries differ in what decides their fate: the first is the program's own
    // but three days old, the second is recent but belongs to another program, and the third
    // passes both tests.
    store.append({now - 3 * 86400.0, platform::LogLevel::notice, QStringLiteral("co.quorix.Mirn"), QStringLiteral("App"),
                  QStringLiteral("old")});
    store.append({now - 60, platform::LogLevel::info, QStringLiteral("org.example.Other"), QStringLiteral("App"),
                  QStringLiteral("someone else")});
    store.append({now - 30, platform::LogLevel::debug, QStringLiteral("co.quorix.Mirn"), QStringLiteral("Calendar"),
                  QStringLiteral("access: status=<private>")});
    const std::vector<Entry> entries = DiagnosticsExporter::readEntries(now, store);
    ASSERT_EQ(entries.size(), 1u);
    // The store's debug level arrives as the number 1, and the message text comes through
    // unchanged, including the angle brackets.
    EXPECT_EQ(entries[0], (Entry{now - 30, 1, QStringLiteral("Calendar"), QStringLiteral("access: status=<private>")}));
}

TEST(DiagnosticsExporterTest, AnUnreadableLogGivesTheHeaderAndHowToCollectItByHand)
{
    const platform::Date now = berlin(2026, 3, 5, 9, 7);
    // The reader throws instead of returning an empty list, because an empty list would be a valid
    // quiet day and not an unreadable log.
    const auto unreadable = [](platform::Date) -> std::vector<Entry> { throw std::runtime_error("denied"); };
    const QString text = DiagnosticsExporter::exportText(now, unreadable, kBerlin, QStringLiteral("/home/o'neil/Logs"),
                                                         QStringLiteral("support@example.org"));
    // The path goes into a shell command in single quotes, so its apostrophe has to close the
    // quote, add an escaped apostrophe and open the quote again. The time after -newermt is the
    // export time minus 24 hours, in the given zone.
    EXPECT_EQ(text, DiagnosticsExporter::header(now, kBerlin)
                        + QStringLiteral("Diagnostics could not be read automatically on this computer.\n"
                                         "To collect them by hand, open a terminal and run:\n\n"
                                         "find '/home/o'\\''neil/Logs' -name 'mirn-*.jsonl' -newermt \"2026-03-04 09:07:00\" "
                                         "-exec cat {} +\n\nThen send the output to support@example.org."));
}

TEST(DiagnosticsExporterTest, WritesAtomicallyAndReportsAFolderItCannotWrite)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("export.txt"));
    ASSERT_TRUE(DiagnosticsExporter::write(path, QStringLiteral("first")));
    // A second write to the same path has to replace the first text completely; the umlaut shows
    // that the file is UTF-8.
    ASSERT_TRUE(DiagnosticsExporter::write(path, QStringLiteral("zweite Zeile ü")));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), QStringLiteral("zweite Zeile ü"));

    // The capture starts after the two good writes, so the single message counted below belongs to
    // the failed one.
    platform::LogCapture log;
    // The parent folder is missing and is not created; the failure comes back as false plus one
    // log line.
    EXPECT_FALSE(DiagnosticsExporter::write(folder.filePath(QStringLiteral("missing/export.txt")), QStringLiteral("x")));
    ASSERT_EQ(log.messages(QStringLiteral("Diagnostics")).size(), 1u);
    EXPECT_TRUE(log.messages(QStringLiteral("Diagnostics"))[0].startsWith(QStringLiteral("failed to write diagnostics export: ")));
}

TEST(DiagnosticsExporterTest, SupportLinkIsAPlainMailLink)
{
    EXPECT_EQ(DiagnosticsExporter::supportMailURL(QStringLiteral("support@quorix.co")).toString(),
              QStringLiteral("mailto:support@quorix.co"));
    EXPECT_FALSE(DiagnosticsExporter::supportMailURL(QString()).isValid());
    // A question mark would start the query part of a mailto link and could preset fields such as
    // the body, so an address containing one gives an invalid URL, as an empty address does.
    EXPECT_FALSE(DiagnosticsExporter::supportMailURL(QStringLiteral("a@b.c?body=x")).isValid());
}

}  // namespace
}  // namespace mirn
