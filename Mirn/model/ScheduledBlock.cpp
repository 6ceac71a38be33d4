/*
 * Builds, changes, copies and compares shared schedule blocks. The three published setters
 * announce a change before storing it, and a new start time also advances one counter shared by
 * the whole process. Readers can keep the last count they saw and compare it later, instead of
 * examining the blocks again.
 */
#include "model/ScheduledBlock.h"

#include <atomic>

namespace mirn {

namespace {

// Atomic because blocks on different threads may share it; construction leaves it alone, so new
// blocks are not counted as moves.
std::atomic<quint64> generation{0};

}  // namespace

ScheduledBlock::ScheduledBlock(QString taskID, platform::Date scheduledTime, SchedulingState state,
                               platform::TimeInterval duration, double score, std::optional<QString> reasoning,
                               std::vector<ScheduleInsight> insights, std::optional<CognitiveMode> energyTag)
    : id_(QUuid::createUuid()), taskID_(std::move(taskID)), scheduledTime_(scheduledTime), state_(state), duration_(duration),
      score_(score), reasoning_(std::move(reasoning)), insights_(std::move(insights))
{
    // The parameter hides the inherited field of the same name, hence the explicit this; a base's
    // member cannot be named in this class's initializer list.
    this->energyTag = energyTag;
}

ScheduledBlockRef ScheduledBlock::make(QString taskID, platform::Date scheduledTime, SchedulingState state,
                                       platform::TimeInterval duration, double score, std::optional<QString> reasoning,
                                       std::vector<ScheduleInsight> insights, std::optional<CognitiveMode> energyTag)
{
    return std::make_shared<ScheduledBlock>(std::move(taskID), scheduledTime, state, duration, score, std::move(reasoning),
                                            std::move(insights), energyTag);
}

void ScheduledBlock::setScheduledTime(platform::Date scheduledTime)
{
    // Emitted before the store, so a directly connected slot still reads the old time.
    Q_EMIT objectWillChange();
    scheduledTime_ = scheduledTime;
    // Counted on every store, also of the same time: readers only ask whether anything was stored.
    generation.fetch_add(1, std::memory_order_acq_rel);
}

void ScheduledBlock::setState(SchedulingState state)
{
    Q_EMIT objectWillChange();
    state_ = state;
}

void ScheduledBlock::setDraftState(DraftState draftState)
{
    Q_EMIT objectWillChange();
    draftState_ = draftState;
}

ScheduledBlockRef ScheduledBlock::copy(std::optional<platform::TimeInterval> duration) const
{
    auto block = make(taskID_, scheduledTime_, state_, duration.value_or(duration_), score_, reasoning_, insights_, energyTag);
    // Assigns just the plain-fields base: the QObject part cannot be copied, and the new block
    // must keep its own id. A field added to that struct is carried over without a change here.
    static_cast<ScheduledBlockFields&>(*block) = static_cast<const ScheduledBlockFields&>(*this);
    // Written directly because the constructor takes no draft state; going through the setter
    // would emit a signal.
    block->draftState_ = draftState_;
    return block;
}

bool ScheduledBlock::operator==(const ScheduledBlock& other) const
{
    return taskID_ == other.taskID_ && scheduledTime_ == other.scheduledTime_ && state_ == other.state_
        && duration_ == other.duration_ && score_ == other.score_ && energyTag == other.energyTag;
}

bool ScheduledBlock::sameBlocks(const std::vector<ScheduledBlockRef>& a, const std::vector<ScheduledBlockRef>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Two null references match and a null never matches a block; this test also keeps the
        // comparison below from dereferencing null.
        if (!a[i] || !b[i]) {
            if (a[i] != b[i])
                return false;
        } else if (!(*a[i] == *b[i])) {
            return false;
        }
    }
    return true;
}

quint64 ScheduledBlock::scheduleGeneration()
{
    return generation.load(std::memory_order_acquire);
}

}  // namespace mirn
