/*
 * Keeps a SQLite store and its "-wal", "-shm" and "-journal" companions together as one family
 * while it is checked, copied, moved, restored or replaced. The files of a backup set share one
 * stamp, and stamps are parsed to rank sets by age for pruning and recovery. restoreSet copies a
 * set to a side path; promoteSideCopy later puts such a copy at the primary path and archives the
 * store it replaces. Marker files beside the side path outlast the process and tell whether that
 * copy is in use or half restored. Moves of several files are recorded as they happen, so that a
 * failure partway can be undone.
 */
#include "app/StoreBackup.h"

#include "platform/DefaultsStore.h"
#include "platform/FileManager.h"
#include "platform/Logger.h"
#include "platform/RegularFile.h"
#include "platform/SqliteConnection.h"

#include <QDateTime>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <sqlite3.h>

namespace mirn::StoreBackup {

using platform::Date;
using platform::FileError;
using platform::SqliteConnection;
namespace RegularFile = platform::RegularFile;

namespace {

// The main file's empty suffix must stay out of this list: promoteSideCopy removes these members
// of the side copy, and with an empty suffix it would remove the side copy itself.
const QStringList kLogSuffixes = {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")};

QString fileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

QString folderOf(const QString& path)
{
    return QFileInfo(path).path();
}

QString join(const QString& folder, const QString& name)
{
    return folder + QLatin1Char('/') + name;
}

// The stamp follows the member suffix: family "default.store" with "-wal" gives
// "default.store-wal.<stamp>.bak", and the main file gives "default.store.<stamp>.bak".
// setEntryStamp reads names of this form back.
QString setFileName(const QString& family, const QString& suffix, const QString& stamp)
{
    return family + suffix + QLatin1Char('.') + stamp + QStringLiteral(".bak");
}

QString liveMarkerPath(const QString& sidePath)
{
    return sidePath + QStringLiteral(".live");
}

QString restoreMarkerPath(const QString& sidePath)
{
    return sidePath + QStringLiteral(".restoring");
}

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// The caller must have checked that the range lies inside the text and holds ASCII digits;
// parseStamp does both first. "045" is read as 0, then 4, then 45.
int digitsAt(QStringView text, qsizetype from, qsizetype count)
{
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i)
        value = value * 10 + (text[i].unicode() - '0');
    return value;
}

// The stamp of a backup set entry of the family (main file or companion), when the name is one.
std::optional<QString> setEntryStamp(const QString& family, const QString& name)
{
    if (!name.endsWith(QStringLiteral(".bak")) || !name.startsWith(family))
        return std::nullopt;
    // What follows the family must be "." for a main file or "-" for a companion. Without this
    // test the family "a.store" would also claim "a.store2.<stamp>.bak".
    const QStringView rest = QStringView(name).mid(family.size());
    if (!rest.startsWith(QLatin1Char('.')) && !rest.startsWith(QLatin1Char('-')))
        return std::nullopt;
    // With ".bak" cut off, the stamp is the last piece between dots. Stamps made here contain no
    // dot, so a counter such as "-2" stays part of the stamp.
    const QStringList pieces = name.chopped(4).split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return std::nullopt;
    return pieces.last();
}

QString withoutLogSuffix(const QString& name)
{
    for (const QString& suffix : kLogSuffixes) {
        if (name.endsWith(suffix))
            return name.chopped(suffix.size());
    }
    return name;
}

bool isReplacedPrimaryArchive(const QString& name)
{
    return withoutLogSuffix(name).endsWith(QStringLiteral(".primary"));
}

// Moves recorded moves back, last first; a move that cannot be undone is logged and the rest go on.
void putBack(std::vector<PerformedCopy>& moves, FileManager& files)
{
    // Undoing in reverse retraces the states the family went through, so a main file that was
    // moved first returns last, after its logs are back beside it.
    for (auto it = moves.rbegin(); it != moves.rend(); ++it) {
        try {
            files.moveItem(it->destination, it->source);
        } catch (const FileError& error) {
            logger().error("could not put %{public}s back: %{public}s", fileName(it->destination), error.description());
        }
    }
    moves.clear();
}

// Removes files this operation created itself, last first.
void discardCopies(std::vector<PerformedCopy>& copies, FileManager& files)
{
    // Only destinations recorded after a successful copy are listed, so the sources and files that
    // stood there before are not touched. A copy that will not go is left without a log line.
    for (auto it = copies.rbegin(); it != copies.rend(); ++it) {
        try {
            files.removeItem(it->destination);
        } catch (const FileError&) {
        }
    }
    copies.clear();
}

// The marker goes after the copies: if the process ends between the two steps, it still tells that
// the side path may hold part of a restore.
void discardRestoreCopies(std::vector<PerformedCopy>& copies, const QString& sidePath, FileManager& files)
{
    discardCopies(copies, files);
    clearRestoringMarker(sidePath, files);
}

// None means that the folder could not be listed, which differs from an empty list. The pruning
// methods stop on none and remove nothing.
std::optional<QStringList> listFolder(const QString& folder, const FileManager& files)
{
    try {
        return files.contentsOfDirectory(folder);
    } catch (const FileError&) {
        return std::nullopt;
    }
}

}  // namespace

const QByteArray& sqliteHeader()
{
    // The length is given because the sixteenth byte of the header is a NUL; a plain C string
    // would end after fifteen.
    static const QByteArray header("SQLite format 3\0", 16);
    return header;
}

const platform::Logger& logger()
{
    static const platform::Logger instance(QStringLiteral("StoreBackup"));
    return instance;
}

const QStringList& memberSuffixesMainFirst()
{
    static const QStringList suffixes = {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"),
                                         QStringLiteral("-journal")};
    return suffixes;
}

const QStringList& memberSuffixesMainLast()
{
    static const QStringList suffixes = {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal"),
                                         QString()};
    return suffixes;
}

// A family counts as present when even one log is left without its main file. A stray log at a
// destination would otherwise be taken by SQLite as belonging to the next main file put there.
bool anyMemberExists(const QString& path, const FileManager& files)
{
    return std::any_of(memberSuffixesMainFirst().begin(), memberSuffixesMainFirst().end(),
                       [&](const QString& suffix) { return files.fileExists(path + suffix); });
}

// ---- SQLite file checks

std::optional<qint64> fileSize(const QString& path, const FileManager& files)
{
    try {
        return files.fileSize(path);
    } catch (const FileError&) {
        return std::nullopt;
    }
}

SQLiteCheck checkSQLiteFile(const QString& path, const FileManager& files)
{
    const std::optional<qint64> size = fileSize(path, files);
    // A size that cannot be read gives no verdict, while a size below the minimum, zero included,
    // is proof enough that the file is no store. Callers act on that difference: pruneBackupSets
    // removes sets that are notSQLite and keeps the unreadable ones.
    if (!size)
        return SQLiteCheck::unreadable;
    if (*size < kMinimumSQLiteSize)
        return SQLiteCheck::notSQLite;
    QByteArray start;
    try {
        start = files.readPrefix(path, sqliteHeader().size());
    } catch (const FileError&) {
        return SQLiteCheck::unreadable;
    }
    // A file of 4096 bytes or more that yields fewer than 16 was changing under us: no verdict.
    if (start.size() < sqliteHeader().size())
        return SQLiteCheck::unreadable;
    return start == sqliteHeader() ? SQLiteCheck::database : SQLiteCheck::notSQLite;
}

bool isSQLiteFile(const QString& path, const FileManager& files)
{
    return checkSQLiteFile(path, files) == SQLiteCheck::database;
}

// A missing companion counts as empty. One whose size cannot be read counts as not empty, so
// promoteSideCopy stops instead of dropping a log that may hold data.
bool companionIsEmpty(const QString& mainPath, const QString& suffix, const FileManager& files)
{
    const QString companion = mainPath + suffix;
    if (!files.fileExists(companion))
        return true;
    if (const std::optional<qint64> size = fileSize(companion, files))
        return *size == 0;
    logger().error("cannot read the size of %{public}s", fileName(companion));
    return false;
}

// Folds the write-ahead log into the main file and cuts the log to zero length. True means SQLite
// reported the checkpoint as not busy and the connection closed without error; a missing file, a
// failed open or another connection in the way gives false.
bool checkpointWAL(const QString& mainPath)
{
    const QString name = fileName(mainPath);
    if (const std::optional<QString> irregular = RegularFile::irregularDatabaseFile(mainPath)) {
        logger().error("wal checkpoint failed for %{public}s: %{public}s", name, RegularFile::notRegularText(*irregular));
        return false;
    }
    sqlite3* db = nullptr;
    // Never create a database here: the file must already be there.
    int rc = sqlite3_open_v2(QFile::encodeName(mainPath).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // Ends a failed attempt in one place. SQLite can hand back a connection even when the open
    // fails, and that one must be closed too; closing a null handle does nothing.
    auto failed = [&](const QString& reason) {
        logger().error("wal checkpoint failed for %{public}s: %{public}s", name, reason);
        sqlite3_close(db);
        return false;
    };
    // The handle is null when SQLite could not even allocate it, and then the text can come only
    // from the result code.
    if (rc != SQLITE_OK)
        return failed(QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
    if (SqliteConnection::syncRefusal(mainPath))
        SqliteConnection::keepWalIndexInMemory(db);

    sqlite3_stmt* statement = nullptr;
    rc = sqlite3_prepare_v2(db, "PRAGMA wal_checkpoint(TRUNCATE)", -1, &statement, nullptr);
    if (rc != SQLITE_OK)
        return failed(QString::fromUtf8(sqlite3_errmsg(db)));
    bool result = false;
    rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) {
        int busyColumn = -1;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            if (qstrcmp(sqlite3_column_name(statement, i), "busy") == 0)
                busyColumn = i;
        }
        if (busyColumn >= 0 && sqlite3_column_type(statement, busyColumn) == SQLITE_INTEGER
            && sqlite3_column_int64(statement, busyColumn) == 0) {
            result = true;
        } else {
            logger().error("wal checkpoint reported busy for %{public}s", name);
        }
    } else if (rc != SQLITE_DONE) {
        // The text is read before the statement is finalized, since later calls on the connection
        // may change it.
        const QString reason = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(statement);
        return failed(reason);
    }
    // The statement must be finalized first: sqlite3_close refuses with SQLITE_BUSY while one is
    // still open.
    sqlite3_finalize(statement);
    rc = sqlite3_close(db);
    db = nullptr;
    if (rc != SQLITE_OK)
        return failed(QString::fromUtf8(sqlite3_errstr(rc)));
    return result;
}

namespace {

// Runs the check on an open connection and closes it.
QuickCheckReport runQuickCheck(sqlite3* db, int openRc, bool indexInMemory)
{
    // Only SQLite's own word that the file is malformed counts as damage; anything else is no verdict.
    auto ended = [db](int rc, const QString& detail) {
        sqlite3_close(db);
        // The low byte of an extended code is its primary code. SQLITE_CORRUPT_INDEX is 779, which
        // is 3 * 256 + 11, and 779 & 0xff gives 11, SQLITE_CORRUPT. Codes such as SQLITE_BUSY or
        // SQLITE_CANTOPEN end as unreadable, so a locked store is not taken for a damaged one.
        const int primary = rc & 0xff;
        const bool damaged = primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
        return QuickCheckReport{damaged ? QuickCheck::damaged : QuickCheck::unreadable, detail};
    };
    if (openRc != SQLITE_OK)
        return ended(openRc, QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(openRc)));
    // A read-only connection never folds the log in; this makes sure of it on close as well.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // Opened to write only so that the index can be its own: nothing is written.
    if (indexInMemory && (!SqliteConnection::keepWalIndexInMemory(db)
                          || sqlite3_exec(db, "PRAGMA query_only = 1", nullptr, nullptr, nullptr) != SQLITE_OK))
        return ended(sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)));

    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &statement, nullptr) != SQLITE_OK)
        return ended(sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)));
    QStringList findings;
    qsizetype length = 0;
    int rc = SQLITE_OK;
    // A sound database answers with the single row "ok"; other rows each describe a fault. The
    // loop runs to its end even when no more lines are kept. The length is tested before a line is
    // added, so with 290 characters held one more line still goes in, and then the list is closed.
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        const QString line = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        // The first few lines name the fault; the check may list a hundred.
        if (line != QStringLiteral("ok") && findings.size() < 3 && length < 300) {
            findings.append(line);
            length += line.size();
        }
    }
    // SQLITE_DONE is the normal end of the rows. Any other code means the check itself broke off,
    // and then that code decides the verdict, even if findings were already gathered.
    const int stepRc = rc == SQLITE_DONE ? SQLITE_OK : sqlite3_extended_errcode(db);
    const QString error = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(statement);
    if (stepRc != SQLITE_OK)
        return ended(stepRc, error);
    // Findings arrive as ordinary rows and not as an error code, so SQLITE_CORRUPT is passed in to
    // get the damaged verdict from the same closing step.
    if (!findings.isEmpty())
        return ended(SQLITE_CORRUPT, findings.join(QStringLiteral("; ")).simplified());
    sqlite3_close(db);
    return {QuickCheck::clean, {}};
}

}  // namespace

