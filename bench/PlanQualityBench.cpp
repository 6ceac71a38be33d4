// Plan quality of the window composition on 100 seeded fortnights per load level, each one a plain
// earliest-deadline-first plan meets in full, composed as the app composes with the person's default
// settings (work ahead allowed): deadlines met, and against capped EDF (deadline-first under the same
// daily limit, work due today or tomorrow exempt), due work planned in time, work late or not planned,
// misses not reported to the person, blocks over a meeting or outside the hours, and the share of the
// other tasks' blocks that move after a small edit. A side figure gives the same with the work-ahead
// cap on. Targets: at least 99 % met at half load; at 80 % at least 95 % of capped EDF, at 95 % at least
// 90 %; no unreported miss (a whole second short counts); no bad block; at most 15 % of blocks moved.
#include "support/DeadlineFortnights.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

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
    DeadlineFigures capped;  // the side figure: the person turned work ahead off, so the cap holds
    MissCauses causes;
    for (auto _ : state) {
        total = DeadlineFigures{};
        capped = DeadlineFigures{};
        causes = MissCauses{};
        for (const DeadlineFortnight& f : fortnights) {
            FortnightComposer composer(f);
            const mirn::WindowComposition composition = composer.compose(f);
            total += DeadlineFigures::measure(f, composition);
            causes += MissCauses::classify(f, composition);
            FortnightComposer cappedComposer(f, false);
            capped += DeadlineFigures::measure(f, cappedComposer.compose(f));
        }
    }
    const double deadlines = static_cast<double>(std::max<std::size_t>(1, total.deadlines));
    state.counters["fortnights"] = static_cast<double>(fortnights.size());
    state.counters["metPct"] = 100.0 * static_cast<double>(total.met) / deadlines;
    state.counters["refMetPct"] = 100.0 * static_cast<double>(total.referenceMet) / deadlines;
    state.counters["ofRefPct"] = 100.0 * static_cast<double>(total.met) / static_cast<double>(std::max<std::size_t>(1, total.referenceMet));
    // The same against a deadline-first plan that also keeps the work-ahead cap and the breaks: how much
    // of the gap to the plain reference those kept rules explain.
    state.counters["paceRefMetPct"] = 100.0 * static_cast<double>(total.paceReferenceMet) / deadlines;
    state.counters["ofPaceRefPct"] = 100.0 * static_cast<double>(total.met) / static_cast<double>(std::max<std::size_t>(1, total.paceReferenceMet));
    state.counters["inTimePct"] = 100.0 * total.dueSecondsInTime / std::max(1.0, total.dueSeconds);
    state.counters["lateOrNotH"] = (total.dueSeconds - total.dueSecondsInTime) / 3600.0;
    state.counters["unreported"] = static_cast<double>(total.unreportedMisses.size());
    state.counters["badBlocks"] = static_cast<double>(total.badBlocks.size());
    state.counters["overdrawn"] = static_cast<double>(total.overdrawn.size());
    state.counters["placedPct"] = 100.0 * total.placedSeconds / std::max(1.0, total.freeSeconds);
    state.counters["capOnMetPct"] = 100.0 * static_cast<double>(capped.met) / deadlines;
    state.counters["capOnOfRefPct"] = 100.0 * static_cast<double>(capped.met) / static_cast<double>(std::max<std::size_t>(1, capped.referenceMet));
    std::printf("load %.2f: %zu deadlines, %zu met (%.2f %%), capped EDF %zu (met %.2f %% of it), paced reference %zu, "
                "due work in time %.2f %%, unreported %zu, bad blocks %zu, overdrawn %zu\n",
                load, total.deadlines, total.met, 100.0 * static_cast<double>(total.met) / deadlines, total.referenceMet,
                100.0 * static_cast<double>(total.met) / static_cast<double>(std::max<std::size_t>(1, total.referenceMet)),
                total.paceReferenceMet, 100.0 * total.dueSecondsInTime / std::max(1.0, total.dueSeconds),
                total.unreportedMisses.size(), total.badBlocks.size(), total.overdrawn.size());
    std::printf("  side figure, work-ahead cap on: %zu met (%.2f %%, %.2f %% of capped EDF), due work in time %.2f %%, "
                "unreported %zu, bad blocks %zu, overdrawn %zu\n",
                capped.met, 100.0 * static_cast<double>(capped.met) / deadlines,
                100.0 * static_cast<double>(capped.met) / static_cast<double>(std::max<std::size_t>(1, capped.referenceMet)),
                100.0 * capped.dueSecondsInTime / std::max(1.0, capped.dueSeconds), capped.unreportedMisses.size(),
                capped.badBlocks.size(), capped.overdrawn.size());
    std::printf("  deadline-first references: daily limit %zu, with the work-ahead cap %zu, with the breaks %zu, with both %zu\n",
                total.referenceMet, total.workAheadReferenceMet, total.breaksReferenceMet, total.paceReferenceMet);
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

