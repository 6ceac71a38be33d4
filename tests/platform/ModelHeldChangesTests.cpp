// A store whose disk is full keeps the changes it cannot write beside its file, so that a quit nobody
// could ask about does not lose them: the next open writes them, or says what was lost.
#include "ModelTestFixtures.h"

#include "platform/HeldChangesFile.h"
#include "platform/ModelContext.h"
#include "platform/StoreError.h"
#include "support/FullStoreDisk.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>

#include <functional>
#include <sys/stat.h>

namespace mirn::test {
namespace {

using platform::ModelContainer;

class HeldChangesTest : public ::testing::Test {
protected:
    HeldChangesTest() { FullStoreDisk::install(); }

    QString storePath() const { return folder.filePath(QStringLiteral("notes.store")); }
    // The store as a launch opens its own.
    std::shared_ptr<ModelContainer> heldNotes() const
    {
        platform::ModelConfiguration configuration{storePath()};
        configuration.holdsRefusedChanges = true;
        return ModelContainer::open(noteSchema(), configuration);
    }
    QString heldPath() const { return storePath() + QLatin1String(platform::HeldChangesFile::kSuffix); }
    // The titles a fresh open finds in the file, sorted.
    QStringList storedTitles()
    {
        QStringList titles;
        for (const auto& note : heldNotes()->mainContext().fetch<Note>())
            titles.push_back(note->title() + QLatin1Char('=') + QString::number(note->count()));
        titles.sort();
        return titles;
    }
    // A session that makes `count` notes, renumbers "kept" and deletes "gone" while the disk is full,
    // and ends without a word (the file let go, the records with the process).
    void sessionOnAFullDisk(int count, int bodyBytes = 0, const std::function<void()>& beforeTheSave = {})
    {
        auto store = heldNotes();
        if (beforeTheSave)
            beforeTheSave();
        platform::ModelContext& context = store->mainContext();
        const FullStoreDisk full;
        for (int i = 0; i < count; ++i) {
            auto note = addNote(context, QStringLiteral("note %1").arg(i, 4, 10, QLatin1Char('0')));
            if (bodyBytes > 0) {
                QByteArray noise(bodyBytes, Qt::Uninitialized);
                QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(noise.data()), bodyBytes / 4);
                note->setBody(QString::fromLatin1(noise.toBase64()));
            }
        }
        for (const auto& note : context.fetch<Note>()) {
            if (note->title() == QLatin1String("kept"))
                note->setCount(42);
            if (note->title() == QLatin1String("gone"))
                context.remove(note);
        }
        try {
            context.save();
            ADD_FAILURE() << "the full disk took the save";
        } catch (const platform::StoreError& error) {
            EXPECT_TRUE(error.isDiskFull()) << error.description().toStdString();
        }
        store->closeFileForExit();
    }
    void storeKeptAndGone()
    {
        auto store = heldNotes();
        addNote(store->mainContext(), QStringLiteral("kept"));
        addNote(store->mainContext(), QStringLiteral("gone"));
        store->mainContext().save();
    }

    QTemporaryDir folder;
};

TEST_F(HeldChangesTest, InsertsChangesAndDeletesTheDiskRefusedAreWrittenByTheNextOpen)
{
    storeKeptAndGone();
    sessionOnAFullDisk(300);

    auto relaunched = heldNotes();
    EXPECT_EQ(relaunched->heldAtOpen().restored, 302);
    EXPECT_TRUE(relaunched->heldAtOpen().saved);
    EXPECT_FALSE(relaunched->mainContext().hasChanges());
    const QStringList titles = storedTitles();
    ASSERT_EQ(titles.size(), 301);
    EXPECT_TRUE(titles.contains(QStringLiteral("kept=42")));
    EXPECT_FALSE(titles.contains(QStringLiteral("gone=7")));
    EXPECT_TRUE(titles.contains(QStringLiteral("note 0299=7")));
    // Written once: a later open finds nothing held.
    EXPECT_EQ(heldNotes()->heldAtOpen().restored, 0);
}

TEST_F(HeldChangesTest, ChangesTheDiskStillRefusesAtTheNextOpenWaitThereAndStayHeld)
{
    sessionOnAFullDisk(50);
    {
        const FullStoreDisk stillFull;
        auto relaunched = heldNotes();
        EXPECT_EQ(relaunched->heldAtOpen().restored, 50);
        EXPECT_FALSE(relaunched->heldAtOpen().saved);
        // Unsaved, as the session left them, and seen by every fetch.
        EXPECT_TRUE(relaunched->mainContext().hasChanges());
        EXPECT_EQ(relaunched->mainContext().fetch<Note>().size(), 50u);
        EXPECT_TRUE(relaunched->unsavedChangesHeldAside());
        relaunched->closeFileForExit();
    }
    EXPECT_EQ(storedTitles().size(), 50);
}

TEST_F(HeldChangesTest, WhatDoesNotFitTheRoomIsCountedAndToldOnce)
{
    // Noise does not compress: 400 notes of 1 KB each are more than the room holds.
    sessionOnAFullDisk(400, 1024);
    auto relaunched = heldNotes();
    EXPECT_EQ(relaunched->heldAtOpen().restored, 0);
    EXPECT_EQ(relaunched->heldAtOpen().lost.value(QStringLiteral("Note")), 400);
    EXPECT_TRUE(heldNotes()->heldAtOpen().lost.isEmpty());
}

TEST_F(HeldChangesTest, TheRoomIsMadeWhileThereIsRoomAndNeverGrowsPastIt)
{
    sessionOnAFullDisk(400, 1024);
    EXPECT_EQ(QFile(heldPath()).size(), platform::HeldChangesFile::kRoomBytes);
}

// What stands in the room's place instead of a file of its own.
enum class InTheRoomsPlace { linkToAFileOutside, fifo, folder, torn };

void putInTheRoomsPlace(InTheRoomsPlace what, const QString& room, const QString& outside)
{
    if (what == InTheRoomsPlace::torn) {
        // Half of what the room held is gone: the write was cut short and the process killed.
        QFile file(room);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek(40));
        file.write(QByteArray(64, '\xff'));
        return;
    }
    QFile::remove(room);
    if (what == InTheRoomsPlace::linkToAFileOutside)
        ASSERT_TRUE(QFile::link(outside, room));
    else if (what == InTheRoomsPlace::fifo)
        ASSERT_EQ(::mkfifo(QFile::encodeName(room).constData(), 0600), 0);
    else
        // With something inside, as a folder nothing can be renamed over.
        ASSERT_TRUE(QDir().mkpath(room + QStringLiteral("/inside")));
}

