/*
 * Keeps practices and their session logs in one SQLite file and publishes them as an active and an
 * archived list. Opening copies or sets aside the file (except under a test host), migrates it,
 * and reads it on a background thread; the main thread publishes that load before any later
 * change. Saves and logged sessions go to the file first and only then into the lists, directly on
 * the main thread or through a full reload from another. Failed loads and writes are recorded as
 * an error text, and those that leave the store unusable also raise a flag.
 */
#include "practices/HabitStore.h"

#include "app/StoreBackup.h"
#include "app/StoreDamageNotices.h"
#include "model/PracticeDomain.h"
#include "model/PursuitCadence.h"
#include "platform/Clock.h"
#include "platform/DatabaseQueue.h"
#include "platform/FileManager.h"
#include "platform/Json.h"
#include "platform/Logger.h"
#include "platform/Migrator.h"
#include "platform/ProcessThreads.h"
#include "platform/RawEnum.h"
#include "platform/SqliteConnection.h"
#include "platform/StoreError.h"
#include "platform/TestHost.h"
#include "practices/HabitStoreWriter.h"

#include <QDate>
#include <QElapsedTimer>
#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QTimeZone>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>

namespace mirn {

namespace {

const platform::Logger& habitStoreLogger()
{
    static const platform::Logger instance(QStringLiteral("App"));
    return instance;
}

QString habitStoreErrorText(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

// The practice and session identifiers as stored: upper-case UUID text with hyphens.
QString habitStoreUuidText(const QUuid& uuid)
{
    return platform::json::uuidText(uuid);
}

QUuid habitStoreUuidOrFresh(const QString& text)
{
    // An unreadable identifier gets a random UUID so that its row still loads. That UUID is not
    // written back, so it differs at the next load.
    return parseHabitUuid(text).value_or(QUuid::createUuid());
}

std::optional<QString> habitStoreOptionalText(const platform::SqliteStatement& row, int column)
{
    if (row.isNull(column))
        return std::nullopt;
    return row.columnText(column);
}

// Dates are stored as the database date text; a number (written by hand or another tool) is read
// as seconds since 1970. A value that is neither reads as the reference date rather than dropping
// the whole row.
// The form the store writes, "yyyy-MM-dd HH:mm:ss.zzz" in UTC, read digit by digit: a log of tens of
// thousands of sessions is read at every load, and the locale's date parser takes longer than the
// query. Anything else goes to the general reader.
std::optional<platform::Date> habitStoreStoredDate(const QString& text)
{
    // The length and all six separators are checked first, which keeps every index used below
    // within the text.
    if (text.size() != 23 || text.at(4) != u'-' || text.at(7) != u'-' || text.at(10) != u' ' || text.at(13) != u':'
        || text.at(16) != u':' || text.at(19) != u'.')
        return std::nullopt;
    // Gives -1 for anything but digits, signs and spaces included; the range checks below take it
    // as a mismatch.
    const auto number = [&text](int from, int digits) -> int {
        int value = 0;
        for (int i = from; i < from + digits; ++i) {
            const char16_t c = text.at(i).unicode();
            if (c < u'0' || c > u'9')
                return -1;
            value = value * 10 + (c - u'0');
        }
        return value;
    };
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2), millisecond = number(20, 3);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0
        || second > 59 || millisecond < 0)
        return std::nullopt;
    // Upper limits for month and day are left to QDate, which also knows the month lengths and
    // leap years: 30 February is refused here.
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    constexpr qint64 kJulianDayOf1970 = 2440588;
    // Whole milliseconds first, then one division: the same value the general reader gives.
    const qint64 milliseconds =
        ((date.toJulianDay() - kJulianDayOf1970) * 86400 + hour * 3600 + minute * 60 + second) * 1000 + millisecond;
    return platform::Date::fromTimeIntervalSince1970(static_cast<double>(milliseconds) / 1000.0);
}

platform::Date habitStoreDate(const platform::SqliteStatement& row, int column)
{
    if (row.isNull(column))
        return platform::Date();
    const QString text = row.columnText(column);
    if (const auto date = habitStoreStoredDate(text))
        return *date;
    if (const auto date = platform::dateFromDatabaseText(text))
        return *date;
    bool isNumber = false;
    const double seconds = text.toDouble(&isNumber);
    if (isNumber && std::isfinite(seconds))
        return platform::Date::fromTimeIntervalSince1970(seconds);
    return platform::Date();
}

bool habitStoreStartsBefore(const HabitSession& a, const HabitSession& b)
{
    // Compares the start only, so equal starts count as ties. Loading and publishLogged() both use
    // it, which keeps the order of a log the same by either road.
    return a.startedAt < b.startedAt;
}

// Oldest first, equal starts in the order read; a log read back in order is left as it is.
void sortSessionsByStart(std::vector<HabitSession>& sessions)
{
    if (!std::is_sorted(sessions.begin(), sessions.end(), habitStoreStartsBefore))
        std::stable_sort(sessions.begin(), sessions.end(), habitStoreStartsBefore);
}

// A date as a load gives it back: written as the database date text, to the millisecond.
platform::Date habitStoreRoundTrip(platform::Date date)
{
    // The lists must hold what a reload would give. A date with microseconds left in memory would
    // differ from its stored form, and the next load would then report a change where there was
    // none.
    const QString text = platform::databaseDateText(date);
    if (const auto stored = habitStoreStoredDate(text))
        return *stored;
    return platform::dateFromDatabaseText(text).value_or(date);
}

void habitStoreBindOptional(platform::SqliteStatement& statement, int index, const std::optional<QString>& value)
{
    if (value)
        statement.bind(index, *value);
    else
        statement.bindNull(index);
}

// A frequency goal's count from its stored real value: truncated toward zero, a value out of range
// clamped, so one corrupt row never stops the others from loading.
qint64 habitStoreCount(double value)
{
    if (std::isnan(value))
        return 0;
    constexpr double kLimit = 9.2233720368547748e18;  // 2^63, the first double past qint64
    if (value >= kLimit)
        return std::numeric_limits<qint64>::max();
    if (value <= -kLimit)
        return std::numeric_limits<qint64>::min();
    // 3.9 becomes 3 and -3.9 becomes -3. The limits above come first, because casting a double
    // outside qint64's range is undefined.
    return static_cast<qint64>(std::trunc(value));
}

platform::Migrator habitStoreMigrator()
{
    // Each step relies on the schema the earlier ones leave: v2 copies out of the v1 table, and
    // v3, v4 and v6 add columns to the table v2 puts in its place. A new step belongs at the end.
    platform::Migrator migrator;
    migrator.registerMigration(QStringLiteral("v1_habits"), [](platform::SqliteConnection& db) {
        // IF NOT EXISTS lets this step accept a file that already has these tables; the later
        // steps create theirs without it and would fail on an existing one.
        db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS habits ("
                                  "id TEXT PRIMARY KEY, "
                                  "name TEXT NOT NULL, "
                                  "sessionLength DOUBLE NOT NULL, "
                                  "frequencyType TEXT NOT NULL, "
                                  "frequencyTarget INTEGER NOT NULL, "
                                  "iconType TEXT NOT NULL, "
                                  "iconCustomSymbol TEXT, "
                                  "createdAt DATETIME NOT NULL)"));
        db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS habit_sessions ("
                                  "id TEXT PRIMARY KEY, "
                                  "habitId TEXT NOT NULL, "
                                  "startedAt DATETIME NOT NULL, "
                                  "duration DOUBLE NOT NULL, "
                                  "note TEXT)"));
        db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS index_habit_sessions_on_habitId ON habit_sessions(habitId)"));
    });
    migrator.registerMigration(QStringLiteral("v2_habits_goal"), [](platform::SqliteConnection& db) {
        // The goal columns change in kind, so the table is built anew, filled, and renamed into
        // place. Sessions name their practice by plain text without a foreign key, so dropping the
        // old table leaves them as they are.
        db.execute(QStringLiteral("CREATE TABLE habits_new ("
                                  "id TEXT PRIMARY KEY, "
                                  "name TEXT NOT NULL, "
                                  "goalKind TEXT NOT NULL, "
                                  "goalPeriod TEXT NOT NULL, "
                                  "goalValue REAL NOT NULL, "
                                  "iconType TEXT NOT NULL, "
                                  "iconCustomSymbol TEXT, "
                                  "createdAt DATETIME NOT NULL)"));
        // The earlier goals were all counts: a frequencyTarget of 3 becomes a 'frequency' goal of
        // 3.0, with frequencyType carried over as its period. sessionLength has no place in the
        // new table and is not copied.
        db.execute(QStringLiteral("INSERT INTO habits_new (id, name, goalKind, goalPeriod, goalValue, iconType, "
                                  "iconCustomSymbol, createdAt) "
                                  "SELECT id, name, 'frequency', frequencyType, CAST(frequencyTarget AS REAL), iconType, "
                                  "iconCustomSymbol, createdAt FROM habits"));
        db.execute(QStringLiteral("DROP TABLE habits"));
        db.execute(QStringLiteral("ALTER TABLE habits_new RENAME TO habits"));
    });
    migrator.registerMigration(QStringLiteral("v3_practice_domains"), [](platform::SqliteConnection& db) {
        // Both columns stay null for existing practices, and HabitRow::toHabit() then infers the
        // domains from the name and icon.
        db.execute(QStringLiteral("ALTER TABLE habits ADD COLUMN primaryDomain TEXT"));
        db.execute(QStringLiteral("ALTER TABLE habits ADD COLUMN secondaryDomain TEXT"));
    });
    migrator.registerMigration(QStringLiteral("v4_pacing"), [](platform::SqliteConnection& db) {
        // Null in these columns is read by toHabit() as a few times a week and paced, so rows from
        // before this step need no update.
        db.execute(QStringLiteral("ALTER TABLE habits ADD COLUMN cadence TEXT"));
        db.execute(QStringLiteral("ALTER TABLE habits ADD COLUMN isPaced BOOLEAN"));
    });
    migrator.registerMigration(QStringLiteral("v5_forest"), [](platform::SqliteConnection& db) {
        db.execute(QStringLiteral("CREATE TABLE wood_names ("
                                  "habit_id TEXT PRIMARY KEY, "
                                  "name TEXT NOT NULL, "
                                  "named_at DATETIME NOT NULL)"));
        db.execute(QStringLiteral("CREATE TABLE forest_meta ("
                                  "key TEXT PRIMARY KEY, "
                                  "value TEXT NOT NULL)"));
    });
    migrator.registerMigration(QStringLiteral("v6_archive_habits"), [](platform::SqliteConnection& db) {
        // SQLite adds a NOT NULL column only with a default that is not null; 0 makes every
        // existing practice an active one.
        db.execute(QStringLiteral("ALTER TABLE habits ADD COLUMN isArchived BOOLEAN NOT NULL DEFAULT 0"));
    });
    return migrator;
}

}  // namespace

