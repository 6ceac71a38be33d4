#include "scheduling/BlockPredicates.h"
#include "scheduling/DayPlacer.h"

#include "rhythm/FatigueTracker.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace mirn {

// A task due soon under damage control that found no slot for its whole amount: lay what the day still
// allows in fragments, earliest first, never before the anchor's hard floor.
bool DayPlacer::placeEmergencyFragments(TaskPass& pass)
{
    const platform::Reminder& reminder = *pass.reminder;
    const TaskMeta* meta = pass.meta;
    const double load = pass.load;

    double remaining = std::min({pass.seconds, engine_.remainingEffortCap(reminder, meta, day_, daySeconds_),
                                 SchedulingEngine::ceilingHeadroom(request_.dailyCeilingSeconds,
                                                                   request_.secondsAlreadyUsed, placedMinutes_)});
    if (!(remaining >= 900.0))
        return false;
    // Every fragment takes at least a quarter hour of one gap: a full day, with no gap that long, has none.
    if (std::none_of(free_.begin(), free_.end(), [](const DateInterval& gap) { return gap.duration() >= 900.0; }))
        return false;

    std::optional<Date> earliestStart;
    if (pass.anchor && pass.anchor->hasHardFloor)
        earliestStart = day_ + double(pass.anchor->clockMinutes - pass.anchor->earlyToleranceMin) * 60.0;
    const TimeInterval minimumFragment = shortGapPass_ ? 900.0 : std::max(900.0, minimumPiece(load));
    const TimeInterval longestFragment = SchedulingEngine::longestSitting(load);
    const TimeInterval pause = breakLength(load);

    const std::optional<QString> source = meta ? meta->durationSource() : std::nullopt;
    const bool estimated = !source || source->isEmpty() || *source == QStringLiteral("keyword") ||
                           *source == QStringLiteral("default");

    // Work due at a time of this day is laid before that time first; only what cannot fit there goes
    // after it (and is reported as late by the window).
    std::optional<Date> dueBy;
    if (pass.anchor && pass.anchor->contract == TaskAnchor::TimeContract::doneBy && pass.due && *pass.due > day_ &&
        engine_.calendar().startOfDay(*pass.due) == day_)
        dueBy = pass.due;
    // Work due by the end of the day leaves the room before a time of this day to the work still waiting
    // that is due at that time: its fragments go latest first while such work waits.
    bool timedWorkWaits = false;
    if (!dueBy && pass.dueToday) {
        // The work list is fixed for the day: find its work due at a time of this day once, not per pass.
        if (!timedDueTodayPositions_) {
            timedDueTodayPositions_.emplace();
            for (std::size_t position = 0; position < workList_.size(); ++position) {
                TaskFacts& facts = *workFacts_[position];
                const std::optional<Date>& due = facts.due;
                const auto& written = workList_[position].task.reminder()->dueDateComponents;
                if (due && *due > day_ && written && written->components.hour.has_value() && dueDayOf(facts) == day_)
                    timedDueTodayPositions_->push_back(position);
            }
        }
        const auto& positions = *timedDueTodayPositions_;
        for (auto later = std::upper_bound(positions.begin(), positions.end(), pass.position);
             later != positions.end() && !timedWorkWaits; ++later)
            timedWorkWaits = !handled_.count(workList_[*later].task.id());
    }
    const auto earliestRoom = [&](const std::optional<Date>& limit) {
        std::optional<DateInterval> found;
        for (const DateInterval& interval : free_) {
            DateInterval usable = interval;
            if (limit)
                usable.end = std::min(usable.end, *limit);
            if (!(usable.end > usable.start) || !SchedulingEngine::hasRoom(usable, earliestStart, remaining, minimumFragment))
                continue;
            if (!found || (timedWorkWaits ? usable.start > found->start : usable.start < found->start))
                found = usable;
        }
        return found;
    };

    bool laidAny = false;
    while (remaining >= 900.0) {
        std::optional<DateInterval> chosen = dueBy ? earliestRoom(dueBy) : std::nullopt;
        if (!chosen && shortGapPass_)
            chosen = earliestRoom(shortGapLimit_);
        else if (!chosen)
            chosen = earliestRoom(std::nullopt);
        if (!chosen)
            break;
        const Date start = earliestStart ? std::max(chosen->start, *earliestStart) : chosen->start;
        const TimeInterval usable = chosen->end - start;
        TimeInterval length = std::min(remaining, usable);
        if (request_.splitsIntoSittings && length > longestFragment + 60.0 &&
            usable >= longestFragment + pause + 900.0)
            length = longestFragment;

        // A rest shorter than a fragment would be lost: this piece leaves a whole one when another gap
        // can take it.
        const TimeInterval rest = remaining - length;
        if (rest > 0.0 && rest < 900.0 && length - (900.0 - rest) >= minimumFragment &&
            std::any_of(free_.begin(), free_.end(), [&](const DateInterval& interval) {
                return interval.start != chosen->start && SchedulingEngine::hasRoom(interval, earliestStart, 900.0, 900.0);
            }))
            length = remaining - 900.0;

        if (earliestStart)
            log().info("anchored-frag: anchor=%{public}ldm placed=%{public}ldm", qint64(pass.anchor->clockMinutes),
                       qint64(std::trunc((start - day_) / 60.0)));
        SchedulingEngine::removeOccupied(start, length, free_);

        const Date end = start + length;
        ScheduledBlockRef block = ScheduledBlock::make(pass.id, start, SchedulingState::suggested, length, 100.0,
                                                       QStringLiteral("emergency-fragment"));
        block->cognitiveCostCU = engine_.fatigue().fatigueAdjustedCost(load, length / 60.0, heavyMinutes_);
        block->isMustDo = pass.mustDo;
        block->isProjectSitting = pass.projectSitting;
        block->cognitiveLoad = load;
        if (!reminder.title.isEmpty())
            block->taskTitle = reminder.title;
        block->portionLabel = pass.label;
        if (meta)
            block->declaredTotalDuration = meta->portionTotalDuration().value_or(meta->estimatedDuration());
        block->crossedEdge = edge_ && end > *edge_;
        block->isUrgentOverride = true;
        block->pressureScore = meta ? meta->pressureScore() : std::nullopt;
        block->dueDate = pass.due;
        block->isDurationEstimated = estimated;
        placed_.push_back(block);
        laidAny = true;

        placedMinutes_ += length / 60.0;
        windowSeconds_[pass.id] += length;
        daySeconds_[pass.id] += length;
        if (pass.novel)
            noveltySeconds_ += length;
        consecutiveMinutes_ += length / 60.0;
        if (load >= 0.7)
            heavyMinutes_ += length / 60.0;
        remaining -= length;

        if (request_.splitsIntoSittings && remaining >= 900.0 && SchedulingEngine::fitsInFreeTime(end, free_, pause)) {
            ScheduledBlockRef rest =
                ScheduledBlock::make(QString::fromLatin1(ScheduledBlock::kBreakTaskID), end, SchedulingState::suggested,
                                     pause, 0.0, QString::asprintf("session-break(%.2f)", load));
            rest->isBreak = true;
            rest->cognitiveLoad = load;
            placed_.push_back(rest);
            SchedulingEngine::removeOccupied(end, pause, free_);
            consecutiveMinutes_ = 0.0;
            heavyMinutes_ = 0.0;
        }
    }
    if (!laidAny)
        return false;

    lastCategory_ = meta ? meta->taskCategoryRaw() : std::nullopt;
    log().info("place(emergency-fragmented): '%{private}s' id=%{public}s leftover=%{public}s", titleOf(reminder),
               pass.id, SchedulingEngine::minutesText(remaining));
    // A leftover too short for a fragment is still work the day does not hold: the person is told of it.
    if (remaining > 60.0 && !shortGapPass_)
        engine_.lastUnplacedTaskIDs.append(pass.id);
    return true;
}

