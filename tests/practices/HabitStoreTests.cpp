/*
 * Tests HabitStore against real SQLite files in a fixture folder: opening, migrating, backing up
 * and restoring, turning rows into practices, and the save and log operations. Each open makes a
 * new store on the same file, so a reopened store shows what was really written. A store reads its
 * opening load on another thread, and habits() waits for it; after that, writes adjust the lists
 * in memory, and a reload brings in what another store wrote. Failures land in
 * lastPersistenceError, prefixed by the operation's name, while storeUnavailable tells whether the
 * database could be opened.
 */
#include "app/StoreDamageNotices.h"
#include "platform/Migrator.h"
#include "practices/PracticeStoreFixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <functional>
#include <thread>

using namespace mirn;
using mirn::test::makePractice;

namespace {

// Gives one "name TYPE" entry per column in table order, since columns 1 and 2 of table_info are
// the name and the declared type. The read-only connection cannot create a missing file, so
// looking does not change what is tested.
QStringList columns(const test::PracticeStoreFixture& fixture, const QString& table)
{
    platform::SqliteConnection db(fixture.databasePath(), platform::SqliteConnection::OpenMode::readOnly);
    platform::SqliteStatement info = db.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(table));
    QStringList names;
    while (info.step())
        names.append(info.columnText(1) + QLatin1Char(' ') + info.columnText(2));
    return names;
}

// QDir lists nothing for a folder that does not exist, so an empty result also covers the case
// that no Backups folder was made.
QStringList backupEntries(const test::PracticeStoreFixture& fixture)
{
    return QDir(fixture.mirnFolder() + QStringLiteral("/Backups")).entryList(QDir::Files);
}

}  // namespace

TEST(HabitStoreOpening, FreshFolderGetsTheWholeSchemaAndAnEmptyList)
{
    test::PracticeStoreFixture fixture;
    // false opens the store as the application would, not as under a test host, so backups are
    // switched on and their absence at the end of the test means something.
    auto store = fixture.open(false);

    EXPECT_TRUE(QFile::exists(fixture.databasePath()));
    EXPECT_FALSE(store->storeUnavailable());
    EXPECT_FALSE(store->lastPersistenceError());
    EXPECT_TRUE(store->habits().empty());
    // An added migration has to be appended here, with its columns in the lists below, because all
    // of them are compared whole and in order.
    EXPECT_EQ(platform::Migrator::appliedIdentifiers(*store->dbQueue()),
              (QStringList{"v1_habits", "v2_habits_goal", "v3_practice_domains", "v4_pacing", "v5_forest",
                           "v6_archive_habits"}));
    EXPECT_EQ(columns(fixture, "habits"),
              (QStringList{"id TEXT", "name TEXT", "goalKind TEXT", "goalPeriod TEXT", "goalValue REAL", "iconType TEXT",
                           "iconCustomSymbol TEXT", "createdAt DATETIME", "primaryDomain TEXT", "secondaryDomain TEXT",
                           "cadence TEXT", "isPaced BOOLEAN", "isArchived BOOLEAN"}));
    EXPECT_EQ(columns(fixture, "habit_sessions"),
              (QStringList{"id TEXT", "habitId TEXT", "startedAt DATETIME", "duration DOUBLE", "note TEXT"}));
    EXPECT_EQ(columns(fixture, "wood_names"), (QStringList{"habit_id TEXT", "name TEXT", "named_at DATETIME"}));
    EXPECT_EQ(columns(fixture, "forest_meta"), (QStringList{"key TEXT", "value TEXT"}));
    EXPECT_TRUE(backupEntries(fixture).isEmpty());  // nothing to back up yet
}

