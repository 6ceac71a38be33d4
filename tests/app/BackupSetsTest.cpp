/*
 * Exercises the life of store backups on real files in a test folder: copying a store with its
 * companions into a stamped set, pruning old sets, archiving corrupt ones and moving a store
 * elsewhere. Sets are told apart by the stamp in their file names, which also gives their age.
 * Tests write sets directly or through the backup code, inject file errors where needed, then
 * compare the folder's listing with what must be left. The recurring rule is that a failure
 * part-way leaves neither half a set nor a lost file.
 */
#include "FaultInjectingFileManager.h"
#include "StoreFiles.h"

#include "app/StoreBackup.h"
#include "platform/Logger.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

namespace mirn {
namespace {

using test::FileOp;
namespace SB = StoreBackup;

const QTimeZone kZone{QByteArrayLiteral("Europe/Berlin")};
// The family is named after the store's main file. Companions add a suffix to that name, such as
// -wal, before the stamp.
const QString kFamily = QStringLiteral("default.store");

// Stamps differ only in the second, so a higher number means a newer set: 5 gives
// 20250102-030405-000Z.
QString stampAt(int second)
{
    return SB::timestampString(test::dateIn("UTC", 2025, 1, 2, 3, 4, second));
}

// Each test gets its own folder and file manager, so neither files nor injected errors carry over
// from one test to another.
class BackupSets : public ::testing::Test {
protected:
    QString store() const { return folder.path(QStringLiteral("default.store")); }
    QString backups() const { return folder.path(QStringLiteral("Backups")); }
    QString inBackups(const QString& name) const { return backups() + QLatin1Char('/') + name; }
    // A backup set on disk whose main file is a database (or the given bytes), with optional companions.
    void putSet(const QString& stamp, std::optional<QByteArray> main = {}, QStringList companions = {})
    {
        // The suffix goes between family and stamp, as in default.store-wal.<stamp>.bak.
        for (const QString& suffix : companions)
            test::writeBytes(inBackups(kFamily + suffix + "." + stamp + ".bak"), "log");
        const QString mainPath = inBackups(kFamily + "." + stamp + ".bak");
        if (main)
            test::writeBytes(mainPath, *main);
        else
            test::writeSQLiteDatabase(mainPath, stamp);
    }

