// The practices shared by the forest's readers: one copy until the store's lists change, and after any
// change a copy that shows it, while a copy already handed out stays as it was.
#include "PracticeStoreFixture.h"

#include "practices/HabitStore.h"
#include "practices/PracticesSnapshot.h"

#include <gtest/gtest.h>

namespace mirn {
namespace {

// Puts the store's two lists end to end, the archived after the others. Vector equality goes
// position by position, so a snapshot must keep this order as well as the contents.
std::vector<Habit> snapshotListsOf(const HabitStore& store)
{
    std::vector<Habit> all = store.habits();
    all.insert(all.end(), store.archivedHabits().begin(), store.archivedHabits().end());
    return all;
}

TEST(PracticesSnapshot, IsSharedUntilTheListsChangeAndThenShowsEveryKindOfChange)
{
    test::PracticeStoreFixture fixture;
    std::unique_ptr<HabitStore> store = fixture.open();
    Habit violin = test::makePractice(QStringLiteral("Violin"), fixture.clock.now() - 86400.0);
    Habit chess = test::makePractice(QStringLiteral("Chess"), fixture.clock.now() - 3600.0);
    store->save(violin);
    store->save(chess);

    const std::shared_ptr<const std::vector<Habit>> first = PracticesSnapshot::of(*store);
    EXPECT_EQ(*first, snapshotListsOf(*store));
    // Compares the pointers, not the practices: an equal but freshly built copy would fail here.
    EXPECT_EQ(PracticesSnapshot::of(*store), first) << "nothing changed: the same copy";

    struct Change {
        const char* name;
        std::function<void()> make;
    };
    // The order matters, since the steps share one store: the second lengthens the session the
    // first logged, and the last needs that session still there to delete.
    const Change changes[] = {
        {"a session logged", [&] { store->logSession({QUuid::createUuid(), violin.id, fixture.clock.now(), 1200.0, std::nullopt}, true); }},
        {"the same session logged longer",
         [&] {
             // A copy that keeps the session's id, so saving it takes the same session from 1200
             // to 2400 seconds.
             HabitSession longer = store->habit(violin.id)->practiceLog.back();
             longer.duration = 2400.0;
             store->logSession(longer, false);
         }},
        {"a practice archived",
         [&] {
             chess.isArchived = true;
             store->save(chess);
         }},
        {"a reload after an outside write",
         [&] {
             // This goes past the store's own methods straight to the database, hence the reload
             // before the next snapshot.
             store->dbQueue()->write([](platform::SqliteConnection& db) { db.execute(QStringLiteral("DELETE FROM habit_sessions")); });
             store->reload();
         }},
    };
    std::shared_ptr<const std::vector<Habit>> before = first;
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        // Copied by value before the change; a second pointer to the same vector would change
        // along with it and hide the fault.
        const std::vector<Habit> held = *before;
        change.make();
        const std::shared_ptr<const std::vector<Habit>> after = PracticesSnapshot::of(*store);
        EXPECT_EQ(*after, snapshotListsOf(*store));
        EXPECT_NE(*after, held);
        EXPECT_EQ(*before, held) << "a copy handed out is never changed";
        before = after;
    }
}

}  // namespace
}  // namespace mirn
