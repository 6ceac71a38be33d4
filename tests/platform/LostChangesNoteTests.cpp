/*
 * Checks the notes that tell of changes which couldn't be saved. record leaves a loss in a folder
 * for one keeper, withdraw takes back that keeper's alone, and take returns what is there and
 * clears it, so a loss is told once. Each test works in its own temporary folder.
 */
#include "platform/LostChangesNote.h"

#include "support/FullDisk.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace mirn {
namespace {

using platform::Date;
namespace Note = platform::LostChangesNote;
using Keeper = Note::Keeper;

TEST(LostChangesNote, EachKeeperLeavesOneLossToldOnceAndADiskThatTakesNoByteStillTakesItsMark)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    const Date since = Date::fromTimeIntervalSince1970(1'750'000'000.0);

    // The store's loss is not counted; the preferences' is, and a later one of theirs replaces it.
    ASSERT_TRUE(Note::record(folder, {Keeper::store, {}, 0, {}}));
    // Asking doesn't use the note up: take still returns this loss below.
    EXPECT_TRUE(Note::holds(folder, Keeper::store));
    EXPECT_FALSE(Note::holds(folder, Keeper::preferences));
    ASSERT_TRUE(Note::record(folder, {Keeper::preferences, QStringLiteral("the disk was full"), 3, since}));
    ASSERT_TRUE(Note::record(folder, {Keeper::preferences, QStringLiteral("the folder couldn't be written"), 5, since}));
    std::vector<Note::Loss> losses = Note::take(folder);
    // Two and not three, because the preferences' second loss replaced the first; its count is 5,
    // not 3 + 5.
    ASSERT_EQ(losses.size(), 2u);
    EXPECT_EQ(losses[0].keeper, Keeper::store);
    EXPECT_EQ(losses[0].changes, 0);
    EXPECT_EQ(losses[1].keeper, Keeper::preferences);
    EXPECT_EQ(losses[1].changes, 5);
    EXPECT_EQ(losses[1].reason, QStringLiteral("the folder couldn't be written"));
    EXPECT_DOUBLE_EQ(losses[1].since.timeIntervalSince1970(), since.timeIntervalSince1970());
    EXPECT_TRUE(Note::take(folder).empty()) << "told twice";
    EXPECT_TRUE(QDir(folder).isEmpty());

    // A full disk refuses the counted note, not the mark: the loss is told, uncounted.
    {
        // The braces end the object's lifetime before take is called.
        const test::FullDisk full(0);
        // True means that the loss will be told, not that its details were kept: the count of 3
        // comes back as 0.
        EXPECT_TRUE(Note::record(folder, {Keeper::preferences, QStringLiteral("the disk was full"), 3, since}));
    }
    losses = Note::take(folder);
    ASSERT_EQ(losses.size(), 1u);
    EXPECT_EQ(losses[0].keeper, Keeper::preferences);
    EXPECT_EQ(losses[0].changes, 0);

    // Changes written after all take back their keeper's loss, and only its.
    ASSERT_TRUE(Note::record(folder, {Keeper::store, {}, 0, {}}));
    ASSERT_TRUE(Note::record(folder, {Keeper::preferences, QStringLiteral("the disk was full"), 2, since}));
    Note::withdraw(folder, Keeper::store);
    EXPECT_FALSE(Note::holds(folder, Keeper::store));
    losses = Note::take(folder);
    ASSERT_EQ(losses.size(), 1u);
    EXPECT_EQ(losses[0].changes, 2);
}

TEST(LostChangesNote, ALinkInTheNotesPlaceIsNeverWrittenThrough)
{
    QTemporaryDir dir;
    const QString outside = dir.filePath(QStringLiteral("outside.txt"));
    {
        QFile file(outside);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not Mirn's");
    }
    // The link has the very name the note uses. Opening that name for writing would follow it and
    // change outside.txt.
    ASSERT_TRUE(QFile::link(outside, dir.filePath(QString::fromLatin1(Note::kFileName))));
    ASSERT_TRUE(Note::record(dir.path(), {Keeper::preferences, QStringLiteral("the disk was full"), 1, {}}));
    QFile target(outside);
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    EXPECT_EQ(target.readAll(), QByteArray("not Mirn's"));
    // The link must not cost the note either: the loss is still recorded and read back.
    EXPECT_EQ(Note::take(dir.path()).size(), 1u);
}

}  // namespace
}  // namespace mirn