QString localizedDescription(HabitStorePersistenceError error)
{
    switch (error) {
    case HabitStorePersistenceError::applicationSupportDirectoryUnavailable:
        return QStringLiteral("Application Support directory is unavailable");
    case HabitStorePersistenceError::databaseUnavailable:
        return QStringLiteral("Practices database is unavailable");
    }
    return {};
}

// ---- Rows

HabitRow HabitRow::from(const Habit& habit)
{
    HabitRow row;
    row.id = habitStoreUuidText(habit.id);
    row.name = habit.name;
    // One REAL column holds either a count or a number of seconds, and goalKind alone tells them
    // apart, so the two must be set together.
    if (const auto* frequency = std::get_if<HabitGoal::Frequency>(&habit.goal.value)) {
        row.goalKind = QStringLiteral("frequency");
        row.goalValue = static_cast<double>(frequency->count);
    } else {
        row.goalKind = QStringLiteral("duration");
        row.goalValue = std::get<HabitGoal::Duration>(habit.goal.value).seconds;
    }
    row.goalPeriod = toRaw(habit.goal.period());
    switch (habit.icon.kind) {
    case HabitIcon::Kind::reading: row.iconType = QStringLiteral("reading"); break;
    case HabitIcon::Kind::writing: row.iconType = QStringLiteral("writing"); break;
    case HabitIcon::Kind::walking: row.iconType = QStringLiteral("walking"); break;
    case HabitIcon::Kind::music: row.iconType = QStringLiteral("music"); break;
    case HabitIcon::Kind::language: row.iconType = QStringLiteral("language"); break;
    case HabitIcon::Kind::journaling: row.iconType = QStringLiteral("journaling"); break;
    case HabitIcon::Kind::custom:
        // Only a custom icon fills the symbol; for the named ones it stays empty and is stored as
        // null.
        row.iconType = QStringLiteral("custom");
        row.iconCustomSymbol = habit.icon.sfSymbol;
        break;
    }
    row.primaryDomain = toRaw(habit.primaryDomain);
    if (habit.secondaryDomain)
        row.secondaryDomain = toRaw(*habit.secondaryDomain);
    row.createdAt = habit.createdAt;
    row.cadence = toRaw(habit.cadence);
    row.isPaced = habit.isPaced;
    row.isArchived = habit.isArchived;
    return row;
}

