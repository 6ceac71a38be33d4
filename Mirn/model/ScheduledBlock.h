#pragma once

#include "model/CognitiveMode.h"
#include "model/Enumerations.h"
#include "model/PriorityBreakdown.h"
#include "model/ScheduleInsight.h"
#include "platform/Date.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <memory>
#include <optional>
#include <vector>

namespace mirn {

// The fields of a placed block that any holder may change, with their defaults. Kept apart so that a
// copy takes them all in one go.
struct ScheduledBlockFields {
    std::optional<QString> shadowEventID;          // the event mirroring the block in the own calendar
    bool flowEligible = false;
    QStringList associatedApps;
    std::optional<QString> schedulingExplanation;
    std::optional<bool> isSchedulingSurprising;
    std::optional<QString> cognitiveModeRaw;
    std::optional<double> cognitiveCostCU;         // a total over blocks counts an absent cost as 0
    std::optional<QUuid> flowChainID;
    std::optional<QUuid> runID;                    // blocks sharing one form a run of related work
    std::optional<bool> isRecoveryBuffer;
    std::optional<bool> isMeetingPrep;
    std::optional<bool> isBreathingRoom;
    bool isActiveRecovery = false;
    bool isBreak = false;
    std::optional<CognitiveMode> energyTag;
    std::optional<QString> explanationText;
    bool isPinned = false;                         // replanning keeps it where it is
    bool isUrgentOverride = false;
    std::optional<QString> surprisingReason;
    bool isCompleted = false;
    std::optional<platform::Date> completedAt;
    bool isMustDo = false;
    std::optional<double> cognitiveLoad;
    std::optional<QString> taskTitle;
    platform::TimeInterval timerProgressLogged = 0.0;
    std::optional<QString> portionLabel;
    std::optional<platform::TimeInterval> declaredTotalDuration;
    std::optional<platform::TimeInterval> weekShareSeconds;
    bool isDurationEstimated = false;
    std::optional<double> pressureScore;
    std::optional<platform::Date> dueDate;
    std::optional<PriorityBreakdown> priorityBreakdown;
    bool crossedEdge = false;                      // reaches past the day's daylight edge
    bool durationLearningAdjusted = false;
    std::optional<double> durationLearningRatio;
    std::optional<QString> durationLearningConcept;
    bool isCalendarEvent = false;
    bool isProjectSitting = false;
    bool isHabitBlock = false;
    std::optional<QUuid> habitId;
    std::optional<QString> intentBlockID;
    bool isChosenTime = false;
    bool isLockedToTime = false;
    bool isAppointment = false;
    std::optional<QString> conflictingEventName;
};

class ScheduledBlock;
using ScheduledBlockRef = std::shared_ptr<ScheduledBlock>;

// One placed block of a plan: a stretch of a day given to a task, a practice, an intent, a break,
// breathing room or a calendar event. A shared object: every holder sees the same block, and one that
// needs its own makes a copy. `scheduledTime`, `state` and `draftState` are published: storing into
// one emits objectWillChange() first. Every store to `scheduledTime` bumps the process-wide
// generation counter, which tells the central state whether any block has moved.
class ScheduledBlock final : public QObject, public ScheduledBlockFields {
    Q_OBJECT
public:
    // Task identifiers of blocks that stand for no reminder.
    static constexpr const char* kBreakTaskID = "__break__";
    static constexpr const char* kBreathingRoomTaskID = "__breathing_room__";
    static constexpr const char* kCalendarEventTaskIDPrefix = "__calendar_event__";

    ScheduledBlock(QString taskID, platform::Date scheduledTime, SchedulingState state, platform::TimeInterval duration,
                   double score, std::optional<QString> reasoning = std::nullopt, std::vector<ScheduleInsight> insights = {},
                   std::optional<CognitiveMode> energyTag = std::nullopt);

    static ScheduledBlockRef make(QString taskID, platform::Date scheduledTime, SchedulingState state,
                                  platform::TimeInterval duration, double score,
                                  std::optional<QString> reasoning = std::nullopt, std::vector<ScheduleInsight> insights = {},
                                  std::optional<CognitiveMode> energyTag = std::nullopt);

    const QUuid& id() const { return id_; }
    const QString& taskID() const { return taskID_; }
    platform::TimeInterval duration() const { return duration_; }
    double score() const { return score_; }
    const std::optional<QString>& reasoning() const { return reasoning_; }
    const std::vector<ScheduleInsight>& insights() const { return insights_; }

    platform::Date scheduledTime() const { return scheduledTime_; }
    void setScheduledTime(platform::Date scheduledTime);
    SchedulingState state() const { return state_; }
    void setState(SchedulingState state);
    DraftState draftState() const { return draftState_; }
    void setDraftState(DraftState draftState);

    platform::Date endTime() const { return scheduledTime_ + duration_; }

    // A new block with its own id and every field of this one, `duration` in place of the block's
    // own when given. This block is not touched and the generation counter does not move.
    ScheduledBlockRef copy(std::optional<platform::TimeInterval> duration = std::nullopt) const;

    // Equal when task, start, state, duration, score and energy tag are; the id and the rest are not
    // compared.
    bool operator==(const ScheduledBlock& other) const;
    // Element by element with the block equality.
    static bool sameBlocks(const std::vector<ScheduledBlockRef>& a, const std::vector<ScheduledBlockRef>& b);

    // The number of stores to any block's start time so far (wrapping), for the ghost-day index.
    static quint64 scheduleGeneration();

Q_SIGNALS:
    void objectWillChange();

private:
    QUuid id_;
    QString taskID_;
    platform::Date scheduledTime_;
    SchedulingState state_;
    platform::TimeInterval duration_;
    double score_;
    std::optional<QString> reasoning_;
    std::vector<ScheduleInsight> insights_;
    DraftState draftState_ = DraftState::drafted;
};

}  // namespace mirn
