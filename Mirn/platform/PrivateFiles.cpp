/*
 * Makes owner-only folders and files, and replaces whole files by renaming a finished temporary
 * over the target. Both whole-file writers first take away a link at the path, then write, and
 * give back an empty string or the reason for the failure. One syncs the data before the rename;
 * the other skips that wait and handles the temporary itself. Failures travel through errno, so it
 * has to be read or saved before another call can change it.
 */
#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirn::platform::PrivateFiles {

bool makeFolder(const QString& path)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    // Starting at 1 skips the root's slash: "/a/b" is made as "/a", then "/a/b". "/" itself has no
    // further slash and is tried whole.
    qsizetype from = 1;
    for (;;) {
        const qsizetype slash = clean.indexOf(QLatin1Char('/'), from);
        const QByteArray level = QFile::encodeName(slash < 0 ? clean : clean.left(slash));
        if (!level.isEmpty() && ::mkdir(level.constData(), 0700) != 0) {
            struct stat info {};
            // EEXIST alone is not enough, as a plain file may hold the name. stat follows links,
            // so a link to a folder passes as a level.
            if (errno != EEXIST || ::stat(level.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
                return false;
        }
        if (slash < 0)
            return true;
        from = slash + 1;
    }
}

bool createFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return errno == EEXIST;
    ::close(fd);
    return true;
}

void restrictNew(QFileDevice& file, bool existed)
{
    if (!existed)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

int removeLinkInPlace(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode) && ::unlink(QFile::encodeName(path).constData()) != 0)
        return errno;
    return 0;
}

QString writeWhole(const QString& path, const QByteArray& bytes)
{
    // A save file writes to what a link points at; without the link it makes a file of its own.
    if (const int error = removeLinkInPlace(path))
        return QString::fromLocal8Bit(std::strerror(error));
    QSaveFile file(path);
    const bool existed = QFileInfo::exists(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    restrictNew(file, existed);
    // Every byte is on disk before the rename: a commit alone puts a file a full disk cut short in place
    // of the whole one (a flush that fails at closing is not reported by it).
    errno = 0;
    // The flush comes before the fsync because bytes still in Qt's buffer are unknown to the
    // system and would not be synced.
    if (file.write(bytes) != bytes.size() || !file.flush() || ::fsync(file.handle()) != 0) {
        const QString failure = errno != 0 ? QString::fromLocal8Bit(std::strerror(errno)) : file.errorString();
        file.cancelWriting();
        return failure;
    }
    if (!file.commit())
        return file.errorString();
    return {};
}

namespace {

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* next = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t wrote = ::write(fd, next, static_cast<size_t>(left));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            // A write of zero sets no errno, and the caller builds its message from it.
            if (wrote == 0)
                errno = ENOSPC;
            return false;
        }
        next += wrote;
        left -= wrote;
    }
    return true;
}


QString writeWholeUnsynced(const QString& path, const QByteArray& bytes)
{
    if (const int error = removeLinkInPlace(path))
        return errorText(error);
    const QByteArray target = QFile::encodeName(path);
    struct stat existing {};
    // The rename brings the temporary's mode along, so an existing file's mode is copied first.
    // The mask drops the file type: 0100644 becomes 0644.
    const mode_t mode = ::stat(target.constData(), &existing) == 0 ? (existing.st_mode & 07777) : 0600;
    // Beside the target, since rename cannot cross file systems. mkostemp replaces the X's in this
    // array, which names the real temporary from then on.
    QByteArray temporary = target + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return errorText(errno);
    bool written = ::fchmod(fd, mode) == 0 && writeAll(fd, bytes);
    // Saved now, because the close may overwrite errno.
    int error = written ? 0 : errno;
    // A full disk or a quota may only show at the close.
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && ::rename(temporary.constData(), target.constData()) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        ::unlink(temporary.constData());
        return errorText(error);
    }
    return {};
}

}  // namespace mirn::platform::PrivateFiles
