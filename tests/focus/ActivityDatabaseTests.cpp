/*
 * Exercises the timer event database against real SQLite files in a temporary folder, or in memory
 * where the file does not matter. The fixture owns the folder, the file manager and a hand-driven
 * clock, and opening the database again on the same folder stands for another launch of the
 * program. The tests follow that life cycle: migrating fresh and older files, appending and
 * pruning events, backing up a whole file and setting a damaged one aside. When no database can be
 * opened the queue is null, and appending and pruning must then be harmless. The last test runs
 * pruning and appending on two threads at once.
 */
#include "focus/ActivityDatabase.h"

#include "app/StoreDamageNotices.h"

#include "platform/Clock.h"
#include "platform/DatabaseQueue.h"
#include "platform/FileManager.h"
#include "platform/Logger.h"
#include "platform/Migrator.h"
#include "platform/SqliteConnection.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QTemporaryDir>

#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace mirn {
namespace {

using platform::DatabaseQueue;
using platform::Date;
using platform::LogCapture;
using platform::SqliteConnection;

// The real file operations, in a folder of the test's own.
class FolderFileManager : public platform::LocalFileManager {
public:
    // Passing nullopt plays a system that has no application support directory.
    explicit FolderFileManager(std::optional<QString> support) : support_(std::move(support)) {}
    std::optional<QString> applicationSupportDirectory() const override { return support_; }

private:
    std::optional<QString> support_;
};

// The fields stand in the same order as the columns of the SELECT in storedRows, which fills them
// by position; a change to one needs the same change in the other.
struct StoredRow {
    qint64 id = 0;
    QString timestamp;
    QString taskId;
    QString eventType;
    double durationAtEvent = 0.0;
};

std::vector<StoredRow> storedRows(DatabaseQueue& queue)
{
    // Reads the table with plain SQL instead of going through ActivityDatabase, so the tests see
    // what was really stored. Ordering by id gives the order of insertion, which several tests
    // compare against.
    return queue.read([](SqliteConnection& db) {
        std::vector<StoredRow> rows;
        platform::SqliteStatement select = db.prepare(
            QStringLiteral("SELECT id, timestamp, taskId, eventType, durationAtEvent FROM timer_events ORDER BY id"));
        while (select.step())
            rows.push_back({select.columnInt64(0), select.columnText(1), select.columnText(2), select.columnText(3),
                            select.columnDouble(4)});
        return rows;
    });
}

bool hasTable(DatabaseQueue& queue, const char* name)
{
    return queue.read([name](SqliteConnection& db) { return db.tableExists(QString::fromLatin1(name)); });
}

TimerEvent event(Date at, const QString& taskId, QLatin1StringView type, double duration = 0.0)
{
    // The id stays empty because the database assigns it on insert.
    return TimerEvent{std::nullopt, at, taskId, QString(type), duration};
}

class ActivityDatabaseTest : public ::testing::Test {
protected:
    // Without a valid temporary folder the paths below would point somewhere else, so the test
    // stops here.
    void SetUp() override { ASSERT_TRUE(support_.isValid()); }

    QString folder() const { return support_.filePath(QStringLiteral("Mirn")); }
    QString filePath() const { return folder() + QStringLiteral("/activity.sqlite"); }

    std::unique_ptr<ActivityDatabase> open()
    {
        // Each call builds a new object on the same folder and clock, so calling it repeatedly
        // acts like launching the program repeatedly. The earlier object should be gone by then,
        // as it holds its own connection to the file.
        return std::make_unique<ActivityDatabase>(ActivityDatabase::Storage::applicationSupport, files_, clock_);
    }
    // For what does not depend on the file: no disk syncs per write.
    std::unique_ptr<ActivityDatabase> openInMemory()
    {
        return std::make_unique<ActivityDatabase>(ActivityDatabase::Storage::inMemory, files_, clock_);
    }

    // A file as an older version of the program left it, written before the database opens it.
    void prepareFile(const std::function<void(SqliteConnection&)>& build, const QString& appliedMigration = {})
    {
        ASSERT_TRUE(QDir().mkpath(folder()));
        // The queue is local, so its connection closes before the test opens the same file through
        // ActivityDatabase.
        DatabaseQueue queue(filePath());
        platform::Migrator migrator;
        // With a name, build runs as that migration and the name is recorded as applied, so the
        // database will not run that step again. Without a name the migrator has nothing to run,
        // and build is then executed as an ordinary write, leaving a file with tables but no
        // applied migrations.
        if (!appliedMigration.isEmpty())
            migrator.registerMigration(appliedMigration, build);
        migrator.migrate(queue);
        if (appliedMigration.isEmpty())
            queue.write(build);
    }