TEST_F(HeldChangesTest, ALinkOrAFifoInTheRoomsPlaceIsNeverWrittenThroughAndANewRoomHoldsTheChanges)
{
    const QString outside = QDir(folder.path()).filePath(QStringLiteral("outside.txt"));
    for (const InTheRoomsPlace what : {InTheRoomsPlace::linkToAFileOutside, InTheRoomsPlace::fifo}) {
        SCOPED_TRACE(static_cast<int>(what));
        QFile::remove(storePath());
        QFile::remove(heldPath());
        {
            QFile file(outside);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("not Mirn's.\n");
        }
        storeKeptAndGone();
        putInTheRoomsPlace(what, heldPath(), outside);
        sessionOnAFullDisk(50);

        QFile file(outside);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("not Mirn's.\n")) << "written through the link";
        const QFileInfo room(heldPath());
        EXPECT_TRUE(room.isFile() && !room.isSymLink());
        EXPECT_EQ(room.size(), platform::HeldChangesFile::kRoomBytes);
        auto relaunched = heldNotes();
        EXPECT_EQ(relaunched->heldAtOpen().restored, 52);
        EXPECT_TRUE(relaunched->heldAtOpen().saved);
    }
}

TEST_F(HeldChangesTest, ARoomThatTakesNothingOrIsTornIsToldAtTheNextOpen)
{
    // A room that takes nothing leaves the loss counted, with its cause, in the note beside it; a room
    // torn after it took the changes held them, but they do not read back.
    struct Case {
        const char* name;
        InTheRoomsPlace what;
        bool whileOpen;  // put there while the session runs, else before it
        bool torn;
    } cases[] = {
        {"a folder from the launch on", InTheRoomsPlace::folder, false, false},
        {"deleted while open, then a folder", InTheRoomsPlace::folder, true, false},
        {"torn before the kill", InTheRoomsPlace::torn, false, true},
    };
    for (const Case& given : cases) {
        SCOPED_TRACE(given.name);
        QDir(heldPath()).removeRecursively();
        QFile::remove(heldPath());
        QFile::remove(storePath());
        storeKeptAndGone();
        const auto breakTheRoom = [&] { putInTheRoomsPlace(given.what, heldPath(), {}); };
        if (given.what == InTheRoomsPlace::torn) {
            sessionOnAFullDisk(50);
            breakTheRoom();
        } else if (given.whileOpen) {
            sessionOnAFullDisk(50, 0, breakTheRoom);
        } else {
            breakTheRoom();
            sessionOnAFullDisk(50);
        }
        auto relaunched = heldNotes();
        const ModelContainer::HeldAtOpen& held = relaunched->heldAtOpen();
        EXPECT_EQ(held.restored, 0);
        EXPECT_EQ(held.heldButTorn, given.torn);
        if (!given.torn) {
            ASSERT_TRUE(held.noted.has_value());
            EXPECT_EQ(held.noted->changes, 52);
            EXPECT_EQ(held.noted->reason, QStringLiteral("the disk was full"));
        }
        relaunched.reset();
        const ModelContainer::HeldAtOpen again = heldNotes()->heldAtOpen();
        EXPECT_FALSE(again.lostUncounted || again.heldButTorn || again.noted) << "told twice";
    }
}

TEST_F(HeldChangesTest, ARoomPutOutOfReachWhileOpenLeavesTheChangesUnheld)
{
    storeKeptAndGone();
    auto store = heldNotes();
    putInTheRoomsPlace(InTheRoomsPlace::folder, heldPath(), {});
    const FullStoreDisk full;
    addNote(store->mainContext(), QStringLiteral("late"));
    EXPECT_THROW(store->mainContext().save(), platform::StoreError);
    EXPECT_FALSE(store->unsavedChangesHeldAside());
}

}  // namespace
}  // namespace mirn::test
