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

}  // namespace

void WindowComposer::account(WindowComposition& composition, const WindowCompositionInput& input,
                             const SchedulingEngine& engine, const QStringList& calendarOverlapDropped,
                             const platform::Calendar& calendar, const WindowFirstIDs* firstIDs,
                             const std::vector<std::optional<Date>>* dues, WindowIDIndex* ids)
{
    const auto dueOf = [&](std::size_t position) {
        return dues ? (*dues)[position] : input.tasks[position].dueDate(calendar);
    };
    const WindowFirstIDs first = firstIDs ? *firstIDs
                                          : WindowFirstIDs{firstOccurrences(composition.engineUnplacedIDs),
                                                           firstOccurrences(composition.engineEdgeDeferredIDs),
                                                           firstOccurrences(composition.engineCapDeferredIDs),
                                                           firstOccurrences(composition.engineSessionCeilingDeferredIDs)};
    const Date windowStart = calendar.startOfDay(input.windowStart);
    const int days = std::max(0, input.days);
    const WeeklyPacingEngine::AssignmentResult& assignment = composition.assignmentResult;
    Date windowLastDay = calendar.addingDays(std::max(0, days - 1), windowStart);
    windowLastDay = windowLastDay.isFinite() ? calendar.startOfDay(windowLastDay) : windowStart;
    Date windowEnd = calendar.addingDays(1, windowLastDay);
    windowEnd = windowEnd.isFinite() ? calendar.startOfDay(windowEnd) : windowLastDay;

    std::optional<WindowIDTable> table;
    if (ids && ids->idAt.size() == input.tasks.size())
        table.emplace(input.tasks, std::move(*ids));
    else
        table.emplace(input.tasks);
    WindowIDTable& windowIDs = *table;
    // The window's tasks share few due moments: each one's distance in days is worked out once.
    std::unordered_map<double, bool> dueWithinDays;
    for (std::size_t position = 0; position < input.tasks.size(); ++position) {
        const std::optional<Date> due = dueOf(position);
        if (!due || !due->isFinite())
            continue;
        WindowIDTable::Entry& entry = windowIDs.at(position);
        entry.due = *due;
        const auto [within, added] = dueWithinDays.try_emplace(due->timeIntervalSinceReferenceDate());
        if (added)
            within->second = calendar.daysBetween(windowStart, *due) <= days;
        if (within->second)
            entry.dueInWindow = true;
    }
    for (const QString& id : input.extraMustDoIDs) {
        if (WindowIDTable::Entry* entry = windowIDs.find(id))
            entry->dueInWindow = true;
    }
    const auto dueInWindow = [&](const WindowIDTable::Entry* entry, const QString& id) {
        return entry ? entry->dueInWindow : input.extraMustDoIDs.contains(id);
    };
    const auto beyondWindow = [&](const WindowIDTable::Entry* entry) { return entry && entry->due && *entry->due >= windowEnd; };
    qint64 beyondWindowCount = 0;
    for (const WindowIDTable::Entry& entry : windowIDs.entries()) {
        if (beyondWindow(&entry))
            ++beyondWindowCount;
    }

    // What the window's work blocks hold of each task (ids of no task of the window kept apart).
    std::map<QString, double> plannedElsewhere;
    for (const ScheduledBlockRef& block : composition.blocks) {
        if (!isWorkBlock(*block))
            continue;
        if (WindowIDTable::Entry* entry = windowIDs.find(block->taskID()))
            entry->planned += block->duration();
        else
            plannedElsewhere[block->taskID()] += block->duration();
    }
    const auto plannedOf = [&](const WindowIDTable::Entry* entry, const QString& id) {
        return entry ? entry->planned : windowMapValue(plannedElsewhere, id);
    };
    const auto hasPlanned = [&](const WindowIDTable::Entry* entry, const QString& id) { return plannedOf(entry, id) > 0.0; };

    // Large tasks due in the window that still owe more than five minutes.
    QStringList owedShort;
    for (std::size_t position = 0; position < input.tasks.size(); ++position) {
        const UnifiedTask& task = input.tasks[position];
        const TaskMeta* meta = task.meta().get();
        if (!meta)
            continue;
        const std::optional<double> portionTotal = meta->portionTotalDuration();
        const double total = portionTotal ? *portionTotal : meta->estimatedDuration();
        const WindowIDTable::Entry& entry = windowIDs.at(position);
        if (!(total > 7200.0) || !entry.dueInWindow)
            continue;
        const double owed = total - meta->portionCompletedSeconds() - std::max(0.0, windowMapValue(input.plannedOutsideWindow, task.id()));
        if (owed - entry.planned > 300.0)
            owedShort.append(task.id());
    }
    sortWindowIDs(owedShort);

    QStringList candidates = owedShort;
    for (const QString& id : assignment.zeroCandidateIDs) {
        if (!hasPlanned(windowIDs.find(id), id))
            candidates.append(id);
    }
    for (const QString& id : assignment.horizonLateRiskIDs)
        candidates.append(id);
    // Each id is judged once: the engine's lists repeat a task on every day it was left out, and a
    // candidate counts once all the same.
    for (const QString& id : first.edgeDeferred) {
        const WindowIDTable::Entry* entry = windowIDs.find(id);
        if (dueInWindow(entry, id) && !hasPlanned(entry, id))
            candidates.append(id);
    }
    if (!first.capDeferred.isEmpty()) {
        std::set<QString> singleDayElsewhere;
        for (const QString& id : assignment.singleDayAssignedTaskIDs)
            windowIDs.mark(id, WindowIDTable::singleDay, singleDayElsewhere);
        for (const QString& id : first.capDeferred) {
            const WindowIDTable::Entry* entry = windowIDs.find(id);
            const bool singleDay = entry ? (entry->marks & WindowIDTable::singleDay) != 0 : singleDayElsewhere.contains(id);
            if (singleDay && !beyondWindow(entry) && !hasPlanned(entry, id))
                candidates.append(id);
        }
    }
    for (const QString& id : calendarOverlapDropped) {
        const WindowIDTable::Entry* entry = windowIDs.find(id);
        if (!beyondWindow(entry) && !hasPlanned(entry, id))
            candidates.append(id);
    }
    QStringList shortfall;
    std::set<QString> shortfallElsewhere;
    for (const QString& id : candidates) {
        if (windowIDs.mark(id, WindowIDTable::inShortfall, shortfallElsewhere))
            shortfall.append(id);
    }
    for (const QString& id : input.dueTodayCeilingSkippedIDs) {
        if (windowIDs.find(id) && windowIDs.mark(id, WindowIDTable::inShortfall, shortfallElsewhere))
            shortfall.append(id);
    }
    {
        // In the ids' order, read off the table's order rather than sorted: the window's ids marked, the
        // others merged in.
        QStringList sorted;
        sorted.reserve(shortfall.size());
        auto other = shortfallElsewhere.begin();
        for (const WindowIDTable::Entry* entry : windowIDs.sorted()) {
            if (!(entry->marks & WindowIDTable::inShortfall))
                continue;
            while (other != shortfallElsewhere.end() && *other < entry->id)
                sorted.append(*other++);
            sorted.append(entry->id);
        }
        for (; other != shortfallElsewhere.end(); ++other)
            sorted.append(*other);
        shortfall = std::move(sorted);
    }
    composition.windowShortfallIDs = shortfall;

    QStringList unplaced;
    std::set<QString> unplacedElsewhere;
    for (const QString& id : shortfall) {
        if (!beyondWindow(windowIDs.find(id)) && windowIDs.mark(id, WindowIDTable::inUnplaced, unplacedElsewhere))
            unplaced.append(id);
    }
    // A day that left a task out does not make it couldn't-fit when a later day planned all of it.
    const auto plannedInFull = [&](const WindowIDTable::Entry& entry) {
        const double owed = engine.remainingWork(*entry.first->reminder(), entry.first->meta().get(), {});
        const double planned = entry.planned + std::max(0.0, windowMapValue(input.plannedOutsideWindow, entry.id));
        return owed - planned <= 60.0;
    };
    // A task a day moved off its own time stays named, however much of it was planned elsewhere.
    const auto movedOffItsTime = [&](const QString& id) {
        return std::any_of(composition.blocks.begin(), composition.blocks.end(), [&](const ScheduledBlockRef& block) {
            return block->taskID() == id && isMovedOffItsTime(*block);
        });
    };
    for (const QString& id : first.unplaced) {
        const WindowIDTable::Entry* entry = windowIDs.find(id);
        if (entry && !beyondWindow(entry) && (!plannedInFull(*entry) || movedOffItsTime(id))
            && windowIDs.mark(id, WindowIDTable::inUnplaced, unplacedElsewhere))
            unplaced.append(id);
    }
    // Dated work not wholly planned before its due is reported too, whatever step let it go.
    for (const QString& id : missedDeadlineIDs(composition.blocks, input, engine, calendar, windowEnd, dues)) {
        if (windowIDs.mark(id, WindowIDTable::inUnplaced, unplacedElsewhere))
            unplaced.append(id);
    }
    composition.unplacedIDs = unplaced;
    if (!unplaced.isEmpty()) {
        const QString end = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(windowEnd.timeIntervalSince1970()), Qt::UTC)
                                .toString(Qt::ISODate);
        // A long list names its first ids only: thousands of ids make a line no one reads.
        constexpr qsizetype kNamedIDs = 50;
        const QString more = unplaced.size() > kNamedIDs ? QStringLiteral(" (and %1 more)").arg(unplaced.size() - kNamedIDs)
                                                         : QString();
        windowComposerLog().notice("window shortfall: %{public}ld couldn't-fit ids=%{public}s%{public}s windowEnd=%{public}s beyondFiltered=%{public}ld",
                                   static_cast<qint64>(unplaced.size()), unplaced.mid(0, kNamedIDs).join(QLatin1Char(',')),
                                   more, end, beyondWindowCount);
    } else {
        windowComposerLog().debug("window shortfall: none. every task placed or paced");
    }

    // Work the pacing foresees after this week, and what the allocator left unfunded.
    if (assignment.horizonAllocatorAnswer) {
        for (const AllocatorForecastWeek& week : assignment.horizonAllocatorAnswer->forecast.weeks) {
            if (week.weekIndex <= 0)
                continue;
            for (const AllocatorForecastEntry& entry : week.entries) {
                if (entry.hours > 0.0)
                    composition.engineLaterWeekPlannedSeconds[entry.projectID] += entry.hours * 3600.0;
            }
        }
        composition.engineAllocatorCarrySeconds = assignment.horizonAllocatorAnswer->plan.carrySeconds();
    }
    {
        // The held seconds come in the order of their ids: each id's place is looked for from the last one's.
        std::map<QString, double>& later = composition.engineLaterWeekPlannedSeconds;
        auto hint = later.begin();
        for (const auto& [id, seconds] : assignment.demandPacedHeldSeconds) {
            if (!(seconds > 0.0))
                continue;
            const auto entry = later.try_emplace(hint, id, 0.0);
            entry->second += seconds;
            hint = std::next(entry);
        }
    }

    if (!composition.pinDisplacements.empty()) {
        const std::map<QString, QString> reasons = SchedulingEngine::displacementReasons(composition.pinDisplacements);
        for (const ScheduledBlockRef& block : composition.blocks) {
            if (const auto reason = reasons.find(block->taskID()); reason != reasons.end())
                block->explanationText = reason->second;
        }
    }

    std::stable_sort(composition.blocks.begin(), composition.blocks.end(), windowBlockStartsBefore);

    // The ids to verify and the engine's sets, marked on the window's ids (the few ids of no window
    // task kept apart); the check is given each id's facts in the ids' order, read off the table.
    std::set<QString> verifyElsewhere;
    const auto verify = [&](const QString& id) { windowIDs.mark(id, WindowIDTable::toVerify, verifyElsewhere); };
    std::map<QString, double> renderedElsewhere;
    for (const ScheduledBlockRef& block : composition.blocks) {
        if (ConservationCheck::countsAsWork(*block)) {
            const double seconds = std::isfinite(block->duration()) ? block->duration() : 0.0;
            if (WindowIDTable::Entry* entry = windowIDs.find(block->taskID()))
                entry->rendered += seconds;
            else
                renderedElsewhere[block->taskID()] += seconds;
        }
        if (isWindowTaskBlock(*block))
            verify(block->taskID());
    }
    for (const QString& id : assignment.zeroCandidateIDs)
        verify(id);
    for (const auto& entry : assignment.assignments) {
        for (const UnifiedTask& task : entry.second)
            verify(task.id());
    }
    std::set<QString> pacingNoDayElsewhere;
    for (const QString& id : assignment.demandPacedSitOutIDs) {
        verify(id);
        windowIDs.mark(id, WindowIDTable::pacingNoDay, pacingNoDayElsewhere);
    }
    for (const auto& entry : composition.engineAllocatorCarrySeconds)
        verify(entry.first);
    const std::pair<const QStringList*, WindowIDTable::Mark> engineLists[] = {{&first.unplaced, WindowIDTable::noSlot},
                                                                               {&first.capDeferred, WindowIDTable::capDeferred},
                                                                               {&first.edgeDeferred, WindowIDTable::edgeDeferred},
                                                                               {&first.sessionCeilingDeferred, WindowIDTable::ceilingDeferred}};
    std::set<QString> listedElsewhere[4];
    for (std::size_t list = 0; list < 4; ++list) {
        for (const QString& id : *engineLists[list].first) {
            verify(id);
            windowIDs.mark(id, engineLists[list].second, listedElsewhere[list]);
        }
    }
    // The unplaced ids and the pacing's zero-candidate ones, as one set.
    std::set<QString>& noSlotElsewhere = listedElsewhere[0];
    for (const QString& id : assignment.zeroCandidateIDs)
        windowIDs.mark(id, WindowIDTable::noSlot, noSlotElsewhere);
    for (const auto& [id, seconds] : composition.engineLaterWeekPlannedSeconds) {
        if (WindowIDTable::Entry* entry = windowIDs.find(id))
            entry->laterWeek = seconds;
    }
    for (const auto& [id, seconds] : composition.engineAllocatorCarrySeconds) {
        if (WindowIDTable::Entry* entry = windowIDs.find(id))
            entry->heldBack = seconds;
    }

    const LearnedDurationModel* learned = input.learnedDurations ? &*input.learnedDurations : nullptr;
    std::vector<ConservationCheck::Subject> subjects;
    // A task of the window: of tasks sharing an id the last one's title, declared and planned time stand
    // (the last one with a record, and with a learned correction, for the latter two).
    const auto addEntry = [&](const WindowIDTable::Entry& entry) {
        ConservationCheck::Subject& subject = subjects.emplace_back();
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
        const double outside = std::max(0.0, windowMapValue(input.plannedOutsideWindow, entry.id));
        windowIDs.forEachPosition(entry, [&](std::size_t position) {
            const UnifiedTask& task = input.tasks[position];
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
                if (const auto correction = engine.learnedDurationCorrection(*task.reminder(), meta, learned, declaredSeconds))
                    subject.planned = ConservationCheck::Planned{
                        std::max(0.0, SchedulingEngine::remainingAfterSpent(correction->seconds, done) - outside), correction->source};
            }
        });
    };
    // An id of no task of the window: the check knows it by its lists and blocks only.
    const auto addOther = [&](const QString& id) {
        ConservationCheck::Subject& subject = subjects.emplace_back();
        subject.id = id;
        subject.title = id;
        subject.rendered = windowMapValue(renderedElsewhere, id);
        subject.laterWeekSeconds = windowMapValue(composition.engineLaterWeekPlannedSeconds, id);
        subject.heldBackSeconds = windowMapValue(composition.engineAllocatorCarrySeconds, id);
        const std::pair<const std::set<QString>*, ConservationCheck::Flag::Reason> reasons[] = {
            {&pacingNoDayElsewhere, ConservationCheck::Flag::pacingNoDay},
            {&noSlotElsewhere, ConservationCheck::Flag::noSlot},
            {&listedElsewhere[1], ConservationCheck::Flag::capacity},
            {&listedElsewhere[2], ConservationCheck::Flag::eveningEdge},
            {&listedElsewhere[3], ConservationCheck::Flag::sessionCeiling}};
        for (const auto& [set, reason] : reasons) {
            if (set->contains(id))
                subject.lists |= reason;
        }
    };
    auto other = verifyElsewhere.begin();
    for (const WindowIDTable::Entry* entry : windowIDs.sorted()) {
        if (!(entry->marks & WindowIDTable::toVerify))
            continue;
        while (other != verifyElsewhere.end() && *other < entry->id)
            addOther(*other++);
        addEntry(*entry);
    }
    for (; other != verifyElsewhere.end(); ++other)
        addOther(*other);
    composition.conservation = ConservationCheck::check(std::move(subjects));

    const ConservationCheck::Result& conservation = composition.conservation;
    if (conservation.totalUnaccountedSeconds > 0.0) {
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
    } else {
        windowComposerLog().notice("conservation: OK, every minute accounted for across %{public}ld tasks",
                                   static_cast<qint64>(conservation.rows.size()));
    }
}

}  // namespace mirn
