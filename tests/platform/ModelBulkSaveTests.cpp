#include "ModelTestFixtures.h"
#include "platform/ModelContainer.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace mirn::test {
namespace {

using K = Note::Keys;

// A bulk save or read gives its cached pages back; what comes after reads the file again and must
// still find stored unique values and write where the rows are.
TEST(ModelBulkSaveTests, SavesAfterABulkSaveStillFindAndUpdateTheStoredRows)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("default.store"));
    constexpr int kCount = 600;
    {
        auto container = openNotes(path);
        platform::ModelContext& context = container->mainContext();
        std::vector<std::shared_ptr<Note>> notes;
        for (int i = 0; i < kCount; ++i)
            notes.push_back(addNote(context, QStringLiteral("n%1").arg(i), i));
        context.save();

        notes[17]->setCount(170);
        auto again = addNote(context, QStringLiteral("n420"));
        again->setCount(1);
        context.save();
        ASSERT_EQ(context.uniqueConflicts().size(), 1u);
        EXPECT_EQ(notes[420]->count(), 7);

        // A second bulk save, of changes this time.
        for (int i = 0; i < kCount; i += 2)
            notes[static_cast<std::size_t>(i)]->setRank(-i);
        context.save();
    }
    for (const bool afterBulkRead : {false, true}) {
        auto reopened = openNotes(path);
        platform::ModelContext& context = reopened->mainContext();
        const auto notes = context.fetch<Note>();
        ASSERT_EQ(notes.size(), static_cast<std::size_t>(kCount));
        for (const auto& note : notes) {
            const int i = note->title().mid(1).toInt();
            EXPECT_EQ(note->rank(), i % 2 == 0 ? -i : i) << i;
            EXPECT_EQ(note->count(), i == 17 ? 170 : afterBulkRead && i == 3 ? 30 : 7) << i;
        }
        // A write after the bulk read of the whole table.
        const auto third = context.fetch<Note>({K::title == QStringLiteral("n3")});
        ASSERT_EQ(third.size(), 1u);
        third[0]->setCount(30);
        context.save();
    }
}

}  // namespace
}  // namespace mirn::test
