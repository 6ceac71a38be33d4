#include "platform/FileManager.h"

#include "platform/Paths.h"
#include "platform/RegularFile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace mirn::platform {

namespace {

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

QString nameOf(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}

QString folderNameOf(const QString& path)
{
    return nameOf(QFileInfo(path).path());
}

QString reason(int errorNumber)
{
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

// Stands for the failure of a read of something that is not a regular file (a FIFO waits for a writer).
constexpr int kNotRegular = -1;

[[noreturn]] void fail(const QString& what, int errorNumber)
{
    if (errorNumber == kNotRegular)
        throw FileError(what + QStringLiteral(": it is not a regular file"));
    throw FileError::fromErrno(what, errorNumber);
}

// The source of a read or a copy: never waited on.
int openToRead(const QString& path)
{
    const RegularFile::Opened opened = RegularFile::open(path, O_RDONLY);
    errno = opened.notRegular && opened.error != EISDIR ? kNotRegular : opened.error;
    return opened.fd;
}

QString quoted(const QString& text)
{
    return QStringLiteral("“%1”").arg(text);
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Closes now and reports the result (a failed close can mean lost writes).
    int close()
    {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

// Reads into `buffer` until it is full or the file ends; -1 with errno on failure.
ssize_t readFully(int fd, char* buffer, size_t size)
{
    size_t total = 0;
    while (total < size) {
        const ssize_t n = ::read(fd, buffer + total, size - total);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        total += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(total);
}

bool writeFully(int fd, const char* data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Copies the file's bytes to a new file at `destination`, created exclusively. A partial copy is
// removed again, so a failure leaves nothing behind. Returns 0 or the errno of the failure.
int copyExclusively(const QString& source, const QString& destination)
{
    Descriptor in(openToRead(source));
    if (in.get() < 0)
        return errno;
    struct stat info {};
    if (::fstat(in.get(), &info) != 0)
        return errno;
    if (S_ISDIR(info.st_mode))
        return EISDIR;
    const QByteArray target = encoded(destination);
    // A copy (a backup, a side copy) is private whatever the original's mode.
    Descriptor out(::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.get() < 0)
        return errno;
    int failure = 0;
    // In the kernel first, without a trip through a buffer of ours; a file system that declines from
    // the start (another device, no support) is copied by reading and writing instead.
    bool inKernel = true;
    off_t copied = 0;
    while (inKernel) {
        const ssize_t n = ::copy_file_range(in.get(), nullptr, out.get(), nullptr, size_t(1) << 30, 0);
        if (n > 0) {
            copied += n;
            continue;
        }
        if (n == 0) {
            // Some special files read as empty this way; nothing was copied yet, so read them instead.
            if (copied == 0 && info.st_size > 0)
                inKernel = false;
            break;
        }
        if (errno == EINTR)
            continue;
        if (copied == 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EPERM)) {
            inKernel = false;
            break;
        }
        failure = errno;
        break;
    }
    std::vector<char> buffer(inKernel ? 0 : std::size_t(1) << 20);
    while (!inKernel && failure == 0) {
        const ssize_t n = readFully(in.get(), buffer.data(), buffer.size());
        if (n < 0) {
            failure = errno;
            break;
        }
        if (n == 0)
            break;
        if (!writeFully(out.get(), buffer.data(), static_cast<size_t>(n))) {
            failure = errno;
            break;
        }
    }
    // A backup that is not on disk yet is no backup.
    if (failure == 0 && ::fsync(out.get()) != 0)
        failure = errno;
    if (out.close() != 0 && failure == 0)
        failure = errno;
    if (failure != 0)
        ::unlink(target.constData());
    return failure;
}

}  // namespace

FileError::FileError(QString description, int errorNumber)
    : description_(std::move(description)), utf8_(description_.toUtf8()), errorNumber_(errorNumber)
{
}

FileError FileError::fromErrno(const QString& what, int errorNumber)
{
    return FileError(QStringLiteral("%1: %2").arg(what, reason(errorNumber)), errorNumber);
}

QString temporaryTarget(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^\\.mirn-(.+)\\.[A-Za-z0-9]{6}$"));
    if (!name.startsWith(QLatin1String(".mirn-")))
        return {};
    const QRegularExpressionMatch match = pattern.match(name);
    return match.hasMatch() ? match.captured(1) : QString();
}

StaleTemporaries removeStaleTemporaries(int folderFd, const std::function<bool(const QString& target)>& whose)
{
    StaleTemporaries result;
    QStringList candidates;
    if (const int listing = ::dup(folderFd); listing >= 0) {
        if (DIR* dir = ::fdopendir(listing)) {
            while (const dirent* entry = ::readdir(dir)) {
                const QString name = QFile::decodeName(entry->d_name);
                const QString target = temporaryTarget(name);
                if (!target.isEmpty() && whose(target))
                    candidates.push_back(name);
            }
            ::closedir(dir);
        } else {
            ::close(listing);
        }
    }
    for (const QString& name : std::as_const(candidates)) {
        const QByteArray entry = encoded(name);
        struct stat info {};
        if (::fstatat(folderFd, entry.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
            continue;
        const qint64 modifiedMs = static_cast<qint64>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
        if (QDateTime::currentMSecsSinceEpoch() - modifiedMs < kStaleTemporaryMs)
            continue;  // a write that may still be under way
        (::unlinkat(folderFd, entry.constData(), 0) == 0 ? result.removed : result.failed).push_back(name);
    }
    return result;
}

FileManager& FileManager::defaultManager()
{
    static LocalFileManager manager;
    return manager;
}

std::optional<QString> LocalFileManager::applicationSupportDirectory() const
{
    // The program's own folder is <data home>/Mirn; its parent is the data home.
    const QString folder = QFileInfo(Paths::applicationSupport()).path();
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        return std::nullopt;
    return folder;
}

bool LocalFileManager::fileExists(const QString& path) const
{
    struct stat info {};
    return ::stat(encoded(path).constData(), &info) == 0;
}

qint64 LocalFileManager::fileSize(const QString& path) const
{
    struct stat info {};
    if (::stat(encoded(path).constData(), &info) != 0)
        fail(QStringLiteral("couldn't read the attributes of %1").arg(quoted(nameOf(path))), errno);
    return static_cast<qint64>(info.st_size);
}

QByteArray LocalFileManager::readPrefix(const QString& path, qint64 maxBytes) const
{
    Descriptor fd(openToRead(path));
    if (fd.get() < 0)
        fail(QStringLiteral("couldn't open %1 for reading").arg(quoted(nameOf(path))), errno);
    QByteArray data(static_cast<qsizetype>(std::max<qint64>(maxBytes, 0)), Qt::Uninitialized);
    const ssize_t n = readFully(fd.get(), data.data(), static_cast<size_t>(data.size()));
    if (n < 0)
        fail(QStringLiteral("couldn't read %1").arg(quoted(nameOf(path))), errno);
    data.truncate(static_cast<qsizetype>(n));
    return data;
}

QByteArray LocalFileManager::readContents(const QString& path) const
{
    Descriptor fd(openToRead(path));
    if (fd.get() < 0)
        fail(QStringLiteral("couldn't open %1 for reading").arg(quoted(nameOf(path))), errno);
    QByteArray data;
    char buffer[65536];
    for (;;) {
        const ssize_t n = readFully(fd.get(), buffer, sizeof buffer);
        if (n < 0)
            fail(QStringLiteral("couldn't read %1").arg(quoted(nameOf(path))), errno);
        if (n == 0)
            break;
        data.append(buffer, static_cast<qsizetype>(n));
    }
    return data;
}

QStringList LocalFileManager::contentsOfDirectory(const QString& path) const
{
    DIR* dir = ::opendir(encoded(path).constData());
    if (!dir)
        fail(QStringLiteral("couldn't list the folder %1").arg(quoted(nameOf(path))), errno);
    QStringList names;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
            names.append(QFile::decodeName(name));
        errno = 0;
    }
    const int readError = errno;
    ::closedir(dir);
    if (readError != 0)
        fail(QStringLiteral("couldn't list the folder %1").arg(quoted(nameOf(path))), readError);
    return names;
}

void LocalFileManager::createDirectory(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    // Walk down from the root, making each missing level.
    qsizetype from = clean.startsWith(QLatin1Char('/')) ? 1 : 0;
    for (;;) {
        const qsizetype slash = clean.indexOf(QLatin1Char('/'), from);
        const QString level = slash < 0 ? clean : clean.left(slash);
        if (!level.isEmpty()) {
            const QByteArray name = encoded(level);
            if (::mkdir(name.constData(), 0700) != 0) {
                const int error = errno;
                struct stat info {};
                if (error != EEXIST || ::stat(name.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
                    fail(QStringLiteral("couldn't create the folder %1").arg(quoted(nameOf(level))),
                         error == EEXIST ? ENOTDIR : error);
            }
        }
        if (slash < 0)
            break;
        from = slash + 1;
    }
}

void LocalFileManager::copyItem(const QString& source, const QString& destination)
{
    if (const int error = copyExclusively(source, destination))
        fail(QStringLiteral("couldn't copy %1 to %2").arg(quoted(nameOf(source)), quoted(folderNameOf(destination))),
             error);
}

void LocalFileManager::moveItem(const QString& source, const QString& destination)
{
    const QByteArray from = encoded(source);
    const QByteArray to = encoded(destination);
    const QString what =
        QStringLiteral("couldn't move %1 to %2").arg(quoted(nameOf(source)), quoted(folderNameOf(destination)));
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return;
    int error = errno;
    if (error == EINVAL || error == ENOSYS || error == ENOTSUP) {
        // A file system without RENAME_NOREPLACE: a hard link fails on a taken name just the same.
        if (::link(from.constData(), to.constData()) == 0) {
            if (::unlink(from.constData()) != 0) {
                error = errno;
                ::unlink(to.constData());
                fail(what, error);
            }
            return;
        }
        error = errno;
        if (error == EPERM || error == ENOTSUP)
            error = EXDEV;  // no hard links either: copy below
    }
    if (error != EXDEV)
        fail(what, error);
    // Another file system: copy exclusively, then remove the source.
    if (const int copyError = copyExclusively(source, destination))
        fail(what, copyError);
    if (::unlink(from.constData()) != 0) {
        error = errno;
        ::unlink(to.constData());
        fail(what, error);
    }
}

void LocalFileManager::removeItem(const QString& path)
{
    const QByteArray name = encoded(path);
    if (::unlink(name.constData()) == 0)
        return;
    int error = errno;
    if (error == EISDIR && ::rmdir(name.constData()) == 0)
        return;
    if (error == EISDIR)
        error = errno;
    fail(QStringLiteral("couldn't remove %1").arg(quoted(nameOf(path))), error);
}

void LocalFileManager::replaceItem(const QString& original, const QString& replacement, const QString& backupItemName)
{
    const QString what = QStringLiteral("couldn't put %1 in place of %2")
                             .arg(quoted(nameOf(replacement)), quoted(nameOf(original)));
    const QString folder = QFileInfo(original).path();
    const QByteArray target = encoded(original);
    const QByteArray incoming = encoded(replacement);
    const QByteArray backup = encoded(folder + QLatin1Char('/') + backupItemName);

    struct stat info {};
    if (::stat(incoming.constData(), &info) != 0)
        fail(what, errno);
    if (::stat(target.constData(), &info) != 0) {
        if (errno != ENOENT)
            fail(what, errno);
        moveItem(replacement, original);
        return;
    }

    // Keep the original reachable under the backup name first; then one rename swaps the new file in,
    // so the original path never stands empty.
    if (::link(target.constData(), backup.constData()) == 0) {
        if (::rename(incoming.constData(), target.constData()) == 0)
            return;
        int error = errno;
        if (error == EXDEV) {
            const QString staging = folder + QStringLiteral("/.%1.incoming").arg(nameOf(original));
            error = copyExclusively(replacement, staging);
            if (error == 0) {
                if (::rename(encoded(staging).constData(), target.constData()) == 0) {
                    ::unlink(incoming.constData());
                    return;
                }
                error = errno;
                ::unlink(encoded(staging).constData());
            }
        }
        ::unlink(backup.constData());
        fail(what, error);
    }
    const int linkError = errno;
    if (linkError == EEXIST)
        fail(what, linkError);
    // No hard links on this file system: move the original aside, then the replacement in.
    moveItem(original, folder + QLatin1Char('/') + backupItemName);
    try {
        moveItem(replacement, original);
    } catch (const FileError&) {
        try {
            moveItem(folder + QLatin1Char('/') + backupItemName, original);
        } catch (const FileError&) {
        }
        throw;
    }
}

void LocalFileManager::writeAtomically(const QString& path, const QByteArray& data)
{
    const QString what = QStringLiteral("couldn't write %1").arg(quoted(nameOf(path)));
    const QByteArray target = encoded(path);
    // The final name itself is looked at, never what it points to: a link there is refused, so
    // nothing is ever written through one, and a dangling one never creates a file elsewhere.
    const auto refuseLink = [&]() -> mode_t {
        struct stat info {};
        if (::lstat(target.constData(), &info) != 0) {
            if (errno != ENOENT)
                fail(what, errno);
            return 0600;
        }
        if (S_ISLNK(info.st_mode))
            throw FileError(QStringLiteral("%1: it is a link, and links are never written through").arg(what), ELOOP);
        if (!S_ISREG(info.st_mode))
            fail(what, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
        return info.st_mode & 07777;
    };
    const mode_t mode = refuseLink();

    // A temporary beside the target (same file system, so the rename is atomic), made 0600 and
    // exclusively; the target is only replaced once every byte is on disk.
    QByteArray temporary =
        encoded(QFileInfo(path).path() + QStringLiteral("/.mirn-%1.XXXXXX").arg(nameOf(path)));
    Descriptor out(::mkostemp(temporary.data(), O_CLOEXEC));
    if (out.get() < 0)
        fail(what, errno);
    int failure = 0;
    if (!writeFully(out.get(), data.constData(), static_cast<size_t>(data.size())))
        failure = errno;
    if (failure == 0 && mode != 0600 && ::fchmod(out.get(), mode) != 0)
        failure = errno;
    if (failure == 0 && ::fsync(out.get()) != 0)
        failure = errno;
    if (out.close() != 0 && failure == 0)
        failure = errno;
    if (failure == 0) {
        try {
            refuseLink();
        } catch (const FileError&) {
            ::unlink(temporary.constData());
            throw;
        }
        // rename() replaces the name, never a file a link there points to.
        if (::rename(temporary.constData(), target.constData()) != 0)
            failure = errno;
    }
    if (failure != 0) {
        ::unlink(temporary.constData());
        fail(what, failure);
    }
    // The rename itself is on disk only once the folder is.
    Descriptor folder(::open(encoded(QFileInfo(path).path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0)
        ::fsync(folder.get());
}

StaleTemporaries LocalFileManager::removeStaleTemporaries(const QString& folder,
                                                         const std::function<bool(const QString& target)>& whose)
{
    Descriptor folderFd(::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folderFd.get() < 0)
        return {};
    return platform::removeStaleTemporaries(folderFd.get(), whose);
}

}  // namespace mirn::platform
