#include "scheduling/SchedulingEngine.h"

#include "calendar/CalendarEventSnapshot.h"
#include "rhythm/EnergyProfileManager.h"
#include "scheduling/BlockPredicates.h"
#include "scheduling/DayOrder.h"
#include "scheduling/DayPlacer.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>

namespace mirn {

namespace {

// Leaves the engine without the learned model and ratios on every way out of a placement.
struct PlacementLearnedStateReset {
    SchedulingEngine& engine;
    ~PlacementLearnedStateReset() { engine.clearLearnedState(); }
};

}  // namespace

std::vector<ScheduledBlockRef> SchedulingEngine::placeDay(const std::vector<platform::CalendarEvent>& events,
                                                          const DayPlacementRequest& request)
{
    std::vector<DayEvent> read;
    read.reserve(events.size());
    for (const platform::CalendarEvent& event : events)
        read.push_back(dayEvent(event));
    return placeDay(read, request);
}

std::vector<ScheduledBlockRef> SchedulingEngine::placeDay(const std::vector<CalendarEventSnapshot>& snapshots,
                                                          const DayPlacementRequest& request)
{
    std::vector<DayEvent> read;
    read.reserve(snapshots.size());
    for (const CalendarEventSnapshot& snapshot : snapshots)
        read.push_back(dayEvent(snapshot));
    return placeDay(read, request);
}

namespace {

// The seconds of work each task holds among `blocks`, those of them done by its due, and its spans.
struct WorkByTask {
    std::map<QString, double> seconds;
    std::map<QString, double> byDue;
    std::map<QString, std::vector<DateInterval>> spans;
};

WorkByTask workByTask(const std::vector<ScheduledBlockRef>& blocks)
{
    WorkByTask work;
    for (const ScheduledBlockRef& block : blocks) {
        if (!isWorkBlock(*block))
            continue;
        work.seconds[block->taskID()] += block->duration();
        if (!block->dueDate || !(block->endTime() > *block->dueDate))
            work.byDue[block->taskID()] += block->duration();
        work.spans[block->taskID()].push_back({block->scheduledTime(), block->endTime()});
    }
    return work;
}

platform::Date earliestStart(const std::vector<DateInterval>& spans)
{
    platform::Date first = platform::Date::distantFuture();
    for (const DateInterval& span : spans)
        first = std::min(first, span.start);
    return first;
}

bool startsEarlier(const std::vector<DateInterval>& laid, const std::vector<DateInterval>& previous)
{
    return earliestStart(laid) < earliestStart(previous);
}

bool overlapsAny(const std::vector<DateInterval>& spans, const std::vector<DateInterval>& others)
{
    return std::any_of(spans.begin(), spans.end(), [&](const DateInterval& span) {
        return std::any_of(others.begin(), others.end(),
                           [&](const DateInterval& other) { return span.start < other.end && other.start < span.end; });
    });
}

// The tasks laid behind another task's sitting in a run.
std::set<QString> ridersOf(const std::vector<ScheduledBlockRef>& blocks)
{
    std::map<QUuid, const ScheduledBlock*> firstOfRun;
    for (const ScheduledBlockRef& block : blocks) {
        if (!block->runID)
            continue;
        const ScheduledBlock*& first = firstOfRun[*block->runID];
        if (!first || block->scheduledTime() < first->scheduledTime())
            first = block.get();
    }
    std::set<QString> riders;
    for (const ScheduledBlockRef& block : blocks) {
        if (block->runID && firstOfRun[*block->runID]->taskID() != block->taskID())
            riders.insert(block->taskID());
    }
    return riders;
}

bool sameSeconds(double a, double b)
{
    return std::abs(a - b) < 1.0;
}

// Whether every task holds at least the seconds in `now` that it held in `before`.
bool noTaskHoldsLess(const std::map<QString, double>& now, const std::map<QString, double>& before)
{
    for (const auto& [id, seconds] : before) {
        const auto found = now.find(id);
        if ((found == now.end() ? 0.0 : found->second) < seconds - 1.0)
            return false;
    }
    return true;
}

double secondsIn(const std::vector<DateInterval>& spans)
{
    double seconds = 0.0;
    for (const DateInterval& span : spans)
        seconds += span.duration();
    return seconds;
}

// What a placement leaves on the engine for its caller besides the blocks.
struct PlacementLists {
    QStringList edge, cap, ceiling, unplaced, overlapDropped;
    std::map<QString, int> granted;

