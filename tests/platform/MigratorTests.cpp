/*
 * Runs migrations against real SQLite databases, one in a temporary file and the others in memory,
 * and compares what ran with what the database says was applied. A migration here is a lambda
 * registered under a name; it gets the connection and creates a table, while captured counters
 * record its runs. CREATE TABLE without IF NOT EXISTS fails the second time, so a migration that
 * ran twice would also show up as an SQL error.
 */
#include "platform/Migrator.h"

#include "platform/DatabaseQueue.h"
#include "platform/StoreError.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <stdexcept>

namespace mirn::platform {
namespace {

// A migration that counts its runs and creates a table of its own name.
Migrator::Migration creating(const QString& table, int& runs)
{
    // The table name is copied into the lambda, but the counter is held by reference, so it must
    // outlive the Migrator that stores the lambda.
    return [table, &runs](SqliteConnection& db) {
        ++runs;
        db.execute(QStringLiteral("CREATE TABLE %1 (v INTEGER)").arg(table));
    };
}

TEST(Migrator, AppliesEachMigrationOnceInOrderAndRecordsItInTheFile)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("m.sqlite"));
    int runsA = 0;
    int runsB = 0;
    int runsC = 0;
    QStringList order;
    {
        // This scope ends the first queue before the file is opened again below.
        DatabaseQueue queue(path);
        Migrator migrator;
        // The names sort opposite to their registration order, so running them alphabetically
        // would put a_second first and fail the check.
        migrator.registerMigration(QStringLiteral("b_first"), [&](SqliteConnection& db) {
            order << QStringLiteral("b_first");
            creating(QStringLiteral("b"), runsB)(db);
        });
        migrator.registerMigration(QStringLiteral("a_second"), [&](SqliteConnection& db) {
            order << QStringLiteral("a_second");
            creating(QStringLiteral("a"), runsA)(db);
        });
        EXPECT_EQ(migrator.identifiers(), (QStringList{QStringLiteral("b_first"), QStringLiteral("a_second")}));
        migrator.migrate(queue);
        migrator.migrate(queue);
        EXPECT_EQ(order, (QStringList{QStringLiteral("b_first"), QStringLiteral("a_second")}));
    }

    // A later version of the program knows one more migration: only that one runs.
    DatabaseQueue queue(path);
    // A new Migrator has run nothing itself, so what it skips must come from the record in the
    // file.
    Migrator later;
    later.registerMigration(QStringLiteral("b_first"), creating(QStringLiteral("b"), runsB));
    later.registerMigration(QStringLiteral("a_second"), creating(QStringLiteral("a"), runsA));
    later.registerMigration(QStringLiteral("c_third"), creating(QStringLiteral("c"), runsC));
    later.migrate(queue);
    EXPECT_EQ(runsA, 1);
    EXPECT_EQ(runsB, 1);
    EXPECT_EQ(runsC, 1);
    EXPECT_EQ(Migrator::appliedIdentifiers(queue),
              (QStringList{QStringLiteral("b_first"), QStringLiteral("a_second"), QStringLiteral("c_third")}));
}

TEST(Migrator, FailingMigrationLeavesNoTraceAndStopsTheRest)
{
    auto queue = DatabaseQueue::inMemory();
    int runsGood = 0;
    int runsAfter = 0;
    bool broken = true;
    Migrator migrator;
    migrator.registerMigration(QStringLiteral("good"), creating(QStringLiteral("good"), runsGood));
    // The first statement succeeds before the second fails on a missing table, so there is real
    // work to undo.
    migrator.registerMigration(QStringLiteral("flaky"), [&broken](SqliteConnection& db) {
        db.execute(QStringLiteral("CREATE TABLE half_done (v INTEGER)"));
        if (broken)
            db.execute(QStringLiteral("ALTER TABLE nowhere ADD COLUMN x INTEGER"));
    });
    migrator.registerMigration(QStringLiteral("after"), creating(QStringLiteral("after"), runsAfter));

    EXPECT_THROW(migrator.migrate(*queue), StoreError);
    EXPECT_EQ(Migrator::appliedIdentifiers(*queue), QStringList{QStringLiteral("good")});
    EXPECT_EQ(runsAfter, 0);
    EXPECT_FALSE(queue->read([](SqliteConnection& db) { return db.tableExists(QStringLiteral("half_done")); }));

    // Once the cause is gone the remaining migrations run; the applied one does not run again.
    broken = false;
    // flaky creates half_done again here, which would fail had the table survived the first
    // attempt.
    migrator.migrate(*queue);
    EXPECT_EQ(runsGood, 1);
    EXPECT_EQ(runsAfter, 1);
    EXPECT_EQ(Migrator::appliedIdentifiers(*queue),
              (QStringList{QStringLiteral("good"), QStringLiteral("flaky"), QStringLiteral("after")}));
}

TEST(Migrator, NameRegisteredTwiceIsRefused)
{
    Migrator migrator;
    migrator.registerMigration(QStringLiteral("v1"), [](SqliteConnection&) {});
    // The refusal comes at registration, before any database is involved, and leaves the first
    // entry in place.
    EXPECT_THROW(migrator.registerMigration(QStringLiteral("v1"), [](SqliteConnection&) {}), std::invalid_argument);
    EXPECT_EQ(migrator.identifiers(), QStringList{QStringLiteral("v1")});
    EXPECT_TRUE(Migrator::appliedIdentifiers(*DatabaseQueue::inMemory()).isEmpty());
}

}  // namespace
}  // namespace mirn::platform
