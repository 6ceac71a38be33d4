#include "state/MirnArch.h"

#include "model/TaskMeta.h"
#include "platform/EventStore.h"
#include "scheduling/BlockPredicates.h"

#include <QElapsedTimer>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>

namespace mirn {

using platform::Date;

namespace {

// Each write of the own calendar is flushed to disk before it is renamed into place, a few
// milliseconds apiece: the mirror stops writing for the turn once a day's seal took this long, or
// wrote this many events, so that the window keeps answering, and writes the rest of the day in the
// next turn. Each turn is followed by the window's repaint and the calendar watch's read of the
// change, which take about as long again: a whole day's writes in one turn held the window beyond
// what a person notices.
constexpr qint64 kMirrorTurnBudgetMs = 10;
constexpr std::size_t kMirrorTurnWrites = 4;

// The calendar file holds whole seconds: a block ending part-way through a second is the event that
// ends in that second. Compared any finer, such an event never matches and is rewritten on every pass.
bool sameSecond(Date a, Date b)
{
    return std::floor(a.timeIntervalSince1970()) == std::floor(b.timeIntervalSince1970());
}

bool sameFocusFields(const MirnFocusEventSnapshot& event, const MirnFocusBlockSnapshot& block)
{
    return event.title == block.title && sameSecond(event.startDate, block.startDate) && sameSecond(event.endDate, block.endDate);
}

// For each desired snapshot, the existing event it keeps, if any.
std::vector<std::optional<std::size_t>> matchFocusEvents(const std::vector<MirnFocusEventSnapshot>& existing,
                                                         const std::vector<MirnFocusBlockSnapshot>& desired)
{
    std::vector<std::optional<std::size_t>> matched(desired.size());
    std::map<QString, std::vector<std::size_t>> groups;
    for (std::size_t i = 0; i < existing.size(); ++i)
        groups[existing[i].taskID].push_back(i);

    for (auto& group : groups) {
        std::vector<std::size_t>& events = group.second;
        std::stable_sort(events.begin(), events.end(),
                         [&](std::size_t a, std::size_t b) { return existing[a].startDate < existing[b].startDate; });
        std::vector<std::size_t> candidates;
        for (std::size_t i = 0; i < desired.size(); ++i) {
            if (desired[i].taskID == group.first)
                candidates.push_back(i);
        }
        candidates = MirnArch::indicesByStart(candidates, desired);

        std::vector<std::size_t> unmatched;
        for (const std::size_t candidate : candidates) {
            const auto exact = std::find_if(events.begin(), events.end(),
                                            [&](std::size_t e) { return sameFocusFields(existing[e], desired[candidate]); });
            if (exact == events.end()) {
                unmatched.push_back(candidate);
                continue;
            }
            matched[candidate] = *exact;
            events.erase(exact);
        }
        for (std::size_t i = 0; i < unmatched.size() && i < events.size(); ++i)
            matched[unmatched[i]] = events[i];
    }
    return matched;
}

// Whether an event of the own calendar stands for one of the blocks: same task, start and end.
bool standsForOneOf(const MirnFocusEventSnapshot& event, const std::vector<ScheduledBlockRef>& blocks)
{
    return std::any_of(blocks.begin(), blocks.end(), [&](const ScheduledBlockRef& block) {
        return block->taskID() == event.taskID && sameSecond(block->scheduledTime(), event.startDate)
               && sameSecond(block->endTime(), event.endDate);
    });
}

// Days the mirror goes over when a pass starts in a zone it has not mirrored in this process.
constexpr int kMirrorHorizonDays = 14;

// A turn of the mirror ends once it took its time or made its writes; a seal asked for directly writes
// the day whole.
class MirrorTurn {
public:
    explicit MirrorTurn(bool inTurns) : inTurns_(inTurns) { spent_.start(); }