TEST(HabitStoreOpening, FileOfTheFirstVersionIsCarriedForward)
{
    test::PracticeStoreFixture fixture;
    // These tables come without a record of applied migrations. The goal is split over
    // frequencyType and frequencyTarget, and there is no domain, cadence, pacing or archive
    // column, so those values have to come from the migrations or from reading the row.
    fixture.execute(QStringLiteral(
        "CREATE TABLE habits (id TEXT PRIMARY KEY, name TEXT NOT NULL, sessionLength DOUBLE NOT NULL, "
        "frequencyType TEXT NOT NULL, frequencyTarget INTEGER NOT NULL, iconType TEXT NOT NULL, iconCustomSymbol TEXT, "
        "createdAt DATETIME NOT NULL);"
        "CREATE TABLE habit_sessions (id TEXT PRIMARY KEY, habitId TEXT NOT NULL, startedAt DATETIME NOT NULL, "
        "duration DOUBLE NOT NULL, note TEXT);"
        "INSERT INTO habits VALUES ('0B5E1E4C-55C4-4D36-9D1B-6A3A64A1B001', 'Read novels', 1800, 'monthly', 4, "
        "'reading', NULL, '2025-03-01 08:00:00.000');"
        "INSERT INTO habit_sessions VALUES ('7C9E6679-7425-40DE-944B-E07FC1F90AE7', "
        "'0B5E1E4C-55C4-4D36-9D1B-6A3A64A1B001', '2025-03-02 09:30:00.250', 1500, 'chapter two');"));

    auto store = fixture.open();

    ASSERT_EQ(store->habits().size(), 1u);
    const Habit& habit = store->habits().front();
    EXPECT_EQ(habit.id, QUuid::fromString(QStringLiteral("0B5E1E4C-55C4-4D36-9D1B-6A3A64A1B001")));
    EXPECT_EQ(habit.goal, HabitGoal::frequency(4, HabitPeriod::monthly));
    // The old row has no domain, so the expected one is worked out by the same inference from name
    // and icon, with attention where that yields none.
    const InferredDomains inferred = inferPracticeDomains(habit.name, habit.icon);
    EXPECT_EQ(habit.primaryDomain, inferred.primary.value_or(PracticeDomain::attention));
    EXPECT_EQ(habit.cadence, PursuitCadence::fewTimesAWeek);
    EXPECT_TRUE(habit.isPaced);
    EXPECT_FALSE(habit.isArchived);
    ASSERT_EQ(habit.practiceLog.size(), 1u);
    EXPECT_EQ(habit.practiceLog[0].duration, 1500.0);
    EXPECT_EQ(habit.practiceLog[0].note, QStringLiteral("chapter two"));
    EXPECT_EQ(habit.practiceLog[0].startedAt, *platform::dateFromDatabaseText(QStringLiteral("2025-03-02 09:30:00.250")));
    EXPECT_FALSE(columns(fixture, "habits").contains(QStringLiteral("sessionLength DOUBLE")));
    // The old count was the integer 4; carried over to goalValue, it must have the REAL type the
    // new column declares.
    EXPECT_EQ(fixture.text(QStringLiteral("SELECT typeof(goalValue) FROM habits")), QStringLiteral("real"));
}

TEST(HabitStoreOpening, NoApplicationSupportFolderLeavesAStoreWithoutPractices)
{
    test::PracticeStoreFixture fixture;
    test::FolderFileManager nowhere(std::nullopt);
    platform::ManualClock clock;
    // Without a folder there is no place for the file. The constructor still succeeds, but dbQueue
    // is null, so code that uses the queue must check it first.
    HabitStore store(nowhere, clock, true);

    EXPECT_EQ(store.dbQueue(), nullptr);
    EXPECT_TRUE(store.storeUnavailable());
    EXPECT_EQ(store.lastPersistenceError(), QStringLiteral("init: Application Support directory is unavailable"));

    store.save(makePractice(QStringLiteral("Piano"), clock.now()));
    // Each failing call replaces the last message with one under its own prefix, which is how the
    // checks below tell the operations apart.
    EXPECT_EQ(store.lastPersistenceError(), QStringLiteral("save: Practices database is unavailable"));
    EXPECT_TRUE(store.habits().empty());
    EXPECT_FALSE(store.logSession(HabitSession{QUuid::createUuid(), QUuid::createUuid(), clock.now(), 60.0, {}}, true));
    EXPECT_EQ(store.lastPersistenceError(), QStringLiteral("logSession: Practices database is unavailable"));
    EXPECT_FALSE(store.isNewSession(QUuid::createUuid()));
    EXPECT_FALSE(store.loadAll());
    EXPECT_EQ(store.lastPersistenceError(), QStringLiteral("loadAll: Practices database is unavailable"));
}

