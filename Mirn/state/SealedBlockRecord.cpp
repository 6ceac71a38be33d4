/*
 * Carries sealed blocks to and from their stored JSON text. On the way out, each block is copied
 * into a record, checked for numbers JSON cannot hold, turned into an object and filed in an array
 * under its day's key. On the way in, the text is parsed once and then read day by day and record
 * by record, so a failure stays as small as possible. A record becomes a block again only through
 * restoredBlock(), which decoding leaves to its caller. The four field lists (sealing, restoring,
 * writing, reading) must stay in step, or a field is silently lost on the round trip.
 */
#include "state/SealedBlockRecord.h"

#include "platform/Json.h"
#include "platform/Logger.h"
#include "state/FiniteOptionals.h"
#include "state/KeyedCollections.h"

#include <QJsonArray>
#include <cmath>

namespace mirn {

namespace json = platform::json;
using json::DateEpoch;
using platform::Date;

namespace {

const platform::Logger& sealedBlockRecordLog()
{
    // Built on the first call and shared by every later one, so no logger has to exist during
    // static initialization.
    static const platform::Logger logger(QStringLiteral("Scheduling"));
    return logger;
}

}  // namespace

// Copies member by member and checks nothing: a NaN duration on the block is a NaN in the record,
// which is why encodeSealedSchedules() tests the record before writing it. The block's id and
// scheduling state have no member here and are not carried over.
SealedBlockRecord SealedBlockRecord::sealing(const ScheduledBlock& block)
{
    SealedBlockRecord record;
    record.taskID = block.taskID();
    record.scheduledTime = block.scheduledTime();
    record.duration = block.duration();
    record.score = block.score();
    record.taskTitle = block.taskTitle;
    record.isBreak = block.isBreak;
    record.isBreathingRoom = block.isBreathingRoom;
    record.isActiveRecovery = block.isActiveRecovery;
    record.isMustDo = block.isMustDo;
    record.isCompleted = block.isCompleted;
    record.cognitiveLoad = block.cognitiveLoad;
    record.portionLabel = block.portionLabel;
    record.declaredTotalDuration = block.declaredTotalDuration;
    record.weekShareSeconds = block.weekShareSeconds;
    record.runID = block.runID;
    record.pressureScore = block.pressureScore;
    record.dueDate = block.dueDate;
    record.isCalendarEvent = block.isCalendarEvent;
    record.isDurationEstimated = block.isDurationEstimated;
    // A plain bool assigned to an optional makes it present even when false, so a freshly sealed
    // record writes "false" for this flag instead of leaving the member out.
    record.isHabitBlock = block.isHabitBlock;
    record.isProjectSitting = block.isProjectSitting;
    record.habitId = block.habitId;
    record.intentBlockID = block.intentBlockID;
    record.isChosenTime = block.isChosenTime;
    record.isLockedToTime = block.isLockedToTime;
    record.crossedEdge = block.crossedEdge;
    record.isUrgentOverride = block.isUrgentOverride;
    record.isPinned = block.isPinned;
    record.completedAt = block.completedAt;
    record.durationLearningAdjusted = block.durationLearningAdjusted;
    record.durationLearningRatio = block.durationLearningRatio;
    record.durationLearningConcept = block.durationLearningConcept;
    return record;
}

// Rebuilds through ScheduledBlock::make(), then sets the remaining fields one by one. The record
// holds no scheduling state, so a block sealed as completed comes back as suggested with
// isCompleted set.
ScheduledBlockRef SealedBlockRecord::restoredBlock() const
{
    auto block = ScheduledBlock::make(taskID, scheduledTime, SchedulingState::suggested, duration, score);
    block->taskTitle = taskTitle;
    block->isBreak = isBreak;
    // Still optional on the block, unlike the flags at the end of this method, so a missing value
    // stays missing instead of turning into false.
    block->isBreathingRoom = isBreathingRoom;
    block->isActiveRecovery = isActiveRecovery;
    block->isMustDo = isMustDo;
    block->isCompleted = isCompleted;
    block->cognitiveLoad = cognitiveLoad;
    block->portionLabel = portionLabel;
    block->declaredTotalDuration = declaredTotalDuration;
    block->weekShareSeconds = weekShareSeconds;
    block->runID = runID;
    block->pressureScore = pressureScore;
    block->dueDate = dueDate;
    block->isCalendarEvent = isCalendarEvent;
    block->isDurationEstimated = isDurationEstimated;
    block->habitId = habitId;
    block->intentBlockID = intentBlockID;
    block->completedAt = completedAt;
    block->durationLearningRatio = durationLearningRatio;
    block->durationLearningConcept = durationLearningConcept;
    // From here on the block holds plain bools, so a missing flag needs a definite value. A record
    // stored without isPinned gives a block with false, and sealing that block again writes the
    // flag as present.
    block->isHabitBlock = isHabitBlock.value_or(false);
    block->isProjectSitting = isProjectSitting.value_or(false);
    block->isChosenTime = isChosenTime.value_or(false);
    block->isLockedToTime = isLockedToTime.value_or(false);
    block->crossedEdge = crossedEdge.value_or(false);
    block->isUrgentOverride = isUrgentOverride.value_or(false);
    block->isPinned = isPinned.value_or(false);
    block->durationLearningAdjusted = durationLearningAdjusted.value_or(false);
    return block;
}

// Has to run before toJson(), which throws on a number that is not finite. Each call resets its
// member when needed and adds the name to the list, so an empty list means nothing changed. A new
// optional number or date needs its own line here; otherwise one NaN in it makes toJson() throw,
// and encodeSealedSchedules() does not catch that.
QStringList SealedBlockRecord::dropNonFiniteOptionals()
{
    QStringList dropped;
    dropIfNotFinite(cognitiveLoad, "cognitiveLoad", dropped);
    dropIfNotFinite(declaredTotalDuration, "declaredTotalDuration", dropped);
    dropIfNotFinite(weekShareSeconds, "weekShareSeconds", dropped);
    dropIfNotFinite(pressureScore, "pressureScore", dropped);
    dropIfNotFinite(dueDate, "dueDate", dropped);
    dropIfNotFinite(completedAt, "completedAt", dropped);
    dropIfNotFinite(durationLearningRatio, "durationLearningRatio", dropped);
    return dropped;
}

// Only reports, because a required member cannot be cleared: fromJson() rejects a record without
// it. With a NaN duration and an infinite score the result is "duration", "score", and the caller
// leaves the block out.
QStringList SealedBlockRecord::nonFiniteRequired() const
{
    QStringList names;
    if (!scheduledTime.isFinite())
        names.append(QStringLiteral("scheduledTime"));
    if (!std::isfinite(duration))
        names.append(QStringLiteral("duration"));
    if (!std::isfinite(score))
        names.append(QStringLiteral("score"));
    return names;
}

// Members written with set() are always in the object, and those with setIfPresent() only when
// they hold a value. This split must match decode and decodeIfPresent in fromJson(): a member
// written conditionally but read as required would make records without it unreadable.
QJsonObject SealedBlockRecord::toJson() const
{
    json::ObjectWriter w;
    w.set(QStringLiteral("taskID"), taskID);
    // The epoch named here must be the one fromJson() names for the same member, or the date comes
    // back shifted by the distance between the two epochs.
    w.set(QStringLiteral("scheduledTime"), scheduledTime, DateEpoch::unix1970);
    w.set(QStringLiteral("duration"), duration);
    w.set(QStringLiteral("score"), score);
    w.setIfPresent(QStringLiteral("taskTitle"), taskTitle);
    w.set(QStringLiteral("isBreak"), isBreak);
    w.setIfPresent(QStringLiteral("isBreathingRoom"), isBreathingRoom);
    w.set(QStringLiteral("isActiveRecovery"), isActiveRecovery);
    w.set(QStringLiteral("isMustDo"), isMustDo);
    w.set(QStringLiteral("isCompleted"), isCompleted);
    w.setIfPresent(QStringLiteral("cognitiveLoad"), cognitiveLoad);
    w.setIfPresent(QStringLiteral("portionLabel"), portionLabel);
    w.setIfPresent(QStringLiteral("declaredTotalDuration"), declaredTotalDuration);
    w.setIfPresent(QStringLiteral("weekShareSeconds"), weekShareSeconds);
    w.setIfPresent(QStringLiteral("runID"), runID);
    w.setIfPresent(QStringLiteral("pressureScore"), pressureScore);
    w.setIfPresent(QStringLiteral("dueDate"), dueDate, DateEpoch::unix1970);
    w.set(QStringLiteral("isCalendarEvent"), isCalendarEvent);
    w.set(QStringLiteral("isDurationEstimated"), isDurationEstimated);
    w.setIfPresent(QStringLiteral("isHabitBlock"), isHabitBlock);
    w.setIfPresent(QStringLiteral("isProjectSitting"), isProjectSitting);
    w.setIfPresent(QStringLiteral("habitId"), habitId);
    w.setIfPresent(QStringLiteral("intentBlockID"), intentBlockID);
    w.setIfPresent(QStringLiteral("isChosenTime"), isChosenTime);
    w.setIfPresent(QStringLiteral("isLockedToTime"), isLockedToTime);
    w.setIfPresent(QStringLiteral("crossedEdge"), crossedEdge);
    w.setIfPresent(QStringLiteral("isUrgentOverride"), isUrgentOverride);
    w.setIfPresent(QStringLiteral("isPinned"), isPinned);
    w.setIfPresent(QStringLiteral("completedAt"), completedAt, DateEpoch::unix1970);
    w.setIfPresent(QStringLiteral("durationLearningAdjusted"), durationLearningAdjusted);
    w.setIfPresent(QStringLiteral("durationLearningRatio"), durationLearningRatio);
    w.setIfPresent(QStringLiteral("durationLearningConcept"), durationLearningConcept);
    return w.object();
}

// Fills a local record, so a throw from any member discards it whole and the caller never sees one
// half read. The coding path tells the reader where the value sits in the stored text.
SealedBlockRecord SealedBlockRecord::fromJson(const QJsonValue& value, const QString& codingPath)
{
    const json::ObjectReader r = json::ObjectReader::of(value, codingPath);
    SealedBlockRecord record;
    record.taskID = r.decodeString(QStringLiteral("taskID"));
    record.scheduledTime = r.decodeDate(QStringLiteral("scheduledTime"), DateEpoch::unix1970);
    record.duration = r.decodeDouble(QStringLiteral("duration"));
    record.score = r.decodeDouble(QStringLiteral("score"));
    record.taskTitle = r.decodeStringIfPresent(QStringLiteral("taskTitle"));
    record.isBreak = r.decodeBool(QStringLiteral("isBreak"));
    record.isBreathingRoom = r.decodeBoolIfPresent(QStringLiteral("isBreathingRoom"));
    record.isActiveRecovery = r.decodeBool(QStringLiteral("isActiveRecovery"));
    record.isMustDo = r.decodeBool(QStringLiteral("isMustDo"));
    record.isCompleted = r.decodeBool(QStringLiteral("isCompleted"));
    record.cognitiveLoad = r.decodeDoubleIfPresent(QStringLiteral("cognitiveLoad"));
    record.portionLabel = r.decodeStringIfPresent(QStringLiteral("portionLabel"));
    record.declaredTotalDuration = r.decodeDoubleIfPresent(QStringLiteral("declaredTotalDuration"));
    record.weekShareSeconds = r.decodeDoubleIfPresent(QStringLiteral("weekShareSeconds"));
    record.runID = r.decodeUuidIfPresent(QStringLiteral("runID"));
    record.pressureScore = r.decodeDoubleIfPresent(QStringLiteral("pressureScore"));
    record.dueDate = r.decodeDateIfPresent(QStringLiteral("dueDate"), DateEpoch::unix1970);
    record.isCalendarEvent = r.decodeBool(QStringLiteral("isCalendarEvent"));
    record.isDurationEstimated = r.decodeBool(QStringLiteral("isDurationEstimated"));
    record.isHabitBlock = r.decodeBoolIfPresent(QStringLiteral("isHabitBlock"));
    record.isProjectSitting = r.decodeBoolIfPresent(QStringLiteral("isProjectSitting"));
    record.habitId = r.decodeUuidIfPresent(QStringLiteral("habitId"));
    record.intentBlockID = r.decodeStringIfPresent(QStringLiteral("intentBlockID"));
    record.isChosenTime = r.decodeBoolIfPresent(QStringLiteral("isChosenTime"));
    record.isLockedToTime = r.decodeBoolIfPresent(QStringLiteral("isLockedToTime"));
    record.crossedEdge = r.decodeBoolIfPresent(QStringLiteral("crossedEdge"));
    record.isUrgentOverride = r.decodeBoolIfPresent(QStringLiteral("isUrgentOverride"));
    record.isPinned = r.decodeBoolIfPresent(QStringLiteral("isPinned"));
    record.completedAt = r.decodeDateIfPresent(QStringLiteral("completedAt"), DateEpoch::unix1970);
    record.durationLearningAdjusted = r.decodeBoolIfPresent(QStringLiteral("durationLearningAdjusted"));
    record.durationLearningRatio = r.decodeDoubleIfPresent(QStringLiteral("durationLearningRatio"));
    record.durationLearningConcept = r.decodeStringIfPresent(QStringLiteral("durationLearningConcept"));
    return record;
}

QByteArray encodeSealedSchedules(const std::map<Date, std::vector<ScheduledBlockRef>>& days)
{
    QJsonObject object;
    for (const auto& [day, blocks] : days) {
        // Tested before a key is made from the day. The log gives the number of blocks left out,
        // as there is no usable day to name.
        if (!day.isFinite()) {
            sealedBlockRecordLog().error("seal-persist: left out a day with a non-finite start blocks=%{public}ld", static_cast<qint64>(blocks.size()));
            continue;
        }
        const QString key = epochDayKey(day);
        QJsonArray records;
        for (const ScheduledBlockRef& block : blocks) {
            // A null reference is passed over without a log entry; the remaining blocks keep their
            // order.
            if (!block)
                continue;
            SealedBlockRecord record = SealedBlockRecord::sealing(*block);
            // Required numbers come first: when one is bad the block is left out, and clearing its
            // optionals would be wasted work. Past both checks, the numbers and dates in the
            // record are finite and toJson() can write them.
            if (const QStringList bad = record.nonFiniteRequired(); !bad.isEmpty()) {
                sealedBlockRecordLog().error("seal-persist: left out a block with non-finite %{public}s task=%{public}s day=%{public}s",
                            bad.join(QLatin1Char(',')), record.taskID, key);
                continue;
            }
            if (const QStringList dropped = record.dropNonFiniteOptionals(); !dropped.isEmpty()) {
                sealedBlockRecordLog().error("seal-persist: dropped non-finite %{public}s task=%{public}s day=%{public}s", dropped.join(QLatin1Char(',')),
                            record.taskID, key);
            }
            records.append(record.toJson());
        }
        // Also reached when no block was kept, so such a day is stored as an empty array and not
        // dropped. Inserting replaces a value already under that key, so each day relies on having
        // a key of its own.
        object.insert(key, records);
    }
    return json::serialize(object);
}

// An empty result and no result differ: the text "{}" gives an empty list, while text that does
// not parse, or whose top level is an array, gives nullopt. Callers can thus tell "no days stored"
// from "unreadable".
std::optional<std::vector<SealedDay>> decodeSealedSchedules(const QByteArray& data)
{
    QJsonObject object;
    try {
        object = json::toObject(json::parse(data), {});
    } catch (const json::DecodingError& error) {
        sealedBlockRecordLog().error("seal-restore: stored days unreadable: %{public}s", error.description());
        return std::nullopt;
    }
    std::vector<SealedDay> days;
    days.reserve(static_cast<std::size_t>(object.size()));
    // QJsonObject iterates in the order of its keys as strings, so the days arrive in that order
    // and not in the order they were inserted.
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!it.value().isArray()) {
            sealedBlockRecordLog().error("seal-restore: skipped day=%{public}s: not a list of records", it.key());
            continue;
        }
        const QJsonArray array = it.value().toArray();
        SealedDay day{it.key(), {}};
        day.records.reserve(static_cast<std::size_t>(array.size()));
        for (qsizetype i = 0; i < array.size(); ++i) {
            // The try sits inside the loop so that a bad record costs only itself. fromJson()
            // throws before push_back runs, leaving the earlier records untouched. Of three
            // records with a bad middle one, two are kept and the log names index 1, the position
            // in the stored array; the third record then sits at position 1 of day.records.
            try {
                day.records.push_back(SealedBlockRecord::fromJson(array.at(i), QStringLiteral("%1[%2]").arg(it.key()).arg(i)));
            } catch (const json::DecodingError& error) {
                sealedBlockRecordLog().error("seal-restore: skipped record day=%{public}s index=%{public}ld: %{public}s", it.key(), static_cast<qint64>(i),
                            error.description());
            }
        }
        // A day is kept even when its array was empty or none of its records decoded; the caller
        // then gets its key with no records.
        days.push_back(std::move(day));
    }
    return days;
}

}  // namespace mirn
