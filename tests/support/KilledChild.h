#pragma once

// The running test started again in a child process, which the test kills with SIGKILL at a moment of
// its choosing, as a person's session ends when the machine kills it: the child's part reports on a pipe
// each thing it has done once it is done (one line each), so that what a relaunch reads afterwards can be
// checked against everything the child was told had happened. Header-only.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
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

class KilledChild {
public:
    // In the child: the role the test started it with; none in the test itself.
    static std::optional<QString> role()
    {
        if (const char* value = std::getenv(kRoleVariable))
            return QString::fromUtf8(value);
        return std::nullopt;
    }
    // In the child: one line for the test, in the pipe before this returns.
    static void report(const QByteArray& line)
    {
        const QByteArray whole = line + '\n';
        const char* data = whole.constData();
        qsizetype left = whole.size();
        while (left > 0) {
            const ssize_t written = ::write(kReportFd, data, static_cast<size_t>(left));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                std::_Exit(3);  // the test is gone
            data += written;
            left -= written;
        }
    }

    // Starts the running test again in a child, with `role` and `environment` set there.
    explicit KilledChild(const QString& role, const std::map<std::string, std::string>& environment = {})
    {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
        char self[4096] = {};
        if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
            return;
        std::map<std::string, std::string> values;
        for (char** entry = environ; *entry; ++entry) {
            const std::string text(*entry);
            if (const auto equals = text.find('='); equals != std::string::npos)
                values[text.substr(0, equals)] = text.substr(equals + 1);
        }
        values[kRoleVariable] = role.toStdString();
        for (const auto& [key, value] : environment)
            values[key] = value;
        std::vector<std::string> entries;
        for (const auto& [key, value] : values)
            entries.push_back(key + "=" + value);
        std::vector<char*> envp;
        for (std::string& entry : entries)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string path(self);
        std::vector<char*> argv{path.data(), const_cast<char*>(filter.c_str()), nullptr};

        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, fds[1], kReportFd);
        if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        reports_ = fds[0];
    }
    ~KilledChild()
    {
        kill();
        if (reports_ >= 0)
            ::close(reports_);
    }
    KilledChild(const KilledChild&) = delete;
    KilledChild& operator=(const KilledChild&) = delete;

    bool started() const { return pid_ > 0; }

    // The child's next line; none when it ended or said nothing within `timeout`.
    std::optional<QByteArray> nextLine(std::chrono::milliseconds timeout)
    {
        const auto until = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (const qsizetype end = buffer_.indexOf('\n'); end >= 0) {
                const QByteArray line = buffer_.left(end);
                buffer_.remove(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !readSome(static_cast<int>(left.count())))
                return std::nullopt;
        }
    }

    // Kills the child with SIGKILL and waits for its end; the whole lines it wrote before and were not
    // read yet.
    std::vector<QByteArray> kill()
    {
        std::vector<QByteArray> lines;
        if (pid_ <= 0)
            return lines;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        while (readSome(0)) {
        }
        while (const auto line = nextLine(std::chrono::milliseconds(0)))
            lines.push_back(*line);
        return lines;
    }

private:
    static constexpr const char* kRoleVariable = "MIRN_KILLED_CHILD";
    static constexpr int kReportFd = 3;

    // False once nothing came within `timeoutMs` or the pipe is closed.
    bool readSome(int timeoutMs)
    {
        if (reports_ < 0)
            return false;
        pollfd watched{reports_, POLLIN, 0};
        if (::poll(&watched, 1, timeoutMs) <= 0)
            return false;
        char chunk[8192];
        const ssize_t count = ::read(reports_, chunk, sizeof chunk);
        if (count <= 0)
            return false;
        buffer_.append(chunk, count);
        return true;
    }

    pid_t pid_ = -1;
    int reports_ = -1;
    QByteArray buffer_;
};

}  // namespace mirn::test