TEST(HabitStoreOpening, DamagedFileIsReportedAndNothingIsLoaded)
{
    test::PracticeStoreFixture fixture;
    QDir().mkpath(fixture.mirnFolder());
    QFile file(fixture.databasePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // These bytes lack SQLite's header, so the file is refused as no database rather than read as
    // an empty one.
    file.write(QByteArray(8192, 'x'));
    file.close();

    // Opened with the fixture's default, which leaves the damaged file in place. The launch test
    // further down passes false, and there such a file is set aside and replaced.
    auto store = fixture.open();

    EXPECT_TRUE(store->storeUnavailable());
    ASSERT_TRUE(store->lastPersistenceError());
    EXPECT_TRUE(store->lastPersistenceError()->startsWith(QStringLiteral("init: ")));
    EXPECT_TRUE(store->habits().empty());
    // The file is left as it was for the person (or a restore) to deal with.
    QFile check(fixture.databasePath());
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray(8192, 'x'));
}

TEST(HabitStoreOpening, FileOfALaterVersionStillOpens)
{
    test::PracticeStoreFixture fixture;
    const Habit kept = makePractice(QStringLiteral("Sketching"), fixture.clock.now());
    // The temporary store closes at the end of this statement, before the file is altered below.
    fixture.open()->save(kept);
    fixture.execute(QStringLiteral("ALTER TABLE habits ADD COLUMN colour TEXT;"
                                   "CREATE TABLE later_things (x TEXT);"
                                   "INSERT INTO mirn_migrations (identifier) VALUES ('v7_later');"));

    auto store = fixture.open();

    // An unknown migration id, table and column must not stop the file from opening or the
    // practice from being read whole.
    EXPECT_FALSE(store->storeUnavailable());
    ASSERT_EQ(store->habits().size(), 1u);
    EXPECT_EQ(store->habits().front(), kept);
}

TEST(HabitStoreOpening, BackupSetsAreMadeAtEachStartAndPrunedToThree)
{
    test::PracticeStoreFixture fixture;
    fixture.open(false);  // creates the file
    // The clock moves before each start, so the copies are made at different times. Five starts on
    // an existing file would leave five sets without pruning.
    for (int start = 0; start < 5; ++start) {
        fixture.clock.advance(61.0);
        fixture.open(false);
    }
    // The pattern wants a dot right after sqlite and .bak at the end, so it counts copies of the
    // main file and passes over names such as habits.sqlite-wal.
    QStringList mainFiles = backupEntries(fixture).filter(QRegularExpression(QStringLiteral("^habits\\.sqlite\\..*\\.bak$")));
    EXPECT_EQ(mainFiles.size(), 3);

    // Under a test host the same file opens, but no backup is made or pruned.
    test::PracticeStoreFixture hosted;
    hosted.open(true);
    hosted.open(true);
    EXPECT_TRUE(QFile::exists(hosted.databasePath()));
    EXPECT_TRUE(backupEntries(hosted).isEmpty());
}

