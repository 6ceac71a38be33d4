/*
 * Checks the stamp that records which build last wrote a store: how two stamps are ranked, how one
 * is built from an info dictionary, and how it survives JSON and a file beside the store. Ranking
 * and decoding are tables of inputs with the expected answer. The file test writes through a file
 * manager that can be told to fail, so it also covers a write that goes wrong halfway through a
 * stamp's life.
 */
#include "FaultInjectingFileManager.h"
#include "StoreFiles.h"

#include "app/WriterStamp.h"

#include <gtest/gtest.h>

namespace mirn {
namespace {

TEST(WriterStamp, comparesDottedVersionsPieceByPiece)
{
    // Missing trailing pieces count as 0, so "1.2" equals "1.2.0". An empty piece ranks below "0",
    // which puts "1..2" under "1.0.2". Numbers may exceed 64 bits, and canonically equal Unicode
    // spellings tie.
    struct Case {
        const char* x;
        const char* y;
        int expected;
    } cases[] = {
        {"1.10", "1.9", 1},       {"1.2", "1.2.0", 0},  {"1.2", "1.2.1", -1},   {"2b", "2a", 1},
        {"1.2-beta", "1.2", 1},   {"1..2", "1.0.2", -1}, {"01", "1", 0},         {"+1", "1", 0},
        {"", "0", -1},            {"1.0", "1", 0},       {"-1", "0", -1},        {"99999999999999999999", "9", 1},
        {"e\u0301", "\u00e9", 0},
    };
    for (const Case& c : cases) {
        const QString x = QString::fromUtf8(c.x);
        const QString y = QString::fromUtf8(c.y);
        EXPECT_EQ(compareDottedVersions(x, y), c.expected) << c.x << " vs " << c.y;
        // Swapping the sides must flip the sign, so each row also tests the opposite order.
        EXPECT_EQ(compareDottedVersions(y, x), -c.expected) << c.y << " vs " << c.x;
    }
}

TEST(WriterStamp, ordinalsDecideOnlyWithinOneChannel)
{
    auto stamp = [](const char* version, const char* build, qint64 ordinal, std::optional<QString> channel) {
        return ScheduleWriterStamp{QString::fromLatin1(version), QString::fromLatin1(build), ordinal, channel};
    };
    const QString release = QStringLiteral("release");
    // Within one channel 14 beats 12 even though 1.0 is below 2.0. An ordinal of 0, differing
    // channels or two absent channels leave the decision to the version. On equal ordinals and
    // versions the build decides, as numbers: 10 is above 9.
    struct Case {
        ScheduleWriterStamp a;
        ScheduleWriterStamp b;
        bool aIsNewer;
    } cases[] = {
        {stamp("1.0", "5", 14, release), stamp("2.0", "9", 12, release), true},
        {stamp("2.0", "9", 0, release), stamp("1.0", "5", 12, release), true},
        {stamp("1.0", "5", 14, release), stamp("2.0", "9", 12, QStringLiteral("beta")), false},
        {stamp("1.0", "5", 14, std::nullopt), stamp("2.0", "9", 12, std::nullopt), false},
        {stamp("2.0", "10", 3, release), stamp("2.0", "9", 3, release), true},
        {stamp("2.0", "9", 3, release), stamp("2.0", "9", 3, release), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.isNewer(c.b), c.aIsNewer) << c.a.marketingVersion.toStdString() << " " << c.a.ordinal;
    }
}

TEST(WriterStamp, currentBuildReadsTheInfoDictionary)
{
    EXPECT_EQ(ScheduleWriterStamp::current({}),
              (ScheduleWriterStamp{QStringLiteral("0"), QStringLiteral("0"), 0, QStringLiteral("release")}));
    // Surrounding white space is trimmed from the version, and a leading plus sign is accepted in
    // the ordinal.
    const QVariantMap info{{QStringLiteral("CFBundleShortVersionString"), QStringLiteral(" 1.4.2\n")},
                           {QStringLiteral("CFBundleVersion"), QStringLiteral("311")},
                           {QStringLiteral("MirnBuildOrdinal"), QStringLiteral("+311")}};
    EXPECT_EQ(ScheduleWriterStamp::current(info),
              (ScheduleWriterStamp{QStringLiteral("1.4.2"), QStringLiteral("311"), 311, QStringLiteral("release")}));
    // The ordinal has to be a string holding a whole number in range; even the integer 311 reads
    // as 0.
    for (const QVariant& ordinal : {QVariant(QStringLiteral("311a")), QVariant(311), QVariant(QStringLiteral("   ")),
                                    QVariant(QStringLiteral("99999999999999999999"))}) {
        EXPECT_EQ(ScheduleWriterStamp::current({{QStringLiteral("MirnBuildOrdinal"), ordinal}}).ordinal, 0)
            << ordinal.toString().toStdString();
    }
    EXPECT_EQ(StoreWriterStamp::schemaVersionOf(QStringLiteral("7.0.0")), 7);
    // Leading empty pieces are skipped, so the major version here is 12, not 0.
    EXPECT_EQ(StoreWriterStamp::schemaVersionOf(QStringLiteral("..12.1")), 12);
    EXPECT_EQ(StoreWriterStamp::schemaVersionOf(QStringLiteral("x.1")), 0);
}

TEST(WriterStamp, decodesOnlyWholeStamps)
{
    const StoreWriterStamp written{7, {QStringLiteral("1.0"), QStringLiteral("3"), 3, QStringLiteral("release")}};
    EXPECT_EQ(StoreWriterStamp::decode(written.encoded()), written);
    // An unknown key is ignored and a null channel reads as no channel.
    const auto noChannel = StoreWriterStamp::decode(
        R"({"app":{"buildNumber":"3","marketingVersion":"1.0","ordinal":3,"channel":null,"extra":1},"schemaVersion":8})");
    ASSERT_TRUE(noChannel);
    EXPECT_EQ(noChannel->schemaVersion, 8);
    EXPECT_EQ(noChannel->app.channel, std::nullopt);

    // One missing or wrongly typed field refuses the whole stamp, with no partial result: a schema
    // version of "7" or 7.5, a numeric build, an absent ordinal.
    for (const char* text : {"", "not json", "[]", R"({"schemaVersion":7})",
                             R"({"schemaVersion":"7","app":{"marketingVersion":"1","buildNumber":"1","ordinal":1}})",
                             R"({"schemaVersion":7.5,"app":{"marketingVersion":"1","buildNumber":"1","ordinal":1}})",
                             R"({"schemaVersion":7,"app":{"marketingVersion":"1","buildNumber":1,"ordinal":1}})",
                             R"({"schemaVersion":7,"app":{"marketingVersion":"1","buildNumber":"1"}})"}) {
        EXPECT_EQ(StoreWriterStamp::decode(text), std::nullopt) << text;
    }
}

TEST(WriterStamp, fileBesideTheStoreIsReplacedWhole)
{
    test::StoreFolder folder;
    test::FaultInjectingFileManager files;
    const QString path = StoreWriterStamp::filePath(folder.path(QStringLiteral("default.store")));
    EXPECT_TRUE(path.endsWith(QStringLiteral("/default.store.writer")));
    EXPECT_EQ(StoreWriterStamp::read(path, files), std::nullopt);

    const StoreWriterStamp first{7, ScheduleWriterStamp::current({})};
    ASSERT_TRUE(first.write(path, files));
    EXPECT_EQ(StoreWriterStamp::read(path, files), first);

    files.fail(test::FileOp::write);
    StoreWriterStamp second = first;
    second.schemaVersion = 8;
    EXPECT_FALSE(second.write(path, files));
    EXPECT_EQ(StoreWriterStamp::read(path, files), first);
    // The failed write must leave neither a damaged stamp nor a leftover temporary file.
    EXPECT_EQ(folder.list(), QStringList{QStringLiteral("default.store.writer")});
}

}  // namespace
}  // namespace mirn