    bool inTurns() const { return inTurns_; }
    // Whether the turn is over with this many writes made; once over, it stays over.
    bool over(std::size_t writesSoFar)
    {
        unfinished_ = unfinished_
                      || (inTurns_ && writesSoFar > 0 && (writesSoFar >= kMirrorTurnWrites || spent_.elapsed() >= kMirrorTurnBudgetMs));
        return unfinished_;
    }
    bool unfinished() const { return unfinished_; }
    qint64 elapsed() const { return spent_.elapsed(); }

private:
    QElapsedTimer spent_;
    bool inTurns_;
    bool unfinished_ = false;
};

// The events the own calendar should hold for a day's blocks: one for each block whose task is listed.
struct DesiredFocusEvents {
    std::vector<MirnFocusBlockSnapshot> desired;
    std::vector<const UnifiedTask*> taskOfBlock;
    std::vector<std::optional<std::size_t>> desiredOfBlock;
};

DesiredFocusEvents desiredFocusEvents(const MirnArch& arch, const std::vector<ScheduledBlockRef>& blocks)
{
    DesiredFocusEvents wanted;
    wanted.taskOfBlock.assign(blocks.size(), nullptr);
    wanted.desiredOfBlock.resize(blocks.size());
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const ScheduledBlock& block = *blocks[i];
        const UnifiedTask* task = arch.firstListedTask(block.taskID());
        if (!task)
            continue;
        wanted.taskOfBlock[i] = task;
        wanted.desiredOfBlock[i] = wanted.desired.size();
        // The block under way stands where it runs, not where it was planned.
        const auto span = arch.underWaySpan(block, arch.clock().now());
        wanted.desired.push_back({block.taskID(), task->reminder()->title, span ? span->first : block.scheduledTime(),
                                  span ? span->second : block.endTime()});
    }
    return wanted;
}

// What a seal wrote to the own calendar. Each desired event ends with the identifier of its own event,
// or none when its write failed; one the turn had no room for is left for the next.
struct FocusWrites {
    std::vector<std::optional<QString>> eventOfDesired;
    std::vector<bool> leftForLater;
    bool wrote = false;
    bool failed = false;
    std::size_t actions = 0;
};

using SealBreadcrumb = std::function<void(const QString&)>;

// Rewrites the event to the block it now stands for: its identifier, or none when it is gone or the
// write failed.
std::optional<QString> rewriteFocusEvent(platform::EventStore& store, const MirnFocusEventSnapshot& have,
                                         const MirnFocusBlockSnapshot& want, FocusWrites& writes, const SealBreadcrumb& breadcrumb)
{
    std::optional<platform::CalendarEvent> event = store.event(have.eventIdentifier);
    if (!event)
        return std::nullopt;
    event->title = want.title;
    event->startDate = want.startDate;
    event->endDate = want.endDate;
    event->url = focus_link::url(want.taskID);
    try {
        store.saveEvent(*event);
        writes.wrote = true;
        return event->eventIdentifier;
    } catch (const platform::EventStoreError& error) {
        writes.failed = true;
        MirnArch::schedulingLogger().error("seal: failed to update event: %{public}s", error.message());
        breadcrumb(QStringLiteral("store save failed: seal event update"));
        return std::nullopt;
    }
}

// Writes a new event of the own calendar for the block: its identifier, or none when the write failed.
std::optional<QString> createFocusEvent(platform::EventStore& store, const platform::StoreCalendar& own,
                                        const MirnFocusBlockSnapshot& want, FocusWrites& writes, const SealBreadcrumb& breadcrumb)
{
    platform::CalendarEvent event;
    event.calendar = own;
    event.title = want.title;
    event.startDate = want.startDate;
    event.endDate = want.endDate;
    event.notes = QString::fromLatin1(focus_link::kNotes);
    event.url = focus_link::url(want.taskID);
    try {
        store.saveEvent(event);
        writes.wrote = true;
        return event.eventIdentifier.isEmpty() ? std::nullopt : std::optional<QString>(event.eventIdentifier);
    } catch (const platform::EventStoreError& error) {
        writes.failed = true;
        MirnArch::schedulingLogger().error("seal: failed to save event: %{public}s", error.message());
        breadcrumb(QStringLiteral("store save failed: seal event"));
        return std::nullopt;
    }
}

// Removes the events no desired one kept, while the turn has room.
void removeStaleFocusEvents(platform::EventStore& store, const std::vector<MirnFocusEventSnapshot>& existing,
                            const std::vector<bool>& kept, MirrorTurn& turn, FocusWrites& writes)
{
    for (std::size_t i = 0; i < existing.size(); ++i) {
        if (kept[i] || turn.over(writes.actions))
            continue;
        ++writes.actions;
        const std::optional<platform::CalendarEvent> event = store.event(existing[i].eventIdentifier);
        if (!event)
            continue;
        try {
            store.removeEvent(*event);
            writes.wrote = true;
        } catch (const platform::EventStoreError& error) {
            writes.failed = true;
            MirnArch::schedulingLogger().error("seal: failed to remove stale event: %{public}s", error.message());
        }
    }
}

// Brings the own calendar's events of the day to the desired ones, as far as the turn has room.
FocusWrites writeFocusEvents(platform::EventStore& store, const platform::StoreCalendar& own,
                             const std::vector<MirnFocusEventSnapshot>& existing,
                             const std::vector<MirnFocusBlockSnapshot>& desired, MirrorTurn& turn,
                             const SealBreadcrumb& breadcrumb)
{
    const std::vector<std::optional<std::size_t>> matched = matchFocusEvents(existing, desired);
    FocusWrites writes;
    writes.eventOfDesired.resize(desired.size());
    writes.leftForLater.assign(desired.size(), false);
    std::vector<bool> kept(existing.size(), false);
    for (std::size_t i = 0; i < desired.size(); ++i) {
        const MirnFocusBlockSnapshot& want = desired[i];
        if (matched[i]) {
            kept[*matched[i]] = true;
            if (sameFocusFields(existing[*matched[i]], want)) {
                writes.eventOfDesired[i] = existing[*matched[i]].eventIdentifier;
                continue;
            }
        }
        if (turn.over(writes.actions)) {
            writes.leftForLater[i] = true;
            continue;
        }
        ++writes.actions;
        writes.eventOfDesired[i] = matched[i] ? rewriteFocusEvent(store, existing[*matched[i]], want, writes, breadcrumb)
                                              : createFocusEvent(store, own, want, writes, breadcrumb);
    }
    removeStaleFocusEvents(store, existing, kept, turn, writes);
    return writes;
}

// The plan's own objects for the same block (sealDay hands the plan the caller's blocks and keeps
// copies sealed), which show the same state.
std::vector<ScheduledBlockRef> ghostTwinsOf(const ScheduledBlock& block, const std::vector<ScheduledBlockRef>& ghosts)
{
    std::vector<ScheduledBlockRef> twins;
    for (const ScheduledBlockRef& ghost : ghosts) {
        if (ghost.get() != &block && ghost->taskID() == block.taskID() && ghost->scheduledTime() == block.scheduledTime()
            && ghost->duration() == block.duration())
            twins.push_back(ghost);
    }
    return twins;
}

// Marks each block written, and its twins, sealed with its event; one whose write failed has no event
// of its own and is not sealed.
void markMirroredBlocks(const std::vector<ScheduledBlockRef>& blocks, const std::vector<ScheduledBlockRef>& ghosts,
                        const DesiredFocusEvents& wanted, const FocusWrites& writes)
{
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        // A block whose write waits for the next turn keeps its state until then.
        if (!wanted.desiredOfBlock[i] || writes.leftForLater[*wanted.desiredOfBlock[i]])
            continue;
        const std::optional<QString>& eventID = writes.eventOfDesired[*wanted.desiredOfBlock[i]];
        std::vector<ScheduledBlockRef> targets = ghostTwinsOf(*blocks[i], ghosts);
        targets.push_back(blocks[i]);
        for (const ScheduledBlockRef& target : targets) {
            if (eventID) {
                target->shadowEventID = eventID;
                target->setDraftState(DraftState::sealed);
            } else {
                target->shadowEventID.reset();
                if (target->draftState() == DraftState::sealed)
                    target->setDraftState(DraftState::drafted);
            }
        }
        if (eventID) {
            if (const std::shared_ptr<TaskMeta>& meta = wanted.taskOfBlock[i]->meta()) {
                meta->setDraftStateRaw(QStringLiteral("sealed"));
                meta->setShadowEventID(eventID);
            }
        }
    }
}

