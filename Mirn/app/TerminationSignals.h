#pragma once

#include <QObject>
#include <QtGlobal>
#include <functional>

class QSocketNotifier;

namespace mirn {

// Turns SIGTERM, SIGINT and SIGHUP into a call on the thread that made the watcher, so that a
// logout, a `kill` or a closed terminal ends the program through its ordinary quit (pending edits
// written, the crash-capture session closed) instead of killing it outright. After the first such
// signal the previous handlers are back, so a program that does not manage to quit still ends on the
// next one; they also come back when the watcher is destroyed. One watcher at a time.
class TerminationSignalWatcher final : public QObject {
public:
    // `onSignal` gets the signal number; the process quits by the default handler's rules otherwise.
    explicit TerminationSignalWatcher(std::function<void(int signal)> onSignal, QObject* parent = nullptr);
    ~TerminationSignalWatcher() override;

    TerminationSignalWatcher(const TerminationSignalWatcher&) = delete;
    TerminationSignalWatcher& operator=(const TerminationSignalWatcher&) = delete;

    // False when the signals could not be hooked (a second watcher, or no pipe); then nothing changes.
    bool isActive() const { return notifier_ != nullptr; }
    // How long ago the latest signal came (0 before any): within `onSignal`, how long it waited for the
    // thread to come back to its event loop.
    static qint64 millisecondsSinceSignal();

    // After the first termination signal the process ends at the latest `milliseconds` later, even
    // when the main thread is busy and never gets to the ordinary quit (files are written whole or not
    // at all, so nothing is left half-written). Once the main thread takes the signal up, the ordinary
    // quit it starts is given `quitMilliseconds` from then instead (0: no limit), so that a slow quit
    // still writes what it keeps. None (the default): no limit at all.
    void setExitDeadline(int milliseconds, int quitMilliseconds = 0);

    // Hooks one more signal the same way (for a test that asks the program to quit another way, such
    // as closing its window). No deadline applies to it. False when not active.
    bool alsoForward(int signal);

private:
    void hook(int signal);
    void drain();
    void restoreHandlers();

    std::function<void(int)> onSignal_;
    QSocketNotifier* notifier_ = nullptr;
    bool hooked_ = false;
};

}  // namespace mirn
