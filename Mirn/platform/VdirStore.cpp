#include "platform/VdirStore.h"
#include "platform/PrivateFiles.h"
#include "platform/FileManager.h"

#include "platform/ICalendarItem.h"
#include "platform/Logger.h"
#include "platform/VdirChangeJournal.h"
#include "platform/VdirItemReader.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDateTime>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <type_traits>
#include <mutex>
#include <utility>
#include <chrono>
#include <limits>
#include <thread>
#include <tuple>

#include <cerrno>
#include <exception>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirn::platform {

namespace {

// Larger files are not calendar items (a year of a daily meeting with exceptions is a few hundred KiB);
// parsing them would only stall the program.
constexpr qint64 kMaxItemFileBytes = 4 * 1024 * 1024;
// A folder with at least this many files not read before is read by a few threads at once (a first
// read of a large list): opening, reading and parsing each file is most of a first read's time.
constexpr std::size_t kSharedReadFiles = 256;
constexpr unsigned kSharedReadHelpers = 3;
constexpr qint64 kMaxMetadataBytes = 64 * 1024;
// How often a read looks at every file even though the folder watch reported no change.
constexpr std::chrono::seconds kFullCheckInterval{15};
// Hidden, and with a prefix no other program uses: clean-up can never take a person's own file.
constexpr char kTemporaryPrefix[] = ".mirn-";
// A new calendar's folder while it is being made (".mirn-new-<name>"): hidden, so never listed.
constexpr char kPartialCalendarPrefix[] = ".mirn-new-";

// Names items without a UID by their place in the tree.
const QUuid kPlaceNamespace(QStringLiteral("{8d6f3f6e-5c1b-4b7a-9e07-3d5f0c2a9b41}"));

const Logger& vdirStoreLog()
{
    static const Logger instance(QStringLiteral("EventStore"));
    return instance;
}

[[noreturn]] void fail(EventStoreError::Code code, const QString& message)
{
    // Each write's failure is thrown right after the call that failed: errno is still its error.
    const int systemError = code == EventStoreError::Code::writeFailed ? errno : 0;
    throw EventStoreError(code, message, systemError);
}

struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const FileStamp& other) const
    {
        return device == other.device && inode == other.inode && size == other.size
            && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec
            && changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

// Regular files only: a FIFO or a device among the items would block or never end.
std::optional<FileStamp> stampOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return FileStamp{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

// The names of a folder's files or subfolders (symbolic links count as what they lead to), without
// those starting with a dot, sorted; `links` gets those that are symbolic links. Read with readdir:
// the entry types come with the listing, so a folder of thousands of items costs no stat per entry.
QStringList sortedEntries(const QString& folder, QDir::Filters filters, QSet<QString>* links = nullptr)
{
    QStringList names;
    const QByteArray encoded = QFile::encodeName(folder);
    DIR* dir = ::opendir(encoded.constData());
    if (!dir)
        return names;
    const bool wantDirs = filters.testFlag(QDir::Dirs);
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        unsigned char type = entry->d_type;
        const bool isLink = type == DT_LNK;
        if (type == DT_LNK || type == DT_UNKNOWN) {
            struct stat info {};
            if (::stat((encoded + '/' + entry->d_name).constData(), &info) != 0)
                continue;
            type = S_ISDIR(info.st_mode) ? DT_DIR : (S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN);
        }
        if (wantDirs ? type == DT_DIR : type == DT_REG) {
            names.push_back(QFile::decodeName(entry->d_name));
            if (links && isLink)
                links->insert(names.back());
        }
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

QString lastSystemErrorText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The rest of an open file of `size` bytes into `buffer`; a file cut short meanwhile reads as what is
// there.
bool readOpen(int fd, off_t size, QByteArray& buffer)
{
    buffer.resize(static_cast<qsizetype>(size));
    qsizetype done = 0;
    while (done < buffer.size()) {
        const ssize_t n = ::read(fd, buffer.data() + done, static_cast<size_t>(buffer.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        done += n;
    }
    buffer.truncate(done);
    return true;
}

// Reads a whole regular file by its size; none when it cannot be read, is not a regular file (a FIFO
// would block), or is larger than `limit`.
std::optional<QByteArray> readBounded(const QString& path, qint64 limit)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    std::optional<QByteArray> data;
    QByteArray buffer;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= limit && readOpen(fd, info.st_size, buffer))
        data = std::move(buffer);
    ::close(fd);
    return data;
}

QString oneLine(const QString& text)
{
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n]+"));
    QString line = text;
    line.replace(breaks, QStringLiteral(" "));
    return line.trimmed();
}

std::optional<QString> metadata(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    const std::optional<QByteArray> data = readBounded(path, kMaxMetadataBytes);
    return data ? std::optional(oneLine(QString::fromUtf8(*data))) : std::nullopt;
}

QString placeHash(const QString& place)
{
    return QString::fromLatin1(QCryptographicHash::hash(place.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

bool insideTree(const QString& path, const QString& canonicalRoot)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return !canonicalRoot.isEmpty() && !canonical.isEmpty() && canonical.startsWith(canonicalRoot + QLatin1Char('/'));
}

bool isFree(const QString& path)
{
    const QFileInfo info(path);
    return !info.exists() && !info.isSymLink();
}

// What a write may replace: anything (the folder's own metadata), nothing (a new item), or exactly
// the text the edit was made from.
struct Replacing {
    enum class Kind { anything, nothing, text } kind = Kind::anything;
    QByteArray text;
};

// Another program wrote the item's file while this one wrote it; its file is in place and nothing of
// this write is. The edit is to be made again on top of the file as it is now.
class ChangedWhileWriting : public EventStoreError {
public:
    explicit ChangedWhileWriting(const QString& shownName)
        : EventStoreError(Code::conflict, QStringLiteral("%1 was changed elsewhere while it was written").arg(shownName))
    {
    }
};

// An edit rewritten on top of another program's write this many times before the person is told.
constexpr int kEditAttempts = 4;

// A hidden name for the file named `fileName` (".mirn-<name>.XXXXXX"), made of six random letters and
// digits.
QByteArray hiddenNameFor(const QByteArray& fileName)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray name = QByteArray(kTemporaryPrefix) + fileName + '.';
    for (int i = 0; i < 6; ++i)
        name += alphabet[QRandomGenerator::global()->bounded(static_cast<int>(sizeof(alphabet) - 1))];
    return name;
}

// The same beside the file at `targetName`, as a path.
QByteArray hiddenNameBeside(const QByteArray& targetName)
{
    const QFileInfo targetInfo(QFile::decodeName(targetName));
    return QFile::encodeName(targetInfo.absolutePath()) + '/' + hiddenNameFor(QFile::encodeName(targetInfo.fileName()));
}

// A free hidden name beside the file, created empty and open for writing (0600, never through a
// link); -1 with errno set when none can be made.
int createTemporaryBeside(const QByteArray& targetName, QByteArray& temporary)
{
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = hiddenNameBeside(targetName);
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    return fd;
}

// The file `name` of the open folder `folder` as it stands, linked to a free hidden name beside it
// (`link`, within the folder); false with errno set when it cannot be. Relative to the open folder, so
// that the system looks up the last name alone: on a FUSE pass-through each name of a path is a round
// trip to its server.
bool linkBeside(int folder, const QByteArray& name, QByteArray& link)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        link = hiddenNameFor(name);
        if (::linkat(folder, name.constData(), folder, link.constData(), 0) == 0)
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// After an exchange handed back a file the edit was not made from: that file goes back in place, and
// what comes back from there must be this write's own file, which is removed. When yet another write
// replaced this one's file after the exchange, the file that comes back is that newer one, which goes
// back in place in turn; the older is removed.
void giveBack(const QByteArray& temporary, const QByteArray& targetName, struct stat expected)
{
    for (int round = 0; round < 8; ++round) {
        struct stat handedBack {};
        if (::lstat(temporary.constData(), &handedBack) != 0)
            return;
        if (::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, targetName.constData(), RENAME_EXCHANGE) != 0) {
            if (errno == ENOENT)  // removed elsewhere after the exchange: the latest word is the removal
                ::unlink(temporary.constData());
            else
                vdirStoreLog().error("write: could not put back a file another program wrote: %{public}s", lastSystemErrorText());
            return;
        }
        struct stat returned {};
        if (::lstat(temporary.constData(), &returned) != 0 || sameFile(returned, expected)) {
            ::unlink(temporary.constData());
            return;
        }
        expected = handedBack;
    }
    vdirStoreLog().error("write: the file kept changing while another program's write was put back; kept beside it file=%{public}s",
                         QFile::decodeName(temporary));
}

// Puts the written temporary in place of the file with one atomic exchange, which hands back exactly
// the file it replaced: when that is not the text the edit was made from, another program wrote the
// file meanwhile, and its file goes back (ChangedWhileWriting). False, with nothing done, where the
// file system has no exchange.
bool exchangeIfUnchanged(const QByteArray& temporary, const QByteArray& targetName, const QByteArray& expected,
                         const QString& shownName)
{
    struct stat ours {};
    if (::lstat(temporary.constData(), &ours) != 0)
        return false;
    if (::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, targetName.constData(), RENAME_EXCHANGE) != 0) {
        const int error = errno;
        if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP)
            return false;
        ::unlink(temporary.constData());
        if (error == ENOENT)
            throw ChangedWhileWriting(shownName);
        fail(EventStoreError::Code::writeFailed,
             QStringLiteral("could not write %1: %2").arg(shownName, QString::fromLocal8Bit(std::strerror(error))));
    }
    const std::optional<QByteArray> replaced = readBounded(QFile::decodeName(temporary), kMaxItemFileBytes);
    if (replaced && *replaced == expected) {
        ::unlink(temporary.constData());
        return true;
    }
    giveBack(temporary, targetName, ours);
    throw ChangedWhileWriting(shownName);
}

// Where the file system has no exchange: the file was compared with the text the edit was made from,
// and another program may write it between that comparison and the rename. The file as it stands is
// linked to a hidden name just before the rename, so the file the rename replaced is still at hand
// after it: when that is not the text compared, the other program's file goes back in place (unless a
// write newer than this one's already replaced it) and the edit is to be made again on top of it
// (ChangedWhileWriting). What is left open, and no call of the system closes, is a write landing
// between the link and the rename: the two follow each other at once, within the open folder, so that
// the rename looks up two names and nothing else first. Where the file system refuses links too, the
// file is renamed over as compared.
void renameKeepingOthers(const QByteArray& temporary, const QByteArray& targetName, const QByteArray& expected,
                         const QString& shownName)
{
    struct stat ours {};
    const bool oursKnown = ::lstat(temporary.constData(), &ours) == 0;
    const qsizetype slash = targetName.lastIndexOf('/');
    const QByteArray folderPath = targetName.left(slash);
    const QByteArray name = targetName.mid(slash + 1);
    const QByteArray temporaryName = temporary.mid(temporary.lastIndexOf('/') + 1);
    const int folder = ::open(folderPath.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        fail(EventStoreError::Code::writeFailed,
             QStringLiteral("could not write %1: %2").arg(shownName, QString::fromLocal8Bit(std::strerror(error))));
    }
    QByteArray replacedName;
    const bool linked = linkBeside(folder, name, replacedName);
    const int linkError = linked ? 0 : errno;
    const int renamed = linked || linkError != ENOENT ? ::renameat(folder, temporaryName.constData(), folder, name.constData()) : -1;
    const int renameError = errno;
    ::close(folder);
    const QByteArray replaced = folderPath + '/' + replacedName;
    if (!linked && linkError == ENOENT) {  // removed elsewhere meanwhile: the latest word is the removal
        ::unlink(temporary.constData());
        throw ChangedWhileWriting(shownName);
    }
    if (renamed != 0) {
        ::unlink(temporary.constData());
        if (linked)
            ::unlink(replaced.constData());
        fail(EventStoreError::Code::writeFailed,
             QStringLiteral("could not write %1: %2").arg(shownName, QString::fromLocal8Bit(std::strerror(renameError))));
    }
    if (!linked)
        return;
    const std::optional<QByteArray> was = readBounded(QFile::decodeName(replaced), kMaxItemFileBytes);
    if (was && *was == expected) {
        ::unlink(replaced.constData());
        return;
    }
    // A write newer than this one's (or a removal) is the latest word and stays; otherwise the other
    // program's file goes back, also when this one's cannot be told apart.
    struct stat placed {};
    const bool newerInPlace = oursKnown && (::lstat(targetName.constData(), &placed) != 0 || !sameFile(placed, ours));
    if (newerInPlace) {
        ::unlink(replaced.constData());
        throw ChangedWhileWriting(shownName);
    }
    if (::rename(replaced.constData(), targetName.constData()) != 0) {
        const QString error = lastSystemErrorText();
        ::unlink(replaced.constData());
        vdirStoreLog().error("write: could not put back a file another program wrote: %{public}s", error);
        fail(EventStoreError::Code::conflict,
             QStringLiteral("%1 was changed elsewhere while it was written and could not be put back: %2").arg(shownName, error));
    }
    throw ChangedWhileWriting(shownName);
}

