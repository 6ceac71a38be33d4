#include "platform/HeldChangesFile.h"

#include "platform/Logger.h"
#include "platform/PrivateFiles.h"
#include "platform/RegularFile.h"

#include <QDataStream>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirn::platform {

namespace {

const Logger& heldChangesLog()
{
    static const Logger logger(QStringLiteral("Store"));
    return logger;
}

// The head of the room: a mark, what follows, and its length. Zeros (a room just made) hold nothing.
constexpr char kMark[8] = {'M', 'I', 'R', 'N', 'H', 'E', 'L', 'D'};
constexpr quint32 kFormat = 1;
constexpr qsizetype kHeadBytes = 24;
enum : quint32 { kNothing = 0, kChanges = 1, kLost = 2 };

QByteArray head(quint32 kind, quint64 length)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.writeRawData(kMark, sizeof kMark);
    out << kFormat << kind << length;
    return bytes;
}

QString reasonOf(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace

HeldChangesFile::HeldChangesFile(QString storePath) : path_(std::move(storePath) + QLatin1String(kSuffix)) {}

HeldChangesFile::Contents HeldChangesFile::read() const
{
    Contents contents;
    const RegularFile::Read file = RegularFile::readAll(path_);
    if (!file.isRead()) {
        if (file.outcome != RegularFile::Read::Outcome::missing)
            heldChangesLog().error("held changes: cannot read %{public}s: %{public}s", QFileInfo(path_).fileName(), file.failure);
        return contents;
    }
    if (file.bytes.size() < kHeadBytes || !file.bytes.startsWith(QByteArray(kMark, sizeof kMark)))
        return contents;
    QDataStream in(file.bytes);
    in.skipRawData(sizeof kMark);
    quint32 format = 0;
    quint32 kind = kNothing;
    quint64 length = 0;
    in >> format >> kind >> length;
    if (format != kFormat || length > quint64(file.bytes.size() - kHeadBytes))
        return contents;
    const QByteArray body = file.bytes.mid(kHeadBytes, static_cast<qsizetype>(length));
    if (kind == kChanges) {
        // The compression's own check sum finds a room a crash left half-written.
        contents.changes = qUncompress(body);
        if (!contents.changes.isEmpty())
            contents.kind = Contents::Kind::changes;
        else
            heldChangesLog().error("held changes: %{public}s does not read back; its changes are lost", QFileInfo(path_).fileName());
    } else if (kind == kLost) {
        QDataStream counts(body);
        counts >> contents.lostCounts;
        if (counts.status() == QDataStream::Ok)
            contents.kind = Contents::Kind::lost;
    }
    return contents;
}

void HeldChangesFile::makeRoom()
{
    PrivateFiles::createFile(path_);
    const RegularFile::Opened opened = RegularFile::open(path_, O_WRONLY);
    if (opened.fd < 0) {
        heldChangesLog().error("held changes: cannot open %{public}s: %{public}s", QFileInfo(path_).fileName(),
                               opened.notRegular ? RegularFile::notRegularText(path_) : reasonOf(opened.error));
        return;
    }
    struct stat info {};
    off_t size = ::fstat(opened.fd, &info) == 0 ? info.st_size : 0;
    // Written out, not reserved: blocks that hold data are rewritten where they are.
    static const QByteArray zeros(64 * 1024, '\0');
    bool wrote = false;
    while (size < kRoomBytes) {
        const ssize_t n = ::pwrite(opened.fd, zeros.constData(), static_cast<size_t>(std::min<qint64>(zeros.size(), kRoomBytes - size)), size);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            heldChangesLog().error("held changes: room for %{public}lld bytes only in %{public}s: %{public}s",
                                   static_cast<long long>(size), QFileInfo(path_).fileName(), reasonOf(errno));
            break;
        }
        size += n;
        wrote = true;
    }
    if (wrote)
        ::fdatasync(opened.fd);
    ::close(opened.fd);
}

bool HeldChangesFile::writeInPlace(const QByteArray& bytes)
{
    const RegularFile::Opened opened = RegularFile::open(path_, O_WRONLY);
    if (opened.fd < 0)
        return false;
    struct stat info {};
    bool written = ::fstat(opened.fd, &info) == 0 && bytes.size() <= info.st_size;
    qsizetype done = 0;
    while (written && done < bytes.size()) {
        const ssize_t n = ::pwrite(opened.fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done), done);
        if (n < 0 && errno == EINTR)
            continue;
        written = n > 0;
        done += written ? n : 0;
    }
    written = written && ::fdatasync(opened.fd) == 0;
    ::close(opened.fd);
    return written;
}

bool HeldChangesFile::keep(const QByteArray& changes, const QMap<QString, int>& counts)
{
    const QByteArray body = qCompress(changes);
    if (writeInPlace(head(kChanges, static_cast<quint64>(body.size())) + body))
        return true;
    QByteArray lost;
    QDataStream out(&lost, QIODevice::WriteOnly);
    out << counts;
    if (!writeInPlace(head(kLost, static_cast<quint64>(lost.size())) + lost))
        heldChangesLog().error("held changes: %{public}s takes nothing; the changes are lost with this session",
                               QFileInfo(path_).fileName());
    return false;
}

void HeldChangesFile::clear()
{
    writeInPlace(head(kNothing, 0));
}

}  // namespace mirn::platform
