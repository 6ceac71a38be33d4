#include "scheduling/WindowComposer.h"

#include "platform/Logger.h"
#include "scheduling/BlockPredicates.h"
#include "scheduling/PlanInvariants.h"
#include "scheduling/WindowComposer+Internal.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <set>
#include <unordered_map>

namespace mirn {

using platform::Date;
using namespace window_detail;

namespace {

// The ids of the window's tasks with what the accounting reads of each, every id text hashed once:
// the accounting asks about each id from several lists, and each set or map of ids it kept cost a
// search or an insert per ask.
class WindowIDTable {
public:
    using Date = platform::Date;

    // Marks an id carries: it was met already in a list, or belongs to a set the check is given.
    enum Mark : unsigned {
        inShortfall = 1u << 0,
        inUnplaced = 1u << 1,
        toVerify = 1u << 2,
        noSlot = 1u << 3,
        capDeferred = 1u << 4,
        edgeDeferred = 1u << 5,
        ceilingDeferred = 1u << 6,
        singleDay = 1u << 7,
        pacingNoDay = 1u << 8,
    };

    struct Entry {
        QString id;
        const UnifiedTask* first = nullptr;  // the first task with the id
        std::optional<Date> due;             // the last finite due of its tasks
        bool dueInWindow = false;
        double planned = 0.0;                // what the window's work blocks hold of it
        double rendered = 0.0;               // what the blocks the conservation check counts hold of it
        double laterWeek = 0.0;              // its entries of the later-week and allocator carry seconds
        double heldBack = 0.0;
        unsigned marks = 0;
        std::size_t firstPosition = 0;
    };

    explicit WindowIDTable(const std::vector<UnifiedTask>& tasks) : nextPosition_(tasks.size(), kNone)
    {
        index_.reserve(qsizetype(tasks.size()));
        entryAt_.reserve(tasks.size());
        std::vector<std::size_t> lastPosition;
        for (std::size_t position = 0; position < tasks.size(); ++position) {
            const qsizetype before = index_.size();
            std::size_t& slot = index_[tasks[position].id()];
            if (index_.size() != before)
                slot = entries_.size();
            place(tasks, position, slot, lastPosition);
        }
        byText_.reserve(entries_.size());
        for (std::size_t k = 0; k < entries_.size(); ++k)
            byText_.emplace(entries_[k].id.constData(), k);
    }
    // The same from the ids the day loop hashed: `ids` holds each input task's id by its place among the
    // ids in the order the tasks first name them.
    WindowIDTable(const std::vector<UnifiedTask>& tasks, WindowIDIndex&& ids)
        : index_(std::move(ids.byID)), nextPosition_(tasks.size(), kNone), byText_(std::move(ids.byText))
    {
        entryAt_.reserve(tasks.size());
        std::vector<std::size_t> lastPosition;
        for (std::size_t position = 0; position < tasks.size(); ++position)
            place(tasks, position, ids.idAt[position], lastPosition);
    }

    Entry* find(const QString& id)
    {
        // The lists mostly hold copies of the tasks' own id texts: storage of the table's ids with the same
        // length is that id (the table keeps its ids' storage alive, so no other text can take it).
        if (const auto shared = byText_.find(id.constData()); shared != byText_.end()) {
            Entry& entry = entries_[shared->second];
            if (entry.id.size() == id.size())
                return &entry;
        }
        const auto found = index_.constFind(id);
        return found == index_.constEnd() ? nullptr : &entries_[*found];
    }
    Entry& at(std::size_t position) { return entries_[entryAt_[position]]; }
    const std::vector<Entry>& entries() const { return entries_; }

    // Marks `id`; an id of no task of the window goes into `others`. True when it was not marked yet.
    bool mark(const QString& id, unsigned mark, std::set<QString>& others)
    {
        if (Entry* entry = find(id)) {
            const bool fresh = !(entry->marks & mark);
            entry->marks |= mark;
            return fresh;
        }
        return others.insert(id).second;
    }