// Atomic (a temporary ".mirn-<name>.XXXXXX" beside the file, then a rename), and only to a place inside the
// tree. A rewritten file keeps its permission bits; a new one is the user's alone (0600). A file that
// no longer holds what the edit was made from is left alone and reported as a conflict; one that
// another program writes while this write puts its file in place is kept (ChangedWhileWriting).
// `beforeReplace` runs just before the file is put in place (after the comparison where there is no
// exchange). `exchange` false puts a replaced text in place as a file system without the exchange does.
void writeAtomically(const QString& path, const QByteArray& data, const QString& canonicalRoot, const Replacing& replacing = {},
                     const std::function<void(const QString&)>& beforeReplace = {}, bool exchange = true)
{
    const QFileInfo info(path);
    if ((info.exists() || info.isSymLink()) && !insideTree(path, canonicalRoot))
        fail(EventStoreError::Code::unsafePath, QStringLiteral("refusing to write a file that leads out of the calendars folder"));
    if (!insideTree(info.absolutePath(), canonicalRoot))
        fail(EventStoreError::Code::unsafePath, QStringLiteral("refusing to write outside the calendars folder"));
    // A link inside the tree stays a link: its target is rewritten.
    const QString target = info.isSymLink() ? info.canonicalFilePath() : path;
    const QByteArray targetName = QFile::encodeName(target);
    const QString shownName = info.fileName();

    mode_t mode = 0600;
    struct stat existing {};
    const bool exists = ::stat(targetName.constData(), &existing) == 0;
    if (exists)
        mode = existing.st_mode & 07777;
    if (replacing.kind == Replacing::Kind::nothing && exists)
        fail(EventStoreError::Code::conflict, QStringLiteral("%1 was created elsewhere meanwhile").arg(shownName));

    QByteArray temporary;
    const int fd = createTemporaryBeside(targetName, temporary);
    if (fd < 0)
        fail(EventStoreError::Code::writeFailed, QStringLiteral("could not write %1: %2").arg(shownName, lastSystemErrorText()));
    auto discard = [&temporary] { ::unlink(temporary.constData()); };
    // fchmod, not the umask: the bits are the file's own or private.
    const bool written = ::fchmod(fd, mode) == 0 && PrivateFiles::writeAll(fd, data) && ::fsync(fd) == 0;
    const QString writeError = lastSystemErrorText();
    if (::close(fd) != 0 || !written) {
        discard();
        fail(EventStoreError::Code::writeFailed, QStringLiteral("could not write %1: %2").arg(shownName, writeError));
    }

    if (replacing.kind == Replacing::Kind::text) {
        if (exchange) {
            if (beforeReplace)
                beforeReplace(path);
            if (exchangeIfUnchanged(temporary, targetName, replacing.text, shownName))
                return;
        }
        // No exchange here: compared, then renamed with the replaced file kept at hand.
        const std::optional<QByteArray> now = readBounded(target, kMaxItemFileBytes);
        if (!now || *now != replacing.text) {
            discard();
            throw ChangedWhileWriting(shownName);
        }
        if (!exchange && beforeReplace)
            beforeReplace(path);
        renameKeepingOthers(temporary, targetName, replacing.text, shownName);
        return;
    }
    if (beforeReplace)
        beforeReplace(path);
    int renamed = -1;
    if (replacing.kind == Replacing::Kind::nothing) {
        renamed = ::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, targetName.constData(), RENAME_NOREPLACE);
        if (renamed != 0 && errno == EEXIST) {
            discard();
            fail(EventStoreError::Code::conflict, QStringLiteral("%1 was created elsewhere meanwhile").arg(shownName));
        }
    }
    if (renamed != 0)  // plain rename where the file system has no no-replace rename
        renamed = ::rename(temporary.constData(), targetName.constData());
    if (renamed != 0) {
        const QString error = lastSystemErrorText();
        discard();
        fail(EventStoreError::Code::writeFailed, QStringLiteral("could not write %1: %2").arg(shownName, error));
    }
}

void removeFile(const QString& path)
{
    QFile file(path);
    if (!file.remove())
        fail(EventStoreError::Code::writeFailed,
             QStringLiteral("could not remove %1: %2").arg(QFileInfo(path).fileName(), file.errorString()));
}

// Removes an item file unless it changed since `original` was read from it. The file is first moved
// aside under a hidden name (a rename hands back exactly the file that was there); when it is not the
// one read, another program wrote it meanwhile and it goes back (ChangedWhileWriting).
void removeUnchanged(const QString& path, const QByteArray& original, const std::function<void(const QString&)>& beforeReplace = {})
{
    const QString shownName = QFileInfo(path).fileName();
    const QByteArray targetName = QFile::encodeName(path);
    QByteArray aside;
    const int fd = createTemporaryBeside(targetName, aside);
    if (fd < 0)
        fail(EventStoreError::Code::writeFailed, QStringLiteral("could not remove %1: %2").arg(shownName, lastSystemErrorText()));
    ::close(fd);
    if (beforeReplace)
        beforeReplace(path);
    if (::rename(targetName.constData(), aside.constData()) != 0) {
        const int error = errno;
        ::unlink(aside.constData());
        if (error == ENOENT)
            return;  // removed elsewhere already
        fail(EventStoreError::Code::writeFailed,
             QStringLiteral("could not remove %1: %2").arg(shownName, QString::fromLocal8Bit(std::strerror(error))));
    }
    const std::optional<QByteArray> removed = readBounded(QFile::decodeName(aside), kMaxItemFileBytes);
    if (removed && *removed == original) {
        ::unlink(aside.constData());
        return;
    }
    // A file made at the name meanwhile is newer still and stays; this one then goes.
    int back = ::renameat2(AT_FDCWD, aside.constData(), AT_FDCWD, targetName.constData(), RENAME_NOREPLACE);
    if (back != 0 && (errno == EINVAL || errno == ENOSYS))
        back = ::rename(aside.constData(), targetName.constData());
    if (back != 0)
        ::unlink(aside.constData());
    throw ChangedWhileWriting(shownName);
}

// Runs an edit (the file read, the change laid over it, the file written back) again when another
// program wrote the file while it was being written, so that its change stays under this one; the
// person is told (a conflict) when the file keeps changing.
template <typename Edit>
void retryingOnOutsideWrites(const char* what, Edit&& edit)
{
    for (int attempt = 1;; ++attempt) {
        try {
            edit();
            return;
        } catch (const ChangedWhileWriting&) {
            if (attempt == kEditAttempts)
                throw;
            vdirStoreLog().notice("%{public}s: the file was written elsewhere at the same moment; the edit is made again on top of it",
                                  what);
        }
    }
}

QString kindText(const StoreCalendar& calendar)
{
    if (calendar.allowsEvents && !calendar.allowsReminders)
        return QStringLiteral("events");
    if (calendar.allowsReminders && !calendar.allowsEvents)
        return QStringLiteral("reminders");
    return {};
}

QString colorText(const std::optional<CalendarColor>& color)
{
    return color ? color->hexText() : QString();
}

void requireWritable(const VdirStore::Folder& folder, EntityType type)
{
    if (!folder.calendar.allows(type))
        fail(EventStoreError::Code::wrongEntityType,
             type == EntityType::reminder ? QStringLiteral("the calendar does not hold reminders")
                                          : QStringLiteral("the calendar does not hold events"));
    if (!folder.calendar.allowsContentModifications)
        fail(EventStoreError::Code::calendarReadOnly, QStringLiteral("the calendar cannot be changed"));
}

const VdirStore::Folder& folderFor(const VdirStore::Snapshot& snapshot, const std::optional<StoreCalendar>& calendar)
{
    if (!calendar)
        fail(EventStoreError::Code::calendarMissing, QStringLiteral("no calendar was given"));
    for (const VdirStore::Folder& folder : snapshot.folders) {
        if (folder.calendar.calendarIdentifier == calendar->calendarIdentifier)
            return folder;
    }
    fail(EventStoreError::Code::calendarMissing, QStringLiteral("the calendar no longer exists"));
}

icalcomponent* primary(const ical::FileItem& item)
{
    return item.master ? item.master : (item.overrides.empty() ? nullptr : item.overrides.front());
}

std::vector<icalcomponent*> components(const ical::FileItem& item)
{
    std::vector<icalcomponent*> all;
    if (item.master)
        all.push_back(item.master);
    all.insert(all.end(), item.overrides.begin(), item.overrides.end());
    return all;
}

void completeStamp(ReminderFields& fields, bool wasCompleted, Date now)
{
    if (!fields.isCompleted)
        fields.completionDate.reset();
    else if (!wasCompleted && !fields.completionDate)
        fields.completionDate = now;
}

// The first field that both the caller and someone else changed since the caller read it, to
// different values; empty when the changes can be laid over each other.
QString conflictingField(const ReminderFields& current, const ReminderFields& base, const ReminderFields& updated)
{
    QString field;
    auto check = [&field](const char* name, const auto& now, const auto& was, const auto& wanted) {
        if (field.isEmpty() && was != wanted && was != now && now != wanted)
            field = QString::fromLatin1(name);
    };
    check("title", current.title, base.title, updated.title);
    check("notes", current.notes, base.notes, updated.notes);
    check("url", current.url, base.url, updated.url);
    check("priority", current.priority, base.priority, updated.priority);
    check("completion", current.isCompleted, base.isCompleted, updated.isCompleted);
    check("due date", current.dueDateComponents, base.dueDateComponents, updated.dueDateComponents);
    check("alarms", current.alarms, base.alarms, updated.alarms);
    check("recurrence", current.recurrenceRules, base.recurrenceRules, updated.recurrenceRules);
    return field;
}

// The fields the caller changed relative to what it read, laid over the item as it is now.
ReminderFields merged(const ReminderFields& current, const ReminderFields& base, const ReminderFields& updated)
{
    ReminderFields result = current;
    auto take = [](auto& into, const auto& was, const auto& is) {
        if (was != is)
            into = is;
    };
    take(result.title, base.title, updated.title);
    take(result.notes, base.notes, updated.notes);
    take(result.url, base.url, updated.url);
    take(result.priority, base.priority, updated.priority);
    take(result.isCompleted, base.isCompleted, updated.isCompleted);
    take(result.completionDate, base.completionDate, updated.completionDate);
    take(result.dueDateComponents, base.dueDateComponents, updated.dueDateComponents);
    take(result.alarms, base.alarms, updated.alarms);
    take(result.recurrenceRules, base.recurrenceRules, updated.recurrenceRules);
    return result;
}

// The same for events: the start, end and all-day flag count as one field, their time.
QString conflictingEventField(const CalendarEvent& current, const CalendarEvent& base, const CalendarEvent& updated)
{
    QString field;
    auto check = [&field](const char* name, const auto& now, const auto& was, const auto& wanted) {
        if (field.isEmpty() && was != wanted && was != now && now != wanted)
            field = QString::fromLatin1(name);
    };
    auto time = [](const CalendarEvent& e) { return std::make_tuple(e.startDate, e.endDate, e.isAllDay); };
    check("title", current.title, base.title, updated.title);
    check("notes", current.notes, base.notes, updated.notes);
    check("url", current.url, base.url, updated.url);
    check("time", time(current), time(base), time(updated));
    return field;
}

CalendarEvent mergedEvent(const CalendarEvent& current, const CalendarEvent& base, const CalendarEvent& updated)
{
    CalendarEvent result = current;
    result.calendar = updated.calendar;
    if (base.title != updated.title)
        result.title = updated.title;
    if (base.notes != updated.notes)
        result.notes = updated.notes;
    if (base.url != updated.url)
        result.url = updated.url;
    if (base.startDate != updated.startDate || base.endDate != updated.endDate || base.isAllDay != updated.isAllDay) {
        result.startDate = updated.startDate;
        result.endDate = updated.endDate;
        result.isAllDay = updated.isAllDay;
    }
    return result;
}

// The event with what it was read as, for a later save to compare with.
void rememberAsRead(CalendarEvent& event)
{
    event.asRead.reset();
    if (!event.hasRecurrenceRules)
        event.asRead = std::make_shared<const CalendarEvent>(event);
}

// Whether an occurrence from `occurrenceStart` to `occurrenceEnd` is in the window [start, end): it
// overlaps it, or takes no time at a moment inside it. The same test ical::occurrences makes.
bool overlapsWindow(Date occurrenceStart, Date occurrenceEnd, Date start, Date end)
{
    return occurrenceStart < end
        && (occurrenceEnd > start || (occurrenceEnd == occurrenceStart && occurrenceStart >= start));
}

