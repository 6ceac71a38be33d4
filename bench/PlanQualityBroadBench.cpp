// Plan quality on fortnights of several kinds of week (BroadFortnights.h), composed as the app's
// regeneration composes them, at half, 80 % and 95 % load, over several seeds. For each level, per kind
// of week and overall, like for like (only work in the person's open hours before the due counts):
// deadlines met; as a share of capped EDF's count and of the best plan under the same daily limit;
// deadlines met as the app counts them (any time before the due, closed days and the evening too);
// misses the person is not told of; work blocks over an event, on a closed day (and of those, the ones
// the open days before the due could have held), in the held-back evening for work the edge rule does
// not let through, outside the open hours; tasks given more than their estimate; and, after a small
// edit composed on the plan before it, the share of the other tasks (and of their blocks) that moved.
// Beside them, what the plan does with the work it owes (BroadOwedFigures.h): overdue work in the first
// two open days, overdue tasks given nothing, the rests of locked undated tasks, week warnings on fully
// met fortnights, and misses capped EDF meets while later work sits before the due.
// Figures only: nothing here fails.
//
// MIRN_PQ_FORTNIGHTS: fortnights per kind of week, seed and level (default 50);
// MIRN_PQ_SEEDS: seeds (default 3), from MIRN_PQ_FIRST_SEED (default 1); MIRN_PQ_EDITS=0 leaves out the small edits; MIRN_PQ_WHY=1 adds, per
// level, the other tasks moved by kind (dated or not, reserved before/after, named short before/after, time
// or place changed), after the edits and after a composition on the plan itself with no edit at all, in the
// path mode for both plans; MIRN_PQ_WHY=2 also prints each task moved, with its times before and after.
//
// MIRN_PQ_PATH=1 adds the path mode (BM_BroadPathQuality/<load>/<kind of fortnight>, BM_BroadPathSummary):
// each fortnight, its window's first day under way from noon, reached through the main window as the app
// reaches its plan (BroadPathRun.h) and composed afresh at the moment the path ends; the same figures of
// both, and beside them later work laid ahead of overdue work, tasks composed with no block and no word,
// and of them those a day before the due had room for (BroadPathFigures.h). MIRN_PQ_PATH_FORTNIGHTS
// (default 1) and MIRN_PQ_PATH_SEEDS (default 1) size it: a main window per fortnight is slow beside a
// composition. The watch's news comes in real time, so a path's figures may differ a little between runs.
#include "BroadFortnights.h"
#include "BroadOwedFigures.h"
#include "BroadPathFigures.h"
#include "BroadPathRun.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace mirn;
using namespace mirn::bench;

// A widget application, as the path mode composes the main window.
QCoreApplication& broadApplication()
{
    static int argc = 1;
    static char name[] = "bench_PlanQualityBroadBench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* const app = QCoreApplication::instance() ? nullptr : new QApplication(argc, argv);
    return app ? *app : *QCoreApplication::instance();
}

int settingOr(const char* name, int fallback)
{
    const char* text = std::getenv(name);
    return text && *text ? std::max(0, std::atoi(text)) : fallback;
}

int fortnightsPerSeries() { return std::max(1, settingOr("MIRN_PQ_FORTNIGHTS", 50)); }
int seedCount() { return std::max(1, settingOr("MIRN_PQ_SEEDS", 3)); }
// MIRN_PQ_FIRST_SEED: the first seed drawn (default 1), for weeks no figure was read on before.
int firstSeed() { return std::max(1, settingOr("MIRN_PQ_FIRST_SEED", 1)); }
std::vector<int> seedsFrom(int count)
{
    std::vector<int> seeds(static_cast<std::size_t>(count));
    std::iota(seeds.begin(), seeds.end(), firstSeed());
    return seeds;
}
std::vector<int> seedsDrawn() { return seedsFrom(seedCount()); }
bool withEdits() { return settingOr("MIRN_PQ_EDITS", 1) != 0; }
bool explainMoves() { return settingOr("MIRN_PQ_WHY", 0) != 0; }
bool explainEachMove() { return settingOr("MIRN_PQ_WHY", 0) >= 2; }

// Why the other tasks moved after an edit: by whether they are dated, held by the reservation before and
// after, and named short before and after.
struct MoveKinds {
    std::map<std::string, double> counts;
    double tasks = 0.0;
};
MoveKinds& moveKinds()
{
    static MoveKinds kinds;
    return kinds;
}

// One moved task: its due, length and fixed time, and its sittings before and after (day of the window,
// start, minutes).
void printMove(const BroadFortnight& f, const std::string& prefix, const QString& edited, const QString& id,
               const std::multiset<std::pair<qint64, qint64>>& was, const std::multiset<std::pair<qint64, qint64>>* now)
{
    const auto text = [&](const std::multiset<std::pair<qint64, qint64>>& spans) {
        std::string out;
        for (const auto& [start, length] : spans) {
            const double since = static_cast<double>(start) - f.plan.windowStart.timeIntervalSince1970();
            const int minute = static_cast<int>(std::fmod(since, 86400.0) / 60.0);
            char one[48];
            std::snprintf(one, sizeof one, " d%d %02d:%02d+%lld", static_cast<int>(since / 86400.0), minute / 60, minute % 60, length / 60);
            out += one;
        }
        return out;
    };
    char spec[96] = "";
    for (const auto& task : f.plan.tasks) {
        if (task.id == id)
            std::snprintf(spec, sizeof spec, "due d%d %dmin%s", task.dueDay.value_or(-1), static_cast<int>(task.seconds / 60),
                          task.fixed ? (task.fixed->lock ? " locked" : " typed") : "");
    }
    std::printf("    moved %sedit %s: %s (%s):%s ->%s\n", prefix.c_str(), qPrintable(edited), qPrintable(id), spec, text(was).c_str(),
                now ? text(*now).c_str() : " none");
}

