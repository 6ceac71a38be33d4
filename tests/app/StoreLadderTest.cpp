/*
 * Runs the app's store-opening sequence against real database files in a temporary folder and
 * checks which store ends up open, what was logged, what the user was told and which files remain.
 * The fixture replaces the slow or final services (opening, pausing, exiting, alerts, free space)
 * with versions that record calls or fail on a script. A test lays out files first, then calls
 * launch(), which snapshots the folder and turns a process exit into a null result plus a status.
 * Checks then compare store identifiers and exact folder listings, and expectNoDataLost() compares
 * the files with that snapshot, so it has to run before another launch() replaces it.
 */
#include "FaultInjectingFileManager.h"
#include "StoreFiles.h"

#include "app/LaunchAlerts.h"
#include "app/MirnApp.h"
#include "app/StoreBackup.h"
#include "model/MirnSchemaV7.h"
#include "platform/DefaultsStore.h"
#include "platform/Logger.h"
#include "platform/ModelContainer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace mirn {
namespace {

using platform::ModelContainer;
using test::FileOp;

// The launch moment of every test and its stamp.
const QString kLaunch = QStringLiteral("20250102-030405-006Z");
// The middle of this name repeats kLaunch by hand, so the two have to change together. Both follow
// from launchMoment: 3:04:05 UTC on 2 January 2025 plus 0.006 s gives 20250102-030405-006Z.
const QString kPrimarySet = QStringLiteral("default.store.20250102-030405-006Z.bak");
// launch() passes this text to failLaunch itself, so finding it in the log shows that openStore
// returned no container rather than ending the process on its own.
const QString kUnrecoverable = QStringLiteral("primary and backup open both failed");

// Thrown where the app would exit, so the code after the exit call never runs, just as in a real
// exit. It does not derive from std::exception, so a handler for that type cannot swallow it on
// the way up to launch().
struct StoreLadderLaunchEnded {
    int status;
};

// Stands in for the modal alert window. It returns at once, so a launch that ends in an alert goes
// on to its exit without waiting for a click.
class StoreLadderRecordingAlerts : public LaunchAlerts {
public:
    void runModal(const LaunchAlert& alert) override { shown.push_back(alert); }
    std::vector<LaunchAlert> shown;
};

// Holds one simulated machine: its data folder, defaults, log, alerts and clock. The members keep
// their state across several launch() calls in one test, so a second launch sees the files and
// markers the first one left, and attempts, pauses and alerts keep adding up.
class StoreLadder : public ::testing::Test {
protected:
    StoreLadder()
    {
        // Makes the temporary root the application support folder, which is why the store is
        // expected at Mirn/default.store below it.
        files.setApplicationSupport(folder.root());
        MirnApp::StoreServices services;
        services.openContainer = [this](const platform::ModelSchema& s, const platform::ModelConfiguration& c) {
            // Recorded before the script decides, so an open that is made to fail counts as an
            // attempt too. An empty attempts list therefore proves that no file was handed to the
            // store at all.
            attempts.push_back(QFileInfo(c.filePath).fileName());
            QList<bool>& script = openScript[c.filePath];
            // Each open uses up one entry for its exact path, and an exhausted or absent script
            // goes to the real store. With {true}, the first open throws and the second is real;
            // with {false, true}, the first is real and the second throws.
            if (!script.isEmpty() && script.takeFirst())
                throw platform::StoreError(QStringLiteral("injected: disk I/O error"));
            return ModelContainer::open(s, c);
        };
        // Records the wait instead of sleeping, so retries cost no time and their number and
        // length can be checked.
        services.pause = [this](platform::TimeInterval seconds) { pauses.push_back(seconds); };
        // Berlin is an hour ahead of UTC at the launch moment, so a stamp made in local time would
        // read 04 hours and miss the expected 03 in the file names.
        services.timeZone = [] { return QTimeZone(QByteArrayLiteral("Europe/Berlin")); };
        // The exception has to leave the lambda: if it returned, the launch code would carry on
        // past the point where the process should be gone.
        services.exitProcess = [](int status) { throw StoreLadderLaunchEnded{status}; };
        services.alerts = &alerts;
        // Reads the member at the time of the call, so a test can set bytesFree after the fixture
        // has been built.
        services.bytesAvailable = [this](const QString&) { return bytesFree; };
        app = std::make_unique<MirnApp>(services);
    }

    QString primary() const { return folder.path(QStringLiteral("Mirn/default.store")); }
    QString backups() const { return folder.path(QStringLiteral("Mirn/Backups")); }
    // A backup set is tried under this name before it is promoted, and a session that ran from a
    // recovered copy leaves its store here too. That is why tests see this file name in attempts
    // even when they put no file there.
    QString side() const { return backups() + QStringLiteral("/recovered-default.store"); }
    QString inBackups(const QString& name) const { return backups() + QLatin1Char('/') + name; }
    QStringList storeFolder() const { return folder.list(QStringLiteral("Mirn")); }
    QStringList backupsFolder() const { return folder.list(QStringLiteral("Mirn/Backups")); }
    std::vector<QString> appLog() const { return log.messages(QStringLiteral("App")); }

    // A real store at `path`, closed again; gives its identifier.
    QString makeStore(const QString& path)
    {
        // The folder may not exist yet, since a test starts with an empty root.
        QDir().mkpath(QFileInfo(path).path());
        // A store as an earlier session left it, with nothing held beside it.
        platform::ModelConfiguration configuration = MirnApp::storeConfiguration(path, true);
        configuration.holdsRefusedChanges = false;
        auto container = ModelContainer::open(schema, configuration);
        const QString identifier = container->storeIdentifier();
        // Closed before the caller copies, truncates or damages the file, so that no open
        // connection still holds or changes its contents.
        container->close();
        return identifier;
    }
    // A backup set of a real store (its main file alone); gives the store's identifier.
    QString putStoreSet(const QString& stamp)
    {
        // Built in the second temporary folder, so neither the store nor anything made beside it
        // shows up in the listings and snapshots of the root under test.
        const QString made = scratch.path(stamp);
        const QString identifier = makeStore(made);
        test::writeBytes(inBackups("default.store." + stamp + ".bak"), test::readBytes(made));
        return identifier;
    }

