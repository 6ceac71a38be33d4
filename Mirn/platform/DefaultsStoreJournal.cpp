/*
 * Keeps a suite's changes in numbered append-only files beside the suite file, one checksummed
 * record per line. A store first replays the files left from earlier, which also moves the
 * numbering past them; appends then go to a new file, created when the first record comes. To fold
 * the journal into the suite, `seal` ends the current file and gives the paths, `removeFolded`
 * deletes them once the suite file holds their records, and `forget` drops them from `files_`, the
 * list that ties these steps together.
 */
#include "platform/DefaultsStoreJournal.h"

#include "platform/Logger.h"
#include "platform/PrivateFiles.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <unistd.h>
#include <utility>

namespace mirn::platform {

namespace {

const Logger& journalLog()
{
    static const Logger instance(QStringLiteral("Defaults"));
    return instance;
}

const QString kJournalInfix = QStringLiteral(".journal-");
constexpr int kChecksumDigits = 4;

// Pads the 16-bit checksum to a fixed width, so the record starts at the same offset in each line:
// 0x2f is written as "002f".
QByteArray checksumOf(QByteArrayView record)
{
    return QByteArray::number(qChecksum(record), 16).rightJustified(kChecksumDigits, '0');
}

// The record a whole line holds; none when the line is damaged.
std::optional<QByteArrayView> recordOf(QByteArrayView line)
{
    // The size test comes first because it makes the read at index 4 valid. The record itself
    // starts at index 5, after the space.
    if (line.size() <= kChecksumDigits || line.at(kChecksumDigits) != ' ')
        return std::nullopt;
    const QByteArrayView record = line.sliced(kChecksumDigits + 1);
    if (line.first(kChecksumDigits) != checksumOf(record))
        return std::nullopt;
    return record;
}

}  // namespace

DefaultsStoreJournal::DefaultsStoreJournal(QString suiteFile) : suiteFile_(std::move(suiteFile)) {}

DefaultsStoreJournal::~DefaultsStoreJournal()
{
    closeCurrent();
}

QStringList DefaultsStoreJournal::filesOf(const QString& suiteFile)
{
    const QFileInfo suite(suiteFile);
    // At most 18 digits are accepted, so the number fits a qint64. The suite's name is escaped
    // because its dots would otherwise match any character.
    const QRegularExpression journalName(QStringLiteral("^%1%2([0-9]{1,18})$")
                                             .arg(QRegularExpression::escape(suite.fileName()), QRegularExpression::escape(kJournalInfix)));
    // The map orders files by number, which is the order they were written in; by name, 10 would
    // come before 9 and an older value could win the replay.
    std::map<qint64, QString> numbered;
    const QDir folder = suite.absoluteDir();
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (const QRegularExpressionMatch match = journalName.match(name); match.hasMatch())
            numbered.emplace(match.captured(1).toLongLong(), folder.filePath(name));
    }
    QStringList files;
    for (const auto& [number, path] : numbered)
        files.append(path);
    return files;
}

QString DefaultsStoreJournal::pathOf(qint64 number) const
{
    return suiteFile_ + kJournalInfix + QString::number(number);
}

DefaultsStoreJournal::Replayed DefaultsStoreJournal::replay(const std::function<void(const QByteArray& record)>& apply)
{
    Replayed replayed;
    for (const QString& path : filesOf(suiteFile_)) {
        // Raised before the file is read, so the number of an unreadable journal is passed over
        // too: after a file numbered 7, the next is at least 8.
        nextNumber_ = std::max(nextNumber_, path.mid(suiteFile_.size() + kJournalInfix.size()).toLongLong() + 1);
        const RegularFile::Read file = RegularFile::readAll(path, O_NOFOLLOW);
        if (!file.isRead()) {
            // Left where it is: what it holds is not in memory, so no write of the suite holds it.
            journalLog().error("cannot read the defaults journal %{public}@: %{public}@", QFileInfo(path).fileName(), file.failure);
            continue;
        }
        // Listed even if a torn record follows, so that the next `seal` hands the file over for
        // removal with the others.
        files_.append(path);
        qsizetype start = 0;
        while (start < file.bytes.size()) {
            const qsizetype end = file.bytes.indexOf('\n', start);
            const std::optional<QByteArrayView> record =
                end < 0 ? std::nullopt : recordOf(QByteArrayView(file.bytes).sliced(start, end - start));
            if (!record) {
                // Cut short by a kill in the middle of its append, or damaged: nothing after it is whole.
                journalLog().notice("dropped a torn record at byte %{public}lld of the defaults journal %{public}@",
                                    static_cast<long long>(start), QFileInfo(path).fileName());
                ++replayed.torn;
                // Leaves only this file; the journals with higher numbers are still replayed.
                break;
            }
            apply(record->toByteArray());
            ++replayed.records;
            start = end + 1;
        }
    }
    return replayed;
}

