/*
 * Tests the functions that judge whether a path holds a usable SQLite database, from a quick look
 * at header and size, through SQLite's own page check, to folding a write-ahead log into its main
 * file. Each test builds its files in a fresh StoreFolder, calls StoreBackup and checks the answer
 * and, where it matters, the captured log messages and what is left in the folder. Where a read
 * has to fail, FaultInjectingFileManager takes the place of LocalFileManager, and its fault must
 * be set before the call it is to break.
 */
#include "FaultInjectingFileManager.h"
#include "StoreFiles.h"

#include "app/StoreBackup.h"
#include "platform/Logger.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace mirn {
namespace {

using test::FileOp;
namespace SB = StoreBackup;

TEST(SQLiteChecks, headerAndSizeDecideWithoutLogging)
{
    test::StoreFolder folder;
    platform::LocalFileManager files;
    // The header is 16 bytes long, so index 15 is its closing zero byte; a space there leaves the
    // readable text intact and breaks only that last byte.
    QByteArray noZeroByte = test::sqliteHeaderPadded(4096);
    noZeroByte[15] = ' ';
    struct Case {
        const char* name;
        std::optional<QByteArray> bytes;
        bool isSQLite;
    } cases[] = {
        {"4095 bytes with the header", test::sqliteHeaderPadded(4095), false},
        {"4096 bytes with the header", test::sqliteHeaderPadded(4096), true},
        {"a text file", QByteArray(8192, 'a'), false},
        {"header without its zero byte", noZeroByte, false},
        {"missing", std::nullopt, false},
    };
    platform::LogCapture log;
    for (const Case& c : cases) {
        // The case names double as file names, and the missing case writes nothing, so its path
        // has no file.
        const QString path = folder.path(QString::fromLatin1(c.name));
        if (c.bytes)
            test::writeBytes(path, *c.bytes);
        EXPECT_EQ(SB::isSQLiteFile(path, files), c.isSQLite) << c.name;
    }
    const QString database = folder.path(QStringLiteral("real.sqlite"));
    test::writeSQLiteDatabase(database, QStringLiteral("x"));
    EXPECT_TRUE(SB::isSQLiteFile(database, files));
    EXPECT_TRUE(log.entries().empty());
}

TEST(SQLiteChecks, theQuickCheckFindsDamageBehindAWholeHeader)
{
    test::StoreFolder folder;
    const QString whole = folder.path(QStringLiteral("whole"));
    test::writeSQLiteDatabase(whole, QStringLiteral("x"));
    const QString damaged = folder.path(QStringLiteral("damaged"));
    test::writeSQLiteDatabase(damaged, QStringLiteral("x"));
    // The note table is the first one made, so its root page is page 2 and the damage lands at
    // offset 4096. Page 1 with the file header stays whole, which is why a look at the header
    // alone would miss it.
    test::damageTablePage(damaged, QStringLiteral("note"));
    const QString padded = folder.path(QStringLiteral("padded"));
    // These 8192 bytes begin with the right header and go on as 'x', so they satisfy
    // isSQLiteFile() and yet hold no readable database.
    test::writeBytes(padded, test::sqliteHeaderPadded(8192));
    struct Case {
        QString path;
        SB::QuickCheck verdict;
    } cases[] = {
        {whole, SB::QuickCheck::clean},
        {damaged, SB::QuickCheck::damaged},
        {padded, SB::QuickCheck::damaged},
        {folder.path(QStringLiteral("missing")), SB::QuickCheck::unreadable},
    };
    platform::LogCapture log;
    for (const Case& c : cases) {
        for (const auto reads : {SB::QuickCheckReads::withLog, SB::QuickCheckReads::fileAlone}) {
            const SB::QuickCheckReport report = SB::quickCheck(c.path, reads);
            EXPECT_EQ(report.verdict, c.verdict) << c.path.toStdString();
            // The detail must be empty exactly when the verdict is clean: both a damaged and an
            // unreadable file have to say why.
            EXPECT_EQ(report.detail.isEmpty(), c.verdict == SB::QuickCheck::clean) << report.detail.toStdString();
        }
    }
    EXPECT_TRUE(log.entries().empty());
    // No companion files may appear, and checking the missing path must not create it.
    EXPECT_EQ(folder.list(), (QStringList{"damaged", "padded", "whole"}));
}

TEST(SQLiteChecks, theQuickCheckReadsTheLogAndLeavesTheFamilyAsItWas)
{
    test::StoreFolder folder;
    const QString database = folder.path(QStringLiteral("db"));
    test::writeSQLiteDatabase(database, QStringLiteral("only in the log"), true);
    // SQLite normally rebuilds a -shm file when it opens a WAL database. With it removed first,
    // the snapshot has only db and db-wal, so a -shm left by the check would show up as a
    // difference.
    QFile::remove(database + "-shm");
    const QMap<QString, QByteArray> before = folder.snapshot();
    EXPECT_EQ(SB::quickCheck(database).verdict, SB::QuickCheck::clean);
    // Leaving the log out only hides its last row; the main file on its own is still a consistent
    // database holding the row 'base'.
    EXPECT_EQ(SB::quickCheck(database, SB::QuickCheckReads::fileAlone).verdict, SB::QuickCheck::clean);
    EXPECT_EQ(folder.snapshot(), before);

    // Without its log beside it, a store in WAL mode is still checked and nothing is left behind.
    QFile::remove(database + "-wal");
    EXPECT_EQ(SB::quickCheck(database).verdict, SB::QuickCheck::clean);
    EXPECT_EQ(folder.list(), QStringList{"db"});
}

TEST(SQLiteChecks, aFileThatCannotBeReadGetsNoVerdict)
{
    test::StoreFolder folder;
    const QString garbage = folder.path(QStringLiteral("garbage"));
    const QString database = folder.path(QStringLiteral("db"));
    // At 5000 bytes the file is past the 4096-byte minimum, so its header is what rules it out.
    test::writeBytes(garbage, QByteArray(5000, 'g'));
    test::writeSQLiteDatabase(database, QStringLiteral("x"));

    test::FaultInjectingFileManager files;
    EXPECT_EQ(SB::checkSQLiteFile(garbage, files), SB::SQLiteCheck::notSQLite);
    // No file exists at this path, and that counts as unreadable instead of notSQLite: there were
    // no bytes to judge.
    EXPECT_EQ(SB::checkSQLiteFile(test::StoreFolder().path(QStringLiteral("tiny")), files), SB::SQLiteCheck::unreadable);

    // The file that just got notSQLite now gets unreadable, as a failed read says nothing about
    // its content.
    files.fail(FileOp::readPrefix, QStringLiteral("garbage"));
    EXPECT_EQ(SB::checkSQLiteFile(garbage, files), SB::SQLiteCheck::unreadable);
    files.fail(FileOp::size, QStringLiteral("db"));
    EXPECT_EQ(SB::checkSQLiteFile(database, files), SB::SQLiteCheck::unreadable);
    // The failure was passing: the next look gives the verdict.
    EXPECT_TRUE(SB::isSQLiteFile(database, files));
}

TEST(SQLiteChecks, companionIsEmptyOnlyWhenAbsentOrZeroBytes)
{
    test::StoreFolder folder;
    const QString main = folder.path(QStringLiteral("default.store"));
    test::FaultInjectingFileManager files;
    EXPECT_TRUE(SB::companionIsEmpty(main, QStringLiteral("-wal"), files));
    // A truncating checkpoint leaves a -wal of zero bytes, so a file without content has to count
    // the same as no file.
    test::writeBytes(main + QStringLiteral("-wal"), {});
    EXPECT_TRUE(SB::companionIsEmpty(main, QStringLiteral("-wal"), files));
    test::writeBytes(main + QStringLiteral("-wal"), "x");
    EXPECT_FALSE(SB::companionIsEmpty(main, QStringLiteral("-wal"), files));

    test::writeBytes(main + QStringLiteral("-journal"), {});
    // The journal really is empty here, but with its size unknown the answer must be false:
    // calling it empty would hide a file that might hold data.
    files.fail(FileOp::size, QStringLiteral("default.store-journal"));
    platform::LogCapture log;
    EXPECT_FALSE(SB::companionIsEmpty(main, QStringLiteral("-journal"), files));
    EXPECT_EQ(log.messages(QStringLiteral("StoreBackup")),
              std::vector<QString>{QStringLiteral("cannot read the size of default.store-journal")});
}

TEST(SQLiteChecks, checkpointFoldsTheLogIntoTheMainFile)
{
    test::StoreFolder folder;
    const QString main = folder.path(QStringLiteral("side.store"));
    test::writeSQLiteDatabase(main, QStringLiteral("from the log"), /*walFrames=*/true);
    platform::LocalFileManager files;
    // Proves that there are frames to fold; without them the checks after the checkpoint would
    // pass even if it did nothing.
    ASSERT_FALSE(SB::companionIsEmpty(main, QStringLiteral("-wal"), files));

    EXPECT_TRUE(SB::checkpointWAL(main));
    EXPECT_TRUE(SB::companionIsEmpty(main, QStringLiteral("-wal"), files));
    // With the log empty, the main file alone holds the row that was only in the log.
    EXPECT_EQ(test::readMarker(main), QStringLiteral("from the log"));
}

TEST(SQLiteChecks, checkpointReportsABusyLogAndAFileItCannotUse)
{
    test::StoreFolder folder;
    const QString main = folder.path(QStringLiteral("side.store"));
    test::writeSQLiteDatabase(main, QStringLiteral("row"), /*walFrames=*/true);

    // A reader in the middle of a read keeps the log from being truncated.
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(main).constData(), &reader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* read = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(reader, "SELECT x FROM note", -1, &read, nullptr), SQLITE_OK);
    // The table has two rows, 'base' and 'row', so after the first step the statement is still
    // under way and holds its read transaction open.
    ASSERT_EQ(sqlite3_step(read), SQLITE_ROW);
    {
        platform::LogCapture log;
        EXPECT_FALSE(SB::checkpointWAL(main));
        EXPECT_EQ(log.messages(), std::vector<QString>{QStringLiteral("wal checkpoint reported busy for side.store")});
    }
    // The statement goes first: sqlite3_close refuses with SQLITE_BUSY while one is unfinalized.
    sqlite3_finalize(read);
    sqlite3_close(reader);

    const QString garbage = folder.path(QStringLiteral("garbage.store"));
    test::writeBytes(garbage, QByteArray(8192, 'g'));
    platform::LogCapture log;
    EXPECT_FALSE(SB::checkpointWAL(garbage));
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_TRUE(log.messages()[0].startsWith(QStringLiteral("wal checkpoint failed for garbage.store: ")))
        << log.messages()[0].toStdString();
    // Nothing is created where no database is.
    EXPECT_FALSE(SB::checkpointWAL(folder.path(QStringLiteral("missing.store"))));
    EXPECT_FALSE(QFile::exists(folder.path(QStringLiteral("missing.store"))));
}

}  // namespace
}  // namespace mirn
