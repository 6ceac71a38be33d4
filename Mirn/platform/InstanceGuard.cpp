/*
 * Keeps one running instance per data folder. claim tries a non-blocking flock and, when that does
 * not succeed, asks the instance behind the local socket for its pid and folder; decideInstance
 * turns the two results into standing down or going on. A launch that goes on starts an
 * InstanceServer on a thread of its own, which answers the activate request with one line of JSON
 * and has activationRequested emitted on the guard's thread. The destructor stops that server
 * before it gives up the lock, so the socket is gone by the time another launch can take the lock.
 */
#include "platform/InstanceGuard.h"
#include "platform/PrivateFiles.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <sys/file.h>
#include <unistd.h>

namespace mirn::platform {

namespace {

// Kept without the newline that ends it on the wire: askPeer appends one, and serve compares the
// text before it exactly.
const QByteArray kActivateRequest = QByteArrayLiteral("activate");
// Limits a message in both directions. Readers accept one byte more than this, which is how a
// message that is too long shows itself.
constexpr qsizetype kMaximumMessageBytes = 4096;
// Longer than the 2000 ms an asker waits (kPeerTimeoutMs), so the server does not cut off a launch
// that is still within its own deadline.
constexpr int kConnectionTimeoutMs = 5000;

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Reads the line that startServer composes. Other keys are ignored, but a missing or mistyped pid
// or store makes the whole answer unusable.
std::optional<InstancePeerAnswer> parseAnswer(const QByteArray& line)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue pid = object.value(QLatin1String("pid"));
    const QJsonValue store = object.value(QLatin1String("store"));
    if (!pid.isDouble() || !store.isString())
        return std::nullopt;
    const double number = pid.toDouble();
    // The range is tested before the cast because converting a double that does not fit the
    // integer type is undefined. So 1e300 stops at the maximum, while 12.5 passes the range and
    // fails because it casts to 12.
    if (number < 1 || number > std::numeric_limits<qint32>::max() || number != static_cast<double>(static_cast<qint64>(number)))
        return std::nullopt;
    InstancePeerAnswer answer;
    answer.pid = static_cast<qint64>(number);
    // Bounds what a peer can put into the decision and the log line.
    answer.storePath = store.toString().left(1024);
    return answer;
}

}  // namespace

// Serves the socket on its own thread, so a second launch gets its answer even while this
// instance's main thread is busy (or, in tests, blocked in the second guard's own claim).
class InstanceServer : public QObject {
public:
    InstanceServer(QString path, QByteArray answer, std::function<void()> onActivate)
        : path_(std::move(path)), answer_(std::move(answer)), onActivate_(std::move(onActivate))
    {
    }

    // Has to run on the server's thread, since the QLocalServer and its sockets belong to the
    // thread that creates them. On failure server_ is null again, which shutdown accepts.
    bool listen(QString* error)
    {
        server_ = new QLocalServer(this);
        // Limits connections to the same user. It is set before listen because it takes effect
        // when the socket is created.
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        if (!server_->listen(path_) && server_->serverError() == QAbstractSocket::AddressInUseError) {
            // Left by an instance that crashed: nobody answered on it, or we hold the lock.
            QLocalServer::removeServer(path_);
            server_->listen(path_);
        }
        if (!server_->isListening()) {
            *error = server_->errorString();
            delete server_;
            server_ = nullptr;
            return false;
        }
        QObject::connect(server_, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* socket = server_->nextPendingConnection())
                serve(socket);
        });
        return true;
    }

    // Has to run on the server's thread as well, because the sockets it destroys live there.
    void shutdown()
    {
        delete server_;  // closes the sockets and removes the socket file
        server_ = nullptr;
    }

private:
    void serve(QLocalSocket* socket)
    {
        // Shared with the readyRead handler, as a request may arrive in several pieces and must
        // outlive this call.
        auto request = std::make_shared<QByteArray>();
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // One limit for the whole connection, not restarted by incoming data. With the socket as
        // context object, the timer does nothing once the socket is gone.
        QTimer::singleShot(kConnectionTimeoutMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket, request] {
            *request += socket->read(kMaximumMessageBytes + 1 - request->size());
            const qsizetype end = request->indexOf('\n');
            // No newline yet and still within the limit: wait for the next piece.
            if (end < 0 && request->size() <= kMaximumMessageBytes)
                return;
            if (end < 0 || request->left(end) != kActivateRequest) {
                socket->abort();
                socket->deleteLater();
                return;
            }
            // Posted before answering, so the request is queued by the time the asker reads the pid.
            onActivate_();
            socket->write(answer_);
            socket->flush();
            // Closes only after the pending answer has been written; the disconnected signal then
            // deletes the socket.
            socket->disconnectFromServer();
        });
    }

    QString path_;
    QByteArray answer_;
    std::function<void()> onActivate_;
    QLocalServer* server_ = nullptr;
};