    // The launch around the ladder: the store, or the fatal alert and the exit status.
    std::shared_ptr<ModelContainer> launch()
    {
        // Taken before the app touches anything, and replaced by every further launch(). The tests
        // use it both for the byte-loss check and to recall what a file held at the start.
        before = folder.snapshot();
        try {
            // A null result has already been logged by the app as the reason for stopping. The
            // steps below then do what the caller of openStore does with it.
            auto container = app->openStore(schema, MirnApp::storeURL(files), MirnApp::backupsFolderURL(files),
                                            launchMoment, defaults, files);
            if (!container) {
                // The place is empty when there is no application support folder, and failLaunch
                // then has to word its alert without a real path.
                const auto place = MirnApp::storeURL(files);
                app->failLaunch(place ? std::optional(QFileInfo(*place).path()) : std::nullopt, true, kUnrecoverable);
            }
            // Reached with a store in hand, because failLaunch ends in exitProcess, which throws
            // here.
            return container;
        } catch (const StoreLadderLaunchEnded& ended) {
            // Other exceptions are not caught and fail the test. The status stays empty when the
            // launch never asked to exit, so a check for 1 also proves that the exit was
            // requested.
            exitStatus = ended.status;
            return nullptr;
        }
    }
    static QString identifierOf(const std::shared_ptr<ModelContainer>& container)
    {
        // A failed launch gives an empty identifier, so the comparison in the test fails with a
        // message instead of dereferencing null.
        return container ? container->storeIdentifier() : QString();
    }

    // Every byte a store file held before the launch is still somewhere under the root: at its place,
    // in a backup set, parked or archived. Backup sets and archives may be pruned; logs (-shm) and
    // markers carry no data.
    void expectNoDataLost(const std::shared_ptr<ModelContainer>& container)
    {
        // Closed first so the files are read at rest. The container is of no use to the caller
        // afterwards, but folder listings taken later see the store as a finished session leaves
        // it.
        if (container)
            container->close();
        // Compared by content and not by name, so a store that was moved, renamed or copied still
        // counts as kept, while one changed in place needs an unchanged copy elsewhere.
        QSet<QByteArray> kept;
        for (const QByteArray& bytes : folder.snapshot())
            kept.insert(bytes);
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            // The two name tests below do not overlap: "recovered-default.store" does not start
            // with "default.store". For example, "default.store-wal" counts as a store file, while
            // "default.store.20241201-000000-000Z.bak" and "default.store.corrupt.…" are left out.
            const QString name = QFileInfo(it.key()).fileName();
            const bool isStoreFile = name.startsWith(QStringLiteral("default.store")) && !name.endsWith(".bak")
                && !name.contains(".corrupt.");
            // Leaves out the two marker files, which the launch may remove. A side store already
            // parked under a ".session." name still counts, so a launch that deleted it would fail
            // here.
            const bool isSideFile = name.startsWith(QStringLiteral("recovered-default.store"))
                && !name.endsWith(".live") && !name.endsWith(".restoring");
            // An empty file is skipped because it has no bytes to lose. A "-wal" file is checked
            // like the main file, since it can hold rows that have not been folded in yet.
            if ((isStoreFile || isSideFile) && !name.endsWith("-shm") && !it.value().isEmpty()) {
                EXPECT_TRUE(kept.contains(it.value())) << "lost the bytes of " << it.key().toStdString();
            }
        }
    }

    const platform::ModelSchema& schema = MirnSchemaV7::schema();
    // Not const, so a test can move the clock between launches and give each one its own stamp.
    platform::Date launchMoment = test::dateIn("UTC", 2025, 1, 2, 3, 4, 5) + 0.006;
    test::StoreFolder folder;
    test::StoreFolder scratch;
    test::FaultInjectingFileManager files;
    platform::DefaultsStore defaults{QStringLiteral("ladder-test")};
    StoreLadderRecordingAlerts alerts;
    // What the file system reports free; none: unknown.
    std::optional<qint64> bytesFree;
    platform::LogCapture log;
    // Per path, whether each next open fails (true) or goes to the real store (false, or nothing left).
    std::map<QString, QList<bool>> openScript;
    // Holds bare names without folders: "default.store" is the primary path and
    // "recovered-default.store" the side path.
    QStringList attempts;  // file names of every open
    std::vector<platform::TimeInterval> pauses;
    std::optional<int> exitStatus;
    QMap<QString, QByteArray> before;
    // Declared last and so destroyed first, while the alerts, scripts and lists that its services
    // refer to still exist.
    std::unique_ptr<MirnApp> app;
};

TEST_F(StoreLadder, aHealthyStoreIsBackedUpAndOpenedAndSideLeftoversAreSetAside)
{
    const QString identifier = makeStore(primary());
    // A restore cut off in an earlier launch, without the live marker.
    test::writeSQLiteDatabase(side(), QStringLiteral("half restored"));
    // An empty file is enough, since its presence is the whole signal. With no live marker beside
    // it, the launch must not take this side copy for the last session.
    test::writeBytes(side() + ".restoring", {});

    auto container = launch();
    EXPECT_EQ(identifierOf(container), identifier);
    EXPECT_EQ(appLog(), std::vector<QString>{"Mirn initialized"});
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_TRUE(pauses.empty());
    // The set equals the primary as it was before the launch, so the copy has to be made before
    // the open has a chance to change the file.
    EXPECT_EQ(test::readBytes(inBackups(kPrimarySet)), before.value("Mirn/default.store"));
    // Called before the listing on purpose: it closes the store, so the folder is compared at
    // rest.
    expectNoDataLost(container);
    // The list is exact, so it also proves that the ".restoring" marker is gone and that the half
    // restore was renamed rather than deleted.
    EXPECT_EQ(backupsFolder(), (QStringList{kPrimarySet, "recovered-default.store.session." + kLaunch}));
}

