/*
 * Opens a database file, runs SQL on it through cached prepared statements and reports failures as
 * StoreError. The connection owns the handle and the statements; a SqliteStatement borrows one,
 * binds and steps it, and gives it back reset when destroyed. Binding and stepping errors go to
 * the connection's fail, which reads message and cause from the handle, so no other call may run
 * on the handle in between. Borrowed statements must be gone before close, which finalizes what
 * they point to. syncRefusal and keepsWriteAheadLog need only a path, while holdAlone needs a
 * just-opened connection.
 */
#include "platform/SqliteConnection.h"

#include "platform/Logger.h"
#include "platform/PrivateFiles.h"
#include "platform/RegularFile.h"

#include "platform/StoreError.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace mirn::platform {

namespace {

const Logger& sqliteConnectionLog()
{
    static const Logger logger(QStringLiteral("Store"));
    return logger;
}

}  // namespace

std::optional<QString> SqliteConnection::syncRefusal(const QString& path)
{
    // An in-memory name or a missing file has no disk to ask, which counts as no refusal.
    if (path.isEmpty() || path.startsWith(QLatin1Char(':')) || !QFileInfo(path).isFile())
        return std::nullopt;
    // Immutable: the look takes no lock and makes no companion file.
    const QByteArray uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded() + "?immutable=1";
    sqlite3* db = nullptr;
    std::optional<QString> refusal;
    // A failed open also gives no refusal, as only the sync is judged here. The path is
    // percent-encoded: "a?b.db" goes in as "a%3Fb.db", so its question mark does not start the
    // query.
    if (sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK) {
        sqlite3_file* file = nullptr;
        if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) == SQLITE_OK && file && file->pMethods) {
            // Cleared before the sync and saved right after it, so an older errno is not taken for
            // this failure. If it stays 0, SQLite's own text for rc is used.
            errno = 0;
            const int rc = file->pMethods->xSync(file, SQLITE_SYNC_NORMAL);
            const int error = errno;
            if (rc != SQLITE_OK)
                refusal = error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : QString::fromUtf8(sqlite3_errstr(rc));
        }
    }
    // SQLite can hand out a handle even when the open fails, so it is closed on both paths.
    sqlite3_close_v2(db);
    return refusal;
}

bool SqliteConnection::keepWalIndexInMemory(sqlite3* db)
{
    return sqlite3_exec(db, "PRAGMA locking_mode = EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
}

void SqliteConnection::holdAlone()
{
    execute(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE"));
    execute(QStringLiteral("PRAGMA mmap_size = 0"));
}

bool SqliteConnection::keepsWriteAheadLog(const QString& path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char(':')))
        return false;
    if (QFileInfo::exists(path + QStringLiteral("-wal")))
        return true;
    // Bytes 18 and 19 of the header: the write and read versions of the file format, 2 for WAL. Only a
    // regular file is read (a FIFO would hold the read for ever).
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = file.read(20);
    // A file under 20 bytes, such as a new empty one, counts as not WAL. Versions 1 and 1 give
    // false; a 2 in either byte gives true.
    return header.size() == 20 && (header.at(18) == 2 || header.at(19) == 2);
}