// Depends on its arguments alone, with no I/O, so each combination can be tested directly. An
// answer from a peer takes precedence over the pid in the lock file.
InstanceDecision decideInstance(bool isTestHost, InstanceLock lock, const std::optional<InstancePeerAnswer>& peer,
                                std::optional<qint64> lockFilePid, const QString& lockFolder)
{
    InstanceDecision decision;
    if (isTestHost || lock == InstanceLock::acquired)
        return decision;
    if (peer) {
        decision.standDown = true;
        decision.peerPid = peer->pid;
        // An empty path in the answer leaves peerStorePath at "unknown".
        if (!peer->storePath.isEmpty())
            decision.peerStorePath = peer->storePath;
        return decision;
    }
    if (lock == InstanceLock::heldElsewhere) {
        decision.standDown = true;
        if (lockFilePid && *lockFilePid > 0) {
            decision.peerPid = *lockFilePid;
            decision.peerStorePath = lockFolder;
        }
    }
    return decision;
}

// The folder is made absolute once, so a later change of the working directory does not move the
// lock file.
InstanceGuard::InstanceGuard(QString folder, QObject* parent)
    : QObject(parent), folder_(QDir::cleanPath(QDir(folder).absolutePath()))
{
}

InstanceGuard::~InstanceGuard()
{
    stopServer();
    releaseLock();
}

// Normalizes the folder just as the constructor does, so a raw and a cleaned spelling give the
// same socket. Sixteen hex digits of the hash keep the name short however long the folder is, as
// local socket paths have a small length limit.
QString InstanceGuard::socketPath(const QString& folder)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString directory =
        !runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir() ? runtime : QDir::tempPath();
    const QByteArray hash = QCryptographicHash::hash(QDir::cleanPath(QDir(folder).absolutePath()).toUtf8(),
                                                     QCryptographicHash::Sha1)
                                .toHex()
                                .left(16);
    return QStringLiteral("%1/co.quorix.Mirn.%2.%3.sock")
        .arg(directory, QString::number(::getuid()), QString::fromLatin1(hash));
}

QString InstanceGuard::lockFilePath() const
{
    return QDir(folder_).filePath(QLatin1String(kLockFileName));
}

InstanceDecision InstanceGuard::claim(bool isTestHost, const Logger& log)
{
    if (isTestHost)
        return decideInstance(true, InstanceLock::acquired, std::nullopt, std::nullopt, folder_);

    InstanceLock lock = tryLock(log);
    std::optional<InstancePeerAnswer> peer;
    if (lock != InstanceLock::acquired) {
        // Also asked when the lock is unavailable: the socket works without it, and an answer is
        // then the only sign of another instance.
        peer = askPeer(log);
        // Silence may mean the holder is quitting right now; once it has, the lock is free.
        if (!peer && lock == InstanceLock::heldElsewhere)
            lock = tryLock(log);
    }
    // Read after the second attempt, because once this process has the lock the file holds its own
    // pid.
    const std::optional<qint64> filePid =
        lock == InstanceLock::heldElsewhere ? readLockFilePid() : std::optional<qint64>();
    const InstanceDecision decision = decideInstance(false, lock, peer, filePid, folder_);

    if (decision.standDown) {
        log.notice("second instance: standing down, pid %{public}d already has the store at %{public}s",
                   decision.peerPid, decision.peerStorePath);
        // tryLock leaves the descriptor open after contention, so it is closed here although no
        // lock was taken.
        releaseLock();
        return decision;
    }
    if (lock == InstanceLock::unavailable)
        log.error("single instance: no lock in %{public}s; going on without one", folder_);
    startServer(log);
    return decision;
}

// Can be called again after contention: the open descriptor is reused and only the flock is
// repeated.
InstanceLock InstanceGuard::tryLock(const Logger& log)
{
    if (lockFd_ < 0) {
        if (!PrivateFiles::makeFolder(folder_)) {
            log.error("single instance: cannot create %{public}s", folder_);
            return InstanceLock::unavailable;
        }
        const QByteArray path = QFile::encodeName(lockFilePath());
        // Opened without O_TRUNC, because the file may hold the pid of the running instance, which
        // readLockFilePid needs when the lock is lost.
        lockFd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lockFd_ < 0) {
            // Copied at once, since the calls made while logging may change errno.
            const int error = errno;
            log.error("single instance: cannot open %{public}s: %{public}s", lockFilePath(), errnoText(error));
            return InstanceLock::unavailable;
        }
    }
    int rc = 0;
    // A signal can interrupt the call without saying anything about the lock, so EINTR is tried
    // again.
    do {
        rc = ::flock(lockFd_, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int error = errno;
        // Only this error means contention; the others say that locking itself does not work here.
        if (error == EWOULDBLOCK)
            return InstanceLock::heldElsewhere;
        log.error("single instance: cannot lock %{public}s: %{public}s", lockFilePath(), errnoText(error));
        return InstanceLock::unavailable;
    }
    holding_ = true;
    const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid()) + '\n';
    // Emptied first, since a shorter pid would leave old digits behind: "789" and a newline over
    // "123456" would be followed by "56". A failure is only logged, because the lock decides and
    // the pid merely names the holder.
    if (::ftruncate(lockFd_, 0) != 0 || ::pwrite(lockFd_, pid.constData(), static_cast<size_t>(pid.size()), 0) != pid.size()) {
        const int error = errno;
        log.error("single instance: cannot write the pid into %{public}s: %{public}s", lockFilePath(), errnoText(error));
    }
    return InstanceLock::acquired;
}

