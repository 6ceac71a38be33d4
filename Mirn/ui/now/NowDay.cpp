/*
 * Answers the Now screen's questions about today from the central state, the preferences and the
 * calendar manager. Most answers start from todayPlanBlocks, which chooses between the sealed and
 * the published plan; methods that take `blocks` work on the list the caller hands them, in its
 * order. inputs gathers the flags for one moment and dayState reduces them to a single case. As
 * nothing is cached, two calls can differ when the clock or the state moves between them.
 */
#include "ui/now/NowDay.h"

#include "calendar/CalendarManager.h"
#include "model/MirnPreferencesManager.h"
#include "model/ReminderListState.h"
#include "model/ScheduledBlock.h"
#include "platform/EventStore.h"
#include "scheduling/RunComposer.h"
#include "scheduling/UnifiedTask.h"
#include "state/LetterRisk.h"
#include "state/MirnArch.h"
#include "ui/kit/CalendarFolderAccess.h"
#include "ui/kit/LayoutText.h"
#include "ui/now/RiskTriage.h"
#include "ui/now/UpNextQueue.h"
#include "scheduling/WeeklyPacingEngine.h"

#include <algorithm>
#include <set>

namespace mirn {

using platform::Date;

namespace {

// Decides which blocks a set-aside day can remove from the plan. It is narrower than workBlocks(),
// which still keeps habit, recovery and intent blocks.
bool nowDayIsWorkBlock(const ScheduledBlock& block)
{
    return !block.isBreak && block.isBreathingRoom != true && !block.isCalendarEvent && !block.isHabitBlock
           && !block.isActiveRecovery && !block.intentBlockID;
}

// Stable, so two blocks that both start at 9:00 keep their source order and the choice of the next
// block does not flip between calls.
void nowDaySortByStart(std::vector<NowDay::BlockRef>& blocks)
{
    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const NowDay::BlockRef& a, const NowDay::BlockRef& b) { return a->scheduledTime() < b->scheduledTime(); });
}

}  // namespace

// The order of the tests is the precedence, so moving one changes what the screen shows. A running
// timer, for instance, gives active even after the day was called off.
DayStateCase dayState(const DayStateInputs& in)
{
    if (in.remindersAccessAsk)
        return DayStateCase::remindersAccessAsk;
    if (in.activePractice)
        return DayStateCase::activePractice;
    if (in.timerBlock)
        return DayStateCase::active;
    // Tested before dayComplete, hence the guards that let a finished or called-off day win. When
    // suppressed, it falls through to the later tests, so an open next block can still give
    // upNext.
    if (in.coreWinsDone && !in.dayComplete && !in.calledItADay && !in.suppressCoreWins)
        return DayStateCase::coreWinsDone;
    if (in.dayComplete || in.calledItADay)
        return DayStateCase::dayComplete;
    if (in.scholeEvening)
        return DayStateCase::scholeEvening;
    if (in.activeBreak)
        return DayStateCase::restBreak;
    if (in.nextBlock)
        return DayStateCase::upNext;
    if (in.breathingRoom)
        return DayStateCase::breathingRoom;
    // Tells a day that has loaded and holds nothing from one that has not loaded yet.
    if (in.hasLoaded)
        return DayStateCase::noSchedule;
    return DayStateCase::none;
}

NowDay::NowDay(MirnArch& arch, MirnPreferencesManager& preferences, CalendarManager& calendarManager)
    : arch_(arch), preferences_(preferences), calendarManager_(calendarManager)
{
}

Date NowDay::now() const
{
    return arch_.clock().now();
}

platform::Calendar NowDay::calendar() const
{
    return arch_.calendar();
}