// What pacing dealt each task other than `edited`: its days, and its seconds on each (to the minute).
using DealtByTask = std::map<QString, std::map<qint64, qint64>>;
DealtByTask dealtByTask(const mirn::WindowComposition& plan, const QString& edited)
{
    DealtByTask byTask;
    for (const auto& [id, byDay] : plan.assignmentResult.reservedSeconds) {
        for (const auto& [day, seconds] : byDay) {
            if (id != edited && seconds > 30.0)
                byTask[id][static_cast<qint64>(day.timeIntervalSince1970())] = std::llround(seconds / 60.0);
        }
    }
    for (const auto& [day, tasks] : plan.assignmentResult.assignments) {
        for (const mirn::UnifiedTask& task : tasks) {
            if (task.id() != edited)
                byTask[task.id()][static_cast<qint64>(day.timeIntervalSince1970())] += 0;
        }
    }
    return byTask;
}

// Whether pacing dealt any task other than the edited one differently: other days, or other seconds on
// a day (to the minute).
bool dealtOthersDifferently(const mirn::WindowComposition& before, const mirn::WindowComposition& after, const QString& edited)
{
    return dealtByTask(before, edited) != dealtByTask(after, edited);
}

// The moved share split by whether the dealing of the other tasks changed: what moves where it did not
// comes of the day placements and the carry between days.
struct MovedByDealing {
    int sameDealing = 0;
    double sameDealingSum = 0.0;
    int otherDealing = 0;
    double otherDealingSum = 0.0;
};

// The share of the other tasks' blocks that move after each of two small edits of every fortnight: one
// task's estimate grows by 30 minutes, or one new 30-minute task arrives.
double movedAfterSmallEdits(const std::vector<DeadlineFortnight>& fortnights, mirn::fixtures::MovedBlocks& moved,
                            MovedByDealing* byDealing = nullptr)
{
    double movedSum = 0.0;
    int edits = 0;
    mirn::fixtures::forEachSmallEdit(fortnights, [&](const DeadlineFortnight& f, const mirn::WindowComposition& before,
                                                     const mirn::WindowComposition& after, const QString& editedID) {
        const double share = mirn::fixtures::movedShare(before, after, editedID);
        movedSum += share;
        moved += mirn::fixtures::movedBlocks(before, after, editedID, f.calendar);
        if (byDealing) {
            if (dealtOthersDifferently(before, after, editedID)) {
                ++byDealing->otherDealing;
                byDealing->otherDealingSum += share;
            } else {
                ++byDealing->sameDealing;
                byDealing->sameDealingSum += share;
            }
        }
        ++edits;
    });
    return 100.0 * movedSum / std::max(1, edits);
}

void BM_StabilityAfterSmallEdit(benchmark::State& state)
{
    const std::vector<DeadlineFortnight> fortnights = DeadlineFortnight::many(kFortnights / 2, 0.8);
    double movedPct = 0.0;
    mirn::fixtures::MovedBlocks moved;
    MovedByDealing byDealing;
    for (auto _ : state) {
        moved = {};
        byDealing = {};
        movedPct = movedAfterSmallEdits(fortnights, moved, &byDealing);
    }
    state.counters["edits"] = static_cast<double>(2 * fortnights.size());
    state.counters["movedPct"] = movedPct;
    std::printf("moved blocks: %zu on a day of the edited task, %zu before its first day, %zu after it\n", moved.onEditedDays,
                moved.before, moved.after);
    std::printf("moved after edits where pacing dealt every other task as before: %d edits, %.2f %%; where it dealt some "
                "differently: %d edits, %.2f %%\n",
                byDealing.sameDealing, 100.0 * byDealing.sameDealingSum / std::max(1, byDealing.sameDealing),
                byDealing.otherDealing, 100.0 * byDealing.otherDealingSum / std::max(1, byDealing.otherDealing));
}
BENCHMARK(BM_StabilityAfterSmallEdit)->Iterations(1)->Unit(benchmark::kSecond);