void explainMove(const BroadFortnight& f, const WindowComposition& before, const WindowComposition& after, const QString& edited,
                 const std::string& prefix = {})
{
    std::set<QString> dated;
    for (const auto& task : f.plan.tasks)
        if (task.dueDay)
            dated.insert(task.id);
    using Placed = std::map<QString, std::multiset<std::pair<qint64, qint64>>>;
    std::set<QString> reservedBefore, reservedAfter;
    const auto placed = [&](const WindowComposition& plan, std::set<QString>& reserved) {
        Placed byTask;
        for (const ScheduledBlockRef& block : plan.blocks)
            if (isWorkBlock(*block) && !block->isHabitBlock && block->taskID() != edited) {
                byTask[block->taskID()].insert({static_cast<qint64>(block->scheduledTime().timeIntervalSince1970()),
                                                static_cast<qint64>(block->duration())});
                if (block->reasoning() && block->reasoning()->startsWith(QStringLiteral("deadline-reservation")))
                    reserved.insert(block->taskID());
            }
        return byTask;
    };
    const Placed was = placed(before, reservedBefore);
    const Placed now = placed(after, reservedAfter);
    const QSet<QString> shortBefore(before.windowShortfallIDs.begin(), before.windowShortfallIDs.end());
    const QSet<QString> shortAfter(after.windowShortfallIDs.begin(), after.windowShortfallIDs.end());
    MoveKinds& kinds = moveKinds();
    for (const auto& [id, spans] : was) {
        kinds.tasks += 1.0;
        const auto found = now.find(id);
        if (found != now.end() && found->second == spans)
            continue;
        std::string kind = prefix + (dated.contains(id) ? "dated" : "undated");
        if (dated.contains(id)) {
            kind += reservedBefore.contains(id) ? " R" : " -";
            kind += reservedAfter.contains(id) ? "R" : "-";
            kind += shortBefore.contains(id) ? " S" : " -";
            kind += shortAfter.contains(id) ? "S" : "-";
        }
        double was = 0.0, is = 0.0;
        for (const auto& span : spans)
            was += static_cast<double>(span.second);
        if (found != now.end())
            for (const auto& span : found->second)
                is += static_cast<double>(span.second);
        kind += std::abs(was - is) > 60.0 ? " amount" : " place";
        kinds.counts[kind] += 1.0;
        if (explainEachMove())
            printMove(f, prefix, edited, id, spans, found == now.end() ? nullptr : &found->second);
    }
}

QString clockText(qint64 minute)
{
    return QStringLiteral("%1:%2").arg(minute / 60, 2, 10, QLatin1Char('0')).arg(minute % 60, 2, 10, QLatin1Char('0'));
}

// The stored week as planning reads it, Sunday first: window, edge and gaps of each day.
void printWeek(const char* name, const SchedulingPreferencesSnapshot& snapshot)
{
    std::printf("  %-40s", name);
    for (const DayAvailability& day : snapshot.availability.days) {
        QString text = clockText(day.startMinute) + QLatin1Char('-') + clockText(day.endMinute);
        if (day.edgeMinute)
            text += QStringLiteral(" edge ") + clockText(*day.edgeMinute);
        for (const AvailabilityGap& gap : day.gaps)
            text += QStringLiteral(" gap ") + clockText(gap.startMinute) + QLatin1Char('-') + clockText(gap.endMinute);
        if (day.isClosed())
            text += QStringLiteral(" (closed)");
        std::printf(" | %s", qPrintable(text));
    }
    std::printf("\n");
}

// One person per kind of week, made once.
BroadPerson& person(int kind)
{
    static std::map<int, std::unique_ptr<BroadPerson>> people;
    auto& made = people[kind];
    if (!made) {
        broadApplication();
        const WeekKind week = weekKinds()[static_cast<std::size_t>(kind)];
        made = std::make_unique<BroadPerson>(week, kind);
        printWeek(week.name, made->snapshot);
    }
    return *made;
}

// The first `count` feasible fortnights of a kind, seed and load, and how many draws that took.
// With `opensFrom`, the fortnights of a window whose first day is under way at that moment.
std::vector<BroadFortnight> series(int kind, int seed, double load, BroadFortnight::Fixed fixed, int count, int& draws,
                                   std::optional<Date> opensFrom = std::nullopt)
{
    BroadPerson& p = person(kind);
    std::vector<BroadFortnight> made;
    const std::uint64_t first = 1'000'000ull * static_cast<std::uint64_t>(seed);
    for (std::uint64_t draw = first; static_cast<int>(made.size()) < count && draw < first + 200000; ++draw) {
        ++draws;
        if (auto f = BroadFortnight::make(p.snapshot, p.harness.calendar(), p.windowStart(), kind, draw, load, fixed, opensFrom))
            made.push_back(opensFrom ? *f : p.lockInWhole(*f));
    }
    return made;
}

