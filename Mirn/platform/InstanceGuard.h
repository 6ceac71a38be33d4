#pragma once

#include "platform/Logger.h"

#include <QObject>
#include <QString>
#include <optional>

class QThread;

namespace mirn::platform {

class InstanceServer;

// How taking the instance lock went.
enum class InstanceLock {
    acquired,       // this process holds the lock now
    heldElsewhere,  // another open lock holds it: another instance runs on this data folder
    unavailable,    // the lock file cannot be opened or locked at all (an error, not contention)
};

// What the running instance answered when asked to come forward.
struct InstancePeerAnswer {
    qint64 pid = -1;
    QString storePath;  // the data folder it holds
    bool operator==(const InstancePeerAnswer&) const = default;
};

struct InstanceDecision {
    bool standDown = false;
    qint64 peerPid = -1;                   // for the log line; -1 when no instance was found
    QString peerStorePath = QStringLiteral("unknown");
    bool operator==(const InstanceDecision&) const = default;
};

// Whether this launch stands down. The lock decides, never the socket, so two launches at the same
// moment cannot both stand down or both go on:
// - a test host runs no guard at all;
// - holding the lock goes on;
// - a lock held elsewhere stands down, naming the peer by its answer, else by the pid written in the
//   lock file (with the lock's own folder), else -1 and "unknown";
// - a lock that cannot be taken at all (a file system without locks) stands down only for a peer
//   that answered, and otherwise goes on rather than leaving the person without the program.
InstanceDecision decideInstance(bool isTestHost, InstanceLock lock, const std::optional<InstancePeerAnswer>& peer,
                                std::optional<qint64> lockFilePid, const QString& lockFolder);

// One instance per data folder: an exclusive lock (flock) on "instance.lock" in that folder, held
// for the guard's life, and a local socket through which a second launch asks the holder to come
// forward and learns its pid. The lock file descriptor is closed on exec, so programs the instance
// starts never keep the lock alive after it quits.
class InstanceGuard : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kLockFileName = "instance.lock";
    static constexpr int kPeerTimeoutMs = 2000;

    // `folder` is the Application Support folder; the socket's path follows from it (see socketPath).
    explicit InstanceGuard(QString folder, QObject* parent = nullptr);
    ~InstanceGuard() override;

    // The socket path for a folder: in $XDG_RUNTIME_DIR when there is one (private to the user),
    // else the temporary folder; named after the program, the user id and a hash of the folder.
    static QString socketPath(const QString& folder);

    // Takes the lock and, when another instance holds it, asks that one to come forward. Under a
    // test host it touches nothing and goes on. A stand-down is logged through `log` ("second
    // instance: standing down, ..."); the caller then exits with status 0. When this launch goes on
    // it keeps the lock and serves the socket until the guard is destroyed.
    InstanceDecision claim(bool isTestHost, const Logger& log);

    bool holdsLock() const { return lockFd_ >= 0 && holding_; }
    const QString& folder() const { return folder_; }
    QString lockFilePath() const;

Q_SIGNALS:
    // A later launch asked this instance to come forward; delivered on the guard's thread.
    void activationRequested();

private:
    InstanceLock tryLock(const Logger& log);
    std::optional<qint64> readLockFilePid() const;
    std::optional<InstancePeerAnswer> askPeer(const Logger& log) const;
    void startServer(const Logger& log);
    void stopServer();
    void releaseLock();

    QString folder_;
    int lockFd_ = -1;
    bool holding_ = false;
    QThread* serverThread_ = nullptr;
    InstanceServer* server_ = nullptr;
};

}  // namespace mirn::platform
