// Where the blocks a small edit moves come from (the same edits as the plan-quality benchmark: one
// task's estimate +30 minutes, or one new 30-minute task, on 50 fortnights at 80 % load). Each moved
// block of another task falls in the first group that holds for its day:
//   - the edited task is dealt or placed that day (a real change of the day);
//   - pacing dealt the day differently (its tasks, reservations, runways or dealt days, the healthy
//     target or a project's sitting);
//   - the day was dealt the same, but an earlier day's placement differs (what it carried on);
//   - none of these (churn the day's inputs do not explain).
#include "support/DeadlineFortnights.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <tuple>

namespace {

using mirn::fixtures::DeadlineFortnight;
using mirn::fixtures::FortnightComposer;
using mirn::platform::Date;

// What pacing dealt one day, the edited task left out, as comparable entries.
std::map<QString, double> dealtDay(const mirn::WindowComposition& plan, Date day, const QString& edited)
{
    std::map<QString, double> dealt;
    const auto& result = plan.assignmentResult;
    if (const auto entry = result.assignments.find(day); entry != result.assignments.end()) {
        for (const mirn::UnifiedTask& task : entry->second) {
            const QString& id = task.id();
            if (id == edited)
                continue;
            double reserved = -1.0;
            if (const auto r = result.reservedSeconds.find(id); r != result.reservedSeconds.end()) {
                if (const auto d = r->second.find(day); d != r->second.end())
                    reserved = d->second;
            }
            dealt[id] = reserved;
            if (const auto r = result.pacingRunways.find(id); r != result.pacingRunways.end()) {
                dealt[QStringLiteral("runway-start ") + id] = r->second.anchor.timeIntervalSince1970();
                dealt[QStringLiteral("runway-days ") + id] = r->second.days;
                dealt[QStringLiteral("runway-seconds ") + id] = r->second.windowSeconds.value_or(-1.0);
            }
            int n = 0;
            for (const auto& [other, tasks] : result.assignments) {
                for (const mirn::UnifiedTask& t : tasks) {
                    if (t.id() == id)
                        dealt[QStringLiteral("dealt-day %1 ").arg(n++) + id] = other.timeIntervalSince1970();
                }
            }
        }
    }
    if (const auto target = result.healthyWorkTargets.find(day); target != result.healthyWorkTargets.end())
        dealt[QStringLiteral("target")] = target->second;
    for (const auto& [id, byDay] : result.horizonPortions) {
        if (id == edited)
            continue;
        if (const auto d = byDay.find(day); d != byDay.end())
            dealt[QStringLiteral("sitting ") + id] = d->second;
    }
    return dealt;
}

using DayWork = std::map<qint64, std::set<std::tuple<QString, qint64, qint64>>>;

DayWork workByDay(const DeadlineFortnight& f, const mirn::WindowComposition& plan)
{
    DayWork days;
    for (const auto& block : plan.blocks) {
        if (!mirn::isWorkBlock(*block))
            continue;
        const qint64 day = static_cast<qint64>(f.calendar.startOfDay(block->scheduledTime()).timeIntervalSince1970());
        days[day].insert({block->taskID(), static_cast<qint64>(block->scheduledTime().timeIntervalSince1970()),
                          static_cast<qint64>(block->duration())});
    }
    return days;
}

struct Churn {
    std::size_t blocks = 0;
    std::size_t moved = 0;
    std::size_t editedDay = 0;
    std::size_t dealtOtherwise = 0;
    std::size_t carried = 0;
    std::size_t unexplained = 0;
};

void measure(const DeadlineFortnight& f, const mirn::WindowComposition& before, const mirn::WindowComposition& after,
             const QString& edited, Churn& churn)
{
    DayWork beforeDays = workByDay(f, before);
    DayWork afterDays = workByDay(f, after);
    for (const auto& block : before.blocks) {
        if (!mirn::isWorkBlock(*block) || block->isHabitBlock || block->taskID() == edited)
            continue;
        ++churn.blocks;
        const Date day = f.calendar.startOfDay(block->scheduledTime());
        const qint64 key = static_cast<qint64>(day.timeIntervalSince1970());
        if (afterDays[key].contains({block->taskID(), static_cast<qint64>(block->scheduledTime().timeIntervalSince1970()),
                                     static_cast<qint64>(block->duration())}))
            continue;
        ++churn.moved;
        const auto holdsEdited = [&](DayWork& days) {
            return std::any_of(days[key].begin(), days[key].end(), [&](const auto& b) { return std::get<0>(b) == edited; });
        };
        const bool editedHere = dealtDay(before, day, QString()).contains(edited) ||
                                dealtDay(after, day, QString()).contains(edited) || holdsEdited(beforeDays) ||
                                holdsEdited(afterDays);
        bool earlierEqual = true;
        for (const DayWork* days : {&beforeDays, &afterDays}) {
            DayWork& other = days == &beforeDays ? afterDays : beforeDays;
            for (const auto& [d, work] : *days) {
                if (d < key && other[d] != work)
                    earlierEqual = false;
            }
        }
        if (editedHere)
            ++churn.editedDay;
        else if (dealtDay(before, day, edited) != dealtDay(after, day, edited))
            ++churn.dealtOtherwise;
        else if (!earlierEqual)
            ++churn.carried;
        else
            ++churn.unexplained;
    }
}

void BM_PlacementChurnAfterSmallEdit(benchmark::State& state)
{
    const std::vector<DeadlineFortnight> fortnights = DeadlineFortnight::many(50, 0.8);
    Churn churn;
    for (auto _ : state) {
        churn = {};
        mirn::fixtures::forEachSmallEdit(fortnights, [&](const DeadlineFortnight& f, const mirn::WindowComposition& before,
                                                         const mirn::WindowComposition& after, const QString& editedID) {
            measure(f, before, after, editedID, churn);
        });
    }
    state.counters["blocks"] = static_cast<double>(churn.blocks);
    state.counters["moved"] = static_cast<double>(churn.moved);
    std::printf("blocks %zu, moved %zu: on a day of the edited task %zu; on a day dealt otherwise %zu; "
                "on a day dealt the same after an earlier day changed %zu; unexplained %zu\n",
                churn.blocks, churn.moved, churn.editedDay, churn.dealtOtherwise, churn.carried, churn.unexplained);
}
BENCHMARK(BM_PlacementChurnAfterSmallEdit)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