TEST_F(StoreLadder, aFirstLaunchCreatesAnEmptyStore)
{
    auto container = launch();
    ASSERT_TRUE(container);
    EXPECT_EQ(appLog(), std::vector<QString>{"Mirn initialized"});
    // A single open, with no retry and no attempt at the side path.
    EXPECT_EQ(attempts, QStringList{"default.store"});
    EXPECT_TRUE(alerts.shown.empty());
    container->close();
    EXPECT_TRUE(QFile::exists(primary()));
    // With no store to copy and nothing to set aside, not even the Backups folder is created.
    EXPECT_FALSE(QFile::exists(backups()));
}

TEST_F(StoreLadder, aStoreThatFailsOnceOpensOnTheRetry)
{
    const QString identifier = makeStore(primary());
    // One failure, then the real store: the second open finds the script used up.
    openScript[primary()] = {true};
    auto container = launch();
    EXPECT_EQ(identifierOf(container), identifier);
    EXPECT_EQ(appLog(), (std::vector<QString>{"primary ModelContainer open failed: injected: disk I/O error",
                                              "retrying the primary store open once before treating it as corrupt",
                                              "Mirn initialized"}));
    std::vector<platform::LogLevel> levels;
    for (const auto& entry : log.entries()) {
        // Other categories may log during the launch too, so the levels are filtered to match the
        // three messages checked above.
        if (entry.category == QStringLiteral("App"))
            levels.push_back(entry.level);
    }
    EXPECT_EQ(levels, (std::vector{platform::LogLevel::error, platform::LogLevel::notice, platform::LogLevel::notice}));
    // One wait of 0.3 s between the two opens, and none after the one that worked.
    EXPECT_EQ(pauses, std::vector<platform::TimeInterval>{0.3});
    // The set made before the failed open stays an ordinary backup. It would have been renamed to
    // a ".corrupt." archive if the retry had failed and recovery had taken over.
    EXPECT_EQ(backupsFolder(), QStringList{kPrimarySet});
}

TEST_F(StoreLadder, aGarbageHeaderIsArchivedAndTheNewestBackupThatOpensIsPromoted)
{
    // Longer than the 4095 bytes that make a file too short in other tests, so here it is the
    // missing SQLite header that condemns it.
    test::writeBytes(primary(), QByteArray(9000, 'g'));
    // This identifier belongs to the December set, the newer of the two, so it is the one expected
    // to be promoted.
    const QString older = putStoreSet(QStringLiteral("20241201-000000-000Z"));
    putStoreSet(QStringLiteral("20241101-000000-000Z"));

    auto container = launch();
    EXPECT_EQ(identifierOf(container), older);
    // The text file is never given to the store: the first open at the primary path is the promoted copy.
    EXPECT_EQ(attempts, (QStringList{"recovered-default.store", "default.store"}));
    EXPECT_EQ(appLog(), (std::vector<QString>{
                            "the file at the primary path is not a SQLite database; treating it as corrupt rather than "
                            "opening it",
                            "recovered backup set 20241201-000000-000Z promoted to the primary store"}));
    EXPECT_TRUE(alerts.shown.empty());
    // Both sets stay after the recovery, because promotion works on a copy. The garbage is kept
    // twice: as the copy taken at launch, now an archive, and as the ".primary" file that the
    // promoted store replaced.
    EXPECT_EQ(backupsFolder(), (QStringList{"default.store.20241101-000000-000Z.bak",
                                            "default.store.20241201-000000-000Z.bak",
                                            "default.store.corrupt." + kLaunch,
                                            "default.store.corrupt." + kLaunch + ".primary"}));
    EXPECT_EQ(test::readBytes(inBackups("default.store.corrupt." + kLaunch + ".primary")), QByteArray(9000, 'g'));
    expectNoDataLost(container);
}

TEST_F(StoreLadder, onAFullDiskTheAlertSaysTheDiskIsFull)
{
    makeStore(primary());
    // The header is intact but the file is one byte short of 4096, so its length alone makes the
    // launch refuse it.
    test::writeBytes(primary(), test::readBytes(primary()).left(4095));
    // The files match those of the next test, so the low free space (12,288 bytes) is what changes
    // the wording: the alert asks for room on the disk instead of giving a contact.
    bytesFree = 12 * 1024;
    EXPECT_FALSE(launch());
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].messageText, "Mirn could not open its data: the disk is full.");
    EXPECT_EQ(alerts.shown[0].informativeText, "Free some space on the disk that holds " + folder.path("Mirn")
                                                   + ", then open Mirn again. Your data files are untouched there.");
}