struct Cell {
    BroadFigures figures;
    OwedFigures owed;
    double movedTasks = 0.0;  // summed over the edits
    double movedBlocks = 0.0;
    int edits = 0;
    int draws = 0;
    double composeSeconds = 0.0;
    int compositions = 0;
    double paleSeconds = 0.0;  // in the evening while open time before it stood empty
    double workSeconds = 0.0;

    Cell& operator+=(const Cell& o)
    {
        paleSeconds += o.paleSeconds;
        workSeconds += o.workSeconds;
        figures += o.figures;
        owed += o.owed;
        movedTasks += o.movedTasks;
        movedBlocks += o.movedBlocks;
        edits += o.edits;
        draws += o.draws;
        composeSeconds += o.composeSeconds;
        compositions += o.compositions;
        return *this;
    }
};

double pct(double part, double whole)
{
    return whole > 0.0 ? 100.0 * part / whole : 0.0;
}
double pct(std::size_t part, std::size_t whole)
{
    return pct(static_cast<double>(part), static_cast<double>(whole));
}

// Work laid in a held-back evening while open time before it (after now, on its day or an earlier one)
// stood empty of work and rests for half an hour: the evening is for what the open time could not hold.
constexpr double kEmptySitting = 1800.0;

void countPaleBand(const BroadFortnight& f, const WindowComposition& plan, Date now, double& pale, double& work)
{
    std::vector<DateInterval> laid, taken;
    for (const ScheduledBlockRef& block : plan.blocks) {
        const bool working = isWorkBlock(*block) && !block->isHabitBlock;
        if (working)
            laid.push_back({block->scheduledTime(), block->endTime()});
        if (working || block->isBreak)
            taken.push_back({block->scheduledTime(), block->endTime()});
    }
    const auto emptyBefore = [&](Date limit) {
        for (const OpenDay& day : f.days) {
            for (const DateInterval& open : day.regular) {
                const DateInterval span{std::max(open.start, now), std::min(open.end, limit)};
                if (span.end - span.start < kEmptySitting)
                    continue;
                for (const DateInterval& gap : without({span}, taken))
                    if (gap.end - gap.start >= kEmptySitting)
                        return true;
            }
        }
        return false;
    };
    for (const DateInterval& block : laid) {
        work += block.end - block.start;
        // A typed time or a lock is the person's own, wherever it lies.
        if (overlap(block.start, block.end, f.fixedSpans) > 1.0)
            continue;
        const int index = f.plan.calendar.daysBetween(f.plan.windowStart, f.plan.calendar.startOfDay(block.start));
        if (index < 0 || index >= kBroadDays)
            continue;
        const double inEvening = overlap(block.start, block.end, f.days[static_cast<std::size_t>(index)].evening);
        if (inEvening > 1.0 && emptyBefore(block.start))
            pale += inEvening;
    }
}

// Results by level (percent) and what is fixed, then by kind and seed.
using Level = std::pair<int, BroadFortnight::Fixed>;
std::map<Level, std::map<std::pair<int, int>, Cell>>& results()
{
    static std::map<Level, std::map<std::pair<int, int>, Cell>> all;
    return all;
}

Cell runSeries(int kind, int seed, double load, BroadFortnight::Fixed fixed)
{
    Cell cell;
    BroadPerson& p = person(kind);
    const std::vector<BroadFortnight> fortnights = series(kind, seed, load, fixed, fortnightsPerSeries(), cell.draws);
    for (std::size_t n = 0; n < fortnights.size(); ++n) {
        const BroadFortnight& f = fortnights[n];
        QElapsedTimer timer;
        timer.start();
        const WindowComposition before = p.compose(f);
        cell.composeSeconds += static_cast<double>(timer.nsecsElapsed()) / 1e9;
        ++cell.compositions;
        const BroadFigures measured = BroadFigures::measure(f, before);
        cell.figures += measured;
        cell.owed += OwedFigures::measure(f, before, measured);
        countPaleBand(f, before, p.harness.clock.now(), cell.paleSeconds, cell.workSeconds);
        if (!withEdits())
            continue;
        if (explainMoves()) {
            // No edit at all: the plan composed on itself.
            const WindowComposition again = p.compose(f, before.blocks);
            BroadFortnight same = f;
            explainMove(same, before, again, QStringLiteral("none"), "(no edit) ");
            moveKinds().counts["(no edit) compositions"] += 1.0;
        }
        for (const BroadFortnight::Edited& edit : f.smallEdits(n)) {
            const WindowComposition after = p.compose(edit.fortnight, before.blocks);
            const MovedShares moved = movedShares(before, after, edit.editedID);
            cell.movedTasks += moved.tasks;
            cell.movedBlocks += moved.blocks;
            ++cell.edits;
            cell.owed.countOverdueMoved(f, before, after, edit.editedID);
            if (explainMoves())
                explainMove(edit.fortnight, before, after, edit.editedID);
        }
    }
    return cell;
}

void printHeader()
{
    std::printf("  %-40s %4s %6s %7s %7s %7s %7s %7s %7s %6s %7s %7s %7s %6s %6s %9s %5s %5s %5s %9s %6s %7s %7s %9s %9s %6s %11s\n", "kind of week", "fn",
                "dl", "met%", "appMet%", "capEDF%", "ofCap%", "best%", "ofBest%", "exact", "open%", "closed%", "timed%", "unrep",
                "overMt", "closedBl", "eveX", "outH", "overE", "fixKept", "overFx", "mvTask%", "mvBlk%", "fixWhole", "fixSilent", "pale%", "long2h");
}