std::vector<NowDay::BlockRef> NowDay::todayPlanBlocks() const
{
    const platform::Calendar current = calendar();
    const Date today = current.startOfDay(now());
    std::vector<BlockRef> plan;
    // A sealed plan counts even when all its blocks are completed: the result is then empty and
    // the published blocks are not consulted. The published branch does not filter on completion,
    // so callers that need open blocks test isCompleted themselves.
    if (const auto sealed = arch_.sealedSchedules.find(today); sealed != arch_.sealedSchedules.end()) {
        for (const BlockRef& block : sealed->second) {
            if (!block->isCompleted)
                plan.push_back(block);
        }
    } else {
        for (const BlockRef& block : arch_.ghostBlocks()) {
            if (current.isSameDay(block->scheduledTime(), today))
                plan.push_back(block);
        }
    }
    const std::map<QString, std::set<Date>> setAside = arch_.setAsideDaysByTask();
    if (!setAside.empty()) {
        // Drops an open work block when its task is set aside for the day the block starts on.
        // Completed blocks and blocks that are not work stay, even if their task is set aside.
        std::erase_if(plan, [&](const BlockRef& block) {
            if (block->isCompleted || !nowDayIsWorkBlock(*block))
                return false;
            const auto days = setAside.find(block->taskID());
            return days != setAside.end() && days->second.contains(current.startOfDay(block->scheduledTime()));
        });
    }
    return plan;
}

std::vector<NowDay::BlockRef> NowDay::workBlocks() const
{
    std::vector<BlockRef> blocks = todayPlanBlocks();
    std::erase_if(blocks, [](const BlockRef& block) {
        return block->isBreak || block->isBreathingRoom == true || block->isCalendarEvent;
    });
    nowDaySortByStart(blocks);
    return blocks;
}

NowDay::BlockRef NowDay::breakAt(Date moment) const
{
    for (const BlockRef& block : todayPlanBlocks()) {
        // A break from 10:00 to 10:15 matches at 10:00 but not at 10:15, so of two breaks back to
        // back only the later one matches at the boundary.
        if (block->isBreak && block->scheduledTime() <= moment && block->endTime() > moment)
            return block;
    }
    return nullptr;
}

NowDay::BlockRef NowDay::nextBlock(const std::vector<BlockRef>& blocks) const
{
    const ScheduledBlockRef& timer = arch_.activeTimerBlock();
    // Start times are not compared: the order of `blocks` decides, and an open block whose start
    // has passed still counts as next. Pass a list sorted by start, as workBlocks() returns.
    for (const BlockRef& block : blocks) {
        if (!block->isCompleted && (!timer || block->id() != timer->id()))
            return block;
    }
    return nullptr;
}

std::vector<NowDay::BlockRef> NowDay::upcomingBlocks(const std::vector<BlockRef>& blocks) const
{
    const ScheduledBlockRef& timer = arch_.activeTimerBlock();
    const BlockRef next = nextBlock(blocks);
    // With a timer running its block is the hero, and the next block is not; otherwise the next
    // block is the hero. With neither, no hero is passed on.
    const std::optional<QUuid> heroID = timer ? std::optional<QUuid>(timer->id())
                                        : next ? std::optional<QUuid>(next->id())
                                               : std::nullopt;
    std::vector<BlockRef> result = upNextBlocks(blocks, heroID);
    if (result.size() > 5)
        result.resize(5);
    return result;
}

NowDay::BlockRef NowDay::currentBreathingRoom() const
{
    const Date moment = now();
    for (const BlockRef& block : todayPlanBlocks()) {
        // Unlike breakAt, the end counts: a room ending at 14:00 is still current at exactly
        // 14:00.
        if (block->isBreathingRoom == true && !block->isCompleted && block->scheduledTime() <= moment
            && block->endTime() >= moment)
            return block;
    }
    return nullptr;
}

std::vector<NowDay::BlockRef> NowDay::backlogBlocks(const std::vector<BlockRef>& blocks) const
{
    // The ids go into a set first, so each block needs one lookup by its task. Several open blocks
    // of one task all stay in the backlog.
    std::set<QString> required;
    for (const TodayRequiredWork& work : arch_.todayRequiredWork())
        required.insert(work.id);
    std::vector<BlockRef> backlog;
    for (const BlockRef& block : blocks) {
        if (!block->isCompleted && !required.contains(block->taskID()))
            backlog.push_back(block);
    }
    return backlog;
}

