/*
 * Sorts the errno of a failed write into a few causes, then words each cause as sentence
 * fragments: why the write failed, and what must change before it can succeed. The fragments carry
 * no closing full stop, so the caller builds the sentence around them.
 */
#include "platform/FileRefusal.h"

#include <cerrno>

namespace mirn::platform {

// No errno maps to tornReadBack, so a caller that finds a bad read-back must pick that value
// itself. Zero and unlisted numbers give other: ENOENT, for one, ends as "<subject> couldn't be
// written".
FileRefusal fileRefusalOf(int systemError)
{
    switch (systemError) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return FileRefusal::noRoom;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
        return FileRefusal::notWritable;
    case EXDEV:
        return FileRefusal::crossDevice;
    case EIO:
        return FileRefusal::diskError;
    default:
        return FileRefusal::other;
    }
}

QString refusalReason(FileRefusal refusal, const QString& subject)
{
    // With no default label, compilers that check enum switches can report a newly added cause
    // that has no words yet.
    switch (refusal) {
    case FileRefusal::noRoom:
        return QStringLiteral("the disk is full");
    case FileRefusal::notWritable:
        return QStringLiteral("%1 is read-only").arg(subject);
    case FileRefusal::crossDevice:
        return QStringLiteral("%1 couldn't be replaced by its new copy, which was made on another disk").arg(subject);
    case FileRefusal::diskError:
        return QStringLiteral("the disk failed to write %1").arg(subject);
    case FileRefusal::tornReadBack:
        return QStringLiteral("what was set aside in %1 didn't read back whole").arg(subject);
    case FileRefusal::other:
        break;
    }
    return QStringLiteral("%1 couldn't be written").arg(subject);
}

QString whenWritableAgain(FileRefusal refusal, const QString& subject)
{
    switch (refusal) {
    case FileRefusal::noRoom:
        return QStringLiteral("there's room");
    case FileRefusal::notWritable:
        return QStringLiteral("%1 can be written again").arg(subject);
    case FileRefusal::diskError:
        return QStringLiteral("the disk takes them");
    case FileRefusal::crossDevice:
    case FileRefusal::tornReadBack:
    case FileRefusal::other:
        break;
    }
    return QStringLiteral("%1 can be written").arg(subject);
}

}  // namespace mirn::platform