// Where the moved blocks come from, by cause: the task was dealt other days or seconds; it was dealt as
// before but holds other seconds on the block's day (carried, deferred or cut by the day's budget); or it
// holds the same seconds there at other times (the day's order and slot choices). Of the last, what took
// the block's old time: the edited task, a task whose seconds on the day changed, or one that kept them.
// A block's part in its run: alone, the run's first block (the task that carries it) or a rider behind
// it, with whether the carrier kept its start.
std::string roleOf(const mirn::WindowComposition& plan, const mirn::ScheduledBlock& block)
{
    if (!block.runID)
        return "alone";
    const mirn::ScheduledBlock* first = nullptr;
    for (const mirn::ScheduledBlockRef& other : plan.blocks)
        if (other->runID == block.runID && (!first || other->scheduledTime() < first->scheduledTime()))
            first = other.get();
    if (!first || first->taskID() == block.taskID())
        return "carrier";
    return "rider";
}

// The block of the same task and length on the same day in `plan` nearest to `block`'s old start.
const mirn::ScheduledBlock& movedTo(const mirn::WindowComposition& plan, const mirn::ScheduledBlock& block)
{
    const mirn::ScheduledBlock* best = &block;
    double nearest = 1e18;
    for (const mirn::ScheduledBlockRef& other : plan.blocks) {
        if (other->taskID() != block.taskID())
            continue;
        const double apart = std::abs(other->scheduledTime().timeIntervalSince1970() - block.scheduledTime().timeIntervalSince1970());
        if (apart < 86400.0 && apart < nearest) {
            nearest = apart;
            best = other.get();
        }
    }
    return *best;
}

