/*
 * Keeps the timer log in SQLite from opening to quit. The constructor calls open, which for a file
 * on disk first lets keepWholeFile check it, back it up or replace it, and only then creates the
 * queue and migrates. append and pruneOldEvents go through that queue and return at once while it
 * is null. shared() publishes the one instance through an atomic pointer, so that
 * closeSharedFileForExit can find it without creating it.
 */
#include "focus/ActivityDatabase.h"

#include "app/StoreBackup.h"
#include "app/StoreDamageNotices.h"

#include "platform/Clock.h"
#include "platform/DatabaseQueue.h"
#include "platform/FileManager.h"
#include "platform/Logger.h"
#include "platform/Migrator.h"
#include "platform/SqliteConnection.h"
#include "platform/TestHost.h"

#include <QSet>
#include <QTimeZone>

#include <atomic>
#include <exception>

namespace mirn {

namespace {

const platform::Logger& appLogger()
{
    static const platform::Logger instance(QStringLiteral("App"));
    return instance;
}

QString describe(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

platform::Migrator activityMigrator()
{
    platform::Migrator migrator;
    // IF NOT EXISTS and IF EXISTS let these statements pass on a new file as well as on one that
    // already has the tables.
    migrator.registerMigration(QStringLiteral("v3_timer_events"), [](platform::SqliteConnection& db) {
        db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS timer_events ("
                                  "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                  "timestamp DATETIME NOT NULL, "
                                  "taskId TEXT NOT NULL, "
                                  "eventType TEXT NOT NULL, "
                                  "durationAtEvent DOUBLE NOT NULL)"));
        // Created here and dropped by the next migration: files that ran only this one still have it.
        db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS app_foreground_log ("
                                  "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                  "timestamp DATETIME NOT NULL, "
                                  "appBundleId TEXT NOT NULL, "
                                  "windowTitle TEXT, "
                                  "durationSeconds DOUBLE NOT NULL)"));
        db.execute(QStringLiteral("DROP TABLE IF EXISTS focus_signal_readings"));
    });
    // Has to stay registered after the migration that creates this table; run first, it would find
    // nothing to drop and the table would remain.
    migrator.registerMigration(QStringLiteral("v3_2_drop_foreground_log"), [](platform::SqliteConnection& db) {
        db.execute(QStringLiteral("DROP TABLE IF EXISTS app_foreground_log"));
    });
    return migrator;
}

// The shared database once it is made, for the quit, which must not make one.
std::atomic<ActivityDatabase*> madeSharedDatabase{nullptr};

}  // namespace

ActivityDatabase& ActivityDatabase::shared()
{
    // Threads that arrive together wait here while one of them builds the instance. Under a test
    // host the database is in memory, so tests leave the person's file alone.
    static ActivityDatabase instance(platform::isTestHost() ? Storage::inMemory : Storage::applicationSupport,
                                     platform::FileManager::defaultManager(), platform::Clock::system());
    // Stored only once construction is complete, so the quit cannot pick up a half-built object.
    // Later calls store the same address again.
    madeSharedDatabase.store(&instance);
    return instance;
}

void ActivityDatabase::closeSharedFileForExit()
{
    // Null means that nobody asked for the database in this run, so there is no file to let go of.
    if (ActivityDatabase* database = madeSharedDatabase.load())
        database->closeFileForExit();
}

void ActivityDatabase::closeFileForExit()
{
    try {
        // The queue is closed but not destroyed, so dbQueue() still gives a pointer afterwards and
        // a late append fails inside its own try block.
        if (dbQueue_)
            dbQueue_->close();
    } catch (const std::exception& error) {
        // The process ends all the same; the file is let go with it.
        appLogger().error("activity database close failed: %{public}s", describe(error));
    }
}

ActivityDatabase::ActivityDatabase(Storage storage, platform::FileManager& files, platform::Clock& clock)
    : clock_(clock)
{
    open(storage, files);
}

ActivityDatabase::~ActivityDatabase() = default;

