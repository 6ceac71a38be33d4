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
    qsizetype from = 1;
    for (;;) {
        const qsizetype slash = clean.indexOf(QLatin1Char('/'), from);
        const QByteArray level = QFile::encodeName(slash < 0 ? clean : clean.left(slash));
        if (!level.isEmpty() && ::mkdir(level.constData(), 0700) != 0) {
            struct stat info {};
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
    if (file.write(bytes) != bytes.size() || !file.flush() || ::fsync(file.handle()) != 0) {
        const QString failure = errno != 0 ? QString::fromLocal8Bit(std::strerror(errno)) : file.errorString();
        file.cancelWriting();
        return failure;
    }
    if (!file.commit())
        return file.errorString();
    return {};
}

}  // namespace mirn::platform::PrivateFiles
