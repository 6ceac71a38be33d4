#pragma once

#include <QFile>
#include <QStringList>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <thread>
#include <unistd.h>

namespace mirn::test {

// Runs `call` on its own thread and waits for it a bounded time: a call held by one of the FIFOs fails
// its test instead of hanging the run. After a wait that ran out, each FIFO gets a writer that writes a
// little and goes, which frees the call, so that the thread can be joined.
inline bool returnsPromptly(const std::function<void()>& call, const QStringList& fifos,
                            std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    std::promise<void> finished;
    std::future<void> done = finished.get_future();
    std::thread runner([&call, &finished] {
        call();
        finished.set_value();
    });
    const bool prompt = done.wait_for(limit) == std::future_status::ready;
    while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        for (const QString& fifo : fifos) {
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                [[maybe_unused]] const ssize_t written = ::write(fd, "x", 1);
                ::close(fd);
            }
        }
    }
    runner.join();
    return prompt;
}

}  // namespace mirn::test