Habit HabitRow::toHabit(const std::map<QString, std::vector<HabitSession>>& sessionsByHabitID) const
{
    Habit habit;
    habit.id = habitStoreUuidOrFresh(id);
    habit.name = name;
    habit.createdAt = createdAt;

    // Unknown text does not stop a load: a period other than "monthly" reads as weekly, and a goal
    // kind other than "duration" as a frequency.
    const HabitPeriod period = goalPeriod == QLatin1String("monthly") ? HabitPeriod::monthly : HabitPeriod::weekly;
    habit.goal = goalKind == QLatin1String("duration") ? HabitGoal::duration(goalValue, period)
                                                         : HabitGoal::frequency(habitStoreCount(goalValue), period);

    static const std::pair<const char*, HabitIcon::Kind> kNamedIcons[] = {
        {"reading", HabitIcon::Kind::reading}, {"writing", HabitIcon::Kind::writing},
        {"walking", HabitIcon::Kind::walking}, {"music", HabitIcon::Kind::music},
        {"language", HabitIcon::Kind::language}, {"journaling", HabitIcon::Kind::journaling},
    };
    // The custom icon is the starting value and a known name replaces it, so an unknown icon type
    // shows its stored symbol, or a star when it has none.
    habit.icon = HabitIcon::custom(iconCustomSymbol.value_or(QStringLiteral("star")));
    for (const auto& named : kNamedIcons) {
        if (iconType == QLatin1String(named.first)) {
            habit.icon = HabitIcon::of(named.second);
            break;
        }
    }

    const InferredDomains inferred = inferPracticeDomains(name, habit.icon);
    const std::optional<PracticeDomain> storedPrimary = fromRaw<PracticeDomain>(primaryDomain.value_or(QString()));
    const std::optional<PracticeDomain> storedSecondary = fromRaw<PracticeDomain>(secondaryDomain.value_or(QString()));
    // A stored primary domain wins over the inferred one, and attention stands in when neither
    // exists.
    habit.primaryDomain = storedPrimary ? *storedPrimary : inferred.primary.value_or(PracticeDomain::attention);
    // The secondary domain is inferred only when neither domain is stored. A practice with a
    // stored primary and no secondary thus keeps having none, instead of regaining an inferred one
    // at each load.
    const std::optional<PracticeDomain> secondary = storedPrimary || storedSecondary ? storedSecondary : inferred.secondary;
    // The two domains must differ, so a secondary equal to the primary is dropped, whether it was
    // stored or inferred.
    if (secondary && *secondary != habit.primaryDomain)
        habit.secondaryDomain = secondary;

    habit.cadence = fromRaw<PursuitCadence>(cadence.value_or(QString())).value_or(PursuitCadence::fewTimesAWeek);
    habit.isPaced = isPaced.value_or(true);
    habit.isArchived = isArchived;

    // The lookup uses the row's identifier text as it stands, so the map's keys must match it in
    // letter case too.
    const auto found = sessionsByHabitID.find(id);
    if (found != sessionsByHabitID.end()) {
        habit.practiceLog = found->second;
        sortSessionsByStart(habit.practiceLog);
    }
    return habit;
}

HabitSessionRow HabitSessionRow::from(const HabitSession& session)
{
    return HabitSessionRow{habitStoreUuidText(session.id), habitStoreUuidText(session.habitId), session.startedAt,
                           session.duration, session.note};
}

HabitSession HabitSessionRow::toSession() const
{
    return HabitSession{habitStoreUuidOrFresh(id), habitStoreUuidOrFresh(habitId), startedAt, duration, note};
}

// ---- Opening

HabitStore::HabitStore(platform::FileManager& files, platform::Clock& clock, bool testHost, QObject* parent)
    : QObject(parent), clock_(clock)
{
    open(files, testHost);
    // The program ends without tearing the store down: the quit waits for the writer instead, and any
    // write made after it goes straight to the file. Direct, since the store may be made on another thread.
    if (QCoreApplication* application = QCoreApplication::instance()) {
        // With the store as the context object, the connection ends when the store is destroyed,
        // so the lambda does not outlive the pointer it captures.
        connect(application, &QCoreApplication::aboutToQuit, this, [this] {
            QElapsedTimer waiting;
            waiting.start();
            if (writer_)
                writer_->finish();
            platform::noteQuitWait(QStringLiteral("the practices' writes in flight"), waiting);
        }, Qt::DirectConnection);
    }
}

