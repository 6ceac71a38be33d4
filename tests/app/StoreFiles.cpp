/*
 * Builds, reads and damages the small store files that the tests work on. writeSQLiteDatabase()
 * makes a real database whose note table holds 'base' and then a marker text, and readMarker()
 * returns the newest row, so one string tells a test which store ended up at a path. Setup that
 * fails throws std::runtime_error, while readMarker() answers with nullopt for a store it cannot
 * read.
 */
#include "StoreFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <stdexcept>

#include <sqlite3.h>

namespace mirn::test {

namespace {

void check(int rc, sqlite3* db, const char* what)
{
    if (rc != SQLITE_OK)
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

void exec(sqlite3* db, const QString& sql)
{
    check(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), db, "exec");
}

}  // namespace

StoreFolder::StoreFolder() : dir_(QDir::tempPath() + QStringLiteral("/mirn-store-XXXXXX"))
{
    if (!dir_.isValid())
        throw std::runtime_error("no temporary folder");
}

// Looks at one level only, subfolders and hidden files included. The sort compares character
// codes, so capitals come first: Backups, then default.store.
QStringList StoreFolder::list(const QString& relative) const
{
    QStringList names = QDir(relative.isEmpty() ? root() : path(relative))
                            .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    names.sort();
    return names;
}

// Goes through all subfolders but records only files, under paths relative to the root, so an
// empty folder makes no difference between two snapshots.
QMap<QString, QByteArray> StoreFolder::snapshot() const
{
    QMap<QString, QByteArray> files;
    QDirIterator it(root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        files.insert(QDir(root()).relativeFilePath(file), readBytes(file));
    }
    return files;
}

// The path must not already hold a note table, or CREATE TABLE fails and this throws. With
// walFrames the marker row ends up only in the -wal file.
void writeSQLiteDatabase(const QString& path, const QString& marker, bool walFrames)
{
    QDir().mkpath(QFileInfo(path).path());
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                          nullptr),
          db, "open");
    exec(db, QStringLiteral("PRAGMA page_size=4096; CREATE TABLE note(x TEXT); INSERT INTO note VALUES('base');"));
    if (walFrames) {
        exec(db, QStringLiteral("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"));
        // The last row stays in the log: closing must not fold it back.
        check(sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr), db, "config");
    }
    sqlite3_stmt* statement = nullptr;
    check(sqlite3_prepare_v2(db, "INSERT INTO note VALUES(?)", -1, &statement, nullptr), db, "prepare");
    const QByteArray text = marker.toUtf8();
    sqlite3_bind_text(statement, 1, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(statement) != SQLITE_DONE)
        throw std::runtime_error("insert failed");
    // With the statement still open, sqlite3_close would return SQLITE_BUSY and check() would
    // throw.
    sqlite3_finalize(statement);
    check(sqlite3_close(db), db, "close");
}

std::optional<QString> readMarker(const QString& path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // A failed open usually still hands out a handle, which has to be closed.
        sqlite3_close(db);
        return std::nullopt;
    }
    std::optional<QString> marker;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT x FROM note ORDER BY rowid DESC LIMIT 1", -1, &statement, nullptr) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW)
        marker = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return marker;
}

void damageTablePage(const QString& path, const QString& table)
{
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr), db, "open");
    // A log is folded in first; otherwise SQLite could read the table's page from there and never
    // meet the damage in the main file.
    check(sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr), db, "checkpoint");
    sqlite3_stmt* statement = nullptr;
    check(sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE name = ?", -1, &statement, nullptr), db,
          "prepare");
    const QByteArray name = table.toUtf8();
    sqlite3_bind_text(statement, 1, name.constData(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    const qint64 rootPage = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : 0;
    const qint64 pageSize = [&] {
        sqlite3_stmt* pragma = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &pragma, nullptr);
        const qint64 size = sqlite3_step(pragma) == SQLITE_ROW ? sqlite3_column_int64(pragma, 0) : 0;
        sqlite3_finalize(pragma);
        return size;
    }();
    sqlite3_finalize(statement);
    check(sqlite3_close(db), db, "close");
    // A rootPage of 0 means that the table was not found, and page 1 carries the file header,
    // which must stay whole.
    if (rootPage < 2 || pageSize <= 0)
        throw std::runtime_error("no table page past the header to damage");
    // Pages count from 1, so root page 2 with 4096-byte pages starts at offset 4096. Overwriting
    // its first 64 bytes ruins the page's own header while the file keeps its size.
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.seek((rootPage - 1) * pageSize)
        || file.write(QByteArray(64, '\xEE')) != 64)
        throw std::runtime_error("cannot damage the test store");
}

// Existing content is replaced, and empty bytes make a zero-length file: write() returns 0, which
// equals the size.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write test file");
}

// A missing file throws, so it cannot be mistaken for an empty one.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read test file");
    return file.readAll();
}

QByteArray sqliteHeaderPadded(qsizetype size)
{
    // The length is given because the header ends in a zero byte, which would otherwise be left
    // out. For 4096, 4080 bytes of 'x' follow; for a size under 16 nothing is appended and left()
    // cuts the header short.
    QByteArray bytes("SQLite format 3\0", 16);
    bytes.append(QByteArray(std::max<qsizetype>(size - 16, 0), 'x'));
    return bytes.left(size);
}

}  // namespace mirn::test