DayPlacer::Date DayPlacer::deadlineOf(const UnifiedTask& task, Date due) const
{
    // A due without a time of day holds to the end of its day.
    const auto& written = task.reminder()->dueDateComponents;
    if (written && !written->hasTimeOfDay())
        return calendar_.startOfDay(calendar_.addingDays(1, calendar_.startOfDay(due)));
    return due;
}

void DayPlacer::placeDueWorkInShortGaps()
{
    if (free_.empty() || request_.committedDay)
        return;
    struct Owing {
        std::size_t position = 0;
        Date due;
    };
    std::vector<Owing> owing;
    std::unordered_set<QString> asked;
    for (std::size_t position = 0; position < workList_.size(); ++position) {
        const UnifiedTask& task = workList_[position].task;
        const TaskFacts& facts = *workFacts_[position];
        if (!facts.due || facts.order.projectWork())
            continue;
        // Most of a long list is due later: the day count is kept per due, the deadline is worked out only
        // for work due today or tomorrow.
        const std::optional<int> days = dueDistance(*facts.due).days;
        if (!days || *days > 1 || *days < -1)
            continue;
        const Date deadline = deadlineOf(task, *facts.due);
        if (!(deadline > day_) || !asked.insert(task.id()).second)
            continue;
        owing.push_back({position, deadline});
    }
    std::stable_sort(owing.begin(), owing.end(), [](const Owing& a, const Owing& b) { return a.due < b.due; });
    for (const Owing& entry : owing) {
        const Flagged& listed = workList_[entry.position];
        const UnifiedTask& task = listed.task;
        TaskFacts& facts = *workFacts_[entry.position];
        const TaskFacts::Record& record = recordOf(task.meta().get(), facts);
        // Work set to a time or a day portion of its own keeps to it.
        if (record.fixedInTime || engine_.anchoredStart(task) || hasHorizonEntry(facts, task.id()) ||
            request_.pinnedPortions.count(task.id()))
            continue;
        double owed = SchedulingEngine::remainingAfterSpent(plannedOf(task, facts), record.completed) -
                      windowSecondsOf(facts.idNumber, task.id());
        // Work due tomorrow leaves tomorrow's own share to tomorrow: only what that share does not cover.
        if (dueDayOf(facts) != day_) {
            const Date tomorrow = dueDayOf(facts);
            if (const auto dealt = request_.reservedSeconds.find(task.id()); dealt != request_.reservedSeconds.end()) {
                if (const auto share = dealt->second.find(tomorrow); share != dealt->second.end())
                    owed -= std::max(0.0, share->second);
            }
        }
        if (!(owed >= 900.0))
            continue;
        TaskPass pass(task.id());
        pass.entry = &listed;
        pass.position = entry.position;
        pass.task = &task;
        pass.reminder = task.reminder().get();
        pass.meta = task.meta().get();
        pass.mustDo = listed.flag;
        pass.facts = &facts;
        pass.idNumber = facts.idNumber;
        pass.load = record.load;
        pass.anchor = anchorOf(task, facts);
        pass.due = facts.due;
        const DueDistance distance = dueDistance(*pass.due);
        pass.daysUntilDue = distance.days;
        pass.deadlineUrgency = distance.urgency;
        pass.dueToday = distance.days && *distance.days <= 0;
        pass.dueSoon = true;
        pass.novel = record.novel;
        pass.seconds = owed;
        const double before = value(daySeconds_, pass.id);
        shortGapLimit_ = entry.due;
        shortGapPass_ = true;
        const bool laid = placeEmergencyFragments(pass);
        shortGapPass_ = false;
        bool laidAny = laid;
        const double stillOwed = owed - (value(daySeconds_, pass.id) - before);
        // Room is taken from later work only for what the task's cap for the day still lets it lay.
        const double layable = std::min(stillOwed, effortCapLeft(*pass.reminder, pass.meta, facts));
        if (pass.dueToday && layable >= 900.0 && takeRoomFromLaterWork(pass, entry.due, layable)) {
            pass.seconds = stillOwed;
            shortGapPass_ = true;
            laidAny = placeEmergencyFragments(pass) || laidAny;
            shortGapPass_ = false;
        }
        // With what it owed laid, the task is no longer short of the day's amount.
        if (laidAny && owed - (value(daySeconds_, pass.id) - before) < 1.0)
            engine_.lastUnplacedTaskIDs.removeAll(pass.id);
        if (free_.empty())
            break;
    }
}