// Needs no lock, as flock is advisory. A file caught between the holder's truncation and its write
// is empty and gives none.
std::optional<qint64> InstanceGuard::readLockFilePid() const
{
    if (lockFd_ < 0)
        return std::nullopt;
    char buffer[32] = {};
    const ssize_t count = ::pread(lockFd_, buffer, sizeof buffer - 1, 0);
    if (count <= 0)
        return std::nullopt;
    bool ok = false;
    const qint64 pid = QByteArray(buffer, count).trimmed().toLongLong(&ok);
    if (!ok || pid <= 0 || pid > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return pid;
}

// One deadline covers connecting and reading: if connecting takes 300 ms, 1700 ms remain for the
// answer. A failed connection returns none without a log line, while a peer that connects but
// sends no full line is logged.
std::optional<InstancePeerAnswer> InstanceGuard::askPeer(const Logger& log) const
{
    QLocalSocket socket;
    QDeadlineTimer deadline(kPeerTimeoutMs);
    socket.connectToServer(socketPath(folder_));
    if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime())))
        return std::nullopt;
    socket.write(kActivateRequest + '\n');
    socket.flush();

    QByteArray answer;
    while (!answer.contains('\n') && answer.size() <= kMaximumMessageBytes) {
        // Waits only when nothing is buffered, because waitForReadyRead waits for new data and
        // would ignore bytes that are already here.
        if (socket.bytesAvailable() == 0) {
            const qint64 remaining = deadline.remainingTime();
            if (remaining <= 0 || !socket.waitForReadyRead(static_cast<int>(remaining)))
                break;
        }
        answer += socket.read(kMaximumMessageBytes + 1 - answer.size());
    }
    socket.abort();
    const qsizetype end = answer.indexOf('\n');
    if (end < 0) {
        log.error("single instance: the running instance did not answer");
        return std::nullopt;
    }
    std::optional<InstancePeerAnswer> parsed = parseAnswer(answer.left(end));
    if (!parsed)
        log.error("single instance: unreadable answer from the running instance");
    return parsed;
}

// Does nothing when a server already runs. If listening fails, the instance still goes on, but
// later launches cannot ask it to come forward.
void InstanceGuard::startServer(const Logger& log)
{
    if (server_)
        return;
    QJsonObject answer;
    answer.insert(QLatin1String("pid"), static_cast<double>(QCoreApplication::applicationPid()));
    answer.insert(QLatin1String("store"), folder_);

    serverThread_ = new QThread;
    serverThread_->setObjectName(QStringLiteral("InstanceGuard"));
    // Created without a parent, since Qt does not move an object that has one to another thread.
    server_ = new InstanceServer(socketPath(folder_), QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n',
                                 [this] {
                                     // Runs on the server thread, so the signal is queued to the
                                     // guard's own thread.
                                     QMetaObject::invokeMethod(
                                         this, [this] { emit activationRequested(); }, Qt::QueuedConnection);
                                 });
    server_->moveToThread(serverThread_);
    serverThread_->start();

    bool listening = false;
    QString error;
    // Blocks until listen has run, which keeps the captured references to these locals valid. The
    // thread must be running by now, or the call would wait for good.
    QMetaObject::invokeMethod(
        server_, [this, &listening, &error] { listening = server_->listen(&error); }, Qt::BlockingQueuedConnection);
    if (!listening) {
        log.error("single instance: cannot listen on %{public}s: %{public}s", socketPath(folder_), error);
        stopServer();
    }
}

// The order matters: the sockets are destroyed on their own thread, then the loop ends and is
// waited for, and only then can the server object be deleted from this thread.
void InstanceGuard::stopServer()
{
    if (!serverThread_)
        return;
    InstanceServer* server = server_;
    QMetaObject::invokeMethod(server, [server] { server->shutdown(); }, Qt::BlockingQueuedConnection);
    serverThread_->quit();
    serverThread_->wait();
    delete server_;
    server_ = nullptr;
    delete serverThread_;
    serverThread_ = nullptr;
}

void InstanceGuard::releaseLock()
{
    // A descriptor may be open without the lock being held, so the test is on lockFd_ and not on
    // holding_.
    if (lockFd_ >= 0) {
        ::close(lockFd_);  // closing the last descriptor releases the flock
        lockFd_ = -1;
    }
    holding_ = false;
}

}  // namespace mirn::platform