void printRow(const char* name, const Cell& c)
{
    const BroadFigures& f = c.figures;
    char closed[32];
    std::snprintf(closed, sizeof closed, "%zu(%zu)", f.closedDayBlocks, f.closedDayAvoidable);
    char unreported[32];
    std::snprintf(unreported, sizeof unreported, "%zu(%zu)", f.unreported, f.unreportedOwn);
    char kept[32];
    std::snprintf(kept, sizeof kept, "%zu/%zu", f.fixedKept, f.fixedTimes);
    char whole[32];
    std::snprintf(whole, sizeof whole, "%zu/%zu", f.fixedWhole, f.fixedTimes);
    char longMet[32];
    std::snprintf(longMet, sizeof longMet, "%zu/%zu", f.longMet, f.longDeadlines);
    std::printf("  %-40s %4zu %6zu %7.2f %7.2f %7.2f %7.2f %7.2f %7.2f %6zu %7.2f %7.2f %7.2f %6s %6zu %9s %5zu %5zu %5zu %9s %6zu %7.2f %7.2f %9s %9zu %6.2f %11s\n",
                name, f.fortnights, f.deadlines, pct(f.met, f.deadlines), pct(f.metAnywhere, f.deadlines),
                pct(f.cappedMet, f.deadlines), pct(f.met, f.cappedMet), pct(f.bestMet, f.deadlines), pct(f.met, f.bestMet),
                f.bestExact, pct(f.met - f.closedDueMet, f.deadlines - f.closedDue), pct(f.closedDueMet, f.closedDue), pct(f.timedDueMet, f.timedDue), unreported, f.overMeetings,
                closed, f.eveningBeyondRule, f.outsideHours, f.overdrawn, kept, f.overFixed, pct(c.movedTasks, c.edits),
                pct(c.movedBlocks, c.edits), whole, f.fixedSilent, pct(c.paleSeconds, c.workSeconds), longMet);
}

void printOwedHeader(const char* first)
{
    std::printf("  %-40s %7s %8s %11s %15s %9s %7s %7s %7s %7s\n", first, "ovd2d%", "capOv2d%", "ovdNone",
                "lockRest p/n/l", "warnMet", "capMiss", "laterB4", "later2d", "mvOvd%");
}

// A share in percent, or a dash where there is nothing to share.
std::string shareText(double part, double whole)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", pct(part, whole));
    return whole > 0.0 ? text : "-";
}

void printOwedRow(const char* name, const OwedFigures& o)
{
    char none[32];
    std::snprintf(none, sizeof none, "%zu/%zu", o.overdueUntouched, o.overdueTasks);
    char rests[48];
    std::snprintf(rests, sizeof rests, "%zu/%zu/%zu", o.restsPlaced, o.restsNamed, o.restsLost);
    char warned[32];
    std::snprintf(warned, sizeof warned, "%zu/%zu", o.fullyMetWarned, o.fullyMet);
    std::printf("  %-40s %7s %8s %11s %15s %9s %7zu %7zu %7zu %7s\n", name, shareText(o.overdueEarly, o.overdueOwed).c_str(),
                shareText(o.overdueEarlyCapped, o.overdueOwed).c_str(), none, rests, warned, o.cappedOnlyMisses, o.laterBefore,
                o.laterNearDue, shareText(o.movedOverdue, static_cast<double>(o.overdueEdits)).c_str());
}

