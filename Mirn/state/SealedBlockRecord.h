#pragma once

#include "model/ScheduledBlock.h"
#include "platform/Date.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <map>
#include <optional>
#include <vector>

namespace mirn {

// The stored form of one sealed block inside "mirn.sealedSchedules.v3". Every later build must read
// what this one writes: the ten plain members are required, the rest may be missing or null, member
// names are the field names, dates are seconds since 1970 and unknown members are ignored.
struct SealedBlockRecord {
    QString taskID;
    platform::Date scheduledTime;
    platform::TimeInterval duration = 0.0;
    double score = 0.0;
    std::optional<QString> taskTitle;
    bool isBreak = false;
    std::optional<bool> isBreathingRoom;
    bool isActiveRecovery = false;
    bool isMustDo = false;
    bool isCompleted = false;
    std::optional<double> cognitiveLoad;
    std::optional<QString> portionLabel;
    std::optional<platform::TimeInterval> declaredTotalDuration;
    std::optional<platform::TimeInterval> weekShareSeconds;
    std::optional<QUuid> runID;
    std::optional<double> pressureScore;
    std::optional<platform::Date> dueDate;
    bool isCalendarEvent = false;
    bool isDurationEstimated = false;
    // Plain flags on the block; optional here because older writers left them out (read as false).
    std::optional<bool> isHabitBlock;
    std::optional<bool> isProjectSitting;
    std::optional<QUuid> habitId;
    std::optional<QString> intentBlockID;
    std::optional<bool> isChosenTime;
    std::optional<bool> isLockedToTime;
    std::optional<bool> crossedEdge;
    std::optional<bool> isUrgentOverride;
    std::optional<bool> isPinned;
    std::optional<platform::Date> completedAt;
    std::optional<bool> durationLearningAdjusted;
    std::optional<double> durationLearningRatio;
    std::optional<QString> durationLearningConcept;

    // A copy of the block's fields as they are; its plain flags become present flags.
    static SealedBlockRecord sealing(const ScheduledBlock& block);
    // A new block (fresh id, suggested, drafted, no timer progress) with the record's fields. The
    // start is the block's initial time, so restoring does not move the schedule generation.
    ScheduledBlockRef restoredBlock() const;

    // Clears every optional number and date that is not finite and gives their member names.
    QStringList dropNonFiniteOptionals();
    // The required numbers and dates that are not finite, by member name; such a record cannot be stored.
    QStringList nonFiniteRequired() const;

    // Throws json::EncodingError for a number that is not finite.
    QJsonObject toJson() const;
    // Throws json::DecodingError for a required member that is missing, null or of another type, and
    // for an optional member of another type or a malformed UUID.
    static SealedBlockRecord fromJson(const QJsonValue& value, const QString& codingPath = {});
};

// The sealed days as stored: {"<day key>": [record, ...]} with the day keys of epochDayKey(). One bad
// value never costs the other days: an optional number that is not finite is dropped from its
// record, and a block whose required number is not finite, or a day whose start is not finite, is
// left out; each is logged at error level.
QByteArray encodeSealedSchedules(const std::map<platform::Date, std::vector<ScheduledBlockRef>>& days);

// One stored day: its key as stored (restoring reads and re-keys it) and its records in stored order.
struct SealedDay {
    QString key;
    std::vector<SealedBlockRecord> records;
};

// Reads the stored days record by record: a record that does not decode is skipped, and so is a day
// whose value is not an array; each is logged at error level and the rest still restores. None, also
// logged, when the text is not one JSON object.
std::optional<std::vector<SealedDay>> decodeSealedSchedules(const QByteArray& data);

}  // namespace mirn
