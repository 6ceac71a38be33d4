/*
 * Places one task in a day and then decides what rest follows it. layTask cuts the time into
 * sittings where the free time allows, takes the whole chain out of the free time, adds the blocks
 * to the placed list and books the time on the running totals. It ends by calling restAfter, which
 * reads those totals and the reduced free time and lays either a break or a short piece of a light
 * task. Both methods share free_, placed_ and the minute counters, so the bookings have to be
 * complete before the rest is chosen.
 */
#include "scheduling/DayPlacer.h"

#include "scheduling/RunComposer.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace mirn {

namespace {

// Breaks share one task id and carry a score of 0. The reason text joins the kind and the load, as
// in "session-break(0.70)".
ScheduledBlockRef placerBreakBlock(platform::Date start, platform::TimeInterval length, double load, const char* kind)
{
    ScheduledBlockRef block =
        ScheduledBlock::make(QString::fromLatin1(ScheduledBlock::kBreakTaskID), start, SchedulingState::suggested, length,
                             0.0, QString::asprintf("%s(%.2f)", kind, load));
    block->isBreak = true;
    block->cognitiveLoad = load;
    return block;
}

}  // namespace

// Needs pass.reminder and pass.slot to be set, as both are read without a check. The slot gives
// the start; the length comes from pass.seconds.
void DayPlacer::layTask(TaskPass& pass)
{
    const platform::Reminder& reminder = *pass.reminder;
    const TaskMeta* meta = pass.meta;
    const Date start = pass.slot->start;
    const TimeInterval seconds = pass.seconds;

    // As many sittings as the free time holds with their breaks, down to one.
    std::vector<double> sittings{seconds};
    TimeInterval chain = seconds;
    if (request_.splitsIntoSittings) {
        std::vector<double> split = SchedulingEngine::splitIntoSittings(seconds, pass.load);
        while (split.size() >= 2) {
            const std::size_t n = split.size();
            // All sittings plus the breaks between them must fit in one go from the start. Three
            // sittings need two breaks.
            const TimeInterval total = seconds + double(n - 1) * pass.breakSeconds;
            if (SchedulingEngine::fitsInFreeTime(start, free_, total)) {
                sittings = split;
                chain = total;
                break;
            }
            if (n <= 2)
                break;
            // Tries again with one sitting fewer. Pieces are cut down to whole five minutes and
            // the last one takes the rest, so the sum stays exact: 100 minutes going from four
            // sittings to three gives 30, 30 and 40. When two do not fit, or a piece would drop
            // below five minutes, the task stays whole.
            const double piece = std::floor(seconds / double(n - 1) / 300.0) * 300.0;
            if (piece < 300.0)
                break;
            split.assign(n - 2, piece);
            split.push_back(seconds - double(n - 2) * piece);
        }
    }
    // Comes after the split is settled because it takes the final number of sittings. What it
    // returns lengthens the chain, which is then taken out of the free time in one step, breaks
    // included.
    chain += composeRunForSittings(pass, sittings.size());
    SchedulingEngine::removeOccupied(start, chain, free_);

    // Serves as the pattern for the sittings. A task left whole places this very block; a split
    // one places copies with their own length, time, edge flag and cost.
    ScheduledBlockRef block = ScheduledBlock::make(pass.id, start, SchedulingState::suggested, seconds, pass.slot->score);
    block->cognitiveCostCU = pass.costCU;
    block->isMustDo = pass.mustDo;
    block->isProjectSitting = pass.projectSitting;
    block->cognitiveLoad = pass.load;
    if (!reminder.title.isEmpty())
        block->taskTitle = reminder.title;
    block->portionLabel = pass.label;
    if (meta)
        block->declaredTotalDuration = meta->portionTotalDuration().value_or(meta->estimatedDuration());
    if (!pass.heldAtPin)
        block->priorityBreakdown = pass.slot->breakdown;
    block->crossedEdge = pass.crossedEdge;
    // Set only when a limit is broken and there is urgency to justify it: a day cost of 6.5 marks
    // an urgent task, but not one with a deadline urgency of 0.8 that is otherwise not urgent.
    block->isUrgentOverride = (pass.overCap || pass.dayCostWithTask > 6.0) && (pass.urgent || pass.deadlineUrgency >= 1.0);
    block->pressureScore = meta ? meta->pressureScore() : std::nullopt;
    block->dueDate = pass.due;
    // A missing or empty source counts as an estimate, as do the two named ones. Any other source
    // means the duration is not marked as estimated.
    const std::optional<QString> source = meta ? meta->durationSource() : std::nullopt;
    block->isDurationEstimated = !source || source->isEmpty() || *source == QStringLiteral("keyword") ||
                                 *source == QStringLiteral("default");
    const auto learnedSource = engine_.learnedAppliedSource.find(pass.id);
    const auto learnedRatio = engine_.learnedAppliedRatios.find(pass.id);
    // Both maps must know the task, since the kind of correction comes from one and its ratio from
    // the other. The floor kind leaves the learning fields untouched.
    if (learnedSource != engine_.learnedAppliedSource.end() && learnedRatio != engine_.learnedAppliedRatios.end()) {
        switch (learnedSource->second.kind) {
        case DurationCorrectionSource::Kind::concept_:
            block->durationLearningAdjusted = true;
            block->durationLearningRatio = learnedRatio->second;
            block->durationLearningConcept = learnedSource->second.conceptKey;
            break;
        case DurationCorrectionSource::Kind::recurring:
            block->durationLearningAdjusted = true;
            block->durationLearningRatio = learnedRatio->second;
            break;
        case DurationCorrectionSource::Kind::floor:
            break;
        }
    }

    // The cursor walks the chain in the order it was measured: a sitting, its run pieces, then a
    // break. The last sitting gets no break here, because what follows it is up to restAfter.
    Date cursor = start;
    const std::size_t n = sittings.size();
    for (std::size_t i = 0; i < n; ++i) {
        ScheduledBlockRef sitting = block;
        if (n > 1) {
            sitting = block->copy(sittings[i]);
            sitting->setScheduledTime(cursor);
            sitting->crossedEdge = edge_ && cursor + sittings[i] > *edge_;
            // Each sitting bears its share of the cost by length, so the shares add up to the
            // whole: 40 of 100 minutes carry 0.4 of it. A zero length gives zero cost instead of a
            // division by zero.
            sitting->cognitiveCostCU = seconds > 0.0 ? sittings[i] / seconds * pass.costCU : 0.0;
        }
        const std::size_t pieces = i < pass.runPieces.size() ? pass.runPieces[i].size() : 0;
        sitting->runID = RunComposer::runIDForSitting(request_.composeRuns, pieces, n, seconds);
        placed_.push_back(sitting);
        cursor = cursor + sittings[i];
        layRunPieces(pass, i, cursor, sitting->runID);
        if (i + 1 < n) {
            placed_.push_back(placerBreakBlock(cursor, pass.breakSeconds, pass.load, "session-break"));
            cursor = cursor + pass.breakSeconds;
        }
    }
    if (n >= 2)
        log().info("sessions: %{public}ld sittings of %{public}s at load %{public}s", qint64(n),
                   SchedulingEngine::minutesText(seconds), QString::asprintf("%.2f", pass.load));
    logRun(pass);

    const double minutes = seconds / 60.0;
    // One granted session is used up per task, however many sittings it was split into.
    if (pass.usesGrantedSession)
        engine_.grantedSessionsConsumedThisWindow[pass.id] += 1;
    placedMinutes_ += minutes;
    if (pass.countsAsWorkAhead)
        workAheadMinutes_ += minutes;
    // Kept per task id. restAfter reads both totals to work out how much of a task is still open
    // and how much of its daily effort cap is left.
    windowSeconds_[pass.id] += seconds;
    daySeconds_[pass.id] += seconds;
    lastCategory_ = pass.category;
    const double lastPiece = sittings.empty() ? seconds : sittings.back();
    // The breaks between sittings end the streak, so only the last sitting counts toward it: 30,
    // 30 and 40 minutes leave 40. A task laid whole adds its full length to the streak so far.
    if (n >= 2) {
        consecutiveMinutes_ = 0.0;
        heavyMinutes_ = 0.0;
    }
    consecutiveMinutes_ += lastPiece / 60.0;
    if (pass.load >= 0.7)
        heavyMinutes_ += lastPiece / 60.0;
    double effectiveLoad = pass.load;
    // Counting starts at index 1 because the task's own time was added above. The heaviest load in
    // the run decides the rest, and its last entry supplies the category the next task is compared
    // with.
    if (!pass.runList.empty()) {
        for (std::size_t i = 1; i < pass.runList.size(); ++i) {
            consecutiveMinutes_ += pass.runList[i].duration / 60.0;
            effectiveLoad = std::max(effectiveLoad, pass.runList[i].load);
        }
        const TaskMeta* lastMeta = pass.runList.back().task.meta().get();
        lastCategory_ = lastMeta ? lastMeta->taskCategoryRaw() : std::nullopt;
    }
    if (pass.novel)
        noveltySeconds_ += seconds;
    for (std::size_t i = 1; i < pass.runList.size(); ++i)
        if (isNovel(pass.runList[i].task.meta().get()))
            noveltySeconds_ += pass.runList[i].duration;

    restAfter(pass, start + chain, effectiveLoad);
}

