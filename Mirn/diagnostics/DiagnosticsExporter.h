#pragma once

#include "platform/Date.h"
#include "platform/Logger.h"

#include <QString>
#include <QTimeZone>
#include <QUrl>
#include <functional>
#include <vector>

namespace mirn {

// The text file of the program's own log of the last 24 hours that a person can send to support, and
// the support mail link. The entries come from the log store in the Application Support folder; when
// it cannot be read the file holds instructions for collecting the log by hand instead.
class DiagnosticsExporter {
public:
    DiagnosticsExporter() = delete;

    // One entry kept for the export. Levels are numbered 0 undefined, 1 debug, 2 info, 3 notice,
    // 4 error, 5 fault.
    struct LogEntry {
        platform::Date date;
        int level = 0;
        QString category;
        QString composedMessage;
        bool operator==(const LogEntry&) const = default;
    };

    static constexpr platform::TimeInterval kWindow = 86400.0;
    static constexpr const char* kSavePanelTitle = "Export Diagnostics";

    // The program's entries from `store` since 24 hours before `now`; throws std::runtime_error when
    // the store cannot be read.
    static std::vector<LogEntry> readEntries(platform::Date now, const platform::LogStore& store);
    // <Application Support>/Logs, where the program keeps its log.
    static QString logFolder();

    static int level(platform::LogLevel level);
    static QString levelName(int level);
    // "yyyy-MM-dd HH:mm:ss" in the zone.
    static QString timestamp(platform::Date date, const QTimeZone& zone);
    // "Mirn Diagnostics yyyy-MM-dd HHmm.txt" in the zone.
    static QString fileName(platform::Date now, const QTimeZone& zone);
    static QString header(platform::Date now, const QTimeZone& zone);
    // The entries of [now − 24 h, now], oldest first, one line each, no line break after the last.
    static QString entriesText(std::vector<LogEntry> entries, platform::Date now, const QTimeZone& zone);
    static QString fallbackText(platform::Date now, const QTimeZone& zone, const QString& logFolder,
                                const QString& supportAddress);

    using EntryReader = std::function<std::vector<LogEntry>(platform::Date now)>;
    // The header followed by the entries, or by the fallback when reading throws (logged).
    static QString exportText(platform::Date now, const EntryReader& readEntries, const QTimeZone& zone,
                              const QString& logFolder, const QString& supportAddress);

    // Writes the text atomically in UTF-8, replacing a file already there; logs and answers false on
    // failure.
    static bool write(const QString& path, const QString& text);

    // "mailto:" followed by the address; invalid when no link can be formed from it.
    static QUrl supportMailURL(const QString& supportAddress);

    static const platform::Logger& logger();
};

}  // namespace mirn