HabitStore::~HabitStore()
{
    // The background load writes to forest_ and uses a plain pointer to the queue, so it has to
    // end before any member is destroyed.
    if (openingLoad_.valid())
        openingLoad_.wait();
    // Before the queue it writes through goes.
    writer_.reset();
}

namespace {

// The shared store once it is made, for the quit, which must not make one.
std::atomic<HabitStore*> madeSharedStore{nullptr};

}  // namespace

HabitStore& HabitStore::shared()
{
    // A function-local static is made once, even when several threads call first at the same time;
    // the others wait for it. The store is not deleted afterwards.
    static HabitStore* const instance = [] {
        auto* store = new HabitStore(platform::FileManager::defaultManager(), platform::Clock::system(), platform::isTestHost());
        // Made from whichever thread came first, the store still belongs to the main thread.
        if (QCoreApplication* application = QCoreApplication::instance(); application && store->thread() != application->thread())
            store->moveToThread(application->thread());
        // Set only after construction and the move to the main thread, so the quit finds either a
        // finished store or null.
        madeSharedStore.store(store);
        return store;
    }();
    return *instance;
}

void HabitStore::closeSharedFileForExit()
{
    // Null means shared() has not finished making a store, and then there is no file to close.
    // Calling shared() here would open the database just as the process ends.
    if (HabitStore* store = madeSharedStore.load())
        store->closeFileForExit();
}

void HabitStore::closeFileForExit()
{
    // The writer goes first, since its pending writes need the queue that is closed next.
    if (writer_)
        writer_->finish();
    try {
        if (dbQueue_)
            dbQueue_->close();
    } catch (const std::exception& error) {
        // The process ends all the same; the file is let go with it.
        habitStoreLogger().error("HabitStore close failed: %{public}s", habitStoreErrorText(error));
    }
}

void HabitStore::open(platform::FileManager& files, bool testHost)
{
    // The returns that come before the queue is made leave dbQueue_ null. The operations test for
    // that and give their failure or default instead of reaching for a database.
    const std::optional<QString> support = files.applicationSupportDirectory();
    if (!support) {
        recordFailure(QStringLiteral("init"),
                      localizedDescription(HabitStorePersistenceError::applicationSupportDirectoryUnavailable), true);
        return;
    }
    const QString folder = *support + QLatin1Char('/') + QLatin1String(kFolderName);
    try {
        files.createDirectory(folder);
    } catch (const std::exception& error) {
        recordFailure(QStringLiteral("init"), habitStoreErrorText(error), true);
        return;
    }
    databasePath_ = folder + QLatin1Char('/') + QLatin1String(kFileName);
    const QString backups = folder + QLatin1Char('/') + QLatin1String(kBackupsFolderName);

    const platform::Date now = clock_.now();
    // The stamp of this opening counts as kept from the start, so the pruning below cannot remove
    // what was set aside or copied a moment ago.
    QSet<QString> keptStamps{StoreBackup::timestampString(now)};
    // All of this must happen before the database is opened, while the file can still be moved or
    // copied whole. A test host skips it and leaves no backups.
    if (!testHost) {
        const QString family = QLatin1String(kFileName);
        const QTimeZone zone = QTimeZone::systemTimeZone();
        // A damaged file is set aside once and never backed up: backups are of whole files only.
        const std::optional<StoreBackup::DamageReport> damage = StoreBackup::setAsideDamagedFile(databasePath_, backups, now, zone, files);
        if (damage) {
            StoreDamageNotices::shared().report(StoreBackup::damageNotice(*damage, QStringLiteral("Your practices")));
            if (damage->restoredStamp)
                keptStamps.insert(*damage->restoredStamp);
        } else {
            // A missing file or a failed copy is the backup service's own business; opening goes on.
            const StoreBackup::BackupSet set = StoreBackup::makeBackupSet(databasePath_, backups, now, std::nullopt, files);
            if (set.stamp)
                keptStamps.insert(*set.stamp);
        }
        // Pruning follows the copy, so the new set is already among those counted, and a set that
        // was just restored from is protected by its stamp.
        StoreBackup::pruneBackupSets(family, backups, kBackupsKept, keptStamps, zone, files);
        StoreBackup::pruneArchives(family, backups, kBackupsKept, keptStamps, zone, files);
        if (damage && !damage->keptAt) {
            // Opening would write over the only copy of what it holds.
            recordFailure(QStringLiteral("init"), damage->detail, true);
            return;
        }
    }

    try {
        // The queue is made first because the writer keeps working through it; the destructor
        // takes them down in the opposite order.
        dbQueue_ = std::make_unique<platform::DatabaseQueue>(databasePath_);
        writer_ = std::make_unique<HabitStoreWriter>(*dbQueue_);
    } catch (const std::exception& error) {
        recordFailure(QStringLiteral("init"), habitStoreErrorText(error), true);
        return;
    }
    try {
        migrate();
    } catch (const std::exception& error) {
        // The queue stays: later operations try the file as it is.
        recordFailure(QStringLiteral("init"), habitStoreErrorText(error), true);
        // No background load is started on this path, so the forest values are read here on the
        // calling thread. forestLoaded_ stays invalid and its readers do not wait. The practice
        // lists are not filled by this opening.
        forest_ = readForestValues(*dbQueue_);
        return;
    }

    // The queue serializes this read with any write made meanwhile; a write publishes only after
    // the opening load has been.
    auto forestLoaded = std::make_shared<std::promise<void>>();
    // Kept apart from openingLoad_ so that readers of forest values wait for two small tables and
    // not for the whole practice log. It is shared because several threads may wait on it at once.
    forestLoaded_ = forestLoaded->get_future().share();
    openingLoad_ = std::async(std::launch::async, [this, queue = dbQueue_.get(), forestLoaded] {
        // The seed is stored before the values are read, so forest_ receives the one on file,
        // whether it was drawn just now or at an earlier opening.
        storeForestSeed(*queue);
        {
            ForestValues values = readForestValues(*queue);
            std::lock_guard lock(forestMutex_);
            forest_ = std::move(values);
        }
        // The promise is fulfilled once the lock is free, so a woken reader can take it straight
        // away and finds the values in place.
        forestLoaded->set_value();
        LoadResult result = readAll(*queue);
        // The queued call may run before this function has returned its result;
        // settleOpeningLoad() then waits for it in get(). If a reader has settled the load in the
        // meantime, the call does nothing.
        QMetaObject::invokeMethod(this, [this] { settleOpeningLoad(); }, Qt::QueuedConnection);
        return result;
    });
}