    // The entries in the order of their ids (worked out once).
    const std::vector<const Entry*>& sorted()
    {
        if (sorted_.size() != entries_.size()) {
            sorted_.clear();
            sorted_.reserve(entries_.size());
            for (const Entry& entry : entries_)
                sorted_.push_back(&entry);
            // Each id is listed once, so the order is the one order of the ids: tasks given in it need no sort.
            const auto byID = [](const Entry* a, const Entry* b) { return a->id < b->id; };
            if (!std::is_sorted(sorted_.begin(), sorted_.end(), byID)) {
                std::vector<QStringView> texts;
                texts.reserve(entries_.size());
                for (const Entry& entry : entries_)
                    texts.emplace_back(entry.id);
                sorted_.clear();
                for (std::uint32_t k : IDTextOrder::sortedPositions(texts))
                    sorted_.push_back(&entries_[k]);
            }
        }
        return sorted_;
    }
    // Calls `visit(position)` for every task of the entry, in the tasks' order.
    template <class Visit>
    void forEachPosition(const Entry& entry, Visit&& visit) const
    {
        for (std::size_t position = entry.firstPosition; position != kNone; position = nextPosition_[position])
            visit(position);
    }
private:
    // The task at `position` under its id's entry `slot`: a new entry when `slot` is the next one, else
    // chained after the last task of that id.
    void place(const std::vector<UnifiedTask>& tasks, std::size_t position, std::size_t slot,
               std::vector<std::size_t>& lastPosition)
    {
        if (slot == entries_.size()) {
            entries_.push_back(Entry{tasks[position].id(), &tasks[position], std::nullopt, false, 0.0, 0.0, 0.0, 0.0, 0, position});
            lastPosition.push_back(position);
        } else {
            nextPosition_[lastPosition[slot]] = position;
            lastPosition[slot] = position;
        }
        entryAt_.push_back(std::uint32_t(slot));
    }

    static constexpr std::size_t kNone = std::size_t(-1);
    QHash<QString, std::size_t> index_;
    std::vector<Entry> entries_;
    std::vector<std::uint32_t> entryAt_;      // by task position
    std::vector<std::size_t> nextPosition_;   // the next task with the same id, by task position
    std::vector<const Entry*> sorted_;
    std::unordered_map<const QChar*, std::size_t> byText_;
};

// One accounting of a composed window, with its stages in the order `WindowComposer::account` runs
// them: the shortfall the window names, the seconds it leaves to later weeks, and the conservation check.
class WindowAccounting {
public:
    WindowAccounting(WindowComposition& composition, const WindowCompositionInput& input, const SchedulingEngine& engine,
                     const platform::Calendar& calendar, const WindowFirstIDs* firstIDs,
                     const std::vector<std::optional<Date>>* dues, WindowIDIndex* ids)
        : composition_(composition),
          input_(input),
          engine_(engine),
          calendar_(calendar),
          dues_(dues),
          first_(firstIDs ? *firstIDs
                          : WindowFirstIDs{firstOccurrences(composition.engineUnplacedIDs),
                                           firstOccurrences(composition.engineEdgeDeferredIDs),
                                           firstOccurrences(composition.engineCapDeferredIDs),
                                           firstOccurrences(composition.engineSessionCeilingDeferredIDs)}),
          windowStart_(calendar.startOfDay(input.windowStart)),
          days_(std::max(0, input.days)),
          windowEnd_(windowEndOf(calendar, windowStart_, days_)),
          assignment_(composition.assignmentResult),
          windowIDs_(tableOf(input.tasks, ids))
    {
    }

    // The stages.
    void markDues();
    void sumPlanned();
    void nameShortfall(const QStringList& calendarOverlapDropped);
    void nameCouldNotFit();
    void logShortfall() const;
    void sumLaterWeeks();
    void explainPinDisplacements();
    void sortBlocks();
    void markForCheck();
    void checkConservation();
    void logConservation() const;

private:
    // The start of the day after the window's last day.
    static Date windowEndOf(const platform::Calendar& calendar, Date windowStart, int days);
    static WindowIDTable tableOf(const std::vector<UnifiedTask>& tasks, WindowIDIndex* ids);