NowDay::BlockRef NowDay::eveningFinishBlock(const std::vector<BlockRef>& blocks) const
{
    const std::set<QString> pastEdge = arch_.afterEdgeTaskIDs();
    if (pastEdge.empty())
        return nullptr;
    std::vector<BlockRef> candidates;
    for (const BlockRef& block : blocks) {
        if (pastEdge.contains(block->taskID()))
            candidates.push_back(block);
    }
    // Sorts its own list of candidates, so the answer is the earliest start whatever order the
    // caller's blocks are in.
    nowDaySortByStart(candidates);
    return candidates.empty() ? nullptr : candidates.front();
}

bool NowDay::hasOpenTasks() const
{
    const std::vector<UnifiedTask>& tasks = arch_.unifiedTasks();
    return std::any_of(tasks.begin(), tasks.end(), [](const UnifiedTask& task) { return !task.isCompleted(); });
}

bool NowDay::hasOpenWorkTasks() const
{
    std::vector<UnifiedTask> open;
    for (const UnifiedTask& task : arch_.unifiedTasks()) {
        if (!task.isCompleted())
            open.push_back(task);
    }
    return !ReminderListSets::workTasks(open, preferences_.nonWorkListIDs()).empty();
}

std::optional<RemindersAccessAsk> NowDay::remindersAccessAsk() const
{
    using platform::AuthorizationStatus;
    // Only access that was once granted can be missed, and nothing is asked before onboarding is
    // complete.
    if (!preferences_.preferences().hasCompletedOnboarding || !calendarManager_.remindersEverGranted())
        return std::nullopt;
    // On Linux access is the store's word made no better than the tree's folder allows.
    const platform::EventStore& store = calendarManager_.store();
    const CalendarFolderAccess::FolderState folder = CalendarFolderAccess::inspect(store.rootPath());
    const AuthorizationStatus reminders =
        CalendarFolderAccess::effectiveStatus(store.authorizationStatus(platform::EntityType::reminder), folder);
    // Anything short of full access to reminders leads to an ask. The calendar's status never
    // causes one by itself; it only fills in calendarBlocked below.
    if (reminders == AuthorizationStatus::fullAccess)
        return std::nullopt;
    const AuthorizationStatus events =
        CalendarFolderAccess::effectiveStatus(store.authorizationStatus(platform::EntityType::event), folder);
    RemindersAccessAsk ask;
    ask.calendarBlocked = events == AuthorizationStatus::restricted || events == AuthorizationStatus::denied;
    ask.remindersRestricted = reminders == AuthorizationStatus::restricted;
    return ask;
}

QString NowDay::blockTitle(const ScheduledBlock& block, const QString& fallback) const
{
    // Cut here, before any face measures or wraps it.
    if (block.taskTitle)
        return cutForLayout(*block.taskTitle);
    // The task is looked up only when the block carries no title of its own. The fallback goes
    // back as given, without the cut.
    if (const UnifiedTask* task = findTask(arch_.unifiedTasks(), block.taskID()))
        return cutForLayout(task->title());
    return fallback;
}

std::vector<BreakChain::Piece> NowDay::breakChainPieces() const
{
    std::vector<BlockRef> all = todayPlanBlocks();
    const std::vector<ScheduledBlockRef>& completed = arch_.completedTodayBlocks();
    // The completed blocks are added because a sealed plan has them stripped out. The plan comes
    // first, so when an id is in both lists the plan's entry is the one kept.
    all.insert(all.end(), completed.begin(), completed.end());
    const platform::Calendar current = calendar();
    const Date moment = now();
    std::vector<BlockRef> today;
    std::set<QUuid> seen;
    for (const BlockRef& block : all) {
        // insert().second is false for an id already seen. The day is tested first, so a block of
        // another day never marks its id as seen.
        if (current.isSameDay(block->scheduledTime(), moment) && seen.insert(block->id()).second)
            today.push_back(block);
    }
    return BreakChain::pieces(today);
}

namespace {
constexpr qsizetype kRibbonNameChars = 80;
}  // namespace