TEST_F(StoreLadder, aTruncatedStoreWithNothingToRecoverStopsWithTheAlert)
{
    makeStore(primary());
    test::writeBytes(primary(), test::readBytes(primary()).left(4095));
    auto container = launch();
    EXPECT_FALSE(container);
    EXPECT_EQ(exitStatus, 1);
    // The file is refused before any open, so SQLite gets no chance to change or recreate it.
    EXPECT_TRUE(attempts.isEmpty());
    EXPECT_EQ(appLog(), (std::vector<QString>{
                            "the file at the primary path is not a SQLite database; treating it as corrupt rather than "
                            "opening it",
                            "nothing opened and this is not a first launch, so the launch stops here rather than "
                            "starting on an empty store: the file at the primary path is not a database and nothing "
                            "beside it opened — nothing is moved out of the backup family, and the next launch tries "
                            "it all again",
                            "launch unrecoverable: " + kUnrecoverable}));
    ASSERT_EQ(alerts.shown.size(), 1u);
    const LaunchAlert& alert = alerts.shown[0];
    EXPECT_EQ(alert.style, LaunchAlert::Style::critical);
    EXPECT_EQ(alert.messageText, "Mirn could not open its data.");
    EXPECT_EQ(alert.informativeText, "Your data files are untouched at " + folder.path("Mirn") + ". Contact "
                                         + MirnApp::kSupportAddress + ".");
    EXPECT_EQ(alert.buttons, QStringList{"Quit"});
    // Still cut at 4095 bytes and still in its place, as the alert promises.
    EXPECT_EQ(test::readBytes(primary()).size(), 4095);
    // The copy taken at launch is archived as corrupt so that it never poses as a good backup.
    // There is no ".primary" file, because no store took the primary's place.
    EXPECT_EQ(backupsFolder(), QStringList{"default.store.corrupt." + kLaunch});
    expectNoDataLost(container);
}

// A store whose header is whole and whose pages are not: it opens as healthy, only the quick check
// (or a later read of that table) finds the fault.
class DamagedStoreLadder : public StoreLadder {
protected:
    // Damages the store and then proves that the damage is of the intended kind. A failed ASSERT
    // here returns from this helper alone, so the calling test would still go on. The store has to
    // be closed before the call.
    void damage(const QString& path)
    {
        test::damageTablePage(path, QStringLiteral("TaskMeta"));
        // Without this check, a change in page layout could leave the store healthy and the tests
        // below would pass or fail for the wrong reason.
        ASSERT_EQ(StoreBackup::quickCheck(path).verdict, StoreBackup::QuickCheck::damaged);
        // Shows that a plain open does not notice the fault. It bypasses the fixture's services,
        // so it adds nothing to attempts and uses up no script entry.
        ASSERT_NO_THROW(ModelContainer::open(schema, MirnApp::storeConfiguration(path, false))->close());
    }
    // The stamps of the sets in the Backups folder whose main file passes the quick check.
    QStringList cleanSets() const
    {
        QStringList clean;
        for (const QString& name : backupsFolder()) {
            // Stamps start with the year, so the "2" lets "default.store.20241201-…" through and
            // keeps "default.store.corrupt.…" out. The check reads the main file alone, since that
            // is all a set made by putStoreSet consists of.
            if (name.startsWith("default.store.2") && name.endsWith(".bak")
                && StoreBackup::quickCheck(inBackups(name), StoreBackup::QuickCheckReads::fileAlone).verdict
                    == StoreBackup::QuickCheck::clean)
                clean.append(name);
        }
        return clean;
    }
};

TEST_F(DamagedStoreLadder, aStoreDamagedInsideIsKeptAndTheNewestCleanSetIsPromoted)
{
    makeStore(primary());
    damage(primary());
    // Read after damage(), which opens and closes the store once more, so these are the bytes the
    // launch will find.
    const QByteArray damaged = test::readBytes(primary());
    // The newest set is a copy of the same damage, made before it was noticed.
    test::writeBytes(inBackups("default.store.20241203-000000-000Z.bak"), damaged);
    const QString newestClean = putStoreSet(QStringLiteral("20241202-000000-000Z"));
    putStoreSet(QStringLiteral("20241201-000000-000Z"));

    auto container = launch();
    EXPECT_EQ(identifierOf(container), newestClean);
    // The damaged store is never opened; the damaged set is refused before it is.
    EXPECT_EQ(attempts, (QStringList{"recovered-default.store", "default.store"}));
    // The first two lines carry SQLite's own description of the fault, which varies, so their
    // fixed parts are checked and not the whole text.
    std::vector<QString> lines = appLog();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0].startsWith("the store at the primary path failed SQLite's quick check: "));
    EXPECT_TRUE(lines[0].endsWith("; treating it as damaged rather than opening or backing it up"));
    EXPECT_TRUE(lines[1].startsWith("backup set 20241203-000000-000Z failed SQLite's quick check: "));
    // The December 1 set gets no line: the search stops at the newest set that passes the check
    // and opens.
    EXPECT_EQ(lines[2], "recovered backup set 20241202-000000-000Z promoted to the primary store");
    EXPECT_TRUE(alerts.shown.empty());
    // No set was made of the damaged store; it is kept whole as the replaced primary.
    EXPECT_EQ(backupsFolder(), (QStringList{"default.store.20241201-000000-000Z.bak",
                                            "default.store.20241202-000000-000Z.bak",
                                            "default.store.20241203-000000-000Z.bak",
                                            "default.store.corrupt." + kLaunch + ".primary"}));
    EXPECT_EQ(test::readBytes(inBackups("default.store.corrupt." + kLaunch + ".primary")), damaged);
    expectNoDataLost(container);
}