void HabitStore::settleOpeningLoad() const
{
    // get() below leaves the future invalid, so the load is settled once. This also ends the
    // recursion: publish() calls back here and returns at this test.
    if (!openingLoad_.valid())
        return;
    QCoreApplication* application = QCoreApplication::instance();
    // The lists and their signals belong to the main thread, so a call from another leaves the
    // load for the queued one. Such a caller may still see the lists as they were before the load.
    if (application && QThread::currentThread() != application->thread())
        return;
    // The store is never made const; only its readers are.
    auto* self = const_cast<HabitStore*>(this);
    // Blocks while the load is still running, so a reader on the main thread gets the complete
    // lists even right after the launch.
    LoadResult result = openingLoad_.get();
    if (!result.practices) {
        self->recordFailure(QStringLiteral("loadAll"), result.error, true);
        return;
    }
    self->setStoreUnavailable(false);
    self->publish(std::move(*result.practices));
}

void HabitStore::migrate()
{
    if (!dbQueue_)
        return;
    habitStoreMigrator().migrate(*dbQueue_);
}

// ---- Published state

void HabitStore::setStoreUnavailable(bool value)
{
    // An unchanged value sends no signal. Otherwise objectWillChange() goes out while the old
    // value is still readable and the specific signal follows the change; the other published
    // values keep the same order.
    if (storeUnavailable_ == value)
        return;
    Q_EMIT objectWillChange();
    storeUnavailable_ = value;
    Q_EMIT storeUnavailableChanged();
}

void HabitStore::setLastPersistenceError(const QString& value)
{
    if (lastPersistenceError_ == value)
        return;
    Q_EMIT objectWillChange();
    lastPersistenceError_ = value;
    Q_EMIT lastPersistenceErrorChanged();
}

void HabitStore::recordFailure(const QString& label, const QString& errorDescription, bool unavailable)
{
    habitStoreLogger().error("HabitStore %{public}s failed: %{public}s", label, errorDescription);
    setLastPersistenceError(label + QStringLiteral(": ") + errorDescription);
    // False leaves the flag as it is and does not clear it. It is cleared after a successful load,
    // and when a written practice or session is published.
    if (unavailable)
        setStoreUnavailable(true);
}

void HabitStore::recordWriteFailure(const QString& label, const std::exception& error)
{
    // Only a StoreError can carry a refusal; other exceptions are recorded with their own text.
    // Neither way marks the store unavailable, as a refused write says nothing about whether the
    // file can be read.
    const auto* storeError = dynamic_cast<const platform::StoreError*>(&error);
    const std::optional<platform::FileRefusal> refusal = storeError ? storeError->refusal() : std::nullopt;
    if (!refusal) {
        recordFailure(label, habitStoreErrorText(error), false);
        return;
    }
    // SQLite's text names the file by its full path; the person needs the cause, in the words every
    // message about unsaved changes uses.
    habitStoreLogger().error("HabitStore %{public}s failed: %{public}s", label, habitStoreErrorText(error));
    setLastPersistenceError(label + QStringLiteral(": ") + platform::refusalReason(*refusal, QStringLiteral("their file")));
}

void HabitStore::publish(const std::vector<Habit>& practices)
{
    // Copies for callers that keep their list; the other overload moves the practices out of
    // theirs.
    publish(std::vector<Habit>(practices));
}

void HabitStore::publish(std::vector<Habit>&& practices)
{
    // The opening load is older than anything published after it.
    settleOpeningLoad();
    std::vector<Habit> active;
    std::vector<Habit> archived;
    // Splitting keeps the order, so lists sorted by creation date stay sorted in both halves. The
    // practices are moved, logs included, which leaves the given vector with emptied entries.
    for (Habit& habit : practices)
        (habit.isArchived ? archived : active).push_back(std::move(habit));
    // Each list is compared and announced separately, so a reload that finds nothing new sends no
    // signal, and a change to an archived practice does not disturb observers of the active ones.
    if (active != habits_) {
        Q_EMIT objectWillChange();
        habits_ = std::move(active);
        Q_EMIT habitsChanged();
    }
    if (archived != archivedHabits_) {
        Q_EMIT objectWillChange();
        archivedHabits_ = std::move(archived);
        Q_EMIT archivedHabitsChanged();
    }
}

// ---- Practices and sessions

std::optional<std::vector<Habit>> HabitStore::loadAll()
{
    if (!dbQueue_) {
        recordFailure(QStringLiteral("loadAll"), localizedDescription(HabitStorePersistenceError::databaseUnavailable), true);
        return std::nullopt;
    }
    // Reads on the calling thread and only returns the result; publishing is left to reload().
    LoadResult result = readAll(*dbQueue_);
    if (!result.practices) {
        recordFailure(QStringLiteral("loadAll"), result.error, true);
        return std::nullopt;
    }
    setStoreUnavailable(false);
    return std::move(result.practices);
}

