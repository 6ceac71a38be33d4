#pragma once

#include <QElapsedTimer>
#include <QString>
#include <vector>

namespace mirn::platform {

// The threads of this process in an uninterruptible wait (a file's sync above all), read from /proc:
// at the end of a quit, these are what the process's end waits on, as such a thread cannot be ended
// before its wait is over.
struct BusyThread {
    QString name;
    char state = '?';  // D: an uninterruptible wait
    long syscall = -1;  // the system call it is in, -1 when none or unknown
};
std::vector<BusyThread> busyThreads();
// "<name> (D, syscall 74), …"; empty when none.
QString busyThreadsText(const std::vector<BusyThread>& threads);

// The quit waited on work in flight (a write another thread had under way when the quit began) since
// `waitBegan`: logged as "quit: the end waits on <what> (<n> ms)" when the wait was long enough to see.
void noteQuitWait(const QString& what, const QElapsedTimer& waitBegan);
// The same for a wait of `waited` milliseconds measured otherwise.
void noteQuitWait(const QString& what, qint64 waited);
inline constexpr qint64 kQuitWaitWorthNaming = 20;  // milliseconds

}  // namespace mirn::platform