void logSealTurn(const MirrorTurn& turn, std::size_t actions, std::size_t blockCount)
{
    if (turn.unfinished()) {
        MirnArch::schedulingLogger().debug("seal part done: %ld change(s) applied in %ld ms, the rest of the day's %ld block(s) in the next turn",
                                 static_cast<long>(actions), static_cast<long>(turn.elapsed()), static_cast<long>(blockCount));
    } else if (actions > 0) {
        MirnArch::schedulingLogger().debug("seal complete: %ld change(s) applied, %ld block(s) for the day", static_cast<long>(actions),
                                 static_cast<long>(blockCount));
    }
}

// A mirror's first pass in this process or zone queues the horizon's days that hold own events.
void queueFocusMirrorHorizon(MirnArch& arch, const platform::Calendar& current, Date dayStart, const platform::StoreCalendar& own)
{
    // A first pass of the mirror in this process, or in another zone, goes over every day of the horizon
    // that holds events: an earlier run's or zone's events may lie on days this plan leaves empty.
    if (arch.focusMirrorZone_ == current.timeZone().id())
        return;
    arch.focusMirrorZone_ = current.timeZone().id();
    const Date today = current.startOfDay(arch.clock().now());
    for (int offset = 0; offset < kMirrorHorizonDays; ++offset) {
        const Date next = current.startOfDay(current.addingDays(offset, today));
        if (next.isFinite() && next != dayStart && !arch.calendarManager().focusEvents(own, next).empty())
            arch.pendingFocusCalendarSyncDays.insert(next);
    }
}