TEST_F(DamagedStoreLadder, fiveLaunchesOverADamagedPrimaryLeaveTheCleanSets)
{
    makeStore(primary());
    putStoreSet(QStringLiteral("20241201-000000-000Z"));
    putStoreSet(QStringLiteral("20241202-000000-000Z"));
    const QString newest = putStoreSet(QStringLiteral("20241203-000000-000Z"));
    // Each round damages the store that the round before promoted, as if the same fault came back
    // every day.
    for (int day = 0; day < 5; ++day) {
        SCOPED_TRACE(day);
        damage(primary());
        // Days 2 to 6 January give five different stamps. With one stamp for all, the replaced
        // primaries would compete for the same name and the count of five below could not hold.
        launchMoment = test::dateIn("UTC", 2025, 1, 2 + day, 3, 4, 5);
        auto container = launch();
        // The same set wins every time, because promoting it leaves it in the folder and no newer
        // set is made from the damaged primary.
        EXPECT_EQ(identifierOf(container), newest);
        EXPECT_TRUE(alerts.shown.empty());
        // The next round writes into this file directly, so no connection may be left open on it.
        if (container)
            container->close();
    }
    // All three are still there after five launches. Had each launch backed up the damaged
    // primary, those newer copies could have pushed the clean sets out when old ones are pruned.
    EXPECT_EQ(cleanSets().size(), 3);
    const QStringList kept = backupsFolder().filter(".primary");
    // One replaced primary per launch, so these are not thinned out the way the plain ".corrupt."
    // archives are in the pruning test.
    EXPECT_EQ(kept.size(), 5);
}

TEST_F(DamagedStoreLadder, aDamagedStoreWithNoCleanSetStopsAndStaysWhereItIs)
{
    makeStore(primary());
    damage(primary());
    const QByteArray damaged = test::readBytes(primary());
    test::writeBytes(inBackups("default.store.20241203-000000-000Z.bak"), damaged);

    EXPECT_FALSE(launch());
    EXPECT_EQ(exitStatus, 1);
    // Both the primary and the one set fail the quick check, so neither is opened.
    EXPECT_TRUE(attempts.isEmpty());
    const std::vector<QString> lines = appLog();
    ASSERT_GE(lines.size(), 2u);
    // The line before last is checked because failLaunch logs its own line after it. The earlier
    // lines contain SQLite's wording and are left out.
    EXPECT_EQ(lines[lines.size() - 2],
              "nothing opened and this is not a first launch, so the launch stops here rather than starting on an "
              "empty store: the store at the primary path is damaged inside and nothing beside it opened — nothing "
              "is moved out of the backup family, and the next launch tries it all again");
    EXPECT_EQ(test::readBytes(primary()), damaged);
    // The set stays although it is damaged, and no new set or archive appears: a launch that
    // recovers nothing leaves the folder as it found it.
    EXPECT_EQ(backupsFolder(), QStringList{"default.store.20241203-000000-000Z.bak"});
}

TEST_F(DamagedStoreLadder, aLiveSideCopyDamagedInsideIsSetAsideAndTheHealthyPrimaryOpens)
{
    const QString identifier = makeStore(primary());
    makeStore(side());
    // The side copy still opens normally after this, so the marker alone would lead the launch to
    // take it.
    damage(side());
    StoreBackup::markSideStoreLive(side(), defaults, files);

    auto container = launch();
    EXPECT_EQ(identifierOf(container), identifier);
    // The quick check refuses the copy before any open, so there is no failed open to wait and
    // retry for.
    EXPECT_TRUE(pauses.empty());
    const std::vector<QString> lines = appLog();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_TRUE(lines[1].startsWith("the store the marker points at failed SQLite's quick check: "));
    EXPECT_EQ(lines.back(), "Mirn initialized");
    // The damaged copy was not copied into a set; it is parked whole.
    EXPECT_EQ(backupsFolder(), (QStringList{kPrimarySet, "recovered-default.store.session." + kLaunch}));
    expectNoDataLost(container);
}

TEST_F(StoreLadder, recoveryTriesTheSetsNewestFirstAndSkipsThoseThatAreNoDatabase)
{
    // The primary opens neither time; of three sets only the oldest is a store.
    makeStore(primary());
    // Covers the open and its retry. The third open at this path comes after the promotion, finds
    // the script used up and reaches the promoted store.
    openScript[primary()] = {true, true};
    test::writeBytes(inBackups("default.store.20241201-000000-000Z.bak"), QByteArray(5000, 'x'));
    // A real SQLite database without the app's tables: it passes the header check and fails only
    // when opened, one step later than the set of 'x' bytes.
    test::writeSQLiteDatabase(inBackups("default.store.20241115-000000-000Z.bak"), "not a Mirn store");
    const QString oldest = putStoreSet(QStringLiteral("20241101-000000-000Z"));

    auto container = launch();
    EXPECT_EQ(identifierOf(container), oldest);
    std::vector<QString> lines = appLog();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_TRUE(lines[4].startsWith("backup set 20241115-000000-000Z failed to open: ")) << lines[4].toStdString();
    // The reason after the colon is not this test's concern, so the line is checked by its start
    // and then replaced, which lets the whole list be compared in order.
    lines[4] = QStringLiteral("(failed to open)");
    // The order shows the search going from newest to oldest: 1 December fails the header check,
    // 15 November fails to open and gets no retry, and 1 November is promoted.
    EXPECT_EQ(lines, (std::vector<QString>{"primary ModelContainer open failed: injected: disk I/O error",
                                           "retrying the primary store open once before treating it as corrupt",
                                           "primary ModelContainer open failed: injected: disk I/O error",
                                           "backup set 20241201-000000-000Z is not a SQLite database file; not a "
                                           "candidate",
                                           "(failed to open)",
                                           "recovered backup set 20241101-000000-000Z promoted to the primary store"}));
    // The primary that would not open is kept whole as the replaced primary and the launch's copy of
    // it is archived; the set that is no database is pruned, the one that is no Mirn store is not.
    EXPECT_EQ(backupsFolder(), (QStringList{"default.store.20241101-000000-000Z.bak",
                                            "default.store.20241115-000000-000Z.bak",
                                            "default.store.corrupt." + kLaunch,
                                            "default.store.corrupt." + kLaunch + ".primary"}));
    EXPECT_EQ(test::readBytes(inBackups("default.store.corrupt." + kLaunch + ".primary")),
              before.value("Mirn/default.store"));
    expectNoDataLost(container);
}