TEST(HabitStoreOpening, DamageFoundAtLaunchIsSetAsideOnceRestoredFromABackupAndTold)
{
    struct Case {
        const char* name;
        bool withBackup;  // a launch with a whole file came before the damage
        std::function<void(const QString&)> damage;
    };
    // Replaces the whole file, header included. The ASSERT leaves only the lambda, not the test,
    // and gtest allows it here because the lambda returns nothing.
    const auto zeroed = [](const QString& path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(16384, '\0'));
    };
    // A page inside the file overwritten, its header whole.
    const auto brokenPage = [](const QString& path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_GE(file.size(), 3 * 4096);
        // Bytes 8192 to 12287 are overwritten, and ReadWrite keeps the rest. As the header stays
        // whole, a check has to read further than the first bytes to notice the damage.
        file.seek(2 * 4096);
        file.write(QByteArray(4096, '\xA5'));
    };
    for (const Case& c : {Case{"zeroed, no backup", false, zeroed}, Case{"broken page, a backup", true, brokenPage},
                          Case{"zeroed, a backup", true, zeroed}}) {
        SCOPED_TRACE(c.name);
        test::PracticeStoreFixture fixture;
        const Habit kept = makePractice(QStringLiteral("Sketching"), fixture.clock.now());
        fixture.open(false)->save(kept);
        if (c.withBackup) {
            // The first open found no file to copy, so a second start is needed to get a backup
            // that holds the practice.
            fixture.clock.advance(61.0);
            fixture.open(false);  // backs up the file with the practice in it
        }
        c.damage(fixture.databasePath());
        // The notices are shared by the whole process, so whatever was left there earlier is
        // emptied before counting.
        StoreDamageNotices::shared().take();

        // The first launch finds the damage; four more show that the repaired file is not set
        // aside or reported again, and that a restored practice stays.
        for (int launch = 0; launch < 5; ++launch) {
            fixture.clock.advance(61.0);
            auto store = fixture.open(false);
            EXPECT_FALSE(store->storeUnavailable());
            ASSERT_EQ(store->habits().size(), c.withBackup ? 1u : 0u) << "launch " << launch;
        }
        const QStringList entries = backupEntries(fixture);
        EXPECT_EQ(entries.filter(QRegularExpression(QStringLiteral("^habits\\.sqlite\\.corrupt\\."))).size(), 1)
            << "the damaged file is kept once: " << entries.join(' ').toStdString();
        EXPECT_LE(entries.filter(QRegularExpression(QStringLiteral("^habits\\.sqlite\\..*\\.bak$"))).size(), 3);
        const QStringList notices = StoreDamageNotices::shared().take();
        ASSERT_EQ(notices.size(), 1) << "told once, at the launch that found it";
        EXPECT_TRUE(notices.front().contains(QStringLiteral("habits.sqlite was damaged"))) << notices.front().toStdString();
        EXPECT_TRUE(notices.front().contains(c.withBackup ? QStringLiteral("restored") : QStringLiteral("start empty")));
    }
}

// ---- Rows