    // Members are initialised in the order they are declared: files_ needs the path of support_,
    // and clock_ needs now_. Keep this order when adding members.
    QTemporaryDir support_;
    FolderFileManager files_{support_.path()};
    // This is 2023-11-14 22:13:20 UTC, which the timestamp checks below spell out.
    const Date now_ = Date::fromTimeIntervalSince1970(1'700'000'000.0);
    platform::ManualClock clock_{now_};
};

TEST_F(ActivityDatabaseTest, FreshFolderGetsTheFileWithOnlyTheTimerTable)
{
    // The capture must exist before the database opens, because the ready line is logged while it
    // is being constructed.
    LogCapture log;
    auto database = open();
    ASSERT_NE(database->dbQueue(), nullptr);
    EXPECT_TRUE(QFileInfo(folder()).isDir());
    EXPECT_TRUE(QFile::exists(filePath()));
    EXPECT_TRUE(hasTable(*database->dbQueue(), "timer_events"));
    EXPECT_FALSE(hasTable(*database->dbQueue(), "app_foreground_log"));
    // A fresh file goes through the same two steps as an old one, in this order, even though it
    // never held a foreground log to keep.
    EXPECT_EQ(platform::Migrator::appliedIdentifiers(*database->dbQueue()),
              (QStringList{QStringLiteral("v3_timer_events"), QStringLiteral("v3_2_drop_foreground_log")}));
    EXPECT_TRUE(log.contains(QStringLiteral("activity database ready at ") + filePath()));

    // The rows are in the file, not only in this connection.
    database->append(event(now_, QStringLiteral("task-1"), TimerEventType::start));
    // Closes the database's own connection first, so the row read next must come from the file.
    database.reset();
    DatabaseQueue reopened(filePath());
    EXPECT_EQ(storedRows(reopened).size(), 1u);
}

TEST_F(ActivityDatabaseTest, OlderFilesAreBroughtUpToDateAndKeepTheirRows)
{
    // Only the first migration had run: the foreground log goes, the timer rows stay as they were.
    prepareFile(
        [](SqliteConnection& db) {
            // Both tables are made under the name of the first migration, with one row each. The
            // timer row has values that are easy to recognise, so a table that was dropped and
            // made again would show up as a missing row.
            db.execute(QStringLiteral(
                "CREATE TABLE timer_events (id INTEGER PRIMARY KEY AUTOINCREMENT, timestamp DATETIME NOT NULL, "
                "taskId TEXT NOT NULL, eventType TEXT NOT NULL, durationAtEvent DOUBLE NOT NULL);"
                "CREATE TABLE app_foreground_log (id INTEGER PRIMARY KEY AUTOINCREMENT, timestamp DATETIME NOT NULL, "
                "appBundleId TEXT NOT NULL, windowTitle TEXT, durationSeconds DOUBLE NOT NULL);"
                "INSERT INTO timer_events (timestamp, taskId, eventType, durationAtEvent) "
                "VALUES ('2023-11-14 10:00:00.000', 'old-task', 'pause', 42.5);"
                "INSERT INTO app_foreground_log (timestamp, appBundleId, durationSeconds) "
                "VALUES ('2023-11-14 10:00:00.000', 'org.example.editor', 3.0)"));
        },
        QStringLiteral("v3_timer_events"));

    auto database = open();
    ASSERT_NE(database->dbQueue(), nullptr);
    EXPECT_FALSE(hasTable(*database->dbQueue(), "app_foreground_log"));
    const auto rows = storedRows(*database->dbQueue());
    // The row survives because the first migration is already recorded and is skipped; only the
    // step that drops the foreground log still has to run.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].taskId, QStringLiteral("old-task"));
    EXPECT_EQ(rows[0].durationAtEvent, 42.5);
    EXPECT_EQ(platform::Migrator::appliedIdentifiers(*database->dbQueue()),
              (QStringList{QStringLiteral("v3_timer_events"), QStringLiteral("v3_2_drop_foreground_log")}));
}

TEST_F(ActivityDatabaseTest, LeftoverFocusSignalTableIsDropped)
{
    // No migration name is given, so this file holds a stray table and no record of applied steps.
    // Opening it must both remove the stray table and create the timer table.
    prepareFile([](SqliteConnection& db) {
        db.execute(QStringLiteral("CREATE TABLE focus_signal_readings (id INTEGER PRIMARY KEY, reading REAL);"
                                  "INSERT INTO focus_signal_readings (reading) VALUES (0.5)"));
    });
    auto database = open();
    ASSERT_NE(database->dbQueue(), nullptr);
    EXPECT_FALSE(hasTable(*database->dbQueue(), "focus_signal_readings"));
    EXPECT_TRUE(hasTable(*database->dbQueue(), "timer_events"));
}

TEST_F(ActivityDatabaseTest, AppendStoresEachEventAsANewRow)
{
    auto database = openInMemory();
    // A quarter of a second is exact in binary, so the stored text must end in .250 with no
    // rounding doubt.
    const Date at = Date::fromTimeIntervalSince1970(1'700'000'000.25);
    database->append(event(at, QString(), TimerEventType::start));
    // The id set below equals the one the first row receives, so using it would collide with that
    // row or overwrite it.
    TimerEvent withStaleId = event(at + 60.0, QStringLiteral("practice-uuid"), TimerEventType::awayPause, 59.5);
    withStaleId.id = 1;  // ignored: every append is a new row
    database->append(withStaleId);

    const auto rows = storedRows(*database->dbQueue());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, 1);
    EXPECT_EQ(rows[0].timestamp, QStringLiteral("2023-11-14 22:13:20.250"));
    // An empty task id is stored as it is and does not stop the insert. A null and an empty
    // QString compare equal, so this check does not tell the two apart.
    EXPECT_EQ(rows[0].taskId, QString());
    EXPECT_EQ(rows[0].eventType, QStringLiteral("start"));
    EXPECT_EQ(rows[0].durationAtEvent, 0.0);
    EXPECT_EQ(rows[1].id, 2);
    // Sixty seconds after the first row, with the fraction kept: timestamps are stored in UTC with
    // three decimals, whatever the zone of the machine.
    EXPECT_EQ(rows[1].timestamp, QStringLiteral("2023-11-14 22:14:20.250"));
    EXPECT_EQ(rows[1].taskId, QStringLiteral("practice-uuid"));
    EXPECT_EQ(rows[1].eventType, QStringLiteral("away_pause"));
    EXPECT_EQ(rows[1].durationAtEvent, 59.5);
}

TEST_F(ActivityDatabaseTest, PruneDeletesOnlyRowsOlderThanThirtyDays)
{
    auto database = openInMemory();
    // The age is counted back from now_, so a negative value is an event in the future.
    struct Case {
        double secondsBeforeNow;
        bool stays;
    };
    const Case cases[] = {
        {ActivityDatabase::kRetention + 86400.0, false},
        {ActivityDatabase::kRetention + 0.001, false},  // a millisecond past the cut-off
        {ActivityDatabase::kRetention, true},           // exactly at the cut-off
        {ActivityDatabase::kRetention - 0.001, true},
        {0.0, true},
        {-60.0, true},  // a clock that was ahead
    };
    // The age, written with three decimals, doubles as the task id. That makes each row
    // recognisable after pruning without comparing timestamps, and the decimals keep the two cases
    // one millisecond from the cut-off apart.
    for (const Case& c : cases)
        database->append(event(now_ - c.secondsBeforeNow, QString::number(c.secondsBeforeNow, 'f', 3),
                               TimerEventType::pause));

    LogCapture log;
    database->pruneOldEvents();
    EXPECT_TRUE(log.contains(QStringLiteral("pruned events older than 30 days")));

    // Built by walking the cases in the order they were appended, which matches the id order of
    // storedRows, so the two lists can be compared directly.
    std::vector<QString> expected;
    for (const Case& c : cases) {
        if (c.stays)
            expected.push_back(QString::number(c.secondsBeforeNow, 'f', 3));
    }
    std::vector<QString> kept;
    for (const StoredRow& row : storedRows(*database->dbQueue()))
        kept.push_back(row.taskId);
    EXPECT_EQ(kept, expected);

    // Identifiers are never handed out again, even once every row is gone.
    clock_.advance(ActivityDatabase::kRetention + 3600.0);
    // The newest row lay 60 seconds ahead of the old time. After the clock moves by the retention
    // plus 3600 seconds, that row is 3540 seconds past the cut-off, so even it goes.
    database->pruneOldEvents();
    EXPECT_TRUE(storedRows(*database->dbQueue()).empty());
    database->append(event(clock_.now(), QStringLiteral("next"), TimerEventType::resume));
    const auto rows = storedRows(*database->dbQueue());
    ASSERT_EQ(rows.size(), 1u);
    // The six cases used ids 1 to 6, so the next one is 7. Plain SQLite row ids would start again
    // at 1 in an empty table; AUTOINCREMENT remembers the highest id used.
    EXPECT_EQ(rows[0].id, static_cast<qint64>(std::size(cases)) + 1);
}

TEST_F(ActivityDatabaseTest, WithoutADatabaseEveryCallQuietlyDoesNothing)
{
    // Opening for writing creates an ordinary file at the folder's path, so the folder can no
    // longer be made there.
    QFile blocker(folder());  // a file where the folder should go
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    FolderFileManager noSupport(std::nullopt);

    struct Case {
        platform::FileManager* files;
        QString expectedLine;
    };
    // The first failure has a fixed text. The second ends in whatever the system reports, so only
    // its beginning is compared.
    const Case cases[] = {
        {&noSupport, QStringLiteral("activity database failed to initialize: application support directory unavailable")},
        {&files_, QStringLiteral("activity database failed to initialize: ")},
    };
    for (const Case& c : cases) {
        // A new capture per case keeps the count of one message from including the previous case.
        LogCapture log;
        ActivityDatabase database(ActivityDatabase::Storage::applicationSupport, *c.files, clock_);
        EXPECT_EQ(database.dbQueue(), nullptr);
        const auto messages = log.messages(QStringLiteral("App"));
        // Exactly one line, written during construction; the count is taken again below to show
        // that later calls on the missing database add nothing to the log.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].startsWith(c.expectedLine)) << messages[0].toStdString();

        database.append(event(now_, QStringLiteral("t"), TimerEventType::start));
        database.pruneOldEvents();
        EXPECT_EQ(log.messages(QStringLiteral("App")).size(), 1u);
    }
    // The blocking file is still there: a failed start must not delete it to make room for the
    // folder.
    EXPECT_FALSE(QFileInfo(folder()).isDir());
}

TEST_F(ActivityDatabaseTest, LaunchesBackUpAWholeFileAndSetADamagedOneAsideOnce)
{
    // The temporary returned by open() is destroyed at the end of this statement, so the file is
    // closed before the next launch.
    open()->append(event(now_, QStringLiteral("kept"), TimerEventType::start));
    for (int launch = 0; launch < 4; ++launch) {
        // Moves the clock so that every launch happens at a different time.
        clock_.advance(61.0);
        open();
    }
    const QDir backups(folder() + QStringLiteral("/Backups"));
    // Four launches found an existing file, yet three backups are left, so older ones are cleared
    // away.
    EXPECT_EQ(backups.entryList({QStringLiteral("activity.sqlite.*.bak")}, QDir::Files).size(), 3);

    QFile garbage(filePath());
    // Truncating first leaves nothing of the old database. The 4096 bytes of x lack the header
    // that SQLite expects at the start of a file, so it cannot be read as a database.
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly | QIODevice::Truncate));
    garbage.write(QByteArray(4096, 'x'));
    garbage.close();
    // The notices are shared by the whole process; taking them here discards what earlier tests
    // left behind, so the count at the end belongs to this test.
    StoreDamageNotices::shared().take();
    // The first of these launches meets the damaged file and restores the backup. The other two
    // must find a whole file, or there would be more than one file set aside and more than one
    // notice.
    for (int launch = 0; launch < 3; ++launch) {
        clock_.advance(61.0);
        auto database = open();
        ASSERT_NE(database->dbQueue(), nullptr);
        EXPECT_EQ(storedRows(*database->dbQueue()).size(), 1u) << "the last whole backup is back";
    }
    const QStringList kept = backups.entryList({QStringLiteral("activity.sqlite.corrupt.*")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    QFile aside(backups.filePath(kept.front()));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    // The damaged file is kept byte for byte, so whatever it held can still be examined later.
    EXPECT_EQ(aside.readAll(), QByteArray(4096, 'x'));
    EXPECT_LE(backups.entryList({QStringLiteral("activity.sqlite.*.bak")}, QDir::Files).size(), 3);
    const QStringList notices = StoreDamageNotices::shared().take();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices.front().startsWith(QStringLiteral("activity.sqlite was damaged."))) << notices.front().toStdString();
}

TEST_F(ActivityDatabaseTest, ADamagedFileThatCannotBeSetAsideIsLeftUnopenedAndUntouched)
{
    ASSERT_TRUE(QDir().mkpath(folder()));
    QFile garbage(filePath());
    // Written before any launch, so there is no backup to fall back on either.
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(4096, 'x'));
    garbage.close();
    // A file where the Backups folder would go: nothing can be moved there.
    QFile blocker(folder() + QStringLiteral("/Backups"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    auto database = open();
    // Going on would mean replacing the only copy of the user's file, so the database stays closed
    // instead.
    EXPECT_EQ(database->dbQueue(), nullptr);
    // Both calls have to leave the file alone, as the comparison of its bytes below confirms.
    database->append(event(now_, QStringLiteral("t"), TimerEventType::complete, 1500.0));
    database->pruneOldEvents();
    ASSERT_TRUE(garbage.open(QIODevice::ReadOnly));
    EXPECT_EQ(garbage.readAll(), QByteArray(4096, 'x'));
    // The user is told even though nothing could be moved. Taking the notice also empties the
    // shared list for tests that run later.
    EXPECT_FALSE(StoreDamageNotices::shared().take().isEmpty());
}

TEST_F(ActivityDatabaseTest, InMemoryDatabaseWritesNoFile)
{
    LogCapture log;
    ActivityDatabase database(ActivityDatabase::Storage::inMemory, files_, clock_);
    ASSERT_NE(database.dbQueue(), nullptr);
    EXPECT_TRUE(database.dbQueue()->isInMemory());
    EXPECT_TRUE(log.contains(QStringLiteral("activity database ready in-memory (test host)")));
    database.append(event(now_, QStringLiteral("t"), TimerEventType::autoStart));
    EXPECT_EQ(storedRows(*database.dbQueue()).size(), 1u);
    // Not even the program's own folder is created, let alone the file or its backups.
    EXPECT_TRUE(QDir(support_.path()).isEmpty());

    // The process instance under the test host is the same kind, whichever thread asks first.
    ActivityDatabase* fromWorker = nullptr;
    // Worker and main thread may both reach the first call of shared() at the same moment, so
    // creating the instance must work under that race and give both the same object.
    std::thread worker([&fromWorker] { fromWorker = &ActivityDatabase::shared(); });
    ActivityDatabase* fromHere = &ActivityDatabase::shared();
    // The join must come before fromWorker is read; until then the worker may still be writing it.
    worker.join();
    EXPECT_EQ(fromWorker, fromHere);
    ASSERT_NE(fromHere->dbQueue(), nullptr);
    EXPECT_TRUE(fromHere->dbQueue()->isInMemory());
}

TEST_F(ActivityDatabaseTest, PruneOnAPoolThreadWhileTheMainThreadAppends)
{
    auto database = openInMemory();
    // The ages run from 10 to 59 seconds past the retention period, so each of the 50 rows is due
    // for deletion.
    for (int i = 0; i < 50; ++i)
        database->append(event(now_ - ActivityDatabase::kRetention - 10.0 - i, QStringLiteral("old"),
                               TimerEventType::pause));

    QThreadPool pool;
    // The task holds a reference to the local database, so the pool has to finish before the test
    // returns.
    pool.start([&database] { database->pruneOldEvents(); });
    constexpr int kFresh = 200;
    // These rows are dated at now_ or later, far from the cut-off, so it does not matter how the
    // deletion and the inserts interleave.
    for (int i = 0; i < kFresh; ++i)
        database->append(event(now_ + i, QStringLiteral("fresh"), TimerEventType::resume, i));
    pool.waitForDone();

    const auto rows = storedRows(*database->dbQueue());
    // Exactly 200 rows means that no insert was lost to the concurrent prune and that no old row
    // is left.
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kFresh));
    for (const StoredRow& row : rows)
        EXPECT_EQ(row.taskId, QStringLiteral("fresh"));
}

}  // namespace
}  // namespace mirn
