/*
 * Checks the stamps that date backup names: writing them in UTC, reading them back, sorting them,
 * and making a taken name unique with a counter. A written stamp ends in Z; one without it is read
 * as local time in the zone the caller passes. Text that fits neither form has no moment and sorts
 * last. Counters such as the -2 from uniqueName() are also what the reading and sorting tests
 * expect at the end of a stamp.
 */
#include "FaultInjectingFileManager.h"
#include "StoreFiles.h"

#include "app/StoreBackup.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace mirn {
namespace {

namespace SB = StoreBackup;

// Berlin is an hour ahead of UTC in January, so a stamp read in the wrong zone is off by 3600
// seconds.
const QTimeZone kBerlin{QByteArrayLiteral("Europe/Berlin")};

TEST(Stamps, writesUtcWithMilliseconds)
{
    const platform::Date moment = test::dateIn("UTC", 2025, 1, 2, 3, 4, 5) + 0.006;
    EXPECT_EQ(SB::timestampString(moment), QStringLiteral("20250102-030405-006Z"));
    const auto reading = SB::parseStamp(QStringLiteral("20250102-030405-006Z"), kBerlin);
    ASSERT_TRUE(reading && reading->moment);
    EXPECT_TRUE(reading->isUTC);
    // The difference is in fractional seconds, so a microsecond is allowed, a thousandth of the
    // stamp's own step.
    EXPECT_NEAR(reading->moment->timeIntervalSince(moment), 0.0, 1e-6);
}

TEST(Stamps, readsLocalStampsInTheGivenZoneAndDropsCounters)
{
    const auto local = SB::readStamp(QStringLiteral("20250102-030405-006"), kBerlin);
    ASSERT_TRUE(local.moment);
    EXPECT_FALSE(local.isUTC);
    EXPECT_NEAR(local.moment->timeIntervalSince(test::dateIn("Europe/Berlin", 2025, 1, 2, 3, 4, 5)), 0.006, 1e-6);

    EXPECT_EQ(SB::readStamp(QStringLiteral("20250102-030405-006Z-3"), kBerlin),
              SB::readStamp(QStringLiteral("20250102-030405-006Z"), kBerlin));
}

TEST(Stamps, textsOfAnyOtherShapeAreUnreadable)
{
    // The first text has 20 characters like a proper stamp, but with seven and four digits where
    // eight and three belong. Month 13, 30 February and hour 25 have the right shape and fail as
    // dates or times.
    for (const char* text : {"2025010-030405-0066Z", "20250102_030405_006Z", "20251302-030405-006Z",
                             "20250230-030405-006Z", "20250102-250405-006Z", "20250102-030405-006ZZ", "", "latest",
                             "20250102-030405-006Z-", "20250102-030405-006Z-x"}) {
        EXPECT_FALSE(SB::parseStamp(QString::fromLatin1(text), kBerlin)) << text;
        EXPECT_FALSE(SB::readStamp(QString::fromLatin1(text), kBerlin).moment) << text;
    }
}

TEST(Stamps, newestFirstPutsUtcBeforeLocalBeforeUnreadable)
{
    const QStringList shuffled = {
        QStringLiteral("latest"),
        QStringLiteral("20250102-030405-006Z"),
        QStringLiteral("20250102-030405-006"),
        QStringLiteral("19990101-000000-000Z"),
        QStringLiteral("20250102-030405-006Z-2"),
        QStringLiteral("20250102-030405-007Z"),
        QStringLiteral("20250102-030405-006Z-3"),
        QStringLiteral("another"),
    };
    // The kind of stamp outranks its time: the local stamp of 2025 comes after the UTC one of
    // 1999. At the same time a higher counter counts as newer, and unreadable texts keep their
    // input order.
    const QStringList expected = {
        QStringLiteral("20250102-030405-007Z"),
        QStringLiteral("20250102-030405-006Z-3"),
        QStringLiteral("20250102-030405-006Z-2"),
        QStringLiteral("20250102-030405-006Z"),
        QStringLiteral("19990101-000000-000Z"),
        QStringLiteral("20250102-030405-006"),
        QStringLiteral("latest"),
        QStringLiteral("another"),
    };
    EXPECT_EQ(SB::sortNewestFirst(shuffled, kBerlin), expected);
}

TEST(UniqueName, countsUpPastTakenNamesAndGivesUpAfterAThousand)
{
    test::StoreFolder folder;
    test::FaultInjectingFileManager files;
    const QStringList folders{folder.root()};
    const QString base = QStringLiteral("default.store.corrupt.20250102-030405-006Z");
    EXPECT_EQ(SB::uniqueName(base, folders, files), base);

    // Any member of the name with either name suffix takes it.
    test::writeBytes(folder.path(base + QStringLiteral(".primary-wal")), "w");
    EXPECT_EQ(SB::uniqueName(base, folders, files), base + QStringLiteral("-2"));
    // Here only the empty name suffix is asked about, so the .primary-wal file does not count.
    EXPECT_EQ(SB::uniqueName(base, folders, QStringList{QString()}, files), base);

    // The .primary-wal file takes the base and these take -2 to -1000, a thousand names in all.
    for (int n = 2; n <= 1000; ++n)
        test::writeBytes(folder.path(base + QStringLiteral("-") + QString::number(n)), {});
    // Handing back a taken name would make the caller collide with the file that holds it.
    EXPECT_EQ(SB::uniqueName(base, folders, files), std::nullopt);
}

}  // namespace
}  // namespace mirn