TEST_F(StoreLadder, aLiveSideCopyIsPromotedAndTheNextLaunchIsOrdinary)
{
    makeStore(primary());
    const QByteArray oldPrimary = test::readBytes(primary());
    const QString sideIdentifier = makeStore(side());
    // The marker makes the side copy the last session, so it wins over a primary that is perfectly
    // healthy.
    StoreBackup::markSideStoreLive(side(), defaults, files);

    auto container = launch();
    EXPECT_EQ(identifierOf(container), sideIdentifier);
    EXPECT_EQ(appLog(), (std::vector<QString>{"the marker says the last session ran from the recovered side copy",
                                              "recovered the store the marker points at promoted to the primary store"}));
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_EQ(backupsFolder(), (QStringList{kPrimarySet, "default.store.corrupt." + kLaunch + ".primary"}));
    // The set made this launch is the side copy as it was; the replaced primary is kept whole.
    EXPECT_EQ(test::readBytes(inBackups(kPrimarySet)), before.value("Mirn/Backups/recovered-default.store"));
    EXPECT_EQ(test::readBytes(inBackups("default.store.corrupt." + kLaunch + ".primary")), oldPrimary);
    // The marker has to go with the promotion. If it stayed, the next launch would look for the
    // last session at a side path that is now empty.
    EXPECT_FALSE(StoreBackup::sideStoreIsLive(side(), defaults, files));
    // Runs before the second launch for two reasons: it closes the store, and that launch replaces
    // the snapshot it compares with.
    expectNoDataLost(container);

    // A second capture, so the expected list holds the messages of the next launch and not those
    // of the first.
    platform::LogCapture next;
    auto again = launch();
    EXPECT_EQ(identifierOf(again), sideIdentifier);
    EXPECT_EQ(next.messages(QStringLiteral("App")), std::vector<QString>{"Mirn initialized"});
}

TEST_F(StoreLadder, aLiveSideCopyThatCanNeitherBePromotedNorOpenedIsLeftForTheNextLaunch)
{
    makeStore(primary());
    makeStore(side());
    StoreBackup::markSideStoreLive(side(), defaults, files);
    // Promotion has to put the copy in the primary's place, so failing this operation forces the
    // fallback of opening the side copy where it lies.
    files.fail(FileOp::replace);
    // The first open proves the copy is good and the second, the one meant to run from it, fails.
    // There is no third open, which would have succeeded.
    openScript[side()] = {false, true};  // proven, then refused in place

    auto container = launch();
    EXPECT_FALSE(container);
    EXPECT_EQ(exitStatus, 1);
    EXPECT_EQ(appLog(), (std::vector<QString>{
                            "the marker says the last session ran from the recovered side copy",
                            "could not promote the store the marker points at; opening the side copy instead",
                            "primary ModelContainer open failed: injected: disk I/O error",
                            "the last session is whole at recovered-default.store but this launch could neither "
                            "promote it nor open it where it lies; leaving it exactly where it is and stopping, so "
                            "the next launch tries it again",
                            "launch unrecoverable: " + kUnrecoverable}));
    ASSERT_EQ(alerts.shown.size(), 1u);
    // The copy and its marker stay; the set made of it this launch is gone again.
    EXPECT_EQ(backupsFolder(), (QStringList{"recovered-default.store", "recovered-default.store.live"}));
    EXPECT_EQ(test::readBytes(side()), before.value("Mirn/Backups/recovered-default.store"));
    // With the copy and its marker both in place, the next launch starts from the same state.
    // Falling back to the older primary here would have hidden the last session's data.
    EXPECT_TRUE(StoreBackup::sideStoreIsLive(side(), defaults, files));
    expectNoDataLost(container);
}

TEST_F(StoreLadder, aHalfFinishedRestoreIsSetAsideAndThePrimaryOpens)
{
    const QString identifier = makeStore(primary());
    // A header followed by padding looks like a database at first glance, so it is the
    // ".restoring" marker that must keep the launch from trying it.
    test::writeBytes(side(), test::sqliteHeaderPadded(8192));
    test::writeBytes(side() + ".restoring", {});
    // Now both markers are present and contradict each other. The unfinished restore has to win,
    // or half of an old backup would be taken for the last session.
    StoreBackup::markSideStoreLive(side(), defaults, files);

    auto container = launch();
    EXPECT_EQ(identifierOf(container), identifier);
    const QString parked = "recovered-default.store.session." + kLaunch;
    EXPECT_EQ(appLog(), (std::vector<QString>{
                            "the marker names a side copy that is a restore that did not finish; setting it aside "
                            "rather than taking half of an old backup for the last session",
                            "the half-restored side copy has been set aside, not deleted, and it is now Backups/"
                                + parked + " — nothing will offer it back, so recover it from there by hand",
                            "Mirn initialized"}));
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_EQ(backupsFolder(), (QStringList{kPrimarySet, parked}));
    EXPECT_FALSE(StoreBackup::sideStoreIsLive(side(), defaults, files));
    // The live state is also kept in the defaults, and that entry has to be cleared along with the
    // marker file.
    EXPECT_FALSE(defaults.object(QStringLiteral("mirnSideStoreIsLive")));
    expectNoDataLost(container);
}

