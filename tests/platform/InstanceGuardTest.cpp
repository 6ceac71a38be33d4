/*
 * Checks how a launch chooses between going on and standing down when another instance may own the
 * same data folder. The first test feeds decideInstance fixed inputs; the fixture's tests run
 * InstanceGuard::claim against real flock locks and Unix sockets, with the data folder in a
 * temporary directory. Guards and hand-made lock holders share this process, which works because
 * flock belongs to an open file description and so conflicts between two separate opens. The
 * socket path is derived from the folder, so each temporary folder gets its own.
 */
#include "platform/InstanceGuard.h"

#include "platform/Logger.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace mirn::platform {
namespace {

const QString kStandDownLine =
    QStringLiteral("second instance: standing down, pid %1 already has the store at %2");

TEST(InstanceDecisionTest, TheLockDecidesAndThePeerOnlyNamesItself)
{
    const QString folder = QStringLiteral("/data/Mirn");
    const InstancePeerAnswer peer{4242, QStringLiteral("/home/a/.local/share/Mirn")};
    struct Case {
        const char* name;
        bool testHost;
        InstanceLock lock;
        std::optional<InstancePeerAnswer> peer;
        std::optional<qint64> filePid;
        InstanceDecision expected;
    };
    const InstanceDecision goOn;
    // An answering peer outranks the pid in the lock file (4242 over 17). Without an answer, 17 is
    // paired with the guard's own folder, where the lock lies; pid 0 counts as none and gives -1.
    // When no lock can be had, a pid in the file isn't enough to stand down, only an answer is.
    const Case cases[] = {
        {"test host runs no guard", true, InstanceLock::heldElsewhere, peer, 17, goOn},
        {"lock taken", false, InstanceLock::acquired, std::nullopt, std::nullopt, goOn},
        {"lock taken, a stray answer changes nothing", false, InstanceLock::acquired, peer, 17, goOn},
        {"held, peer answered", false, InstanceLock::heldElsewhere, peer, 17, {true, 4242, peer.storePath}},
        {"held, peer answered without a path", false, InstanceLock::heldElsewhere, InstancePeerAnswer{4242, {}}, std::nullopt,
         {true, 4242, QStringLiteral("unknown")}},
        {"held, silent peer, pid in the lock file", false, InstanceLock::heldElsewhere, std::nullopt, 17,
         {true, 17, folder}},
        {"held, nothing known", false, InstanceLock::heldElsewhere, std::nullopt, std::nullopt,
         {true, -1, QStringLiteral("unknown")}},
        {"held, nonsense pid", false, InstanceLock::heldElsewhere, std::nullopt, 0, {true, -1, QStringLiteral("unknown")}},
        {"no lock possible, peer answered", false, InstanceLock::unavailable, peer, std::nullopt,
         {true, 4242, peer.storePath}},
        {"no lock possible, nobody answers", false, InstanceLock::unavailable, std::nullopt, 17, goOn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decideInstance(c.testHost, c.lock, c.peer, c.filePid, folder), c.expected);
    }
}

class InstanceGuardTest : public ::testing::Test {
protected:
    // The fixture doesn't create this subfolder, so a test can tell whether a claim did.
    QString folder() const { return dir.path() + QStringLiteral("/Mirn"); }
    QString lockPath() const { return folder() + QStringLiteral("/instance.lock"); }