    test::StoreFolder folder;
    test::FaultInjectingFileManager files;
};

TEST_F(BackupSets, copiesTheWholeFamilyMainFileLast)
{
    test::writeSQLiteDatabase(store(), QStringLiteral("data"));
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        test::writeBytes(store() + QLatin1String(suffix), suffix);
    // The added 0.006 seconds are the 006 at the end of the expected stamp.
    const platform::Date moment = test::dateIn("UTC", 2025, 1, 2, 3, 4, 5) + 0.006;

    const SB::BackupSet set = SB::makeBackupSet(store(), backups(), moment, std::nullopt, files);
    ASSERT_EQ(set.stamp, QStringLiteral("20250102-030405-006Z"));
    // The order of copying matters: with the main file last, a backup that stops earlier has no
    // main file that could pass for a whole set.
    QStringList destinations;
    for (const auto& copy : set.copies)
        destinations.append(QFileInfo(copy.destination).fileName());
    EXPECT_EQ(destinations, (QStringList{"default.store-wal.20250102-030405-006Z.bak",
                                         "default.store-shm.20250102-030405-006Z.bak",
                                         "default.store-journal.20250102-030405-006Z.bak",
                                         "default.store.20250102-030405-006Z.bak"}));
    EXPECT_EQ(test::readBytes(inBackups("default.store.20250102-030405-006Z.bak")), test::readBytes(store()));

    // Same moment again: counters keep the sets apart.
    EXPECT_EQ(SB::makeBackupSet(store(), backups(), moment, std::nullopt, files).stamp,
              QStringLiteral("20250102-030405-006Z-2"));
    // Under another name the plain stamp is free again, and the next set under the store's own
    // name carries on with 3. The counter settles clashes of names, not of moments.
    EXPECT_EQ(SB::makeBackupSet(store(), backups(), moment, QStringLiteral("other"), files).stamp,
              QStringLiteral("20250102-030405-006Z"));
    EXPECT_EQ(SB::makeBackupSet(store(), backups(), moment, std::nullopt, files).stamp,
              QStringLiteral("20250102-030405-006Z-3"));
}

// The real file system, except that the copy of the store's main file stops half-way and the process
// dies there: nothing in the backup code catches what it throws.
struct CopyCutShort {};
class CopiesCutShort final : public platform::LocalFileManager {
public:
    void copyItem(const QString& source, const QString& destination) override
    {
        // Companions are copied normally; only the main file, recognised by its source name, is
        // cut to half its bytes. They stay wherever the backup code was writing them.
        if (QFileInfo(source).fileName() != kFamily)
            return LocalFileManager::copyItem(source, destination);
        const QByteArray bytes = test::readBytes(source);
        test::writeBytes(destination, bytes.left(bytes.size() / 2));
        // A type of its own, so the test cannot mistake another error for the simulated crash.
        throw CopyCutShort{};
    }
};

TEST_F(BackupSets, aMainFileCutShortByACrashNeverStandsAsASetNorPushesOutAWholeOne)
{
    test::writeSQLiteDatabase(store(), QStringLiteral("data"));
    for (int second : {1, 2, 3})
        putSet(stampAt(second));
    CopiesCutShort crashing;
    // The crash falls between the three whole sets and the next backup, so its remains would be
    // the second newest if they counted.
    const platform::Date crashedAt = test::dateIn("UTC", 2025, 1, 2, 3, 4, 4);
    EXPECT_THROW(SB::makeBackupSet(store(), backups(), crashedAt, std::nullopt, crashing), CopyCutShort);

    // The next launch backs up again and keeps three sets.
    const SB::BackupSet next =
        SB::makeBackupSet(store(), backups(), test::dateIn("UTC", 2025, 1, 2, 3, 4, 5), std::nullopt, files);
    // The stamp is dereferenced on the next line, so the test has to stop here without one.
    ASSERT_TRUE(next.stamp);
    SB::pruneBackupSets(kFamily, backups(), 3, {*next.stamp}, kZone, files);
    // Hidden files are listed too, so a partial copy left under a hidden name would also show.
    QStringList left = QDir(backups()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    // Three sets are kept: 2, 3 and 5. Had the half copy of second 4 counted, set 2 would have
    // been pruned in its favour.
    const QStringList whole{kFamily + "." + stampAt(2) + ".bak", kFamily + "." + stampAt(3) + ".bak",
                            kFamily + "." + stampAt(5) + ".bak"};
    EXPECT_EQ(left.join(' ').toStdString(), whole.join(' ').toStdString())
        << "the half copy took the place of a whole set, or was left behind";
}

TEST_F(BackupSets, makesNoSetFromNothingAndLeavesNoHalfSet)
{
    platform::LogCapture log;
    // A missing store is an ordinary case: no set is made and nothing is logged.
    EXPECT_FALSE(SB::makeBackupSet(store(), backups(), platform::Date(0), std::nullopt, files).stamp);
    EXPECT_TRUE(log.entries().empty());

    test::writeSQLiteDatabase(store(), QStringLiteral("data"));
    test::writeBytes(store() + QStringLiteral("-wal"), "wal");
    // The main file is copied last, so the -wal copy already exists when this fails and has to be
    // removed again.
    files.fail(FileOp::copy, QStringLiteral("default.store"));
    const SB::BackupSet set = SB::makeBackupSet(store(), backups(), platform::Date(0), std::nullopt, files);
    EXPECT_FALSE(set.stamp);
    EXPECT_TRUE(set.copies.empty());
    EXPECT_EQ(folder.list(QStringLiteral("Backups")), QStringList{});
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_TRUE(log.messages()[0].startsWith(QStringLiteral("backup copy failed for default.store: ")));
}

// Set 2 has only a companion, yet its stamp counts. The other two names begin like the family's
// but are not its sets: one belongs to default.store2, the other is an archive.
TEST_F(BackupSets, stampsBelongToOneFamilyAndCompanionsCount)
{
    putSet(stampAt(1));
    test::writeBytes(inBackups("default.store-wal." + stampAt(2) + ".bak"), "stray");
    test::writeBytes(inBackups("default.store2." + stampAt(3) + ".bak"), "other family");
    test::writeBytes(inBackups("default.store.corrupt." + stampAt(4)), "archive");
    EXPECT_EQ(SB::backupSetStamps(kFamily, backups(), files), (QSet<QString>{stampAt(1), stampAt(2)}));
    // A folder that does not exist gives an empty result rather than an error.
    EXPECT_TRUE(SB::backupSetStamps(kFamily, folder.path(QStringLiteral("nowhere")), files).isEmpty());
}

TEST_F(BackupSets, pruningKeepsTheNewestValidSetsAndTheProtectedOnes)
{
    for (int s = 1; s <= 5; ++s)
        putSet(stampAt(s), std::nullopt, {QStringLiteral("-wal")});
    // Newest of all, but not a database: goes whatever its age.
    putSet(stampAt(9), test::sqliteHeaderPadded(4095));
    // A companion whose main file is gone, and another family's set, are not this prune's to remove.
    test::writeBytes(inBackups("default.store-wal." + stampAt(0) + ".bak"), "stray");
    test::writeBytes(inBackups("default.store2." + stampAt(0) + ".bak"), "other");

    // Sets 5, 4 and 3 are the newest three valid ones, and set 1 stays because its stamp is
    // protected, beyond the three. Sets 2 and 9 go.
    SB::pruneBackupSets(kFamily, backups(), 3, {stampAt(1)}, kZone, files);

    QStringList expected;
    // A set goes or stays as a whole, so each kept stamp brings its main file and its -wal file.
    for (int s : {1, 3, 4, 5}) {
        expected << "default.store." + stampAt(s) + ".bak" << "default.store-wal." + stampAt(s) + ".bak";
    }
    expected << "default.store-wal." + stampAt(0) + ".bak" << "default.store2." + stampAt(0) + ".bak";
    expected.sort();
    EXPECT_EQ(folder.list(QStringLiteral("Backups")), expected);
}

TEST_F(BackupSets, pruningKeepsTheNewestSetThatPassesTheQuickCheck)
{
    // Four launches copied a store that was damaged inside; only the oldest set is whole.
    for (int s = 1; s <= 5; ++s) {
        putSet(stampAt(s));
        // The damage lies in a table page, which the check that picks the newest three does not
        // notice; the quick check does.
        if (s > 1)
            test::damageTablePage(inBackups("default.store." + stampAt(s) + ".bak"), QStringLiteral("note"));
    }
    SB::pruneBackupSets(kFamily, backups(), 3, {}, kZone, files);
    QStringList expected;
    // Sets 3, 4 and 5 are kept as the newest three although damaged, and set 1 as the newest that
    // passes the quick check. Set 2 is neither and goes.
    for (int s : {1, 3, 4, 5})
        expected << "default.store." + stampAt(s) + ".bak";
    EXPECT_EQ(folder.list(QStringLiteral("Backups")), expected);

    // Once a newer set is whole, the old one is no longer needed.
    putSet(stampAt(6));
    SB::pruneBackupSets(kFamily, backups(), 3, {}, kZone, files);
    expected = QStringList{};
    // Set 6 is both among the newest three and whole, so set 1 loses its reason to stay, and set 3
    // is now the fourth newest.
    for (int s : {4, 5, 6})
        expected << "default.store." + stampAt(s) + ".bak";
    EXPECT_EQ(folder.list(QStringLiteral("Backups")), expected);
}

TEST_F(BackupSets, pruningNeverJudgesASetItCouldNotRead)
{
    for (int s = 1; s <= 4; ++s)
        putSet(stampAt(s));
    const QString newest = "default.store." + stampAt(4) + ".bak";
    const QString oldest = "default.store." + stampAt(1) + ".bak";
    // Two kinds of failure are tried: reading the start of the newest main file and asking for the
    // size of the oldest.
    files.fail(FileOp::readPrefix, newest);
    files.fail(FileOp::size, oldest);

    platform::LogCapture log;
    SB::pruneBackupSets(kFamily, backups(), 3, {}, kZone, files);
    // Only two sets were judged, both valid and within the three kept: nothing goes.
    EXPECT_EQ(folder.list(QStringLiteral("Backups")).size(), 4);
    // The listing alone would miss a file that was removed and written again, so the removals are
    // checked as well.
    EXPECT_TRUE(files.removedPaths().isEmpty());
    EXPECT_TRUE(log.contains("could not read " + newest + " to check it; keeping its backup set"));

    // Once the files read again, the oldest of four valid sets goes.
    SB::pruneBackupSets(kFamily, backups(), 3, {}, kZone, files);
    EXPECT_FALSE(folder.list(QStringLiteral("Backups")).contains(oldest));
}

TEST_F(BackupSets, archivingRenamesTheSetUnderAFreeCorruptName)
{
    putSet(stampAt(1), std::nullopt, {QStringLiteral("-wal"), QStringLiteral("-shm")});
    const QString archive = "default.store.corrupt." + stampAt(1);
    // A lone companion is enough to make an archive name taken. Reusing the name would put this
    // old journal beside a main file it does not belong to.
    test::writeBytes(inBackups(archive + "-journal"), "an earlier archive");

    EXPECT_EQ(SB::archiveCorruptSet(kFamily, stampAt(1), backups(), files), archive + "-2");
    EXPECT_TRUE(SB::backupSetStamps(kFamily, backups(), files).isEmpty());
    EXPECT_EQ(folder.list(QStringLiteral("Backups")),
              (QStringList{archive + "-2", archive + "-2-shm", archive + "-2-wal", archive + "-journal"}));
    // The set has been renamed away, so a second attempt finds nothing to archive.
    EXPECT_EQ(SB::archiveCorruptSet(kFamily, stampAt(1), backups(), files), std::nullopt);
}

TEST_F(BackupSets, aFailedArchiveMovePutsTheSetBack)
{
    putSet(stampAt(1), std::nullopt, {QStringLiteral("-wal")});
    const auto before = folder.snapshot();
    // The fault hits the companion's move alone, so the main file could be archived without its
    // log unless the moves are undone.
    files.fail(FileOp::move, "default.store-wal." + stampAt(1) + ".bak");
    platform::LogCapture log;
    EXPECT_EQ(SB::archiveCorruptSet(kFamily, stampAt(1), backups(), files), std::nullopt);
    EXPECT_EQ(folder.snapshot(), before);
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_TRUE(log.messages()[0].startsWith("could not archive default.store-wal." + stampAt(1) + ".bak: "));
}

TEST_F(BackupSets, pruningArchivesKeepsTheNewestThreeAndEveryReplacedPrimary)
{
    // Four archives of two files each; the replaced primary below is older than all of them, so
    // its age alone would have it removed.
    for (int s = 1; s <= 4; ++s) {
        const QString archive = inBackups("default.store.corrupt." + stampAt(s));
        test::writeBytes(archive, "main");
        test::writeBytes(archive + "-wal", "wal");
    }
    test::writeBytes(inBackups("default.store.corrupt." + stampAt(0) + ".primary"), "replaced primary");
    test::writeBytes(inBackups("default.store.corrupt." + stampAt(0) + ".primary-wal"), "its log");

    SB::pruneArchives(kFamily, backups(), 3, {}, kZone, files);
    const QStringList left = folder.list(QStringLiteral("Backups"));
    // Three archives of two files and the replaced primary's two make eight.
    EXPECT_EQ(left.size(), 8);
    EXPECT_FALSE(left.contains("default.store.corrupt." + stampAt(1)));
    EXPECT_FALSE(left.contains("default.store.corrupt." + stampAt(1) + "-wal"));
    EXPECT_TRUE(left.contains("default.store.corrupt." + stampAt(0) + ".primary-wal"));
}

TEST_F(BackupSets, movingAFamilyNeverReplacesWhatIsAtTheDestination)
{
    test::writeSQLiteDatabase(store(), QStringLiteral("source"));
    test::writeBytes(store() + "-wal", "source log");
    const QString destination = folder.path(QStringLiteral("moved.store"));
    // Only the log's name is taken at the destination, so the main file can move before the clash
    // is met.
    test::writeBytes(destination + "-wal", "someone's log");
    const auto before = folder.snapshot();

    platform::LogCapture log;
    EXPECT_FALSE(SB::moveFamily(store(), destination, std::nullopt, true, files));
    // The main file had moved first; it is back, and the log at the destination is untouched.
    EXPECT_EQ(folder.snapshot(), before);
    // Undoing the move must not delete anything, at either end.
    EXPECT_TRUE(files.removedPaths().isEmpty());
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_TRUE(log.messages()[0].startsWith(QStringLiteral("could not move default.store-wal: ")));

    // With the obstacle gone the same call succeeds, so the refusal came from that file alone.
    QFile::remove(destination + "-wal");
    EXPECT_TRUE(SB::moveFamily(store(), destination, std::nullopt, true, files));
    EXPECT_EQ(test::readMarker(destination), QStringLiteral("source"));
    // No member may stay behind, or the old place would still look like a store.
    EXPECT_FALSE(SB::anyMemberExists(store(), files));
}

}  // namespace
}  // namespace mirn
