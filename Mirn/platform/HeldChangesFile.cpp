#include "platform/HeldChangesFile.h"

#include "platform/Logger.h"
#include "platform/PrivateFiles.h"
#include "platform/LostChangesNote.h"
#include "platform/RegularFile.h"

#include <QDataStream>
#include <QFile>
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

HeldChangesFile::HeldChangesFile(QString storePath)
    : path_(storePath + QLatin1String(kSuffix)), folder_(QFileInfo(storePath).path())
{
}

HeldChangesFile::Contents HeldChangesFile::read() const
{
    Contents contents;
    contents.noted = LostChangesNote::counted(folder_, LostChangesNote::Keeper::store);
    contents.lostUncounted = !contents.noted && LostChangesNote::holds(folder_, LostChangesNote::Keeper::store);
    // What stands in the room's place is read only when it is the room itself.
    const RegularFile::Read file = RegularFile::readAll(path_, O_NOFOLLOW);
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
        if (!contents.changes.isEmpty()) {
            contents.kind = Contents::Kind::changes;
        } else {
            heldChangesLog().error("held changes: %{public}s does not read back; its changes are lost", QFileInfo(path_).fileName());
            contents.torn = true;
        }
    } else if (kind == kLost) {
        QDataStream counts(body);
        counts >> contents.lostCounts;
        if (counts.status() == QDataStream::Ok)
            contents.kind = Contents::Kind::lost;
        else
            contents.lostUncounted = true;
    }
    return contents;
}

namespace {

// Writes zeros from the file's present size up to the room's; the size reached.
off_t fillWithZeros(int fd, const QString& path)
{
    struct stat info {};
    off_t size = ::fstat(fd, &info) == 0 ? info.st_size : 0;
    // Written out, not reserved: blocks that hold data are rewritten where they are.
    static const QByteArray zeros(64 * 1024, '\0');
    bool wrote = false;
    while (size < HeldChangesFile::kRoomBytes) {
        const ssize_t n = ::pwrite(fd, zeros.constData(), static_cast<size_t>(std::min<qint64>(zeros.size(), HeldChangesFile::kRoomBytes - size)), size);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            heldChangesLog().error("held changes: room for %{public}lld bytes only in %{public}s: %{public}s",
                                   static_cast<long long>(size), QFileInfo(path).fileName(), reasonOf(errno));
            return size;
        }
        size += n;
        wrote = true;
    }
    if (wrote && ::fdatasync(fd) != 0) {
        heldChangesLog().error("held changes: %{public}s does not sync: %{public}s", QFileInfo(path).fileName(), reasonOf(errno));
        return 0;
    }
    return size;
}

// Something stands at the path and it is not a regular file of its own (a link is not).
bool standsButIsNoFile(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && !S_ISREG(info.st_mode);
}

}  // namespace

bool HeldChangesFile::makeRoom()
{
    if (standsButIsNoFile(path_))
        return replaceWithNewRoom();
    PrivateFiles::createFile(path_);
    const RegularFile::Opened opened = RegularFile::open(path_, O_WRONLY);
    if (opened.fd < 0) {
        heldChangesLog().error("held changes: cannot open %{public}s: %{public}s", QFileInfo(path_).fileName(),
                               opened.notRegular ? RegularFile::notRegularText(path_) : reasonOf(opened.error));
        return false;
    }
    const bool full = fillWithZeros(opened.fd, path_) >= kRoomBytes;
    ::close(opened.fd);
    return full;
}

bool HeldChangesFile::replaceWithNewRoom()
{
    const QString name = QFileInfo(path_).fileName();
    heldChangesLog().error("held changes: %{public}s; a new room takes its place", RegularFile::notRegularText(path_));
    const QString made = path_ + QStringLiteral(".new");
    QFile::remove(made);
    const RegularFile::Opened opened = RegularFile::open(made, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (opened.fd < 0) {
        heldChangesLog().error("held changes: cannot make a new room for %{public}s: %{public}s", name, reasonOf(opened.error));
        return false;
    }
    const bool full = fillWithZeros(opened.fd, made) >= kRoomBytes;
    ::close(opened.fd);
    // The rename replaces the link or the FIFO itself; what a link points at is left as it is. A room
    // the disk left short is still the room: a later launch fills it.
    if (::rename(QFile::encodeName(made).constData(), QFile::encodeName(path_).constData()) != 0) {
        heldChangesLog().error("held changes: cannot put a new room in place of %{public}s: %{public}s", name, reasonOf(errno));
        QFile::remove(made);
        return false;
    }
    return full;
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

QString HeldChangesFile::lossReason(FileRefusal refusal)
{
    const QString subject = QStringLiteral("its data file");
    switch (refusal) {
    case FileRefusal::noRoom:
        return QStringLiteral("the disk was full");
    case FileRefusal::notWritable:
        return QStringLiteral("%1 was read-only").arg(subject);
    case FileRefusal::diskError:
        return QStringLiteral("the disk failed to write %1").arg(subject);
    case FileRefusal::crossDevice:
    case FileRefusal::tornReadBack:
    case FileRefusal::other:
        break;
    }
    return QStringLiteral("%1 couldn't be written").arg(subject);
}

HeldChangesFile::Kept HeldChangesFile::keep(const QByteArray& changes, const QMap<QString, int>& counts, const Refused& why)
{
    // A room gone or put out of reach since the launch is made again where it can be.
    if (standsButIsNoFile(path_) || !QFileInfo::exists(path_))
        makeRoom();
    const QByteArray body = qCompress(changes);
    if (writeInPlace(head(kChanges, static_cast<quint64>(body.size())) + body)) {
        // Nothing is lost now: what an earlier refusal this session counted is in the room too.
        LostChangesNote::withdraw(folder_, LostChangesNote::Keeper::store);
        return Kept::changes;
    }
    qint64 total = 0;
    for (const int count : counts)
        total += count;
    // Counted with its cause in the note (where the disk takes that much); a note it cannot write
    // leaves its mark, which takes no room on the disk, so it is made even where nothing else can be.
    LostChangesNote::record(folder_, {LostChangesNote::Keeper::store, lossReason(why.refusal), total, why.since});
    QByteArray lost;
    QDataStream out(&lost, QIODevice::WriteOnly);
    out << counts;
    if (writeInPlace(head(kLost, static_cast<quint64>(lost.size())) + lost))
        return Kept::counts;
    heldChangesLog().error("held changes: %{public}s takes nothing; the changes are lost with this session",
                           QFileInfo(path_).fileName());
    return Kept::nothing;
}

void HeldChangesFile::clear()
{
    writeInPlace(head(kNothing, 0));
    LostChangesNote::withdraw(folder_, LostChangesNote::Keeper::store);
}

}  // namespace mirn::platform