    // Whether another process could take the lock now: a forked child that only tries flock.
    bool lockIsFreeForAnotherProcess() const
    {
        // Encoded before the fork, which leaves the child with plain system calls only.
        const QByteArray path = QFile::encodeName(lockPath());
        const pid_t child = ::fork();
        if (child == 0) {
            const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
            // _exit skips destructors and exit handlers, so the child can't delete the parent's
            // temporary directory; a lock it gained goes with it. A missing lock file counts as
            // not free, as there is no O_CREAT.
            _exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    QTemporaryDir dir;
    Logger log{QStringLiteral("App")};
};

TEST_F(InstanceGuardTest, ASecondGuardStandsDownAndAsksTheFirstToComeForward)
{
    LogCapture capture;
    InstanceGuard first(folder());
    int activations = 0;
    QObject::connect(&first, &InstanceGuard::activationRequested, &first, [&activations] { ++activations; });

    EXPECT_FALSE(first.claim(false, log).standDown);
    EXPECT_TRUE(first.holdsLock());
    EXPECT_FALSE(lockIsFreeForAnotherProcess());

    InstanceGuard second(folder());
    const InstanceDecision decision = second.claim(false, log);
    EXPECT_TRUE(decision.standDown);
    EXPECT_FALSE(second.holdsLock());
    EXPECT_EQ(decision.peerPid, QCoreApplication::applicationPid());
    EXPECT_EQ(decision.peerStorePath, first.folder());
    EXPECT_TRUE(capture.contains(kStandDownLine.arg(QCoreApplication::applicationPid()).arg(first.folder())));

    // The request was queued before the answer went out.
    QCoreApplication::processEvents();
    EXPECT_EQ(activations, 1);
}

TEST_F(InstanceGuardTest, TheLockIsReleasedWithTheGuardAndNotKeptByChildProcesses)
{
    QProcess child;
    {
        InstanceGuard first(folder());
        ASSERT_FALSE(first.claim(false, log).standDown);
        // A program started while the lock is held must not inherit it.
        child.start(QStringLiteral("cat"), QStringList());
        // cat without arguments waits on its input, so it is still running when the lock is tested
        // below.
        ASSERT_TRUE(child.waitForStarted());
    }
    // An inherited descriptor would share the guard's open file description and keep the lock
    // alive past the guard.
    EXPECT_TRUE(lockIsFreeForAnotherProcess());

    InstanceGuard next(folder());
    EXPECT_FALSE(next.claim(false, log).standDown);
    EXPECT_TRUE(next.holdsLock());

    InstanceGuard third(folder());
    EXPECT_TRUE(third.claim(false, log).standDown);

    // End of input lets cat exit.
    child.closeWriteChannel();
    EXPECT_TRUE(child.waitForFinished());
}

TEST_F(InstanceGuardTest, UnderATestHostNothingIsTouched)
{
    InstanceGuard guard(folder());
    EXPECT_FALSE(guard.claim(true, log).standDown);
    EXPECT_FALSE(guard.holdsLock());
    // Even the data folder must not be created, though a normal claim makes it.
    EXPECT_FALSE(QDir(folder()).exists());
}

TEST_F(InstanceGuardTest, ASilentHolderIsNamedByThePidInItsLockFile)
{
    ASSERT_TRUE(QDir().mkpath(folder()));
    const QByteArray path = QFile::encodeName(lockPath());
    // The test holds the lock itself and serves no socket, so claim can learn the holder's pid
    // only from the file.
    const int holder = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    ASSERT_EQ(::write(holder, "4242\n", 5), 5);

    LogCapture capture;
    InstanceGuard guard(folder());
    const InstanceDecision decision = guard.claim(false, log);
    EXPECT_TRUE(decision.standDown);
    EXPECT_EQ(decision.peerPid, 4242);
    EXPECT_TRUE(capture.contains(kStandDownLine.arg(4242).arg(guard.folder())));
    ::close(holder);
}

// A holder that quits while being asked: the socket closes without an answer, the lock comes free,
// and the launch goes on instead of leaving the person with no instance at all.
TEST_F(InstanceGuardTest, GoesOnWhenTheHolderQuitsWhileBeingAsked)
{
    ASSERT_TRUE(QDir().mkpath(folder()));
    const QByteArray path = QFile::encodeName(lockPath());
    const int holder = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);

    const QByteArray socketPath = QFile::encodeName(InstanceGuard::socketPath(folder()));
    ::unlink(socketPath.constData());
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less leaves room for the terminating zero, which the zeroed address already
    // supplies.
    ASSERT_LT(static_cast<size_t>(socketPath.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.constData(), static_cast<size_t>(socketPath.size()));
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);

    std::thread quitting([listener, holder] {
        // Blocks until the guard connects; the lock is then dropped before the connection, so by
        // the time the guard sees the socket close, a new attempt at the lock can succeed.
        const int connection = ::accept(listener, nullptr, nullptr);
        ::close(holder);
        if (connection >= 0)
            ::close(connection);
    });

    InstanceGuard guard(folder());
    const InstanceDecision decision = guard.claim(false, log);
    // Returns only if the guard did connect, since the thread would otherwise stay in accept.
    quitting.join();
    ::close(listener);

    EXPECT_FALSE(decision.standDown);
    EXPECT_TRUE(guard.holdsLock());
}

// A socket file left by an instance that crashed does not keep the next one from serving.
TEST_F(InstanceGuardTest, ReplacesASocketLeftByACrashedInstance)
{
    const QByteArray socketPath = QFile::encodeName(InstanceGuard::socketPath(folder()));
    ::unlink(socketPath.constData());
    // This socket is bound but never listens, so once it is closed its file is a name that refuses
    // connections.
    const int stale = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(stale, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.constData(), static_cast<size_t>(socketPath.size()));
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(stale);  // the file stays behind, as after a crash

    InstanceGuard first(folder());
    int activations = 0;
    QObject::connect(&first, &InstanceGuard::activationRequested, &first, [&activations] { ++activations; });
    ASSERT_FALSE(first.claim(false, log).standDown);
    InstanceGuard second(folder());
    // The second guard has to reach the first through the replaced socket; the single activation
    // below shows that its request arrived.
    EXPECT_TRUE(second.claim(false, log).standDown);
    QCoreApplication::processEvents();
    EXPECT_EQ(activations, 1);
}

TEST(InstanceGuardSocketTest, EachDataFolderHasItsOwnSocket)
{
    const QString a = InstanceGuard::socketPath(QStringLiteral("/home/a/.local/share/Mirn"));
    EXPECT_NE(a, InstanceGuard::socketPath(QStringLiteral("/home/a/other/Mirn")));
    // Spellings of one folder must agree, or a second launch would meet the same lock but look for
    // its holder at another socket.
    EXPECT_EQ(a, InstanceGuard::socketPath(QStringLiteral("/home/a/.local/share/./Mirn/")));
    // The user id in the name keeps two users apart even for the same folder.
    EXPECT_TRUE(a.contains(QStringLiteral("co.quorix.Mirn.%1.").arg(::getuid())));
}

}  // namespace
}  // namespace mirn::platform
