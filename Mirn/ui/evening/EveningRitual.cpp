#include "ui/evening/EveningRitual.h"

#include "model/AvailabilityGap.h"
#include "model/DateInterval.h"
#include "model/DayAvailability.h"
#include "model/IntentBlock.h"
#include "model/SchedulingPreferencesSnapshot.h"
#include "platform/BackgroundWork.h"
#include "platform/DefaultsStore.h"
#include "platform/Timing.h"
#include "practices/CultivationPortions.h"
#include "practices/HabitStore.h"
#include "scheduling/BlockPredicates.h"
#include "scheduling/PlanningKeys.h"
#include "scheduling/SchedulingEngine.h"
#include "scheduling/UnifiedTask.h"
#include "state/MirnArch.h"
#include "state/WindowCompositionJob.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace mirn {

namespace {

using platform::Date;

// Not a break, breathing room, event, practice or active-recovery block.
bool isRitualWorkBlock(const ScheduledBlock& block)
{
    return !block.isBreak && block.isBreathingRoom != true && !block.isCalendarEvent && !block.isHabitBlock
           && !block.isActiveRecovery;
}

// A placed task block: no break, breathing room, event, practice or intent block.
bool isPlacedTaskBlock(const ScheduledBlock& block)
{
    return !block.isBreak && block.isBreathingRoom != true && !block.isCalendarEvent && !block.isHabitBlock
           && !block.intentBlockID;
}

double finiteOrZero(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

QString practiceIDText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

const QString kThisTask = QStringLiteral("This task");

// How many days from today the add list looks at.
constexpr int kAddListHorizon = 14;

// A block the add list counts: placed work of some task.
bool countsForAddList(const ScheduledBlock& block)
{
    return !block.isBreak && block.isBreathingRoom != true && !block.isCalendarEvent && !block.taskID().isEmpty();
}

// Each task's first day within the horizon that holds a block of it, and that day's best score.
using FirstDays = std::map<QString, std::pair<int, double>>;

void noteFirstDay(FirstDays& first, const QString& taskID, Date start, double score, Date today, int horizon,
                  const platform::Calendar& calendar)
{
    const int d = calendar.daysBetween(today, start);
    if (d < 0 || d >= horizon)
        return;
    const double s = finiteOrZero(score);
    auto found = first.find(taskID);
    if (found == first.end() || d < found->second.first)
        first[taskID] = {d, s};
    else if (d == found->second.first)
        found->second.second = std::max(found->second.second, s);
}

double addListKey(const FirstDays& first, const QString& id, const std::unordered_map<QString, double>& baseline, int horizon)
{
    if (const auto found = first.find(id); found != first.end())
        return (horizon - found->second.first) * 1000.0 + found->second.second;
    const auto value = baseline.find(id);
    const double base = value == baseline.end() ? 0.0 : finiteOrZero(value->second);
    return std::min(base, 999.0);
}

// Whether the day holds hours before its edge. A day painted with stretch hours alone has its edge at
// the start of its open hours: its work lies past the edge only because the person gave it no other
// hours, and the day is not full.
bool ritualDayHasRegularHours(const SchedulingPreferencesSnapshot& preferences, Date day, const platform::Calendar& calendar)
{
    const DayAvailability hours = preferences.availability.day(day, preferences.availabilityExceptions, calendar);
    const std::vector<FreeInterval> open = hours.freeIntervals();
    return open.empty() || !hours.edgeMinute || *hours.edgeMinute > open.front().start;
}

// The longest stretch of the day's open hours before its edge that no block of the preview takes.
// Breathing room is slack the plan keeps, not work: it counts as free.
double longestFreeStretchBeforeEdge(const SchedulingPreferencesSnapshot& preferences, Date day, Date edge,
                                    const std::vector<ScheduledBlockRef>& preview, const platform::Calendar& calendar)
{
    const Date dayStart = calendar.startOfDay(day);
    std::vector<DateInterval> taken;
    for (const ScheduledBlockRef& block : preview) {
        if (block->isBreathingRoom != true && block->duration() > 0)
            taken.push_back({block->scheduledTime(), block->endTime()});
    }
    std::sort(taken.begin(), taken.end(), [](const DateInterval& a, const DateInterval& b) { return a.start < b.start; });
    double longest = 0.0;
    const DayAvailability hours = preferences.availability.day(dayStart, preferences.availabilityExceptions, calendar);
    for (const FreeInterval& open : hours.freeIntervals()) {
        const Date start = dayMinuteDate(open.start, dayStart, calendar);
        const Date end = std::min(dayMinuteDate(open.end, dayStart, calendar), edge);
        Date cursor = start;
        for (const DateInterval& block : taken) {
            if (!(block.end > cursor) || !(block.start < end))
                continue;
            longest = std::max(longest, std::min(block.start, end) - cursor);
            cursor = std::max(cursor, block.end);
        }
        if (end > cursor)
            longest = std::max(longest, end - cursor);
    }
    return longest;
}

}  // namespace

// The add list's ranking, worked out away from the main thread with tomorrow's preview: what it reads of the tasks and
// of the other days' blocks is copied when the load starts, and the landing takes the ranking only while
// both still stand as copied.
struct EveningRitual::AddListRanking {
    struct Task {
        QString id;
        bool completed = false;
        std::optional<platform::DueDateComponents> due;
        double pressure = 0.0;
    };
    struct Block {
        QString taskID;
        Date start;
        double score = 0.0;
        bool operator==(const Block&) const = default;
    };
    // Read away from the main thread.
    std::vector<Task> tasks;  // the central state's tasks, in its order
    std::vector<Block> window;
    bool copied = false;
    quint64 tasksRevision = 0;
    Date today;
    Date tomorrow;
    platform::Calendar calendar;
    std::shared_ptr<platform::ManualClock> clock;
    std::shared_ptr<SchedulingEngine> engine;
    // Made there.
    std::unordered_map<QString, double> urgencyByTask;
    std::vector<std::size_t> order;  // indices into `tasks`: the open tasks as the list holds them
    std::vector<double> urgencyInOrder;

