// A store whose disk is full keeps the changes it cannot write beside its file, so that a quit nobody
// could ask about does not lose them: the next open writes them, or says what was lost.
#include "ModelTestFixtures.h"

#include "platform/HeldChangesFile.h"
#include "platform/ModelContext.h"
#include "platform/StoreError.h"
#include "support/FullStoreDisk.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRandomGenerator>
#include <QStringList>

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
    void sessionOnAFullDisk(int count, int bodyBytes = 0)
    {
        auto store = heldNotes();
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

}  // namespace
}  // namespace mirn::test