TEST_F(StoreLadder, pruningKeepsTheSetsOfThisLaunchEvenWhenTheClockWentBack)
{
    makeStore(primary());
    // Sets stamped after this launch's moment, then a newest one that is no database.
    for (const char* stamp : {"20250301-000000-000Z", "20250302-000000-000Z", "20250303-000000-000Z",
                              "20250304-000000-000Z"})
        putStoreSet(QString::fromLatin1(stamp));
    // Has the newest stamp of all, so it would take a place from a real set if pruning went by
    // names alone.
    test::writeBytes(inBackups("default.store.20250305-000000-000Z.bak"), "not a database");
    for (int day = 1; day <= 4; ++day) {
        // The day is padded to two digits, so day 1 gives "20241101-000000-000Z" and the names
        // sort by date.
        test::writeBytes(inBackups(QStringLiteral("default.store.corrupt.202411%1-000000-000Z").arg(day, 2, 10, QLatin1Char('0'))),
                         "corrupt set");
    }
    test::writeBytes(inBackups("default.store.corrupt.20240101-000000-000Z.primary"), "replaced primary");

    auto container = launch();
    ASSERT_TRUE(container);
    EXPECT_EQ(appLog(), std::vector<QString>{"Mirn initialized"});
    EXPECT_TRUE(alerts.shown.empty());
    // This launch's January set is the oldest by stamp, yet it stays. Of the March sets the oldest
    // goes and so does the one that is no database; of the four plain archives the oldest goes,
    // while the even older ".primary" file stays.
    EXPECT_EQ(backupsFolder(), (QStringList{kPrimarySet,
                                            "default.store.20250302-000000-000Z.bak",
                                            "default.store.20250303-000000-000Z.bak",
                                            "default.store.20250304-000000-000Z.bak",
                                            "default.store.corrupt.20240101-000000-000Z.primary",
                                            "default.store.corrupt.20241102-000000-000Z",
                                            "default.store.corrupt.20241103-000000-000Z",
                                            "default.store.corrupt.20241104-000000-000Z"}));
    expectNoDataLost(container);
}

TEST_F(StoreLadder, aMissingPrimaryIsRecoveredRatherThanStartedEmpty)
{
    const QString newest = putStoreSet(QStringLiteral("20241201-000000-000Z"));
    putStoreSet(QStringLiteral("20241101-000000-000Z"));

    // No file was ever put at the primary path, but the sets show that this is not a first launch.
    auto container = launch();
    EXPECT_EQ(identifierOf(container), newest);
    EXPECT_EQ(appLog(), (std::vector<QString>{
                            "no store at the primary path but there is something to recover from; recovering rather "
                            "than starting empty",
                            "recovered backup set 20241201-000000-000Z promoted to the primary store"}));
    // No set or archive carries this launch's stamp, since there was no primary to copy or
    // replace.
    EXPECT_EQ(backupsFolder(), (QStringList{"default.store.20241101-000000-000Z.bak",
                                            "default.store.20241201-000000-000Z.bak"}));
}

TEST_F(StoreLadder, aSideCopyThatWillNotOpenIsSetAsideAndTheLaunchStopsInsteadOfStartingEmpty)
{
    makeStore(side());
    StoreBackup::markSideStoreLive(side(), defaults, files);
    // Fails the open and its retry, which leaves nothing else to try: there is no primary and no
    // backup set.
    openScript[side()] = {true, true};

    auto container = launch();
    EXPECT_FALSE(container);
    EXPECT_EQ(exitStatus, 1);
    EXPECT_EQ(pauses, std::vector<platform::TimeInterval>{0.3});
    const QString parked = "recovered-default.store.session." + kLaunch;
    EXPECT_EQ(appLog(), (std::vector<QString>{
                            "the marker says the last session ran from the recovered side copy",
                            "the store the marker points at failed to open: injected: disk I/O error",
                            "retrying the recovered store open once before giving up on it",
                            "the store the marker points at failed to open: injected: disk I/O error",
                            "the store the marker points at did not become this launch's store; setting aside "
                            "whatever is left of it and carrying on",
                            "the newest store this user had would not open; it has been set aside, not deleted, and "
                            "it is now Backups/" + parked + " — nothing will offer it back, so recover it from there "
                            "by hand",
                            "no backup set opens either, and there is no database at the primary path",
                            "nothing opened and this is not a first launch, so the launch stops here rather than "
                            "starting on an empty store: there is no store at the primary path, and nothing beside it "
                            "opened — nothing is moved out of the backup family, and the next launch tries it all "
                            "again",
                            "launch unrecoverable: " + kUnrecoverable}));
    // No file appears at the primary path. An empty store there would look healthy to the next
    // launch and hide the loss.
    EXPECT_EQ(storeFolder(), QStringList{"Backups"});
    // The copy is parked and its live marker is gone, so later launches will not pick it up again,
    // as the log line says.
    EXPECT_EQ(backupsFolder(), QStringList{parked});
    expectNoDataLost(container);
}

TEST_F(StoreLadder, aStrayLogAloneIsSetAsideAndTheLaunchStartsFresh)
{
    // A log cannot be opened without its database, so it does not count as something to recover
    // and a fresh start is allowed.
    test::writeBytes(side() + "-wal", "a log without its database");
    auto container = launch();
    ASSERT_TRUE(container);
    EXPECT_EQ(appLog(), (std::vector<QString>{"only a stray log beside the side path and nothing else on this "
                                              "machine; setting it aside and starting fresh",
                                              "Mirn initialized"}));
    // The stamp goes before "-wal", so the parked file keeps the ending that marks it as a log.
    EXPECT_EQ(backupsFolder(), QStringList{"recovered-default.store.orphan." + kLaunch + "-wal"});
    expectNoDataLost(container);
}

TEST_F(StoreLadder, withoutADataFolderTheAlertNamesTheUsualOne)
{
    files.setNoApplicationSupport();
    const QString defaultPath = MirnApp::defaultLocationConfiguration().filePath;
    // This path lies outside the temporary folder, in the user's real data location, so both opens
    // are scripted to fail and no store there is touched.
    openScript[defaultPath] = {true, true};

    EXPECT_FALSE(launch());
    EXPECT_EQ(exitStatus, 1);
    EXPECT_EQ(attempts, (QStringList{"default.store", "default.store"}));
    ASSERT_EQ(alerts.shown.size(), 1u);
    // With no folder to name, the alert falls back to a fixed description of the usual place.
    EXPECT_EQ(alerts.shown[0].informativeText, QStringLiteral("Your data files are untouched at your Mirn data "
                                                              "folder (~/.local/share/Mirn). Contact ")
                                                   + MirnApp::kSupportAddress + ".");
    EXPECT_EQ(appLog().back(), "launch unrecoverable: " + kUnrecoverable);
    // Nothing was written to the temporary root either, so the missing data folder is not quietly
    // replaced by another one.
    EXPECT_TRUE(folder.snapshot().isEmpty());
}