bool DayPlacer::takeRoomFromLaterWork(const TaskPass& pass, Date deadline, TimeInterval need)
{
    // Work with a floor of its own would have to be placed around it: it is left as it is.
    if (pass.anchor && pass.anchor->hasHardFloor)
        return false;
    if (!workPositionByID_) {
        workPositionByID_.emplace();
        for (std::size_t position = 0; position < workList_.size(); ++position)
            workPositionByID_->emplace(workList_[position].task.id(), position);
    }
    struct Later {
        std::size_t index = 0;
        double due = 0.0;  // the due's seconds; undated work counts as due last
    };
    std::vector<Later> later;
    for (std::size_t index = 0; index < placed_.size(); ++index) {
        const ScheduledBlock& block = *placed_[index];
        if (!isWorkBlock(block) || block.isMustDo || block.isProjectSitting || block.taskID() == pass.id ||
            !(block.endTime() <= deadline) || block.duration() < 1.0)
            continue;
        if (block.dueDate) {
            const std::optional<int> days = dueDistance(*block.dueDate).days;
            if (!days || *days < 2)
                continue;
        }
        const auto position = workPositionByID_->find(block.taskID());
        if (position == workPositionByID_->end())
            continue;
        const UnifiedTask& task = workList_[position->second].task;
        TaskFacts& facts = *workFacts_[position->second];
        if (recordOf(task.meta().get(), facts).fixedInTime || engine_.anchoredStart(task) ||
            hasHorizonEntry(facts, task.id()) || request_.pinnedPortions.count(task.id()))
            continue;
        later.push_back({index, block.dueDate ? block.dueDate->timeIntervalSinceReferenceDate()
                                              : std::numeric_limits<double>::infinity()});
    }
    // Latest due first; of equal dues the latest block first, so the earlier plan of the day stays.
    std::stable_sort(later.begin(), later.end(), [&](const Later& a, const Later& b) {
        if (a.due != b.due)
            return a.due > b.due;
        return placed_[a.index]->scheduledTime() > placed_[b.index]->scheduledTime();
    });
    struct Taken {
        std::size_t index = 0;
        ScheduledBlockRef block;
        DateInterval room;
        bool named = false;
    };
    std::vector<Taken> taken;
    double freed = 0.0;
    // No crumb of the later work is left behind, and no piece too short for the rescue is freed. What the
    // later work keeps is a whole sitting for its load: a block that would keep less is given up whole,
    // and only once the other blocks have not freed enough.
    for (const bool lastRound : {false, true}) {
        for (const Later& entry : later) {
            if (!(freed < need))
                break;
            const ScheduledBlockRef block = placed_[entry.index];
            if (!block)
                continue;
            double take = std::min(block->duration(), std::max(need - freed, 900.0));
            const TimeInterval rest = block->duration() - take;
            if (rest < 900.0) {
                take = block->duration();
            } else if (rest < std::max(900.0, minimumPiece(block->cognitiveLoad.value_or(0.5)))) {
                if (!lastRound)
                    continue;
                take = block->duration();
            }
            const Date start = block->endTime() - take;
            if (take < block->duration())
                placed_[entry.index] = block->copy(block->duration() - take);
            else
                placed_[entry.index] = nullptr;
            const QString& id = block->taskID();
            placedMinutes_ -= take / 60.0;
            windowSeconds_[id] -= take;
            daySeconds_[id] -= take;
            if (take >= 900.0)
                engine_.lastUnplacedTaskIDs.append(id);
            free_.push_back({start, start + take});
            taken.push_back({entry.index, block, {start, start + take}, take >= 900.0});
            freed += take;
        }
    }
    // Room that with the gaps beside it still cannot hold a rescue piece before the due stays with its owner.
    if (!taken.empty()) {
        const std::vector<DateInterval> joined = SchedulingEngine::joinedIntervals(free_);
        // Latest taken first, so a block cut twice gets its whole back.
        for (auto room = taken.rbegin(); room != taken.rend(); ++room) {
            const auto stretch = std::find_if(joined.begin(), joined.end(), [&](const DateInterval& interval) {
                return !(room->room.start < interval.start) && !(interval.end < room->room.end);
            });
            if (stretch != joined.end() && !(std::min(stretch->end, deadline) - stretch->start < 900.0))
                continue;
            const TimeInterval take = room->room.end - room->room.start;
            const QString& id = room->block->taskID();
            placed_[room->index] = room->block;
            placedMinutes_ += take / 60.0;
            windowSeconds_[id] += take;
            daySeconds_[id] += take;
            if (room->named)
                engine_.lastUnplacedTaskIDs.removeOne(id);
            const auto freedRoom = std::find_if(free_.begin(), free_.end(), [&](const DateInterval& interval) {
                return interval.start == room->room.start && interval.end == room->room.end;
            });
            if (freedRoom != free_.end())
                free_.erase(freedRoom);
            freed -= take;
        }
    }
    if (!(freed > 0.0))
        return false;
    std::erase(placed_, nullptr);
    free_ = SchedulingEngine::joinedIntervals(std::move(free_));
    log().info("rescue: '%{private}s' id=%{public}s took %{public}s of work due later", titleOf(*pass.reminder),
               pass.id, SchedulingEngine::minutesText(freed));
    return true;
}

}  // namespace mirn
