#pragma once

// The mirn executable run as a person runs it (offscreen), over a tree of tasks and events made for
// the run, with every folder it keeps in a throw-away home: for the tests and benchmarks of its
// launch and quit. Header-only, so that the benchmarks share it.

#include "platform/DefaultsStore.h"

#include <QByteArray>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace mirn::test {

// `tasks` open tasks spread over `folders` reminder lists and `events` events (ten a day around
// today) in a calendar, under `root`.
inline void writeLargeTree(const QString& root, int tasks, int folders, int events)
{
    const QDate today = QDate::currentDate();
    const QByteArray stamp = "20250101T000000Z";
    auto folder = [&root](const QString& name, const QByteArray& title) {
        const QString path = root + QLatin1Char('/') + name;
        QDir().mkpath(path);
        QFile displayName(path + QStringLiteral("/displayname"));
        displayName.open(QIODevice::WriteOnly);
        displayName.write(title);
        return path;
    };
    auto write = [](const QString& path, const QByteArray& text) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text);
    };
    std::vector<QString> lists;
    for (int f = 0; f < folders; ++f)
        lists.push_back(folder(QStringLiteral("list-%1").arg(f), "List " + QByteArray::number(f)));
    for (int i = 0; i < tasks; ++i) {
        QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//mirn-tests//EN\r\nBEGIN:VTODO\r\nUID:task-" + QByteArray::number(i)
            + "\r\nDTSTAMP:" + stamp + "\r\nSUMMARY:Task number " + QByteArray::number(i) + " with a longer title\r\nSTATUS:NEEDS-ACTION\r\n";
        if (i % 3 != 2)
            text += "DUE;VALUE=DATE:" + today.addDays(i % 28).toString(QStringLiteral("yyyyMMdd")).toLatin1() + "\r\n";
        text += "END:VTODO\r\nEND:VCALENDAR\r\n";
        write(lists[static_cast<std::size_t>(i % std::max(folders, 1))] + QStringLiteral("/task-%1.ics").arg(i), text);
    }
    const QString calendar = folder(QStringLiteral("meetings"), "Meetings");
    const QDate first = today.addDays(-(events / 10) / 2);
    for (int i = 0; i < events; ++i) {
        const QDateTime start(first.addDays(i / 10), QTime(8, 0).addSecs(72 * 60 * (i % 10)));
        const QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//mirn-tests//EN\r\nBEGIN:VEVENT\r\nUID:event-"
            + QByteArray::number(i) + "\r\nDTSTAMP:" + stamp + "\r\nSUMMARY:Meeting " + QByteArray::number(i % 10)
            + "\r\nDTSTART:" + start.toString(QStringLiteral("yyyyMMddTHHmmss")).toLatin1()
            + "\r\nDTEND:" + start.addSecs(1800).toString(QStringLiteral("yyyyMMddTHHmmss")).toLatin1()
            + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
        write(calendar + QStringLiteral("/event-%1.ics").arg(i), text);
    }
}

// One run of the executable. Its standard error (the log) is read as it comes.
class MirnProcess {
public:
    using Clock = std::chrono::steady_clock;