    static PlacementLists of(const SchedulingEngine& engine)
    {
        return {engine.lastDeferredByEdgeIDs, engine.lastDeferredByCapIDs, engine.lastSessionCeilingDeferredIDs,
                engine.lastUnplacedTaskIDs, engine.lastCalendarOverlapDroppedIDs, engine.grantedSessionsConsumedThisWindow};
    }
    void restore(SchedulingEngine& engine) const
    {
        engine.lastDeferredByEdgeIDs = edge;
        engine.lastDeferredByCapIDs = cap;
        engine.lastSessionCeilingDeferredIDs = ceiling;
        engine.lastUnplacedTaskIDs = unplaced;
        engine.lastCalendarOverlapDroppedIDs = overlapDropped;
        engine.grantedSessionsConsumedThisWindow = granted;
    }
    bool operator==(const PlacementLists&) const = default;
};

}  // namespace

std::vector<ScheduledBlockRef> SchedulingEngine::placeDay(const std::vector<DayEvent>& events,
                                                          const DayPlacementRequest& request)
{
    const PlacementLearnedStateReset reset{*this};
    const std::map<QString, int> grantedBefore = grantedSessionsConsumedThisWindow;
    std::vector<ScheduledBlockRef> blocks = DayPlacer(*this, events, request).run();
    if (request.previousSlots.empty())
        return blocks;

    // A task that holds the same seconds on the day as the plan on screen but was laid at other times
    // was pushed off them by another task's slot. Such tasks keep their times and the day is placed
    // again around them; the second placement stands only when the same deferrals are left and no task
    // holds fewer seconds on the day, or by its due, than in the first. A task that gains seconds here
    // (the day's leftover cut another way) only owes its later days less.
    const WorkByTask first = workByTask(blocks);
    const OwedNowWork owed = owedNowWork(blocks, calendar().startOfDay(request.day), calendar());
    DayPlacer::KeptSpans kept;
    bool anyMoved = false;
    for (const auto& [id, previous] : request.previousSlots) {
        const auto seconds = first.seconds.find(id);
        if (seconds == first.seconds.end())
            continue;
        if (!sameSeconds(seconds->second, secondsIn(previous)))
            continue;
        // Times that would put overdue work later, or other work into the time work owed now takes, are not kept.
        if (owed.overdueTaskIDs.contains(id) ? startsEarlier(first.spans.at(id), previous)
                                             : !owed.taskIDs.contains(id) && overlapsAny(previous, owed.spans))
            continue;
        std::vector<DateInterval> spans = previous;
        std::vector<DateInterval> laid = first.spans.at(id);
        const auto byStart = [](const DateInterval& a, const DateInterval& b) { return a.start < b.start; };
        std::sort(spans.begin(), spans.end(), byStart);
        std::sort(laid.begin(), laid.end(), byStart);
        anyMoved = anyMoved || spans != laid;
        kept.emplace(id, std::move(spans));
    }
    if (!anyMoved)
        return blocks;

    const PlacementLists firstLists = PlacementLists::of(*this);
    grantedSessionsConsumedThisWindow = grantedBefore;
    // Runs are composed of the riders the first placement had, less those that keep times of their own.
    const std::set<QString> riders = ridersOf(blocks);
    std::vector<ScheduledBlockRef> keeping = DayPlacer(*this, events, request, &kept, &riders).run();
    // Nor does it stand where it lays more work ahead of work owed now than the first did.
    const platform::Date dayStart = calendar().startOfDay(request.day);
    if (const WorkByTask second = workByTask(keeping); PlacementLists::of(*this) == firstLists &&
        noTaskHoldsLess(second.seconds, first.seconds) && noTaskHoldsLess(second.byDue, first.byDue) &&
        !(secondsAheadOfOwedNow(keeping, dayStart, calendar()) > secondsAheadOfOwedNow(blocks, dayStart, calendar())))
        return keeping;
    firstLists.restore(*this);
    return blocks;
}

// ---- The frame of one placement

DayPlacer::DayPlacer(SchedulingEngine& engine, const std::vector<SchedulingEngine::DayEvent>& events,
                     const DayPlacementRequest& request, const KeptSpans* kept, const std::set<QString>* riders)
    : kept_(kept && !kept->empty() ? kept : nullptr), keptRiders_(kept_ ? riders : nullptr), engine_(engine),
      events_(events), request_(request),
      memo_(request.memo ? request.memo : makeDayPlacementMemo()), placement_(++memo_->placements)
{
    seen_.memo = memo_.get();
}

const platform::Logger& DayPlacer::log()
{
    static const platform::Logger instance(QStringLiteral("Scheduling"));
    return instance;
}

DayPlacer::TimeInterval DayPlacer::minimumPiece(double load)
{
    if (load >= 0.7)
        return 2700.0;
    return load >= 0.3 ? 1500.0 : 900.0;
}

DayPlacer::TimeInterval DayPlacer::breakLength(double load)
{
    if (load >= 0.7)
        return 1200.0;
    return load >= 0.4 ? 720.0 : 240.0;
}

double DayPlacer::value(const std::map<QString, double>& map, const QString& id)
{
    const auto found = map.find(id);
    return found == map.end() ? 0.0 : found->second;
}

void DayPlacer::readEstimate(const UnifiedTask& task, TaskFacts& facts)
{
    facts.setEstimate(engine_.estimatedSeconds(*task.reminder(), task.meta().get()));
}

void DayPlacer::readPlanned(const UnifiedTask& task, TaskFacts& facts)
{
    facts.setPlanned(engine_.plannedDuration(*task.reminder(), task.meta().get()));
}

SchedulingEngine::DayFreePacing DayPlacer::pacingOf(const UnifiedTask& task, TaskFacts& facts)
{
    SchedulingEngine::DayFreePacing figures;
    if (!facts.pacingAsked()) {
        figures = engine_.dayFreePacing(*task.reminder(), task.meta().get(), model_);
        facts.setPacing({figures.total, figures.adjusted, figures.load, figures.completed, figures.sessionsDone},
                        figures.hasCapDay, figures.learned.has_value());
        if (figures.learned)
            memo_->learnedPacing.insert_or_assign(&facts, *figures.learned);
        return figures;
    }
    figures.total = facts.pacing.total;
    figures.adjusted = facts.pacing.adjusted;
    figures.load = facts.pacing.load;
    figures.hasCapDay = facts.pacingHasCapDay();
    figures.sessionsDone = facts.pacing.sessionsDone;
    figures.completed = facts.pacing.completed;
    if (facts.pacingLearned())
        figures.learned = memo_->learnedPacing.at(&facts);
    return figures;
}

const WeeklyPacingEngine::PacingRunway* DayPlacer::lookUpRunway(std::uint32_t number, const QString& id)
{
    // Ids numbered after the index was made are looked up in the runways.
    if (!runwayAt_)
        runwayAt_ = &memo_->runways.of(request_.pacingRunways, memo_->idTexts,
                                       [&](const QString& key) { return memo_->numberOf(key); });
    if (number < runwayAt_->size())
        return (*runwayAt_)[number];
    const auto found = request_.pacingRunways.find(id);
    return found == request_.pacingRunways.end() ? nullptr : &found->second;
}

double DayPlacer::lookUpWindowSeconds(std::uint32_t number, const QString& id)
{
    const auto& numbers = memo_->idNumbers;
    if (!windowSecondsAt_) {
        windowSecondsAt_.emplace(numbers.size(), nullptr);
        for (const auto& [entryID, seconds] : windowSeconds_) {
            const std::uint32_t* numbered = memo_->numberOf(entryID);
            if (numbered && *numbered < windowSecondsAt_->size())
                (*windowSecondsAt_)[*numbered] = &seconds;
        }
        windowSecondsSeenBlocks_ = placed_.size();
    }
    std::vector<const double*>& at = *windowSecondsAt_;
    for (; windowSecondsSeenBlocks_ < placed_.size(); ++windowSecondsSeenBlocks_) {
        const QString& blockID = placed_[windowSecondsSeenBlocks_]->taskID();
        const std::uint32_t* numbered = memo_->numberOf(blockID);
        if (!numbered || *numbered >= at.size() || at[*numbered])
            continue;
        if (const auto entry = windowSeconds_.find(blockID); entry != windowSeconds_.end())
            at[*numbered] = &entry->second;
    }
    if (number >= at.size())
        return value(windowSeconds_, id);
    return at[number] ? *at[number] : 0.0;
}

bool DayPlacer::NumberedIDSet::lookUp(const DayPlacementMemo& memo, std::uint32_t number, const QString& id)
{
    if (ids_.empty())
        return false;
    if (!at_) {
        // The request does not change while the day is placed; ids numbered after this are looked up.
        at_.emplace(memo.idNumbers.size(), false);
        for (const QString& listed : ids_) {
            if (const std::uint32_t* numbered = memo.numberOf(listed); numbered && *numbered < at_->size())
                (*at_)[*numbered] = true;
        }
    }
    if (number < at_->size())
        return (*at_)[number];
    return ids_.contains(id);
}

std::shared_ptr<DayPlacementMemo> makeDayPlacementMemo()
{
    return std::make_shared<DayPlacementMemo>();
}

void DayPlacer::readRecord(const TaskMeta* meta, TaskFacts& facts)
{
    TaskFacts::Record& record = facts.record;
    record.read = true;
    record.load = SchedulingEngine::clampedLoad(meta);
    if (meta) {
        record.novel = isNovel(meta);
        record.pinnedTime = meta->pinnedTime().has_value();
        record.fixedInTime = record.pinnedTime || meta->lockedStartTime();
        record.category = meta->taskCategoryRaw();
        record.mayCap = meta->todayEffortCapDay() && meta->todayEffortCapSeconds();
        record.completed = meta->portionCompletedSeconds();
        record.extraSessions = meta->extraSessionsRemaining();
    }
}

double DayPlacer::effortCapLeft(const platform::Reminder& reminder, const TaskMeta* meta, TaskFacts& facts)
{
    // Without both cap fields the record caps no day.
    if (!recordOf(meta, facts).mayCap)
        return std::numeric_limits<double>::infinity();
    return engine_.remainingEffortCap(reminder, meta, day_, daySeconds_);
}

DayPlacer::TaskFacts& DayPlacer::factsOf(const UnifiedTask& task)
{
    const DayPlacementMemo::Key key{task.reminder().get(), task.meta().get()};
    auto entry = memo_->facts.find(key);
    if (entry == memo_->facts.end()) {
        TaskFacts facts;
        facts.due = engine_.dueDate(*task.reminder());
        facts.reminder = task.reminder();
        const auto number = static_cast<std::uint32_t>(memo_->idNumbers.size());
        const auto [numbered, fresh] = memo_->idNumbers.try_emplace(task.id(), number);
        facts.idNumber = numbered->second;
        // Only texts with an owned buffer: a raw text's memory may be reused under other text.
        const QString& text = numbered->first;
        if (fresh)
            memo_->idTexts.push_back(&text);
        if (fresh && text.data_ptr().isMutable())
            memo_->numberByText.emplace(text.constData(), DayPlacementMemo::NumberedText{numbered->second, text.size()});
        entry = memo_->facts.emplace(key, std::move(facts)).first;
    }
    return entry->second;
}

DayPlacer::Date DayPlacer::dueDayOf(TaskFacts& facts)
{
    if (!facts.dueDayStart)
        facts.dueDayStart = calendar_.startOfDay(*facts.due);
    return *facts.dueDayStart;
}

DayPlacer::DueDistance DayPlacer::lookUpDueDistance(const Date& due)
{
    const double key = due.timeIntervalSinceReferenceDate();
    if (!std::isfinite(key))
        return {engine_.daysUntilDue(due, day_), engine_.deadlineUrgency(due, day_)};
    if (key == lastDueAsked_)
        return lastDueDistance_;
    auto found = dueDistances_.find(key);
    if (found == dueDistances_.end())
        found = dueDistances_.emplace(key, DueDistance{engine_.daysUntilDue(due, day_), engine_.deadlineUrgency(due, day_)}).first;
    lastDueAsked_ = key;
    lastDueDistance_ = found->second;
    return found->second;
}

std::optional<DateInterval> DayPlacer::workWindowOfDue(const Date& due)
{
    const double key = due.timeIntervalSinceReferenceDate();
    if (!std::isfinite(key))
        return request_.preferences.workWindow(due, calendar_);
    auto found = dueWorkWindows_.find(key);
    if (found == dueWorkWindows_.end())
        found = dueWorkWindows_.emplace(key, request_.preferences.workWindow(due, calendar_)).first;
    return found->second;
}

void DayPlacer::readAnchor(const UnifiedTask& task, TaskFacts& facts)
{
    if (!facts.dayFreeAnchorAsked())
        facts.setDayFreeAnchor(engine_.dayFreeTaskAnchor(task));
    // On a day the anchor is the day-free one or none. A done-by anchor holds on its due's day only,
    // which is worked out once per composition rather than both days' wall times on every day.
    const std::optional<TaskAnchor>& anchor = facts.dayFreeAnchor;
    if (anchor && anchor->contract == TaskAnchor::TimeContract::doneBy && facts.due && facts.due->isFinite())
        facts.setAnchorOnDay(day_, dueDayOf(facts) == day_);
    else
        facts.setAnchorOnDay(day_, engine_.anchorOnDay(anchor, facts.due, day_).has_value());
}

void DayPlacer::indexAllotments()
{
    AllotmentIndex& index = allotmentIndex_;
    index.built = true;
    const std::size_t entries = request_.horizonPortions.size() + request_.reservedSeconds.size();
    index.used = entries <= 4 * request_.tasks.size() + 64;
    if (!index.used)
        return;
    index.numbered = memo_->idTexts.size();
    const auto numberOf = [&](const QString& key) { return memo_->numberOf(key); };
    index.horizonDays = request_.horizonPortions.empty()
        ? nullptr
        : &memo_->horizonDays.of(request_.horizonPortions, memo_->idTexts, numberOf);
    // The reservations are many and a day asks after some of them: each is looked up on the day when asked.
    index.reservedDays = request_.reservedSeconds.empty()
        ? nullptr
        : &memo_->reservedDays.of(request_.reservedSeconds, memo_->idTexts, numberOf);
}

bool DayPlacer::hasHorizonEntry(const TaskFacts& facts, const QString& id)
{
    if (request_.horizonPortions.empty())
        return false;
    if (!allotmentIndex_.built)
        indexAllotments();
    if (allotmentIndex_.used && facts.idNumber < allotmentIndex_.numbered)
        return (*allotmentIndex_.horizonDays)[facts.idNumber] != nullptr;
    return request_.horizonPortions.count(id) != 0;
}

void DayPlacer::readAllotments(const UnifiedTask& task, TaskFacts& facts)
{
    if (facts.allotmentsIn != placement_ && !allotmentIndex_.built)
        indexAllotments();
    if (facts.allotmentsIn != placement_ && allotmentIndex_.used && facts.idNumber < allotmentIndex_.numbered) {
        const auto onDay = [&](const std::vector<const std::map<Date, double>*>* byNumber) -> std::optional<double> {
            const std::map<Date, double>* days = byNumber ? (*byNumber)[facts.idNumber] : nullptr;
            if (!days)
                return std::nullopt;
            const auto value = days->find(day_);
            return value == days->end() ? std::nullopt : std::optional<double>(value->second);
        };
        facts.setAllotments(onDay(allotmentIndex_.horizonDays), onDay(allotmentIndex_.reservedDays));
        facts.allotmentsIn = placement_;
    }
    if (facts.allotmentsIn != placement_) {
        const auto onDay = [&](const SchedulingEngine::DayAllotments& map) -> std::optional<double> {
            if (map.empty())
                return std::nullopt;
            const auto entry = map.find(task.reminder()->calendarItemIdentifier);
            if (entry == map.end())
                return std::nullopt;
            const auto value = entry->second.find(day_);
            return value == entry->second.end() ? std::nullopt : std::optional<double>(value->second);
        };
        facts.setAllotments(onDay(request_.horizonPortions), onDay(request_.reservedSeconds));
        facts.allotmentsIn = placement_;
    }
}

bool DayPlacer::allottedToDay(const UnifiedTask& task, TaskFacts& facts)
{
    if (!horizonMode_)
        return true;
    // SchedulingEngine::isAllottedToDay over the entries looked up once: either allotment above 0.
    const TaskFacts& allotted = allotmentsOf(task, facts);
    return allotted.horizonOnDay().value_or(0.0) > 0.0 || allotted.reservedOnDay().value_or(0.0) > 0.0;
}

QString DayPlacer::titleOf(const platform::Reminder& reminder) const
{
    return reminder.title.isEmpty() ? reminder.calendarItemIdentifier : reminder.title;
}

void DayPlacer::defer(QStringList& list, const char* format, const TaskPass& pass)
{
    list.append(pass.id);
    if (otherDeferrals_.name())
        log().notice(format, titleOf(*pass.reminder), pass.id);
}

void DayPlacer::recordUnplaced(const TaskPass& pass)
{
    engine_.lastUnplacedTaskIDs.append(pass.id);
    if (!unplacedLines_.name())
        return;
    log().notice("unplaced(no-slot): '%{private}s' id=%{public}s need=%{public}s urgent=%{bool,public}d",
                 titleOf(*pass.reminder), pass.id, SchedulingEngine::minutesText(pass.seconds), pass.urgent);
}

std::optional<SchedulingEngine::ScoredSlot> DayPlacer::requestSlot(const TaskPass& pass, TimeInterval seconds)
{
    // On a full day most requests are turned down: when no gap holds the piece, neither does the previous
    // plan's time (it must lie in a gap) nor the time around the day's other work (cut from the gaps), so
    // every search below finds nothing. Only time held for kept work could still take it.
    if (withheld_.empty() && noGapHolds(seconds))
        return std::nullopt;
    SchedulingEngine::SlotRequest slot;
    slot.reminder = pass.reminder;
    slot.meta = pass.meta;
    slot.category = pass.category;
    slot.previousCategory = lastCategory_;
    slot.seconds = seconds;
    slot.load = pass.load;
    slot.startOffset = 0.0;
    slot.latenessAllowance = pass.queuedSeconds;
    slot.edge = edge_;
    slot.anchor = pass.anchor;
    slot.dayDip = dayDip_;
    slot.earliestFirst = pass.overdue || pass.dueToday || pass.projectSitting;
    slot.overdue = pass.overdue;
    slot.preferences = &request_.preferences;
    // The previous plan's time for the piece, scored as the only candidate; where scoring turns it down
    // (a done-by anchor) the search goes on over the day's gaps.
    // Overdue work keeps it only where it is still the earliest good start: a path that laid it later
    // is mended here, not carried forward.
    if (const std::optional<Date> start = previousStart(pass, seconds); start && !(pass.overdue && earlierStartThan(slot, *start))) {
        slot.intervals = {{*start, *start + seconds}};
        if (std::optional<SchedulingEngine::ScoredSlot> kept = engine_.scoreSlots(slot); kept && kept->start == *start)
            return kept;
    }
    // Work the previous plan did not have on this day first looks around the times it gave the day's other
    // work, so that a newcomer does not push the rest of the day along; none after its deadline.
    if (!request_.previousSlots.empty() && !previousSlotsOf(pass)) {
        // Worked out again only when the free time changed since the last ask; where no previous time
        // lies in it, the search below is the same one.
        if (aroundFor_ != free_) {
            aroundFor_ = free_;
            around_ = free_;
            for (const auto& [id, previous] : request_.previousSlots) {
                for (const DateInterval& taken : previous)
                    SchedulingEngine::removeOccupied(taken.start, taken.duration(), around_);
            }
        }
        if (around_ != free_) {
            slot.intervals = around_;
            const Date deadline = pass.due ? deadlineOf(*pass.task, *pass.due) : Date::distantFuture();
            if (std::optional<SchedulingEngine::ScoredSlot> around = engine_.scoreSlots(slot);
                around && !(around->start + seconds > deadline))
                return around;
        }
    }
    slot.intervals = free_;
    std::optional<SchedulingEngine::ScoredSlot> found = engine_.scoreSlots(slot);
    if (found || withheld_.empty())
        return found;
    // Room held for another task is taken rather than going without: the placement must not lose work.
    std::vector<DateInterval> all = free_;
    for (const auto& [owner, spans] : withheld_)
        all.insert(all.end(), spans.begin(), spans.end());
    slot.intervals = SchedulingEngine::joinedIntervals(std::move(all));
    found = engine_.scoreSlots(slot);
    if (!found)
        return found;
    const DateInterval taken{found->start, found->start + seconds};
    std::vector<QString> owners;
    for (const auto& [owner, spans] : withheld_) {
        if (std::any_of(spans.begin(), spans.end(), [&](const DateInterval& span) {
                return span.start < taken.end && taken.start < span.end;
            }))
            owners.push_back(owner);
    }
    for (const QString& owner : owners)
        giveBackKept(owner);
    return found;
}

void DayPlacer::withholdKeptSpans()
{
    for (const auto& [owner, spans] : *kept_)
        withhold(owner, spans);
}

void DayPlacer::withhold(const QString& owner, const std::vector<DateInterval>& spans)
{
    std::vector<DateInterval> held;
    std::vector<DateInterval> rest;
    for (const DateInterval& gap : free_) {
        // Cut exactly: the short pieces either side come back whole with the span.
        std::vector<DateInterval> pieces{gap};
        for (const DateInterval& span : spans) {
            std::vector<DateInterval> next;
            for (const DateInterval& piece : pieces) {
                const Date start = std::max(piece.start, span.start);
                const Date end = std::min(piece.end, span.end);
                if (!(start < end)) {
                    next.push_back(piece);
                    continue;
                }
                held.push_back({start, end});
                if (piece.start < start)
                    next.push_back({piece.start, start});
                if (end < piece.end)
                    next.push_back({end, piece.end});
            }
            pieces = std::move(next);
        }
        rest.insert(rest.end(), pieces.begin(), pieces.end());
    }
    if (held.empty())
        return;
    free_ = std::move(rest);
    withheld_.emplace(owner, std::move(held));
}

void DayPlacer::giveBack(const std::vector<DateInterval>& spans)
{
    free_.insert(free_.end(), spans.begin(), spans.end());
    free_ = SchedulingEngine::joinedIntervals(std::move(free_));
}

void DayPlacer::giveBackKept(const QString& id)
{
    const auto entry = withheld_.find(id);
    if (entry == withheld_.end())
        return;
    const std::vector<DateInterval> spans = std::move(entry->second);
    withheld_.erase(entry);
    giveBack(spans);
}

void DayPlacer::giveBackKeptNotWaiting()
{
    if (withheld_.empty())
        return;
    std::set<QString> waiting;
    for (const std::size_t position : lastChanceDeferred_)
        waiting.insert(workList_[position].task.id());
    std::vector<DateInterval> spans;
    for (auto entry = withheld_.begin(); entry != withheld_.end();) {
        if (waiting.contains(entry->first)) {
            ++entry;
            continue;
        }
        spans.insert(spans.end(), entry->second.begin(), entry->second.end());
        entry = withheld_.erase(entry);
    }
    if (!spans.empty())
        giveBack(spans);
}

void DayPlacer::giveBackAllKept()
{
    std::vector<DateInterval> spans;
    for (const auto& [owner, held] : withheld_)
        spans.insert(spans.end(), held.begin(), held.end());
    withheld_.clear();
    if (!spans.empty())
        giveBack(spans);
}

bool DayPlacer::earlierStartThan(SchedulingEngine::SlotRequest slot, Date start) const
{
    // Within one step of the grid the kept time stands: moving it would gain nothing.
    constexpr TimeInterval kGridStep = 300.0;
    slot.intervals = free_;
    const std::optional<SchedulingEngine::ScoredSlot> earliest = engine_.scoreSlots(slot);
    return earliest && earliest->start + kGridStep < start;
}

std::optional<platform::Date> DayPlacer::previousStart(const TaskPass& pass, TimeInterval seconds) const
{
    const std::vector<DateInterval>* previous = previousSlotsOf(pass);
    if (!previous)
        return std::nullopt;
    const Date deadline = pass.due ? deadlineOf(*pass.task, *pass.due) : Date::distantFuture();
    // The whole of the pass keeps the time of its first piece: a run's riders and the later sittings are
    // laid behind it as before.
    const bool whole = std::abs(seconds - pass.span) < 1.0;
    const auto sameLength = [&](TimeInterval length) {
        if (std::abs(length - seconds) < 1.0)
            return true;
        return whole && (std::abs(length - pass.seconds) < 1.0 ||
                         (pass.sittings.size() > 1 && std::abs(length - pass.sittings.front()) < 1.0));
    };
    for (const DateInterval& span : *previous) {
        if (!sameLength(span.duration()))
            continue;
        if (span.start + seconds > deadline)
            continue;
        if (SchedulingEngine::fitsInFreeTime(span.start, free_, seconds))
            return span.start;
    }
    return std::nullopt;
}

const std::vector<DateInterval>* DayPlacer::previousSlotsOf(const TaskPass& pass) const
{
    const std::map<QString, std::vector<DateInterval>>& byID = request_.previousSlots;
    if (byID.empty())
        return nullptr;
    // A pass without its facts has no number to go by.
    if (pass.facts) {
        if (!previousAt_) {
            previousAt_.emplace(memo_->idNumbers.size(), nullptr);
            for (const auto& [id, spans] : byID) {
                if (const std::uint32_t* number = memo_->numberOf(id); number && *number < previousAt_->size())
                    (*previousAt_)[*number] = &spans;
            }
        }
        // Ids numbered after the index was made are looked up in the map.
        if (pass.idNumber < previousAt_->size())
            return (*previousAt_)[pass.idNumber];
    }
    const auto entry = byID.find(pass.id);
    return entry == byID.end() ? nullptr : &entry->second;
}

std::vector<ScheduledBlockRef> DayPlacer::run()
{
    openFrame();
    placeFixedTasks();
    // Every task the window has numbered so far has its title read on some day.
    engine_.expectTitles(memo_->idNumbers.size());
    buildWorkOrder();
    if (kept_)
        withholdKeptSpans();
    for (std::size_t position = 0; position < workList_.size(); ++position)
        placeTask(position);
    giveBackKeptNotWaiting();
    giveLastChances();
    giveBackAllKept();
    placeDueWorkInShortGaps();
    if (budgetDeferrals_.folded > 0)
        log().notice("defer(budget): %{public}ld more tasks over the day's budget", budgetDeferrals_.folded);
    if (otherDeferrals_.folded > 0)
        log().notice("defer: %{public}ld more tasks deferred by the edge or a cap", otherDeferrals_.folded);
    if (dissolvedRuns_.folded > 0)
        log().notice("run(dissolved): %{public}ld more runs dissolved", dissolvedRuns_.folded);
    if (unplacedLines_.folded > 0)
        log().notice("unplaced(no-slot): %{public}ld more tasks without a slot", unplacedLines_.folded);
    return closeDay();
}

// Dated work in its last days that the budget deferred takes what the day has left after the rest, so
// the budget holds for everything else and the day's other blocks stay where they are.
void DayPlacer::giveLastChances()
{
    lastChance_ = true;
    // The leftover goes first to the tasks the plan on screen had on the day, so that work new to the day's
    // leftover does not take the time they hold there.
    if (!request_.previousSlots.empty())
        std::stable_partition(lastChanceDeferred_.begin(), lastChanceDeferred_.end(),
                              [&](std::size_t position) { return request_.previousSlots.contains(workList_[position].task.id()); });
    if (lastChanceDeferred_.empty())
        return;
    // A task placed now leaves the budget's deferrals (its first listing there); one still without
    // room stays deferred, and whatever its second try listed is dropped. The placement only ever
    // appends to these lists, so a try is undone by cutting them back, and the listings taken out
    // are taken out together at the end rather than one scan of the list per task.
    QStringList& capDeferred = engine_.lastDeferredByCapIDs;
    QStringList& unplaced = engine_.lastUnplacedTaskIDs;
    // The listings per id, counted when a task first finds room: most days none does.
    std::optional<std::unordered_map<QString, qsizetype>> listed;
    std::unordered_map<QString, qsizetype> takenOut;
    for (const std::size_t position : lastChanceDeferred_) {
        const QString id = workList_[position].task.id();
        const qsizetype capCount = capDeferred.size();
        const qsizetype unplacedCount = unplaced.size();
        // The day's entry of the task, kept across the try (entries are never taken out): a task with
        // none before that still has none after laid nothing, and most tries lay nothing.
        const auto dayEntry = daySeconds_.find(id);
        const double before = dayEntry == daySeconds_.end() ? 0.0 : dayEntry->second;
        const std::size_t entries = daySeconds_.size();
        placeTask(position);
        const double after = dayEntry != daySeconds_.end() ? dayEntry->second
                             : daySeconds_.size() == entries ? 0.0
                                                             : value(daySeconds_, id);
        // Still no room: it stays deferred by the budget, as the first pass told it.
        if (!(after > before)) {
            capDeferred.resize(capCount);
            unplaced.resize(unplacedCount);
            continue;
        }
        if (!listed) {
            // Every try before this one was cut back: the list is the first pass's up to here.
            listed.emplace();
            listed->reserve(std::size_t(capCount));
            for (qsizetype i = 0; i < capCount; ++i)
                ++(*listed)[capDeferred[i]];
        }
        if (const auto entry = listed->find(id); entry != listed->end() && entry->second > 0) {
            --entry->second;
            ++takenOut[id];
        }
        for (qsizetype i = capCount; i < capDeferred.size(); ++i)
            ++(*listed)[capDeferred[i]];
    }
    if (!takenOut.empty())
        takeOutOfCapDeferred(std::move(takenOut));
}

// Takes the listings counted in `takenOut` (the first ones of each id) out of the cap's deferrals.
void DayPlacer::takeOutOfCapDeferred(std::unordered_map<QString, qsizetype> takenOut)
{
    QStringList& capDeferred = engine_.lastDeferredByCapIDs;
    QStringList kept;
    kept.reserve(capDeferred.size());
    for (const QString& id : std::as_const(capDeferred)) {
        const auto entry = takenOut.find(id);
        if (entry != takenOut.end() && entry->second > 0)
            --entry->second;
        else
            kept.append(id);
    }
    capDeferred = std::move(kept);
}

void DayPlacer::openFrame()
{
    engine_.learnedDurations = request_.learnedDurations;
    engine_.learnedAppliedRatios.clear();
    engine_.learnedAppliedSource.clear();
    model_ = engine_.learnedDurations ? &*engine_.learnedDurations : nullptr;
    // Estimates worked out under other learned durations are worked out again.
    if (!memo_->durations || *memo_->durations != engine_.learnedDurations) {
        if (memo_->durations) {
            for (auto& [key, facts] : memo_->facts)
                facts.forgetDurations();
            memo_->learnedPacing.clear();
        }
        memo_->durations = engine_.learnedDurations;
    }
    calendar_ = engine_.calendar();
    // What the memo holds was worked out with its calendar: under another one every task starts over.
    if (memo_->calendar != calendar_) {
        // Placement numbers go on counting: facts asked later must not pass for this placement's.
        const std::uint64_t placements = memo_->placements;
        *memo_ = DayPlacementMemo{};
        memo_->placements = placements;
        memo_->calendar = calendar_;
    }
    day_ = calendar_.startOfDay(request_.day);
    edge_ = engine_.daylightEdge(day_, request_.preferences, calendar_);
    engine_.lastDeferredByEdgeIDs.clear();
    engine_.lastDeferredByCapIDs.clear();
    engine_.lastSessionCeilingDeferredIDs.clear();
    engine_.lastUnplacedTaskIDs.clear();
    engine_.lastCalendarOverlapDroppedIDs.clear();

    eventIntervals_ = SchedulingEngine::busyIntervals(events_);
    busy_ = eventIntervals_;
    busy_.insert(busy_.end(), request_.extraBusyIntervals.begin(), request_.extraBusyIntervals.end());
    free_ = engine_.placeableIntervals(day_, busy_, request_.preferences);

    const DateInterval dip = EnergyProfileManager::afternoonDipWindow(day_, calendar_);
    const std::vector<Date> openStarts =
        SchedulingEngine::intervalStarts(engine_.placeableIntervals(day_, {}, request_.preferences));
    const auto earliest = std::min_element(openStarts.begin(), openStarts.end());
    dayDip_ = earliest != openStarts.end() && engine_.isInAfternoonDip(*earliest);
    for (const SchedulingEngine::DayEvent& event : SchedulingEngine::timedEvents(events_))
        dayDip_ = dayDip_ || SchedulingEngine::eventEndsNearWindow(event, dip);

    freeMinutes_ = SchedulingEngine::intervalMinutes(free_);
    windowSeconds_ = request_.windowSecondsByTask;
    horizonMode_ = request_.horizonMode.value_or(!request_.horizonPortions.empty() || !request_.reservedSeconds.empty());
}

void DayPlacer::placeTask(std::size_t position)
{
    const Flagged& entry = workList_[position];
    TaskPass pass(entry.task.id());
    pass.entry = &entry;
    pass.position = position;
    pass.task = &entry.task;
    pass.reminder = entry.task.reminder().get();
    pass.meta = entry.task.meta().get();
    pass.mustDo = entry.flag;
    std::vector<DateInterval> heldForTask;
    if (!withheld_.empty()) {
        if (const auto held = withheld_.find(pass.id); held != withheld_.end())
            heldForTask = held->second;
        giveBackKept(pass.id);
    }
    if (handled_.count(pass.id))
        return;
    TaskFacts& facts = *workFacts_[position];
    pass.facts = &facts;
    pass.idNumber = facts.idNumber;
    seen_.insert(facts.idNumber);
    pass.load = recordOf(pass.meta, facts).load;
    pass.anchor = anchorOf(entry.task, facts);
    pass.due = facts.due;
    if (pass.due) {
        const DueDistance distance = dueDistance(*pass.due);
        pass.daysUntilDue = distance.days;
        pass.deadlineUrgency = distance.urgency;
    }

    const std::size_t lastChances = lastChanceDeferred_.size();
    if (!decideAmount(pass) || !admitByCaps(pass) || !admitByBudget(pass)) {
        // Deferred to a last chance after the rest of the day: its time stays held for it till then.
        if (!heldForTask.empty() && lastChanceDeferred_.size() != lastChances)
            withhold(pass.id, heldForTask);
        return;
    }
    // A task the plan on screen had on the day takes no more of the leftover than it had there, so the rest
    // stays with the tasks that had it; what it owes beyond that goes to its later days.
    if (lastChance_ && !request_.previousSlots.empty()) {
        if (const auto previous = request_.previousSlots.find(pass.id); previous != request_.previousSlots.end()) {
            if (const double had = secondsIn(previous->second); had > 0.0)
                pass.seconds = std::min(pass.seconds, had);
        }
    }
    const TimeInterval admitted = pass.seconds;
    const qsizetype unplacedBefore = engine_.lastUnplacedTaskIDs.size();
    prepareRequest(pass, position);
    if (!pass.heldAtPin) {
        chooseSlot(pass);
        if (!pass.slot)
            return;
    }
    if (!checkHeldSlot(pass))
        return;
    layTask(pass);
    if (cutsIntoSittings(pass))
        layRestInOtherGaps(pass, admitted - pass.seconds, unplacedBefore);
}

}  // namespace mirn
