#include "SchedulingTestSupport.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>

using namespace mirn;
using test::berlin;

namespace {

using Prioritised = SchedulingEngine::PrioritisedTask;

// The placement sort as a plain stable insertion sort over `placementOrder`, from the creation order:
// the order the day's list must come out in, whatever the test answers.
std::vector<Prioritised> insertionSorted(const SchedulingEngine& engine, std::vector<Prioritised> tasks,
                                         const SchedulingEngine::DayShapeRanks& ranks, const QStringList& mustDo,
                                         platform::Date day)
{
    std::stable_sort(tasks.begin(), tasks.end(), [](const Prioritised& a, const Prioritised& b) {
        return SchedulingEngine::creationOrder(*a.task.reminder(), *b.task.reminder());
    });
    for (std::size_t i = 1; i < tasks.size(); ++i) {
        for (std::size_t j = i; j > 0 && engine.placementOrder(tasks[j], tasks[j - 1], ranks, mustDo, day); --j)
            std::swap(tasks[j], tasks[j - 1]);
    }
    return tasks;
}

QStringList sortEquivalenceIDs(const std::vector<Prioritised>& tasks)
{
    QStringList ids;
    for (const Prioritised& task : tasks)
        ids << task.task.id();
    return ids;
}

// A day's list drawn from small sets of values, so that keys tie often and every branch of the
// day-shape test is reached: due today and overdue with and without ceilings, must-go-first, sittings
// and projects, tasks without a rank, and keys that are not numbers.
struct RandomDay {
    std::vector<Prioritised> tasks;
    SchedulingEngine::DayShapeRanks ranks;
    QStringList mustDo;
};

RandomDay randomDay(QRandomGenerator& random, int count, platform::Date day, double oddShare)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto pick = [&random](const auto& values) { return values[random.bounded(int(std::size(values)))]; };
    auto chance = [&random](double p) { return random.generateDouble() < p; };
    const platform::Calendar calendar = test::calendarIn(test::kZone);

    RandomDay result;
    for (int i = 0; i < count; ++i) {
        const QString id = QStringLiteral("t%1").arg(i);
        std::optional<platform::Date> due;
        if (chance(0.7))
            due = calendar.addingDays(pick(std::array{-2, -1, 0, 0, 1, 3, 9}), day) + 17 * 3600.0;
        auto reminder = test::reminder(id, due);
        // Titles tie often, also as canonically equal texts, and some lie outside the basic plane.
        reminder->title = pick(std::array{QStringLiteral("Task 1"), QStringLiteral("Task 2"), QStringLiteral("Task \u00e9"),
                                          QStringLiteral("Task e\u0301"), QString::fromUcs4(U"Task \U0001F600"),
                                          QStringLiteral("Task \ue000")});
        if (chance(0.8))
            reminder->creationDate = chance(oddShare) ? platform::Date(nan)
                                                      : berlin(2025, 2, 1, 9, pick(std::array{0, 0, 5, 30}));
        auto meta = test::meta(id, pick(std::array{600.0, 1800.0, 3600.0, 10800.0}));
        if (chance(0.8))
            meta->setCognitiveLoad(pick(std::array{0.2, 0.5, 0.8, 0.8}));
        const double priority = chance(oddShare) ? nan : pick(std::array{0.0, 10.0, 40.0, 40.0, 65.0});
        result.tasks.push_back({UnifiedTask(reminder, meta), priority});
        if (chance(0.1))
            result.mustDo << id;

        if (chance(0.1))
            continue;  // no rank
        SchedulingEngine::DayShapeRank rank;
        rank.isDueToday = chance(0.25);
        rank.isOverdue = chance(0.15);
        rank.mustGoFirst = chance(0.15);
        rank.isSitting = chance(0.4);
        rank.isProject = rank.isSitting && chance(0.4);
        rank.load = chance(oddShare) ? nan : pick(std::array{0.2, 0.5, 0.8});
        rank.seconds = chance(oddShare) ? nan : pick(std::array{600.0, 1800.0, 5400.0, 7200.0});
        if (chance(0.5))
            rank.doneByCeilingMinutes = pick(std::array{540, 600, 660, 720, 900});
        if (chance(0.95))
            rank.dayOpenMinutes = pick(std::array{480, 480, 480, 420});
        result.ranks[id] = rank;
    }
    // The order the list arrives in must not matter either.
    std::shuffle(result.tasks.begin(), result.tasks.end(), std::mt19937(random.generate()));
    return result;
}

}  // namespace

// The sort finds each task's place by halves where the test allows it; the order must be exactly the
// step-by-step insertion's, including where the ceiling test forms cycles and where keys are not numbers.
TEST(PlacementSortEquivalence, MatchesTheInsertionSortOnRandomDays)
{
    test::EngineHarness h(berlin(2025, 3, 10, 7));
    const platform::Date day = berlin(2025, 3, 10);
    struct Case {
        const char* name;
        int lists;
        int maxCount;
        double oddShare;
    };
    for (const Case c : {Case{"small lists", 400, 12, 0.05}, Case{"long lists", 40, 160, 0.0},
                         Case{"long lists with odd keys", 100, 160, 0.05}}) {
        for (int seed = 0; seed < c.lists; ++seed) {
            QRandomGenerator random(quint32(seed * 7919 + c.maxCount));
            const RandomDay input = randomDay(random, 1 + random.bounded(c.maxCount), day, c.oddShare);
            std::vector<Prioritised> sorted = input.tasks;
            h.engine->sortByPlacementOrder(sorted, input.ranks, input.mustDo, day);
            ASSERT_EQ(sortEquivalenceIDs(sorted),
                      sortEquivalenceIDs(insertionSorted(*h.engine, input.tasks, input.ranks, input.mustDo, day)))
                << c.name << ", seed " << seed;
        }
    }
}

// A realistic day: every task ranked, a large ordinary share and a due-today group whose sittings and
// ceilings interleave, as the day placer builds it.
TEST(PlacementSortEquivalence, MatchesTheInsertionSortOnALargeRankedDay)
{
    test::EngineHarness h(berlin(2025, 3, 10, 7));
    const platform::Date day = berlin(2025, 3, 10);
    for (int seed = 0; seed < 2; ++seed) {
        QRandomGenerator random(quint32(1000 + seed));
        RandomDay input = randomDay(random, 300, day, 0.0);
        for (const Prioritised& task : input.tasks) {
            SchedulingEngine::DayShapeRank& rank = input.ranks[task.task.id()];
            rank.dayOpenMinutes = 480;
            rank.isOverdue = false;
            rank.mustGoFirst = false;
            rank.isDueToday = random.bounded(10) == 0;
        }
        std::vector<Prioritised> sorted = input.tasks;
        h.engine->sortByPlacementOrder(sorted, input.ranks, input.mustDo, day);
        ASSERT_EQ(sortEquivalenceIDs(sorted),
                  sortEquivalenceIDs(insertionSorted(*h.engine, input.tasks, input.ranks, input.mustDo, day)))
            << "seed " << seed;
    }
}