// Gives 0 with `fd_` open on a new file, else the system's error. O_EXCL makes sure that a file
// already at the name is never appended to, and each attempt uses up a number.
int DefaultsStoreJournal::openNext()
{
    for (int attempt = 0; attempt < 64; ++attempt) {
        const QString path = pathOf(nextNumber_++);
        const QByteArray name = QFile::encodeName(path);
        int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno == ENOENT && PrivateFiles::makeFolder(QFileInfo(path).absolutePath()))
            fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            fd_ = fd;
            length_ = 0;
            files_.append(path);
            return 0;
        }
        // Another store over the same file, or something else, stands at that name: the next one.
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

int DefaultsStoreJournal::append(const QByteArray& record)
{
    // A newline inside a record would end its line early, and the replay would take it for a torn
    // one.
    Q_ASSERT(!record.contains('\n'));
    if (fd_ < 0) {
        if (const int error = openNext())
            return error;
    }
    const QByteArray line = checksumOf(record) + ' ' + record + '\n';
    qsizetype written = 0;
    while (written < line.size()) {
        const ssize_t count = ::write(fd_, line.constData() + written, static_cast<size_t>(line.size() - written));
        if (count > 0) {
            written += count;
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        // A write that takes no bytes sets no error, so it is reported as a full disk.
        const int error = count < 0 ? errno : ENOSPC;
        // The part written goes again, so that the next record does not follow a torn one; a file that
        // cannot be cut back ends here, its torn tail dropped at the replay.
        if (written > 0 && ::ftruncate(fd_, length_) != 0)
            closeCurrent();
        else if (length_ == 0)
            removeCurrent();
        return error;
    }
    // Advanced only after the whole line is written, so `length_` marks the end of the last whole
    // record, where a failed append cuts the file back to.
    length_ += line.size();
    return 0;
}

// Relies on the current file being the last in `files_`, where `openNext` puts it. If the unlink
// fails, the path stays listed for a later removal.
void DefaultsStoreJournal::removeCurrent()
{
    closeCurrent();
    if (!files_.isEmpty() && ::unlink(QFile::encodeName(files_.last()).constData()) == 0)
        files_.removeLast();
}

void DefaultsStoreJournal::closeCurrent()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    length_ = 0;
}

// After this the next append opens a new file, so the sealed ones no longer grow while the suite
// is being written. They stay in `files_` until `forget`.
QStringList DefaultsStoreJournal::seal()
{
    closeCurrent();
    return files_;
}

// Call it only once the suite file holds the sealed records, which are lost here. It gives the
// paths that are gone or emptied; one that failed is left out, so it stays in `files_` and comes
// back with the next `seal`.
QStringList DefaultsStoreJournal::removeFolded(const QStringList& sealed)
{
    QStringList removed;
    for (const QString& path : sealed) {
        const QByteArray name = QFile::encodeName(path);
        // A journal left behind would be replayed over the later file that holds newer values: emptied
        // when it cannot go.
        if (::unlink(name.constData()) != 0 && errno != ENOENT && ::truncate(name.constData(), 0) != 0) {
            journalLog().error("cannot remove the folded defaults journal %{public}@", QFileInfo(path).fileName());
            continue;
        }
        removed.append(path);
    }
    return removed;
}

void DefaultsStoreJournal::forget(const QStringList& removed)
{
    for (const QString& path : removed)
        files_.removeOne(path);
}

void DefaultsStoreJournal::removeAll()
{
    closeCurrent();
    // Looks in the folder rather than in `files_`, which lacks the journals that the replay could
    // not read. `nextNumber_` is kept, so later files go on counting up.
    for (const QString& path : filesOf(suiteFile_))
        QFile::remove(path);
    files_.clear();
}

}  // namespace mirn::platform