    // `preferences` are stored in the program's defaults before it starts, as an earlier run left them.
    // `beforeStart` gets the home's path once its folders are made, to leave there what an earlier run left.
    MirnProcess(const QString& binary, const QString& calendarsRoot, const std::map<std::string, std::string>& extra = {},
                const std::map<QString, QString>& preferences = {},
                const std::function<void(const QString& home)>& beforeStart = {})
    {
        for (const char* name : {"data", "config", "cache", "state", "run"})
            QDir().mkpath(home_.filePath(QString::fromLatin1(name)));
        if (!preferences.empty()) {
            QDir().mkpath(home_.filePath(QStringLiteral("config/Mirn")));
            platform::DefaultsStore defaults(QStringLiteral("co.quorix.Mirn"), home_.filePath(QStringLiteral("config/Mirn/co.quorix.Mirn.json")));
            for (const auto& [key, value] : preferences)
                defaults.setString(key, value);
        }
        if (beforeStart)
            beforeStart(home_.path());
        QFile::setPermissions(home_.filePath(QStringLiteral("run")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        std::map<std::string, std::string> values;
        for (char** entry = environ; *entry; ++entry) {
            const std::string text(*entry);
            const auto equals = text.find('=');
            if (equals != std::string::npos)
                values[text.substr(0, equals)] = text.substr(equals + 1);
        }
        values.erase("MIRN_TEST_HOST");
        values.erase("MIRN_EXIT_AFTER_FIRST_PAINT");
        values["QT_QPA_PLATFORM"] = std::string("offscreen");
        values["HOME"] = home_.path().toStdString();
        values["XDG_DATA_HOME"] = home_.filePath(QStringLiteral("data")).toStdString();
        values["XDG_CONFIG_HOME"] = home_.filePath(QStringLiteral("config")).toStdString();
        values["XDG_CACHE_HOME"] = home_.filePath(QStringLiteral("cache")).toStdString();
        values["XDG_STATE_HOME"] = home_.filePath(QStringLiteral("state")).toStdString();
        values["XDG_RUNTIME_DIR"] = home_.filePath(QStringLiteral("run")).toStdString();
        values["MIRN_CALENDARS_DIR"] = calendarsRoot.toStdString();
        // Logs the first plan with work.
        values["MIRN_STALL_WATCH"] = std::string(1, '1');
        for (const auto& [key, value] : extra)
            values[key] = value;
        std::vector<std::string> environment;
        for (const auto& [key, value] : values) {
            std::string entry;
            entry.reserve(key.size() + 1 + value.size());
            entry.append(key).append(1, '=').append(value);
            environment.push_back(std::move(entry));
        }

        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
        const std::string path = binary.toStdString();
        std::vector<char*> argv{const_cast<char*>(path.c_str()), nullptr};
        std::vector<char*> envp;
        for (const std::string& entry : environment)
            envp.push_back(const_cast<char*>(entry.c_str()));
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        output_ = fds[0];
        ::fcntl(output_, F_SETFL, O_NONBLOCK);
    }

    ~MirnProcess()
    {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        if (output_ >= 0)
            ::close(output_);
    }

    MirnProcess(const MirnProcess&) = delete;
    MirnProcess& operator=(const MirnProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    QString dataFolder() const { return home_.filePath(QStringLiteral("data/Mirn")); }
    const std::string& log() const { return log_; }

    // Reads the log until it holds `text` (counted from `from`), the process ends or the time runs out.
    bool waitForLog(const std::string& text, std::chrono::milliseconds timeout, std::size_t from = 0)
    {
        const auto until = Clock::now() + timeout;
        while (log_.find(text, from) == std::string::npos) {
            if (!readSome(until))
                return log_.find(text, from) != std::string::npos;
        }
        return true;
    }

    void signal(int number) const
    {
        if (pid_ > 0)
            ::kill(pid_, number);
    }

    // The wait status once the process has ended, reading its log to the end; none when it is still
    // running after `timeout` (it is then killed).
    std::optional<int> waitForExit(std::chrono::milliseconds timeout)
    {
        const auto until = Clock::now() + timeout;
        while (!status_) {
            int status = 0;
            const pid_t done = ::waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                status_ = status;
                ended_ = Clock::now();
                break;
            }
            if (Clock::now() >= until) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                status_ = status;
                return std::nullopt;
            }
            // Reading keeps the pipe from filling up; short waits keep the end's moment exact.
            pollfd watched{output_, POLLIN, 0};
            if (::poll(&watched, 1, 2) > 0)
                drain();
        }
        drain();
        return status_;
    }
    Clock::time_point endedAt() const { return ended_; }

private:
    // False once nothing more can come or the time is up.
    bool readSome(Clock::time_point until)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0 || output_ < 0)
            return false;
        pollfd watched{output_, POLLIN, 0};
        if (::poll(&watched, 1, static_cast<int>(std::min<long long>(left, 50))) < 0)
            return false;
        return drain() || Clock::now() < until;
    }

    // False at the end of the output.
    bool drain()
    {
        char buffer[8192];
        for (;;) {
            const ssize_t count = ::read(output_, buffer, sizeof buffer);
            if (count > 0) {
                log_.append(buffer, static_cast<std::size_t>(count));
                continue;
            }
            return count < 0 && (errno == EAGAIN || errno == EINTR);
        }
    }

    QTemporaryDir home_;
    pid_t pid_ = -1;
    int output_ = -1;
    std::string log_;
    std::optional<int> status_;
    Clock::time_point ended_;
};

}  // namespace mirn::test
