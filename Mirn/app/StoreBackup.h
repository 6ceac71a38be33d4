#pragma once

#include "platform/Date.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <optional>
#include <vector>

namespace mirn::platform {
class DefaultsStore;
class FileManager;
class Logger;
}  // namespace mirn::platform

// File operations that let a SQLite-backed store survive damage: the store as a family of files
// (main file plus "-wal", "-shm", "-journal"), timestamped backup sets in a Backups folder, corrupt
// archives, the side copy with its markers, restore and promotion. Used by the object store's launch
// and by the practices store for its own database.
//
// Nothing here throws or deletes a file that is the only place some data lives: every failure is
// logged at error level under "StoreBackup" and shows in the result, and a multi-file step that
// fails half way is put back, last move first.
namespace mirn::StoreBackup {

using platform::DefaultsStore;
using platform::FileManager;

inline constexpr qint64 kMinimumSQLiteSize = 4096;
// "SQLite format 3" and a zero byte: the first 16 bytes of every SQLite database file.
const QByteArray& sqliteHeader();
const platform::Logger& logger();

// The defaults Bool that stands in for the live marker file when that cannot be written.
inline constexpr const char* kSideStoreIsLiveKey = "mirnSideStoreIsLive";

// Member suffixes of a family: the main file is the path itself ("").
const QStringList& memberSuffixesMainFirst();  // "", "-wal", "-shm", "-journal"
const QStringList& memberSuffixesMainLast();   // "-wal", "-shm", "-journal", ""
bool anyMemberExists(const QString& path, const FileManager& files);

// ---- SQLite file checks

enum class SQLiteCheck {
    database,    // at least 4096 bytes and starts with the SQLite header
    notSQLite,   // read, and too short or with another header
    unreadable,  // its size or its first bytes could not be read (or it is missing)
};

std::optional<qint64> fileSize(const QString& path, const FileManager& files);
SQLiteCheck checkSQLiteFile(const QString& path, const FileManager& files);
bool isSQLiteFile(const QString& path, const FileManager& files);
// Whether main path + suffix is absent or empty; false (and logged) when its size cannot be read.
bool companionIsEmpty(const QString& mainPath, const QString& suffix, const FileManager& files);
// Folds the write-ahead log back into the main file on a connection of its own.
bool checkpointWAL(const QString& mainPath);

// SQLite's quick check of the pages inside a file whose header is whole.
enum class QuickCheck {
    clean,       // "ok"
    damaged,     // the check found a fault, or SQLite called the file malformed or no database
    unreadable,  // no verdict: the file could not be opened or read this moment (busy, I/O, a hot journal)
};
// Which files the check reads besides the main file.
enum class QuickCheckReads {
    withLog,   // the main file with its write-ahead log; may leave an empty "-wal" and "-shm" beside it
    fileAlone, // the main file by itself, creating nothing beside it (a backup set in the Backups folder)
};
struct QuickCheckReport {
    QuickCheck verdict = QuickCheck::unreadable;
    QString detail;  // SQLite's first lines about the fault, or its error text
};
// Read-only: the file, its log and its modification time stay as they were. Logs nothing.
QuickCheckReport quickCheck(const QString& path, QuickCheckReads reads = QuickCheckReads::withLog);

// ---- Stamps

struct StampReading {
    std::optional<platform::Date> moment;
    bool isUTC = false;
    bool operator==(const StampReading&) const = default;
};

// "yyyyMMdd-HHmmss-SSS'Z'" in UTC, e.g. 20250102-030405-006Z.
QString timestampString(platform::Date moment);
// The exact stamp shape; without the trailing "Z" the text is local time of `zone`.
std::optional<StampReading> parseStamp(const QString& text, const QTimeZone& zone);
// parseStamp, or parseStamp of the text without a trailing "-<digits>" counter, or the unreadable reading.
StampReading readStamp(const QString& text, const QTimeZone& zone);
// Whether stamp a (read as ra) comes before stamp b (read as rb) newest first: UTC stamps, then local
// ones, then unreadable texts; later moments first; then the greater text first.
bool compareReadings(const QString& a, const StampReading& ra, const QString& b, const StampReading& rb);
QStringList sortNewestFirst(const QStringList& stamps, const QTimeZone& zone);

// ---- Families, backup sets and archives

struct PerformedCopy {
    QString source;
    QString destination;
    bool operator==(const PerformedCopy&) const = default;
};

// Where moveFamily parks what stands at its destination: `family` is the middle word of the name.
struct ParkingPlace {
    QString directory;
    QString stamp;
    QString family;
};

const QStringList& defaultNameSuffixes();  // "", ".primary"
// `base`, or base-2 ... base-1000: the first name that no folder holds with any name suffix and member
// suffix appended. None when all of them are taken.
std::optional<QString> uniqueName(const QString& base, const QStringList& folders, const QStringList& nameSuffixes,
                                  const FileManager& files);
inline std::optional<QString> uniqueName(const QString& base, const QStringList& folders, const FileManager& files)
{
    return uniqueName(base, folders, defaultNameSuffixes(), files);
}

// Moves every member of the family at `source` to `destination`. Never replaces anything that is at
// the destination; a failure puts back what was moved. True when nothing of the family is left at
// the source.
bool moveFamily(const QString& source, const QString& destination, const std::optional<ParkingPlace>& parking,
                bool mainFirst, FileManager& files);

struct BackupSet {
    std::vector<PerformedCopy> copies;  // in the order made, the main file last
    std::optional<QString> stamp;       // none when no set was made
};

// Copies the family of `file` into `backupsFolder` as the set <family><suffix>.<stamp>.bak.
BackupSet makeBackupSet(const QString& file, const QString& backupsFolder, platform::Date moment,
                        const std::optional<QString>& familyName, FileManager& files);
QSet<QString> backupSetStamps(const QString& family, const QString& folder, const FileManager& files);
void removeBackupSet(const QString& family, const QString& stamp, const QString& folder, FileManager& files);
// Keeps the `keepCount` newest sets whose main file is a SQLite file, the newest set whose main file
// passes the quick check, and every protected stamp; removes older sets and sets whose main file was
// read and is not a SQLite file. `knownWhole` names sets whose main file the caller has just seen pass
// the quick check (a copy of a store checked whole this launch): they are not read again for it.
void pruneBackupSets(const QString& family, const QString& folder, int keepCount, const QSet<QString>& protectedStamps,
                     const QTimeZone& zone, FileManager& files, const QSet<QString>& knownWhole = {});
// Renames the set to <family>.corrupt.<stamp>[-n]<suffix>; gives that archive name.
std::optional<QString> archiveCorruptSet(const QString& family, const QString& stamp, const QString& folder,
                                         FileManager& files);
// Keeps the `keepCount` newest corrupt-set archives and the protected ones; replaced-primary archives stay.
void pruneArchives(const QString& family, const QString& folder, int keepCount, const QSet<QString>& protectedStamps,
                   const QTimeZone& zone, FileManager& files);
// The archive stamp of an entry name of `family`, or an empty text when the name is no archive.
QString archiveStamp(const QString& family, const QString& name);

// ---- Side copy, markers, restore and promotion

// Live marker: <side path>.live, with the defaults Bool as fallback.
bool sideStoreIsLive(const QString& sidePath, const DefaultsStore& defaults, const FileManager& files);
bool markSideStoreLive(const QString& sidePath, DefaultsStore& defaults, FileManager& files);
void clearLiveMarker(const QString& sidePath, DefaultsStore& defaults, FileManager& files);
// Restore marker: <side path>.restoring.
bool markRestoring(const QString& sidePath, FileManager& files);
void clearRestoringMarker(const QString& sidePath, FileManager& files);
bool restoreMarkerExists(const QString& sidePath, const FileManager& files);

struct Parking {
    bool moved = false;            // nothing of the family is left at the path
    std::optional<QString> place;  // the parked main file, when one was moved
};

// Moves the family at `path` into the Backups folder as <file name>.<word>.<stamp>[-n].
Parking parkSideCopy(const QString& path, const QString& backupsFolder, const QString& word, const QString& stamp,
                     FileManager& files);
// Copies the set onto the side path (parking what was there as "orphan"); gives the side path.
std::optional<QString> restoreSet(const QString& family, const QString& stamp, const QString& backupsFolder,
                                  const QString& sidePath, FileManager& files);
// Removes a restored copy from the side path, only while the set it came from still exists.
bool clearSidePath(const QString& family, const QString& stamp, const QString& backupsFolder, const QString& sidePath,
                   FileManager& files);
// Puts the side copy (its log folded in) at the primary path; the replaced primary family is filed in
// the archive folder as <primary name>.corrupt.<stamp>[-n].primary<suffix>.
bool promoteSideCopy(const QString& sidePath, const QString& primaryPath, const QString& archiveFolder,
                     const QString& stamp, FileManager& files);

// ---- Damage of a store found at launch

// What a launch found wrong with a store's file and what it did about it.
struct DamageReport {
    QString fileName;                      // the store's file, e.g. "habits.sqlite"
    QString detail;                        // what the check said
    std::optional<QString> keptAt;         // the damaged file, set aside; none: it could not be moved, and
                                           // then the store must leave it alone this launch
    std::optional<QString> restoredStamp;  // the backup set put in its place; none: the store starts empty
};
// Checks a store's file before it is opened. One that is not a SQLite database or whose pages fail the
// quick check is moved (never copied, so once) into the Backups folder as <file>.corrupt.<stamp>, pruned
// with the other archives, and the newest backup set that passes the check takes its place. A file
// that cannot be read this moment, like one that is missing or whole, is left alone: none.
std::optional<DamageReport> setAsideDamagedFile(const QString& path, const QString& backupsFolder, platform::Date moment,
                                                 const QTimeZone& zone, FileManager& files);
// The short text the person is shown about it.
QString damageNotice(const DamageReport& report, const QString& what);

}  // namespace mirn::StoreBackup