// The own calendar's events that stand for the day's blocks, each once, wherever they fall.
std::vector<MirnFocusEventSnapshot> focusEventsFiledUnder(MirnArch& arch, const platform::Calendar& current, Date dayStart,
                                                          const std::vector<ScheduledBlockRef>& blocks,
                                                          const platform::StoreCalendar& own)
{
    // The day's events are those of its hours, but for the ones a neighbour day files there (its seal
    // kept in another zone), and with this day's own that fell on a neighbour's hours: each block has
    // one event, whichever day's range it now lies in.
    CalendarManager& manager = arch.calendarManager();
    std::vector<MirnFocusEventSnapshot> existing;
    std::set<QString> listed;
    const Date before = current.startOfDay(current.addingDays(-1, dayStart));
    const Date after = current.startOfDay(current.addingDays(1, dayStart));
    std::vector<ScheduledBlockRef> neighbours = arch.mirroredBlocks(before);
    const std::vector<ScheduledBlockRef> next = arch.mirroredBlocks(after);
    neighbours.insert(neighbours.end(), next.begin(), next.end());
    for (const MirnFocusEventSnapshot& event : manager.focusEvents(own, dayStart)) {
        if ((!standsForOneOf(event, neighbours) || standsForOneOf(event, blocks)) && listed.insert(event.eventIdentifier).second)
            existing.push_back(event);
    }
    for (const Date neighbour : {before, after}) {
        for (const MirnFocusEventSnapshot& event : manager.focusEvents(own, neighbour)) {
            if (standsForOneOf(event, blocks) && listed.insert(event.eventIdentifier).second)
                existing.push_back(event);
        }
    }
    return existing;
}

// Puts a day the mirror's turn left unfinished back on its queue and has the mirror come back to it.
void comeBackToFocusDay(MirnArch& arch, Date dayStart)
{
    // The completion took the day off the queue: it goes back, first in line, and the mirror comes
    // back to it in the next turn (unless a turn of the mirror is already on its way).
    const bool mirrorComesBack = !arch.pendingFocusCalendarSyncDays.empty() || arch.focusCalendarSyncTask.has_value();
    arch.pendingFocusCalendarSyncDays.insert(dayStart);
    if (mirrorComesBack)
        return;
    QPointer<MirnArch> self(&arch);
    arch.clock().scheduleAfter(0.0, &arch, [self, generation = arch.focusCalendarSyncGeneration] {
        if (self)
            self->mirrorNextPendingDay(generation);
    });
}

}  // namespace

