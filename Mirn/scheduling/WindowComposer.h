#pragma once

#include "calendar/CalendarEventSnapshot.h"
#include "model/DateInterval.h"
#include "model/LearnedDurationModel.h"
#include "model/ScheduledBlock.h"
#include "model/SchedulingPreferencesSnapshot.h"
#include "platform/Calendar.h"
#include "platform/Date.h"
#include "practices/ConservationCheck.h"
#include "practices/CultivationPacer.h"
#include "scheduling/FreeTime.h"
#include "scheduling/OverflowPhrases.h"
#include "scheduling/RunComposer.h"
#include "scheduling/SchedulingEngine.h"
#include "scheduling/UnifiedTask.h"
#include "scheduling/WeeklyPacingEngine.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace mirn {

// The entry for `key` in an ordered map, as operator[] gives it, taken at the end without a search
// while the keys come in order: the window's ids mostly do, thousands of them.
template <class Map>
typename Map::mapped_type& entryInOrder(Map& map, const typename Map::key_type& key)
{
    if (map.empty() || map.rbegin()->first < key)
        return map.emplace_hint(map.end(), key, typename Map::mapped_type{})->second;
    return map[key];
}

class FreeTimeModel;
class IntentBlock;
struct WindowLetterFacts;

// The plan of a window of days and what explains what did not fit.
struct WindowComposition {
    std::vector<ScheduledBlockRef> blocks;                              // by start
    std::map<platform::Date, std::vector<ScheduledBlockRef>> blocksByDay;
    WeeklyPacingEngine::AssignmentResult assignmentResult;
    std::vector<SchedulingEngine::PinDisplacement> pinDisplacements;
    // The times the person fixed (typed times, locks, sealed shares), as the plan laid them before all
    // other work: each holds its own time, and the words about the week count them so.
    std::vector<HardReservation> fixedTimes;
    std::optional<PlanOverflow::WeekSurface> weekShortfallSurface;      // measured on the tasks pacing is given
    std::optional<PlanOverflow::WeekSurface> weekShortfallMarkSurface;  // what the week's mark shows of it
    QStringList windowShortfallIDs;
    QStringList unplacedIDs;
    QStringList engineUnplacedIDs;
    QStringList engineEdgeDeferredIDs;
    QStringList engineCapDeferredIDs;
    QStringList engineSessionCeilingDeferredIDs;
    std::map<QString, double> engineLaterWeekPlannedSeconds;
    std::map<QString, double> engineAllocatorCarrySeconds;
    std::optional<QStringList> todayEdgeDeferredSnapshot;
    ConservationCheck::Result conservation;
    // What the shortfall letters read of the window, when the composition's job gathered it.
    std::shared_ptr<const WindowLetterFacts> letterFacts;
};

// The engine's per-day id lists of a window (a task is named again on every day it was left out), each
// id once, in the order it first appears.
struct WindowFirstIDs {
    QStringList unplaced;
    QStringList edgeDeferred;
    QStringList capDeferred;
    QStringList sessionCeilingDeferred;
};

// The window's task ids as the day loop hashed them, handed on to the accounting (made and read in the
// composer only).
struct WindowIDIndex;

// Everything one window composition works from: the window's facts and the central state's planning
// switches, read by the caller before the composition starts.
struct WindowCompositionInput {
    using Date = platform::Date;

    std::vector<UnifiedTask> tasks;              // the open work tasks of the window
    Date windowStart;                            // start of the first day
    int days = 0;
    std::set<QString> extraMustDoIDs;            // forced onto the first day
    SchedulingPreferencesSnapshot preferences;
    std::optional<LearnedDurationModel> learnedDurations;
    double dailyCeilingSeconds = 36000.0;
    WeeklyPacingEngine::DayCapacities capacities;
    std::vector<CalendarEventSnapshot> events;
    std::map<QString, double> plannedOutsideWindow;
    std::map<Date, std::vector<DateInterval>> busyIntervalsByDay;

