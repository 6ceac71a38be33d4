/*
 * Follows a recovered copy of the store, the side copy, as it is restored from a backup set,
 * marked live, parked, cleared or promoted to primary. The SideCopy fixture gives each test a
 * primary path, a Backups folder beside it and a side path inside Backups; the tests lay out files
 * there, call StoreBackup and compare what is left on disk. A store is a family, a main file with
 * companions such as -wal and -shm, and its members have to move together. Many checks concern
 * failures, where a step that cannot finish must take back what it has done.
 */
#include "FaultInjectingFileManager.h"
#include "StoreFiles.h"

#include "app/StoreBackup.h"
#include "platform/DefaultsStore.h"
#include "platform/Logger.h"

#include <gtest/gtest.h>

namespace mirn {
namespace {

using test::FileOp;
namespace SB = StoreBackup;

// The backup set keeps the primary's family name, though the restored copy is called
// recovered-default.store; setFile() and the restore calls use this name, side() the other.
const QString kSideCopyFamily = QStringLiteral("default.store");
// One fixed stamp makes the expected file names exact and provokes name collisions, which is how
// the counters get tested.
const QString kStamp = QStringLiteral("20250102-030405-006Z");

// GoogleTest builds a new fixture object for each test, so the folder and any pending faults are
// not shared. The path helpers only build strings; the folders come into being when writeBytes()
// or writeSQLiteDatabase() needs them.
class SideCopy : public ::testing::Test {
protected:
    QString primary() const { return folder.path(QStringLiteral("Mirn/default.store")); }
    QString backups() const { return folder.path(QStringLiteral("Mirn/Backups")); }
    QString side() const { return backups() + QStringLiteral("/recovered-default.store"); }
    QString inBackups(const QString& name) const { return backups() + QLatin1Char('/') + name; }
    // A backup has the companion suffix before the stamp: setFile("-wal") ends in
    // default.store-wal.20250102-030405-006Z.bak. Parked and archived families have it at the very
    // end.
    QString setFile(const QString& suffix, const QString& stamp = kStamp) const
    {
        return inBackups(kSideCopyFamily + suffix + "." + stamp + ".bak");
    }
    QStringList backupsList() const { return folder.list(QStringLiteral("Mirn/Backups")); }