TEST_F(StoreLadder, aNewerStoreIsRefusedWithItsOwnAlert)
{
    // The inner handler checks the status and throws again, because EXPECT_THROW sees the type of
    // the exception and not its contents.
    EXPECT_THROW(
        {
            try {
                app->refuseNewerStore(folder.path("Mirn"));
            } catch (const StoreLadderLaunchEnded& ended) {
                EXPECT_EQ(ended.status, 1);
                throw;
            }
        },
        StoreLadderLaunchEnded);
    EXPECT_EQ(appLog(), std::vector<QString>{
                            "launch refused: store written by a newer version of Mirn; not migrating it down"});
    ASSERT_EQ(alerts.shown.size(), 1u);
    // Compares the whole alert at once. The style is informational and no contact is given, unlike
    // the critical alert for a store that would not open.
    EXPECT_EQ(alerts.shown[0], (LaunchAlert{LaunchAlert::Style::informational,
                                            "A newer version of Mirn saved this data.",
                                            "Open that newer version of Mirn to keep everything you added. Your data is "
                                            "safe and untouched at " + folder.path("Mirn") + ".",
                                            {"Quit"}}));
}

TEST_F(StoreLadder, failLaunchEndsTheProcessAlsoWithoutAnAlert)
{
    // The false turns the alert off. The exit still has to happen, since the caller has no store
    // to go on with.
    EXPECT_THROW(app->failLaunch(std::nullopt, false, QStringLiteral("in-memory container failed: x")), StoreLadderLaunchEnded);
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_EQ(appLog(), std::vector<QString>{"launch unrecoverable: in-memory container failed: x"});
}

TEST_F(StoreLadder, aCandidateIsHeaderCheckedThenTriedAtMostTwice)
{
    const QString garbage = folder.path("candidate-garbage");
    // Carries a valid header and is one byte short of 4096, so it is refused for its length before
    // any open or wait.
    test::writeBytes(garbage, test::sqliteHeaderPadded(4095));
    EXPECT_FALSE(app->openCandidate(schema, garbage, "label", true, files));
    EXPECT_TRUE(attempts.isEmpty());
    EXPECT_TRUE(pauses.empty());
    EXPECT_EQ(appLog(), std::vector<QString>{"label is not a SQLite database file; not a candidate"});

    const QString store = folder.path("candidate.store");
    makeStore(store);
    // Shared by the two calls below: the one without a retry uses the first true, and the one with
    // a retry uses the second true and then opens for real.
    openScript[store] = {true, true, false};
    EXPECT_FALSE(app->openCandidate(schema, store, "once", false, files));
    EXPECT_TRUE(pauses.empty());
    EXPECT_TRUE(app->openCandidate(schema, store, "twice", true, files));
    EXPECT_EQ(pauses, std::vector<platform::TimeInterval>{0.3});
    // One open for "once" and two for "twice". The garbage file added none.
    EXPECT_EQ(attempts.size(), 3);
    const auto lines = appLog();
    // The last two lines are compared because the earlier ones belong to the other two candidates.
    // A successful open logs nothing further here.
    EXPECT_EQ(std::vector<QString>(lines.end() - 2, lines.end()),
              (std::vector<QString>{"twice failed to open: injected: disk I/O error",
                                    "retrying the recovered store open once before giving up on it"}));
}

TEST_F(StoreLadder, aStoreThatCouldNotBeReadForAMomentIsNotTakenForCorrupt)
{
    const QString identifier = makeStore(primary());
    putStoreSet(QStringLiteral("20241201-000000-000Z"));
    // The header of the primary cannot be read, which says nothing about its contents. Treating
    // that as corrupt would replace a healthy store with the December backup.
    files.fail(FileOp::readPrefix, QStringLiteral("default.store"));

    auto container = launch();
    EXPECT_EQ(identifierOf(container), identifier);
    EXPECT_EQ(appLog(), std::vector<QString>{"Mirn initialized"});
    // The primary was still backed up as usual, and nothing was archived as corrupt.
    EXPECT_EQ(backupsFolder(), (QStringList{"default.store.20241201-000000-000Z.bak", kPrimarySet}));
}

TEST_F(StoreLadder, aLiveSideCopyThatCouldNotBeReadForAMomentIsStillTried)
{
    makeStore(primary());
    const QString sideIdentifier = makeStore(side());
    StoreBackup::markSideStoreLive(side(), defaults, files);
    // With no primary, a side file that cannot be read may still hold the data: no first launch.
    files.fail(FileOp::size, QStringLiteral("recovered-default.store"));
    // The "-gone" path does not exist, so the side file is the one sign of earlier use. Answering
    // true would let the launch start on an empty store.
    EXPECT_FALSE(MirnApp::isFirstLaunch(primary() + "-gone", backups(), side(), files));

    // Set again so that the launch itself also meets the fault, whether or not the check above has
    // used it up.
    files.fail(FileOp::size, QStringLiteral("recovered-default.store"));

    auto container = launch();
    // The side copy wins over the healthy primary, so a size that cannot be read must not count as
    // a file that is missing or too short.
    EXPECT_EQ(identifierOf(container), sideIdentifier);
    expectNoDataLost(container);
}

}  // namespace
}  // namespace mirn