std::vector<ScheduledBlockRef> MirnArch::mirroredBlocks(Date dayStart)
{
    const platform::Calendar current = calendar();
    std::vector<ScheduledBlockRef> filed;
    for (const ScheduledBlockRef& block : blocks(dayStart)) {
        if (!block->isCompleted && isWorkBlock(*block))
            filed.push_back(block);
    }
    if (sealedSchedules.contains(dayStart))
        return filed;
    // A neighbour sealed in another zone can hold work that now falls on this day; the plan's copy of
    // it is that day's, not a second one of this day's.
    for (const int offset : {-1, 1}) {
        const auto sealed = sealedSchedules.find(current.startOfDay(current.addingDays(offset, dayStart)));
        if (sealed == sealedSchedules.end())
            continue;
        std::erase_if(filed, [&](const ScheduledBlockRef& block) {
            return std::any_of(sealed->second.begin(), sealed->second.end(), [&](const ScheduledBlockRef& held) {
                return held->taskID() == block->taskID() && held->scheduledTime() == block->scheduledTime()
                       && held->duration() == block->duration();
            });
        });
    }
    return filed;
}

std::vector<std::size_t> MirnArch::indicesByStart(const std::vector<std::size_t>& positions,
                                                  const std::vector<MirnFocusBlockSnapshot>& list)
{
    std::vector<std::size_t> order(positions.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return list[positions[a]].startDate < list[positions[b]].startDate;
    });
    std::vector<std::size_t> sorted;
    sorted.reserve(order.size());
    for (const std::size_t place : order)
        sorted.push_back(positions[place]);
    return sorted;
}

std::vector<MirnArch::MirnFocusSyncAction> MirnArch::focusSyncActions(const std::vector<MirnFocusEventSnapshot>& existing,
                                                                      const std::vector<MirnFocusBlockSnapshot>& desired)
{
    const std::vector<std::optional<std::size_t>> matched = matchFocusEvents(existing, desired);
    std::vector<MirnFocusSyncAction> actions;
    std::vector<bool> kept(existing.size(), false);
    for (std::size_t i = 0; i < desired.size(); ++i) {
        if (!matched[i]) {
            actions.push_back(MirnFocusSyncAction::create(desired[i]));
            continue;
        }
        const MirnFocusEventSnapshot& event = existing[*matched[i]];
        kept[*matched[i]] = true;
        if (!sameFocusFields(event, desired[i]))
            actions.push_back(MirnFocusSyncAction::update(event.eventIdentifier, desired[i]));
    }
    for (std::size_t i = 0; i < existing.size(); ++i) {
        if (!kept[i])
            actions.push_back(MirnFocusSyncAction::remove(existing[i].eventIdentifier));
    }
    return actions;
}

void MirnArch::noteFocusCalendarWrites(Date dayStart, bool failed)
{
    if (!failed) {
        if (focusCalendarFailedDays.erase(dayStart) == 0 || !focusCalendarFailedDays.empty())
            return;
        if (focusCalendarRetryTask)
            clock().cancel(*focusCalendarRetryTask);
        focusCalendarRetryTask.reset();
        focusCalendarRetryDelay = 0.0;
        schedulingLogger().notice("seal: own calendar caught up");
        showWriteFailureToast(QString::fromLatin1(kFocusCalendarWrittenAgainMessage), true);
        return;
    }
    if (focusCalendarFailedDays.empty())
        showWriteFailureToast(QString::fromLatin1(kFocusCalendarNotWrittenMessage), true);
    focusCalendarFailedDays.insert(dayStart);
    // One wait serves every failed day.
    if (focusCalendarRetryTask)
        return;
    focusCalendarRetryDelay = focusCalendarRetryDelay > 0.0 ? std::min(focusCalendarRetryDelay * 2.0, kFocusCalendarLongestRetry)
                                                            : kFocusCalendarFirstRetry;
    schedulingLogger().notice("seal: own calendar writes failed, trying again in %{public}.0f s", focusCalendarRetryDelay);
    QPointer<MirnArch> self(this);
    focusCalendarRetryTask = clock().scheduleAfter(focusCalendarRetryDelay, this, [self] {
        if (!self)
            return;
        self->focusCalendarRetryTask.reset();
        // A pass on its way takes the failed days with the rest of its queue.
        const bool mirrorComesBack = !self->pendingFocusCalendarSyncDays.empty() || self->focusCalendarSyncTask.has_value();
        self->pendingFocusCalendarSyncDays.insert(self->focusCalendarFailedDays.begin(), self->focusCalendarFailedDays.end());
        if (!mirrorComesBack)
            self->mirrorNextPendingDay(self->focusCalendarSyncGeneration);
    });
}

