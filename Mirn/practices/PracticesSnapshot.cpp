/*
 * Joins a store's active and archived habits into one shared vector on the first request after a
 * change, and hands that same vector to later readers until one of the store's signals drops it.
 */
#include "practices/PracticesSnapshot.h"

#include "practices/HabitStore.h"

namespace mirn {

PracticesSnapshot::PracticesSnapshot(HabitStore& store) : QObject(&store), store_(store)
{
    // `of` finds this object again by this name among the store's direct children, so the two
    // strings must match; otherwise each call would add another child.
    setObjectName(QStringLiteral("practicesSnapshot"));
    // Every change of the lists is announced before it is made and after; either lets the copy go.
    const auto let = [this] { taken_.reset(); };
    connect(&store, &HabitStore::objectWillChange, this, let);
    connect(&store, &HabitStore::habitsChanged, this, let);
    connect(&store, &HabitStore::archivedHabitsChanged, this, let);
}

std::shared_ptr<const std::vector<Habit>> PracticesSnapshot::of(HabitStore& store)
{
    auto* snapshot = store.findChild<PracticesSnapshot*>(QStringLiteral("practicesSnapshot"), Qt::FindDirectChildrenOnly);
    if (snapshot == nullptr)
        snapshot = new PracticesSnapshot(store);
    if (!snapshot->taken_) {
        auto all = std::make_shared<std::vector<Habit>>();
        all->reserve(store.habits().size() + store.archivedHabits().size());
        all->insert(all->end(), store.habits().begin(), store.habits().end());
        all->insert(all->end(), store.archivedHabits().begin(), store.archivedHabits().end());
        // Readers of an earlier copy keep it alive through their own pointers.
        snapshot->taken_ = std::move(all);
    }
    return snapshot->taken_;
}

}  // namespace mirn