void BM_BroadPlanQuality(benchmark::State& state)
{
    const int level = static_cast<int>(state.range(0));
    const auto fixed = static_cast<BroadFortnight::Fixed>(state.range(1));
    const double load = level / 100.0;
    const int kinds = static_cast<int>(weekKinds().size());
    auto& byCell = results()[{level, fixed}];
    for (auto _ : state) {
        byCell.clear();
        for (int kind = 0; kind < kinds; ++kind)
            for (const int seed : seedsDrawn())
                byCell[{kind, seed}] = runSeries(kind, seed, load, fixed);
    }
    std::printf("\nload %d %%, %s: %d seeds x %d fortnights per kind of week; like for like unless marked\n", level,
                BroadFortnight::name(fixed), seedCount(), fortnightsPerSeries());
    printHeader();
    Cell all;
    for (int kind = 0; kind < kinds; ++kind) {
        Cell ofKind;
        for (const int seed : seedsDrawn())
            ofKind += byCell[{kind, seed}];
        printRow(weekKinds()[static_cast<std::size_t>(kind)].name, ofKind);
        all += ofKind;
    }
    printRow("all kinds", all);
    for (const int seed : seedsDrawn()) {
        Cell ofSeed;
        for (int kind = 0; kind < kinds; ++kind)
            ofSeed += byCell[{kind, seed}];
        char name[32];
        std::snprintf(name, sizeof name, "all kinds, seed %d", seed);
        printRow(name, ofSeed);
    }
    if (explainMoves()) {
        for (const auto& [kind, count] : moveKinds().counts)
            std::printf("  moved %-28s %8.0f  %.2f %% of other tasks\n", kind.c_str(), count, 100.0 * count / std::max(1.0, moveKinds().tasks));
        moveKinds() = {};
    }
    std::printf("  misses like for like: %zu not planned whole before the due, %zu planned in time but partly on a closed day, "
                "%zu partly in the evening or outside the open hours\n",
                all.figures.missNotInTime, all.figures.missClosedDay, all.figures.missOutsideHours);
    printOwedHeader("owed work, kind of week");
    for (int kind = 0; kind < kinds; ++kind) {
        OwedFigures ofKind;
        for (const int seed : seedsDrawn())
            ofKind += byCell[{kind, seed}].owed;
        printOwedRow(weekKinds()[static_cast<std::size_t>(kind)].name, ofKind);
    }
    printOwedRow("all kinds", all.owed);
    if (!all.owed.warningExample.empty())
        std::printf("  a week warning on a fully met fortnight: %s\n", all.owed.warningExample.c_str());
    std::printf("  draws tried for %zu feasible fortnights: %d; mean composition %.1f ms; fortnights where the flow could not "
                "carry capped EDF's set (a fault of the baselines): %zu\n",
                all.figures.fortnights, all.draws, 1000.0 * all.composeSeconds / std::max(1, all.compositions),
                all.figures.modelsDisagree);
    const BroadFigures& f = all.figures;
    state.counters["fortnights"] = static_cast<double>(f.fortnights);
    state.counters["metPct"] = pct(f.met, f.deadlines);
    state.counters["ofCappedPct"] = pct(f.met, f.cappedMet);
    state.counters["ofBestPct"] = pct(f.met, f.bestMet);
    state.counters["unreported"] = static_cast<double>(f.unreported);
    state.counters["overMeetings"] = static_cast<double>(f.overMeetings);
    state.counters["closedAvoidable"] = static_cast<double>(f.closedDayAvoidable);
    state.counters["overdrawn"] = static_cast<double>(f.overdrawn);
    state.counters["movedTasksPct"] = pct(all.movedTasks, all.edits);
    state.counters["palePct"] = pct(all.paleSeconds, all.workSeconds);
    state.counters["overdueEarlyPct"] = pct(all.owed.overdueEarly, all.owed.overdueOwed);
    state.counters["overdueUntouched"] = static_cast<double>(all.owed.overdueUntouched);
    state.counters["restsLost"] = static_cast<double>(all.owed.restsLost);
    state.counters["metWarned"] = static_cast<double>(all.owed.fullyMetWarned);
    state.counters["laterBeforeMisses"] = static_cast<double>(all.owed.laterBefore);
}
// The second argument: what is fixed (BroadFortnight::Fixed).
BENCHMARK(BM_BroadPlanQuality)
    ->ArgsProduct({{50, 80, 95}, benchmark::CreateDenseRange(0, BroadFortnight::kFixedKinds - 1, 1)})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// The owed-work figures of each level and kind of fortnight, pooled over the kinds of week.
void printOwedSummary()
{
    std::printf("\nowed work (pooled over the kinds of week)\n");
    printOwedHeader("load, fixed");
    std::vector<std::string> examples;
    for (const auto& [key, byCell] : results()) {
        const auto& [level, fixed] = key;
        OwedFigures all;
        for (const auto& [cellKey, cell] : byCell)
            all += cell.owed;
        const std::string name = std::to_string(level) + " %, " + BroadFortnight::name(fixed);
        printOwedRow(name.c_str(), all);
        if (!all.warningExample.empty())
            examples.push_back(std::to_string(level) + " %, " + BroadFortnight::name(fixed) + ": " + all.warningExample);
    }
    for (const std::string& example : examples)
        std::printf("  warned though met at %s\n", example.c_str());
    std::printf("\ncolumns: ovd2d%% / capOv2d%% overdue minutes laid in the open hours (the held-back evening with them) of the "
                "first two open days, as a share of what the overdue tasks owe, by the plan / by capped EDF; ovdNone overdue tasks "
                "given no work at all, of all; lockRest p/n/l undated tasks with a lock and a rest beyond it: planned whole / not, "
                "but named to the person / neither (lost); warnMet fortnights with every deadline met like for like and their "
                "overdue work planned whole that the week surface warns of, of all such; capMiss deadlines missed like for like "
                "that capped EDF meets; laterB4 of them, with work due later or undated (not at a fixed time) in the open hours "
                "before the due; later2d of those, with it on the due day or the day before; mvOvd%% overdue tasks moved after a "
                "small edit, of those planned (the other tasks' share is mvTask%% above)\n");
}