// Only reads: it runs on the opening load's thread too.
HabitStore::LoadResult HabitStore::readAll(platform::DatabaseQueue& queue)
{
    std::vector<HabitRow> rows;
    std::map<QString, std::vector<HabitSession>> sessionsByHabitID;
    try {
        rows = queue.read([](platform::SqliteConnection& db) {
            std::vector<HabitRow> read;
            platform::SqliteStatement select = db.prepare(QStringLiteral(
                "SELECT id, name, goalKind, goalPeriod, goalValue, iconType, iconCustomSymbol, primaryDomain, "
                "secondaryDomain, createdAt, cadence, isPaced, isArchived FROM habits"));
            while (select.step()) {
                HabitRow row;
                row.id = select.columnText(0);
                row.name = select.columnText(1);
                row.goalKind = select.columnText(2);
                row.goalPeriod = select.columnText(3);
                row.goalValue = select.columnDouble(4);
                row.iconType = select.columnText(5);
                row.iconCustomSymbol = habitStoreOptionalText(select, 6);
                row.primaryDomain = habitStoreOptionalText(select, 7);
                row.secondaryDomain = habitStoreOptionalText(select, 8);
                row.createdAt = habitStoreDate(select, 9);
                row.cadence = habitStoreOptionalText(select, 10);
                // Null leaves the value unset, which toHabit() reads as paced; columnInt64() alone
                // could not tell it from a stored 0.
                if (!select.isNull(11))
                    row.isPaced = select.columnInt64(11) != 0;
                row.isArchived = select.columnInt64(12) != 0;
                read.push_back(std::move(row));
            }
            return read;
        });
        sessionsByHabitID = queue.read([](platform::SqliteConnection& db) {
            // Straight into each practice's list: a log of tens of thousands of sessions is read at every
            // launch, and a practice's identifier text is parsed once, not once a session.
            std::map<QString, std::vector<HabitSession>> read;
            std::map<QString, QUuid> habitIDs;
            platform::SqliteStatement select =
                db.prepare(QStringLiteral("SELECT id, habitId, startedAt, duration, note FROM habit_sessions"));
            while (select.step()) {
                const QString habitText = select.columnText(1);
                // Sessions with the same unreadable practice text share one fresh UUID this way,
                // where parsing each row would give every one a different UUID.
                auto known = habitIDs.find(habitText);
                if (known == habitIDs.end())
                    known = habitIDs.emplace(habitText, habitStoreUuidOrFresh(habitText)).first;
                read[habitText].push_back(HabitSession{habitStoreUuidOrFresh(select.columnText(0)), known->second,
                                                       habitStoreDate(select, 2), select.columnDouble(3),
                                                       habitStoreOptionalText(select, 4)});
            }
            return read;
        });
    } catch (const std::exception& error) {
        // A failure in either read gives up the whole load, so practices are not returned without
        // their sessions as if they had none.
        return LoadResult{std::nullopt, habitStoreErrorText(error)};
    }

    std::vector<Habit> practices;
    practices.reserve(rows.size());
    for (const HabitRow& row : rows) {
        // The empty map is deliberate: toHabit() would copy the log out of it, while here the list
        // is moved in and sorted. Sessions whose practice has no row are left behind in the map.
        Habit habit = row.toHabit({});
        if (const auto found = sessionsByHabitID.find(row.id); found != sessionsByHabitID.end()) {
            habit.practiceLog = std::move(found->second);
            sortSessionsByStart(habit.practiceLog);
        }
        practices.push_back(std::move(habit));
    }
    // Oldest practice first; a stable sort keeps those created at the same moment in the order
    // they were read.
    std::stable_sort(practices.begin(), practices.end(),
                     [](const Habit& a, const Habit& b) { return a.createdAt < b.createdAt; });
    return LoadResult{std::move(practices), QString()};
}

void HabitStore::reload()
{
    // loadAll() has already recorded a failure, and the lists published before it stay in place.
    std::optional<std::vector<Habit>> loaded = loadAll();
    if (!loaded)
        return;
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() == application->thread()) {
        publish(std::move(*loaded));
        return;
    }
    // Queued to the store's own thread, so this returns before the lists have changed. The
    // captured practices are const inside the lambda, which selects the copying publish().
    QMetaObject::invokeMethod(
        this, [self = QPointer<HabitStore>(this), practices = std::move(*loaded)] {
            if (self)
                self->publish(practices);
        },
        Qt::QueuedConnection);
}