// Lays at most one thing after the work: a break once the streak has reached its limit, otherwise
// a light task as active recovery if one passes every check. Expects endOfChain to be the end of a
// chain already taken out of the free time and counted in the totals.
void DayPlacer::restAfter(TaskPass& pass, Date endOfChain, double effectiveLoad)
{
    // Minutes of unbroken work before a break is due. A streak of 50 minutes asks for one at load
    // 0.5, where the limit is 45, but not at load 0.8, where it is 60.
    const double limit = effectiveLoad >= 0.7 ? 60.0 : (effectiveLoad >= 0.4 ? 45.0 : 30.0);
    if (consecutiveMinutes_ >= limit) {
        const TimeInterval length = breakLength(effectiveLoad);
        // If the break does not fit, the counters keep their values, so the streak carries over to
        // the next task. No recovery is tried in either case.
        if (SchedulingEngine::fitsInFreeTime(endOfChain, free_, length)) {
            placed_.push_back(placerBreakBlock(endOfChain, length, effectiveLoad, "load-tier-break"));
            SchedulingEngine::removeOccupied(endOfChain, length, free_);
            consecutiveMinutes_ = 0.0;
            heavyMinutes_ = 0.0;
        }
        return;
    }

    // Active recovery: a short piece of a light task still ahead in the list, right after the work.
    const std::optional<TimeInterval> wanted = SchedulingEngine::breakSeconds(pass.seconds, pass.load);
    if (!wanted)
        return;
    const TimeInterval rec = *wanted;
    // The room right after the work comes first: without it no recovery is laid, and the slack of the
    // whole work list need not be read.
    const auto gap = std::find_if(free_.begin(), free_.end(), [&](const DateInterval& interval) {
        // The gap may begin up to five minutes after the work and must hold the full length from
        // the later of the two moments. With work ending at 10:00 and ten minutes wanted, 10:04 to
        // 10:14 will do, while a gap from 10:06 will not.
        return interval.start <= endOfChain + 300.0 && interval.end >= std::max(interval.start, endOfChain) + rec;
    });
    if (gap == free_.end())
        return;
    const QStringList workedIDs = SchedulingEngine::workBlockTaskIDs(placed_);
    const QSet<QString> worked(workedIDs.begin(), workedIDs.end());
    // The slack is read before the work not yet placed is copied: a long list mostly has none, and is
    // then not copied at all.
    std::vector<const UnifiedTask*> open;
    open.reserve(workList_.size());
    for (const Flagged& entry : workList_)
        if (!worked.contains(entry.task.id()))
            open.push_back(&entry.task);
    const double slack = engine_.deadlineSlack(endOfChain, open, day_);
    // Recovery may only use time that the deadlines ahead can spare, so slack that merely equals
    // its length is not enough.
    if (slack <= rec)
        return;
    std::vector<UnifiedTask> candidates;
    candidates.reserve(open.size());
    for (const UnifiedTask* task : open)
        candidates.push_back(*task);
    const DateInterval room = *gap;
    const Date recoveryStart = std::max(endOfChain, room.start);
    const int startMinute = int(std::trunc((recoveryStart - day_) / 60.0));
    // Drops tasks whose anchor does not allow a piece of the wanted length at this minute. A
    // longer piece is tested again further down.
    std::erase_if(candidates,
                  [&](const UnifiedTask& task) { return !engine_.anchorAllows(task, day_, startMinute, rec); });
    // The shortest piece worth laying grows with the work before it: 3 minutes after less than
    // half an hour, 5 after less than 90 minutes, 15 beyond that. The ceiling is 20 minutes after
    // heavy work and 10 otherwise.
    const TimeInterval minimumRecovery = pass.seconds < 1800.0 ? 180.0 : (pass.seconds < 5400.0 ? 300.0 : 900.0);
    const TimeInterval ceiling = pass.load >= 0.7 ? 1200.0 : 600.0;
    const std::optional<QString> listID =
        pass.reminder->calendar ? std::optional<QString>(pass.reminder->calendar->calendarIdentifier) : std::nullopt;
    const std::optional<UnifiedTask> chosen = SchedulingEngine::pickLightTask(
        candidates, listID,
        [&](const UnifiedTask& task) {
            return engine_.remainingWork(*task.reminder(), task.meta().get(), windowSeconds_);
        },
        rec, ceiling);
    if (!chosen)
        return;

    const UnifiedTask& light = *chosen;
    const platform::Reminder& reminder = *light.reminder();
    const TaskMeta* meta = light.meta().get();
    const QString id = light.id();
    const std::optional<double> rawLoad = meta ? meta->cognitiveLoad() : std::nullopt;
    const bool usableLoad = rawLoad && std::isfinite(*rawLoad);
    // A missing or non-finite load counts as 0.3 here, but usableLoad remembers that it was not
    // given, which matters for the leftover minimum.
    const double load = usableLoad ? std::clamp(*rawLoad, 0.0, 1.0) : 0.3;
    const bool mustDo = request_.mustDoTaskIDs.contains(id);
    const std::optional<Date> due = engine_.dueDate(reminder);
    const std::optional<int> days = engine_.daysUntilDue(due, day_);
    // Overdue tasks have a day count below zero and so count as due today.
    const bool dueToday = due && days && *days <= 0;
    const bool dueSoon = due && days && *days <= request_.dueSoonDays;
    const bool urgent = dueSoon || mustDo;
    const double completed = meta ? meta->portionCompletedSeconds() : 0.0;
    // What is planned, less what is completed and what is already placed in this window: 60
    // minutes planned, 20 done and 25 placed leave 15.
    const double remaining = std::max(0.0, engine_.plannedDuration(reminder, meta) - completed - value(windowSeconds_, id));

    double length = std::min(rec, remaining);
    // Stretches the piece to finish the task when that takes only a little longer: with 5 minutes
    // wanted, 8 remaining and a ceiling of 10, all 8 are laid if the gap holds them. The anchor is
    // checked again because the earlier test covered only the shorter length.
    if (remaining > rec && remaining <= ceiling && recoveryStart + remaining <= room.end) {
        bool allowed = true;
        if (const std::optional<TaskAnchor> anchor = engine_.taskAnchor(light, day_)) {
            if (anchor->contract == TaskAnchor::TimeContract::doneBy)
                allowed = startMinute + int(std::trunc(remaining / 60.0)) <= anchor->clockMinutes;
            else
                allowed = startMinute >= anchor->clockMinutes - anchor->earlyToleranceMin;
        }
        if (allowed)
            length = remaining;
    }
    if (meta && meta->effortCapSeconds(day_, calendar_))
        length = std::min(length, engine_.remainingEffortCap(reminder, meta, day_, daySeconds_));
    length = std::min(length, SchedulingEngine::ceilingHeadroom(request_.dailyCeilingSeconds,
                                                                request_.secondsAlreadyUsed, placedMinutes_));
    // If a cap has cut the piece so that it no longer finishes the task, there is no reason to
    // exceed the wanted length. With 8 minutes remaining, 5 wanted and 6 allowed, it falls back to
    // 5.
    if (remaining > length)
        length = std::min(length, rec);
    if (!std::isfinite(length) || length < minimumRecovery)
        return;
    const double leftover = std::max(0.0, remaining - length);
    if (leftover > 0.0) {
        // Keeps the piece from leaving a scrap behind: what remains must be nothing, or at least
        // 45 minutes for heavy tasks, 15 for light ones and 25 otherwise. A light task with 18
        // minutes open is not cut by 5, because 13 would be left.
        double leftoverMinimum = 1500.0;
        if (usableLoad && *rawLoad >= 0.7)
            leftoverMinimum = 2700.0;
        else if (usableLoad && *rawLoad < 0.3)
            leftoverMinimum = 900.0;
        if (leftover < leftoverMinimum)
            return;
    }
    if (seen_.count(id))
        return;

    // The piece is not in placed_ yet, so its cost is worked out under a placeholder id. The total
    // is tested against the day limit, and the piece's own share goes on the block.
    const SchedulingEngine::CandidateFatigue cost = SchedulingEngine::fatigueCostWithCandidate(
        QStringLiteral("__active_recovery_candidate__"), recoveryStart, placed_, busy_, length, load);
    const double urgency = engine_.urgency(reminder, meta, day_).urgency;
    const bool overLimits = cost.total > 6.0 || placedMinutes_ + length / 60.0 > workTargetMinutes_;
    const bool novel = isNovel(meta);
    // New work is limited to 12600 seconds, or three and a half hours, with this piece included.
    const bool overNovelty = novel && noveltySeconds_ + length > 12600.0;
    if (overLimits && !dueToday && !urgent)
        return;
    // Only tasks that are not urgent and have an urgency below 0.7 count as work ahead. The
    // booking further down uses the same test, and the two must stay alike for the cap to hold.
    if (!request_.ignoresWorkAheadCap && !urgent && urgency < 0.7 &&
        workAheadMinutes_ + length / 60.0 > workAheadCapMinutes_)
        return;
    if (overNovelty && !urgent)
        return;
    const SchedulingEngine::EdgeVerdict verdict =
        SchedulingEngine::edgeVerdict(recoveryStart + length, edge_, dueToday, days, mustDo, urgent);
    if (verdict.deferByEdge)
        return;

    // This method has placed and booked nothing before this point, so each return above leaves the
    // lists and totals as they were.
    ScheduledBlockRef block = ScheduledBlock::make(id, recoveryStart, SchedulingState::suggested, length, 0.0,
                                                   QStringLiteral("active-recovery-injected"));
    block->isActiveRecovery = true;
    block->cognitiveLoad = load;
    if (!reminder.title.isEmpty())
        block->taskTitle = reminder.title;
    block->dueDate = due;
    block->crossedEdge = verdict.crossesEdge;
    block->isUrgentOverride = (overLimits || overNovelty) && (mustDo || dueToday || urgent);
    block->cognitiveCostCU = cost.candidateCost;
    placed_.push_back(block);
    SchedulingEngine::removeOccupied(recoveryStart, length, free_);

    placedMinutes_ += length / 60.0;
    if (!urgent && urgency < 0.7)
        workAheadMinutes_ += length / 60.0;
    windowSeconds_[id] += length;
    daySeconds_[id] += length;
    if (novel)
        noveltySeconds_ += length;
    // Light work counts as rest, so the streak starts again at zero and the piece itself is not
    // added to it.
    consecutiveMinutes_ = 0.0;
}

}  // namespace mirn
