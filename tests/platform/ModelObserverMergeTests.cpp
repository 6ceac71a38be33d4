#include "ModelTestFixtures.h"
#include "platform/ModelContainer.h"

#include <gtest/gtest.h>

namespace mirn::test {
namespace {

using K = Note::Keys;

// A second insert of a stored unique value stands for the stored record after the save: what observed
// the insert goes on hearing that record's writes, next to what observed the record itself.
TEST(ModelObserverMergeTests, ObserversOfAConflictingInsertFollowTheKeptRecord)
{
    for (const bool storedIsObserved : {false, true}) {
        auto container = notesInMemory();
        platform::ModelContext& context = container->mainContext();
        auto stored = addNote(context, QStringLiteral("r1"));
        context.save();
        int storedNotices = 0;
        if (storedIsObserved)
            stored->observe(K::count, nullptr, [&] { ++storedNotices; });

        auto again = addNote(context, QStringLiteral("r1"));
        int countNotices = 0;
        int rankNotices = 0;
        const auto removed = again->observe(K::rank, nullptr, [&] { ++rankNotices; });
        again->observe(K::count, nullptr, [&] { ++countNotices; });
        again->removeObserver(removed);
        context.save();
        ASSERT_EQ(context.uniqueConflicts().size(), 1u);

        stored->setCount(3);
        stored->setRank(0.5);
        EXPECT_EQ(countNotices, 1) << storedIsObserved;
        EXPECT_EQ(rankNotices, 0) << storedIsObserved;
        EXPECT_EQ(storedNotices, storedIsObserved ? 1 : 0);
    }
}

}  // namespace
}  // namespace mirn::test