bool HabitStore::save(const Habit& habit)
{
    if (!dbQueue_) {
        recordFailure(QStringLiteral("save"), localizedDescription(HabitStorePersistenceError::databaseUnavailable), true);
        return false;
    }
    // The same row is written and then published, so the lists cannot take a value that the file
    // was not given. The practice log inside the habit is not part of it: sessions reach the file
    // through logSession().
    const HabitRow row = HabitRow::from(habit);
    try {
        const HabitStoreWriter::Turn first(writer_.get());
        dbQueue_->write([&row](platform::SqliteConnection& db) {
            // On a known identifier all other columns are replaced, so the caller has to pass the
            // complete practice, not only the part that changed.
            platform::SqliteStatement upsert = db.prepare(QStringLiteral(
                "INSERT INTO habits (id, name, goalKind, goalPeriod, goalValue, iconType, iconCustomSymbol, "
                "primaryDomain, secondaryDomain, createdAt, cadence, isPaced, isArchived) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                "ON CONFLICT(id) DO UPDATE SET name = excluded.name, goalKind = excluded.goalKind, "
                "goalPeriod = excluded.goalPeriod, goalValue = excluded.goalValue, iconType = excluded.iconType, "
                "iconCustomSymbol = excluded.iconCustomSymbol, primaryDomain = excluded.primaryDomain, "
                "secondaryDomain = excluded.secondaryDomain, createdAt = excluded.createdAt, cadence = excluded.cadence, "
                "isPaced = excluded.isPaced, isArchived = excluded.isArchived"));
            upsert.bind(1, row.id);
            upsert.bind(2, row.name);
            upsert.bind(3, row.goalKind);
            upsert.bind(4, row.goalPeriod);
            upsert.bind(5, row.goalValue);
            upsert.bind(6, row.iconType);
            habitStoreBindOptional(upsert, 7, row.iconCustomSymbol);
            habitStoreBindOptional(upsert, 8, row.primaryDomain);
            habitStoreBindOptional(upsert, 9, row.secondaryDomain);
            upsert.bind(10, platform::databaseDateText(row.createdAt));
            habitStoreBindOptional(upsert, 11, row.cadence);
            if (row.isPaced)
                upsert.bind(12, static_cast<qint64>(*row.isPaced ? 1 : 0));
            else
                upsert.bindNull(12);
            upsert.bind(13, static_cast<qint64>(row.isArchived ? 1 : 0));
            upsert.run();
        });
    } catch (const std::exception& error) {
        // Nothing was written: the published lists still say what the file holds.
        recordWriteFailure(QStringLiteral("save"), error);
        return false;
    }
    // Reached only after the write went through. A failure while publishing does not change the
    // result, which speaks for the file alone.
    publishSaved(row);
    return true;
}

// A write changes one practice or one session: the published lists take that change in place of a
// full load, which over a long practice log would hold the main thread for a noticeable time.
// Elsewhere than the main thread the full load is the simpler road, and it keeps the main thread free.
namespace {

bool habitStoreOnMainThread()
{
    QCoreApplication* application = QCoreApplication::instance();
    // Without an application object there is no main thread to compare with, so the calling thread
    // counts as it.
    return !application || QThread::currentThread() == application->thread();
}

}  // namespace

std::vector<Habit> HabitStore::publishedPractices() const
{
    // The opening load must be in the lists before they are copied. Otherwise a save right after
    // launch would build on empty lists and publish the saved practice as the only one.
    settleOpeningLoad();
    std::vector<Habit> all;
    // One place more than needed, for the practice that publishSaved() may append.
    all.reserve(habits_.size() + archivedHabits_.size() + 1);
    all.insert(all.end(), habits_.begin(), habits_.end());
    all.insert(all.end(), archivedHabits_.begin(), archivedHabits_.end());
    return all;
}

void HabitStore::publishSaved(const HabitRow& written)
{
    if (!habitStoreOnMainThread()) {
        reload();
        return;
    }
    HabitRow row = written;
    row.createdAt = habitStoreRoundTrip(row.createdAt);
    std::vector<Habit> all = publishedPractices();
    const std::optional<QUuid> id = parseHabitUuid(row.id);
    // Compared as UUIDs, so letter case does not matter. An identifier that cannot be parsed
    // matches nothing, and the practice is then added as a new one.
    auto existing = std::find_if(all.begin(), all.end(), [&id](const Habit& habit) { return id && habit.id == *id; });
    std::map<QString, std::vector<HabitSession>> sessions;
    if (existing != all.end()) {
        // Taken from the copy, so the published list keeps its log until publish() replaces it.
        // The log of the habit passed to save() is ignored, and the key is row.id because
        // toHabit() looks it up by that text.
        sessions[row.id] = std::move(existing->practiceLog);
    } else {
        // A practice new to the lists may already have sessions on file (logged before it was saved).
        try {
            sessions[row.id] = dbQueue_->read([&row](platform::SqliteConnection& db) {
                std::vector<HabitSession> read;
                platform::SqliteStatement select = db.prepare(
                    QStringLiteral("SELECT id, habitId, startedAt, duration, note FROM habit_sessions WHERE habitId = ?"));
                select.bind(1, row.id);
                while (select.step()) {
                    read.push_back(HabitSessionRow{select.columnText(0), select.columnText(1), habitStoreDate(select, 2),
                                                   select.columnDouble(3), habitStoreOptionalText(select, 4)}
                                       .toSession());
                }
                return read;
            });
        } catch (const std::exception& error) {
            // The practice is on file, but its sessions are unknown. The lists are left unchanged
            // rather than showing it with an empty log, and a later load brings it in.
            recordFailure(QStringLiteral("loadAll"), habitStoreErrorText(error), true);
            return;
        }
    }
    // Going through the row again applies the same defaults and domain rules as a load, so the
    // result equals what reload() would show.
    Habit saved = row.toHabit(sessions);
    if (existing != all.end())
        *existing = std::move(saved);
    else
        all.push_back(std::move(saved));
    // Needed even for an existing practice, because its creation date may have changed. The active
    // and archived ones are sorted together here, and publish() separates them again.
    std::stable_sort(all.begin(), all.end(), [](const Habit& a, const Habit& b) { return a.createdAt < b.createdAt; });
    setStoreUnavailable(false);
    publish(std::move(all));
}

