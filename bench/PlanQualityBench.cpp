// Plan quality of the window composition on 100 seeded fortnights per load level, each one a plain
// earliest-deadline-first plan meets in full: deadlines met (and against a deadline-first reference
// that keeps the same daily limit), due work planned in time, work late or not planned, misses not
// reported to the person, blocks over a meeting or outside the hours, and the share of the other
// tasks' blocks that move after a small edit. Targets: at least 98 % met at half load; at 80 % and 95 %
// at least 95 % of the reference; no unreported miss; no bad block; at most 15 % of blocks moved.
#include "support/DeadlineFortnights.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

using mirn::fixtures::DeadlineFigures;
using mirn::fixtures::DeadlineFortnight;
using mirn::fixtures::FortnightComposer;
using mirn::fixtures::MissCauses;

constexpr int kFortnights = 100;

void BM_DeadlinesAtLoad(benchmark::State& state)
{
    const double load = static_cast<double>(state.range(0)) / 100.0;
    const std::vector<DeadlineFortnight> fortnights = DeadlineFortnight::many(kFortnights, load);
    DeadlineFigures total;
    MissCauses causes;
    for (auto _ : state) {
        total = DeadlineFigures{};
        causes = MissCauses{};
        for (const DeadlineFortnight& f : fortnights) {
            FortnightComposer composer(f);
            const mirn::WindowComposition composition = composer.compose(f);
            total += DeadlineFigures::measure(f, composition);
            causes += MissCauses::classify(f, composition);
        }
    }
    const double deadlines = static_cast<double>(std::max<std::size_t>(1, total.deadlines));
    state.counters["fortnights"] = static_cast<double>(fortnights.size());
    state.counters["metPct"] = 100.0 * static_cast<double>(total.met) / deadlines;
    state.counters["refMetPct"] = 100.0 * static_cast<double>(total.referenceMet) / deadlines;
    state.counters["ofRefPct"] = 100.0 * static_cast<double>(total.met) / static_cast<double>(std::max<std::size_t>(1, total.referenceMet));
    state.counters["inTimePct"] = 100.0 * total.dueSecondsInTime / std::max(1.0, total.dueSeconds);
    state.counters["lateOrNotH"] = (total.dueSeconds - total.dueSecondsInTime) / 3600.0;
    state.counters["unreported"] = static_cast<double>(total.unreportedMisses.size());
    state.counters["badBlocks"] = static_cast<double>(total.badBlocks.size());
    state.counters["overdrawn"] = static_cast<double>(total.overdrawn.size());
    state.counters["placedPct"] = 100.0 * total.placedSeconds / std::max(1.0, total.freeSeconds);
    std::printf("load %.2f: %zu deadlines, %zu met, reference %zu, unreported %zu, bad blocks %zu\n", load, total.deadlines,
                total.met, total.referenceMet, total.unreportedMisses.size(), total.badBlocks.size());
    for (const auto& [cause, count] : causes.byCause)
        std::printf("  miss: %4d  %s\n", count, cause.c_str());
    for (const auto& [kind, seconds] : causes.dueDayFill)
        std::printf("  due days of the misses hold %6.1f h of work %s\n", seconds / 3600.0, kind.c_str());
    std::printf("  idle on the due days of the misses %.1f h, on the weekdays before them %.1f h\n",
                causes.idleOnDueDays / 3600.0, causes.idleBeforeDueDays / 3600.0);
    for (const auto& [kind, seconds] : causes.beforeDueDayFill)
        std::printf("  weekdays before them hold %6.1f h of work %s\n", seconds / 3600.0, kind.c_str());
    for (const auto& [kind, seconds] : causes.blockKinds)
        std::printf("  blocks: %6.1f h %s (%.1f %% of the free time)\n", seconds / 3600.0, kind.c_str(),
                    100.0 * seconds / std::max(1.0, total.freeSeconds));
    for (const auto& [day, seconds] : causes.roomBeforeAMiss)
        std::printf("  breathing room before the due of a miss on day %d: %.1f h\n", day, seconds / 3600.0);
    std::printf("  healthy fill in %d fortnights\n  day  free h  dealt %%  due-day %%  placed %%\n", causes.healthyFilled);
    for (const auto& [day, free] : causes.freeByDayIndex) {
        if (free > 0.0)
            std::printf("  %3d  %6.1f  %6.1f  %6.1f  %6.1f\n", day, free / 3600.0, 100.0 * causes.dealtByDayIndex[day] / free,
                        100.0 * causes.dealtOnDueDayByDayIndex[day] / free, 100.0 * causes.placedByDayIndex[day] / free);
    }
}
BENCHMARK(BM_DeadlinesAtLoad)->Arg(50)->Arg(80)->Arg(95)->Iterations(1)->Unit(benchmark::kSecond);

// After one task's estimate grows by 30 minutes, or one new 30-minute task arrives.
void BM_StabilityAfterSmallEdit(benchmark::State& state)
{
    const std::vector<DeadlineFortnight> fortnights = DeadlineFortnight::many(kFortnights / 2, 0.8);
    double movedSum = 0.0;
    int edits = 0;
    mirn::fixtures::MovedBlocks moved;
    for (auto _ : state) {
        movedSum = 0.0;
        edits = 0;
        moved = {};
        for (std::size_t n = 0; n < fortnights.size(); ++n) {
            const DeadlineFortnight& f = fortnights[n];
            FortnightComposer first(f);
            const mirn::WindowComposition before = first.compose(f);

            DeadlineFortnight longer = f;
            DeadlineFortnight::TaskSpec& grown = longer.tasks[n % longer.tasks.size()];
            grown.seconds += 1800.0;
            FortnightComposer second(longer);
            const mirn::WindowComposition grownPlan = second.compose(longer);
            movedSum += mirn::fixtures::movedShare(before, grownPlan, grown.id);
            moved += mirn::fixtures::movedBlocks(before, grownPlan, grown.id, f.calendar);

            DeadlineFortnight added = f;
            DeadlineFortnight::TaskSpec extra;
            extra.id = QStringLiteral("task-new");
            extra.seconds = 1800.0;
            extra.dueDay = 3 + static_cast<int>(n % 5);
            extra.created = f.windowStart;
            added.tasks.push_back(extra);
            FortnightComposer third(added);
            const mirn::WindowComposition addedPlan = third.compose(added);
            movedSum += mirn::fixtures::movedShare(before, addedPlan, extra.id);
            moved += mirn::fixtures::movedBlocks(before, addedPlan, extra.id, f.calendar);
            edits += 2;
        }
    }
    state.counters["edits"] = edits;
    state.counters["movedPct"] = 100.0 * movedSum / std::max(1, edits);
    std::printf("moved blocks: %zu on a day of the edited task, %zu before its first day, %zu after it\n", moved.onEditedDays,
                moved.before, moved.after);
}
BENCHMARK(BM_StabilityAfterSmallEdit)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
