#pragma once

#include "platform/Date.h"
#include "platform/RawEnum.h"

#include <QString>
#include <QStringView>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace mirn::platform {

enum class LogLevel { debug, info, notice, error, fault };  // notice is the "default" level

}  // namespace mirn::platform

namespace mirn {
template <>
struct RawValues<platform::LogLevel> {
    static constexpr std::pair<platform::LogLevel, std::string_view> table[] = {
        {platform::LogLevel::debug, "debug"},
        {platform::LogLevel::info, "info"},
        {platform::LogLevel::notice, "notice"},
        {platform::LogLevel::error, "error"},
        {platform::LogLevel::fault, "fault"},
    };
};
}  // namespace mirn

namespace mirn::platform {

// One formatted line. `message` has private arguments redacted as "<private>".
struct LogEntry {
    Date time;
    LogLevel level = LogLevel::notice;
    QString subsystem;
    QString category;
    QString message;

    bool operator==(const LogEntry&) const = default;
};

// One argument of a log message.
struct LogArg {
    std::variant<qint64, quint64, double, bool, QString> value;

    LogArg(int v) : value(static_cast<qint64>(v)) {}
    LogArg(long v) : value(static_cast<qint64>(v)) {}
    LogArg(long long v) : value(static_cast<qint64>(v)) {}
    LogArg(unsigned v) : value(static_cast<quint64>(v)) {}
    LogArg(unsigned long v) : value(static_cast<quint64>(v)) {}
    LogArg(unsigned long long v) : value(static_cast<quint64>(v)) {}
    LogArg(double v) : value(v) {}
    LogArg(bool v) : value(v) {}
    LogArg(const QString& v) : value(v) {}
    LogArg(QStringView v) : value(v.toString()) {}
    LogArg(QLatin1StringView v) : value(QString(v)) {}
    LogArg(const char* v) : value(QString::fromUtf8(v)) {}
    LogArg(char* v) : value(QString::fromUtf8(v)) {}
    // Any other pointer would silently turn into a bool.
    template <class T>
    LogArg(T*) = delete;
};

// Logs for one component (category) of subsystem "co.quorix.Mirn".
//
// Formats are printf-style with the unified log's privacy annotations:
//   "%{public}s", "%{private}s", "%{public}@", "%d", "%{public}ld", "%{bool,public}d", "%.2f", "%%".
// Text arguments (%s, %@) are private unless marked public; numbers are public unless marked private.
// "%{bool}d" prints true/false. Private values are redacted as "<private>" everywhere they are written.
// A missing argument prints "<missing>", extra arguments are ignored, and an argument of another
// kind than its conversion is printed as what it is (text stays text, and stays private).
class Logger {
public:
    static constexpr const char* kSubsystem = "co.quorix.Mirn";

    explicit Logger(QString category) : category_(std::move(category)) {}
    const QString& category() const { return category_; }

    template <class... Args>
    void debug(const char* format, const Args&... args) const { log(LogLevel::debug, format, {LogArg(args)...}); }
    template <class... Args>
    void info(const char* format, const Args&... args) const { log(LogLevel::info, format, {LogArg(args)...}); }
    template <class... Args>
    void notice(const char* format, const Args&... args) const { log(LogLevel::notice, format, {LogArg(args)...}); }
    template <class... Args>
    void error(const char* format, const Args&... args) const { log(LogLevel::error, format, {LogArg(args)...}); }
    template <class... Args>
    void fault(const char* format, const Args&... args) const { log(LogLevel::fault, format, {LogArg(args)...}); }

    void log(LogLevel level, const char* format, const std::vector<LogArg>& args) const;

    // Formats a message; with `redact` private arguments become "<private>".
    static QString format(const char* format, const std::vector<LogArg>& args, bool redact);

    // Sinks receive every entry synchronously on the logging thread, whatever the stderr level.
    // Returns a handle for removal. A sink that logs itself sends that entry to stderr only.
    using Sink = std::function<void(const LogEntry&)>;
    static int addSink(Sink sink);
    static void removeSink(int handle);
    // Messages below this level are not written to stderr (default: info; debug with MIRN_LOG_DEBUG=1).
    static void setStderrLevel(LogLevel level);

private:
    QString category_;
};

// Folds a run of one repeated line: the first is written, the repeats are only counted, and the count
// is written as one line ("last message repeated N times") before the next other line. Used for what
// is written to stderr and the log store; sinks of their own see every entry. Safe from any thread.
class LogFolder {
public:
    // What to write for `entry`: nothing while it repeats the last line, else the count of the run
    // before it (when there was one) and the entry.
    std::vector<LogEntry> fold(const LogEntry& entry);

private:
    std::mutex mutex_;
    std::optional<LogEntry> last_;
    qint64 repeats_ = 0;
};

// Collects entries while alive; for tests that assert exact lines.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogEntry> entries() const;
    // Messages, optionally of one category only.
    std::vector<QString> messages(const QString& category = {}) const;
    bool contains(const QString& message) const;

private:
    struct State;
    std::shared_ptr<State> state_;
    int handle_ = 0;
};

// The log store in the Application Support folder: one file per day, kept 7 days, read back by the
// diagnostics export. Files are "mirn-YYYY-MM-DD.jsonl" (UTC days), one JSON object per line.
// Copies share one open file; every member is safe to call from any thread.
class LogStore {
public:
    static constexpr TimeInterval kRetention = 7 * 86400.0;

    explicit LogStore(QString folder);
    const QString& folder() const { return folder_; }

    // Appends one line to the entry's day file. On the first entry of a day the store also prunes
    // by that entry's time. A file that cannot be written is reported once on stderr; never throws.
    void append(const LogEntry& entry);
    // Entries at or after `since`, oldest file first, in the order written. Lines that cannot be
    // read (a write cut short) are skipped. No folder means no entries. Throws std::runtime_error
    // when a day file exists but cannot be opened.
    std::vector<LogEntry> entriesSince(Date since) const;
    // Removes the day files that ended more than the retention before `now`.
    void prune(Date now);

    // Attaches a store at <Application Support>/Logs to every logger and prunes it (once per
    // process; not under a test host).
    static void installForApplication();

private:
    struct State;
    QString folder_;
    std::shared_ptr<State> state_;
};

}  // namespace mirn::platform