void BM_MovedByCause(benchmark::State& state)
{
    const std::vector<DeadlineFortnight> fortnights = DeadlineFortnight::many(kFortnights / 2, 0.8);
    std::map<std::string, int> byCause;
    // The blocks that kept their seconds on the day but moved, by their part in a run before and after.
    std::map<std::string, int> byRole;
    int total = 0;
    for (auto _ : state) {
        byCause.clear();
        byRole.clear();
        total = 0;
        mirn::fixtures::forEachSmallEdit(fortnights, [&](const DeadlineFortnight& f, const mirn::WindowComposition& before,
                                                         const mirn::WindowComposition& after, const QString& edited) {
            using PerDay = DealtByTask;
            const auto placed = [&](const mirn::WindowComposition& plan) {
                PerDay byTask;
                for (const mirn::ScheduledBlockRef& block : plan.blocks)
                    if (mirn::isWorkBlock(*block) && !block->isHabitBlock)
                        byTask[block->taskID()][static_cast<qint64>(f.calendar.startOfDay(block->scheduledTime()).timeIntervalSince1970())] +=
                            std::llround(block->duration());
                return byTask;
            };
            const PerDay dealtBefore = dealtByTask(before, edited), dealtAfter = dealtByTask(after, edited);
            const PerDay placedBefore = placed(before), placedAfter = placed(after);
            std::set<std::pair<QString, std::pair<qint64, qint64>>> kept;
            for (const mirn::ScheduledBlockRef& block : after.blocks)
                if (mirn::isWorkBlock(*block) && !block->isHabitBlock)
                    kept.insert({block->taskID(), {static_cast<qint64>(block->scheduledTime().timeIntervalSince1970()),
                                                   static_cast<qint64>(block->duration())}});
            const auto ofTask = [](const PerDay& map, const QString& id) {
                const auto it = map.find(id);
                return it == map.end() ? std::map<qint64, qint64>{} : it->second;
            };
            std::set<qint64> editedDays;
            for (const auto* plan : {&placedBefore, &placedAfter})
                for (const auto& [day, s] : ofTask(*plan, edited))
                    editedDays.insert(day);
            for (const mirn::ScheduledBlockRef& block : before.blocks) {
                if (!mirn::isWorkBlock(*block) || block->isHabitBlock || block->taskID() == edited)
                    continue;
                ++total;
                const QString id = block->taskID();
                const qint64 start = static_cast<qint64>(block->scheduledTime().timeIntervalSince1970());
                if (kept.contains({id, {start, static_cast<qint64>(block->duration())}}))
                    continue;
                const qint64 day = static_cast<qint64>(f.calendar.startOfDay(block->scheduledTime()).timeIntervalSince1970());
                const std::string where = editedDays.contains(day) ? "on an edited day"
                    : (!editedDays.empty() && day < *editedDays.begin()) ? "before" : "after";
                std::string cause;
                if (ofTask(dealtBefore, id) != ofTask(dealtAfter, id)) {
                    cause = "dealt differently";
                } else if (ofTask(placedBefore, id)[day] != ofTask(placedAfter, id)[day]) {
                    const qint64 dealtMin = ofTask(dealtBefore, id).contains(day) ? ofTask(dealtBefore, id)[day] : -1;
                    const qint64 was = ofTask(placedBefore, id)[day], now = ofTask(placedAfter, id)[day];
                    cause = now == 0 ? "same dealing, gone from the day" : now < was ? "same dealing, fewer seconds on the day" : "same dealing, more seconds on the day";
                    cause += dealtMin < 0 ? " (not dealt that day)" : was > dealtMin * 60 + 60 ? " (dealt less than it had)" : " (dealt that day)";
                } else {
                    // Who holds the old start now.
                    std::string taker = "nobody (free now)";
                    const auto s = block->scheduledTime();
                    for (const mirn::ScheduledBlockRef& other : after.blocks) {
                        if (!mirn::isWorkBlock(*other) || other->isHabitBlock)
                            continue;
                        if (other->scheduledTime() < s + block->duration() && s < other->scheduledTime() + other->duration()) {
                            if (other->taskID() == id) {
                                taker = "itself (other cut)";
                                continue;
                            }
                            if (other->taskID() == edited)
                                taker = ofTask(placedBefore, edited)[day] > 0 ? "the edited task (there before)" : "the edited task (new there)";
                            else if (ofTask(placedBefore, other->taskID())[day] != ofTask(placedAfter, other->taskID())[day])
                                taker = ofTask(placedBefore, other->taskID())[day] > 0 ? "a task with other seconds on the day (there before)" : "a task with other seconds on the day (new there)";
                            else
                                taker = "a task with the same seconds there";
                            break;
                        }
                    }
                    if (taker == "nobody (free now)") {
                        // What else holds the old time, if anything: a break, breathing room, a practice.
                        for (const mirn::ScheduledBlockRef& other : after.blocks) {
                            if (other->scheduledTime() < s + block->duration() && s < other->scheduledTime() + other->duration()) {
                                taker = other->isBreak ? "nobody (a break there)"
                                    : other->isBreathingRoom == true ? "nobody (breathing room there)"
                                    : other->isCalendarEvent ? "nobody (an event there)"
                                    : other->isHabitBlock ? "nobody (a practice there)"
                                                          : "nobody (other block there)";
                                break;
                            }
                        }
                    }
                    cause = "same seconds on the day, other time; old time taken by " + taker;
                    ++byRole[roleOf(before, *block) + " -> " + roleOf(after, movedTo(after, *block))];
                }
                ++byCause[cause + " | " + where];
            }
        });
    }
    int moved = 0;
    for (const auto& [cause, count] : byCause)
        moved += count;
    std::printf("moved blocks by cause, pooled over the edits (the moved share is the mean of each edit's): %d of %d (%.2f %%)\n",
                moved, total, 100.0 * moved / std::max(1, total));
    for (const auto& [cause, count] : byCause)
        std::printf("  %5d (%5.2f %% of blocks)  %s\n", count, 100.0 * count / std::max(1, total), cause.c_str());
    std::printf("same seconds on the day, other time, by part in a run before -> after:\n");
    for (const auto& [role, count] : byRole)
        std::printf("  %5d  %s\n", count, role.c_str());
}
BENCHMARK(BM_MovedByCause)->Iterations(1)->Unit(benchmark::kSecond);