// The levels side by side, like for like, pooled over the kinds, with the range over the seeds.
void BM_BroadSummary(benchmark::State& state)
{
    for (auto _ : state) {
    }
    std::printf("\nsummary (like for like; range over seeds in brackets)\n");
    std::printf("  %-5s %-22s %-24s %-24s %-24s %-22s %9s %7s %7s %9s %8s %6s %11s %9s %6s\n", "load", "fixed", "met %", "of capped EDF %",
                "of best under limit %", "moved tasks %", "appOfCap%", "unrep", "overMt", "closedAv", "overE", "overFx", "fixWhole",
                "fixSilent", "pale%");
    for (const auto& [key, byCell] : results()) {
        const auto& [level, fixed] = key;
        Cell all;
        std::map<int, Cell> bySeed;
        for (const auto& [key, cell] : byCell) {
            all += cell;
            bySeed[key.second] += cell;
        }
        double lo[4] = {1e9, 1e9, 1e9, 1e9};
        double hi[4] = {-1e9, -1e9, -1e9, -1e9};
        for (const auto& [seed, cell] : bySeed) {
            const BroadFigures& f = cell.figures;
            const double values[4] = {pct(f.met, f.deadlines), pct(f.met, f.cappedMet), pct(f.met, f.bestMet),
                                      pct(cell.movedTasks, cell.edits)};
            for (int i = 0; i < 4; ++i) {
                lo[i] = std::min(lo[i], values[i]);
                hi[i] = std::max(hi[i], values[i]);
            }
        }
        const BroadFigures& f = all.figures;
        char cells[4][40];
        const double values[4] = {pct(f.met, f.deadlines), pct(f.met, f.cappedMet), pct(f.met, f.bestMet),
                                  pct(all.movedTasks, all.edits)};
        for (int i = 0; i < 4; ++i)
            std::snprintf(cells[i], sizeof cells[i], "%.2f [%.2f-%.2f]", values[i], lo[i], hi[i]);
        char whole[32];
        std::snprintf(whole, sizeof whole, "%zu/%zu", f.fixedWhole, f.fixedTimes);
        std::printf("  %-5d %-22s %-24s %-24s %-24s %-22s %9.2f %7zu %7zu %9zu %8zu %6zu %11s %9zu %6.2f\n", level, BroadFortnight::name(fixed),
                    cells[0], cells[1], cells[2], cells[3], pct(f.metAnywhere, f.cappedMet), f.unreported, f.overMeetings,
                    f.closedDayAvoidable, f.overdrawn, f.overFixed, whole, f.fixedSilent, pct(all.paleSeconds, all.workSeconds));
    }
    std::printf("\ncolumns: appOfCap%% deadlines met as the app counts them (any time before the due) as a share of capped "
                "EDF's like-for-like count; fn fortnights; dl deadlines; met%% like for like; appMet%% any time before the due counts "
                "(closed days, any evening); capEDF%% / best%% the baselines' share of the deadlines; ofCap%% / ofBest%% "
                "met as a share of theirs; exact: fortnights whose best plan meets every deadline; open%% / closed%% / timed%% "
                "met of deadlines on an open day / on a closed day / at a time of day; unrep misses not named (of them not planned before the due "
                "at all); overMt work blocks over an event; closedBl work blocks on a closed day (of them of a task undated or "
                "one the best plan meets in open hours); eveX blocks in the held-back evening not due that day or the next; "
                "outH blocks outside the open window or in a gap; overE tasks over their estimate; fixKept typed times and locks "
                "with their block at their start, of all; overFx work blocks over a fixed time; mvTask%% / mvBlk%% other "
                "tasks / blocks moved after a small edit composed on the plan before; fixWhole fixed times whose block starts "
                "at their time and holds their whole length, of all; fixSilent fixed times moved, cut or dropped and not named; pale%% share of the work laid in the held-back "
                "evening while open time before it stood empty of work and rests for half an hour; long2h deadlines of tasks of two hours "
                "or more met like for like, of all such\n");
    printOwedSummary();
}
BENCHMARK(BM_BroadSummary)->Iterations(1);

// ---- The path mode (MIRN_PQ_PATH=1): each fortnight reached through the main window as the app
// reaches its plan (BroadPathRun.h), beside the same fortnight composed afresh at the moment the path
// ends; the figures of both, and what the path figures add (BroadPathFigures.h).

bool pathMode() { return settingOr("MIRN_PQ_PATH", 0) != 0; }
int pathFortnights() { return std::max(1, settingOr("MIRN_PQ_PATH_FORTNIGHTS", 1)); }
int pathSeeds() { return std::max(1, settingOr("MIRN_PQ_PATH_SEEDS", 1)); }
std::vector<int> pathSeedsDrawn() { return seedsFrom(pathSeeds()); }

// The person's clock at a moment while it lives: compositions afresh plan from then.
class PersonClockAt {
public:
    PersonClockAt(BroadPerson& person, Date now) : person_(person), was_(person.harness.clock.now()) { person.harness.clock.setNow(now); }
    ~PersonClockAt() { person_.harness.clock.setNow(was_); }
    PersonClockAt(const PersonClockAt&) = delete;
    PersonClockAt& operator=(const PersonClockAt&) = delete;

private:
    BroadPerson& person_;
    Date was_;
};

struct PathSide {
    Cell cell;
    PathFigures order;

    PathSide& operator+=(const PathSide& o)
    {
        cell += o.cell;
        order += o.order;
        return *this;
    }

    // The figures of a plan of `f` composed over `composed` at `now`, and of the small edits composed on it.
    void measure(BroadPerson& p, const BroadFortnight& f, std::size_t n, const WindowComposition& plan, Date now,
                 const std::set<QString>& composed, const std::string& side)
    {
        ++cell.compositions;
        const BroadFigures measured = BroadFigures::measure(f, plan);
        cell.figures += measured;
        cell.owed += OwedFigures::measure(f, plan, measured);
        countPaleBand(f, plan, now, cell.paleSeconds, cell.workSeconds);
        order += PathFigures::measure(f, plan, composed, now);
        if (!withEdits())
            return;
        if (explainMoves()) {
            const WindowComposition again = p.compose(f, plan.blocks);
            explainMove(f, plan, again, QStringLiteral("none"), side + " (no edit) ");
            moveKinds().counts[side + " (no edit) compositions"] += 1.0;
        }
        for (const BroadFortnight::Edited& edit : f.smallEdits(n)) {
            const WindowComposition after = p.compose(edit.fortnight, plan.blocks);
            const MovedShares moved = movedShares(plan, after, edit.editedID);
            cell.movedTasks += moved.tasks;
            cell.movedBlocks += moved.blocks;
            ++cell.edits;
            cell.owed.countOverdueMoved(f, plan, after, edit.editedID);
            if (explainMoves())
                explainMove(edit.fortnight, plan, after, edit.editedID, side + " ");
        }
    }
};

