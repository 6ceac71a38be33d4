#include "model/TaskMeta.h"

#include "platform/Logger.h"
#include "platform/ModelContext.h"
#include "platform/StoreError.h"

#include <algorithm>

namespace mirn {

const platform::EntityDescription& TaskMeta::entityDescription()
{
    // Schema defaults are only these ten; `learningBias`, `tagSourceRaw` and `draftStateRaw` get
    // their first values from the initializer, not from the schema.
    static const platform::EntityDescription entity =
        platform::EntityBuilder<TaskMeta>(QStringLiteral("TaskMeta"))
            .attribute(Keys::reminderID, "reminderID").unique()
            .attribute(Keys::estimatedDuration, "estimatedDuration")
            .attribute(Keys::lastActualDuration, "lastActualDuration")
            .attribute(Keys::completionHistory, "completionHistory")
            .attribute(Keys::learningBias, "learningBias")
            .attribute(Keys::isLocked, "isLocked")
            .attribute(Keys::notes, "notes")
            .attribute(Keys::urgencyMultiplier, "urgencyMultiplier").defaultValue(1.0)
            .attribute(Keys::cognitiveVector, "cognitiveVector").originalName("taskVector")
            .attribute(Keys::userCategory, "userCategory")
            .attribute(Keys::totalCognitiveLoad, "totalCognitiveLoad")
            .attribute(Keys::estimatedDurationMin, "estimatedDurationMin")
            .attribute(Keys::estimatedDurationMax, "estimatedDurationMax")
            .attribute(Keys::personalSpeedRatio, "personalSpeedRatio")
            .attribute(Keys::trustPillarIDs, "trustPillarIDs")
            .attribute(Keys::needsReview, "needsReview")
            .attribute(Keys::isRestorative, "isRestorative")
            .attribute(Keys::urgencyScore, "urgencyScore")
            .attribute(Keys::stakesLevel, "stakesLevel")
            .attribute(Keys::pressureScore, "pressureScore")
            .attribute(Keys::durationSource, "durationSource")
            .attribute(Keys::durationUserSet, "durationUserSet").defaultValue(false)
            .attribute(Keys::vectorConfidence, "vectorConfidence")
            .attribute(Keys::cachedTitle, "cachedTitle")
            .attribute(Keys::reminderMissingSince, "reminderMissingSince")
            .attribute(Keys::sourceListID, "sourceListID")
            .attribute(Keys::cognitiveLoad, "cognitiveLoad")
            .attribute(Keys::taskCategoryRaw, "taskCategoryRaw")
            .attribute(Keys::loadConfidence, "loadConfidence")
            .attribute(Keys::classificationSource, "classificationSource")
            .attribute(Keys::loadWasUserSet, "loadWasUserSet")
            .attribute(Keys::noveltyWasUserSet, "noveltyWasUserSet")
            .attribute(Keys::timeSemanticRaw, "timeSemanticRaw")
            .attribute(Keys::timeSemanticUserRaw, "timeSemanticUserRaw")
            .attribute(Keys::listId, "listId")
            .attribute(Keys::noveltyFlag, "noveltyFlag")
            .attribute(Keys::portionTotalDuration, "portionTotalDuration")
            .attribute(Keys::portionCompletedSessions, "portionCompletedSessions").defaultValue(qint64{0})
            // The three seconds fields declare the integer 0 as their default.
            .attribute(Keys::portionCompletedSeconds, "portionCompletedSeconds").defaultValue(qint64{0})
            .attribute(Keys::loggedSeconds, "loggedSeconds").defaultValue(qint64{0})
            .attribute(Keys::loggedSecondsSeen, "loggedSecondsSeen").defaultValue(qint64{0})
            .attribute(Keys::userGrantedExtraSessions, "userGrantedExtraSessions")
            .attribute(Keys::extraSessionsAlreadyPlaced, "extraSessionsAlreadyPlaced").defaultValue(qint64{0})
            .attribute(Keys::pinnedTime, "pinnedTime")
            .attribute(Keys::lockedStartTime, "lockedStartTime")
            .attribute(Keys::pinnedDay, "pinnedDay")
            .attribute(Keys::todayEffortCapDay, "todayEffortCapDay")
            .attribute(Keys::todayEffortCapSeconds, "todayEffortCapSeconds")
            .attribute(Keys::intention, "intention")
            .attribute(Keys::deferralCount, "deferralCount").defaultValue(qint64{0})
            .attribute(Keys::lastCarriedForwardDayKey, "lastCarriedForwardDayKey")
            .attribute(Keys::energyTag, "energyTag")
            .attribute(Keys::tagSourceRaw, "tagSourceRaw")
            .attribute(Keys::userCorrectionCount, "userCorrectionCount").defaultValue(qint64{0})
            .attribute(Keys::draftStateRaw, "draftStateRaw")
            .attribute(Keys::chronotypeSlot, "chronotypeSlot")
            .attribute(Keys::associatedAppBundleIDs, "associatedAppBundleIDs").defaultValue(QStringList())
            .attribute(Keys::shadowEventID, "shadowEventID")
            .build();
    return entity;
}

TaskMeta::TaskMeta(const QString& reminderID, double estimatedDuration, bool isLocked, const QString& notes)
    : PersistentModel(entityDescription())
{
    setReminderID(reminderID);
    setEstimatedDuration(estimatedDuration);
    setIsLocked(isLocked);
    setNotes(notes);
    setCompletionHistory({});
    setLearningBias(1.0);
    setTagSourceRaw(QStringLiteral("ai"));
    setDraftStateRaw(QStringLiteral("queued"));
}

std::optional<double> TaskMeta::effortCapSeconds(platform::Date date, const platform::Calendar& calendar) const
{
    const auto capDay = todayEffortCapDay();
    if (!capDay)
        return std::nullopt;
    const auto cap = todayEffortCapSeconds();
    if (!cap)
        return std::nullopt;
    if (calendar.startOfDay(*capDay) == calendar.startOfDay(date))
        return cap;
    return std::nullopt;
}

qint64 TaskMeta::extraSessionsRemaining() const
{
    return std::max<qint64>(0, userGrantedExtraSessions().value_or(0) - extraSessionsAlreadyPlaced());
}

void TaskMeta::recordCompletionLearning(double actualSeconds)
{
    const double estimate = estimatedDuration();
    if (!(estimate > 0.0))
        return;
    std::vector<double> history = completionHistory();
    history.push_back(actualSeconds);
    if (history.size() > 5)
        history.erase(history.begin());
    setCompletionHistory(history);
    const double bias = 0.3 * (actualSeconds / estimate) + 0.7 * learningBias();
    setLearningBias(std::min(std::max(bias, 0.5), 3.0));
}

std::shared_ptr<TaskMeta> TaskMeta::ensure(platform::ModelContext& context, const QString& reminderID,
                                           const QString& title, const std::optional<QString>& listIdentifier)
{
    static const platform::Logger log(QStringLiteral("Tasks"));
    std::vector<std::shared_ptr<TaskMeta>> found;
    try {
        found = context.fetch<TaskMeta>({Keys::reminderID == reminderID});
    } catch (const platform::StoreError& error) {
        log.error("ensureTaskMeta: fetch failed, no record made: %{public}s", error.description());
        return nullptr;
    }
    if (!found.empty()) {
        const auto& meta = found.front();
        meta->setCachedTitle(title);
        meta->setSourceListID(listIdentifier);
        return meta;
    }
    auto meta = std::make_shared<TaskMeta>(reminderID, 1800.0, false, QString());
    meta->setCachedTitle(title);
    meta->setSourceListID(listIdentifier);
    try {
        context.insert(meta);
        context.save();
    } catch (const platform::StoreError& error) {
        log.error("ensureTaskMeta: save failed: %{public}s", error.description());
    }
    return meta;
}

}  // namespace mirn