    // The shortfall's steps.
    QStringList owedShortIDs();
    QStringList shortfallCandidates(const QStringList& calendarOverlapDropped);
    QStringList shortfallInIDOrder(QStringList shortfall, const std::set<QString>& elsewhere);
    bool plannedInFull(const WindowIDTable::Entry& entry) const;
    bool movedOffItsTime(const QString& id) const;

    // The check's steps.
    void markEngineLists();
    void addSubject(const WindowIDTable::Entry& entry);
    void addSubject(const QString& id);
    static bool untold(const WindowIDTable::Entry& entry);
    void countUntoldShortfalls();

    // Small reads the steps share.
    bool dueInWindow(const WindowIDTable::Entry* entry, const QString& id) const
    {
        return entry ? entry->dueInWindow : input_.extraMustDoIDs.contains(id);
    }
    bool beyondWindow(const WindowIDTable::Entry* entry) const { return entry && entry->due && *entry->due >= windowEnd_; }
    double plannedOf(const WindowIDTable::Entry* entry, const QString& id) const
    {
        return entry ? entry->planned : windowMapValue(plannedElsewhere_, id);
    }
    bool hasPlanned(const WindowIDTable::Entry* entry, const QString& id) const { return plannedOf(entry, id) > 0.0; }
    double plannedOutside(const QString& id) const { return std::max(0.0, windowMapValue(input_.plannedOutsideWindow, id)); }
    void verify(const QString& id) { windowIDs_.mark(id, WindowIDTable::toVerify, verifyElsewhere_); }

    WindowComposition& composition_;
    const WindowCompositionInput& input_;
    const SchedulingEngine& engine_;
    const platform::Calendar& calendar_;
    const std::vector<std::optional<Date>>* dues_;
    const WindowFirstIDs first_;
    const Date windowStart_;
    const int days_;
    const Date windowEnd_;
    const WeeklyPacingEngine::AssignmentResult& assignment_;
    WindowIDTable windowIDs_;