    std::map<QString, std::set<Date>> setAsideDaysByTask;
    std::map<QString, Date> lockedDayByTask;
    std::set<Date> committedDays;
    // The tasks each committed day keeps as it was sealed: the publication turns other work away from
    // such a day, so the composition lays it on a later open day instead.
    std::map<Date, std::set<QString>> tasksKeptOnCommittedDays;
    std::set<QString> mustDoTaskIDs;
    std::optional<bool> weekendOverride;
    bool workAheadEnabled = false;
    bool composeRuns = true;                     // the process-wide switch read at start-up
    std::vector<QString> dueTodayCeilingSkippedIDs;
    // The work of the plan the person sees now (none: no plan yet), as `WindowComposer::previousWorkOf`
    // reads it. A day's work keeps the times this plan gave it where they are still free, so that a
    // small edit does not move the rest of the plan.
    struct PreviousWork {
        QString taskID;
        DateInterval span;
        bool share = false;  // a share of a task with more work than the block: a pin there keeps its length
        bool letGo = false;  // what was left of a task the deadline reservation let go so that others are met
    };
    std::vector<PreviousWork> previousWork;
    // The locked work of the committed days as the person sealed it: it stands there as fixed times.
    std::vector<HardReservation> sealedShares;
    // The practice portions of a day, as the central state's cultivation gives them; none when not given.
    std::function<std::vector<CultivationPacer::CultivationPortion>(Date day)> cultivationPortions;
    // The intent blocks of a day; none when not given.
    std::function<std::vector<std::shared_ptr<IntentBlock>>(Date day)> intentBlocks;
    // Asked before each day: true ends the composition there, its result unusable (none: never).
    std::function<bool()> abandoned;
};

// Dated work the window's reservation holds before anything else is dealt: its sittings as blocks, the
// time they keep others off, and what it could not hold before the due.
struct WindowReservation {
    using Date = platform::Date;
    std::map<Date, std::vector<ScheduledBlockRef>> blocksByDay;
    std::map<Date, std::vector<DateInterval>> busyByDay;   // each sitting with the rest after it
    std::map<Date, double> secondsByDay;
    std::map<QString, double> heldByTask;                   // all the owed work it answers for, by task
    QStringList namedIDs;                                   // not held whole before the due
    std::set<QString> chosenIDs;                            // must-do work among them
};

// Composes a window: weekly pacing over the whole window, pin reconciliation, one day
// placement per day (again with the locked tasks as must-do when a locked task was left out), the carry
// of unused reservations, then the window's shortfall and minute conservation. Drives the scheduling
// engine it is given; keeps nothing between calls.
class WindowComposer {
public:
    using Date = platform::Date;

    WindowComposer(SchedulingEngine& engine, WeeklyPacingEngine pacing) : engine_(engine), pacing_(std::move(pacing)) {}

    WindowComposition compose(const WindowCompositionInput& input);

    // The task work of a plan, as a composition keeps it: no breaks, practices or done work. Read on the
    // caller's thread, so that the composition holds no block the person may change meanwhile.
    static std::vector<WindowCompositionInput::PreviousWork> previousWorkOf(const std::vector<ScheduledBlockRef>& blocks);
    // The reasoning of the blocks of a task the deadline reservation let go, so that the next composition
    // lets it go again rather than move the work it left room for.
    static inline const QString kLetGoReasoning = QStringLiteral("deadline-reservation-let-go");

    // The accounting after the day loop (shortfall ids, later-week seconds, allocator carry, pin
    // explanations, conservation). `composition` holds the blocks and the engine's accumulated lists;
    // `firstIDs`, when given, those lists without repeats.
    // `dues`, when given, holds each input task's due date by its position (as the calendar reads it).
    static void account(WindowComposition& composition, const WindowCompositionInput& input,
                        const SchedulingEngine& engine, const QStringList& calendarOverlapDropped,
                        const platform::Calendar& calendar, const WindowFirstIDs* firstIDs = nullptr,
                        const std::vector<std::optional<Date>>* dues = nullptr, WindowIDIndex* ids = nullptr);

    // The dated tasks of the window whose work is not wholly planned before their due (a date alone
    // holds to the end of its day), sorted; work placed outside the window counts as in time.
    static QStringList missedDeadlineIDs(const std::vector<ScheduledBlockRef>& blocks, const WindowCompositionInput& input,
                                         const SchedulingEngine& engine, const platform::Calendar& calendar, Date windowEnd,
                                         const std::vector<std::optional<Date>>* dues = nullptr);

