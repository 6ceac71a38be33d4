#pragma once

#include "model/Habit.h"

#include <QObject>

#include <memory>
#include <vector>

namespace mirn {

class HabitStore;

// Every practice of a store, active ones first and then the archived, as the store's lists hold them:
// one copy shared by every reader until the lists change, never changed itself, so a worker may read
// it while the store moves on. A long log is copied once per change, not once per screen that shows it.
class PracticesSnapshot final : public QObject {
    Q_OBJECT
public:
    // The store's practices now (main thread only, as the store's lists).
    static std::shared_ptr<const std::vector<Habit>> of(HabitStore& store);

private:
    explicit PracticesSnapshot(HabitStore& store);

    HabitStore& store_;
    std::shared_ptr<const std::vector<Habit>> taken_;
};

}  // namespace mirn