// Deadlines met on the edited fortnights of the stability measure, composed on the plan before the
// edit (as the app composes) and afresh: keeping the previous plan's times must cost no deadline.
void BM_DeadlinesAfterSmallEdit(benchmark::State& state)
{
    for (auto _ : state) {
        for (const double load : {0.8, 0.95}) {
            const std::vector<DeadlineFortnight> fortnights = DeadlineFortnight::many(kFortnights / 2, load);
            DeadlineFigures onPrevious;
            DeadlineFigures afresh;
            for (std::size_t n = 0; n < fortnights.size(); ++n) {
                FortnightComposer first(fortnights[n]);
                const mirn::WindowComposition before = first.compose(fortnights[n]);
                for (const DeadlineFortnight::Edited& edit : fortnights[n].smallEdits(n)) {
                    FortnightComposer kept(edit.fortnight);
                    onPrevious += DeadlineFigures::measure(edit.fortnight, kept.compose(edit.fortnight, before.blocks));
                    FortnightComposer fresh(edit.fortnight);
                    afresh += DeadlineFigures::measure(edit.fortnight, fresh.compose(edit.fortnight));
                }
            }
            const auto pct = [](std::size_t part, std::size_t whole) { return 100.0 * double(part) / double(std::max<std::size_t>(1, whole)); };
            std::printf("load %.2f after small edits: %zu deadlines; composed on the plan before %zu met (%.2f %% of capped EDF), "
                        "unreported %zu, bad blocks %zu, overdrawn %zu; composed afresh %zu met (%.2f %%)\n",
                        load, onPrevious.deadlines, onPrevious.met, pct(onPrevious.met, onPrevious.referenceMet),
                        onPrevious.unreportedMisses.size(), onPrevious.badBlocks.size(), onPrevious.overdrawn.size(), afresh.met,
                        pct(afresh.met, afresh.referenceMet));
            state.counters[load < 0.9 ? "ofRef80OnPrevious" : "ofRef95OnPrevious"] = pct(onPrevious.met, onPrevious.referenceMet);
            state.counters[load < 0.9 ? "ofRef80Afresh" : "ofRef95Afresh"] = pct(afresh.met, afresh.referenceMet);
        }
    }
}
BENCHMARK(BM_DeadlinesAfterSmallEdit)->Iterations(1)->Unit(benchmark::kSecond);

// The share of the reference at 80 % and 95 % load and the moved share, again on ten draws of
// fortnights (seeds counted up from 1, 4001, ..., 36001; the first is the draw above). The moved share
// differs by several points from one draw to another, so a change to the dealing is judged by its mean
// over the draws rather than by one draw against the 15 % bound.
void BM_AcrossSeedSets(benchmark::State& state)
{
    constexpr int kSets = 10;
    std::vector<double> ofRef80;
    std::vector<double> ofRef95;
    std::vector<double> movedPct;
    for (auto _ : state) {
        ofRef80.clear();
        ofRef95.clear();
        movedPct.clear();
        for (int set = 0; set < kSets; ++set) {
            const std::uint64_t seed = 1 + 4000 * static_cast<std::uint64_t>(set);
            for (const double load : {0.8, 0.95}) {
                DeadlineFigures total;
                for (const DeadlineFortnight& f : DeadlineFortnight::many(kFortnights, load, seed)) {
                    FortnightComposer composer(f);
                    total += DeadlineFigures::measure(f, composer.compose(f));
                }
                (load < 0.9 ? ofRef80 : ofRef95)
                    .push_back(100.0 * static_cast<double>(total.met) / static_cast<double>(std::max<std::size_t>(1, total.referenceMet)));
            }
            mirn::fixtures::MovedBlocks moved;
            movedPct.push_back(movedAfterSmallEdits(DeadlineFortnight::many(kFortnights / 2, 0.8, seed), moved));
        }
    }
    const auto mean = [](const std::vector<double>& values) {
        double sum = 0.0;
        for (const double value : values)
            sum += value;
        return values.empty() ? 0.0 : sum / static_cast<double>(values.size());
    };
    state.counters["ofRef80Mean"] = mean(ofRef80);
    state.counters["ofRef95Mean"] = mean(ofRef95);
    state.counters["movedMean"] = mean(movedPct);
    state.counters["movedMin"] = movedPct.empty() ? 0.0 : *std::min_element(movedPct.begin(), movedPct.end());
    state.counters["movedMax"] = movedPct.empty() ? 0.0 : *std::max_element(movedPct.begin(), movedPct.end());
    for (std::size_t set = 0; set < movedPct.size(); ++set)
        std::printf("draw %zu: 80 %% load %.2f %% of the reference, 95 %% load %.2f %%, moved %.2f %%\n", set, ofRef80[set],
                    ofRef95[set], movedPct[set]);
}
BENCHMARK(BM_AcrossSeedSets)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
