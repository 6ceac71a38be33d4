#pragma once

#include "platform/StoreError.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace mirn::platform {

class SqliteConnection;

// One step-through of a cached prepared statement. Bindings are 1-based, columns 0-based. The
// statement is reset and its bindings cleared when this object goes away, so it can be reused.
// Errors throw StoreError.
class SqliteStatement {
public:
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    SqliteStatement& operator=(SqliteStatement&&) = delete;
    ~SqliteStatement();

    void bindNull(int index);
    void bind(int index, qint64 value);
    void bind(int index, double value);
    void bind(int index, const QString& value);

    // Advances to the next row; false when the statement is done.
    bool step();
    // Runs a statement that returns no rows.
    void run();

    bool isNull(int column) const;
    qint64 columnInt64(int column) const;
    double columnDouble(int column) const;
    QString columnText(int column) const;

private:
    friend class SqliteConnection;
    SqliteStatement(SqliteConnection* connection, sqlite3_stmt* statement);

    SqliteConnection* connection_ = nullptr;
    sqlite3_stmt* statement_ = nullptr;
};

// A SQLite database handle with a cache of prepared statements. Used from one thread at a time.
class SqliteConnection {
public:
    // `immutable` reads a file nobody writes while it is open, without locks or companion files.
    enum class OpenMode { readOnly, immutable, readWrite, readWriteCreate };

    // Opens the file (":memory:" for a private in-memory database). Throws StoreError.
    SqliteConnection(const QString& path, OpenMode mode);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    bool isOpen() const { return db_ != nullptr; }
    // Finalizes every statement and closes the handle; the file is no longer held afterwards.
    void close();

    // Runs one or more statements without parameters.
    void execute(const QString& sql);
    SqliteStatement prepare(const QString& sql);
    // A statement cached under a short key; `sql` builds its text the first time only.
    template <class BuildSql>
    SqliteStatement prepare(const QString& key, BuildSql sql)
    {
        if (db_) {
            auto found = keyed_.constFind(key);
            if (found != keyed_.constEnd())
                return SqliteStatement(this, found.value());
        }
        SqliteStatement statement = prepare(sql());
        keyed_.insert(key, statement.statement_);
        return statement;
    }
    // The first column of the first row as an integer, or `fallback` when there is no row or it is null.
    qint64 queryInteger(const QString& sql, qint64 fallback = 0);
    // The rowid of the latest successful insert on this connection.
    qint64 lastInsertRowId() const;
    // Rows changed by the latest insert, update or delete.
    int changes() const;
    bool tableExists(const QString& name);
    const QString& path() const { return path_; }

    QString lastErrorMessage() const;
    [[noreturn]] void fail(const QString& operation) const;
    // Why the file refused the last failed write; none when the failure was no refusal of the file.
    std::optional<FileRefusal> failureCause() const;

    // Why the disk under a database file refuses to sync what is written to it (fsync fails), asked of
    // SQLite's own file layer; none when it syncs, or when there is no file. Such a disk cannot be
    // trusted with SQLite's memory-mapped WAL index either: a page of it the disk fails to back ends the
    // process (SIGBUS) where a call should fail. Connections there keep the index in their own memory.
    static std::optional<QString> syncRefusal(const QString& path);
    // Keeps a just-opened connection's WAL index in its own memory, never in the mapped "-shm" file
    // (exclusive locking, taken before the first read): then every fault of the disk is an error code.
    static bool keepWalIndexInMemory(sqlite3* db);
    // Holds a just-opened file for this connection alone, before its first read: the WAL index in the
    // connection's own memory and none of the file mapped. A file that turns read-only under a mapping
    // (made immutable, or on a disk that goes read-only) ends the process at the next touch of the
    // mapped page; read and written through calls, every refusal is an error code. Throws StoreError.
    void holdAlone();
    // Whether SQLite opens the file in WAL mode, and so maps its log's index unless it is held alone: its
    // header says so, or a log lies beside it (SQLite takes that up). Read from the file, before any open.
    static bool keepsWriteAheadLog(const QString& path);

private:
    sqlite3* db_ = nullptr;
    QString path_;
    QHash<QString, sqlite3_stmt*> statements_;
    QHash<QString, sqlite3_stmt*> keyed_;  // the same statements, by their short keys
};

}  // namespace mirn::platform
