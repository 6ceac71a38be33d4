#pragma once

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace mirn::test {

// Sets or clears the file's immutable flag (chattr +i); false where the file system or the user may not.
inline bool setImmutable(const QString& path, bool immutable)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
}

// Whether files in `folder` can be made immutable here (root on a file system that has the flag).
inline bool filesCanBeMadeImmutableIn(const QString& folder)
{
    const QString probe = folder + QStringLiteral("/probe");
    QFile(probe).open(QIODevice::WriteOnly);
    if (!setImmutable(probe, true))
        return false;
    setImmutable(probe, false);
    return true;
}

}  // namespace mirn::test