    // Reserves for the window's dated work the time it owes on the open days before its due (the
    // held-back evening and a closed due day only as later resorts), in deadline order.
    WindowReservation reserveDeadlines(const WindowCompositionInput& input, const std::vector<std::optional<Date>>& windowDays,
                                       const FreeTimeModel& freeTime) const;

private:
    // One composition's state and its stages (defined with `compose`).
    struct Run;

    // The window's capacities less what the reservation holds on each day.
    static WeeklyPacingEngine::DayCapacities capacitiesLeft(const WeeklyPacingEngine::DayCapacities& capacities,
                                                          const WindowReservation& reservation);
    // Names the work the reservation could not hold before its due among the window's shortfall.
    static void nameReservationShortfall(WindowComposition& composition, const WindowReservation& reservation);

    SchedulingEngine& engine_;
    WeeklyPacingEngine pacing_;
};

// The entries of a task-keyed map whose key is in `keys` (keeping), or is not (dropping).
template <class Value>
std::map<QString, Value> filterKeys(const std::map<QString, Value>& map, const std::set<QString>& keys, bool keeping)
{
    std::map<QString, Value> kept;
    for (const auto& entry : map) {
        if (keys.contains(entry.first) == keeping)
            kept.insert(entry);
    }
    return kept;
}

// Small list operations the day placement uses.
namespace DayBlockLookup {

// One array per run, in run order, of the candidate entries of the run's member ids (ids without an
// entry are skipped; a run may come out empty).
template <class Entry>
std::vector<std::vector<Entry>> runsToCandidates(const std::vector<std::vector<RunComposer::Member>>& runs,
                                                 const std::map<QString, Entry>& candidates)
{
    std::vector<std::vector<Entry>> result;
    result.reserve(runs.size());
    for (const auto& run : runs) {
        std::vector<Entry> entries;
        for (const RunComposer::Member& member : run) {
            if (const auto entry = candidates.find(member.id); entry != candidates.end())
                entries.push_back(entry->second);
        }
        result.push_back(std::move(entries));
    }
    return result;
}

// "MM-dd HH:mm+<whole seconds>" for each interval, with the given formatting of its start.
QStringList slotDescriptions(const std::vector<DateInterval>& intervals, const std::function<QString(platform::Date)>& formatter);

// The elements at the positions, in position order; every position must be in range.
template <class T>
std::vector<T> elements(const std::vector<std::size_t>& positions, const std::vector<T>& of)
{
    std::vector<T> picked;
    picked.reserve(positions.size());
    for (std::size_t position : positions)
        picked.push_back(of.at(position));
    return picked;
}

}  // namespace DayBlockLookup

// Sorting many ids in the order of QString's operator< (UTF-16 code units, a text before any longer one
// it begins), a character position at a time: ids share long beginnings ("task-0001", "task-0002"), and
// a sort comparing whole texts reads those beginnings again on every comparison.
namespace IDTextOrder {

// Positions into `texts` in the texts' order (equal texts in any order among themselves).
std::vector<std::uint32_t> sortedPositions(const std::vector<QStringView>& texts);
// Sorts the list in place.
void sort(QStringList& ids);

}  // namespace IDTextOrder

// The free-slot search of the due-today force-placement.
namespace DueTodayFit {

// The first start at or after `start` where `seconds` overlaps none of `busy` (sorted by start); after
// (intervals + 1) moves without a place, the last start tried.
platform::Date firstFreeStart(platform::Date start, double seconds, const std::vector<DateInterval>& busy);

// Where a force-placed block of `seconds` starts: the forward fit when it ends by the work end, else the
// latest free start that ends by the work end and is not before the floor. None when neither ends by
// `dayEnd` (the end of today's day span): such a block would spill into another day.
std::optional<platform::Date> forceStart(platform::Date candidate, double seconds, platform::Date floor,
                                         platform::Date workEnd, platform::Date dayEnd,
                                         const std::vector<DateInterval>& busy);

}  // namespace DueTodayFit

}  // namespace mirn
