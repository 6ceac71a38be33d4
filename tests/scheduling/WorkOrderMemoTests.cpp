// The day's work order keeps what it reads of each task for the whole composition, and sorts each
// day-shape class on its own when every task is ranked. Neither may change a placed day.
#include "SchedulingTestSupport.h"

#include "reading/VectorProjection.h"
#include "scheduling/DayPlacer.h"
#include "support/HeavyFortnight.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace mirn::test {
namespace {

using fixtures::FortnightPlacement;
using fixtures::HeavyFortnight;
using Prioritised = SchedulingEngine::PrioritisedTask;

struct MemoFortnightEngine {
    explicit MemoFortnightEngine(const HeavyFortnight& fortnight)
        : calendar(fortnight.calendar), clock(fortnight.windowStart + 7 * 3600.0),
          engine(fatigue, profile, clock, [this] { return calendar; }, VectorProjection::sharedPointer())
    {
    }

    platform::Calendar calendar;
    platform::ManualClock clock;
    platform::DefaultsStore defaults{QStringLiteral("work-order-memo")};
    FatigueTracker fatigue{nullptr, clock, [this] { return calendar; }};
    EnergyProfileManager profile{defaults};
    SchedulingEngine engine;
};

// One line per block: day, task, start, length, must-do and why; the work order decides all of them.
std::vector<std::string> placedLines(const std::vector<std::vector<ScheduledBlockRef>>& days)
{
    std::vector<std::string> lines;
    for (std::size_t day = 0; day < days.size(); ++day) {
        for (const ScheduledBlockRef& block : days[day]) {
            lines.push_back(QStringLiteral("%1 %2 %3+%4 must=%5 why=%6")
                                .arg(day)
                                .arg(block->taskID())
                                .arg(block->scheduledTime().timeIntervalSinceReferenceDate(), 0, 'f', 3)
                                .arg(block->duration(), 0, 'f', 3)
                                .arg(block->isMustDo)
                                .arg(block->reasoning().value_or(QString()))
                                .toStdString());
        }
    }
    return lines;
}

std::vector<std::string> placeWithMemo(FortnightPlacement& placement, SchedulingEngine& engine,
                                       const std::shared_ptr<DayPlacementMemo>& memo)
{
    for (DayPlacementRequest& request : placement.requests)
        request.memo = memo;
    return placedLines(placement.place(engine));
}

TEST(WorkOrderMemo, ACompositionsMemoPlacesTheFortnightAsFreshPlacementsDo)
{
    const HeavyFortnight fortnight = HeavyFortnight::make();
    MemoFortnightEngine harness(fortnight);
    FortnightPlacement placement = FortnightPlacement::make(fortnight, harness.engine);
    // A must-do task on the first day, so the first day's list is split as well.
    placement.requests.front().mustDoTaskIDs << placement.requests.front().tasks.at(2).id();

    const std::vector<std::string> fresh = placeWithMemo(placement, harness.engine, nullptr);
    ASSERT_GT(fresh.size(), 200u) << "the fortnight places work on every day";
    EXPECT_EQ(placeWithMemo(placement, harness.engine, makeDayPlacementMemo()), fresh);

    // The next composition has its own memo: what the last one kept of the tasks must not carry over
    // once their records change.
    for (DayPlacementRequest& request : placement.requests) {
        for (std::size_t i = 0; i < request.tasks.size(); ++i) {
            const std::shared_ptr<TaskMeta>& meta = request.tasks[i].meta();
            if (meta && i % 3 == 0)
                meta->setPressureScore(1.0);
            if (meta && i % 4 == 1)
                meta->setCognitiveLoad(0.9);
        }
    }
    const std::vector<std::string> edited = placeWithMemo(placement, harness.engine, nullptr);
    ASSERT_NE(edited, fresh) << "the edits change the plan";
    EXPECT_EQ(placeWithMemo(placement, harness.engine, makeDayPlacementMemo()), edited);
}

// Tasks that first reach a day's list later in the composition take their place by creation among those
// the memo numbered on earlier days, in the middle of them as well as at either end: each day then goes
// as a fresh placement of it goes.
TEST(WorkOrderMemo, TasksJoiningOnALaterDayTakeTheirPlaceByCreation)
{
    EngineHarness h(berlin(2025, 3, 10, 7));
    // Alike but for when they were made, so that the day's order goes by creation.
    std::map<int, UnifiedTask> made;
    for (int i = 0; i < 8; ++i) {
        const QString id = QStringLiteral("t%1").arg(i);
        auto record = reminder(id);
        record->creationDate = berlin(2025, 2, 1 + i, 9);
        made.emplace(i, UnifiedTask(record, meta(id, 1800.0)));
    }
    const std::vector<std::pair<platform::Date, std::vector<int>>> days{
        {berlin(2025, 3, 10), {6, 0, 4, 1}},
        {berlin(2025, 3, 11), {5, 2, 7, 0, 3, 6, 1, 4}},
        {berlin(2025, 3, 12), {7, 3, 5, 1}},
    };
    const auto placeAll = [&](const std::shared_ptr<DayPlacementMemo>& memo) {
        std::vector<std::string> lines;
        for (const auto& [day, picks] : days) {
            DayPlacementRequest request;
            request.day = day;
            request.preferences = openEveryDay(540, 1020);
            request.workTargetSeconds = 36000.0;
            request.ignoresWorkAheadCap = true;
            request.memo = memo;
            for (const int pick : picks)
                request.tasks.push_back(made.at(pick));
            for (const ScheduledBlockRef& block : h.engine->placeDay(std::vector<CalendarEventSnapshot>{}, request))
                lines.push_back(QStringLiteral("%1 %2")
                                    .arg(block->taskID())
                                    .arg(block->scheduledTime().timeIntervalSinceReferenceDate(), 0, 'f', 0)
                                    .toStdString());
        }
        return lines;
    };
    const std::vector<std::string> fresh = placeAll(nullptr);
    ASSERT_GE(fresh.size(), 16u) << "every task is placed on each of its days";
    EXPECT_EQ(placeAll(makeDayPlacementMemo()), fresh);
}

// The placement sort as a plain stable insertion sort over `placementOrder`, from the creation order.
std::vector<Prioritised> insertedInOrder(const SchedulingEngine& engine, std::vector<Prioritised> tasks,
                                         const SchedulingEngine::DayShapeRanks& ranks, platform::Date day)
{
    std::stable_sort(tasks.begin(), tasks.end(), [](const Prioritised& a, const Prioritised& b) {
        return SchedulingEngine::creationOrder(*a.task.reminder(), *b.task.reminder());
    });
    for (std::size_t i = 1; i < tasks.size(); ++i) {
        for (std::size_t j = i; j > 0 && engine.placementOrder(tasks[j], tasks[j - 1], ranks, {}, day); --j)
            std::swap(tasks[j], tasks[j - 1]);
    }
    return tasks;
}

QStringList orderIDs(const std::vector<Prioritised>& tasks)
{
    QStringList ids;
    for (const Prioritised& task : tasks)
        ids << task.task.id();
    return ids;
}

// Every task ranked and every key a number, as the day placer builds its list: the sort goes class by
// class. Values come from small sets, so that keys tie, due classes hold sittings and other tasks
// both, and ceilings form cycles.
TEST(WorkOrderMemo, ClassByClassSortMatchesTheInsertionSortWhenEveryTaskIsRanked)
{
    EngineHarness h(berlin(2025, 3, 10, 7));
    const platform::Date day = berlin(2025, 3, 10);
    const platform::Calendar calendar = calendarIn(kZone);
    for (int seed = 0; seed < 300; ++seed) {
        QRandomGenerator random(quint32(seed * 104729 + 17));
        auto pick = [&random](const auto& values) { return values[random.bounded(int(std::size(values)))]; };
        auto chance = [&random](double p) { return random.generateDouble() < p; };
        const int count = 1 + random.bounded(seed % 3 == 0 ? 120 : 16);

        std::vector<Prioritised> tasks;
        SchedulingEngine::DayShapeRanks ranks;
        for (int i = 0; i < count; ++i) {
            const QString id = QStringLiteral("t%1").arg(i);
            std::optional<platform::Date> due;
            if (chance(0.7))
                due = calendar.addingDays(pick(std::array{-1, 0, 0, 2, 5}), day) + 17 * 3600.0;
            auto reminder = test::reminder(id, due);
            reminder->title = pick(std::array{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("\u00e9")});
            if (chance(0.7))
                reminder->creationDate = berlin(2025, 2, 1, 9, pick(std::array{0, 0, 30}));
            auto meta = test::meta(id, pick(std::array{600.0, 3600.0, 10800.0}));
            meta->setCognitiveLoad(pick(std::array{0.2, 0.5, 0.8}));
            tasks.push_back({UnifiedTask(reminder, meta), pick(std::array{0.0, 40.0, 40.0, 65.0})});

            SchedulingEngine::DayShapeRank rank;
            rank.isDueToday = chance(0.3);
            rank.isOverdue = chance(0.2);
            rank.mustGoFirst = chance(0.2);
            rank.isSitting = chance(0.4);
            rank.isProject = rank.isSitting && chance(0.4);
            rank.load = pick(std::array{0.2, 0.5, 0.8});
            rank.seconds = pick(std::array{600.0, 1800.0, 5400.0, 7200.0});
            if (chance(0.5))
                rank.doneByCeilingMinutes = pick(std::array{540, 600, 720, 900});
            rank.dayOpenMinutes = pick(std::array{420, 480});
            ranks[id] = rank;
        }
        std::shuffle(tasks.begin(), tasks.end(), std::mt19937(random.generate()));

        std::vector<Prioritised> sorted = tasks;
        h.engine->sortByPlacementOrder(sorted, ranks, {}, day);
        ASSERT_EQ(orderIDs(sorted), orderIDs(insertedInOrder(*h.engine, tasks, ranks, day))) << "seed " << seed;
    }
}

}  // namespace
}  // namespace mirn::test