std::vector<RunRibbon::Piece> NowDay::runRibbonPieces(const QUuid& blockID) const
{
    const std::vector<BlockRef> plan = todayPlanBlocks();
    const auto found = std::find_if(plan.begin(), plan.end(), [&](const BlockRef& b) { return b->id() == blockID; });
    // An id that is not in today's plan, such as a block completed in a sealed plan, gives no
    // pieces.
    if (found == plan.end())
        return {};
    std::vector<BlockRef> run = RunComposer::run(*found, plan);
    nowDaySortByStart(run);
    const Date moment = now();
    std::vector<RunRibbon::Piece> pieces;
    for (const BlockRef& block : run) {
        // A block ending exactly now is left out; one under way keeps its whole duration, not just
        // what remains. Without a cognitive load a piece gets 0.5.
        if (block->endTime() > moment)
            // A name hangs free beside its piece; a long one is cut so that it cannot widen the face.
            pieces.push_back({block->id(), block->duration(), block->cognitiveLoad.value_or(0.5),
                              cutForLayout(blockTitle(*block, QStringLiteral("Task")), kRibbonNameChars)});
    }
    return pieces;
}

std::optional<NowDay::ChainPlace> NowDay::chainHolding(const QUuid& elementID) const
{
    for (const BreakChain::Chain& chain : BreakChain::chains(breakChainPieces())) {
        const auto at = std::find_if(chain.elements.begin(), chain.elements.end(),
                                     [&](const BreakChain::Element& e) { return e.id == elementID; });
        // The distance from the first element is the zero-based index: the third element gives 2.
        // The elements are copied into the result, so it outlives the chains built for this loop.
        if (at != chain.elements.end())
            return ChainPlace{chain.elements, static_cast<int>(at - chain.elements.begin())};
    }
    return std::nullopt;
}

std::optional<NowDay::RiskCard> NowDay::riskCard(const std::optional<LetterFacts::DeadlineRisk>& forecast, double todayCapacity) const
{
    // The forecast is first put against the plan as it stands, which can leave no risk at all.
    // Only a risk that also has a remedy becomes a card, so a RiskCard always holds both.
    const std::optional<LetterFacts::DeadlineRisk> risk = LetterRisk::asThePlanHasIt(arch_, forecast);
    if (!risk)
        return std::nullopt;
    std::optional<RiskRemedy> remedy = RiskTriage::remedy(*risk, todayCapacity, todayPlanBlocks(), arch_.unifiedTasks());
    if (!remedy)
        return std::nullopt;
    return RiskCard{*risk, *remedy};
}

DayStateInputs NowDay::inputs(const std::vector<BlockRef>& blocks, const QUuid& activeBreakID, bool suppressCoreWins,
                              bool hasLoaded) const
{
    DayStateInputs in;
    in.remindersAccessAsk = remindersAccessAsk().has_value();
    in.activePractice = arch_.activePracticeHabit().has_value();
    in.timerBlock = arch_.activeTimerBlock() != nullptr;
    in.coreWinsDone = arch_.coreWinsDone();
    in.dayComplete = arch_.isDayComplete();
    in.calledItADay = arch_.hasCalledItADayToday();
    in.suppressCoreWins = suppressCoreWins;
    in.scholeEvening = arch_.isScholeEvening();
    // The break is looked up in the whole plan because workBlocks() leaves breaks out. A null id
    // means no break, and an id no longer in the plan gives false, so a stale one cannot keep the
    // screen in restBreak.
    if (!activeBreakID.isNull()) {
        const std::vector<BlockRef> plan = todayPlanBlocks();
        in.activeBreak = std::any_of(plan.begin(), plan.end(), [&](const BlockRef& b) { return b->id() == activeBreakID; });
    }
    // The only answer taken from the caller's blocks; the others come from the central state, the
    // plan or the flags passed in.
    in.nextBlock = nextBlock(blocks) != nullptr;
    in.breathingRoom = currentBreathingRoom() != nullptr;
    in.hasLoaded = hasLoaded;
    return in;
}

}  // namespace mirn