using ItemRecords = std::vector<ical::ItemRecord>;

const std::shared_ptr<const ItemRecords>& noItemRecords()
{
    static const auto none = std::make_shared<const ItemRecords>();
    return none;
}

}  // namespace

struct VdirStore::ParsedFile {
    FileStamp stamp;
    // The libical tree, kept only when the quick reader declined the file: reading may need its own
    // time-zone definitions.
    ical::ComponentPtr calendar;
    // The file's items as read. A file of one task lets them go once nothing here needs them (see
    // `shed`): the reminder read from them is kept (below), and a read that needs them again reads
    // the file again.
    mutable std::shared_ptr<const ItemRecords> records = noItemRecords();
    // Without the records: the one item's kind and UID, all that a scan and an edit ask of it.
    mutable icalcomponent_kind shedKind = ICAL_NO_COMPONENT;
    mutable QString shedUid;

    const ItemRecords& items() const { return *records; }  // of a file that keeps its records
    std::size_t itemCount() const { return records ? records->size() : 1; }
    icalcomponent_kind kind(std::size_t index) const { return records ? (*records)[index].kind : shedKind; }
    const QString& uid(std::size_t index) const { return records ? (*records)[index].uid : shedUid; }
    // A file of one task read by the quick reader lets its records go: a tree of thousands of tasks
    // otherwise keeps every task's fields twice, as records and as the reminder read from them.
    // True when it let them go now.
    bool shed() const
    {
        if (calendar || !records || records->size() != 1 || records->front().kind != ICAL_VTODO_COMPONENT)
            return false;
        shedKind = records->front().kind;
        shedUid = records->front().uid;
        records.reset();
        return true;
    }

    // What reading made of each item, kept while the file, the floating zone (by the store's count of
    // zone changes), the item's identifier and its folder's calendar stay the same: a read after one
    // file changed converts that file alone. Touched only by the store's thread.
    struct Converted {
        // A reminder is kept as the fields it was read as, which every reminder handed out shares as
        // its `asRead`: the cache then costs no copy of its own.
        std::shared_ptr<const ReminderFields> reminder;
        std::optional<TimeInterval> declaredDuration;
        // Occurrences between `start` and `end`, or every occurrence the item has (`whole`: an item
        // that does not repeat), which then serves any window.
        // Each as it was read: shared with what the events handed out keep as `asRead` where they
        // have one, so the cache holds no copy of its own of an event that does not repeat.
        std::optional<std::vector<std::shared_ptr<const CalendarEvent>>> occurrences;
        Date start;
        Date end;
        bool whole = false;
    };
    mutable quint64 convertedZone = 0;
    // The first item's apart (most files hold one item), the others' beside. Made when first asked
    // for: a store that only scans a file, or reads it for the other kind, keeps no room for it.
    mutable std::unique_ptr<Converted> converted;
    mutable std::vector<Converted> convertedMore;

    Converted& convertedFor(std::size_t index, quint64 zone) const
    {
        if (convertedZone != zone) {
            converted.reset();
            convertedMore.clear();
            convertedZone = zone;
        }
        if (index == 0) {
            if (!converted)
                converted = std::make_unique<Converted>();
            return *converted;
        }
        if (convertedMore.size() < index)
            convertedMore.resize(itemCount() - 1);
        return convertedMore[index - 1];
    }
};

struct VdirStore::Edit {
    QByteArray original;  // the file's text the edit was made from
    ical::ComponentPtr calendar;
    std::vector<ical::FileItem> items;
    ical::FileItem* item = nullptr;
};

// What the last scan learnt of each folder, kept while the folder watch vouches that nothing in it
// changed.
struct VdirStore::FolderState {
    bool watched = false;  // the watch was in place before the folder was read
    QString title;
    std::optional<CalendarColor> color;
    QString kind;
    bool listable = true;
    bool writable = false;
    QStringList files;
    std::vector<std::shared_ptr<const ParsedFile>> parsed;  // by file, as last read (none: unreadable)
    QSet<QString> links;  // files that are symbolic links: the watch does not see their targets
    // The folder's items as last listed, kept until its files, its metadata or the identifiers the
    // folders before it claim change.
    std::optional<Folder> built;
    bool dirty = true;  // `built` no longer matches what was read
    bool shedPending = false;  // its files were looked at by the last scan
    QSet<QString> identifiers;  // what its items are named by
    QSet<QString> renamedUids;  // UIDs an earlier item held, so that its items holding them were renamed
};

struct VdirStore::ScanState {
    std::unique_ptr<VdirChangeJournal> journal;
    bool rootWatched = false;
    QStringList folderNames;
    QHash<QString, FolderState> folders;
    std::chrono::steady_clock::time_point lastFullCheck;
    bool fullCheckDue = false;
    // The last scan's result, given again while nothing in the tree changed.
    std::optional<Snapshot> last;
    // A comparison made in slices (see compareSlice): the files the next scan compares as if the watch
    // had named them, and where the next slice starts.
    QHash<QString, QSet<QString>> sliceNames;
    bool sliceRound = false;
    std::chrono::steady_clock::time_point sliceRoundStart;
    qsizetype sliceFolder = 0;
    qsizetype sliceFile = 0;
    // The files read by the last scan let go of their records at the next (see ParsedFile::shed):
    // until then a read of what the scan listed (its reminders) takes them rather than reading the files
    // again.
    bool shedPending = false;
    // Item files this store wrote and then read again (see learnWritten), with their stamps then (none:
    // removed): the watch's word of them is no news while they are still so.
    QHash<QString, std::optional<FileStamp>> ownWrites;
};

// Around each write: what it touched is its own once it succeeded.
struct VdirStore::OwnWriteScope {
    explicit OwnWriteScope(VdirStore& store) : store(store), exceptions(std::uncaught_exceptions()) {}
    ~OwnWriteScope() { store.settleOwnWrites(std::uncaught_exceptions() == exceptions); }
    OwnWriteScope(const OwnWriteScope&) = delete;
    OwnWriteScope& operator=(const OwnWriteScope&) = delete;
    VdirStore& store;
    int exceptions;
};

const std::vector<VdirStore::Item>& VdirStore::ItemList::all() const
{
    static const std::vector<Item> none;
    return items_ ? *items_ : none;
}

VdirStore::VdirStore(QString rootPath, std::function<QTimeZone()> floatingZone)
    : rootPath_(QDir::cleanPath(rootPath)), floatingZone_(std::move(floatingZone)), fullCheckInterval_(kFullCheckInterval), scanState_(std::make_unique<ScanState>())
{
    auto journal = std::make_unique<VdirChangeJournal>();
    if (journal->usable())
        scanState_->journal = std::move(journal);
    if (!floatingZone_)
        floatingZone_ = [] { return QTimeZone::systemTimeZone(); };
}

VdirStore::~VdirStore() = default;

QString VdirStore::canonicalRoot() const
{
    return QFileInfo(rootPath_).canonicalFilePath();
}

