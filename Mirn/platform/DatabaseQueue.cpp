#include "platform/DatabaseQueue.h"

#include "platform/StoreError.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

namespace mirn::platform {

namespace {

const QString kMemoryPath = QStringLiteral(":memory:");

}  // namespace

DatabaseQueue::DatabaseQueue(const QString& path)
    : connection_(path, SqliteConnection::OpenMode::readWriteCreate)
{
    // A file in WAL mode would have its log's index mapped from "-shm": it is held alone, which keeps the
    // index in the connection's memory. With a rollback journal (the files Mirn makes) nothing is mapped
    // once the file itself is not, and the file stays open to other readers.
    if (SqliteConnection::keepsWriteAheadLog(path))
        connection_.holdAlone();
    else
        connection_.execute(QStringLiteral("PRAGMA mmap_size = 0"));
}

DatabaseQueue::DatabaseQueue(InMemoryTag) : connection_(kMemoryPath, SqliteConnection::OpenMode::readWriteCreate)
{
}

std::unique_ptr<DatabaseQueue> DatabaseQueue::inMemory()
{
    return std::unique_ptr<DatabaseQueue>(new DatabaseQueue(InMemoryTag{}));
}

bool DatabaseQueue::isInMemory() const
{
    return connection_.path() == kMemoryPath;
}

void DatabaseQueue::close()
{
    Access access(*this);
    connection_.close();
}

DatabaseQueue::Access::Access(DatabaseQueue& queue) : queue_(queue)
{
    // Waiting on our own mutex would hang the thread for good.
    if (queue_.owner_.load() == std::this_thread::get_id())
        throw StoreError(QStringLiteral("database queue used again from inside its own access (%1)").arg(queue_.path()));
    queue_.mutex_.lock();
    queue_.owner_.store(std::this_thread::get_id());
}

DatabaseQueue::Access::~Access()
{
    queue_.owner_.store(std::thread::id());
    queue_.mutex_.unlock();
}

DatabaseQueue::QueryOnly::QueryOnly(SqliteConnection& connection) : connection_(connection)
{
    connection_.execute(QStringLiteral("PRAGMA query_only = 1"));
}

DatabaseQueue::QueryOnly::~QueryOnly()
{
    try {
        connection_.execute(QStringLiteral("PRAGMA query_only = 0"));
    } catch (const StoreError&) {
        // Only a closed connection refuses this, and then nothing can write anyway.
    }
}

void DatabaseQueue::begin()
{
    // Immediate: take the write lock now rather than fail half-way when another process holds it.
    connection_.execute(QStringLiteral("BEGIN IMMEDIATE"));
}

void DatabaseQueue::commit()
{
    connection_.execute(QStringLiteral("COMMIT"));
}

void DatabaseQueue::rollback() noexcept
{
    try {
        connection_.execute(QStringLiteral("ROLLBACK"));
    } catch (const StoreError&) {
        // SQLite may already have ended the transaction on the error that brought us here.
    }
}

namespace {

const QString kDateFormat = QStringLiteral("yyyy-MM-dd");
const QString kTimeFormat = QStringLiteral("HH:mm:ss.zzz");
const QString kTimeFormatWithoutMilliseconds = QStringLiteral("HH:mm:ss");

}  // namespace

QString databaseDateText(Date date)
{
    if (!date.isFinite())
        throw StoreError(QStringLiteral("a date that is not a number cannot be stored"));
    const QDateTime moment = date.toQDateTime();
    return QLocale::c().toString(moment.date(), kDateFormat) + QLatin1Char(' ')
        + QLocale::c().toString(moment.time(), kTimeFormat);
}

std::optional<Date> dateFromDatabaseText(const QString& text)
{
    // Date and time are read apart, in UTC, so no local clock change can shift or reject them.
    if (text.size() < 12 || text.at(10) != QLatin1Char(' '))
        return std::nullopt;
    const QDate day = QLocale::c().toDate(text.left(10), kDateFormat);
    if (!day.isValid())
        return std::nullopt;
    const QString clock = text.mid(11);
    for (const QString& format : {kTimeFormat, kTimeFormatWithoutMilliseconds}) {
        const QTime time = QLocale::c().toTime(clock, format);
        if (time.isValid())
            return Date::fromQDateTime(QDateTime(day, time, QTimeZone::utc()));
    }
    return std::nullopt;
}

}  // namespace mirn::platform
