/*
 * Tests a queue that hands its SQLite connection to one callback at a time, and the text form in
 * which dates are stored. Writes run as transactions that commit when the callback returns and
 * roll back when it throws; reads refuse changes. The helpers build a table in memory, insert
 * through a connection already handed out, and count rows through a read of their own. The date
 * tests need no database: they check the conversion both ways and that the text sorts in time
 * order.
 */
#include "platform/DatabaseQueue.h"

#include "platform/StoreError.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <limits>
#include <stdexcept>
#include <thread>
#include <vector>

namespace mirn::platform {
namespace {

// Opens its own read, so it must be called outside any access to the same queue; a nested call
// throws.
qint64 count(DatabaseQueue& queue)
{
    return queue.read([](SqliteConnection& db) { return db.queryInteger(QStringLiteral("SELECT COUNT(*) FROM t")); });
}

std::unique_ptr<DatabaseQueue> queueWithTable()
{
    auto queue = DatabaseQueue::inMemory();
    queue->write([](SqliteConnection& db) { db.execute(QStringLiteral("CREATE TABLE t (v INTEGER NOT NULL)")); });
    return queue;
}

// Works on the connection it is given and so joins the caller's transaction: if the callback
// throws later, this row goes too.
void insert(SqliteConnection& db, qint64 value)
{
    // SQLite numbers placeholders from 1, not 0.
    SqliteStatement statement = db.prepare(QStringLiteral("INSERT INTO t (v) VALUES (?)"));
    statement.bind(1, value);
    statement.run();
}

TEST(DatabaseQueue, WriteCommitsOrRollsBackAsAWhole)
{
    auto queue = queueWithTable();
    const qint64 rowId = queue->write([](SqliteConnection& db) {
        insert(db, 1);
        // The row id is read within the same write, before another writer's insert could replace
        // it; write passes the callback's result on to the caller.
        return db.lastInsertRowId();
    });
    EXPECT_EQ(rowId, 1);

    // The failure reaches the caller and nothing of the failed write stays.
    EXPECT_THROW(queue->write([](SqliteConnection& db) {
        // Two rows go in before the throw, so a rollback of only the last statement would show in
        // the count.
        insert(db, 2);
        insert(db, 3);
        throw std::runtime_error("interrupted");
    }),
                 std::runtime_error);
    EXPECT_THROW(queue->write([](SqliteConnection& db) {
        insert(db, 4);
        db.execute(QStringLiteral("INSERT INTO missing VALUES (1)"));
    }),
                 StoreError);
    EXPECT_EQ(count(*queue), 1);

    // The connection is not left inside a transaction.
    queue->write([](SqliteConnection& db) { insert(db, 5); });
    // Another write has to begin its own transaction, which SQLite refuses while one is still
    // open.
    EXPECT_EQ(count(*queue), 2);
}

TEST(DatabaseQueue, ReadRefusesChangesAndLeavesTheConnectionWritable)
{
    auto queue = queueWithTable();
    EXPECT_THROW(queue->read([](SqliteConnection& db) { insert(db, 1); }), StoreError);
    // The same insert now succeeds, so the refusal ended with the read even though that read
    // threw.
    queue->write([](SqliteConnection& db) { insert(db, 1); });
    EXPECT_EQ(count(*queue), 1);
}

TEST(DatabaseQueue, UseFromInsideItsOwnAccessThrowsInsteadOfHanging)
{
    auto queue = queueWithTable();
    // The inner read would wait for the outer write, which cannot finish until the inner read
    // returns.
    EXPECT_THROW(queue->write([&queue](SqliteConnection&) { count(*queue); }), StoreError);
    EXPECT_THROW(queue->read([&queue](SqliteConnection&) { queue->writeWithoutTransaction([](SqliteConnection&) {}); }),
                 StoreError);
    // The count also proves that the queue is usable again after both refused calls.
    EXPECT_EQ(count(*queue), 0);
}

TEST(DatabaseQueue, SerializesWritersOnSeveralThreads)
{
    auto queue = DatabaseQueue::inMemory();
    queue->write([](SqliteConnection& db) {
        db.execute(QStringLiteral("CREATE TABLE counter (n INTEGER NOT NULL); INSERT INTO counter VALUES (0)"));
    });
    // Read-then-write increments lose updates unless every write runs alone.
    constexpr int kThreads = 4;
    constexpr int kIncrements = 250;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&queue] {
            for (int i = 0; i < kIncrements; ++i) {
                queue->write([](SqliteConnection& db) {
                    // If two threads could both read 7 here, both would store 8 and one increment
                    // would be lost.
                    const qint64 n = db.queryInteger(QStringLiteral("SELECT n FROM counter"));
                    SqliteStatement update = db.prepare(QStringLiteral("UPDATE counter SET n = ?"));
                    update.bind(1, n + 1);
                    update.run();
                });
            }
        });
    }
    // All writers must be joined before the total is read; 4 threads of 250 increments give 1000.
    for (std::thread& thread : threads)
        thread.join();
    const qint64 total =
        queue->read([](SqliteConnection& db) { return db.queryInteger(QStringLiteral("SELECT n FROM counter")); });
    EXPECT_EQ(total, kThreads * kIncrements);
}