    test::StoreFolder folder;
    test::FaultInjectingFileManager files;
    platform::DefaultsStore defaults{QStringLiteral("side-copy-test")};
};

TEST_F(SideCopy, liveMarkerIsTheFileOrElseTheStoredBool)
{
    EXPECT_FALSE(SB::sideStoreIsLive(side(), defaults, files));
    // Zero bytes are enough: the marker counts by being there, not by its content.
    test::writeBytes(side() + ".live", {});
    EXPECT_TRUE(SB::sideStoreIsLive(side(), defaults, files));
    QFile::remove(side() + ".live");
    defaults.setBool(QStringLiteral("mirnSideStoreIsLive"), true);
    EXPECT_TRUE(SB::sideStoreIsLive(side(), defaults, files));

    SB::clearLiveMarker(side(), defaults, files);
    EXPECT_FALSE(SB::sideStoreIsLive(side(), defaults, files));

    // A marker file that cannot be written still leaves the Bool behind.
    files.fail(FileOp::write, QStringLiteral("recovered-default.store.live"));
    platform::LogCapture log;
    // False reports that the file was not written, not that marking had no effect, since the Bool
    // still makes the store read as live.
    EXPECT_FALSE(SB::markSideStoreLive(side(), defaults, files));
    EXPECT_TRUE(SB::sideStoreIsLive(side(), defaults, files));
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_TRUE(log.messages()[0].startsWith(
        QStringLiteral("could not write the live-store marker file, falling back to the stored preference: ")));

    EXPECT_TRUE(SB::markSideStoreLive(side(), defaults, files));
    EXPECT_TRUE(QFile::exists(side() + ".live"));
    SB::clearLiveMarker(side(), defaults, files);
    EXPECT_FALSE(QFile::exists(side() + ".live"));
    // Clearing has to remove both forms; a Bool left over would make the store read as live again
    // with the file gone.
    EXPECT_FALSE(defaults.object(QStringLiteral("mirnSideStoreIsLive")));
}

TEST_F(SideCopy, parkingMovesTheFamilyUnderAFreeName)
{
    // With nothing at the side path there is nothing in the way, and that counts as moved.
    EXPECT_EQ(SB::parkSideCopy(side(), backups(), "session", kStamp, files).moved, true);

    test::writeSQLiteDatabase(side(), QStringLiteral("first"));
    test::writeBytes(side() + "-wal", "log");
    const SB::Parking first = SB::parkSideCopy(side(), backups(), "session", kStamp, files);
    EXPECT_TRUE(first.moved);
    EXPECT_EQ(first.place, inBackups("recovered-default.store.session." + kStamp));
    // The companion suffix follows the whole parked name, so SQLite can still find the log beside
    // its main file.
    EXPECT_TRUE(QFile::exists(*first.place + "-wal"));

    test::writeSQLiteDatabase(side(), QStringLiteral("second"));
    const SB::Parking second = SB::parkSideCopy(side(), backups(), "session", kStamp, files);
    // Label and stamp are the same as before and that name is taken, so counting starts at -2; the
    // unnumbered name is the first.
    EXPECT_EQ(second.place, inBackups("recovered-default.store.session." + kStamp + "-2"));
    EXPECT_EQ(test::readMarker(*second.place), QStringLiteral("second"));
    EXPECT_FALSE(SB::anyMemberExists(side(), files));
}

TEST_F(SideCopy, restoreParksWhatWasThereAndCopiesTheSet)
{
    test::writeSQLiteDatabase(setFile(""), QStringLiteral("backup"));
    test::writeBytes(setFile("-shm"), "shm");
    test::writeSQLiteDatabase(side(), QStringLiteral("earlier side copy"));

    EXPECT_EQ(SB::restoreSet(kSideCopyFamily, kStamp, backups(), side(), files), side());
    EXPECT_EQ(test::readMarker(side()), QStringLiteral("backup"));
    EXPECT_EQ(test::readBytes(side() + "-shm"), "shm");
    // No restore marker may remain, neither here nor after a restore that was taken back.
    EXPECT_FALSE(SB::restoreMarkerExists(side(), files));
    // What stood at the side path is parked under the label orphan, with the stamp of the set
    // being restored, instead of being overwritten.
    EXPECT_EQ(test::readMarker(inBackups("recovered-default.store.orphan." + kStamp)),
              QStringLiteral("earlier side copy"));
}

TEST_F(SideCopy, aRestoreThatCannotFinishTakesItsCopiesBack)
{
    // A set of only a log: nothing to run from.
    test::writeBytes(setFile("-wal"), "log");
    platform::LogCapture log;
    EXPECT_EQ(SB::restoreSet(kSideCopyFamily, kStamp, backups(), side(), files), std::nullopt);
    EXPECT_FALSE(SB::anyMemberExists(side(), files));
    EXPECT_FALSE(SB::restoreMarkerExists(side(), files));
    EXPECT_TRUE(log.contains("backup set " + kStamp + " has no main file; taking its logs back off the side path"));

    // The second copy fails: the first is removed again.
    test::writeSQLiteDatabase(setFile(""), QStringLiteral("backup"));
    // The set now has two members, the -wal from above and this main file; the fault picks out the
    // main file by its name in Backups.
    files.fail(FileOp::copy, QFileInfo(setFile("")).fileName());
    EXPECT_EQ(SB::restoreSet(kSideCopyFamily, kStamp, backups(), side(), files), std::nullopt);
    EXPECT_FALSE(SB::anyMemberExists(side(), files));
    EXPECT_FALSE(SB::restoreMarkerExists(side(), files));

    // Something at the side path that cannot be moved away is never restored over.
    test::writeSQLiteDatabase(side(), QStringLiteral("in the way"));
    // The move that fails is the parking of the file in the way; going on without it would destroy
    // that file's only copy.
    files.fail(FileOp::move, QStringLiteral("recovered-default.store"));
    EXPECT_EQ(SB::restoreSet(kSideCopyFamily, kStamp, backups(), side(), files), std::nullopt);
    EXPECT_EQ(test::readMarker(side()), QStringLiteral("in the way"));
    EXPECT_TRUE(log.contains(QStringLiteral("could not move what was at the side path out of the way; not restoring over it")));
}

TEST_F(SideCopy, clearingTheSidePathNeedsTheSetItCameFrom)
{
    test::writeSQLiteDatabase(setFile(""), QStringLiteral("backup"));
    ASSERT_TRUE(SB::restoreSet(kSideCopyFamily, kStamp, backups(), side(), files));
    // With the set's main file gone, the side copy may be the last copy of these rows, so clearing
    // must refuse.
    QFile::remove(setFile(""));
    platform::LogCapture log;
    EXPECT_FALSE(SB::clearSidePath(kSideCopyFamily, kStamp, backups(), side(), files));
    EXPECT_EQ(test::readMarker(side()), QStringLiteral("backup"));
    EXPECT_TRUE(log.contains("the set " + kStamp + " was restored from is no longer there; keeping what is at the side path"));

    test::writeSQLiteDatabase(setFile(""), QStringLiteral("backup"));
    EXPECT_TRUE(SB::clearSidePath(kSideCopyFamily, kStamp, backups(), side(), files));
    EXPECT_FALSE(SB::anyMemberExists(side(), files));
}

TEST_F(SideCopy, promotionFoldsTheLogInAndKeepsTheReplacedPrimary)
{
    test::writeSQLiteDatabase(primary(), QStringLiteral("old primary"));
    test::writeBytes(primary() + "-wal", "primary log");
    test::writeBytes(primary() + "-shm", "primary shm");
    // With walFrames set, 'side row' is only in the side copy's log. Moving the main file alone
    // would lose it, and the primary would read 'base'.
    test::writeSQLiteDatabase(side(), QStringLiteral("side row"), /*walFrames=*/true);
    // Kept as raw bytes, because the archive must equal the old primary byte for byte and not
    // merely hold the same rows.
    const QByteArray oldPrimary = test::readBytes(primary());

    ASSERT_TRUE(SB::promoteSideCopy(side(), primary(), backups(), kStamp, files));
    // The old -wal and -shm must be gone from beside the new primary: they belong to the replaced
    // database, and SQLite looks for a log by the main file's name.
    EXPECT_EQ(folder.list(QStringLiteral("Mirn")), (QStringList{"Backups", "default.store"}));
    EXPECT_EQ(test::readMarker(primary()), QStringLiteral("side row"));
    const QString archive = "default.store.corrupt." + kStamp + ".primary";
    // The side copy lived in this folder too, so the exact list also proves that none of its
    // family stayed behind.
    EXPECT_EQ(backupsList(), (QStringList{archive, archive + "-shm", archive + "-wal"}));
    EXPECT_EQ(test::readBytes(inBackups(archive)), oldPrimary);
    EXPECT_EQ(test::readBytes(inBackups(archive + "-wal")), "primary log");

    // The next promotion with the same stamp files its primary under the next free name.
    test::writeSQLiteDatabase(side(), QStringLiteral("second side"));
    ASSERT_TRUE(SB::promoteSideCopy(side(), primary(), backups(), kStamp, files));
    // The counter goes between the stamp and .primary, so the name still ends in .primary.
    EXPECT_TRUE(QFile::exists(inBackups("default.store.corrupt." + kStamp + "-2.primary")));
    EXPECT_EQ(test::readMarker(primary()), QStringLiteral("second side"));
}

TEST_F(SideCopy, promotionRefusesAHalfWrittenSideCopyAndUndoesAFailedReplace)
{
    test::writeSQLiteDatabase(primary(), QStringLiteral("old primary"));
    test::writeBytes(primary() + "-wal", "primary log");
    test::writeSQLiteDatabase(side(), QStringLiteral("side"));
    // A rollback journal beside a database points to a transaction that did not finish, so the
    // main file alone may be half changed.
    test::writeBytes(side() + "-journal", "hot journal");
    const auto before = folder.snapshot();
    {
        platform::LogCapture log;
        EXPECT_FALSE(SB::promoteSideCopy(side(), primary(), backups(), kStamp, files));
        EXPECT_EQ(folder.snapshot(), before);
        EXPECT_EQ(log.messages(), std::vector<QString>{
                                      "side store has a rollback journal; not promoting a half-written database"});
    }

    QFile::remove(side() + "-journal");
    files.fail(FileOp::replace);
    platform::LogCapture log;
    EXPECT_FALSE(SB::promoteSideCopy(side(), primary(), backups(), kStamp, files));
    EXPECT_EQ(test::readMarker(primary()), QStringLiteral("old primary"));
    // The primary's log must be beside it after the undo, as the newest rows of a store can exist
    // only there.
    EXPECT_EQ(test::readBytes(primary() + "-wal"), "primary log");
    EXPECT_EQ(test::readMarker(side()), QStringLiteral("side"));
    // No archive of the primary may be left, and the side copy stays where it was, ready for
    // another attempt.
    EXPECT_EQ(backupsList(), QStringList{"recovered-default.store"});
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_TRUE(log.messages()[0].startsWith(QStringLiteral("promotion replace failed: ")));
}

TEST_F(SideCopy, promotionOntoAMissingPrimaryIsAPlainMove)
{
    test::writeSQLiteDatabase(side(), QStringLiteral("side"));
    ASSERT_TRUE(SB::promoteSideCopy(side(), primary(), backups(), kStamp, files));
    EXPECT_EQ(test::readMarker(primary()), QStringLiteral("side"));
    // Nothing was replaced, so there is nothing to archive, and the side copy itself has left the
    // folder.
    EXPECT_TRUE(backupsList().isEmpty());
}

}  // namespace
}  // namespace mirn