    // Ids of no task of the window, kept apart from the table.
    std::map<QString, double> plannedElsewhere_;
    std::map<QString, double> renderedElsewhere_;
    std::set<QString> verifyElsewhere_;
    std::set<QString> pacingNoDayElsewhere_;
    // By the engine list's place: unplaced (with the pacing's zero candidates), cap, edge, session ceiling.
    std::set<QString> listedElsewhere_[4];
    qint64 beyondWindowCount_ = 0;
    std::vector<ConservationCheck::Subject> subjects_;
    // The subjects (by place) of tasks the window laid none of and named nowhere.
    std::vector<std::size_t> untoldSubjects_;
};

Date WindowAccounting::windowEndOf(const platform::Calendar& calendar, Date windowStart, int days)
{
    Date lastDay = calendar.addingDays(std::max(0, days - 1), windowStart);
    lastDay = lastDay.isFinite() ? calendar.startOfDay(lastDay) : windowStart;
    const Date end = calendar.addingDays(1, lastDay);
    return end.isFinite() ? calendar.startOfDay(end) : lastDay;
}

WindowIDTable WindowAccounting::tableOf(const std::vector<UnifiedTask>& tasks, WindowIDIndex* ids)
{
    if (ids && ids->idAt.size() == tasks.size())
        return WindowIDTable(tasks, std::move(*ids));
    return WindowIDTable(tasks);
}

void WindowAccounting::markDues()
{
    // The window's tasks share few due moments: each one's distance in days is worked out once.
    std::unordered_map<double, bool> dueWithinDays;
    for (std::size_t position = 0; position < input_.tasks.size(); ++position) {
        const std::optional<Date> due = dues_ ? (*dues_)[position] : input_.tasks[position].dueDate(calendar_);
        if (!due || !due->isFinite())
            continue;
        WindowIDTable::Entry& entry = windowIDs_.at(position);
        entry.due = *due;
        const auto [within, added] = dueWithinDays.try_emplace(due->timeIntervalSinceReferenceDate());
        if (added)
            within->second = calendar_.daysBetween(windowStart_, *due) <= days_;
        if (within->second)
            entry.dueInWindow = true;
    }
    for (const QString& id : input_.extraMustDoIDs) {
        if (WindowIDTable::Entry* entry = windowIDs_.find(id))
            entry->dueInWindow = true;
    }
    for (const WindowIDTable::Entry& entry : windowIDs_.entries()) {
        if (beyondWindow(&entry))
            ++beyondWindowCount_;
    }
}

// What the window's work blocks hold of each task.
void WindowAccounting::sumPlanned()
{
    for (const ScheduledBlockRef& block : composition_.blocks) {
        if (!isWorkBlock(*block))
            continue;
        if (WindowIDTable::Entry* entry = windowIDs_.find(block->taskID()))
            entry->planned += block->duration();
        else
            plannedElsewhere_[block->taskID()] += block->duration();
    }
}

// Large tasks due in the window that still owe more than five minutes, sorted.
QStringList WindowAccounting::owedShortIDs()
{
    QStringList owedShort;
    for (std::size_t position = 0; position < input_.tasks.size(); ++position) {
        const UnifiedTask& task = input_.tasks[position];
        const TaskMeta* meta = task.meta().get();
        if (!meta)
            continue;
        const std::optional<double> portionTotal = meta->portionTotalDuration();
        const double total = portionTotal ? *portionTotal : meta->estimatedDuration();
        const WindowIDTable::Entry& entry = windowIDs_.at(position);
        if (!(total > 7200.0) || !entry.dueInWindow)
            continue;
        const double owed = total - meta->portionCompletedSeconds() - plannedOutside(task.id());
        if (owed - entry.planned > 300.0)
            owedShort.append(task.id());
    }
    sortWindowIDs(owedShort);
    return owedShort;
}

// The tasks the shortfall may name, repeats and all.
QStringList WindowAccounting::shortfallCandidates(const QStringList& calendarOverlapDropped)
{
    QStringList candidates = owedShortIDs();
    for (const QString& id : assignment_.zeroCandidateIDs) {
        if (!hasPlanned(windowIDs_.find(id), id))
            candidates.append(id);
    }
    for (const QString& id : assignment_.horizonLateRiskIDs)
        candidates.append(id);
    // Each id is judged once: the engine's lists repeat a task on every day it was left out, and a
    // candidate counts once all the same.
    for (const QString& id : first_.edgeDeferred) {
        const WindowIDTable::Entry* entry = windowIDs_.find(id);
        if (dueInWindow(entry, id) && !hasPlanned(entry, id))
            candidates.append(id);
    }
    if (!first_.capDeferred.isEmpty()) {
        std::set<QString> singleDayElsewhere;
        for (const QString& id : assignment_.singleDayAssignedTaskIDs)
            windowIDs_.mark(id, WindowIDTable::singleDay, singleDayElsewhere);
        // Work the day's cap moved on is short only where the window owes it: work due in it or held to a
        // day of it. Work without a due keeps its place, and a later day with room takes it.
        for (const QString& id : first_.capDeferred) {
            const WindowIDTable::Entry* entry = windowIDs_.find(id);
            const bool singleDay = entry ? (entry->marks & WindowIDTable::singleDay) != 0 : singleDayElsewhere.contains(id);
            const bool owedHere = dueInWindow(entry, id) || input_.lockedDayByTask.contains(id);
            if (singleDay && owedHere && !beyondWindow(entry) && !hasPlanned(entry, id))
                candidates.append(id);
        }
    }
    for (const QString& id : calendarOverlapDropped) {
        const WindowIDTable::Entry* entry = windowIDs_.find(id);
        if (!beyondWindow(entry) && !hasPlanned(entry, id))
            candidates.append(id);
    }
    return candidates;
}

// In the ids' order, read off the table's order rather than sorted: the window's ids marked, the
// others merged in.
QStringList WindowAccounting::shortfallInIDOrder(QStringList shortfall, const std::set<QString>& elsewhere)
{
    QStringList sorted;
    sorted.reserve(shortfall.size());
    auto other = elsewhere.begin();
    for (const WindowIDTable::Entry* entry : windowIDs_.sorted()) {
        if (!(entry->marks & WindowIDTable::inShortfall))
            continue;
        while (other != elsewhere.end() && *other < entry->id)
            sorted.append(*other++);
        sorted.append(entry->id);
    }
    for (; other != elsewhere.end(); ++other)
        sorted.append(*other);
    return sorted;
}

void WindowAccounting::nameShortfall(const QStringList& calendarOverlapDropped)
{
    QStringList shortfall;
    std::set<QString> elsewhere;
    for (const QString& id : shortfallCandidates(calendarOverlapDropped)) {
        if (windowIDs_.mark(id, WindowIDTable::inShortfall, elsewhere))
            shortfall.append(id);
    }
    for (const QString& id : input_.dueTodayCeilingSkippedIDs) {
        if (windowIDs_.find(id) && windowIDs_.mark(id, WindowIDTable::inShortfall, elsewhere))
            shortfall.append(id);
    }
    composition_.windowShortfallIDs = shortfallInIDOrder(std::move(shortfall), elsewhere);
}

// A day that left a task out does not make it couldn't-fit when a later day planned all of it. What it
// owes is counted as the composition counts it: work near done still owes its last stretch.
bool WindowAccounting::plannedInFull(const WindowIDTable::Entry& entry) const
{
    const TaskMeta* meta = entry.first->meta().get();
    const double owed = SchedulingEngine::remainingAfterSpent(engine_.plannedDuration(*entry.first->reminder(), meta),
                                                              meta ? meta->portionCompletedSeconds() : 0.0);
    const double planned = entry.planned + plannedOutside(entry.id);
    return owed - planned <= 60.0;
}

// A task a day moved off its own time stays named, however much of it was planned elsewhere.
bool WindowAccounting::movedOffItsTime(const QString& id) const
{
    return std::any_of(composition_.blocks.begin(), composition_.blocks.end(), [&](const ScheduledBlockRef& block) {
        return block->taskID() == id && isMovedOffItsTime(*block);
    });
}

// The couldn't-fit ids: the shortfall within the window, what the engine left unplaced and the window
// did not plan in full, and dated work not wholly planned before its due, whatever step let it go.
void WindowAccounting::nameCouldNotFit()
{
    QStringList unplaced;
    std::set<QString> elsewhere;
    for (const QString& id : composition_.windowShortfallIDs) {
        if (!beyondWindow(windowIDs_.find(id)) && windowIDs_.mark(id, WindowIDTable::inUnplaced, elsewhere))
            unplaced.append(id);
    }
    for (const QString& id : first_.unplaced) {
        const WindowIDTable::Entry* entry = windowIDs_.find(id);
        if (entry && !beyondWindow(entry) && (!plannedInFull(*entry) || movedOffItsTime(id))
            && windowIDs_.mark(id, WindowIDTable::inUnplaced, elsewhere))
            unplaced.append(id);
    }
    for (const QString& id : WindowComposer::missedDeadlineIDs(composition_.blocks, input_, engine_, calendar_, windowEnd_, dues_)) {
        if (windowIDs_.mark(id, WindowIDTable::inUnplaced, elsewhere))
            unplaced.append(id);
    }
    composition_.unplacedIDs = unplaced;
}

void WindowAccounting::logShortfall() const
{
    const QStringList& unplaced = composition_.unplacedIDs;
    if (unplaced.isEmpty()) {
        windowComposerLog().debug("window shortfall: none. every task placed or paced");
        return;
    }
    const QString end = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(windowEnd_.timeIntervalSince1970()), Qt::UTC)
                            .toString(Qt::ISODate);
    // A long list names its first ids only: thousands of ids make a line no one reads.
    constexpr qsizetype kNamedIDs = 50;
    const QString more = unplaced.size() > kNamedIDs ? QStringLiteral(" (and %1 more)").arg(unplaced.size() - kNamedIDs)
                                                     : QString();
    windowComposerLog().notice("window shortfall: %{public}ld couldn't-fit ids=%{public}s%{public}s windowEnd=%{public}s beyondFiltered=%{public}ld",
                               static_cast<qint64>(unplaced.size()), unplaced.mid(0, kNamedIDs).join(QLatin1Char(',')),
                               more, end, beyondWindowCount_);
}

// Work the pacing foresees after this week, and what the allocator left unfunded.
void WindowAccounting::sumLaterWeeks()
{
    if (assignment_.horizonAllocatorAnswer) {
        for (const AllocatorForecastWeek& week : assignment_.horizonAllocatorAnswer->forecast.weeks) {
            if (week.weekIndex <= 0)
                continue;
            for (const AllocatorForecastEntry& entry : week.entries) {
                if (entry.hours > 0.0)
                    composition_.engineLaterWeekPlannedSeconds[entry.projectID] += entry.hours * 3600.0;
            }
        }
        composition_.engineAllocatorCarrySeconds = assignment_.horizonAllocatorAnswer->plan.carrySeconds();
    }
    // The held seconds come in the order of their ids: each id's place is looked for from the last one's.
    std::map<QString, double>& later = composition_.engineLaterWeekPlannedSeconds;
    auto hint = later.begin();
    for (const auto& [id, seconds] : assignment_.demandPacedHeldSeconds) {
        if (!(seconds > 0.0))
            continue;
        const auto entry = later.try_emplace(hint, id, 0.0);
        entry->second += seconds;
        hint = std::next(entry);
    }
}

void WindowAccounting::explainPinDisplacements()
{
    if (composition_.pinDisplacements.empty())
        return;
    const std::map<QString, QString> reasons = SchedulingEngine::displacementReasons(composition_.pinDisplacements);
    for (const ScheduledBlockRef& block : composition_.blocks) {
        if (const auto reason = reasons.find(block->taskID()); reason != reasons.end())
            explainBlock(*block, reason->second);
    }
}

void WindowAccounting::sortBlocks()
{
    std::stable_sort(composition_.blocks.begin(), composition_.blocks.end(), windowBlockStartsBefore);
}

// The ids to verify and the engine's sets, marked on the window's ids (the few ids of no window task
// kept apart), with what the counted blocks, later weeks and the allocator's carry hold of each.
void WindowAccounting::markForCheck()
{
    for (const ScheduledBlockRef& block : composition_.blocks) {
        if (ConservationCheck::countsAsWork(*block)) {
            const double seconds = std::isfinite(block->duration()) ? block->duration() : 0.0;
            if (WindowIDTable::Entry* entry = windowIDs_.find(block->taskID()))
                entry->rendered += seconds;
            else
                renderedElsewhere_[block->taskID()] += seconds;
        }
        if (isWindowTaskBlock(*block))
            verify(block->taskID());
    }
    // Every task the window composes is counted, listed anywhere or not: one no step laid or named
    // shows as minutes unaccounted rather than leaving the count.
    for (const UnifiedTask& task : input_.tasks)
        verify(task.id());
    for (const QString& id : assignment_.zeroCandidateIDs)
        verify(id);
    for (const auto& entry : assignment_.assignments) {
        for (const UnifiedTask& task : entry.second)
            verify(task.id());
    }
    for (const QString& id : assignment_.demandPacedSitOutIDs) {
        verify(id);
        windowIDs_.mark(id, WindowIDTable::pacingNoDay, pacingNoDayElsewhere_);
    }
    for (const auto& entry : composition_.engineAllocatorCarrySeconds)
        verify(entry.first);
    markEngineLists();
    for (const auto& [id, seconds] : composition_.engineLaterWeekPlannedSeconds) {
        if (WindowIDTable::Entry* entry = windowIDs_.find(id))
            entry->laterWeek = seconds;
    }
    for (const auto& [id, seconds] : composition_.engineAllocatorCarrySeconds) {
        if (WindowIDTable::Entry* entry = windowIDs_.find(id))
            entry->heldBack = seconds;
    }
}

void WindowAccounting::markEngineLists()
{
    const std::pair<const QStringList*, WindowIDTable::Mark> engineLists[] = {{&first_.unplaced, WindowIDTable::noSlot},
                                                                               {&first_.capDeferred, WindowIDTable::capDeferred},
                                                                               {&first_.edgeDeferred, WindowIDTable::edgeDeferred},
                                                                               {&first_.sessionCeilingDeferred, WindowIDTable::ceilingDeferred}};
    for (std::size_t list = 0; list < 4; ++list) {
        for (const QString& id : *engineLists[list].first) {
            verify(id);
            windowIDs_.mark(id, engineLists[list].second, listedElsewhere_[list]);
        }
    }
    // The unplaced ids and the pacing's zero-candidate ones, as one set.
    for (const QString& id : assignment_.zeroCandidateIDs)
        windowIDs_.mark(id, WindowIDTable::noSlot, listedElsewhere_[0]);
}

// A task of the window: of tasks sharing an id the last one's title, declared and planned time stand
// (the last one with a record, and with a learned correction, for the latter two).
void WindowAccounting::addSubject(const WindowIDTable::Entry& entry)
{
    if (untold(entry))
        untoldSubjects_.push_back(subjects_.size());
    ConservationCheck::Subject& subject = subjects_.emplace_back();
    subject.id = entry.id;
    subject.rendered = entry.rendered;
    subject.laterWeekSeconds = entry.laterWeek;
    subject.heldBackSeconds = entry.heldBack;
    const std::pair<WindowIDTable::Mark, ConservationCheck::Flag::Reason> reasons[] = {
        {WindowIDTable::pacingNoDay, ConservationCheck::Flag::pacingNoDay},
        {WindowIDTable::noSlot, ConservationCheck::Flag::noSlot},
        {WindowIDTable::capDeferred, ConservationCheck::Flag::capacity},
        {WindowIDTable::edgeDeferred, ConservationCheck::Flag::eveningEdge},
        {WindowIDTable::ceilingDeferred, ConservationCheck::Flag::sessionCeiling}};
    for (const auto& [mark, reason] : reasons) {
        if (entry.marks & mark)
            subject.lists |= reason;
    }
    const LearnedDurationModel* learned = input_.learnedDurations ? &*input_.learnedDurations : nullptr;
    const double outside = plannedOutside(entry.id);
    windowIDs_.forEachPosition(entry, [&](std::size_t position) {
        const UnifiedTask& task = input_.tasks[position];
        subject.title = task.title();
        const TaskMeta* meta = task.meta().get();
        if (!meta)
            return;
        const std::optional<double> portionTotal = meta->portionTotalDuration();
        double declaredSeconds = portionTotal && std::isfinite(*portionTotal) ? *portionTotal : meta->estimatedDuration();
        if (!std::isfinite(declaredSeconds))
            declaredSeconds = 0.0;
        declaredSeconds = std::max(0.0, declaredSeconds);
        // Work done in earlier sittings is owed no more, as the placer reads it: a task worked to
        // within a minute of its time still keeps up to a quarter of an hour.
        const double done = meta->portionCompletedSeconds();
        subject.declared = std::max(0.0, SchedulingEngine::remainingAfterSpent(declaredSeconds, done) - outside);
        if (declaredSeconds > 0.0) {
            if (const auto correction = engine_.learnedDurationCorrection(*task.reminder(), meta, learned, declaredSeconds))
                subject.planned = ConservationCheck::Planned{
                    std::max(0.0, SchedulingEngine::remainingAfterSpent(correction->seconds, done) - outside), correction->source};
        }
    });
}

// An id of no task of the window: the check knows it by its lists and blocks only.
void WindowAccounting::addSubject(const QString& id)
{
    ConservationCheck::Subject& subject = subjects_.emplace_back();
    subject.id = id;
    subject.title = id;
    subject.rendered = windowMapValue(renderedElsewhere_, id);
    subject.laterWeekSeconds = windowMapValue(composition_.engineLaterWeekPlannedSeconds, id);
    subject.heldBackSeconds = windowMapValue(composition_.engineAllocatorCarrySeconds, id);
    const std::pair<const std::set<QString>*, ConservationCheck::Flag::Reason> reasons[] = {
        {&pacingNoDayElsewhere_, ConservationCheck::Flag::pacingNoDay},
        {&listedElsewhere_[0], ConservationCheck::Flag::noSlot},
        {&listedElsewhere_[1], ConservationCheck::Flag::capacity},
        {&listedElsewhere_[2], ConservationCheck::Flag::eveningEdge},
        {&listedElsewhere_[3], ConservationCheck::Flag::sessionCeiling}};
    for (const auto& [set, reason] : reasons) {
        if (set->contains(id))
            subject.lists |= reason;
    }
}

// The check is given each marked id's facts in the ids' order, read off the table.
void WindowAccounting::checkConservation()
{
    auto other = verifyElsewhere_.begin();
    for (const WindowIDTable::Entry* entry : windowIDs_.sorted()) {
        if (!(entry->marks & WindowIDTable::toVerify))
            continue;
        while (other != verifyElsewhere_.end() && *other < entry->id)
            addSubject(*other++);
        addSubject(*entry);
    }
    for (; other != verifyElsewhere_.end(); ++other)
        addSubject(*other);
    composition_.conservation = ConservationCheck::check(std::move(subjects_));
    countUntoldShortfalls();
}

// No block in the window, no later week, and named neither short nor couldn't-fit: the person hears
// nothing of the task.
bool WindowAccounting::untold(const WindowIDTable::Entry& entry)
{
    return !(entry.rendered > 0.0) && !(entry.marks & (WindowIDTable::inShortfall | WindowIDTable::inUnplaced))
           && !(entry.laterWeek > 0.0) && !(entry.heldBack > 0.0);
}

// A deferral explains why a day left a task out, not where its time went: a task short by a deferral
// alone that the window laid none of and names nowhere is time unaccounted for.
void WindowAccounting::countUntoldShortfalls()
{
    ConservationCheck::Result& conservation = composition_.conservation;
    for (std::size_t k : untoldSubjects_) {
        ConservationCheck::Row& row = conservation.rows[k];
        if (row.flag.kind() != ConservationCheck::Flag::Kind::shortBy || row.unaccountedSeconds > 0.0)
            continue;
        row.unaccountedSeconds = std::max(0.0, row.flag.seconds());
        conservation.totalUnaccountedSeconds += row.unaccountedSeconds;
    }
}

void WindowAccounting::logConservation() const
{
    const ConservationCheck::Result& conservation = composition_.conservation;
    if (!(conservation.totalUnaccountedSeconds > 0.0)) {
        windowComposerLog().notice("conservation: OK, every minute accounted for across %{public}ld tasks",
                                   static_cast<qint64>(conservation.rows.size()));
        return;
    }
    std::vector<ConservationCheck::Row> worst = ConservationCheck::flaggedRows(conservation.rows);
    const qint64 count = static_cast<qint64>(worst.size());
    if (worst.size() > 3)
        worst.resize(3);
    QStringList parts;
    QStringList worstTitles;
    for (const ConservationCheck::Row& row : worst) {
        parts.append(QStringLiteral("%1=%2min").arg(row.id).arg(ConservationCheck::roundedMinutes(row.unaccountedSeconds)));
        worstTitles.append(row.title);
    }
    windowComposerLog().error("conservation: %{public}ld min unaccounted across %{public}ld tasks; worst %{public}s titles=%{private}s",
                              static_cast<qint64>(ConservationCheck::roundedMinutes(conservation.totalUnaccountedSeconds)), count,
                              parts.join(QLatin1Char(',')), worstTitles.join(QStringLiteral(", ")));
}

}  // namespace

void WindowComposer::account(WindowComposition& composition, const WindowCompositionInput& input,
                             const SchedulingEngine& engine, const QStringList& calendarOverlapDropped,
                             const platform::Calendar& calendar, const WindowFirstIDs* firstIDs,
                             const std::vector<std::optional<Date>>* dues, WindowIDIndex* ids)
{
    WindowAccounting run(composition, input, engine, calendar, firstIDs, dues, ids);
    run.markDues();
    run.sumPlanned();
    run.nameShortfall(calendarOverlapDropped);
    run.nameCouldNotFit();
    run.logShortfall();
    run.sumLaterWeeks();
    run.explainPinDisplacements();
    run.sortBlocks();
    run.markForCheck();
    run.checkConservation();
    run.logConservation();
}
}  // namespace mirn