TEST(DatabaseQueue, FileKeepsItsRowsAcrossQueuesAndAMissingFolderFails)
{
    // Declared before the queues, so it is destroyed after them and the files are closed when the
    // folder is deleted.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("data.sqlite"));
    {
        // The inner block destroys this queue before the file is opened again, so the row counted
        // later comes from disk.
        DatabaseQueue queue(path);
        EXPECT_FALSE(queue.isInMemory());
        EXPECT_EQ(queue.path(), path);
        queue.write([](SqliteConnection& db) {
            db.execute(QStringLiteral("CREATE TABLE t (v INTEGER NOT NULL)"));
            insert(db, 7);
        });
    }
    DatabaseQueue reopened(path);
    EXPECT_EQ(count(reopened), 1);
    EXPECT_TRUE(DatabaseQueue::inMemory()->isInMemory());

    // SQLite creates a missing database file but not the folders above it, so opening fails in the
    // constructor.
    EXPECT_THROW(DatabaseQueue(folder.filePath(QStringLiteral("no/such/folder/data.sqlite"))), StoreError);
}

TEST(DatabaseDate, TextFormAndReadingBack)
{
    struct Case {
        double since1970;
        const char* text;
    };
    const Case cases[] = {
        {0.0, "1970-01-01 00:00:00.000"},
        {1700000000.123, "2023-11-14 22:13:20.123"},
        {1700000000.1236, "2023-11-14 22:13:20.124"},  // nearest millisecond
        {951782400.5, "2000-02-29 00:00:00.500"},
        {-1.0, "1969-12-31 23:59:59.000"},
    };
    for (const Case& c : cases) {
        const Date date = Date::fromTimeIntervalSince1970(c.since1970);
        EXPECT_EQ(databaseDateText(date), QString::fromLatin1(c.text)) << c.text;
        const std::optional<Date> read = dateFromDatabaseText(QString::fromLatin1(c.text));
        ASSERT_TRUE(read) << c.text;
        // Rounding to the nearest millisecond moves a moment by at most half of one: .1236 is read
        // back as .124, which is 0.0004 off.
        EXPECT_NEAR(read->timeIntervalSince1970(), c.since1970, 0.0005) << c.text;
    }

    // The fraction may be left out when reading, although the written form has it.
    EXPECT_EQ(dateFromDatabaseText(QStringLiteral("2023-11-14 22:13:20")),
              Date::fromTimeIntervalSince1970(1700000000.0));
    for (const char* bad : {"", "2023-11-14", "2023-11-14T22:13:20.000", "2023-13-01 00:00:00.000", "yesterday"})
        EXPECT_FALSE(dateFromDatabaseText(QString::fromLatin1(bad))) << bad;

    // A NaN has no calendar fields, so it raises an error instead of becoming text.
    EXPECT_THROW(databaseDateText(Date(std::numeric_limits<double>::quiet_NaN())), StoreError);
}

TEST(DatabaseDate, TextOrderIsTimeOrder)
{
    // Rows are compared by their text in SQL, so the text must sort as the moments do.
    const Date base = Date::fromTimeIntervalSince1970(1700000000.0);
    // The steps cross places where text order could break: 400 days back changes the year, and one
    // millisecond back turns 20.000 seconds into 19.999.
    const std::vector<Date> dates = {base - 86400.0 * 400, base - 0.001, base, base + 0.001, base + 9.0, base + 10.0};
    // Comparing neighbours is enough, since the order carries over; the strict comparison also
    // requires moments one millisecond apart to differ in text.
    for (std::size_t i = 1; i < dates.size(); ++i)
        EXPECT_LT(databaseDateText(dates[i - 1]), databaseDateText(dates[i])) << i;
}

}  // namespace
}  // namespace mirn::platform