    static std::vector<Block> counted(const std::vector<ScheduledBlockRef>& blocks)
    {
        std::vector<Block> kept;
        for (const ScheduledBlockRef& block : blocks) {
            if (countsForAddList(*block))
                kept.push_back({block->taskID(), block->scheduledTime(), block->score()});
        }
        return kept;
    }

    // What rankAddList works out, from the copies and the preview.
    void rank(const std::vector<ScheduledBlockRef>& preview)
    {
        FirstDays first;
        for (const Block& block : window)
            noteFirstDay(first, block.taskID, block.start, block.score, today, kAddListHorizon, calendar);
        for (const ScheduledBlockRef& block : preview) {
            if (countsForAddList(*block))
                noteFirstDay(first, block->taskID(), block->scheduledTime(), block->score(), today, kAddListHorizon, calendar);
        }
        std::unordered_map<QString, double> baseline;
        baseline.reserve(tasks.size());
        std::unordered_map<QString, std::size_t> openByID;
        openByID.reserve(tasks.size());
        for (std::size_t i = 0; i < tasks.size(); ++i) {
            const Task& task = tasks[i];
            if (task.completed)
                continue;
            const std::optional<Date> due = task.due ? task.due->date(calendar) : std::nullopt;
            const double u = engine ? engine->deadlineUrgency(due, tomorrow) : 0.0;
            baseline[task.id] = finiteOrZero(40.0 * u) + finiteOrZero(25.0 * task.pressure);
            openByID.try_emplace(task.id, i);
        }
        urgencyByTask.clear();
        urgencyByTask.reserve(tasks.size());
        for (const Task& task : tasks)
            urgencyByTask[task.id] = addListKey(first, task.id, baseline, kAddListHorizon);

        const std::vector<QString> ranked = workTaskIDsByBestScore(preview);
        order.clear();
        order.reserve(openByID.size());
        for (const QString& id : ranked) {
            if (const auto found = openByID.find(id); found != openByID.end())
                order.push_back(found->second);
        }
        const std::set<QString> rankedSet(ranked.begin(), ranked.end());
        for (std::size_t i = 0; i < tasks.size(); ++i) {
            if (!tasks[i].completed && !rankedSet.contains(tasks[i].id))
                order.push_back(i);
        }
        urgencyInOrder.clear();
        urgencyInOrder.reserve(order.size());
        for (const std::size_t i : order) {
            const auto found = urgencyByTask.find(tasks[i].id);
            urgencyInOrder.push_back(found == urgencyByTask.end() ? 0.0 : found->second);
        }
        ranked_ = true;
    }
    bool isRanked() const { return ranked_; }

private:
    bool ranked_ = false;
};

EveningRitual::EveningRitual(MirnArch& arch, platform::Clock& clock, HabitStore* habits, QObject* parent)
    : QObject(parent), arch_(arch), clock_(clock), habits_(habits)
{
}

EveningRitual::~EveningRitual()
{
    if (previewTask_)
        clock_.cancel(*previewTask_);
}

void EveningRitual::appear()
{
    if (appeared_)
        return;
    appeared_ = true;
    if (!previewSchedule_.empty())
        settleReadouts();
    std::size_t taskCount = arch_.unifiedTasks().size();
    connect(&arch_, &MirnArch::unifiedTasksChanged, this, [this, taskCount]() mutable {
        if (arch_.unifiedTasks().size() == taskCount)
            return;
        taskCount = arch_.unifiedTasks().size();
        loadTomorrow();
    });
    connect(&arch_, &MirnArch::lockedInForTomorrowChanged, this, &EveningRitual::reshapeTomorrow);
    connect(&arch_, &MirnArch::setAsideForTomorrowChanged, this, &EveningRitual::changed);
    connect(&arch_, &MirnArch::weekShortfallSurfaceChanged, this, &EveningRitual::changed);
    arch_.eveningRitualChoice = [self = QPointer<EveningRitual>(this)]() -> std::optional<std::set<QString>> {
        if (!self || self->disappeared_ || self->isLoading_)
            return std::nullopt;
        return self->chosenForTomorrow();
    };
    // A turn later: the ritual appears in the turn that shows the Schedule, and the load's hand-off (a
    // copy of every task for the preview's worker) would hold back that turn's first frame.
    const int generation = loadGeneration_;
    platform::nextTurn(this, [this, generation] {
        if (loadGeneration_ == generation && !disappeared_)
            loadTomorrow();
    });
}

std::set<QString> EveningRitual::chosenForTomorrow() const
{
    std::set<QString> ids;
    std::set_difference(arch_.lockedInForTomorrow().begin(), arch_.lockedInForTomorrow().end(),
                        arch_.setAsideForTomorrow().begin(), arch_.setAsideForTomorrow().end(),
                        std::inserter(ids, ids.end()));
    return ids;
}

void EveningRitual::disappear()
{
    // Taken now, committed 0.6 s later: the choice as it stood when the ritual went away.
    disappeared_ = true;
    // Closed before its first load, the ritual has nothing to commit.
    if (!isLoading_)
        arch_.commitEveningPlanAfter(0.6, chosenForTomorrow(), true, {});
}

bool EveningRitual::isLockedIn() const
{
    if (intentCommitted_)
        return true;
    const std::optional<Date> locked = arch_.explicitlyLockedPlanDay();
    return locked && arch_.calendar().isSameDay(*locked, arch_.startOfTomorrow());
}

void EveningRitual::setRitualBeat(RitualBeat beat)
{
    if (ritualBeat_ == beat)
        return;
    ritualBeat_ = beat;
    Q_EMIT changed();
}

void EveningRitual::setShowAddTask(bool show)
{
    if (showAddTask_ == show)
        return;
    showAddTask_ = show;
    Q_EMIT changed();
}

void EveningRitual::setShowAddPractice(bool show)
{
    if (showAddPractice_ == show)
        return;
    showAddPractice_ = show;
    Q_EMIT changed();
}

// ---- Loading tomorrow

void EveningRitual::loadTomorrow()
{
    ++loadGeneration_;
    if (arch_.unifiedTasks().empty()) {
        isLoading_ = false;
        Q_EMIT changed();
        return;
    }
    // One preview at a time: a load asked for meanwhile starts, from the state as it then is, once the
    // preview under way lands.
    if (previewInFlight_) {
        loadWaiting_ = true;
        return;
    }
    startLoad();
}

void EveningRitual::startLoad()
{
    const Date tomorrow = arch_.startOfTomorrow();
    const bool tomorrowSealed = arch_.sealedSchedules.contains(arch_.calendar().startOfDay(tomorrow));
    std::set<QString> seed = arch_.lockedInForTomorrow();
    if (seed.empty() && tomorrowSealed)
        seed = arch_.sealedTaskIDs(tomorrow);
    const std::set<QString> held = arch_.heldTaskIDs(tomorrow, seed);
    const std::set<QString> planned = withTomorrowsPlannedWork(seed);
    const int generation = loadGeneration_;
    QPointer<EveningRitual> self(this);
    previewInFlight_ = true;
    // Over a long list the add list is ranked away from the main thread once the preview is in: the
    // ranking held the main thread for over 100 ms at 30,000 tasks when the preview landed.
    std::shared_ptr<AddListRanking> ranking;
    if (arch_.unifiedTasks().size() >= rankOffMainFrom) {
        // Copied a turn later: a load often starts in the turn that opens the ritual, before its first frame.
        ranking = std::make_shared<AddListRanking>();
        platform::nextTurn(this, [this, ranking, generation] {
            if (loadGeneration_ == generation)
                copyAddListRankingInputs(*ranking);
        });
    }
    arch_.planDayOffMain(
        tomorrow, planned, held, [self, generation] { return self && self->loadGeneration_ == generation; },
        [self, generation, seed, tomorrowSealed, ranking](std::optional<MirnArch::DayPlanLanding> preview) {
            if (!self)
                return;
            if (!preview || self->loadGeneration_ != generation) {
                self->previewLanded();
                return;
            }
            preview->blocks = self->asTheGridHoldsIt(std::move(preview->blocks), seed);
            if (ranking && ranking->copied) {
                self->rankOffMain(ranking, std::move(preview->blocks), std::move(preview->pacedPractices), generation, seed,
                                  tomorrowSealed);
                return;
            }
            self->tomorrowPacedPractices_ = std::move(preview->pacedPractices);
            self->landTomorrow(preview->blocks, seed, tomorrowSealed);
            self->previewLanded();
        });
}

void EveningRitual::rankOffMain(std::shared_ptr<AddListRanking> ranking, std::vector<ScheduledBlockRef> preview,
                                std::vector<CultivationPacer::CultivationPortion> pacedPractices, int generation,
                                std::set<QString> seed, bool tomorrowSealed)
{
    // The preview stays in flight until the ranking is back, so that a load or a shaping pass asked for
    // meanwhile waits for it. The ranking reads only its copies: the tasks', an engine's on a stopped
    // clock, and the preview's blocks, which nothing else holds yet.
    ranking->clock = std::make_shared<platform::ManualClock>(clock_.now());
    if (const std::shared_ptr<SchedulingEngine> engine = arch_.schedulingEngine())
        ranking->engine = std::make_shared<SchedulingEngine>(engine->detachedCopy(*ranking->clock, ranking->calendar));
    auto landing = std::make_shared<MirnArch::DayPlanLanding>(MirnArch::DayPlanLanding{std::move(preview), std::move(pacedPractices)});
    QPointer<EveningRitual> self(this);
    platform::backgroundPool().start([self, ranking, landing, generation, seed = std::move(seed), tomorrowSealed]() mutable {
        ranking->rank(landing->blocks);
        auto back = [self, ranking, landing, generation, seed = std::move(seed), tomorrowSealed]() mutable {
            if (self && !self->arch_.compositionsStopped_) {
                if (self->loadGeneration_ == generation) {
                    self->tomorrowPacedPractices_ = std::move(landing->pacedPractices);
                    self->landTomorrow(landing->blocks, seed, tomorrowSealed, ranking.get());
                }
                self->previewLanded();
            }
            // Its copies, and the list it took the place of, are let go away from the main thread.
            WindowCompositionJob::releaseOffMain(std::move(ranking));
        };
        if (QCoreApplication* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(application, std::move(back), Qt::QueuedConnection);
    });
}

void EveningRitual::copyAddListRankingInputs(AddListRanking& ranking) const
{
    const std::vector<UnifiedTask>& tasks = arch_.unifiedTasks();
    ranking.tasks.reserve(tasks.size());
    for (const UnifiedTask& task : tasks) {
        AddListRanking::Task& copy = ranking.tasks.emplace_back();
        copy.id = task.id();
        copy.completed = task.isCompleted();
        if (copy.completed)
            continue;
        if (task.reminder()->dueDateComponents)
            copy.due = *task.reminder()->dueDateComponents;
        copy.pressure = task.meta() ? task.meta()->pressureScore().value_or(0.0) : 0.0;
    }
    ranking.window = AddListRanking::counted(addListWindow());
    ranking.tasksRevision = arch_.unifiedTasksRevision;
    ranking.calendar = arch_.calendar();
    ranking.today = ranking.calendar.startOfDay(clock_.now());
    ranking.tomorrow = arch_.startOfTomorrow();
    ranking.copied = true;
}

bool EveningRitual::addListRankingStands(const AddListRanking& ranking) const
{
    // An edit, a newer plan of the other days or a new day since the copies were made: ranked again instead.
    return ranking.isRanked() && arch_.unifiedTasksRevision == ranking.tasksRevision
           && arch_.unifiedTasks().size() == ranking.tasks.size() && arch_.startOfTomorrow() == ranking.tomorrow
           && arch_.calendar().startOfDay(clock_.now()) == ranking.today
           && AddListRanking::counted(addListWindow()) == ranking.window;
}

void EveningRitual::applyAddListRanking(AddListRanking& ranking, const std::vector<ScheduledBlockRef>& preview)
{
    const std::vector<UnifiedTask>& tasks = arch_.unifiedTasks();
    std::vector<UnifiedTask> sorted;
    sorted.reserve(ranking.order.size());
    for (const std::size_t i : ranking.order)
        sorted.push_back(tasks[i]);
    sortedTasks_ = std::move(sorted);
    std::swap(addListUrgencyByTask_, ranking.urgencyByTask);
    addUrgencyInOrder_ = std::move(ranking.urgencyInOrder);
    previewSchedule_ = preview;
}

std::vector<ScheduledBlockRef> EveningRitual::addListWindow() const
{
    const platform::Calendar calendar = arch_.calendar();
    const Date tomorrow = arch_.startOfTomorrow();
    const Date today = calendar.startOfDay(clock_.now());
    std::vector<ScheduledBlockRef> window;
    for (int offset = 0; offset < kAddListHorizon; ++offset) {
        const Date day = calendar.addingDays(offset, today);
        if (!day.isFinite())
            continue;
        for (const ScheduledBlockRef& block : arch_.blocks(day)) {
            if (!calendar.isSameDay(block->scheduledTime(), tomorrow))
                window.push_back(block);
        }
    }
    return window;
}

void EveningRitual::previewLanded()
{
    previewInFlight_ = false;
    if (loadWaiting_) {
        loadWaiting_ = false;
        startLoad();
    } else if (shapeWaiting_) {
        const int generation = *shapeWaiting_;
        shapeWaiting_.reset();
        startShapingPass(generation);
    }
}

void EveningRitual::landTomorrow(const std::vector<ScheduledBlockRef>& preview, const std::set<QString>& seed, bool tomorrowSealed,
                                 AddListRanking* ranking)
{
    if (ranking && addListRankingStands(*ranking))
        applyAddListRanking(*ranking, preview);
    else
        rankAddList(preview);
    const Date tomorrow = arch_.startOfTomorrow();

    // The choice this load seeds is what its preview was planned with, or read from it: planning it
    // again would give the same preview.
    choosingFromLoad_ = true;
    if (arch_.lockedInForTomorrow().empty() && tomorrowSealed)
        arch_.setLockedInForTomorrow(seed);
    arch_.setSetAsideForTomorrow(arch_.setAsideIDs(tomorrow));
    if (arch_.lockedInForTomorrow().empty()) {
        const std::vector<QString> work = workTaskIDsInStartOrder(preview);
        arch_.setLockedInForTomorrow(std::set<QString>(work.begin(), work.end()));
        arch_.setSetAsideForTomorrow(arch_.setAsideIDs(tomorrow));
    } else if (const std::set<QString> planned = withTomorrowsPlannedWork(arch_.lockedInForTomorrow());
               planned != arch_.lockedInForTomorrow()) {
        // Work the plan has laid on tomorrow since the choice was made stands there when tomorrow is
        // committed: it is listed with the rest.
        arch_.setLockedInForTomorrow(planned);
    }
    choosingFromLoad_ = false;
    isLoading_ = false;
    settleReadouts();
    loadSuggestedCultivation();
    loadClaimedEveningPractices();
    Q_EMIT changed();
}

void EveningRitual::rankAddList(const std::vector<ScheduledBlockRef>& preview)
{
    // The same ranking as away from the main thread, over copies made now and the live engine.
    AddListRanking ranking;
    copyAddListRankingInputs(ranking);
    ranking.engine = arch_.schedulingEngine();
    ranking.rank(preview);
    applyAddListRanking(ranking, preview);
}

void EveningRitual::loadSuggestedCultivation()
{
    // Paced with the last preview on the worker; only the practices tomorrow now holds are taken out.
    std::set<QString> kept;
    for (const std::shared_ptr<IntentBlock>& intent : arch_.intentBlocks(arch_.startOfTomorrow())) {
        if (const std::optional<QString> practice = intent->practiceID())
            kept.insert(*practice);
    }
    suggestedCultivation_.clear();
    for (const CultivationPacer::CultivationPortion& portion : portionsWithoutKept(tomorrowPacedPractices_, kept))
        suggestedCultivation_.push_back({portion.title, portion.practiceID, portion.minutes, portion.cognitiveLoad});
}

void EveningRitual::loadClaimedEveningPractices()
{
    std::vector<std::shared_ptr<IntentBlock>> intents;
    for (const std::shared_ptr<IntentBlock>& block : arch_.intentBlocks(arch_.startOfTomorrow())) {
        if (block->practiceID())
            intents.push_back(block);
    }
    std::stable_sort(intents.begin(), intents.end(),
                     [](const auto& a, const auto& b) { return a->createdAt() < b->createdAt(); });
    if (intents.empty()) {
        if (!eveningKeptOpenThisSession_) {
            claimedEveningPractices_ = EveningPractice::picks(suggestedCultivation_, maxEveningPractices);
            mirnChosenPracticeIDs_.clear();
            for (const EveningPractice& practice : claimedEveningPractices_)
                mirnChosenPracticeIDs_.insert(practice.practiceID);
            refreshEveningIntents();
        }
        return;
    }
    claimedEveningPractices_.clear();
    mirnChosenPracticeIDs_.clear();
    for (const auto& intent : intents) {
        claimedEveningPractices_.push_back({*intent->practiceID(), intent->title(), static_cast<int>(intent->durationMinutes()),
                                            intent->cognitiveLoad()});
        mirnChosenPracticeIDs_.insert(*intent->practiceID());
    }
}

void EveningRitual::refreshEveningIntents()
{
    std::vector<MirnArch::EveningChoice> choices;
    for (const EveningPractice& practice : claimedEveningPractices_)
        choices.push_back({practice.title, practice.minutes, practice.practiceID, practice.cognitiveLoad});
    arch_.keepEveningPractices(choices, arch_.startOfTomorrow());
    loadSuggestedCultivation();
    Q_EMIT changed();
}

// ---- Shaping

void EveningRitual::reshapeTomorrow()
{
    if (choosingFromLoad_)
        return;
    if (previewTask_)
        clock_.cancel(*previewTask_);
    previewTask_.reset();
    const int generation = ++previewGeneration_;
    if (!shapingBeatStart_)
        shapingBeatStart_ = clock_.now();
    isShaping_ = true;
    Q_EMIT changed();
    previewTask_ = clock_.scheduleAfter(0.25, this, [this, generation] { runShapingPass(generation); });
}

void EveningRitual::runShapingPass(int generation)
{
    if (generation != previewGeneration_)
        return;
    previewTask_.reset();
    if (previewInFlight_) {
        shapeWaiting_ = generation;
        return;
    }
    startShapingPass(generation);
}

void EveningRitual::startShapingPass(int generation)
{
    if (generation != previewGeneration_)
        return;
    const Date tomorrow = arch_.startOfTomorrow();
    const std::set<QString> chosen = arch_.lockedInForTomorrow();
    const std::set<QString> held = arch_.heldTaskIDs(tomorrow, chosen);
    ++shapingPassesPlanned_;
    QPointer<EveningRitual> self(this);
    previewInFlight_ = true;
    arch_.planDayOffMain(
        tomorrow, withTomorrowsPlannedWork(chosen), held, [self, generation] { return self && self->previewGeneration_ == generation; },
        [self, generation, chosen](std::optional<MirnArch::DayPlanLanding> landed) {
            if (!self)
                return;
            if (landed) {
                self->tomorrowPacedPractices_ = std::move(landed->pacedPractices);
                self->landShapingPass(generation, self->asTheGridHoldsIt(std::move(landed->blocks), chosen));
            }
            self->previewLanded();
        });
}

std::set<QString> EveningRitual::withTomorrowsPlannedWork(std::set<QString> chosen) const
{
    // Tomorrow is committed from the choice and the work the plan already lays there (not set aside):
    // the preview is planned from the same, so the ritual lists the day the grid and the seal will hold.
    const Date tomorrow = arch_.startOfTomorrow();
    const std::set<QString> aside = arch_.setAsideIDs(tomorrow);
    for (const ScheduledBlockRef& block : arch_.blocks(tomorrow)) {
        if (isPlainWorkBlock(*block) && !block->isCompleted && !aside.contains(block->taskID()))
            chosen.insert(block->taskID());
    }
    return chosen;
}

std::vector<ScheduledBlockRef> EveningRitual::asTheGridHoldsIt(std::vector<ScheduledBlockRef> planned, const std::set<QString>& chosen) const
{
    // Tomorrow sealed with just the chosen work, or a choice that adds nothing to what the grid lays
    // there, is tomorrow as the grid and the own calendar hold it, and as the lock-in seals it: planned
    // again it would be another day (one sealed in another zone keeps its moments).
    const Date tomorrow = arch_.startOfTomorrow();
    const bool sealed = arch_.sealedSchedules.contains(arch_.calendar().startOfDay(tomorrow));
    if (sealed ? chosen.empty() || chosen != arch_.sealedTaskIDs(tomorrow) : !addsNothingToTheGrid(chosen))
        return planned;
    std::vector<ScheduledBlockRef> shown;
    for (const ScheduledBlockRef& block : arch_.blocks(tomorrow))
        shown.push_back(block->copy());
    return shown;
}

bool EveningRitual::addsNothingToTheGrid(const std::set<QString>& chosen) const
{
    const Date tomorrow = arch_.startOfTomorrow();
    const std::set<QString> aside = arch_.setAsideIDs(tomorrow);
    std::set<QString> laid;
    for (const ScheduledBlockRef& block : arch_.blocks(tomorrow)) {
        if (isPlainWorkBlock(*block) && !block->isCompleted && !aside.contains(block->taskID()))
            laid.insert(block->taskID());
    }
    return !laid.empty() && std::all_of(chosen.begin(), chosen.end(), [&](const QString& id) { return laid.contains(id) || aside.contains(id); });
}

void EveningRitual::landShapingPass(int generation, std::vector<ScheduledBlockRef> blocks)
{
    if (generation != previewGeneration_)
        return;
    const double remaining = shapingBeatStart_ ? shapingMinInterval - (clock_.now() - *shapingBeatStart_) : 0.0;
    if (remaining > 0) {
        previewTask_ = clock_.scheduleAfter(remaining, this, [this, generation, blocks = std::move(blocks)] {
            if (generation == previewGeneration_)
                applyShapedPreview(blocks);
        });
        return;
    }
    applyShapedPreview(blocks);
}

void EveningRitual::applyShapedPreview(const std::vector<ScheduledBlockRef>& blocks)
{
    previewTask_.reset();
    previewSchedule_ = blocks;
    settleReadouts();
    isShaping_ = false;
    shapingBeatStart_.reset();
    Q_EMIT changed();
}

void EveningRitual::settleReadouts()
{
    settledSpillingTasks_ = spillingTasks();
    settledCannotFit_ = cannotFitTomorrow();
    settledCauseEvent_ = causeEvent();
}

std::map<QString, std::optional<Date>> EveningRitual::dueDatesOf(const std::set<QString>& taskIDs) const
{
    // The due date the preview's first block of each task carries, else the task's own: one walk over
    // the preview and one over the tasks, however many ids are asked.
    std::map<QString, std::optional<Date>> dues;
    std::set<QString> unanswered = taskIDs;
    std::set<QString> seen;
    for (const ScheduledBlockRef& block : previewSchedule_) {
        if (!unanswered.contains(block->taskID()) || !seen.insert(block->taskID()).second)
            continue;
        if (block->dueDate) {
            dues[block->taskID()] = block->dueDate;
            unanswered.erase(block->taskID());
        }
    }
    if (unanswered.empty())
        return dues;
    const platform::Calendar calendar = arch_.calendar();
    for (const UnifiedTask& task : arch_.unifiedTasks()) {
        if (unanswered.erase(task.id()))
            dues[task.id()] = task.dueDate(calendar);
    }
    return dues;
}

std::vector<PlanOverflow::SpillingTask> EveningRitual::spillingTasks() const
{
    // Work lands in the evening because the day is full only when the hours before the edge have no
    // stretch left that holds what runs past it: a day with such room is not full, whatever the
    // preview laid past its edge (or the person fixed there).
    if (!ritualDayHasRegularHours(arch_.schedulingPreferences(), arch_.startOfTomorrow(), arch_.calendar()))
        return {};
    const Date edge = tomorrowEdge();
    const double room = longestFreeStretchBeforeEdge(arch_.schedulingPreferences(), arch_.startOfTomorrow(), edge, previewSchedule_,
                                                     arch_.calendar());
    std::vector<ScheduledBlockRef> crossing;
    for (const ScheduledBlockRef& block : previewSchedule_) {
        if (block->crossedEdge && isPlacedTaskBlock(*block) && !arch_.setAsideForTomorrow().contains(block->taskID())
            && block->endTime() - std::max(block->scheduledTime(), edge) > room)
            crossing.push_back(block);
    }
    std::stable_sort(crossing.begin(), crossing.end(),
                     [](const auto& a, const auto& b) { return a->scheduledTime() < b->scheduledTime(); });
    std::set<QString> undated;
    for (const ScheduledBlockRef& block : crossing) {
        if (!block->dueDate)
            undated.insert(block->taskID());
    }
    const std::map<QString, std::optional<Date>> dues = dueDatesOf(undated);
    std::vector<PlanOverflow::SpillingTask> result;
    std::set<QString> taken;
    for (const ScheduledBlockRef& block : crossing) {
        if (!taken.insert(block->taskID()).second)
            continue;
        std::optional<Date> due = block->dueDate;
        if (!due) {
            if (const auto found = dues.find(block->taskID()); found != dues.end())
                due = found->second;
        }
        result.push_back({block->taskID(), block->taskTitle.value_or(kThisTask), due});
    }
    return result;
}

ScheduledBlockRef EveningRitual::earliestWorkBlock(const QString& taskID) const
{
    ScheduledBlockRef best;
    for (const ScheduledBlockRef& block : previewSchedule_) {
        if (block->taskID() == taskID && isRitualWorkBlock(*block) && (!best || block->scheduledTime() < best->scheduledTime()))
            best = block;
    }
    return best;
}

std::vector<QString> EveningRitual::chosenTaskIDsInPlanOrder() const
{
    std::vector<ScheduledBlockRef> firsts;
    for (const QString& id : arch_.lockedInForTomorrow()) {
        if (ScheduledBlockRef block = earliestWorkBlock(id))
            firsts.push_back(block);
    }
    std::stable_sort(firsts.begin(), firsts.end(), [](const auto& a, const auto& b) { return a->scheduledTime() < b->scheduledTime(); });
    std::vector<QString> ids;
    for (const ScheduledBlockRef& block : firsts) {
        if (!arch_.setAsideForTomorrow().contains(block->taskID()))
            ids.push_back(block->taskID());
    }
    return ids;
}

bool EveningRitual::cannotFitTomorrow() const
{
    // A chosen task due by tomorrow that the preview placed nowhere as plain work cannot be held.
    std::set<QString> placed;
    for (const ScheduledBlockRef& block : previewSchedule_) {
        if (isPlacedTaskBlock(*block))
            placed.insert(block->taskID());
    }
    const platform::Calendar calendar = arch_.calendar();
    const Date tomorrow = calendar.startOfDay(arch_.startOfTomorrow());
    std::set<QString> unplaced;
    for (const QString& id : chosenTaskIDsInPlanOrder()) {
        if (!placed.contains(id))
            unplaced.insert(id);
    }
    for (const auto& [id, due] : dueDatesOf(unplaced)) {
        if (due && calendar.startOfDay(*due) <= tomorrow)
            return true;
    }
    return false;
}

Date EveningRitual::tomorrowEdge() const
{
    const Date tomorrow = arch_.startOfTomorrow();
    if (const std::optional<Date> edge = arch_.daylightEdge(tomorrow))
        return *edge;
    return arch_.schedulingPreferences().workEnd(tomorrow, arch_.calendar());
}

ScheduledBlockRef EveningRitual::causeEvent() const
{
    const Date edge = tomorrowEdge();
    ScheduledBlockRef cause;
    for (const ScheduledBlockRef& block : previewSchedule_) {
        if (!block->isCalendarEvent || block->duration() <= 0)
            continue;
        const Date end = block->scheduledTime() + block->duration();
        if (!(block->scheduledTime() < edge) || end < edge - 7200.0)
            continue;
        if (!cause || end > cause->scheduledTime() + cause->duration())
            cause = block;
    }
    return cause;
}

// ---- Work beat

std::vector<EveningRitual::WorkRow> EveningRitual::tomorrowRows() const
{
    std::vector<ScheduledBlockRef> firsts;
    for (const QString& id : arch_.lockedInForTomorrow()) {
        if (ScheduledBlockRef block = earliestWorkBlock(id))
            firsts.push_back(block);
    }
    std::stable_sort(firsts.begin(), firsts.end(), [](const auto& a, const auto& b) { return a->scheduledTime() < b->scheduledTime(); });
    std::vector<WorkRow> rows;
    for (const ScheduledBlockRef& block : firsts)
        rows.push_back({block->taskID(), block->taskTitle.value_or(kThisTask)});
    return rows;
}

std::vector<EveningRitual::WorkRow> EveningRitual::keptRows() const
{
    std::vector<WorkRow> rows = tomorrowRows();
    std::erase_if(rows, [this](const WorkRow& row) { return arch_.setAsideForTomorrow().contains(row.id); });
    return rows;
}

std::vector<EveningRitual::WorkRow> EveningRitual::setAsideRows() const
{
    // The first open task of each set-aside id, from one walk over the tasks.
    std::map<QString, const UnifiedTask*> open;
    for (const UnifiedTask& task : arch_.unifiedTasks()) {
        if (!task.isCompleted() && arch_.setAsideForTomorrow().contains(task.id()))
            open.try_emplace(task.id(), &task);
    }
    std::vector<WorkRow> rows;
    for (const auto& [id, task] : open)  // a map walks in text order, as the set does
        rows.push_back({id, task->title()});
    return rows;
}

QString EveningRitual::rowHelp(const WorkRow& row, bool setAside) const
{
    if (setAside)
        return QStringLiteral("Tap to bring it back into tomorrow");
    return arch_.canSetAside(row.id, arch_.startOfTomorrow()) ? QStringLiteral("Tap to set it aside for now")
                                                               : QStringLiteral("Due tomorrow, so it stays");
}

void EveningRitual::tapRow(const QString& taskID)
{
    arch_.toggleTomorrowChoice(taskID);
    if (isLockedIn()) {
        intentCommitted_ = false;
        arch_.setExplicitlyLockedPlanDay(std::nullopt);
    }
    reshapeTomorrow();
}

std::vector<UnifiedTask> EveningRitual::addCandidates(std::size_t limit) const
{
    struct Candidate {
        double urgency;
        std::size_t index;
    };
    std::vector<Candidate> candidates;
    for (std::size_t i = 0; i < sortedTasks_.size(); ++i) {
        const UnifiedTask& task = sortedTasks_[i];
        if (arch_.lockedInForTomorrow().contains(task.id()) || task.isCompleted())
            continue;
        candidates.push_back({i < addUrgencyInOrder_.size() ? addUrgencyInOrder_[i] : 0.0, i});
    }
    // Ties keep the list's order, so that the order is total and the first few need no whole sort.
    const auto before = [](const Candidate& a, const Candidate& b) {
        if (a.urgency != b.urgency)
            return a.urgency > b.urgency;
        return a.index < b.index;
    };
    const std::size_t shown = std::min(limit, candidates.size());
    std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(shown), candidates.end(), before);
    candidates.resize(shown);
    // Of tasks sharing an id, the first in the list stands for them all.
    std::map<QString, std::size_t> firstByID;
    for (const Candidate& candidate : candidates)
        firstByID.try_emplace(sortedTasks_[candidate.index].id(), candidate.index);
    for (std::size_t i = 0; i < sortedTasks_.size(); ++i) {
        if (const auto found = firstByID.find(sortedTasks_[i].id()); found != firstByID.end() && i < found->second)
            found->second = i;
    }
    std::vector<UnifiedTask> result;
    result.reserve(candidates.size());
    for (const Candidate& candidate : candidates)
        result.push_back(sortedTasks_[firstByID.at(sortedTasks_[candidate.index].id())]);
    return result;
}

void EveningRitual::addTaskByHand(const QString& taskID)
{
    reopenLockIfNeeded();
    arch_.toggleTomorrowByHand(taskID);
    setShowAddTask(false);
    Q_EMIT changed();
}

void EveningRitual::reopenLockIfNeeded()
{
    if (!isLockedIn())
        return;
    intentCommitted_ = false;
    arch_.setExplicitlyLockedPlanDay(std::nullopt);
    Q_EMIT changed();
}

EveningRitual::OverflowReadout EveningRitual::overflowReadout() const
{
    const platform::Calendar calendar = arch_.calendar();
    const Date tomorrow = arch_.startOfTomorrow();
    OverflowReadout readout;
    std::vector<std::optional<Date>> dueDates;
    for (const PlanOverflow::SpillingTask& task : settledSpillingTasks_) {
        if (!task.dueDate) {
            readout.offers.push_back({task.taskID, task.name + QStringLiteral(" could wait. Move it to a lighter day?")});
        } else if (calendar.startOfDay(*task.dueDate) > calendar.startOfDay(tomorrow)) {
            readout.offers.push_back({task.taskID, task.name + QStringLiteral(" (due ")
                                                       + PlanOverflow::formattedDate(*task.dueDate, calendar, QStringLiteral("EEEE"))
                                                       + QStringLiteral(") could wait. Move it to a lighter day?")});
        } else {
            dueDates.push_back(task.dueDate);
        }
    }
    const QString spill = PlanOverflow::eveningLandingPhrase(static_cast<int>(settledSpillingTasks_.size()));
    const std::optional<QString> causeTitle = settledCauseEvent_ ? settledCauseEvent_->taskTitle : std::nullopt;
    if (causeTitle && !causeTitle->isEmpty()) {
        const Date end = settledCauseEvent_->scheduledTime() + settledCauseEvent_->duration();
        readout.headline = PlanOverflow::formattedDate(tomorrow, calendar, QStringLiteral("EEEE")) + QStringLiteral("'s full. ")
                           + *causeTitle + QStringLiteral(" runs till ") + PlanOverflow::clockText(end, calendar)
                           + QStringLiteral(", so ") + spill + QLatin1Char('.');
    } else {
        readout.headline = QStringLiteral("That's a full day, so ") + spill + QLatin1Char('.');
    }
    readout.dueNote = PlanOverflow::stayLine(dueDates, calendar.startOfDay(clock_.now()), calendar);
    if (settledCannotFit_)
        readout.closingLine = QStringLiteral("There is more here than tomorrow holds. Something has to give.");
    return readout;
}

void EveningRitual::takeOffer(const QString& taskID)
{
    reopenLockIfNeeded();
    arch_.toggleTomorrowByHand(taskID);
}

// ---- Evening beat

std::vector<EveningPractice> EveningRitual::eveningPracticePool() const
{
    std::vector<EveningPractice> suggested;
    for (const EveningSuggestion& suggestion : suggestedCultivation_)
        suggested.push_back({suggestion.practiceID, suggestion.title, suggestion.minutes, suggestion.load});
    std::vector<EveningPractice> stored;
    const HabitStore& store = habits_ ? *habits_ : arch_.habitStore();
    for (const Habit& habit : store.habits())
        stored.push_back({practiceIDText(habit.id), habit.name, 30, 0.3});
    std::set<QString> claimed;
    for (const EveningPractice& practice : claimedEveningPractices_)
        claimed.insert(practice.practiceID);
    return EveningPractice::pool(suggested, stored, claimed);
}

void EveningRitual::claimEveningPractice(const EveningPractice& practice)
{
    if (static_cast<int>(claimedEveningPractices_.size()) >= maxEveningPractices)
        return;
    if (std::any_of(claimedEveningPractices_.begin(), claimedEveningPractices_.end(),
                    [&](const EveningPractice& p) { return p.practiceID == practice.practiceID; }))
        return;
    reopenLockIfNeeded();
    claimedEveningPractices_.push_back(practice);
    refreshEveningIntents();
}

void EveningRitual::releaseEveningPractice(const EveningPractice& practice)
{
    reopenLockIfNeeded();
    std::erase_if(claimedEveningPractices_, [&](const EveningPractice& p) { return p.practiceID == practice.practiceID; });
    mirnChosenPracticeIDs_.erase(practice.practiceID);
    if (claimedEveningPractices_.empty())
        eveningKeptOpenThisSession_ = true;
    refreshEveningIntents();
}

void EveningRitual::keepEveningOpen()
{
    reopenLockIfNeeded();
    eveningKeptOpenThisSession_ = true;
    claimedEveningPractices_.clear();
    mirnChosenPracticeIDs_.clear();
    refreshEveningIntents();
}

void EveningRitual::decideEveningForMe()
{
    reopenLockIfNeeded();
    eveningKeptOpenThisSession_ = false;
    claimedEveningPractices_.clear();
    refreshEveningIntents();
    claimedEveningPractices_ = EveningPractice::picks(suggestedCultivation_, maxEveningPractices);
    refreshEveningIntents();
    mirnChosenPracticeIDs_.clear();
    for (const EveningPractice& practice : claimedEveningPractices_)
        mirnChosenPracticeIDs_.insert(practice.practiceID);
    const int tick = ++eveningReaffirmTick_;
    eveningChosenPulsing_ = true;
    Q_EMIT changed();
    clock_.scheduleAfter(0.26, this, [this, tick] {
        if (eveningReaffirmTick_ != tick)
            return;
        eveningChosenPulsing_ = false;
        Q_EMIT changed();
    });
}

QString EveningRitual::openEveningNote() const
{
    // The work beat has told that some of the day's work lands in the evening.
    if (!settledSpillingTasks_.empty())
        return QStringLiteral("Only the work the day cannot hold runs into it.");
    const platform::Calendar calendar = arch_.calendar();
    const auto named = [&](const ScheduledBlockRef& block) {
        return block->taskTitle.value_or(QStringLiteral("this task")) + QStringLiteral(" at ")
               + PlanOverflow::clockText(block->scheduledTime(), calendar);
    };
    QStringList lines;
    // Work the plan lays past the day's edge with room before it: most often a time the person fixed.
    if (const std::vector<ScheduledBlockRef> evening = workInTheEvening(); !evening.empty()) {
        if (evening.size() == 1)
            lines << QStringLiteral("Only ") + named(evening.front()) + QStringLiteral(" is asked of it.");
        else
            lines << QStringLiteral("Only ") + named(evening.front()) + QStringLiteral(" and ")
                         + (evening.size() == 2 ? QStringLiteral("one") : QString::number(evening.size() - 1))
                         + QStringLiteral(" more are asked of it.");
    }
    if (const ScheduledBlockRef tonight = workLeftTonight())
        lines << QStringLiteral("Tonight still holds ") + named(tonight) + QStringLiteral(".");
    return lines.isEmpty() ? QStringLiteral("Nothing is asked of it.") : lines.join(QLatin1Char(' '));
}

std::vector<ScheduledBlockRef> EveningRitual::workInTheEvening() const
{
    std::vector<ScheduledBlockRef> firsts;
    std::set<QString> seen;
    for (const ScheduledBlockRef& block : previewSchedule_) {
        if (block->crossedEdge && isPlacedTaskBlock(*block) && !block->isCompleted
            && !arch_.setAsideForTomorrow().contains(block->taskID()))
            firsts.push_back(block);
    }
    std::stable_sort(firsts.begin(), firsts.end(), [](const auto& a, const auto& b) { return a->scheduledTime() < b->scheduledTime(); });
    std::erase_if(firsts, [&](const ScheduledBlockRef& block) { return !seen.insert(block->taskID()).second; });
    return firsts;
}

ScheduledBlockRef EveningRitual::workLeftTonight() const
{
    // The ritual is held the evening before: work the plan lays later tonight is asked of tonight. A
    // task added by hand for tomorrow is not: committing tomorrow takes it there.
    const platform::Calendar calendar = arch_.calendar();
    const Date now = clock_.now();
    const bool handAddedTomorrow = arch_.tasksAddedByHandDay && calendar.isSameDay(*arch_.tasksAddedByHandDay, arch_.startOfTomorrow());
    ScheduledBlockRef first;
    for (const ScheduledBlockRef& block : arch_.blocks(calendar.startOfDay(now))) {
        if (!isPlainWorkBlock(*block) || block->isCompleted || block->endTime() <= now || !calendar.isSameDay(block->scheduledTime(), now))
            continue;
        if (handAddedTomorrow && arch_.tasksAddedByHandForTomorrow.contains(block->taskID()))
            continue;
        if (!first || block->scheduledTime() < first->scheduledTime())
            first = block;
    }
    return first;
}

// ---- Lock-in

QString EveningRitual::lockInStatusText() const
{
    if (arch_.lockedInForTomorrow().empty())
        return QStringLiteral("Nothing needs doing tomorrow. The evening is yours.");
    if (isLockedIn())
        return QStringLiteral("Locked. You can still change it.");
    if (!arch_.setAsideForTomorrow().empty())
        return QStringLiteral("Tomorrow is ready, with something set aside.");
    return QStringLiteral("Tomorrow is ready.");
}

void EveningRitual::lockIn()
{
    const std::set<QString> toLock = chosenForTomorrow();
    // The lock and the commit it asks for are kept together: a process killed before the commit lands
    // finds both at the next launch, which finishes the commit.
    const platform::DefaultsStore::Group together(arch_.defaults());
    arch_.setExplicitlyLockedPlanDay(arch_.startOfTomorrow());
    intentCommitted_ = true;
    eveningReleasedOnLock_ = true;
    const int tick = ++sealTick_;
    sealBlooming_ = true;
    Q_EMIT changed();
    clock_.scheduleAfter(0.7, this, [this, tick] {
        if (sealTick_ != tick)
            return;
        sealBlooming_ = false;
        Q_EMIT changed();
    });
    // The commit outlives the ritual's view: it belongs to the central state's lifetime.
    const bool loading = isLoading_;
    MirnArch* arch = &arch_;
    QPointer<EveningRitual> self(this);
    arch_.commitEveningPlanAfter(1.0, toLock, false, [arch, toLock, loading, self] {
        arch->setMustDoTaskIDs(toLock);
        return !(self ? self->isLoading_ : loading);
    });
}

void EveningRitual::tuckAway()
{
    arch_.markRitualDuskHandled();
    Q_EMIT tuckedAway();
}

}  // namespace mirn
