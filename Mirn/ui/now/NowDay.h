#pragma once

#include "platform/Calendar.h"
#include "platform/Date.h"
#include "letters/LetterFacts.h"
#include "scheduling/OverflowRemedies.h"
#include "state/BreakChain.h"
#include "ui/now/RunRibbon.h"

#include <QString>
#include <QUuid>
#include <memory>
#include <optional>
#include <vector>

namespace mirn {

class CalendarManager;
class MirnArch;
class MirnPreferencesManager;
class ScheduledBlock;

// The eleven moments the Now screen tells apart, in their order of precedence.
enum class DayStateCase {
    remindersAccessAsk,
    activePractice,
    active,
    coreWinsDone,
    dayComplete,
    scholeEvening,
    restBreak,
    upNext,
    breathingRoom,
    noSchedule,
    none,
};

// What the day state is decided from: the central state's answers and the screen's own flags.
struct DayStateInputs {
    bool remindersAccessAsk = false;
    bool activePractice = false;
    bool timerBlock = false;
    bool coreWinsDone = false;
    bool dayComplete = false;
    bool calledItADay = false;
    bool suppressCoreWins = false;
    bool scholeEvening = false;
    bool activeBreak = false;
    bool nextBlock = false;
    bool breathingRoom = false;
    bool hasLoaded = false;
};

// The first test that holds, in the order of the cases.
DayStateCase dayState(const DayStateInputs& inputs);

// Access to the task lists that was granted once and is missing now.
struct RemindersAccessAsk {
    bool calendarBlocked = false;
    bool remindersRestricted = false;
    bool operator==(const RemindersAccessAsk&) const = default;
};

// Today as the Now screen sees it, read fresh from the central state at each call; nothing is kept.
class NowDay {
public:
    using BlockRef = std::shared_ptr<ScheduledBlock>;

    NowDay(MirnArch& arch, MirnPreferencesManager& preferences, CalendarManager& calendarManager);

    platform::Date now() const;
    platform::Calendar calendar() const;
    MirnArch& arch() const { return arch_; }

    // Today's sealed plan without its completed blocks, else today's published blocks; minus the
    // open work blocks set aside for their own day. Source order.
    std::vector<BlockRef> todayPlanBlocks() const;
    // Today's plan without breaks, breathing room and events, by start (stable).
    std::vector<BlockRef> workBlocks() const;
    // The break in progress at `now` (end exclusive); null without one.
    BlockRef breakAt(platform::Date now) const;
    // The first open block of `blocks` that is not the timer's.
    BlockRef nextBlock(const std::vector<BlockRef>& blocks) const;
    // At most five open blocks after the hero, one per run and one per task.
    std::vector<BlockRef> upcomingBlocks(const std::vector<BlockRef>& blocks) const;
    // The breathing room in progress (both ends inclusive); null without one.
    BlockRef currentBreathingRoom() const;
    // The open blocks of tasks that are not today's required work.
    std::vector<BlockRef> backlogBlocks(const std::vector<BlockRef>& blocks) const;
    // The first block of a past-edge task by start; null without one.
    BlockRef eveningFinishBlock(const std::vector<BlockRef>& blocks) const;
    bool hasOpenTasks() const;
    bool hasOpenWorkTasks() const;
    std::optional<RemindersAccessAsk> remindersAccessAsk() const;

    // The block's title, else its reminder's, else `fallback`.
    QString blockTitle(const ScheduledBlock& block, const QString& fallback) const;
    // Today's pieces for the sitting chains: plan then completed blocks, each once, today only.
    std::vector<BreakChain::Piece> breakChainPieces() const;

    // The blocks of the block's run that have not ended, in start order, as ribbon pieces.
    std::vector<RunRibbon::Piece> runRibbonPieces(const QUuid& blockID) const;
    // The first sitting chain of today that holds the element, and the element's place in it.
    struct ChainPlace {
        std::vector<BreakChain::Element> elements;
        std::optional<int> markedIndex;
    };
    std::optional<ChainPlace> chainHolding(const QUuid& elementID) const;

    // Today's deadline at risk with what can be done about it today; none when there is no risk or no remedy.
    struct RiskCard {
        LetterFacts::DeadlineRisk risk;
        RiskRemedy remedy;
    };
    // The card for a risk already weighed (see LetterFacts::deadlineRisk): what can be done about it
    // today with today's paced seconds (see LetterRisk::readRoom), read now.
    std::optional<RiskCard> riskCard(const std::optional<LetterFacts::DeadlineRisk>& risk, double todayCapacity) const;

    // The moment, given the screen's own blocks and flags.
    DayStateInputs inputs(const std::vector<BlockRef>& blocks, const QUuid& activeBreakID, bool suppressCoreWins,
                          bool hasLoaded) const;

private:
    MirnArch& arch_;
    MirnPreferencesManager& preferences_;
    CalendarManager& calendarManager_;
};

}  // namespace mirn
