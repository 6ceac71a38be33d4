/*
 * Turns the last 24 hours of the program's own log into one text and saves it. exportText drives
 * the work: it puts the header first, calls the reader it was handed and gives the result to
 * entriesText, or adds the shell instructions of fallbackText when the reader throws. readEntries
 * does the reading for a real store, which has to be bound to it before it fits EntryReader. The
 * caller passes `now` and the zone, so header and window agree on one moment; write is a separate
 * step that knows nothing of the content.
 */
#include "diagnostics/DiagnosticsExporter.h"

#include "platform/Paths.h"

#include <QDateTime>
#include <QLocale>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <exception>

namespace mirn {

namespace {

QString formatted(platform::Date date, const QTimeZone& zone, const QString& format)
{
    // Floor, not a plain cast, so that a moment before 1970 also rounds to the earlier
    // millisecond: -0.0005 s becomes -1 ms and prints as 23:59:59 in UTC, where a cast would give
    // 0 and the next day.
    const QDateTime moment = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor(date.timeIntervalSince1970() * 1000.0)), zone);
    // The C locale keeps digits and layout the same whatever language the system runs in.
    return QLocale::c().toString(moment, format);
}

// Quoted for a POSIX shell: a path may hold spaces or quotes of its own.
QString shellQuoted(const QString& text)
{
    QString quoted = text;
    // A single-quoted shell string cannot contain a quote, so each one closes the string, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

}  // namespace

const platform::Logger& DiagnosticsExporter::logger()
{
    static const platform::Logger instance(QStringLiteral("Diagnostics"));
    return instance;
}

std::vector<DiagnosticsExporter::LogEntry> DiagnosticsExporter::readEntries(platform::Date now,
                                                                             const platform::LogStore& store)
{
    std::vector<LogEntry> entries;
    // Only the start of the window is applied here; entriesText checks both ends.
    for (const platform::LogEntry& entry : store.entriesSince(platform::Date(now.timeIntervalSinceReferenceDate() - kWindow))) {
        if (entry.subsystem != QLatin1String(platform::Logger::kSubsystem))
            continue;
        entries.push_back({entry.time, level(entry.level), entry.category, entry.message});
    }
    return entries;
}

QString DiagnosticsExporter::logFolder()
{
    return platform::Paths::applicationSupport() + QStringLiteral("/Logs");
}

int DiagnosticsExporter::level(platform::LogLevel level)
{
    // A value outside the five cases ends at 0, which levelName prints as "undefined".
    switch (level) {
    case platform::LogLevel::debug:
        return 1;
    case platform::LogLevel::info:
        return 2;
    case platform::LogLevel::notice:
        return 3;
    case platform::LogLevel::error:
        return 4;
    case platform::LogLevel::fault:
        return 5;
    }
    return 0;
}

QString DiagnosticsExporter::levelName(int level)
{
    // The position in the array is the number level() gives, so both must change together, along
    // with the bound of 5 below.
    static const char* const names[] = {"undefined", "debug", "info", "notice", "error", "fault"};
    if (level < 0 || level > 5)
        return QStringLiteral("unknown");
    return QString::fromLatin1(names[level]);
}

