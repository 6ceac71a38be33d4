#include "platform/RegularFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirn::platform::RegularFile {

namespace {

bool isSymbolicLink(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

}  // namespace

Opened open(const QString& path, int flags, int mode)
{
    Opened opened;
    if ((flags & O_ACCMODE) != O_RDONLY)
        flags |= O_NOFOLLOW;
    // Without O_NONBLOCK the open of a FIFO itself waits; the type is asked of the open file, so the
    // answer is about what was opened.
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) {
        opened.error = errno;
        // A FIFO opened to write with no reader is refused (ENXIO) rather than waited on; a link is
        // refused (ELOOP) where it is not followed.
        opened.notRegular = (opened.error == ENXIO && isPresentButNotRegular(path))
            || (opened.error == ELOOP && (flags & O_NOFOLLOW) && isSymbolicLink(path));
        return opened;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        opened.error = errno;
        ::close(fd);
        return opened;
    }
    if (!S_ISREG(info.st_mode)) {
        opened.error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        opened.notRegular = true;
        ::close(fd);
        return opened;
    }
    if ((flags & O_NONBLOCK) == 0)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    opened.fd = fd;
    return opened;
}

bool isPresentButNotRegular(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && !S_ISREG(info.st_mode);
}

std::optional<QString> irregularDatabaseFile(const QString& databasePath)
{
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        const QString member = databasePath + QLatin1String(suffix);
        if (isPresentButNotRegular(member))
            return member;
    }
    return std::nullopt;
}

QString notRegularText(const QString& path)
{
    return QStringLiteral("\u201C%1\u201D is not a regular file").arg(QFileInfo(path).fileName());
}

Read readAll(const QString& path, int extraFlags)
{
    Read read;
    const Opened opened = open(path, O_RDONLY | extraFlags);
    if (opened.fd < 0) {
        // A folder cannot be opened to read, as before; only what would be waited on is new here.
        const bool notRegular = opened.notRegular && opened.error != EISDIR;
        read.outcome = notRegular                ? Read::Outcome::notRegular
            : opened.error == ENOENT             ? Read::Outcome::missing
                                                 : Read::Outcome::failed;
        read.failure = notRegular ? notRegularText(path) : QString::fromLocal8Bit(std::strerror(opened.error));
        return read;
    }
    QFile file;
    if (!file.open(opened.fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(opened.fd);
        read.failure = file.errorString();
        return read;
    }
    read.bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        read.bytes.clear();
        read.failure = file.errorString();
        return read;
    }
    read.outcome = Read::Outcome::read;
    return read;
}

}  // namespace mirn::platform::RegularFile