struct PathCell {
    PathSide afresh;
    PathSide path;
    std::size_t tasks = 0;
    std::size_t notArrived = 0;
    std::size_t misread = 0;
    std::size_t errandsLeft = 0;
    std::string firstMisread;
    double pathSeconds = 0.0;
    int paths = 0;

    PathCell& operator+=(const PathCell& o)
    {
        afresh += o.afresh;
        path += o.path;
        tasks += o.tasks;
        notArrived += o.notArrived;
        misread += o.misread;
        errandsLeft += o.errandsLeft;
        if (firstMisread.empty())
            firstMisread = o.firstMisread;
        pathSeconds += o.pathSeconds;
        paths += o.paths;
        return *this;
    }
};

PathCell runPathSeries(int kind, int seed, double load, BroadFortnight::Fixed fixed)
{
    PathCell cell;
    BroadPerson& p = person(kind);
    const WeekKind week = weekKinds()[static_cast<std::size_t>(kind)];
    const std::vector<BroadFortnight> fortnights =
        series(kind, seed, load, fixed, pathFortnights(), cell.afresh.cell.draws, pathLaunch(p.windowStart()));
    for (std::size_t n = 0; n < fortnights.size(); ++n) {
        const BroadFortnight& f = fortnights[n];
        QElapsedTimer timer;
        timer.start();
        const PathPlan reached = BroadPathRun(week, f).run();
        cell.pathSeconds += static_cast<double>(timer.nsecsElapsed()) / 1e9;
        ++cell.paths;
        const PersonClockAt at(p, reached.now);
        std::set<QString> all;
        for (const BroadFortnight::TaskSpec& task : f.tasks())
            all.insert(task.id);
        cell.afresh.measure(p, f, n, p.compose(f), reached.now, all, "afresh");
        cell.path.measure(p, reached.fortnight, n, reached.plan, reached.now, reached.listed, "path");
        cell.tasks += f.tasks().size();
        cell.notArrived += reached.notArrived;
        cell.misread += reached.misread;
        cell.errandsLeft += reached.errandsLeft;
        if (cell.firstMisread.empty())
            cell.firstMisread = reached.firstMisread;
    }
    return cell;
}

std::map<Level, std::map<std::pair<int, int>, PathCell>>& pathResults()
{
    static std::map<Level, std::map<std::pair<int, int>, PathCell>> all;
    return all;
}

void printPathOrderHeader(const char* first)
{
    std::printf("  %-40s %9s %9s %8s %8s %9s %9s %7s %7s %8s %8s %7s %7s %6s %6s\n", first, "met%", "path", "diff", "ovd2d%", "path",
                "laterAh", "path", "unacc", "path", "room", "path", "notArr", "misrd", "s/path");
}

void printPathOrderRow(const char* name, const PathCell& c)
{
    const BroadFigures& a = c.afresh.cell.figures;
    const BroadFigures& p = c.path.cell.figures;
    const double metA = pct(a.met, a.deadlines);
    const double metP = pct(p.met, p.deadlines);
    char unaccA[24], unaccP[24], roomA[16], roomP[16];
    std::snprintf(unaccA, sizeof unaccA, "%zu/%zu", c.afresh.order.unaccounted, c.afresh.order.composed);
    std::snprintf(unaccP, sizeof unaccP, "%zu/%zu", c.path.order.unaccounted, c.path.order.composed);
    std::snprintf(roomA, sizeof roomA, "%zu", c.afresh.order.unaccountedWithRoom);
    std::snprintf(roomP, sizeof roomP, "%zu", c.path.order.unaccountedWithRoom);
    std::printf("  %-40s %9.2f %9.2f %8.2f %8s %9s %9.0f %7.0f %7s %8s %8s %7s %7zu %6zu %6.1f\n", name, metA, metP, metP - metA,
                shareText(c.afresh.cell.owed.overdueEarly, c.afresh.cell.owed.overdueOwed).c_str(),
                shareText(c.path.cell.owed.overdueEarly, c.path.cell.owed.overdueOwed).c_str(), c.afresh.order.laterAheadSeconds / 60.0,
                c.path.order.laterAheadSeconds / 60.0, unaccA, unaccP, roomA, roomP, c.notArrived, c.misread,
                c.pathSeconds / std::max(1, c.paths));
}