std::shared_ptr<const VdirStore::ParsedFile> VdirStore::load(int folderFd, const QString& folderPath, const QString& fileName,
                                                             const std::shared_ptr<const ParsedFile>& before)
{
    // Relative to the open folder: the path is not walked again for each of its files.
    const QByteArray name = folderFd >= 0 ? QFile::encodeName(fileName) : QFile::encodeName(folderPath + QLatin1Char('/') + fileName);
    const int at = folderFd >= 0 ? folderFd : AT_FDCWD;
    if (before) {
        struct stat info {};
        if (::fstatat(at, name.constData(), &info, 0) != 0 || !S_ISREG(info.st_mode))
            return nullptr;
        if (before->stamp == FileStamp{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim})
            return before;
    }

    // A file not read before is opened at once: its stamp comes from the open file.
    const auto place = [this, &folderPath, &fileName] { return QDir(rootPath_).relativeFilePath(folderPath + QLatin1Char('/') + fileName); };
    const int fd = ::openat(at, name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const bool vanished = fd < 0 && errno == ENOENT;
        if (fd >= 0)
            ::close(fd);
        else if (!vanished)
            vdirStoreLog().error("scan: cannot read file=%{public}s reason=%{public}s", place(), lastSystemErrorText());
        return nullptr;  // not cached: tried again at the next read
    }
    auto parsed = std::make_shared<ParsedFile>();
    parsed->stamp = FileStamp{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
    if (info.st_size == 0) {
        // Holds no calendar: neither read nor handed to a parser (a folder may hold thousands).
        ::close(fd);
        if (filesWithoutCalendar_++ == 0)
            firstFileWithoutCalendar_ = place();
        return parsed;
    }
    if (info.st_size > kMaxItemFileBytes) {
        ::close(fd);
        vdirStoreLog().error("scan: refusing an item file larger than any calendar item file=%{public}s bytes=%{public}ld limit=%{public}ld",
                       place(), static_cast<qint64>(info.st_size), kMaxItemFileBytes);
        const std::lock_guard held(refusedMutex_);
        const QString path = folderPath + QLatin1Char('/') + fileName;
        if (!refusedTold_.contains(path)) {
            refusedTold_.insert(path);
            refused_.push_back({path, static_cast<qint64>(info.st_size)});
        }
        return parsed;
    }
    // By its size, into a buffer kept between files.
    const bool read = readOpen(fd, info.st_size, readBuffer_);
    ::close(fd);
    if (!read) {
        vdirStoreLog().error("scan: cannot read file=%{public}s reason=%{public}s", place(), lastSystemErrorText());
        return nullptr;
    }
    const QByteArray& text = readBuffer_;
    if (std::optional<ItemRecords> quick = ical::quickItems(text)) {
        parsed->records = std::make_shared<const ItemRecords>(std::move(*quick));
        return parsed;
    }
    parsed->calendar = ical::parseCalendarForReading(text);
    if (!parsed->calendar) {
        // Told once a scan: a folder of thousands of empty files would flood the log.
        if (filesWithoutCalendar_++ == 0)
            firstFileWithoutCalendar_ = place();
        return parsed;
    }
    auto decoded = std::make_shared<ItemRecords>();
    for (const ical::FileItem& item : ical::fileItems(parsed->calendar.get()))
        decoded->push_back(ical::decodeItem(item));
    parsed->records = std::move(decoded);
    return parsed;
}

QStringList VdirStore::itemFiles(const QString& folder, QSet<QString>* links)
{
    const QStringList names = sortedEntries(folder, QDir::Files, links);
    const bool firstVisit = !openedFolders_.contains(folder);
    if (firstVisit)
        openedFolders_.insert(folder);
    if (firstVisit)
        removeStaleTemporaries(folder);
    QStringList items;
    items.reserve(names.size());
    for (const QString& name : names) {
        if (name.endsWith(QLatin1String(".ics")))
            items.push_back(name);
    }
    return items;
}

void VdirStore::removeStaleTemporaries(const QString& folder) const
{
    // Only in a real folder of the tree: never through a link, which may lead to anyone's files.
    const int rootFd = ::open(QFile::encodeName(rootPath_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0)
        return;
    const QString relative = QDir(rootPath_).relativeFilePath(folder);
    const int folderFd = relative.contains(QLatin1Char('/')) || relative.startsWith(QLatin1Char('.'))
        ? -1
        : ::openat(rootFd, QFile::encodeName(relative).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(rootFd);
    if (folderFd < 0)
        return;
    const StaleTemporaries swept = platform::removeStaleTemporaries(folderFd, [](const QString&) { return true; });
    for (const QString& name : swept.removed)
        vdirStoreLog().notice("scan: removed a temporary file an unfinished write left file=%{public}s",
                              QString(relative + QLatin1Char('/') + name));
    for (const QString& name : swept.failed)
        vdirStoreLog().error("scan: could not remove a stale temporary file file=%{public}s",
                             QString(relative + QLatin1Char('/') + name));
    ::close(folderFd);
}

void VdirStore::removeStalePartialCalendars() const
{
    const int rootFd = ::open(QFile::encodeName(rootPath_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0)
        return;
    QStringList partials;
    if (const int listing = ::dup(rootFd); listing >= 0) {
        if (DIR* dir = ::fdopendir(listing)) {
            while (const dirent* entry = ::readdir(dir)) {
                if (std::strncmp(entry->d_name, kPartialCalendarPrefix, sizeof(kPartialCalendarPrefix) - 1) == 0)
                    partials.push_back(QFile::decodeName(entry->d_name));
            }
            ::closedir(dir);
        } else {
            ::close(listing);
        }
    }
    for (const QString& name : std::as_const(partials)) {
        struct stat info {};
        // A real folder only (never through a link), and only once no creation can still be under way.
        if (::fstatat(rootFd, QFile::encodeName(name).constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode))
            continue;
        const qint64 modifiedMs = static_cast<qint64>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
        if (QDateTime::currentMSecsSinceEpoch() - modifiedMs < kStaleTemporaryMs)
            continue;
        if (QDir(rootPath_ + QLatin1Char('/') + name).removeRecursively())
            vdirStoreLog().notice("scan: removed a calendar folder whose creation never finished folder=%{public}s", name);
        else
            vdirStoreLog().error("scan: could not remove a calendar folder whose creation never finished folder=%{public}s", name);
    }
    ::close(rootFd);
}

VdirStore::Snapshot VdirStore::scan()
{
    return scan(floatingZone_(), false);
}

VdirStore::Snapshot VdirStore::scan(QTimeZone zone, bool compareEverything)
{
    const quint64 noted = changesNoted_.load();
    Snapshot snapshot = scanTree(std::move(zone), compareEverything);
    ScannedCalendars scanned{noted, {}};
    scanned.calendars.reserve(snapshot.folders.size());
    for (const Folder& folder : snapshot.folders)
        scanned.calendars.push_back(folder.calendar);
    const std::lock_guard guard(calendarsMutex_);
    scannedCalendars_ = std::move(scanned);
    return snapshot;
}

std::optional<std::vector<StoreCalendar>> VdirStore::calendarsIfUnchanged() const
{
    const std::lock_guard guard(calendarsMutex_);
    if (!scannedCalendars_ || scannedCalendars_->changesNoted != changesNoted_.load())
        return std::nullopt;
    return scannedCalendars_->calendars;
}

bool VdirStore::lookAtNamedFilesAlone(FolderState& known, const QString& folderPath, const QSet<QString>& named,
                                      const QStringList& wasFiles, const std::vector<std::shared_ptr<const ParsedFile>>& wasParsed)
{
    // The item files among the names, in listing order: what another name stands for (a hidden
    // temporary, a file of another kind) is not an item.
    QStringList items;
    for (const QString& name : named) {
        if (!name.isEmpty() && !name.startsWith(QLatin1Char('.')) && name.endsWith(QLatin1String(".ics")))
            items.push_back(name);
    }
    std::sort(items.begin(), items.end());
    const QByteArray folder = QFile::encodeName(folderPath);
    const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return false;
    // Whether each is there now; a link among them leaves the folder to be listed whole.
    std::vector<bool> present(static_cast<std::size_t>(items.size()), false);
    for (qsizetype i = 0; i < items.size(); ++i) {
        struct stat info {};
        if (::fstatat(folderFd, QFile::encodeName(items[i]).constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISLNK(info.st_mode)) {
            ::close(folderFd);
            return false;
        }
        present[static_cast<std::size_t>(i)] = S_ISREG(info.st_mode);
    }
    QStringList files = wasFiles;
    std::vector<std::shared_ptr<const ParsedFile>> parsed = wasParsed;
    bool changed = false;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString& name = items[i];
        const auto at = std::lower_bound(files.begin(), files.end(), name);
        const auto index = static_cast<std::size_t>(at - files.begin());
        const bool listed = at != files.end() && *at == name;
        if (!present[static_cast<std::size_t>(i)]) {
            if (listed) {
                files.erase(at);
                parsed.erase(parsed.begin() + static_cast<std::ptrdiff_t>(index));
                changed = true;
            }
            continue;
        }
        if (!listed) {
            files.insert(at, name);
            parsed.insert(parsed.begin() + static_cast<std::ptrdiff_t>(index), nullptr);
            changed = true;
        }
        std::shared_ptr<const ParsedFile>& slot = parsed[index];
        const std::shared_ptr<const ParsedFile> previous = slot;
        slot = load(folderFd, folderPath, files[static_cast<qsizetype>(index)], previous);
        changed = changed || slot != previous;
    }
    ::close(folderFd);
    known.links.clear();
    known.files = std::move(files);
    known.parsed = std::move(parsed);
    if (changed)
        known.dirty = true;
    return true;
}

std::vector<std::shared_ptr<const VdirStore::ParsedFile>> VdirStore::readNewFiles(
    int folderFd, const QStringList& files, const QHash<QString, std::shared_ptr<const ParsedFile>>& before) const
{
    std::vector<std::size_t> fresh;
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (!before.contains(files[i]))
            fresh.push_back(static_cast<std::size_t>(i));
    }
    const unsigned helpers = std::min(kSharedReadHelpers, std::max(1u, std::thread::hardware_concurrency()) - 1);
    std::vector<std::shared_ptr<const ParsedFile>> read;
    if (folderFd < 0 || fresh.size() < kSharedReadFiles || helpers == 0)
        return read;
    read.resize(static_cast<std::size_t>(files.size()));
    // Only what `load` would make of a file the quick reader takes, stamped by the open file; anything
    // else (an empty, unreadable or oversized file, one for libical) is left to `load` on this thread,
    // which also tells of it.
    std::atomic<std::size_t> next{0};
    constexpr std::size_t kBatch = 32;
    const auto work = [&] {
        QByteArray buffer;
        for (std::size_t from = next.fetch_add(kBatch); from < fresh.size(); from = next.fetch_add(kBatch)) {
            for (std::size_t k = from; k < std::min(from + kBatch, fresh.size()); ++k) {
                const std::size_t i = fresh[k];
                const int fd = ::openat(folderFd, QFile::encodeName(files[static_cast<qsizetype>(i)]).constData(),
                                        O_RDONLY | O_CLOEXEC | O_NONBLOCK);
                if (fd < 0)
                    continue;
                struct stat info {};
                const bool whole = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0
                    && info.st_size <= kMaxItemFileBytes && readOpen(fd, info.st_size, buffer);
                ::close(fd);
                if (!whole)
                    continue;
                std::optional<ItemRecords> quick = ical::quickItems(buffer);
                if (!quick)
                    continue;
                auto parsed = std::make_shared<ParsedFile>();
                parsed->stamp = FileStamp{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
                parsed->records = std::make_shared<const ItemRecords>(std::move(*quick));
                read[i] = std::move(parsed);
            }
        }
    };
    std::vector<std::thread> threads;
    for (unsigned h = 0; h < helpers; ++h) {
        try {
            threads.emplace_back([&work] {
                // Behind the window's thread when the cores are few: the launch paints while the tree is read.
                ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 5);
                work();
            });
        } catch (const std::system_error&) {
            break;  // fewer helpers, or none: this thread reads the rest
        }
    }
    work();
    for (std::thread& thread : threads)
        thread.join();
    return read;
}

VdirStore::Snapshot VdirStore::scanTree(QTimeZone zone, bool compareEverything)
{
    ScanState& state = *scanState_;
    if (zone != scanZone_ || zoneGeneration_ == 0) {
        scanZone_ = std::move(zone);
        ++zoneGeneration_;
    }
    if (!QFileInfo(rootPath_).isDir()) {
        state.folders.clear();
        state.rootWatched = false;
        state.last.reset();
        return {};
    }
    shedLastScansFiles();
    const VdirChangeJournal::Changes changes = takeChanges(compareEverything);
    const QSet<QString> rootChanges = changes.folders.value(rootPath_);
    const bool rootRelisted = relistRootIfChanged(rootChanges);
    if (!rootRelisted && state.last && !anyFolderChanged(changes))
        return *state.last;

    QSet<QString> released = forgetGoneFolders();
    const std::vector<FolderState*> ordered = folderStatesInOrder();
    const QString root = canonicalRoot();
    Snapshot snapshot;
    for (qsizetype at = 0; at < state.folderNames.size(); ++at) {
        const QString& name = state.folderNames[at];
        const QString folderPath = rootPath_ + QLatin1Char('/') + name;
        FolderState& known = *ordered[static_cast<std::size_t>(at)];
        lookAtFolder(known, name, folderPath, changes, rootChanges, root);
        // Listed again when what it holds changed, or when an identifier one of its items holds or
        // asked for was claimed or let go by a folder before it.
        const auto meets = [&released](const QSet<QString>& names) {
            return !released.isEmpty() && !names.isEmpty() && released.intersects(names);
        };
        if (!known.built || known.dirty || meets(known.identifiers) || meets(known.renamedUids))
            listFolder(known, name, folderPath, {ordered.data(), static_cast<std::size_t>(at)}, released);
        snapshot.folders.push_back(*known.built);
    }
    closeScan(snapshot);
    return snapshot;
}

void VdirStore::shedLastScansFiles()
{
    ScanState& state = *scanState_;
    if (!std::exchange(state.shedPending, false))
        return;
    for (FolderState& folder : state.folders) {
        if (!std::exchange(folder.shedPending, false))
            continue;
        for (const std::shared_ptr<const ParsedFile>& parsed : folder.parsed) {
            if (parsed)
                parsed->shed();
        }
    }
}

VdirChangeJournal::Changes VdirStore::takeChanges(bool compareEverything)
{
    ScanState& state = *scanState_;
    // What changed since the last scan, by the watch; everything now and then, for what a watch cannot
    // see (a file changed through a hard link elsewhere, a network folder changed by another machine).
    VdirChangeJournal::Changes changes = state.journal ? state.journal->drain() : VdirChangeJournal::Changes{true, {}};
    dropOwnWrites(changes);
    for (auto slice = state.sliceNames.cbegin(); slice != state.sliceNames.cend(); ++slice)
        changes.folders[slice.key()].unite(slice.value());
    state.sliceNames.clear();
    const auto now = std::chrono::steady_clock::now();
    const bool periodic = !periodicLeftToOwner_ && now - state.lastFullCheck > fullCheckInterval_;
    if (changes.everything || compareEverything || state.fullCheckDue || periodic) {
        state.fullCheckDue = false;
        for (FolderState& folder : state.folders)
            folder.watched = false;  // looked at whole, files compared by their stamps
        state.rootWatched = false;
        state.lastFullCheck = now;
    }
    return changes;
}

void VdirStore::dropOwnWrites(VdirChangeJournal::Changes& changes)
{
    ScanState& state = *scanState_;
    if (state.ownWrites.isEmpty())
        return;
    // Our own writes were taken in when made. The hidden temporaries they went through are not part of
    // the tree; a file changed again since is looked at as usual.
    for (auto folder = changes.folders.begin(); folder != changes.folders.end();) {
        const QString prefix = folder.key() + QLatin1Char('/');
        const bool ours = folder.key() != rootPath_ && std::any_of(folder->cbegin(), folder->cend(), [&](const QString& name) {
            return state.ownWrites.contains(prefix + name);
        });
        if (ours) {
            folder->removeIf([&](const QString& name) {
                if (name.startsWith(QLatin1Char('.')))
                    return true;
                const auto own = state.ownWrites.constFind(prefix + name);
                if (own == state.ownWrites.cend())
                    return false;
                struct stat info {};
                if (::lstat(QFile::encodeName(prefix + name).constData(), &info) != 0)
                    return errno == ENOENT && !own->has_value();
                return S_ISREG(info.st_mode) && own->has_value()
                    && **own == FileStamp{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
            });
        }
        if (ours && folder->isEmpty())
            folder = changes.folders.erase(folder);
        else
            ++folder;
    }
    state.ownWrites.clear();
}

bool VdirStore::relistRootIfChanged(const QSet<QString>& rootChanges)
{
    ScanState& state = *scanState_;
    if (state.rootWatched && rootChanges.isEmpty())
        return false;
    // Watched before it is listed, so that nothing done in between goes unseen.
    state.rootWatched = state.journal && state.journal->watch(rootPath_);
    if (!rootCleaned_) {
        rootCleaned_ = true;
        removeStalePartialCalendars();
    }
    state.folderNames = sortedEntries(rootPath_, QDir::Dirs);
    return true;
}

bool VdirStore::anyFolderChanged(const VdirChangeJournal::Changes& changes)
{
    // Nothing changed while every folder is still watched and unchanged and no linked file changed.
    ScanState& state = *scanState_;
    for (const QString& name : std::as_const(state.folderNames)) {
        const QString path = rootPath_ + QLatin1Char('/') + name;
        const auto known = state.folders.find(path);
        if (known == state.folders.end() || !known->watched || !state.journal->isWatched(path)
            || changes.folders.contains(path))
            return true;
        if (reloadLinks(*known, path))
            return true;
    }
    return false;
}

bool VdirStore::reloadLinks(FolderState& known, const QString& folderPath)
{
    // The watch does not see a link's target: each is read again by its stamp.
    bool changed = false;
    for (const QString& link : std::as_const(known.links)) {
        auto& slot = known.parsed[static_cast<std::size_t>(known.files.indexOf(link))];
        const std::shared_ptr<const ParsedFile> before = slot;
        slot = load(-1, folderPath, link, before);
        known.shedPending = scanState_->shedPending = true;
        changed = changed || slot != before;
    }
    known.dirty = known.dirty || changed;
    return changed;
}

QSet<QString> VdirStore::forgetGoneFolders()
{
    // Folders that are gone are forgotten; what their items were named by is free again. By name, not
    // by count: a folder may go as another comes.
    ScanState& state = *scanState_;
    QSet<QString> released;
    const QSet<QString> present(state.folderNames.begin(), state.folderNames.end());
    for (auto it = state.folders.begin(); it != state.folders.end();) {
        if (!present.contains(QFileInfo(it.key()).fileName())) {
            released.unite(it->identifiers);
            it = state.folders.erase(it);
        } else {
            ++it;
        }
    }
    return released;
}

std::vector<VdirStore::FolderState*> VdirStore::folderStatesInOrder()
{
    // Every folder's state made before any is held by address: adding to the table moves them.
    ScanState& state = *scanState_;
    std::vector<FolderState*> ordered;
    ordered.reserve(static_cast<std::size_t>(state.folderNames.size()));
    for (const QString& name : std::as_const(state.folderNames))
        state.folders[rootPath_ + QLatin1Char('/') + name];
    for (const QString& name : std::as_const(state.folderNames))
        ordered.push_back(&state.folders[rootPath_ + QLatin1Char('/') + name]);
    return ordered;
}

void VdirStore::lookAtFolder(FolderState& known, const QString& name, const QString& folderPath,
                             const VdirChangeJournal::Changes& changes, const QSet<QString>& rootChanges, const QString& root)
{
    ScanState& state = *scanState_;
    const auto folderChanges = changes.folders.constFind(folderPath);
    const bool fromWatch = folderChanges != changes.folders.cend();
    const bool changed = !known.watched || !state.journal || !state.journal->isWatched(folderPath)
        || rootChanges.contains(name) || fromWatch;
    if (!changed) {
        reloadLinks(known, folderPath);
        return;
    }
    const QString wasTitle = known.title;
    const std::optional<CalendarColor> wasColor = known.color;
    const QString wasKind = known.kind;
    const bool wasListable = known.listable;
    const bool wasWritable = known.writable;
    // The watch names what changed: a folder whose metadata files and the folder itself (the empty
    // name) are not among it keeps its title, colour, kind and permissions as read.
    const bool itemsAlone = known.watched && fromWatch && !rootChanges.contains(name)
        && std::none_of(folderChanges->cbegin(), folderChanges->cend(), [](const QString& entry) {
               return entry.isEmpty() || entry == QLatin1String(kDisplayNameFile) || entry == QLatin1String(kColorFile)
                   || entry == QLatin1String(kKindFile);
           });
    known.watched = state.journal && state.journal->watch(folderPath);
    if (!itemsAlone)
        readFolderMetadata(known, folderPath, root);
    lookAtFolderFiles(known, folderPath, fromWatch ? &*folderChanges : nullptr, itemsAlone);
    if (known.title != wasTitle || known.color != wasColor || known.kind != wasKind || known.listable != wasListable
        || known.writable != wasWritable)
        known.dirty = true;
}

void VdirStore::readFolderMetadata(FolderState& known, const QString& folderPath, const QString& root)
{
    known.title = metadata(folderPath + QLatin1Char('/') + QLatin1String(kDisplayNameFile)).value_or(QString());
    const std::optional<QString> color = metadata(folderPath + QLatin1Char('/') + QLatin1String(kColorFile));
    known.color = color ? CalendarColor::fromHex(*color) : std::nullopt;
    known.kind = metadata(folderPath + QLatin1Char('/') + QLatin1String(kKindFile)).value_or(QString());
    const QFileInfo info(folderPath);
    known.listable = info.isReadable() && info.isExecutable();
    known.writable = known.listable && info.isWritable() && insideTree(folderPath, root);
}

void VdirStore::lookAtFolderFiles(FolderState& known, const QString& folderPath, const QSet<QString>* named, bool itemsAlone)
{
    const QStringList wasFiles = known.files;
    const std::vector<std::shared_ptr<const ParsedFile>> wasParsed = std::move(known.parsed);
    const QSet<QString> wasLinks = std::move(known.links);
    known.shedPending = scanState_->shedPending = true;
    // The watch named a few item files of a folder without links: those alone are looked at, in the
    // listing as it was. Listing a folder of thirty thousand files again for one write held whoever
    // read next (the window, often) tens of milliseconds.
    if (itemsAlone && wasLinks.isEmpty() && known.listable && openedFolders_.contains(folderPath)
        && lookAtNamedFilesAlone(known, folderPath, *named, wasFiles, wasParsed))
        return;
    // Files the watch named, new files and links are looked at; the others are as last read. Without
    // word from the watch every file is compared by its stamp.
    QHash<QString, std::shared_ptr<const ParsedFile>> before;
    before.reserve(wasFiles.size());
    for (qsizetype i = 0; i < wasFiles.size(); ++i)
        before.insert(wasFiles[i], wasParsed[static_cast<std::size_t>(i)]);
    known.links.clear();
    known.files = known.listable ? itemFiles(folderPath, &known.links) : QStringList();
    known.parsed.assign(static_cast<std::size_t>(known.files.size()), nullptr);
    const int folderFd = known.files.isEmpty() ? -1 : ::open(QFile::encodeName(folderPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const std::vector<std::shared_ptr<const ParsedFile>> readAlready = readNewFiles(folderFd, known.files, before);
    for (qsizetype i = 0; i < known.files.size(); ++i) {
        QString& fileName = known.files[i];
        std::shared_ptr<const ParsedFile> previous;
        if (const auto was = before.constFind(fileName); was != before.cend()) {
            // The name as listed before, which the folder's items hold: a folder listed again keeps one
            // copy of each name, not two.
            fileName = was.key();
            previous = was.value();
        }
        const bool trusted = named && previous && !named->contains(fileName) && !wasLinks.contains(fileName)
            && !known.links.contains(fileName);
        std::shared_ptr<const ParsedFile> read = readAlready.empty() ? nullptr : readAlready[static_cast<std::size_t>(i)];
        known.parsed[static_cast<std::size_t>(i)] =
            trusted ? previous : read ? std::move(read) : load(folderFd, folderPath, fileName, previous);
    }
    if (folderFd >= 0)
        ::close(folderFd);
    // A look that found everything as it was (the periodic comparison, a write that was undone) keeps
    // the folder's listing.
    if (known.files != wasFiles || known.parsed != wasParsed)
        known.dirty = true;
}

void VdirStore::listFolder(FolderState& known, const QString& name, const QString& folderPath,
                           std::span<FolderState* const> foldersBefore, QSet<QString>& released)
{
    const QSet<QString> previousIdentifiers = std::exchange(known.identifiers, {});
    known.renamedUids.clear();
    Folder folder;
    folder.path = folderPath;
    StoreCalendar& calendar = folder.calendar;
    calendar.calendarIdentifier = name;
    calendar.title = known.title.isEmpty() ? name : known.title;
    calendar.color = known.color;
    folder.listable = known.listable;
    calendar.allowsContentModifications = known.writable;

    std::vector<Item> todos;
    std::vector<Item> events;
    claimIdentifiers(known, name, folderPath, foldersBefore, todos, events);
    if (known.kind == QLatin1String("events")) {
        calendar.allowsEvents = true;
        calendar.allowsReminders = false;
    } else if (known.kind == QLatin1String("reminders")) {
        calendar.allowsEvents = false;
        calendar.allowsReminders = true;
    } else {
        const bool empty = todos.empty() && events.empty();
        calendar.allowsEvents = empty || !events.empty();
        calendar.allowsReminders = empty || !todos.empty();
    }
    if (calendar.allowsReminders)
        folder.reminders = ItemList(std::move(todos));
    if (calendar.allowsEvents)
        folder.events = ItemList(std::move(events));
    known.built = std::move(folder);
    known.dirty = false;

    // What this folder now claims or no longer claims decides the names of the folders after it.
    for (const QString& identifier : previousIdentifiers) {
        if (!known.identifiers.contains(identifier))
            released.insert(identifier);
    }
    for (const QString& identifier : std::as_const(known.identifiers)) {
        if (!previousIdentifiers.contains(identifier))
            released.insert(identifier);
    }
}

void VdirStore::claimIdentifiers(FolderState& known, const QString& name, const QString& folderPath,
                                 std::span<FolderState* const> foldersBefore, std::vector<Item>& todos, std::vector<Item>& events)
{
    const auto takenBefore = [foldersBefore](const QString& identifier) {
        return std::any_of(foldersBefore.begin(), foldersBefore.end(),
                           [&identifier](const FolderState* earlier) { return earlier->identifiers.contains(identifier); });
    };
    // Exact room: a folder of thousands of items otherwise keeps up to half its list unused.
    std::size_t todoCount = 0;
    std::size_t itemCount = 0;
    for (const std::shared_ptr<const ParsedFile>& parsed : known.parsed) {
        if (!parsed)
            continue;
        itemCount += parsed->itemCount();
        for (std::size_t i = 0; i < parsed->itemCount(); ++i)
            todoCount += parsed->kind(i) == ICAL_VTODO_COMPONENT ? 1 : 0;
    }
    todos.reserve(todoCount);
    events.reserve(itemCount - todoCount);
    QSet<QString>& taken = known.identifiers;
    taken.reserve(static_cast<qsizetype>(known.parsed.size()));
    for (qsizetype f = 0; f < known.files.size(); ++f) {
        const std::shared_ptr<const ParsedFile>& parsed = known.parsed[static_cast<std::size_t>(f)];
        if (!parsed)
            continue;
        const QString& fileName = known.files[f];
        for (std::size_t i = 0; i < parsed->itemCount(); ++i) {
            const QString& uid = parsed->uid(i);
            QString identifier = uid;
            // One look-up for the usual case: the UID is new and names the item.
            const qsizetype before = taken.size();
            if (!identifier.isEmpty() && !takenBefore(identifier))
                taken.insert(identifier);
            if (taken.size() == before) {
                if (!uid.isEmpty())
                    known.renamedUids.insert(uid);
                const QString place = name + QLatin1Char('/') + fileName + QLatin1Char('#') + QString::number(i);
                identifier = uid.isEmpty() ? QUuid::createUuidV5(kPlaceNamespace, place).toString(QUuid::WithoutBraces)
                                           : uid + QLatin1Char('#') + placeHash(place);
                taken.insert(identifier);
            }
            Item item{identifier, folderPath, fileName, parsed, i};
            (parsed->kind(i) == ICAL_VTODO_COMPONENT ? todos : events).push_back(std::move(item));
        }
    }
}

void VdirStore::closeScan(const Snapshot& snapshot)
{
    if (filesWithoutCalendar_ > 0) {
        vdirStoreLog().notice("scan: no calendar in files=%{public}ld first=%{public}s", filesWithoutCalendar_, firstFileWithoutCalendar_);
        filesWithoutCalendar_ = 0;
    }
    // Only a watched tree can vouch that nothing changed until the next scan.
    if (scanState_->journal)
        scanState_->last = snapshot;
}

bool VdirStore::mayHold(const Folder& folder, const QString& identifier) const
{
    const auto known = scanState_->folders.constFind(folder.path);
    if (known == scanState_->folders.cend() || !known->built || !known->built->reminders.sameAs(folder.reminders)
        || !known->built->events.sameAs(folder.events))
        return true;  // not the listing the store keeps: only its items can tell
    return known->identifiers.contains(identifier);
}

Reminder VdirStore::reminder(const Folder& folder, const Item& item) const
{
    ParsedFile::Converted& converted = item.file->convertedFor(item.index, zoneGeneration_);
    if (converted.reminder && converted.reminder->calendarItemIdentifier == item.identifier
        && converted.reminder->calendar == folder.calendar) {
        // Made again from what it was read as, which it shares: that is never changed.
        Reminder reminder;
        static_cast<ReminderFields&>(reminder) = *converted.reminder;
        reminder.asRead = converted.reminder;
        reminder.declaredDuration = converted.declaredDuration;
        item.file->shed();
        return reminder;
    }
    const std::vector<ical::ItemRecord>* records = recordsOf(item);
    if (!records)
        fail(EventStoreError::Code::conflict, QStringLiteral("the item's file changed while it was read"));
    const ical::ItemRecord& record = (*records)[item.index];
    // Items are listed by their master or, without one, their first override.
    const ical::ComponentFields& todo = record.master ? *record.master : record.overrides.front();
    Reminder reminder = ical::readReminder(todo, item.file->calendar.get(), scanZone_);
    reminder.calendarItemIdentifier = item.identifier;
    reminder.calendar = folder.calendar;
    reminder.asRead = std::make_shared<const ReminderFields>(reminder);
    converted.reminder = reminder.asRead;
    converted.declaredDuration = reminder.declaredDuration;
    item.file->shed();
    return reminder;
}

const std::vector<ical::ItemRecord>* VdirStore::recordsOf(const Item& item) const
{
    const ParsedFile& file = *item.file;
    if (file.records)
        return file.records.get();
    // Read again. A file changed since the scan (the next scan that looks at it reads it anew) is
    // taken as it is now while it still holds the one task; anything else is no longer that item.
    const int fd = ::open(QFile::encodeName(item.filePath()).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    QByteArray text;
    const bool read = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxItemFileBytes
        && readOpen(fd, info.st_size, text);
    ::close(fd);
    if (!read)
        return nullptr;
    std::optional<ItemRecords> quick = ical::quickItems(text);
    if (!quick || quick->size() != 1 || quick->front().kind != file.shedKind || quick->front().uid != file.shedUid)
        return nullptr;
    file.records = std::make_shared<const ItemRecords>(std::move(*quick));
    return file.records.get();
}

CalendarEvent VdirStore::event(const Folder& folder, const Item& item) const
{
    CalendarEvent event = ical::readEvent(item.file->items()[item.index], item.file->calendar.get(), scanZone_);
    event.eventIdentifier = item.identifier;
    event.calendar = folder.calendar;
    rememberAsRead(event);
    return event;
}

std::vector<CalendarEvent> VdirStore::occurrences(const Folder& folder, const Item& item, Date start, Date end,
                                                  ical::ExpansionBudget* budget) const
{
    std::vector<CalendarEvent> found;
    appendOccurrences(folder, item, start, end, found, budget);
    return found;
}

void VdirStore::appendOccurrences(const Folder& folder, const Item& item, Date start, Date end, std::vector<CalendarEvent>& into,
                                  ical::ExpansionBudget* budget) const
{
    ParsedFile::Converted& converted = item.file->convertedFor(item.index, zoneGeneration_);
    if (converted.occurrences && (converted.whole || (converted.start == start && converted.end == end))
        && (converted.occurrences->empty()
            || (converted.occurrences->front()->eventIdentifier == item.identifier
                && converted.occurrences->front()->calendar == folder.calendar))) {
        // Room grows by doubling: reserving the exact size at each item moved every event read so
        // far once the read outgrew its first guess.
        if (const std::size_t needed = into.size() + converted.occurrences->size(); needed > into.capacity())
            into.reserve(std::max(needed, 2 * into.capacity()));
        for (const std::shared_ptr<const CalendarEvent>& read : *converted.occurrences) {
            if (converted.whole && !overlapsWindow(read->startDate, read->endDate, start, end))
                continue;
            into.push_back(*read);
            if (!read->hasRecurrenceRules)
                into.back().asRead = read;
        }
        return;
    }
    const ical::ItemRecord& record = item.file->items()[item.index];
    // An item that does not repeat has the same occurrences in every window: they are worked out once
    // and each read takes those in its window. The mirror reads its calendar a day at a time.
    const bool whole = !ical::repeats(record);
    const bool cutBefore = budget && budget->exhausted;
    std::vector<CalendarEvent> found =
        whole ? ical::occurrences(record, item.file->calendar.get(), Date(std::numeric_limits<double>::lowest()),
                                  Date(std::numeric_limits<double>::max()), scanZone_, budget)
              : ical::occurrences(record, item.file->calendar.get(), start, end, scanZone_, budget);
    for (CalendarEvent& event : found) {
        event.eventIdentifier = item.identifier;
        event.calendar = folder.calendar;
        rememberAsRead(event);
    }
    // A series the read's budget cut short is worked out again next time.
    if (!cutBefore && !(budget && budget->exhausted)) {
        std::vector<std::shared_ptr<const CalendarEvent>> kept;
        kept.reserve(found.size());
        for (const CalendarEvent& event : found)
            kept.push_back(event.asRead ? event.asRead : std::make_shared<const CalendarEvent>(event));
        converted.occurrences = std::move(kept);
        converted.start = start;
        converted.end = end;
        converted.whole = whole;
    } else {
        converted.occurrences.reset();
    }
    if (whole)
        std::erase_if(found, [&](const CalendarEvent& event) { return !overlapsWindow(event.startDate, event.endDate, start, end); });
    into.insert(into.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
}

VdirStore::Location VdirStore::locate(const Snapshot& snapshot, const QString& identifier, EntityType type) const
{
    for (const Folder& folder : snapshot.folders) {
        if (!mayHold(folder, identifier))
            continue;
        for (const Item& item : type == EntityType::reminder ? folder.reminders : folder.events) {
            if (item.identifier == identifier)
                return {&folder, &item};
        }
    }
    fail(EventStoreError::Code::itemMissing, type == EntityType::reminder ? QStringLiteral("the reminder no longer exists")
                                                                          : QStringLiteral("the event no longer exists"));
}

VdirStore::Edit VdirStore::openForEdit(const Item& item) const
{
    const QString path = item.filePath();
    const std::optional<FileStamp> stamp = stampOf(path);
    if (!stamp)
        fail(EventStoreError::Code::itemMissing, QStringLiteral("the item's file can no longer be read"));
    if (stamp->size > kMaxItemFileBytes)
        fail(EventStoreError::Code::tooLarge, QStringLiteral("the item's file is too large to be a calendar item"));
    Edit edit;
    std::optional<QByteArray> text = readBounded(path, kMaxItemFileBytes);
    if (!text)
        fail(EventStoreError::Code::itemMissing, QStringLiteral("the item's file can no longer be read"));
    edit.original = std::move(*text);
    edit.calendar = ical::parseCalendar(edit.original);
    if (!edit.calendar)
        fail(EventStoreError::Code::itemMissing, QStringLiteral("the item's file no longer holds a calendar"));
    edit.items = ical::fileItems(edit.calendar.get());

    // The same item in the file as read now: by place when that still agrees, else by UID.
    const icalcomponent_kind scannedKind = item.file->kind(item.index);
    const QString& scannedUid = item.file->uid(item.index);
    auto same = [&](const ical::FileItem& candidate) { return candidate.kind == scannedKind && candidate.uid == scannedUid; };
    if (item.index < edit.items.size() && same(edit.items[item.index])) {
        edit.item = &edit.items[item.index];
    } else if (!scannedUid.isEmpty()) {
        const auto found = std::find_if(edit.items.begin(), edit.items.end(), same);
        if (found != edit.items.end())
            edit.item = &*found;
    }
    if (!edit.item || !primary(*edit.item))
        fail(EventStoreError::Code::itemMissing, QStringLiteral("the item is no longer in its file"));
    return edit;
}

QString VdirStore::newItemPath(const Folder& folder, const QString& uid) const
{
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._@+-]{0,120}$"));
    const QString base = plainName.match(uid).hasMatch() && !uid.contains(QStringLiteral(".."))
                             ? uid
                             : QString::fromLatin1(QCryptographicHash::hash(uid.toUtf8(), QCryptographicHash::Sha256).toHex());
    for (int n = 0; n < 100; ++n) {
        const QString name = n == 0 ? base : base + QLatin1Char('-') + QString::number(n);
        const QString path = folder.path + QLatin1Char('/') + name + QStringLiteral(".ics");
        if (isFree(path))
            return path;
    }
    fail(EventStoreError::Code::writeFailed, QStringLiteral("no free file name for the item"));
}

QString VdirStore::commitEdit(Edit& edit, const Location& location, const Folder& target)
{
    const QString root = canonicalRoot();
    const QString oldPath = location.item->filePath();
    noteTouched(oldPath);
    const Replacing unchanged{Replacing::Kind::text, edit.original};
    if (target.path == location.folder->path) {
        writeAtomically(oldPath, ical::serializeKeepingForm(edit.calendar.get(), edit.original), root, unchanged, beforeReplace_,
                        exchange_);
        learnWritten(oldPath);
        return oldPath;
    }

    // A move writes the new copy first, so a failure part way leaves a duplicate, never a loss.
    ical::ComponentPtr moved = ical::newCalendar();
    ical::copyTimeZones(*edit.item, edit.calendar.get(), moved.get());
    for (icalcomponent* component : components(*edit.item))
        icalcomponent_add_component(moved.get(), icalcomponent_new_clone(component));
    const QString sameName = target.path + QLatin1Char('/') + QFileInfo(oldPath).fileName();
    const QString newPath = isFree(sameName) ? sameName : newItemPath(target, edit.item->uid);
    noteTouched(newPath);
    writeAtomically(newPath, ical::serializeKeepingForm(moved.get(), edit.original), root, {Replacing::Kind::nothing, {}});

    for (icalcomponent* component : components(*edit.item)) {
        icalcomponent_remove_component(edit.calendar.get(), component);
        icalcomponent_free(component);
    }
    try {
        if (ical::fileItems(edit.calendar.get()).empty())
            removeUnchanged(oldPath, edit.original, beforeReplace_);
        else
            writeAtomically(oldPath, ical::serializeKeepingForm(edit.calendar.get(), edit.original), root, unchanged, beforeReplace_,
                            exchange_);
    } catch (const EventStoreError&) {
        QFile::remove(newPath);
        throw;
    }
    learnWritten(newPath);
    learnWritten(oldPath);
    return newPath;
}

VdirStore::Written VdirStore::written(const Snapshot& before, const QString& filePath, const QString& uid, EntityType type)
{
    // Worked out from the read the write started from, so that a write costs no read of the whole
    // tree: the item keeps its UID as identifier unless another file held that UID, and its folder's
    // calendar stands unless the write gave an empty folder its first item (which settles the kinds
    // the folder holds). Those rare cases read the tree again.
    const QString folderPath = filePath.left(filePath.lastIndexOf(QLatin1Char('/')));
    const Folder* target = nullptr;
    bool claimedElsewhere = false;
    for (const Folder& folder : before.folders) {
        if (folder.path == folderPath)
            target = &folder;
        else if (!mayHold(folder, uid))
            continue;  // neither holds the UID nor the file
        for (const auto* items : {&folder.reminders, &folder.events}) {
            for (const Item& item : *items) {
                if (item.identifier == uid ? !item.isAt(filePath) : item.isAt(filePath) && item.file->uid(item.index) == uid)
                    claimedElsewhere = true;
            }
        }
    }
    if (target && !claimedElsewhere && !(target->reminders.empty() && target->events.empty())
        && (type == EntityType::reminder ? target->calendar.allowsReminders : target->calendar.allowsEvents))
        return {uid, target->calendar};
    return written(filePath, uid);
}

VdirStore::Written VdirStore::written(const QString& filePath, const QString& uid)
{
    const Snapshot snapshot = scan();
    for (const Folder& folder : snapshot.folders) {
        for (const auto* items : {&folder.reminders, &folder.events}) {
            for (const Item& item : *items) {
                if (item.isAt(filePath) && item.file->uid(item.index) == uid)
                    return {item.identifier, folder.calendar};
            }
        }
    }
    return {uid, {}};
}

void VdirStore::saveCalendar(StoreCalendar& calendar)
{
    const OwnWriteScope own(*this);
    if (!calendar.allowsEvents && !calendar.allowsReminders)
        fail(EventStoreError::Code::invalidItem, QStringLiteral("a calendar holds events, reminders or both"));
    const QString title = oneLine(calendar.title);
    const QString kind = kindText(calendar);
    auto metadataPath = [](const QString& folder, const char* name) { return folder + QLatin1Char('/') + QLatin1String(name); };

    if (calendar.calendarIdentifier.isEmpty()) {
        if (!PrivateFiles::makeFolder(rootPath_))
            fail(EventStoreError::Code::writeFailed, QStringLiteral("could not create the calendars folder"));
        const QString root = canonicalRoot();
        const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString path = rootPath_ + QLatin1Char('/') + name;
        // Made whole in a hidden folder and then renamed into place, so that no reader ever sees it
        // half made; one that a kill left behind is removed by a later scan.
        const QString partial = rootPath_ + QLatin1Char('/') + QLatin1String(kPartialCalendarPrefix) + name;
        if (::mkdir(QFile::encodeName(partial).constData(), 0700) != 0)
            fail(EventStoreError::Code::writeFailed, QStringLiteral("could not create the calendar's folder"));
        for (const char* file : {kDisplayNameFile, kColorFile, kKindFile})
            noteTouched(metadataPath(path, file));
        try {
            writeAtomically(metadataPath(partial, kDisplayNameFile), title.toUtf8(), root);
            if (calendar.color)
                writeAtomically(metadataPath(partial, kColorFile), calendar.color->hexText().toUtf8(), root);
            if (!kind.isEmpty())
                writeAtomically(metadataPath(partial, kKindFile), kind.toUtf8(), root);
            if (::renameat2(AT_FDCWD, QFile::encodeName(partial).constData(), AT_FDCWD, QFile::encodeName(path).constData(),
                            RENAME_NOREPLACE)
                != 0)
                fail(EventStoreError::Code::writeFailed, QStringLiteral("could not create the calendar's folder: %1").arg(lastSystemErrorText()));
        } catch (const EventStoreError&) {
            QDir(partial).removeRecursively();  // our own fresh folder
            throw;
        }
        calendar.calendarIdentifier = name;
        calendar.title = title;
        calendar.allowsContentModifications = true;
        return;
    }

    const Snapshot snapshot = scan();
    const Folder& folder = folderFor(snapshot, calendar);
    if (!folder.calendar.allowsContentModifications)
        fail(EventStoreError::Code::calendarReadOnly, QStringLiteral("the calendar cannot be changed"));
    const QString root = canonicalRoot();
    for (const char* file : {kDisplayNameFile, kColorFile, kKindFile})
        noteTouched(metadataPath(folder.path, file));
    if (title != folder.calendar.title)
        writeAtomically(metadataPath(folder.path, kDisplayNameFile), title.toUtf8(), root);
    if (colorText(calendar.color) != colorText(folder.calendar.color)) {
        if (calendar.color)
            writeAtomically(metadataPath(folder.path, kColorFile), calendar.color->hexText().toUtf8(), root);
        else
            removeFile(metadataPath(folder.path, kColorFile));
    }
    if (calendar.allowsEvents != folder.calendar.allowsEvents || calendar.allowsReminders != folder.calendar.allowsReminders) {
        if (!kind.isEmpty())
            writeAtomically(metadataPath(folder.path, kKindFile), kind.toUtf8(), root);
        else if (QFileInfo::exists(metadataPath(folder.path, kKindFile)))
            removeFile(metadataPath(folder.path, kKindFile));
    }
    calendar.title = title;
    calendar.allowsContentModifications = true;
}

void VdirStore::saveReminder(Reminder& reminder, Date now)
{
    const OwnWriteScope own(*this);
    const Snapshot snapshot = scan();
    const QTimeZone zone = floatingZone_();

    if (reminder.calendarItemIdentifier.isEmpty()) {
        const Folder& target = folderFor(snapshot, reminder.calendar);
        requireWritable(target, EntityType::reminder);
        ReminderFields fields = reminder;
        completeStamp(fields, false, now);
        const QString uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        ical::ComponentPtr calendar = ical::newCalendar();
        icalcomponent* todo = ical::newItemComponent(ICAL_VTODO_COMPONENT, uid, now);
        icalcomponent_add_component(calendar.get(), todo);
        ical::writeReminder(todo, calendar.get(), ReminderFields{}, fields, now, zone, ical::RepeatingCompletion::completes, true);
        const QString path = newItemPath(target, uid);
        noteTouched(path);
        writeAtomically(path, ical::serialize(calendar.get()), canonicalRoot(), {Replacing::Kind::nothing, {}});
        learnWritten(path);

        const Written place = written(snapshot, path, uid, EntityType::reminder);
        reminder = ical::readReminder(todo, calendar.get(), zone);
        reminder.calendarItemIdentifier = place.identifier;
        reminder.calendar = place.calendar;
        reminder.asRead = std::make_shared<const ReminderFields>(reminder);
        return;
    }

    const Location location = locate(snapshot, reminder.calendarItemIdentifier, EntityType::reminder);
    const Folder& target = reminder.calendar ? folderFor(snapshot, reminder.calendar) : *location.folder;
    requireWritable(*location.folder, EntityType::reminder);
    requireWritable(target, EntityType::reminder);

    // Without what the caller read, the edit is taken as made from the file as first read here.
    std::optional<Reminder> firstRead;
    Edit edit;
    ReminderFields fields;
    bool movedOn = false;
    Reminder result;
    QString path;
    retryingOnOutsideWrites("saveReminder", [&] {
        edit = openForEdit(*location.item);
        icalcomponent* todo = primary(*edit.item);
        const Reminder current = ical::readReminder(todo, edit.calendar.get(), zone);
        if (!firstRead)
            firstRead = current;
        const ReminderFields& base = reminder.asRead ? *reminder.asRead : static_cast<const ReminderFields&>(*firstRead);
        if (const QString field = conflictingField(current, base, reminder); !field.isEmpty()) {
            vdirStoreLog().notice("saveReminder: changed elsewhere since it was read field=%{public}s", field);
            fail(EventStoreError::Code::conflict,
                 QStringLiteral("the reminder's %1 was changed elsewhere since it was read").arg(field));
        }
        fields = merged(current, base, reminder);
        completeStamp(fields, base.isCompleted, now);
        // An item without a UID keeps the identifier it was known by, wherever it goes.
        if (edit.item->uid.isEmpty()) {
            icalcomponent_set_uid(todo, reminder.calendarItemIdentifier.toUtf8().constData());
            edit.item->uid = reminder.calendarItemIdentifier;
        }
        movedOn = ical::writeReminder(todo, edit.calendar.get(), current, fields, now, zone);
        result = ical::readReminder(todo, edit.calendar.get(), zone);
        path = commitEdit(edit, location, target);
    });

    const Written place = written(snapshot, path, edit.item->uid, EntityType::reminder);
    if (movedOn) {
        // The caller sees the occurrence it completed (done, on its due date) and remembers it as read
        // that way, so that saving this copy again neither reopens nor moves the series a second time;
        // the next read gives the reminder open on its next occurrence.
        result.isCompleted = true;
        result.completionDate = fields.completionDate;
        result.dueDateComponents = fields.dueDateComponents;
    }
    reminder = result;
    reminder.calendarItemIdentifier = place.identifier;
    reminder.calendar = place.calendar;
    reminder.asRead = std::make_shared<const ReminderFields>(reminder);
}

void VdirStore::removeReminder(const QString& identifier)
{
    const OwnWriteScope own(*this);
    const Snapshot snapshot = scan();
    const Location location = locate(snapshot, identifier, EntityType::reminder);
    requireWritable(*location.folder, EntityType::reminder);
    noteTouched(location.item->filePath());
    retryingOnOutsideWrites("removeReminder", [&] {
        Edit edit = openForEdit(*location.item);
        for (icalcomponent* component : components(*edit.item)) {
            icalcomponent_remove_component(edit.calendar.get(), component);
            icalcomponent_free(component);
        }
        writeRemaining(edit, location.item->filePath());
    });
    learnWritten(location.item->filePath());
}

void VdirStore::writeRemaining(const Edit& edit, const QString& filePath) const
{
    if (ical::fileItems(edit.calendar.get()).empty())
        removeUnchanged(filePath, edit.original, beforeReplace_);
    else
        writeAtomically(filePath, ical::serializeKeepingForm(edit.calendar.get(), edit.original), canonicalRoot(),
                        {Replacing::Kind::text, edit.original}, beforeReplace_, exchange_);
}

void VdirStore::setBeforeReplace(std::function<void(const QString& path)> hook)
{
    beforeReplace_ = std::move(hook);
}

void VdirStore::setAtomicExchange(bool used)
{
    exchange_ = used;
}

void VdirStore::saveEvent(CalendarEvent& event, Date now)
{
    const OwnWriteScope own(*this);
    const Snapshot snapshot = scan();
    const QTimeZone zone = floatingZone_();

    if (event.eventIdentifier.isEmpty()) {
        const Folder& target = folderFor(snapshot, event.calendar);
        requireWritable(target, EntityType::event);
        const QString uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        ical::ComponentPtr calendar = ical::newCalendar();
        icalcomponent* component = ical::newItemComponent(ICAL_VEVENT_COMPONENT, uid, now);
        icalcomponent_add_component(calendar.get(), component);
        ical::writeEvent(component, nullptr, event, now, zone);
        const QString path = newItemPath(target, uid);
        noteTouched(path);
        writeAtomically(path, ical::serialize(calendar.get()), canonicalRoot(), {Replacing::Kind::nothing, {}});
        learnWritten(path);

        const Written place = written(snapshot, path, uid, EntityType::event);
        const std::vector<ical::FileItem> items = ical::fileItems(calendar.get());
        event = ical::readEvent(items.front(), calendar.get(), zone);
        event.eventIdentifier = place.identifier;
        event.calendar = place.calendar;
        rememberAsRead(event);
        return;
    }

    const Location location = locate(snapshot, event.eventIdentifier, EntityType::event);
    const Folder& target = event.calendar ? folderFor(snapshot, event.calendar) : *location.folder;
    requireWritable(*location.folder, EntityType::event);
    requireWritable(target, EntityType::event);

    std::optional<CalendarEvent> firstRead;
    Edit edit;
    CalendarEvent result;
    QString path;
    retryingOnOutsideWrites("saveEvent", [&] {
        edit = openForEdit(*location.item);
        if (ical::repeats(*edit.item) || !edit.item->master)
            fail(EventStoreError::Code::unsupported, QStringLiteral("changing a repeating event is not supported"));
        const CalendarEvent current = ical::readEvent(*edit.item, edit.calendar.get(), zone);
        if (!firstRead)
            firstRead = current;
        const CalendarEvent& base = event.asRead ? *event.asRead : *firstRead;
        if (const QString field = conflictingEventField(current, base, event); !field.isEmpty()) {
            vdirStoreLog().notice("saveEvent: changed elsewhere since it was read field=%{public}s", field);
            fail(EventStoreError::Code::conflict, QStringLiteral("the event's %1 was changed elsewhere since it was read").arg(field));
        }
        const CalendarEvent fields = mergedEvent(current, base, event);
        if (edit.item->uid.isEmpty()) {
            icalcomponent_set_uid(edit.item->master, event.eventIdentifier.toUtf8().constData());
            edit.item->uid = event.eventIdentifier;
        }
        ical::writeEvent(edit.item->master, &current, fields, now, zone);
        result = ical::readEvent(*edit.item, edit.calendar.get(), zone);
        path = commitEdit(edit, location, target);
    });

    const Written place = written(snapshot, path, edit.item->uid, EntityType::event);
    event = result;
    event.eventIdentifier = place.identifier;
    event.calendar = place.calendar;
    rememberAsRead(event);
}

void VdirStore::removeEvent(const CalendarEvent& event)
{
    const OwnWriteScope own(*this);
    const Snapshot snapshot = scan();
    const Location location = locate(snapshot, event.eventIdentifier, EntityType::event);
    requireWritable(*location.folder, EntityType::event);
    noteTouched(location.item->filePath());
    retryingOnOutsideWrites("removeEvent", [&] {
        Edit edit = openForEdit(*location.item);
        if (ical::repeats(*edit.item) && event.occurrenceDate) {
            ical::excludeOccurrence(*edit.item, edit.calendar.get(), *event.occurrenceDate, floatingZone_());
        } else {
            for (icalcomponent* component : components(*edit.item)) {
                icalcomponent_remove_component(edit.calendar.get(), component);
                icalcomponent_free(component);
            }
        }
        writeRemaining(edit, location.item->filePath());
    });
    learnWritten(location.item->filePath());
}

void VdirStore::learnWritten(const QString& filePath)
{
    ScanState& state = *scanState_;
    const qsizetype slash = filePath.lastIndexOf(QLatin1Char('/'));
    const QString folderPath = filePath.left(slash);
    const QString name = filePath.mid(slash + 1);
    const auto known = state.folders.find(folderPath);
    if (!state.journal || known == state.folders.end() || !known->watched || !known->listable || !state.journal->isWatched(folderPath)
        || known->links.contains(name) || !name.endsWith(QLatin1String(".ics")) || name.startsWith(QLatin1Char('.')))
        return;
    const auto at = std::lower_bound(known->files.begin(), known->files.end(), name);
    const auto index = static_cast<qsizetype>(at - known->files.begin());
    const bool listed = at != known->files.end() && *at == name;
    // Keeps a comparison round in slices on the file it was at.
    const bool sliced = state.sliceRound && state.sliceFolder < state.folderNames.size()
        && folderPath == rootPath_ + QLatin1Char('/') + state.folderNames[state.sliceFolder] && index < state.sliceFile;
    const std::shared_ptr<const ParsedFile> was = listed ? known->parsed[static_cast<std::size_t>(index)] : nullptr;
    std::shared_ptr<const ParsedFile> now;
    QString listedName = listed ? known->files[index] : name;
    struct stat info {};
    if (::lstat(QFile::encodeName(filePath).constData(), &info) != 0) {
        if (errno != ENOENT)
            return;
        if (listed) {
            known->files.removeAt(index);
            known->parsed.erase(known->parsed.begin() + index);
            state.sliceFile -= sliced ? 1 : 0;
        }
        state.ownWrites.insert(filePath, std::nullopt);
    } else {
        if (!S_ISREG(info.st_mode))
            return;
        if (!listed) {
            known->files.insert(index, name);
            known->parsed.insert(known->parsed.begin() + index, nullptr);
            state.sliceFile += sliced ? 1 : 0;
        }
        auto& slot = known->parsed[static_cast<std::size_t>(index)];
        slot = load(-1, folderPath, known->files[index], slot);
        if (slot)
            state.ownWrites.insert(filePath, slot->stamp);
        known->shedPending = state.shedPending = true;
        now = slot;
        listedName = known->files[index];
    }
    if (!relistWrittenFile(*known, listedName, was, now))
        known->dirty = true;
    state.last.reset();
}

bool VdirStore::relistWrittenFile(FolderState& known, const QString& fileName, const std::shared_ptr<const ParsedFile>& was,
                                  const std::shared_ptr<const ParsedFile>& now)
{
    if (!known.built || known.dirty)
        return false;
    if (was == now)
        return true;
    const ScanState& state = *scanState_;
    // A name another folder holds, or held so that one of its items is named after its place: which
    // item it goes to follows the folders' order, which a listing of them all settles.
    const auto heldElsewhere = [&](const QString& uid) {
        for (const FolderState& other : state.folders) {
            if (&other != &known && (other.identifiers.contains(uid) || other.renamedUids.contains(uid)))
                return true;
        }
        return false;
    };
    const auto isTodo = [](const ParsedFile& file, std::size_t i) { return file.kind(i) == ICAL_VTODO_COMPONENT; };
    // The file's items each named by their own UID, before and after: none named after its place.
    QSet<QString> leaving;
    std::ptrdiff_t todos = 0;
    std::ptrdiff_t events = 0;
    if (was) {
        for (std::size_t i = 0; i < was->itemCount(); ++i) {
            const QString& uid = was->uid(i);
            if (uid.isEmpty() || leaving.contains(uid) || !known.identifiers.contains(uid) || known.renamedUids.contains(uid)
                || heldElsewhere(uid))
                return false;
            leaving.insert(uid);
            (isTodo(*was, i) ? todos : events) -= 1;
        }
    }
    QSet<QString> arriving;
    if (now) {
        for (std::size_t i = 0; i < now->itemCount(); ++i) {
            const QString& uid = now->uid(i);
            if (uid.isEmpty() || arriving.contains(uid) || (known.identifiers.contains(uid) && !leaving.contains(uid))
                || known.renamedUids.contains(uid) || heldElsewhere(uid))
                return false;
            arriving.insert(uid);
            (isTodo(*now, i) ? todos : events) += 1;
        }
    }
    // What the folder allows follows from what it holds unless its kind is written down: a folder whose
    // allowances change is listed again.
    Folder& folder = *known.built;
    StoreCalendar& calendar = folder.calendar;
    if (known.kind != QLatin1String("events") && known.kind != QLatin1String("reminders")) {
        const auto heldTodos = static_cast<std::ptrdiff_t>(calendar.allowsReminders ? folder.reminders.size() : 0) + todos;
        const auto heldEvents = static_cast<std::ptrdiff_t>(calendar.allowsEvents ? folder.events.size() : 0) + events;
        if (heldTodos < 0 || heldEvents < 0)
            return false;
        const bool empty = heldTodos == 0 && heldEvents == 0;
        if (calendar.allowsEvents != (empty || heldEvents > 0) || calendar.allowsReminders != (empty || heldTodos > 0))
            return false;
    }
    // The file's items leave their place in the listing (by file, in the folder's order) and its new
    // items take it, in the file's order.
    // The list is shared with readers, so a new one is made: in one pass and one allocation, as tens of
    // thousands of items copied and then grown by one moved them all a second time.
    const auto relist = [&](ItemList& list, bool todo) {
        const auto [from, to] = std::equal_range(list.begin(), list.end(), fileName, [](const auto& a, const auto& b) {
            if constexpr (std::is_same_v<std::decay_t<decltype(a)>, Item>)
                return a.fileName < b;
            else
                return a < b.fileName;
        });
        std::vector<Item> items;
        items.reserve(list.size() - static_cast<std::size_t>(to - from) + (now ? now->itemCount() : 0));
        items.insert(items.end(), list.begin(), from);
        if (now) {
            for (std::size_t i = 0; i < now->itemCount(); ++i) {
                if (isTodo(*now, i) == todo)
                    items.push_back(Item{now->uid(i), folder.path, fileName, now, i});
            }
        }
        items.insert(items.end(), to, list.end());
        list = ItemList(std::move(items));
    };
    if (calendar.allowsReminders)
        relist(folder.reminders, true);
    if (calendar.allowsEvents)
        relist(folder.events, false);
    for (const QString& uid : std::as_const(leaving))
        known.identifiers.remove(uid);
    for (const QString& uid : std::as_const(arriving))
        known.identifiers.insert(uid);
    return true;
}

void VdirStore::noteTouched(const QString& filePath)
{
    noteChange();
    const std::lock_guard held(ownWritesMutex_);
    touching_.insert(filePath);
    touching_.insert(QFileInfo(filePath).path());
}

VdirStore::OwnStamp VdirStore::ownStampOf(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    const auto nanoseconds = [](const timespec& t) { return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
    // A folder's times change with every entry written into it: it is itself while it is the same folder.
    if (S_ISDIR(info.st_mode))
        return {true, true, quint64(info.st_dev), quint64(info.st_ino), 0, 0, 0};
    return {true, false, quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size), nanoseconds(info.st_mtim),
            nanoseconds(info.st_ctim)};
}

void VdirStore::settleOwnWrites(bool succeeded)
{
    const std::lock_guard held(ownWritesMutex_);
    for (const QString& path : std::as_const(touching_)) {
        if (!succeeded) {
            ownWrites_.remove(path);
            continue;
        }
        // Beyond this many, the oldest echoes are simply told as changes: a read too many, nothing lost.
        if (ownWrites_.size() >= kMaxOwnWrites && !ownWrites_.contains(path))
            ownWrites_.clear();
        ownWrites_.insert(path, ownStampOf(path));
    }
    touching_.clear();
}

qint64 VdirStore::maxItemFileBytes()
{
    return kMaxItemFileBytes;
}

std::vector<VdirStore::RefusedFile> VdirStore::takeRefusedFiles()
{
    const std::lock_guard held(refusedMutex_);
    return std::exchange(refused_, {});
}

bool VdirStore::isOwnWrite(const QString& path) const
{
    if (QStringView(path).mid(path.lastIndexOf(QLatin1Char('/')) + 1).startsWith(QLatin1Char('.')))
        return true;
    OwnStamp left;
    {
        const std::lock_guard held(ownWritesMutex_);
        const auto found = ownWrites_.constFind(path);
        if (found == ownWrites_.cend())
            return false;
        left = *found;
    }
    return ownStampOf(path) == left;
}

// The files of a slice and their stamps as read: the stamps are taken while the files are held, the
// files looked at once they are let go.
struct VdirStore::ComparisonSlice::Files {
    struct File {
        QString name;
        std::optional<FileStamp> stamp;  // none: not read (unreadable, or a link), looked at again
    };
    struct Folder {
        QString path;
        std::vector<File> files;
        QSet<QString> changed;  // by `look`
    };
    std::vector<Folder> folders;
    bool everything = false;  // without a watch the scan compares every file itself
    bool last = false;        // the slice reaches the end of the round
    bool looked = false;
};

VdirStore::ComparisonSlice::ComparisonSlice() : files_(std::make_unique<Files>()) {}
VdirStore::ComparisonSlice::~ComparisonSlice() = default;
VdirStore::ComparisonSlice::ComparisonSlice(ComparisonSlice&&) noexcept = default;
VdirStore::ComparisonSlice& VdirStore::ComparisonSlice::operator=(ComparisonSlice&&) noexcept = default;

void VdirStore::ComparisonSlice::look()
{
    if (!files_ || files_->looked)
        return;
    files_->looked = true;
    for (Files::Folder& folder : files_->folders) {
        const int folderFd = ::open(QFile::encodeName(folder.path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (const Files::File& file : folder.files) {
            struct stat info {};
            const bool same = folderFd >= 0 && file.stamp
                && ::fstatat(folderFd, QFile::encodeName(file.name).constData(), &info, 0) == 0 && S_ISREG(info.st_mode)
                && *file.stamp == FileStamp{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
            if (!same)
                folder.changed.insert(file.name);
        }
        if (folderFd >= 0)
            ::close(folderFd);
    }
}

VdirStore::ComparisonSlice VdirStore::comparisonSlice(qsizetype files)
{
    ComparisonSlice slice;
    ComparisonSlice::Files& taken = *slice.files_;
    ScanState& state = *scanState_;
    if (!state.journal) {
        taken.everything = taken.last = true;
        return slice;
    }
    if (!state.sliceRound) {
        state.sliceRound = true;
        state.sliceRoundStart = std::chrono::steady_clock::now();
        state.sliceFolder = 0;
        state.sliceFile = 0;
        state.sliceNames[rootPath_].insert(QString());  // the folders are listed again
    }
    // The files as the last scan listed them; one added since is seen by the watch.
    for (qsizetype budget = std::max<qsizetype>(files, 1); budget > 0 && state.sliceFolder < state.folderNames.size();) {
        const QString path = rootPath_ + QLatin1Char('/') + state.folderNames[state.sliceFolder];
        if (state.sliceFile == 0) {
            // The folder's own files (title, colour, kind) and its listing are compared with its first slice.
            QSet<QString>& names = state.sliceNames[path];
            for (const char* metadataFile : {kDisplayNameFile, kColorFile, kKindFile})
                names.insert(QLatin1String(metadataFile));
        }
        const auto known = state.folders.constFind(path);
        const qsizetype count = known == state.folders.cend() ? 0 : known->files.size();
        ComparisonSlice::Files::Folder folder{path, {}, {}};
        for (; budget > 0 && state.sliceFile < count; --budget, ++state.sliceFile) {
            const QString& name = known->files[state.sliceFile];
            const std::shared_ptr<const ParsedFile>& parsed = known->parsed[static_cast<std::size_t>(state.sliceFile)];
            std::optional<FileStamp> stamp;
            if (parsed && !known->links.contains(name))
                stamp = parsed->stamp;
            folder.files.push_back({name, stamp});
        }
        if (!folder.files.empty())
            taken.folders.push_back(std::move(folder));
        if (state.sliceFile >= count) {
            ++state.sliceFolder;
            state.sliceFile = 0;
        }
    }
    taken.last = state.sliceFolder >= state.folderNames.size();
    return slice;
}

bool VdirStore::compareSlice(QTimeZone zone, ComparisonSlice slice)
{
    ComparisonSlice::Files& taken = *slice.files_;
    if (taken.everything) {
        // Without a watch every scan compares everything.
        scan(std::move(zone), false);
        return true;
    }
    slice.look();  // at once, when the caller did not
    ScanState& state = *scanState_;
    // Only what changed is read again, as if the watch had named it.
    for (ComparisonSlice::Files::Folder& folder : taken.folders) {
        if (!folder.changed.isEmpty())
            state.sliceNames[folder.path].unite(folder.changed);
    }
    scan(std::move(zone), false);
    if (!taken.last || !state.sliceRound)
        return taken.last;
    // Every file was compared after the round began.
    state.sliceRound = false;
    state.lastFullCheck = std::max(state.lastFullCheck, state.sliceRoundStart);
    return true;
}

bool VdirStore::compareSlice(QTimeZone zone, qsizetype files)
{
    ComparisonSlice slice = comparisonSlice(files);
    slice.look();
    return compareSlice(std::move(zone), std::move(slice));
}

bool VdirStore::periodicComparisonDue() const
{
    return scanState_->fullCheckDue || std::chrono::steady_clock::now() - scanState_->lastFullCheck > fullCheckInterval_;
}

void VdirStore::compareEverythingNext()
{
    noteChange();
    scanState_->fullCheckDue = true;
}

void VdirStore::clearCache()
{
    noteChange();
    scanState_->folders.clear();
    scanState_->rootWatched = false;
    scanState_->last.reset();
}

VdirStore::WatchTargets VdirStore::listWatchTargets(const QString& rootPath, const QSet<QString>& unwatchedFolders)
{
    WatchTargets targets;
    if (!QFileInfo(rootPath).isDir())
        return targets;
    targets.directories.push_back(rootPath);
    for (const QString& name : sortedEntries(rootPath, QDir::Dirs)) {
        const QString folder = rootPath + QLatin1Char('/') + name;
        targets.directories.push_back(folder);
        const bool unwatched = unwatchedFolders.contains(folder);
        for (const QString& file : sortedEntries(folder, QDir::Files)) {
            // Item files and folder metadata only: another program's temporary file is renamed away
            // (or removed) before a look at it could be of use.
            if (!file.endsWith(QLatin1String(".ics")) && file != QLatin1String(kDisplayNameFile)
                && file != QLatin1String(kColorFile) && file != QLatin1String(kKindFile))
                continue;
            ++targets.itemFiles;
            if (unwatched)
                targets.unwatched.push_back(folder + QLatin1Char('/') + file);
        }
    }
    return targets;
}

}  // namespace mirn::platform
