#pragma once

#include "platform/Date.h"
#include "platform/SqliteConnection.h"

#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

namespace mirn::platform {

// One SQLite connection reached through one mutex, so that every read and write of a database file
// is serialized whichever thread makes it. Each call runs on the caller's thread and returns when its
// work is done. The work gets the connection and must not keep it; it must not use the same queue
// again from inside (that would deadlock, so it throws StoreError instead). Errors throw StoreError.
// Nothing of the file is mapped (a file in WAL mode is held alone, `SqliteConnection::holdAlone`): files
// that turn unwritable under it refuse with an error code and never end the process.
class DatabaseQueue {
public:
    // Opens the file at `path`, creating it when missing.
    explicit DatabaseQueue(const QString& path);
    // A private database that lives only as long as the queue.
    static std::unique_ptr<DatabaseQueue> inMemory();

    DatabaseQueue(const DatabaseQueue&) = delete;
    DatabaseQueue& operator=(const DatabaseQueue&) = delete;

    const QString& path() const { return connection_.path(); }
    bool isInMemory() const;
    // Waits for the call under way, then lets the file go; every later call throws StoreError.
    void close();

    // Runs `work(SqliteConnection&)` inside one transaction: committed when the work returns, rolled
    // back when it throws (the exception then goes on to the caller).
    template <class Work>
    decltype(auto) write(Work&& work)
    {
        Access access(*this);
        begin();
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<Work, SqliteConnection&>>) {
                std::forward<Work>(work)(connection_);
                commit();
            } else {
                auto result = std::forward<Work>(work)(connection_);
                commit();
                return result;
            }
        } catch (...) {
            rollback();
            throw;
        }
    }

    // Runs `work(SqliteConnection&)` outside any transaction, for statements that cannot run inside
    // one (VACUUM, some PRAGMAs) or work that handles transactions itself.
    template <class Work>
    decltype(auto) writeWithoutTransaction(Work&& work)
    {
        Access access(*this);
        return std::forward<Work>(work)(connection_);
    }

    // Runs `work(SqliteConnection&)` with the connection set to refuse changes, so a read that writes
    // by mistake fails instead of changing the file.
    template <class Work>
    decltype(auto) read(Work&& work)
    {
        Access access(*this);
        QueryOnly queryOnly(connection_);
        return std::forward<Work>(work)(connection_);
    }

private:
    struct InMemoryTag {};
    explicit DatabaseQueue(InMemoryTag);

    // Holds the mutex for one call and notices a call from inside another on the same thread.
    class Access {
    public:
        explicit Access(DatabaseQueue& queue);
        ~Access();
        Access(const Access&) = delete;
        Access& operator=(const Access&) = delete;

    private:
        DatabaseQueue& queue_;
    };

    class QueryOnly {
    public:
        explicit QueryOnly(SqliteConnection& connection);
        ~QueryOnly();
        QueryOnly(const QueryOnly&) = delete;
        QueryOnly& operator=(const QueryOnly&) = delete;

    private:
        SqliteConnection& connection_;
    };

    void begin();
    void commit();
    void rollback() noexcept;

    std::mutex mutex_;
    std::atomic<std::thread::id> owner_{};
    SqliteConnection connection_;
};

// The date form of the database files: "yyyy-MM-dd HH:mm:ss.SSS" in UTC, so that dates compare by
// their text. Rounded to the millisecond.
QString databaseDateText(Date date);
// Reads that form, and the same without milliseconds; nothing for any other text.
std::optional<Date> dateFromDatabaseText(const QString& text);

}  // namespace mirn::platform