void BM_BroadPathQuality(benchmark::State& state)
{
    const int level = static_cast<int>(state.range(0));
    const auto fixed = static_cast<BroadFortnight::Fixed>(state.range(1));
    const int kinds = static_cast<int>(weekKinds().size());
    auto& byCell = pathResults()[{level, fixed}];
    for (auto _ : state) {
        byCell.clear();
        for (int kind = 0; kind < kinds; ++kind)
            for (const int seed : pathSeedsDrawn())
                byCell[{kind, seed}] = runPathSeries(kind, seed, level / 100.0, fixed);
    }
    std::printf("\npath, load %d %%, %s: %d seeds x %d fortnights per kind of week, launched at noon on the first day; "
                "afresh (composed at the moment the path ends) above path for each kind\n",
                level, BroadFortnight::name(fixed), pathSeeds(), pathFortnights());
    printHeader();
    PathCell all;
    for (int kind = 0; kind < kinds; ++kind) {
        PathCell ofKind;
        for (const int seed : pathSeedsDrawn())
            ofKind += byCell[{kind, seed}];
        const std::string name = weekKinds()[static_cast<std::size_t>(kind)].name;
        printRow((name + ", afresh").c_str(), ofKind.afresh.cell);
        printRow((name + ", path").c_str(), ofKind.path.cell);
        all += ofKind;
    }
    printRow("all kinds, afresh", all.afresh.cell);
    printRow("all kinds, path", all.path.cell);
    printOwedHeader("owed work, kind of week");
    printOwedRow("all kinds, afresh", all.afresh.cell.owed);
    printOwedRow("all kinds, path", all.path.cell.owed);
    printPathOrderHeader("order and accounting, kind of week");
    for (int kind = 0; kind < kinds; ++kind) {
        PathCell ofKind;
        for (const int seed : pathSeedsDrawn())
            ofKind += byCell[{kind, seed}];
        printPathOrderRow(weekKinds()[static_cast<std::size_t>(kind)].name, ofKind);
    }
    printPathOrderRow("all kinds", all);
    if (explainMoves()) {
        for (const auto& [kind, count] : moveKinds().counts)
            std::printf("  moved %-36s %8.0f\n", kind.c_str(), count);
        moveKinds() = {};
    }
    if (all.afresh.order.unaccounted > 0)
        std::printf("  of those composed afresh with no block and no word, flagged by the composition's conservation check: %zu, "
                    "not among its rows: %zu\n", all.afresh.order.unaccountedFlagged, all.afresh.order.unaccountedUnchecked);
    if (!all.path.order.firstUnaccounted.empty())
        std::printf("  composed on the path with no block and no word: %s\n", all.path.order.firstUnaccounted.c_str());
    if (!all.afresh.order.firstUnaccounted.empty())
        std::printf("  composed afresh with no block and no word: %s\n", all.afresh.order.firstUnaccounted.c_str());
    if (!all.firstMisread.empty())
        std::printf("  read otherwise on the path: %s\n", all.firstMisread.c_str());
    if (all.errandsLeft > 0)
        std::printf("  errands deleted or completed on the path and still listed open: %zu of %d\n", all.errandsLeft, 2 * all.paths);
    const BroadFigures& p = all.path.cell.figures;
    state.counters["fortnights"] = static_cast<double>(p.fortnights);
    state.counters["pathMetPct"] = pct(p.met, p.deadlines);
    state.counters["metDiff"] = pct(p.met, p.deadlines) - pct(all.afresh.cell.figures.met, all.afresh.cell.figures.deadlines);
    state.counters["pathOverdueEarlyPct"] = pct(all.path.cell.owed.overdueEarly, all.path.cell.owed.overdueOwed);
    state.counters["pathLaterAheadMin"] = all.path.order.laterAheadSeconds / 60.0;
    state.counters["pathUnaccounted"] = static_cast<double>(all.path.order.unaccounted);
    state.counters["pathNoWordWithRoom"] = static_cast<double>(all.path.order.unaccountedWithRoom);
    state.counters["pathMovedTasksPct"] = pct(all.path.cell.movedTasks, all.path.cell.edits);
}

// The path figures of each level and kind of fortnight, pooled over the kinds of week.
void BM_BroadPathSummary(benchmark::State& state)
{
    for (auto _ : state) {
    }
    std::printf("\npath summary (pooled over the kinds of week)\n");
    printPathOrderHeader("load, fixed");
    PathCell everything;
    for (const auto& [key, byCell] : pathResults()) {
        const auto& [level, fixed] = key;
        PathCell all;
        for (const auto& [cellKey, cell] : byCell)
            all += cell;
        everything += all;
        const std::string name = std::to_string(level) + " %, " + BroadFortnight::name(fixed);
        printPathOrderRow(name.c_str(), all);
        std::printf("  %-40s other tasks moved by a small edit: afresh %.2f %%, path %.2f %%\n", "", pct(all.afresh.cell.movedTasks, all.afresh.cell.edits),
                    pct(all.path.cell.movedTasks, all.path.cell.edits));
    }
    printPathOrderRow("all", everything);
    std::printf("  %-40s other tasks moved by a small edit: afresh %.2f %%, path %.2f %%\n", "",
                pct(everything.afresh.cell.movedTasks, everything.afresh.cell.edits), pct(everything.path.cell.movedTasks, everything.path.cell.edits));
    std::printf("\ncolumns: met%% like for like afresh, path, and path less afresh in points; ovd2d%% overdue minutes in the first two "
                "open days, afresh and path; laterAh minutes of later work (not due the day it is laid, not at a fixed time) laid "
                "in open time before an overdue task's block, as much as that block is long; unacc tasks composed with no block and "
                "no word, of the tasks composed; room of them, with a day before the due (undated: in the window) whose open time "
                "left holds the task or half an hour of it; notArr tasks of the fortnight the app never listed; misrd tasks it read "
                "with another length or due; s/path seconds per path. The fresh figures' columns above as in the fresh mode.\n");
}

// Registered only in the path mode: a main window per fortnight is slow beside a composition.
[[maybe_unused]] const bool pathRegistered = [] {
    if (!pathMode())
        return false;
    benchmark::RegisterBenchmark("BM_BroadPathQuality", BM_BroadPathQuality)
        ->ArgsProduct({{50, 80, 95}, benchmark::CreateDenseRange(0, BroadFortnight::kFixedKinds - 1, 1)})
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("BM_BroadPathSummary", BM_BroadPathSummary)->Iterations(1);
    return true;
}();

}  // namespace