TEST(HabitRowConversion, ReadingStoredValues)
{
    // A readable row that each case copies and changes. The secondary domain and the custom symbol
    // are not set here, so a case that needs one sets it itself.
    HabitRow base;
    base.id = QStringLiteral("0B5E1E4C-55C4-4D36-9D1B-6A3A64A1B001");
    base.name = QStringLiteral("Evening run and stretch");
    base.goalKind = QStringLiteral("frequency");
    base.goalPeriod = QStringLiteral("weekly");
    base.goalValue = 3.0;
    base.iconType = QStringLiteral("walking");
    base.primaryDomain = QStringLiteral("body");
    base.cadence = QStringLiteral("mostDays");
    base.isPaced = false;

    struct Case {
        const char* what;
        std::function<void(HabitRow&)> change;
        std::function<void(const Habit&)> check;
    };
    // Stored values may be anything, so reading falls back instead of failing. In the count rows,
    // 3.9 becomes 3, and 1e300 becomes the largest qint64, because converting a double beyond the
    // range of the integer type is undefined in C++ and has to be bounded first.
    const std::vector<Case> cases = {
        {"a duration goal keeps its seconds", [](HabitRow& r) { r.goalKind = "duration"; r.goalValue = 1800; },
         [](const Habit& h) { EXPECT_EQ(h.goal, HabitGoal::duration(1800, HabitPeriod::weekly)); }},
        {"a frequency count is truncated", [](HabitRow& r) { r.goalValue = 3.9; },
         [](const Habit& h) { EXPECT_EQ(h.goal, HabitGoal::frequency(3, HabitPeriod::weekly)); }},
        {"an unknown goal kind and period read as weekly frequency",
         [](HabitRow& r) { r.goalKind = "streak"; r.goalPeriod = "yearly"; r.goalValue = 2; },
         [](const Habit& h) { EXPECT_EQ(h.goal, HabitGoal::frequency(2, HabitPeriod::weekly)); }},
        {"a monthly period", [](HabitRow& r) { r.goalPeriod = "monthly"; },
         [](const Habit& h) { EXPECT_EQ(h.goal.period(), HabitPeriod::monthly); }},
        {"a huge count is clamped, not undefined", [](HabitRow& r) { r.goalValue = 1e300; },
         [](const Habit& h) { EXPECT_EQ(h.goal, HabitGoal::frequency(std::numeric_limits<qint64>::max(), HabitPeriod::weekly)); }},
        {"a custom icon keeps its symbol", [](HabitRow& r) { r.iconType = "custom"; r.iconCustomSymbol = "leaf"; },
         [](const Habit& h) { EXPECT_EQ(h.icon, HabitIcon::custom("leaf")); }},
        {"a custom icon without symbol is a star", [](HabitRow& r) { r.iconType = "custom"; },
         [](const Habit& h) { EXPECT_EQ(h.icon, HabitIcon::custom("star")); }},
        {"an unknown icon is custom", [](HabitRow& r) { r.iconType = "rocket"; r.iconCustomSymbol = "flame"; },
         [](const Habit& h) { EXPECT_EQ(h.icon, HabitIcon::custom("flame")); }},
        {"a stored primary without secondary infers none", [](HabitRow& r) { r.primaryDomain = "craft"; },
         [](const Habit& h) { EXPECT_EQ(h.primaryDomain, PracticeDomain::craft); EXPECT_FALSE(h.secondaryDomain); }},
        {"a secondary equal to the primary is dropped", [](HabitRow& r) { r.secondaryDomain = "body"; },
         [](const Habit& h) { EXPECT_EQ(h.primaryDomain, PracticeDomain::body); EXPECT_FALSE(h.secondaryDomain); }},
        {"a stored secondary alone is kept", [](HabitRow& r) { r.primaryDomain.reset(); r.secondaryDomain = "world"; },
         [](const Habit& h) { EXPECT_EQ(h.secondaryDomain, PracticeDomain::world); }},
        {"unreadable domains are inferred", [](HabitRow& r) { r.primaryDomain = "sport"; },
         [](const Habit& h) {
             // Inference takes over here because sport is no known domain and no secondary is
             // stored. A readable primary, as in the craft row, also stops the secondary from
             // being inferred.
             const InferredDomains inferred = inferPracticeDomains(h.name, h.icon);
             EXPECT_EQ(h.primaryDomain, inferred.primary.value_or(PracticeDomain::attention));
             EXPECT_EQ(h.secondaryDomain, inferred.secondary);
         }},
        {"an unknown cadence and no pacing flag", [](HabitRow& r) { r.cadence = "daily"; r.isPaced.reset(); },
         [](const Habit& h) { EXPECT_EQ(h.cadence, PursuitCadence::fewTimesAWeek); EXPECT_TRUE(h.isPaced); }},
        {"an identifier that is no UUID gets a fresh one", [](HabitRow& r) { r.id = "habit-7"; },
         [](const Habit& h) { EXPECT_FALSE(h.id.isNull()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HabitRow row = base;
        c.change(row);
        c.check(row.toHabit({}));
    }
}

TEST(HabitRowConversion, SavedPracticesComeBackWhole)
{
    test::PracticeStoreFixture fixture;
    // Goal, icon, both domains, cadence and pacing are all set by hand, so a column lost or
    // swapped in writing would show in the comparison.
    Habit custom = makePractice(QStringLiteral("Field recordings"), fixture.clock.now());
    custom.goal = HabitGoal::duration(5400.0, HabitPeriod::monthly);
    custom.icon = HabitIcon::custom(QStringLiteral("leaf"));
    custom.primaryDomain = PracticeDomain::world;
    custom.secondaryDomain = PracticeDomain::craft;
    custom.cadence = PursuitCadence::whenThereIsRoom;
    custom.isPaced = false;
    // Created an hour before the other practice but saved after it, through another store, so its
    // first place in the list must come from createdAt.
    Habit plain = makePractice(QStringLiteral("Scales"), fixture.clock.now() - 3600.0);

    fixture.open()->save(custom);
    {
        auto store = fixture.open();
        store->save(plain);
        // Oldest first, whatever the order of saving.
        ASSERT_EQ(store->habits().size(), 2u);
        EXPECT_EQ(store->habits()[0], plain);
        EXPECT_EQ(store->habits()[1], custom);
        EXPECT_EQ(fixture.text(QStringLiteral("SELECT iconCustomSymbol FROM habits WHERE name = 'Scales'")),
                  QStringLiteral("<none>"));
        // Ids are stored in upper case without braces. SQLite compares text case-sensitively by
        // default, so a lookup with another spelling would miss the row.
        EXPECT_EQ(fixture.text(QStringLiteral("SELECT id FROM habits WHERE name = 'Scales'")),
                  plain.id.toString(QUuid::WithoutBraces).toUpper());
    }
}

// ---- Store operations

TEST(HabitStoreOperations, ArchivingMovesAPracticeBetweenTheListsAcrossAReopen)
{
    test::PracticeStoreFixture fixture;
    Habit habit = makePractice(QStringLiteral("Calligraphy"), fixture.clock.now());
    {
        auto store = fixture.open();
        store->save(habit);
        habit.isArchived = true;
        // The id is the same, so the row is updated and the practice changes lists instead of
        // appearing in both.
        store->save(habit);
        EXPECT_TRUE(store->habits().empty());
        ASSERT_EQ(store->archivedHabits().size(), 1u);
        EXPECT_EQ(store->habit(habit.id), habit);
    }
    auto store = fixture.open();
    EXPECT_TRUE(store->habits().empty());
    ASSERT_EQ(store->archivedHabits().size(), 1u);
    habit.isArchived = false;
    store->save(habit);
    EXPECT_EQ(store->habits(), std::vector<Habit>{habit});
    EXPECT_TRUE(store->archivedHabits().empty());
    EXPECT_FALSE(store->habit(QUuid::createUuid()));
}

TEST(HabitStoreOperations, LoggingASessionTwiceKeepsOneRowWithTheLatestValues)
{
    test::PracticeStoreFixture fixture;
    auto store = fixture.open();
    const Habit habit = makePractice(QStringLiteral("Violin"), fixture.clock.now());
    store->save(habit);
    int announced = 0;
    QObject::connect(store.get(), &HabitStore::lastLoggedSessionChanged, [&announced] { ++announced; });

    const HabitSession first{QUuid::createUuid(), habit.id, fixture.clock.now(), 600.0, QStringLiteral("slow")};
    EXPECT_EQ(store->isNewSession(first.id), true);
    // With false as the second argument the session is stored without becoming the last logged
    // one, and nothing is announced. The later call with true does both.
    EXPECT_TRUE(store->logSession(first, false));
    EXPECT_EQ(store->isNewSession(first.id), false);
    EXPECT_FALSE(store->lastLoggedSession());
    EXPECT_EQ(announced, 0);

    HabitSession second = first;
    second.duration = 900.0;
    // Clearing the note checks that the update writes NULL over the old text instead of keeping
    // it.
    second.note.reset();
    EXPECT_TRUE(store->logSession(second, true));
    EXPECT_EQ(store->lastLoggedSession(), second);
    EXPECT_EQ(announced, 1);
    ASSERT_EQ(store->habits().size(), 1u);
    EXPECT_EQ(store->habits()[0].practiceLog, std::vector<HabitSession>{second});
    EXPECT_EQ(fixture.text(QStringLiteral("SELECT note FROM habit_sessions")), QStringLiteral("<none>"));
}

TEST(HabitStoreOperations, SessionsAreOrderedAndOrphansAreNotShown)
{
    test::PracticeStoreFixture fixture;
    auto store = fixture.open();
    const Habit habit = makePractice(QStringLiteral("Poems"), fixture.clock.now());
    store->save(habit);
    const platform::Date t = fixture.clock.now();
    const HabitSession later{QUuid::createUuid(), habit.id, t + 200.0, 60.0, {}};
    const HabitSession earlier{QUuid::createUuid(), habit.id, t + 100.0, 60.0, {}};
    store->logSession(later, true);
    store->logSession(earlier, true);
    // No practice has this id, so the session shows in no list. The test of written steps below
    // logs one like it and then saves its practice, which brings the session into view.
    store->logSession(HabitSession{QUuid::createUuid(), QUuid::createUuid(), t, 60.0, {}}, true);

    ASSERT_EQ(store->habits().size(), 1u);
    EXPECT_EQ(store->habits()[0].practiceLog, (std::vector<HabitSession>{earlier, later}));
}

TEST(HabitStoreOperations, FailedSaveIsRecordedButTheStoreStaysAvailable)
{
    test::PracticeStoreFixture fixture;
    auto store = fixture.open();
    // A NaN date cannot be stored, which makes the save fail although the database was opened
    // without trouble.
    Habit broken = makePractice(QStringLiteral("Broken"), platform::Date(std::numeric_limits<double>::quiet_NaN()));

    store->save(broken);

    ASSERT_TRUE(store->lastPersistenceError());
    EXPECT_TRUE(store->lastPersistenceError()->startsWith(QStringLiteral("save: ")));
    // A failed write says nothing about the file itself, so the store stays available for the next
    // one.
    EXPECT_FALSE(store->storeUnavailable());
    EXPECT_TRUE(store->habits().empty());

    // A session that cannot be written is refused without a reload or an announcement.
    const HabitSession bad{QUuid::createUuid(), QUuid::createUuid(), platform::Date(std::numeric_limits<double>::infinity()),
                           60.0, {}};
    EXPECT_FALSE(store->logSession(bad, true));
    EXPECT_TRUE(store->lastPersistenceError()->startsWith(QStringLiteral("logSession: ")));
    EXPECT_FALSE(store->lastLoggedSession());
}

TEST(HabitStoreOperations, ReloadOffTheMainThreadPublishesOnTheMainThreadLater)
{
    test::PracticeStoreFixture fixture;
    auto store = fixture.open();
    // This first read waits for the opening load, so the empty lists checked later cannot be a
    // load still under way.
    ASSERT_TRUE(store->habits().empty());
    auto other = fixture.open();
    const Habit habit = makePractice(QStringLiteral("Chess"), fixture.clock.now());
    other->save(habit);
    // A store does not hear of another store's writes to the same file; it takes a reload to bring
    // them in.
    ASSERT_TRUE(store->habits().empty());

    std::thread worker([&store] { store->reload(); });
    worker.join();
    // The worker is done, yet the lists are unchanged: the result is published on the main thread
    // and waits in its event queue until processEvents runs.
    EXPECT_TRUE(store->habits().empty());

    QCoreApplication::processEvents();
    EXPECT_EQ(store->habits(), std::vector<Habit>{habit});
}

// A write publishes only what it changed; after every kind of write the lists must still be exactly
// what a load of the file gives (order, dates to the millisecond, sessions moved between practices,
// sessions logged before their practice was saved).
TEST(HabitStoreOperations, WritesPublishWhatAFreshLoadReads)
{
    test::PracticeStoreFixture fixture;
    auto store = fixture.open();
    const platform::Date t = fixture.clock.now() + 0.0004;  // below the stored millisecond
    Habit a = makePractice(QStringLiteral("Etudes"), t);
    Habit b = makePractice(QStringLiteral("Sketching"), t - 100.0);
    Habit d = makePractice(QStringLiteral("Latin"), t + 50.0);
    const QUuid moved = QUuid::createUuid();

    struct Step {
        const char* name;
        std::function<void()> write;
    };
    // The steps build on each other and change a, b and d through reference captures, so they must
    // run in this order. Two sessions start at the same moment, t + 100.5006, which holds ties to
    // the order a load gives. The id in moved is logged twice, first under a and then under b, and
    // must leave the first log.
    const std::vector<Step> steps{
        {"a practice", [&] { store->save(a); }},
        {"an older practice goes first", [&] { store->save(b); }},
        {"a session", [&] { store->logSession({moved, a.id, t + 100.5006, 60.0, QStringLiteral("first")}, true); }},
        {"an earlier session", [&] { store->logSession({QUuid::createUuid(), a.id, t + 50.0, 30.0, {}}, false); }},
        {"a session starting with another", [&] { store->logSession({QUuid::createUuid(), a.id, t + 100.5006, 45.0, {}}, false); }},
        {"a session moved to another practice", [&] { store->logSession({moved, b.id, t + 10.0, 90.0, {}}, true); }},
        {"a session before its practice", [&] { store->logSession({QUuid::createUuid(), d.id, t + 60.0, 20.0, {}}, false); }},
        {"that practice saved", [&] { store->save(d); }},
        {"a renamed practice keeps its log", [&] { a.name = QStringLiteral("Etudes, slowly"); store->save(a); }},
        {"a practice made older", [&] { d.createdAt = t - 200.0; store->save(d); }},
        {"an archived practice keeps its log", [&] { b.isArchived = true; store->save(b); }},
        {"a session of an archived practice", [&] { store->logSession({QUuid::createUuid(), b.id, t + 5.0, 15.0, {}}, false); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.write();
        // A new store has no lists yet and must read the file, which makes it the standard for the
        // one whose lists were updated in place.
        auto fresh = fixture.open();
        EXPECT_EQ(store->habits(), fresh->habits());
        EXPECT_EQ(store->archivedHabits(), fresh->archivedHabits());
    }
    // At the end d is the oldest, at t - 200, and comes first with its one session. a keeps two,
    // as its third went to b, which is archived with that one and the 15-second one.
    ASSERT_EQ(store->habits().size(), 2u);
    EXPECT_EQ(store->habits()[0].id, d.id);
    EXPECT_EQ(store->habits()[0].practiceLog.size(), 1u);
    EXPECT_EQ(store->habits()[1].practiceLog.size(), 2u);
    ASSERT_EQ(store->archivedHabits().size(), 1u);
    EXPECT_EQ(store->archivedHabits()[0].practiceLog.size(), 2u);
}

// The opening load is read on its own thread: what is written before it is published must show on
// top of it, and a store closed before it lands must close cleanly.
TEST(HabitStoreOperations, WritesMadeWhileTheOpeningLoadIsReadAreKept)
{
    test::PracticeStoreFixture fixture;
    const Habit habit = makePractice(QStringLiteral("Piano"), fixture.clock.now());
    const HabitSession kept{QUuid::createUuid(), habit.id, fixture.clock.now() + 10.0, 60.0, {}};
    {
        auto store = fixture.open();
        store->save(habit);
        store->logSession(kept, false);
    }
    { auto closedAtOnce = fixture.open(); }

    // habits() is not called before the write: it would wait for the opening load, and the write
    // would no longer fall into the time before that load is published.
    auto store = fixture.open();
    const HabitSession added{QUuid::createUuid(), habit.id, fixture.clock.now() + 20.0, 90.0, {}};
    ASSERT_TRUE(store->logSession(added, true));
    // Lets a load waiting in the event queue be published; it must not replace the list and drop
    // the session just added.
    QCoreApplication::processEvents();
    ASSERT_EQ(store->habits().size(), 1u);
    // kept comes from the file and added from the write. Each must appear once, even if the load
    // had already read the added row.
    EXPECT_EQ(store->habits()[0].practiceLog, (std::vector<HabitSession>{kept, added}));
    EXPECT_FALSE(store->storeUnavailable());
}
