#pragma once

#include "platform/Date.h"

#include <QString>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

namespace mirn::platform {

enum class LogLevel { debug, info, notice, error, fault };  // notice is the "default" level

// One formatted line. `message` has private arguments redacted as "<private>".
struct LogEntry {
    Date time;
    LogLevel level = LogLevel::notice;
    QString subsystem;
    QString category;
    QString message;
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
    LogArg(const char* v) : value(QString::fromUtf8(v)) {}
};

// Logs for one component (category) of subsystem "co.quorix.Mirn".
//
// Formats are printf-style with the unified log's privacy annotations:
//   "%{public}s", "%{private}s", "%{public}@", "%d", "%{public}ld", "%{bool,public}d", "%.2f", "%%".
// Text arguments (%s, %@) are private unless marked public; numbers are public unless marked private.
// "%{bool}d" prints true/false. Private values are redacted as "<private>" everywhere they are written.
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

    // Sinks receive every entry synchronously on the logging thread. Returns a handle for removal.
    using Sink = std::function<void(const LogEntry&)>;
    static int addSink(Sink sink);
    static void removeSink(int handle);
    // Messages below this level are not written to stderr (default: info; debug with MIRN_LOG_DEBUG=1).
    static void setStderrLevel(LogLevel level);

private:
    QString category_;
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
// diagnostics export.
class LogStore {
public:
    static constexpr TimeInterval kRetention = 7 * 86400.0;

    explicit LogStore(QString folder);
    const QString& folder() const { return folder_; }

    void append(const LogEntry& entry);
    std::vector<LogEntry> entriesSince(Date since) const;
    // Removes day files older than the retention before `now`.
    void prune(Date now);

    // Attaches a store at <Application Support>/Logs to every logger (not under a test host).
    static void installForApplication();

private:
    QString folder_;
};

}  // namespace mirn::platform