QString DiagnosticsExporter::timestamp(platform::Date date, const QTimeZone& zone)
{
    return formatted(date, zone, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString DiagnosticsExporter::fileName(platform::Date now, const QTimeZone& zone)
{
    // The time has no colon because Windows does not allow one in a file name. Two exports within
    // the same minute get the same name.
    return QStringLiteral("Mirn Diagnostics ") + formatted(now, zone, QStringLiteral("yyyy-MM-dd HHmm"))
           + QStringLiteral(".txt");
}

QString DiagnosticsExporter::header(platform::Date now, const QTimeZone& zone)
{
    return QStringLiteral("Mirn Diagnostics Export\nGenerated: ") + timestamp(now, zone)
           + QStringLiteral("\nWindow: last 24 hours, subsystem ") + QLatin1String(platform::Logger::kSubsystem)
           + QStringLiteral("\nPrivacy: task titles and notes are logged as private and are redacted before export. "
                            "No task content is included in this file.\n");
}

QString DiagnosticsExporter::entriesText(std::vector<LogEntry> entries, platform::Date now, const QTimeZone& zone)
{
    const double end = now.timeIntervalSinceReferenceDate();
    const double start = end - kWindow;
    // Entries logged while the export runs come back from the store too; they are after `now`.
    std::erase_if(entries, [&](const LogEntry& entry) {
        const double at = entry.date.timeIntervalSinceReferenceDate();
        // Both ends count as inside. Written as a negation so that a date that is NaN is dropped
        // too: its comparisons are false, and left in it would break the ordering the sort relies
        // on.
        return !(at >= start && at <= end);
    });
    // Stable, so entries with an equal time stay in the order the reader gave them.
    std::stable_sort(entries.begin(), entries.end(), [](const LogEntry& a, const LogEntry& b) {
        return a.date.timeIntervalSinceReferenceDate() < b.date.timeIntervalSinceReferenceDate();
    });
    if (entries.empty())
        return QStringLiteral("No log entries in the last 24 hours.");
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(entries.size()));
    for (const LogEntry& entry : entries) {
        lines.append(timestamp(entry.date, zone) + QStringLiteral(" [") + levelName(entry.level) + QStringLiteral("] ")
                     + entry.category + QStringLiteral(": ") + entry.composedMessage);
    }
    return lines.join(QLatin1Char('\n'));
}

QString DiagnosticsExporter::fallbackText(platform::Date now, const QTimeZone& zone, const QString& logFolder,
                                          const QString& supportAddress)
{
    // find selects files by their time of change and cat prints them whole, so the collected
    // output can reach back before this start.
    const platform::Date start(now.timeIntervalSinceReferenceDate() - kWindow);
    return QStringLiteral("Diagnostics could not be read automatically on this computer.\n"
                          "To collect them by hand, open a terminal and run:\n\n")
           + QStringLiteral("find ") + shellQuoted(logFolder) + QStringLiteral(" -name 'mirn-*.jsonl' -newermt \"")
           + timestamp(start, zone) + QStringLiteral("\" -exec cat {} +\n\nThen send the output to ") + supportAddress
           + QStringLiteral(".");
}

QString DiagnosticsExporter::exportText(platform::Date now, const EntryReader& readEntries, const QTimeZone& zone,
                                        const QString& logFolder, const QString& supportAddress)
{
    try {
        // Reading happens inside this expression, so a throw discards the half-built text and the
        // fallback starts again with a header of its own.
        return header(now, zone) + entriesText(readEntries(now), now, zone);
    } catch (const std::exception& error) {
        logger().error("LogStore access failed: %{public}s", QString::fromUtf8(error.what()));
    }
    return header(now, zone) + fallbackText(now, zone, logFolder, supportAddress);
}

bool DiagnosticsExporter::write(const QString& path, const QString& text)
{
    // The text goes to a temporary file that takes the place of `path` only at commit; until then
    // a file already there stays whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        logger().error("failed to write diagnostics export: %{public}s", file.errorString());
        return false;
    }
    const QByteArray bytes = text.toUtf8();
    // The length is compared in UTF-8 bytes, not characters: "é" is one character but two bytes. A
    // short write counts as a failure and is never committed.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        logger().error("failed to write diagnostics export: %{public}s", file.errorString());
        file.cancelWriting();
        return false;
    }
    return true;
}

QUrl DiagnosticsExporter::supportMailURL(const QString& supportAddress)
{
    const QString address = supportAddress.trimmed();
    // In a mailto link '?' starts header fields and '#' a fragment, so `name?subject=x` would
    // carry more than a recipient. The caller gets an empty QUrl instead.
    if (address.isEmpty() || address.contains(QLatin1Char('?')) || address.contains(QLatin1Char('#')))
        return {};
    // Strict mode refuses a malformed address instead of repairing it into a different one.
    QUrl url(QStringLiteral("mailto:") + address, QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}

}  // namespace mirn