void HabitStore::publishLogged(const HabitSessionRow& written)
{
    if (!habitStoreOnMainThread()) {
        reload();
        return;
    }
    // Has to come before the search: settling replaces both lists, and the pointers and the
    // iterator taken below would then refer to practices that are gone.
    settleOpeningLoad();
    setStoreUnavailable(false);
    const HabitSession session =
        HabitSessionRow{written.id, written.habitId, habitStoreRoundTrip(written.startedAt), written.duration, written.note}
            .toSession();
    // In place: a log of tens of thousands of sessions is neither copied nor compared whole.
    Habit* owner = nullptr;
    // The owner is the practice the session now names; the holder is the one whose log has it
    // already. They differ when a session is logged again under another practice, and either may
    // be missing.
    bool ownerArchived = false;
    Habit* holder = nullptr;
    bool holderArchived = false;
    std::vector<HabitSession>::iterator held;
    for (std::vector<Habit>* list : {&habits_, &archivedHabits_}) {
        for (Habit& habit : *list) {
            // Both texts come from habitStoreUuidText(), so comparing them directly is exact.
            if (!owner && habitStoreUuidText(habit.id) == written.habitId) {
                owner = &habit;
                ownerArchived = list == &archivedHabits_;
            }
            if (!holder) {
                const auto found = std::find_if(habit.practiceLog.begin(), habit.practiceLog.end(),
                                                [&session](const HabitSession& logged) { return logged.id == session.id; });
                if (found != habit.practiceLog.end()) {
                    holder = &habit;
                    holderArchived = list == &archivedHabits_;
                    held = found;
                }
            }
        }
    }
    // The same values logged again change nothing shown; a session of a practice not in the lists
    // is not shown (a load leaves it out too).
    if ((holder && holder == owner && *held == session) || (!holder && !owner))
        return;
    Q_EMIT objectWillChange();
    // Removed before the insertion, so a session whose start has changed is placed afresh. When
    // holder and owner are the same practice, the search below then runs on a log without the old
    // entry. The iterator is not used after this.
    if (holder)
        holder->practiceLog.erase(held);
    if (owner) {
        // After the sessions that started no later, as a load orders a newly inserted row.
        std::vector<HabitSession>& log = owner->practiceLog;
        // With starts at 9, 10, 10 and 11 o'clock, a new session at 10 goes in fourth, just before
        // the one at 11.
        log.insert(std::upper_bound(log.begin(), log.end(), session, habitStoreStartsBefore), session);
    }
    // A session that moves from an active practice to an archived one changes both lists, so both
    // signals are sent.
    if ((holder && !holderArchived) || (owner && !ownerArchived))
        Q_EMIT habitsChanged();
    if ((holder && holderArchived) || (owner && ownerArchived))
        Q_EMIT archivedHabitsChanged();
}

std::optional<bool> HabitStore::isNewSession(const QUuid& sessionID)
{
    // There are three answers: true for a session not on file, false for one that is, and none
    // when the file cannot tell. A caller must not read none as new.
    if (!dbQueue_)
        return std::nullopt;
    try {
        const HabitStoreWriter::Turn first(writer_.get());
        const std::optional<bool> exists = dbQueue_->read([&sessionID](platform::SqliteConnection& db) -> std::optional<bool> {
            platform::SqliteStatement select =
                db.prepare(QStringLiteral("SELECT EXISTS(SELECT 1 FROM habit_sessions WHERE id = ?)"));
            select.bind(1, habitStoreUuidText(sessionID));
            if (!select.step() || select.isNull(0))
                return std::nullopt;
            return select.columnInt64(0) != 0;
        });
        if (!exists)
            return std::nullopt;
        return !*exists;
    } catch (const std::exception& error) {
        // Only logged: a failed look-up leaves the published error text and the unavailable flag
        // alone.
        habitStoreLogger().error("HabitStore sessionPresence read failed: %{public}s", habitStoreErrorText(error));
        return std::nullopt;
    }
}

bool HabitStore::logSession(const HabitSession& session, bool announce)
{
    if (!dbQueue_) {
        recordFailure(QStringLiteral("logSession"), localizedDescription(HabitStorePersistenceError::databaseUnavailable),
                      true);
        return false;
    }
    const HabitSessionRow row = HabitSessionRow::from(session);
    try {
        const HabitStoreWriter::Turn first(writer_.get());
        dbQueue_->write([&row](platform::SqliteConnection& db) {
            // Logging a known identifier again replaces its values, the practice included, so a
            // repeated call does not make a second session.
            platform::SqliteStatement upsert = db.prepare(QStringLiteral(
                "INSERT INTO habit_sessions (id, habitId, startedAt, duration, note) VALUES (?, ?, ?, ?, ?) "
                "ON CONFLICT(id) DO UPDATE SET habitId = excluded.habitId, startedAt = excluded.startedAt, "
                "duration = excluded.duration, note = excluded.note"));
            upsert.bind(1, row.id);
            upsert.bind(2, row.habitId);
            upsert.bind(3, platform::databaseDateText(row.startedAt));
            upsert.bind(4, row.duration);
            habitStoreBindOptional(upsert, 5, row.note);
            upsert.run();
        });
    } catch (const std::exception& error) {
        recordWriteFailure(QStringLiteral("logSession"), error);
        return false;
    }
    publishLogged(row);
    // Comes after publishLogged(), so on the main thread observers of this signal already find the
    // session in the lists; from another thread the lists follow later. The session is kept as
    // given, with its start not rounded to the millisecond, and is compared in that form the next
    // time.
    if (announce && lastLoggedSession_ != session) {
        Q_EMIT objectWillChange();
        lastLoggedSession_ = session;
        Q_EMIT lastLoggedSessionChanged();
    } else if (announce) {
        // The same session logged again is still news to the observers.
        Q_EMIT lastLoggedSessionChanged();
    }
    return true;
}

std::optional<Habit> HabitStore::habit(const QUuid& id) const
{
    // Settled first, so a look-up on the main thread right after launch does not miss a practice
    // that is still being read. The result is a copy with its whole log, unaffected by later
    // changes to the lists.
    settleOpeningLoad();
    for (const std::vector<Habit>* list : {&habits_, &archivedHabits_}) {
        const auto found = std::find_if(list->begin(), list->end(), [&id](const Habit& habit) { return habit.id == id; });
        if (found != list->end())
            return *found;
    }
    return std::nullopt;
}

}  // namespace mirn