SqliteStatement::SqliteStatement(SqliteConnection* connection, sqlite3_stmt* statement)
    : connection_(connection), statement_(statement)
{
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : connection_(other.connection_), statement_(other.statement_)
{
    // Without this the moved-from object's destructor would reset the statement while the new
    // owner is stepping it.
    other.statement_ = nullptr;
}

SqliteStatement::~SqliteStatement()
{
    if (statement_) {
        // Reset comes first because SQLite refuses new bindings on a statement that is still
        // mid-step. It also ends the statement's read, so a half-read query does not keep its
        // lock.
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
}

void SqliteStatement::bindNull(int index)
{
    if (sqlite3_bind_null(statement_, index) != SQLITE_OK)
        connection_->fail(QStringLiteral("bind"));
}

void SqliteStatement::bind(int index, qint64 value)
{
    if (sqlite3_bind_int64(statement_, index, value) != SQLITE_OK)
        connection_->fail(QStringLiteral("bind"));
}

void SqliteStatement::bind(int index, double value)
{
    if (sqlite3_bind_double(statement_, index, value) != SQLITE_OK)
        connection_->fail(QStringLiteral("bind"));
}

void SqliteStatement::bind(int index, const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which it needs because utf8 dies on return. A
    // null QString is stored as empty text; use bindNull for NULL.
    if (sqlite3_bind_text(statement_, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT)
        != SQLITE_OK)
        connection_->fail(QStringLiteral("bind"));
}

bool SqliteStatement::step()
{
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    connection_->fail(QStringLiteral("step"));
}

void SqliteStatement::run()
{
    while (step()) {
    }
}

bool SqliteStatement::isNull(int column) const
{
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

qint64 SqliteStatement::columnInt64(int column) const
{
    return sqlite3_column_int64(statement_, column);
}

double SqliteStatement::columnDouble(int column) const
{
    return sqlite3_column_double(statement_, column);
}

QString SqliteStatement::columnText(int column) const
{
    // The text is fetched before its size: the first call may convert the value to UTF-8, and the
    // size must be that of the converted bytes. NULL comes back as a null QString, which isNull
    // tells from a stored empty text.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    const int bytes = sqlite3_column_bytes(statement_, column);
    return text ? QString::fromUtf8(text, bytes) : QString();
}

SqliteConnection::SqliteConnection(const QString& path, OpenMode mode) : path_(path)
{
    // NOMUTEX drops SQLite's own lock on the connection, so callers must keep to one thread at a
    // time.
    int flags = SQLITE_OPEN_NOMUTEX;
    QByteArray location = path.toUtf8();
    switch (mode) {
    case OpenMode::readOnly:
        flags |= SQLITE_OPEN_READONLY;
        break;
    case OpenMode::immutable:
        flags |= SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
        location = QUrl::fromLocalFile(path).toEncoded() + "?immutable=1";
        break;
    case OpenMode::readWrite:
        flags |= SQLITE_OPEN_READWRITE;
        break;
    case OpenMode::readWriteCreate:
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        // Made private before SQLite creates it: its journals take the database file's mode.
        if (!path.isEmpty() && !path.startsWith(QLatin1Char(':')))
            PrivateFiles::createFile(path);
        break;
    }
    // SQLite reads a FIFO in a database file's place and waits for ever: such a file is damaged.
    if (!path.isEmpty() && !path.startsWith(QLatin1Char(':'))) {
        if (const std::optional<QString> irregular = RegularFile::irregularDatabaseFile(path))
            throw StoreError(QStringLiteral("cannot open %1: %2").arg(path, RegularFile::notRegularText(*irregular)));
    }
    const int rc = sqlite3_open_v2(location.constData(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        // The message is copied before the handle that holds it is closed. The close is done here
        // because a constructor that throws never reaches the destructor.
        const QString message = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw StoreError(QStringLiteral("cannot open %1: %2").arg(path, message));
    }
    // Makes the error codes finer, such as 1034 for a failed fsync; failureCause masks them back
    // to the primary code.
    sqlite3_extended_result_codes(db_, 1);
    // Another process (a backup or checkpoint) may hold the file for a moment.
    sqlite3_busy_timeout(db_, 2000);
    // An immutable file is opened without a WAL index, so there is none to move into memory.
    if (mode == OpenMode::immutable)
        return;
    if (const std::optional<QString> refusal = syncRefusal(path)) {
        sqliteConnectionLog().error("%{public}s does not sync (%{public}s): its WAL index is kept in memory",
                                    QFileInfo(path).fileName(), *refusal);
        keepWalIndexInMemory(db_);
    }
}

SqliteConnection::~SqliteConnection()
{
    close();
}

void SqliteConnection::close()
{
    // Finalized before the handle closes; sqlite3_close_v2 would otherwise keep the database open
    // until the last statement is gone.
    for (sqlite3_stmt* statement : std::as_const(statements_))
        sqlite3_finalize(statement);
    statements_.clear();
    // Holds the same pointers as statements_, so they are dropped here and not finalized twice.
    keyed_.clear();
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

void SqliteConnection::execute(const QString& sql)
{
    if (!db_)
        throw StoreError(QStringLiteral("the store is closed"));
    char* error = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_exec(db_, utf8.constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        // Copied before sqlite3_free releases the buffer it may come from.
        const QString message = QString::fromUtf8(error ? error : sqlite3_errmsg(db_));
        sqlite3_free(error);
        throw StoreError(QStringLiteral("%1 (%2)").arg(message, path_), failureCause());
    }
}

SqliteStatement SqliteConnection::prepare(const QString& sql)
{
    if (!db_)
        throw StoreError(QStringLiteral("the store is closed"));
    // The same text gives the same sqlite3_stmt, so two live SqliteStatements of one text would
    // disturb each other's bindings and position. Let the first go before asking again.
    auto found = statements_.constFind(sql);
    if (found != statements_.constEnd())
        return SqliteStatement(this, found.value());
    sqlite3_stmt* statement = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v3(db_, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_PREPARE_PERSISTENT,
                           &statement, nullptr)
        != SQLITE_OK)
        fail(QStringLiteral("prepare"));
    statements_.insert(sql, statement);
    return SqliteStatement(this, statement);
}

qint64 SqliteConnection::queryInteger(const QString& sql, qint64 fallback)
{
    SqliteStatement statement = prepare(sql);
    // Only the first row is read; the statement is reset on return, whatever rows remain.
    if (statement.step() && !statement.isNull(0))
        return statement.columnInt64(0);
    return fallback;
}

qint64 SqliteConnection::lastInsertRowId() const
{
    return db_ ? sqlite3_last_insert_rowid(db_) : 0;
}

int SqliteConnection::changes() const
{
    return db_ ? sqlite3_changes(db_) : 0;
}

bool SqliteConnection::tableExists(const QString& name)
{
    // Views do not count, and the name must match in case as it was stored.
    SqliteStatement statement = prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"));
    statement.bind(1, name);
    return statement.step();
}

QString SqliteConnection::lastErrorMessage() const
{
    return db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QStringLiteral("the store is closed");
}

void SqliteConnection::fail(const QString& operation) const
{
    throw StoreError(QStringLiteral("%1 failed: %2 (%3)").arg(operation, lastErrorMessage(), path_), failureCause());
}

std::optional<FileRefusal> SqliteConnection::failureCause() const
{
    if (!db_)
        return std::nullopt;
    // The low byte is the primary code: 1034 & 0xff is 10, SQLITE_IOERR. Codes not listed, such as
    // a busy database or a broken constraint, give no refusal because the file did not turn the
    // write away.
    switch (sqlite3_errcode(db_) & 0xff) {
    case SQLITE_FULL:
        return FileRefusal::noRoom;
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return FileRefusal::notWritable;
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
        break;
    default:
        return std::nullopt;
    }
    // Only I/O and open failures get here; the system's errno, when it names a cause, is more
    // exact than SQLite's code.
    const FileRefusal named = fileRefusalOf(sqlite3_system_errno(db_));
    if (named != FileRefusal::other)
        return named;
    // SQLite has often lost the system's error by the time it reports one: the files say whether they
    // take writes (made immutable, or on a disk gone read-only, they do not, even for root).
    for (const QString& member : {path_, path_ + QStringLiteral("-wal"), QFileInfo(path_).absolutePath()}) {
        // ENOENT is passed over because a database without a "-wal" file is normal. The folder is
        // asked too, since SQLite must be able to create its companion files there.
        if (::access(QFile::encodeName(member).constData(), W_OK) != 0 && errno != ENOENT)
            return fileRefusalOf(errno) == FileRefusal::notWritable ? FileRefusal::notWritable : FileRefusal::diskError;
    }
    return FileRefusal::diskError;
}

}  // namespace mirn::platform