void ActivityDatabase::open(Storage storage, platform::FileManager& files)
{
    // In memory there is no folder, no damage check and no backup; `files` is not touched.
    if (storage == Storage::inMemory) {
        try {
            dbQueue_ = platform::DatabaseQueue::inMemory();
            activityMigrator().migrate(*dbQueue_);
        } catch (const std::exception& error) {
            appLogger().error("activity database (test host) failed to initialize: %{public}s", describe(error));
            return;
        }
        appLogger().debug("activity database ready in-memory (test host)");
        return;
    }

    const std::optional<QString> support = files.applicationSupportDirectory();
    // There is no switch to an in-memory database here: the queue stays null and later events are
    // dropped.
    if (!support) {
        appLogger().error("activity database failed to initialize: application support directory unavailable");
        return;
    }
    try {
        const QString folder = *support + QLatin1Char('/') + QLatin1String(kFolderName);
        // SQLite creates a missing file but not a missing folder, so the folder comes first.
        files.createDirectory(folder);
        const QString path = folder + QLatin1Char('/') + QLatin1String(kFileName);
        // Runs before the queue exists because it may move the file away or put a backup in its
        // place; a connection opened earlier could go on using the file that was moved.
        if (!keepWholeFile(path, folder + QLatin1Char('/') + QLatin1String(kBackupsFolderName), files))
            return;
        dbQueue_ = std::make_unique<platform::DatabaseQueue>(path);
        // A migration that fails leaves the queue in place; later writes fail or succeed on their own.
        activityMigrator().migrate(*dbQueue_);
    } catch (const std::exception& error) {
        appLogger().error("activity database failed to initialize: %{public}s", describe(error));
        return;
    }
    appLogger().debug("activity database ready at %{public}s", dbQueue_->path());
}

bool ActivityDatabase::keepWholeFile(const QString& path, const QString& backups, platform::FileManager& files)
{
    const platform::Date now = clock_.now();
    const QTimeZone zone = QTimeZone::systemTimeZone();
    // Collects the stamps that both prune calls below are told to spare: the present moment, and
    // the backup just restored or just made.
    QSet<QString> keptStamps{StoreBackup::timestampString(now)};
    // A damaged file is set aside once and never backed up: backups are of whole files only.
    const std::optional<StoreBackup::DamageReport> damage = StoreBackup::setAsideDamagedFile(path, backups, now, zone, files);
    if (damage) {
        StoreDamageNotices::shared().report(StoreBackup::damageNotice(*damage, QStringLiteral("Your focus timer records")));
        // The backup that now serves as the live file is kept, however old it is.
        if (damage->restoredStamp)
            keptStamps.insert(*damage->restoredStamp);
    } else if (const StoreBackup::BackupSet set = StoreBackup::makeBackupSet(path, backups, now, std::nullopt, files); set.stamp) {
        // Without a stamp no new set was made, so there is nothing to add.
        keptStamps.insert(*set.stamp);
    }
    const QString family = QLatin1String(kFileName);
    StoreBackup::pruneBackupSets(family, backups, kBackupsKept, keptStamps, zone, files);
    StoreBackup::pruneArchives(family, backups, kBackupsKept, keptStamps, zone, files);
    // Without `keptAt` the damaged file still lies at `path`. Opening it would let migrations and
    // new rows write into it, so the answer is false and open() leaves the queue null.
    if (damage && !damage->keptAt) {
        appLogger().error("activity database left closed: its damaged file could not be set aside");
        return false;
    }
    return true;
}

void ActivityDatabase::append(const TimerEvent& event)
{
    if (!dbQueue_)
        return;
    try {
        // The event can be captured by reference because write returns only after the row is
        // written.
        dbQueue_->write([&event](platform::SqliteConnection& db) {
            platform::SqliteStatement insert = db.prepare(QStringLiteral(
                "INSERT INTO timer_events (timestamp, taskId, eventType, durationAtEvent) VALUES (?, ?, ?, ?)"));
            // pruneOldEvents compares against this column with text made by the same function; a
            // different form here would upset that comparison.
            insert.bind(1, platform::databaseDateText(event.timestamp));
            insert.bind(2, event.taskId);
            insert.bind(3, event.eventType);
            insert.bind(4, event.durationAtEvent);
            insert.run();
        });
    } catch (const std::exception&) {
        // The log is a side record: a timer action goes on whether or not its row was written.
    }
}

void ActivityDatabase::pruneOldEvents()
{
    // 2,592,000 s is 30 times 86,400 s: at noon on 10 March of a common year the cut-off is noon
    // on 8 February in UTC.
    const platform::Date cutOff = clock_.now() - kRetention;
    if (!dbQueue_)
        return;
    try {
        dbQueue_->write([cutOff](platform::SqliteConnection& db) {
            platform::SqliteStatement prune = db.prepare(QStringLiteral("DELETE FROM timer_events WHERE timestamp < ?"));
            prune.bind(1, platform::databaseDateText(cutOff));
            prune.run();
        });
    } catch (const std::exception& error) {
        // The "30 days" in this message and the one below is fixed text and does not follow
        // `kRetention`.
        appLogger().error("failed to prune events older than 30 days: %{public}s", describe(error));
        return;
    }
    appLogger().debug("pruned events older than 30 days");
}

}  // namespace mirn