const UnifiedTask* MirnArch::firstListedTask(const QString& taskID) const
{
    if (!unifiedTaskPositions_ || unifiedTaskPositions_->first != unifiedTasksRevision) {
        std::vector<std::pair<std::size_t, std::size_t>> positions;
        positions.reserve(unifiedTasks_.size());
        for (std::size_t i = 0; i < unifiedTasks_.size(); ++i)
            positions.emplace_back(qHash(unifiedTasks_[i].reminder()->calendarItemIdentifier), i);
        std::sort(positions.begin(), positions.end());
        unifiedTaskPositions_.emplace(unifiedTasksRevision, std::move(positions));
    }
    // Entries of one hash stand in list order: the first whose id matches is the first listed.
    const std::vector<std::pair<std::size_t, std::size_t>>& positions = unifiedTaskPositions_->second;
    const std::size_t hash = qHash(taskID);
    for (auto at = std::lower_bound(positions.begin(), positions.end(), std::pair<std::size_t, std::size_t>(hash, 0));
         at != positions.end() && at->first == hash; ++at) {
        const UnifiedTask& task = unifiedTasks_[at->second];
        if (task.reminder()->calendarItemIdentifier == taskID)
            return &task;
    }
    return nullptr;
}

void MirnArch::seal(Date day, std::function<void()> done)
{
    // The mirror hands a completion and takes a day in turns; a seal asked for directly writes it whole.
    MirrorTurn turn(static_cast<bool>(done));
    const platform::Calendar current = calendar();
    const Date dayStart = current.startOfDay(day);

    // The day holds what the grid files under it: a sealed day as sealed, else the current plan.
    const std::vector<ScheduledBlockRef> blocks = mirroredBlocks(dayStart);

    CalendarManager& manager = calendarManager();
    platform::EventStore& store = manager.store();
    const std::optional<platform::StoreCalendar> own = manager.focusCalendarForSeal(store.calendars(platform::EntityType::event));
    if (!own) {
        schedulingLogger().error("seal: Mirn Focus calendar unavailable, skipped shadow event writes");
        if (done)
            done();
        return;
    }
    if (turn.inTurns())
        queueFocusMirrorHorizon(*this, current, dayStart, *own);

    const std::vector<MirnFocusEventSnapshot> existing = focusEventsFiledUnder(*this, current, dayStart, blocks, *own);
    const DesiredFocusEvents wanted = desiredFocusEvents(*this, blocks);
    const SealBreadcrumb breadcrumb = [this](const QString& what) {
        if (services_.recordBreadcrumb)
            services_.recordBreadcrumb(what, clock().now());
    };
    const FocusWrites writes = writeFocusEvents(store, *own, existing, wanted.desired, turn, breadcrumb);
    markMirroredBlocks(blocks, ghostBlocks_, wanted, writes);
    // In turns the marks are saved once, with the pass's last day (they are the blocks' own, written
    // again by the next seal): each save commits to disk, and one a day held the window a burst of
    // turns whenever the disk was busy.
    const bool comesBack = turn.unfinished() && writes.wrote;
    const bool lastOfPass = !turn.inTurns() || (!comesBack && pendingFocusCalendarSyncDays.size() <= 1);
    if (platform::ModelContext* context = lastOfPass ? modelContext() : nullptr) {
        try {
            context->save();
        } catch (const std::exception&) {
            // The blocks in memory stay marked; the next seal writes the records again.
        }
    }
    logSealTurn(turn, writes.actions, blocks.size());
    if (writes.failed || !turn.unfinished())
        noteFocusCalendarWrites(dayStart, writes.failed);
    announceChange();
    if (done)
        done();
    // Only a turn that wrote something comes back: writes that keep failing end the day's seal as before.
    if (turn.unfinished() && writes.wrote)
        comeBackToFocusDay(*this, dayStart);
}

}  // namespace mirn