// Settles how the file may be opened, runs the check, and clears away what the open itself put
// beside the file. With fileAlone the log is left out of the verdict; with withLog the store is
// checked as a reader would see it, log included.
QuickCheckReport quickCheck(const QString& path, QuickCheckReads reads)
{
    // A URI, so that the file is opened read-only and, when read alone, as immutable: then SQLite
    // takes no locks and neither looks for nor creates a log beside it.
    const bool alone = reads == QuickCheckReads::fileAlone;
    // SQLite would wait for ever on a FIFO in a database file's place: that is damage, found unread.
    if (const std::optional<QString> irregular = RegularFile::irregularDatabaseFile(path))
        return {QuickCheck::damaged, RegularFile::notRegularText(*irregular)};
    // On a disk that refuses to sync, the log is read through an index of the connection's own (which
    // SQLite keeps only for a connection that may write), never through the mapped "-shm".
    const std::optional<QString> refusal = alone ? std::nullopt : SqliteConnection::syncRefusal(path);
    if (refusal)
        logger().error("%{public}s does not sync (%{public}s): checked with its WAL index in memory", fileName(path), *refusal);
    // The path is made absolute and percent-encoded, because in a URI a "?" or "#" in a file name
    // would end the path: "a?b.store" becomes "a%3Fb.store". The query added next must stay the
    // only one.
    QByteArray uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded();
    uri += alone ? "?immutable=1" : refusal ? "?mode=rw" : "?mode=ro";
    // A read-only reader of a store in WAL mode makes an empty log and an index beside it when they
    // are missing; those go again, so that the family is left exactly as it was.
    const QString wal = path + QStringLiteral("-wal");
    const QString shm = path + QStringLiteral("-shm");
    // Noted before the open, since afterwards the files that were there cannot be told from those
    // SQLite made. A file read alone gets no companions, so true here switches the clean-up off.
    const bool hadWal = alone || QFileInfo::exists(wal);
    const bool hadShm = alone || QFileInfo::exists(shm);
    sqlite3* db = nullptr;
    const int openRc = sqlite3_open_v2(uri.constData(), &db, (refusal ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_URI, nullptr);
    const QuickCheckReport report = runQuickCheck(db, openRc, refusal.has_value());
    // The size is tested again because another connection may have written to the log in the
    // meantime, and a log with content can hold commits that are not in the main file.
    if (!hadWal && QFileInfo(wal).exists() && QFileInfo(wal).size() == 0)
        QFile::remove(wal);
    if (!hadShm)
        QFile::remove(shm);
    return report;
}

// ---- Stamps

QString timestampString(Date moment)
{
    // Converted to UTC first, so stamps do not shift with the system zone or repeat an hour when
    // clocks go back. The fixed widths 8 + 1 + 6 + 1 + 3 and the "Z" make 20 characters, and
    // parseStamp relies on exactly these positions.
    const QDateTime utc = moment.toQDateTime().toUTC();
    const QDate date = utc.date();
    const QTime time = utc.time();
    return QString::asprintf("%04d%02d%02d-%02d%02d%02d-%03dZ", date.year(), date.month(), date.day(), time.hour(),
                             time.minute(), time.second(), time.msec());
}

// Accepts exactly eight digits, a dash, six digits, a dash and three digits, 19 characters in all,
// with an optional "Z". With the "Z" the moment is read as UTC, without it in the given zone. Text
// with a counter is refused here and left to readStamp.
std::optional<StampReading> parseStamp(const QString& text, const QTimeZone& zone)
{
    const bool isUTC = text.endsWith(QLatin1Char('Z'));
    const QStringView body = isUTC ? QStringView(text).chopped(1) : QStringView(text);
    if (body.size() != 19)
        return std::nullopt;
    for (qsizetype i = 0; i < body.size(); ++i) {
        const bool ok = (i == 8 || i == 15) ? body[i] == QLatin1Char('-') : isAsciiDigit(body[i]);
        if (!ok)
            return std::nullopt;
    }
    const QDate date(digitsAt(body, 0, 4), digitsAt(body, 4, 2), digitsAt(body, 6, 2));
    const QTime time(digitsAt(body, 9, 2), digitsAt(body, 11, 2), digitsAt(body, 13, 2), digitsAt(body, 16, 3));
    // Digits in the right places can still name no moment: month 13 or hour 24 passes the
    // character test and is refused here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QDateTime moment(date, time, isUTC ? QTimeZone::utc() : zone);
    if (!moment.isValid())
        return std::nullopt;
    return StampReading{Date::fromQDateTime(moment), isUTC};
}

// Tries the whole text first and only then drops a numeric ending. The order matters for a local
// stamp, whose last three digits also follow a dash: parsed whole, its milliseconds are not
// mistaken for a counter. "<stamp>-2" gets the moment of "<stamp>". Text that fits neither form
// gives a reading without a moment, not an error.
StampReading readStamp(const QString& text, const QTimeZone& zone)
{
    if (auto reading = parseStamp(text, zone))
        return *reading;
    const qsizetype dash = text.lastIndexOf(QLatin1Char('-'));
    if (dash >= 0 && dash + 1 < text.size()) {
        const QStringView counter = QStringView(text).mid(dash + 1);
        if (std::all_of(counter.begin(), counter.end(), isAsciiDigit)) {
            if (auto reading = parseStamp(text.left(dash), zone))
                return *reading;
        }
    }
    return StampReading{};
}

// Orders by kind before time: UTC stamps have rank 0, local ones 1, unreadable ones 2, so a UTC
// stamp comes before a local one even when its moment is older. Within a rank the later moment
// comes first. Equal moments fall back to the text in descending order, which puts "<stamp>-2"
// ahead of "<stamp>".
bool compareReadings(const QString& a, const StampReading& ra, const QString& b, const StampReading& rb)
{
    auto rank = [](const StampReading& r) { return !r.moment ? 2 : (r.isUTC ? 0 : 1); };
    if (rank(ra) != rank(rb))
        return rank(ra) < rank(rb);
    if (ra.moment && rb.moment && *ra.moment != *rb.moment)
        return *ra.moment > *rb.moment;
    return a > b;
}

QStringList sortNewestFirst(const QStringList& stamps, const QTimeZone& zone)
{
    // The stamps are read once up front, so the many comparisons of the sort do not parse the same
    // text again.
    std::vector<std::pair<QString, StampReading>> read;
    read.reserve(static_cast<size_t>(stamps.size()));
    for (const QString& stamp : stamps)
        read.emplace_back(stamp, readStamp(stamp, zone));
    std::stable_sort(read.begin(), read.end(), [](const auto& x, const auto& y) {
        return compareReadings(x.first, x.second, y.first, y.second);
    });
    QStringList sorted;
    sorted.reserve(stamps.size());
    for (const auto& entry : read)
        sorted.append(entry.first);
    return sorted;
}

// ---- Families, backup sets and archives

const QStringList& defaultNameSuffixes()
{
    static const QStringList suffixes = {QString(), QStringLiteral(".primary")};
    return suffixes;
}

// Gives the base name or the first free one from "-2" to "-1000", and none when all are taken. A
// name counts as taken if any family member stands under it in any of the folders, with any of the
// name suffixes. With the two default suffixes and four members, that is up to eight paths per
// folder for one candidate.
std::optional<QString> uniqueName(const QString& base, const QStringList& folders, const QStringList& nameSuffixes,
                                  const FileManager& files)
{
    auto taken = [&](const QString& candidate) {
        for (const QString& folder : folders) {
            for (const QString& nameSuffix : nameSuffixes) {
                for (const QString& member : memberSuffixesMainFirst()) {
                    if (files.fileExists(join(folder, candidate + nameSuffix + member)))
                        return true;
                }
            }
        }
        return false;
    };
    if (!taken(base))
        return base;
    for (int counter = 2; counter <= 1000; ++counter) {
        const QString candidate = base + QLatin1Char('-') + QString::number(counter);
        if (!taken(candidate))
            return candidate;
    }
    return std::nullopt;
}

// Moves the members that exist, and puts back those already moved if one fails. With a parking
// place, whatever stands at the destination is parked first, and if that fails the source is not
// touched. parkSideCopy calls back into this method without a parking place, so the nesting ends
// there.
bool moveFamily(const QString& source, const QString& destination, const std::optional<ParkingPlace>& parking,
                bool mainFirst, FileManager& files)
{
    if (parking) {
        const Parking parked = parkSideCopy(destination, parking->directory, parking->family, parking->stamp, files);
        if (!parked.moved) {
            logger().error("could not clear %{public}s before moving a set onto it", fileName(destination));
            return false;
        }
    }
    std::vector<PerformedCopy> moved;
    // The order decides what an interruption leaves at the destination: main first can leave a
    // main file without its logs, main last can leave logs without a main file.
    for (const QString& suffix : mainFirst ? memberSuffixesMainFirst() : memberSuffixesMainLast()) {
        const QString from = source + suffix;
        const QString to = destination + suffix;
        if (!files.fileExists(from))
            continue;
        try {
            // Whatever stands at the destination stays: the move fails instead of replacing it.
            files.moveItem(from, to);
            if (!files.fileExists(to))
                throw FileError(QStringLiteral("“%1” was not there after the move").arg(fileName(to)));
            moved.push_back({from, to});
        } catch (const FileError& error) {
            logger().error("could not move %{public}s: %{public}s", fileName(from), error.description());
            putBack(moved, files);
            return false;
        }
    }
    // Checked on disk once more: a member that appeared at the source during the move makes the
    // result false, though the moved files stay at the destination. A source with no members at
    // all gives true.
    return !anyMemberExists(source, files);
}

// Copies the family into the backups folder under one new stamp. The result has a stamp only when
// the whole set was made; a missing file, a folder that cannot be created, no free name or a
// failed copy gives an empty set. familyName files the set under another name than that of the
// source.
BackupSet makeBackupSet(const QString& file, const QString& backupsFolder, Date moment,
                        const std::optional<QString>& familyName, FileManager& files)
{
    if (!files.fileExists(file))
        return {};
    try {
        files.createDirectory(backupsFolder);
    } catch (const FileError& error) {
        logger().error("could not create backups dir: %{public}s", error.description());
        return {};
    }
    const QString family = familyName.value_or(fileName(file));
    const QString base = timestampString(moment);
    // One existing member is enough to make a stamp taken, even a log without a main file.
    // Otherwise the new main file could end up beside the log of another set.
    auto taken = [&](const QString& stamp) {
        return std::any_of(memberSuffixesMainFirst().begin(), memberSuffixesMainFirst().end(), [&](const QString& s) {
            return files.fileExists(join(backupsFolder, setFileName(family, s, stamp)));
        });
    };
    std::optional<QString> stamp;
    if (!taken(base)) {
        stamp = base;
    } else {
        for (int counter = 2; counter <= 1000 && !stamp; ++counter) {
            const QString candidate = base + QLatin1Char('-') + QString::number(counter);
            if (!taken(candidate))
                stamp = candidate;
        }
    }
    if (!stamp) {
        logger().error("no free backup set name for %{public}s at %{public}s", family, base);
        return {};
    }

    BackupSet set;
    // The main file is what makes a set count: it is copied under a hidden name and renamed into
    // place, so that a copy cut short (a crash, a kill, the power) never stands as a set beside the
    // whole ones. What such a copy left is removed by the next one.
    const QString partialMain = join(backupsFolder, QLatin1Char('.') + family + QStringLiteral(".partial"));
    // The main file is copied last, so once it stands under its final name the logs of its set are
    // already there.
    for (const QString& suffix : memberSuffixesMainLast()) {
        const QString source = file + suffix;
        if (!files.fileExists(source))
            continue;
        const QString destination = join(backupsFolder, setFileName(family, suffix, *stamp));
        const bool main = suffix.isEmpty();
        try {
            if (!main) {
                files.copyItem(source, destination);
            } else {
                if (files.fileExists(partialMain))
                    files.removeItem(partialMain);
                files.copyItem(source, partialMain);
                try {
                    files.moveItem(partialMain, destination);
                } catch (const FileError&) {
                    try {
                        files.removeItem(partialMain);
                    } catch (const FileError&) {
                    }
                    // Passed on to the outer handler, which logs the failure and removes the logs
                    // already copied for this set.
                    throw;
                }
            }
            set.copies.push_back({source, destination});
        } catch (const FileError& error) {
            logger().error("backup copy failed for %{public}s: %{public}s", fileName(file) + suffix,
                           error.description());
            discardCopies(set.copies, files);
            return {};
        }
    }
    set.stamp = stamp;
    return set;
}

// Stamps seen only on a companion are included, so a stamp in the result does not prove that the
// set has a main file. A folder that cannot be listed gives the same empty result as one without
// sets.
QSet<QString> backupSetStamps(const QString& family, const QString& folder, const FileManager& files)
{
    QSet<QString> stamps;
    const auto names = listFolder(folder, files);
    if (!names)
        return stamps;
    for (const QString& name : *names) {
        if (auto stamp = setEntryStamp(family, name))
            stamps.insert(*stamp);
    }
    return stamps;
}

void removeBackupSet(const QString& family, const QString& stamp, const QString& folder, FileManager& files)
{
    // The main file goes first: if the removal stops partway, what remains is logs without a main
    // file, which restoreSet refuses to use as a set.
    for (const QString& suffix : memberSuffixesMainFirst()) {
        const QString path = join(folder, setFileName(family, suffix, stamp));
        if (!files.fileExists(path))
            continue;
        try {
            files.removeItem(path);
        } catch (const FileError& error) {
            logger().error("could not remove %{public}s: %{public}s", fileName(path), error.description());
        }
    }
}

// Removes sets beyond the newest keepCount and sets whose main file proved to be no database,
// except the protected stamps. One more set may be spared because it is whole. knownWhole names
// sets already proved so, which saves reading them again.
void pruneBackupSets(const QString& family, const QString& folder, int keepCount, const QSet<QString>& protectedStamps,
                     const QTimeZone& zone, FileManager& files, const QSet<QString>& knownWhole)
{
    const auto names = listFolder(folder, files);
    if (!names)
        return;
    QSet<QString> stamps;
    for (const QString& name : *names) {
        if (auto stamp = setEntryStamp(family, name))
            stamps.insert(*stamp);
    }
    QStringList valid;
    QSet<QString> doomed;
    for (const QString& stamp : stamps) {
        const QString main = join(folder, setFileName(family, QString(), stamp));
        // A stamp with companions but no main file is neither counted nor doomed, so its files
        // stay.
        if (!files.fileExists(main))
            continue;
        switch (checkSQLiteFile(main, files)) {
        case SQLiteCheck::database:
            valid.append(stamp);
            break;
        case SQLiteCheck::notSQLite:
            doomed.insert(stamp);
            break;
        case SQLiteCheck::unreadable:
            // Only a file that was read and proved not to be a database is judged; this one may be fine.
            logger().error("could not read %{public}s to check it; keeping its backup set", fileName(main));
            break;
        }
    }
    const QStringList newestFirst = sortNewestFirst(valid, zone);
    // With keepCount 3 and five valid sets, the entries at 3 and 4 are doomed. A negative count is
    // treated as 0, which dooms them all before the exceptions below.
    for (qsizetype i = std::max(keepCount, 0); i < newestFirst.size(); ++i)
        doomed.insert(newestFirst[i]);
    doomed.subtract(protectedStamps);
    // Newer sets may all be copies of a store that went bad inside: the newest set that is whole
    // stays, wherever it stands. Nothing is checked while no header-valid set is to go.
    const bool validDoomed =
        std::any_of(newestFirst.begin(), newestFirst.end(), [&](const QString& stamp) { return doomed.contains(stamp); });
    if (validDoomed) {
        // Stops at the first whole set, counted from the newest. If that one is not doomed,
        // nothing changes. If sets 0 to 3 fail the check and set 4 is clean, set 4 is spared and
        // set 3 still goes, which leaves 0, 1, 2 and 4.
        for (const QString& stamp : newestFirst) {
            const QString main = join(folder, setFileName(family, QString(), stamp));
            if (knownWhole.contains(stamp) || quickCheck(main, QuickCheckReads::fileAlone).verdict == QuickCheck::clean) {
                doomed.remove(stamp);
                break;
            }
        }
    }
    if (doomed.isEmpty())
        return;
    // Works through the listing taken at the start, so files added since then are not considered.
    // Companions go with their main file because they carry the same stamp.
    for (const QString& name : *names) {
        const auto stamp = setEntryStamp(family, name);
        if (!stamp || !doomed.contains(*stamp))
            continue;
        try {
            files.removeItem(join(folder, name));
        } catch (const FileError&) {
        }
    }
}

// Renames a set within its folder to "<family>.corrupt.<stamp>", which drops the ".bak" ending.
// From then on setEntryStamp no longer sees it as a backup set, and pruneArchives takes care of
// it. None means there was no main file or no free name, or a move failed and the earlier ones
// were undone.
std::optional<QString> archiveCorruptSet(const QString& family, const QString& stamp, const QString& folder,
                                         FileManager& files)
{
    if (!files.fileExists(join(folder, setFileName(family, QString(), stamp))))
        return std::nullopt;
    const std::optional<QString> archive =
        uniqueName(family + QStringLiteral(".corrupt.") + stamp, QStringList{folder}, files);
    if (!archive) {
        logger().error("no free archive name for the set %{public}s", stamp);
        return std::nullopt;
    }
    std::vector<PerformedCopy> moved;
    for (const QString& suffix : memberSuffixesMainFirst()) {
        const QString from = join(folder, setFileName(family, suffix, stamp));
        if (!files.fileExists(from))
            continue;
        const QString to = join(folder, *archive + suffix);
        try {
            files.moveItem(from, to);
            moved.push_back({from, to});
        } catch (const FileError& error) {
            logger().error("could not archive %{public}s: %{public}s", fileName(from), error.description());
            putBack(moved, files);
            return std::nullopt;
        }
    }
    return archive;
}

// Gives the stamp of an archived file, or empty text when the name is no archive of the family.
// "<family>.corrupt.S.primary-wal" loses its prefix, then "-wal", then the eight characters of
// ".primary", and S remains. A counter such as "-2" stays in the result and counts as a separate
// archive.
QString archiveStamp(const QString& family, const QString& name)
{
    const QString prefix = family + QStringLiteral(".corrupt.");
    if (!name.startsWith(prefix))
        return {};
    QString rest = withoutLogSuffix(name.mid(prefix.size()));
    if (rest.endsWith(QStringLiteral(".primary")))
        rest.chop(8);
    return rest;
}

void pruneArchives(const QString& family, const QString& folder, int keepCount, const QSet<QString>& protectedStamps,
                   const QTimeZone& zone, FileManager& files)
{
    const auto names = listFolder(folder, files);
    if (!names)
        return;
    QStringList entries;
    QStringList stamps;
    for (const QString& name : *names) {
        const QString stamp = archiveStamp(family, name);
        // Stores that promoteSideCopy replaced are left out altogether: they neither use up a
        // place in keepCount nor get removed here.
        if (stamp.isEmpty() || isReplacedPrimaryArchive(name))
            continue;
        entries.append(name);
        if (!stamps.contains(stamp))
            stamps.append(stamp);
    }
    const QStringList newestFirst = sortNewestFirst(stamps, zone);
    if (newestFirst.size() <= keepCount)
        return;
    QSet<QString> doomed;
    for (qsizetype i = std::max(keepCount, 0); i < newestFirst.size(); ++i)
        doomed.insert(newestFirst[i]);
    doomed.subtract(protectedStamps);
    // The stamp is worked out again for each file, so the main file and the logs of an archive go
    // together.
    for (const QString& name : entries) {
        if (!doomed.contains(archiveStamp(family, name)))
            continue;
        try {
            files.removeItem(join(folder, name));
        } catch (const FileError&) {
        }
    }
}

// ---- Side copy, markers, restore and promotion

bool sideStoreIsLive(const QString& sidePath, const DefaultsStore& defaults, const FileManager& files)
{
    // Either sign is enough. The preference covers the case in which the marker file could not be
    // written.
    if (files.fileExists(liveMarkerPath(sidePath)))
        return true;
    return defaults.boolean(QString::fromLatin1(kSideStoreIsLiveKey));
}

bool markSideStoreLive(const QString& sidePath, DefaultsStore& defaults, FileManager& files)
{
    // The preference is set before the file is tried, so when writing the marker fails and false
    // is returned, sideStoreIsLive still answers true.
    defaults.setBool(QString::fromLatin1(kSideStoreIsLiveKey), true);
    try {
        files.createDirectory(folderOf(sidePath));
        files.writeAtomically(liveMarkerPath(sidePath), QByteArray());
    } catch (const FileError& error) {
        logger().error("could not write the live-store marker file, falling back to the stored preference: %{public}s",
                       error.description());
        return false;
    }
    return true;
}

void clearLiveMarker(const QString& sidePath, DefaultsStore& defaults, FileManager& files)
{
    // Both signs have to go, because sideStoreIsLive accepts either one.
    defaults.remove(QString::fromLatin1(kSideStoreIsLiveKey));
    const QString marker = liveMarkerPath(sidePath);
    if (!files.fileExists(marker))
        return;
    try {
        files.removeItem(marker);
    } catch (const FileError& error) {
        logger().error("could not clear the live-store marker: %{public}s", error.description());
    }
}

// The file is empty, as its presence alone carries the meaning. It is written before the first
// copy of a restore and removed once the main file is in place or the copies are discarded, so one
// found later points to a restore that was cut short.
bool markRestoring(const QString& sidePath, FileManager& files)
{
    try {
        files.createDirectory(folderOf(sidePath));
        files.writeAtomically(restoreMarkerPath(sidePath), QByteArray());
    } catch (const FileError& error) {
        logger().error("could not write the restore-in-progress marker: %{public}s", error.description());
        return false;
    }
    return true;
}

void clearRestoringMarker(const QString& sidePath, FileManager& files)
{
    const QString marker = restoreMarkerPath(sidePath);
    if (!files.fileExists(marker))
        return;
    try {
        files.removeItem(marker);
    } catch (const FileError& error) {
        logger().error("could not clear the restore-in-progress marker: %{public}s", error.description());
    }
}

bool restoreMarkerExists(const QString& sidePath, const FileManager& files)
{
    return files.fileExists(restoreMarkerPath(sidePath));
}

Parking parkSideCopy(const QString& path, const QString& backupsFolder, const QString& word, const QString& stamp,
                     FileManager& files)
{
    if (!anyMemberExists(path, files))
        return {true, std::nullopt};
    try {
        files.createDirectory(backupsFolder);
    } catch (const FileError& error) {
        logger().error("could not create backups dir: %{public}s", error.description());
        return {false, std::nullopt};
    }
    const std::optional<QString> name =
        uniqueName(fileName(path) + QLatin1Char('.') + word + QLatin1Char('.') + stamp, QStringList{backupsFolder}, files);
    if (!name) {
        logger().error("could not park the side copy at %{public}s", fileName(path));
        return {false, std::nullopt};
    }
    const QString destination = join(backupsFolder, *name);
    const bool moved = moveFamily(path, destination, std::nullopt, true, files);
    if (!moved)
        logger().error("could not park the side copy at %{public}s", fileName(path));
    // The place is given only when a main file arrived. If just stray logs were parked, the move
    // can succeed and still have no place to report.
    return {moved, files.fileExists(destination) ? std::optional<QString>(destination) : std::nullopt};
}

// Copies a backup set to the side path and gives that path, or none with the copies taken off
// again. The set itself stays in the backups folder. What stood at the side path is parked as
// "orphan" first; if it cannot be moved, nothing is copied over it.
std::optional<QString> restoreSet(const QString& family, const QString& stamp, const QString& backupsFolder,
                                  const QString& sidePath, FileManager& files)
{
    try {
        // A failure here needs no handling of its own: without the folder the copies below fail,
        // and that is logged and undone.
        files.createDirectory(folderOf(sidePath));
    } catch (const FileError&) {
    }
    if (anyMemberExists(sidePath, files)) {
        if (!parkSideCopy(sidePath, backupsFolder, QStringLiteral("orphan"), stamp, files).moved) {
            logger().error("could not move what was at the side path out of the way; not restoring over it");
            return std::nullopt;
        }
    }
    markRestoring(sidePath, files);
    std::vector<PerformedCopy> copies;
    // The main file comes last, so while it is missing from the side path the restore is known to
    // be incomplete.
    for (const QString& suffix : memberSuffixesMainLast()) {
        const QString source = join(backupsFolder, setFileName(family, suffix, stamp));
        if (!files.fileExists(source))
            continue;
        try {
            files.copyItem(source, sidePath + suffix);
            copies.push_back({source, sidePath + suffix});
        } catch (const FileError& error) {
            logger().error("restore copy failed for %{public}s: %{public}s", fileName(source), error.description());
            discardRestoreCopies(copies, sidePath, files);
            return std::nullopt;
        }
    }
    // A set that lost its main file copies only logs and raises no error. This test catches it,
    // and the logs are removed so that they cannot attach to a later main file.
    if (files.fileExists(sidePath)) {
        clearRestoringMarker(sidePath, files);
        return sidePath;
    }
    logger().error("backup set %{public}s has no main file; taking its logs back off the side path", stamp);
    discardRestoreCopies(copies, sidePath, files);
    return std::nullopt;
}

// Empties the side path, provided the set it was copied from still has its main file, since
// otherwise the side copy could be the last one left. A member that will not go is logged and the
// rest are still tried.
bool clearSidePath(const QString& family, const QString& stamp, const QString& backupsFolder, const QString& sidePath,
                   FileManager& files)
{
    // Only a copy whose source is still there may be removed.
    if (!files.fileExists(join(backupsFolder, setFileName(family, QString(), stamp)))) {
        logger().error("the set %{public}s was restored from is no longer there; keeping what is at the side path",
                       stamp);
        return false;
    }
    for (const QString& suffix : memberSuffixesMainFirst()) {
        const QString member = sidePath + suffix;
        if (!files.fileExists(member))
            continue;
        try {
            files.removeItem(member);
        } catch (const FileError& error) {
            logger().error("could not clear %{public}s off the side path: %{public}s", fileName(member),
                           error.description());
        }
    }
    // Judged by what is left on disk, not by whether the removals reported errors.
    return !anyMemberExists(sidePath, files);
}

// Puts the side copy in the primary's place and archives the old primary as
// "<primary>.corrupt.<stamp>.primary". The side copy must first become a single self-contained
// file, since only its main file is moved. Up to the archiving step a refusal leaves the primary
// untouched; after it, a failure moves the primary's logs back.
bool promoteSideCopy(const QString& sidePath, const QString& primaryPath, const QString& archiveFolder,
                     const QString& stamp, FileManager& files)
{
    if (!files.fileExists(sidePath))
        return false;
    try {
        files.createDirectory(archiveFolder);
    } catch (const FileError& error) {
        logger().error("could not create archive dir: %{public}s", error.description());
        return false;
    }
    // Tested before the checkpoint opens the file: a rollback journal with content means a
    // transaction was cut off, and SQLite would act on it when it next reads the database.
    if (!companionIsEmpty(sidePath, QStringLiteral("-journal"), files)) {
        logger().error("side store has a rollback journal; not promoting a half-written database");
        return false;
    }
    if (!checkpointWAL(sidePath)) {
        logger().error("side store's write-ahead log would not fold in; not promoting");
        return false;
    }
    // The "-shm" is not tested because it only indexes the log and holds no data of its own.
    for (const char* suffix : {"-wal", "-journal"}) {
        if (!companionIsEmpty(sidePath, suffix, files)) {
            logger().error("side store still has a %{public}s after checkpointing; not promoting", suffix);
            return false;
        }
    }
    // The side copy's log is folded in and empty; its companions carry nothing now.
    for (const QString& suffix : kLogSuffixes) {
        if (!files.fileExists(sidePath + suffix))
            continue;
        try {
            files.removeItem(sidePath + suffix);
        } catch (const FileError&) {
        }
    }
    const QString primaryFolder = folderOf(primaryPath);
    // The name must be free in both folders: the replaced file first gets it beside the primary
    // and is then moved with the same name into the archive folder.
    const std::optional<QString> archive =
        uniqueName(fileName(primaryPath) + QStringLiteral(".corrupt.") + stamp, QStringList{archiveFolder, primaryFolder},
                   QStringList{QStringLiteral(".primary")}, files);
    if (!archive) {
        logger().error("no free archive name for the replaced primary at %{public}s", stamp);
        return false;
    }
    const QString archiveName = *archive + QStringLiteral(".primary");

    // The primary's logs leave first: left beside the new main file they would be replayed into it.
    std::vector<PerformedCopy> moved;
    for (const QString& suffix : kLogSuffixes) {
        const QString from = primaryPath + suffix;
        if (!files.fileExists(from))
            continue;
        const QString to = join(archiveFolder, archiveName + suffix);
        try {
            files.moveItem(from, to);
            moved.push_back({from, to});
        } catch (const FileError& error) {
            logger().error("could not archive %{public}s: %{public}s", fileName(from), error.description());
            putBack(moved, files);
            return false;
        }
    }
    try {
        files.replaceItem(primaryPath, sidePath, archiveName);
    } catch (const FileError& error) {
        logger().error("promotion replace failed: %{public}s", error.description());
        // The old main file is expected to be still in place, and its log may hold commits that it
        // lacks, so the logs must return to it.
        putBack(moved, files);
        return false;
    }
    if (!files.fileExists(primaryPath)) {
        logger().error("promotion replace left no file at the primary path");
        putBack(moved, files);
        return false;
    }
    const QString keptPrimary = join(primaryFolder, archiveName);
    // By now the promotion has succeeded. If the old store cannot be moved into the archive
    // folder, it stays beside the primary under its archive name, and the result is still true.
    if (files.fileExists(keptPrimary)) {
        try {
            files.moveItem(keptPrimary, join(archiveFolder, archiveName));
        } catch (const FileError& error) {
            logger().error("could not file the corrupt store under Backups: %{public}s", error.description());
        }
    }
    return true;
}

// ---- Damage of a store found at launch

std::optional<DamageReport> setAsideDamagedFile(const QString& path, const QString& backupsFolder, Date moment,
                                                 const QTimeZone& zone, FileManager& files)
{
    // None means there is nothing to report: the file is missing, could not be judged, or was not
    // found damaged. Only a definite finding leads to the file being moved.
    if (!files.fileExists(path))
        return std::nullopt;
    DamageReport report;
    report.fileName = fileName(path);
    switch (checkSQLiteFile(path, files)) {
    case SQLiteCheck::unreadable:
        return std::nullopt;
    case SQLiteCheck::notSQLite:
        report.detail = QStringLiteral("not a SQLite database");
        break;
    case SQLiteCheck::database: {
        // Checked with its log, because recent commits may still be in there and the store is used
        // with them.
        const QuickCheckReport check = quickCheck(path, QuickCheckReads::withLog);
        if (check.verdict != QuickCheck::damaged)
            return std::nullopt;
        report.detail = check.detail;
        break;
    }
    }
    logger().error("%{public}s is damaged (%{public}s); setting it aside", report.fileName, report.detail);
    const QString stamp = timestampString(moment);
    // The word "corrupt" gives the name the form archiveStamp recognizes, so pruneArchives for
    // this file name counts the parked file among its archives.
    const Parking parked = parkSideCopy(path, backupsFolder, QStringLiteral("corrupt"), stamp, files);
    if (parked.moved)
        report.keptAt = parked.place;
    if (!report.keptAt) {
        // Never written over: the store stays away from the file this launch.
        logger().error("could not set %{public}s aside; leaving it where it is", report.fileName);
        return report;
    }
    // Goes from the newest set to the oldest and takes the first that is clean and can be copied
    // back. Sets that cannot be read are passed over like damaged ones, and a failed restore moves
    // on to the next older set. When none works, the report has no restoredStamp and the path
    // stays empty.
    for (const QString& candidate : sortNewestFirst(backupSetStamps(report.fileName, backupsFolder, files).values(), zone)) {
        if (quickCheck(join(backupsFolder, setFileName(report.fileName, QString(), candidate)), QuickCheckReads::fileAlone).verdict
            != QuickCheck::clean)
            continue;
        if (restoreSet(report.fileName, candidate, backupsFolder, path, files)) {
            report.restoredStamp = candidate;
            logger().notice("%{public}s restored from backup set %{public}s", report.fileName, candidate);
            break;
        }
    }
    return report;
}

// Builds one message from the file name, the outcome and where the damaged file is. "what" should
// be a capitalized plural, as it begins two of the outcomes.
QString damageNotice(const DamageReport& report, const QString& what)
{
    const QString kept = report.keptAt ? QStringLiteral("The damaged file is kept in Backups as %1.").arg(fileName(*report.keptAt))
                                       : QStringLiteral("The damaged file was left where it is.");
    QString outcome;
    // The three outcomes follow the steps of setAsideDamagedFile: not moved away, so not usable;
    // moved and restored from a set; moved with no usable set, so the data starts empty. In the
    // last one "what" stands inside the sentence and is put in lower case: "Saved plans" becomes
    // "so saved plans start empty".
    if (!report.keptAt && !report.restoredStamp)
        outcome = QStringLiteral("%1 are unavailable until it is repaired.").arg(what);
    else if (report.restoredStamp)
        outcome = QStringLiteral("%1 were restored from the last good backup.").arg(what);
    else
        outcome = QStringLiteral("No good backup was found, so %1 start empty.").arg(what.toLower());
    return QStringLiteral("%1 was damaged. %2 %3").arg(report.fileName, outcome, kept);
}

}  // namespace mirn::StoreBackup
