/*
 * Runs EarlyStoreCheck against SQLite stores written into a test folder and looks at two things:
 * the verdict its report gives, and whether that verdict came from the check begun in the
 * constructor. The table test writes a store, starts the check, swaps the file in some cases and
 * then asks for the report. The second test covers checks that had no store to read when they were
 * made.
 */
#include "StoreFiles.h"

#include "app/EarlyStoreCheck.h"

#include <gtest/gtest.h>

#include <QFile>

namespace mirn {
namespace {

namespace SB = StoreBackup;

// The check begun as the process starts stands for the ladder's own only while the store is the file
// it read: a store replaced or written meanwhile is checked again.
TEST(EarlyStoreCheck, TheEarlyVerdictIsGivenOnlyForTheFileItRead)
{
    enum class Then { nothing, replacedByDamaged, replacedByWhole };
    struct Case {
        const char* name;
        bool damagedAtStart;
        bool logWithFrames;
        Then then;
        SB::QuickCheck verdict;
        bool early;
    } cases[] = {
        {"whole and untouched", false, false, Then::nothing, SB::QuickCheck::clean, true},
        {"damaged and untouched", true, false, Then::nothing, SB::QuickCheck::damaged, true},
        {"replaced by a damaged store after the check began", false, false, Then::replacedByDamaged,
         SB::QuickCheck::damaged, false},
        {"replaced by a whole store after the check began", true, false, Then::replacedByWhole, SB::QuickCheck::clean,
         false},
        {"a log holding pages: checked with it by the ladder", false, true, Then::nothing, SB::QuickCheck::clean, false},
    };
    for (const Case& c : cases) {
        test::StoreFolder folder;
        const QString store = folder.path(QStringLiteral("default.store"));
        test::writeSQLiteDatabase(store, QStringLiteral("x"), c.logWithFrames);
        if (c.damagedAtStart)
            test::damageTablePage(store, QStringLiteral("note"));
        // The constructor has to run before the swap below: with the swap first, the new file
        // would be the one read early, and the replacement cases would no longer differ from the
        // untouched ones.
        EarlyStoreCheck check(store);
        if (c.then != Then::nothing) {
            // Another file renamed into place, as a session that saves whole files leaves it.
            const QString next = folder.path(QStringLiteral("next.store"));
            test::writeSQLiteDatabase(next, QStringLiteral("y"));
            if (c.then == Then::replacedByDamaged)
                test::damageTablePage(next, QStringLiteral("note"));
            // QFile::rename does not overwrite an existing file, so the old store has to go first.
            ASSERT_TRUE(QFile::remove(store));
            ASSERT_TRUE(QFile::rename(next, store));
        }
        const SB::QuickCheckReport report = check.report(store);
        EXPECT_EQ(report.verdict, c.verdict) << c.name << ": " << report.detail.toStdString();
        // Both replacement cases expect false here while still getting a verdict, and that verdict
        // is the new file's: damaged after a whole store, clean after a damaged one.
        EXPECT_EQ(check.usedEarlyVerdict(), c.early) << c.name;
    }
}

TEST(EarlyStoreCheck, WithoutAStoreTheLadderChecksWhatItIsGiven)
{
    test::StoreFolder folder;
    const QString store = folder.path(QStringLiteral("default.store"));
    EarlyStoreCheck none(std::nullopt);
    // Made while the path is still empty; writing the store first would give this check a file to
    // read early.
    EarlyStoreCheck missing(store);
    test::writeSQLiteDatabase(store, QStringLiteral("x"));
    for (EarlyStoreCheck* check : {&none, &missing}) {
        EXPECT_EQ(check->report(store).verdict, SB::QuickCheck::clean);
        EXPECT_FALSE(check->usedEarlyVerdict());
    }
}

}  // namespace
}  // namespace mirn
