/*
 * Defines how a task record is laid out in the store, how a new one is filled, and the rules that
 * combine several of its fields. Records enter through ensure, which finds or creates the one for
 * a reminder, and recordCompletionLearning later adjusts the learned values. The planning queries
 * first ask for a cached snapshot of the figures and fall back to the stored values when there is
 * none, so both branches of a query must apply the same rule. The snapshot is tied to the stamp of
 * the values and is used only while that stamp still matches.
 */
#include "model/TaskMeta.h"

#include "platform/Logger.h"
#include "platform/ModelContext.h"
#include "platform/StoreError.h"

#include <algorithm>
#include <cmath>

namespace mirn {

// The description is built on the first call and shared afterwards; a function-local static is
// initialized once even with concurrent callers. Attributes stand in the order of their Keys
// indices, 0 to 58, so a new attribute belongs at the end with the next index.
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
            // Added after version 7 shipped: a store without the column reads it as absent.
            .attribute(Keys::lockedDuration, "lockedDuration")
            .build();
    return entity;
}

namespace {

// T is deduced from the argument alone and is not checked against the key. Passing 1.0 selects the
// double form, while a bare 1 would select the int form, so callers must write the literal in the
// type the field stores.
template <class T>
platform::ModelValue stored(const T& value)
{
    return platform::ModelValueTraits<T>::store(value);
}

}  // namespace

// What every new record holds before its own four values: made once, shared until a record writes.
const platform::detail::ModelValues& TaskMeta::newRecordValues()
{
    // completionHistory and learningBias are not optional and have no schema default, so a new
    // record must get their first values here.
    static const platform::detail::ModelValues values =
        newValues(entityDescription(), {
                                           {Keys::completionHistory.index, stored(std::vector<double>())},
                                           {Keys::learningBias.index, stored(1.0)},
                                           {Keys::tagSourceRaw.index, stored(QStringLiteral("ai"))},
                                           {Keys::draftStateRaw.index, stored(QStringLiteral("queued"))},
                                       });
    return values;
}

// These four fields are not optional and have neither a schema default nor a shared first value,
// which is why the constructor demands them. They are laid over the shared values, so creating a
// record does not build the common ones again.
TaskMeta::TaskMeta(const QString& reminderID, double estimatedDuration, bool isLocked, const QString& notes)
    : PersistentModel(entityDescription(), newRecordValues(),
                      {
                          {Keys::reminderID.index, stored(reminderID)},
                          {Keys::estimatedDuration.index, stored(estimatedDuration)},
                          {Keys::isLocked.index, stored(isLocked)},
                          {Keys::notes.index, stored(notes)},
                      })
{
}

std::optional<double> TaskMeta::effortCapSeconds(platform::Date date, const platform::Calendar& calendar) const
{
    std::optional<platform::Date> capDay;
    std::optional<double> cap;
    // Taking both fields from one snapshot needs a single stamp check, where the two accessors
    // would make one each.
    if (const Figures* figures = currentFigures()) {
        capDay = figures->todayEffortCapDay;
        cap = figures->todayEffortCapSeconds;
    } else {
        capDay = get(Keys::todayEffortCapDay);
        cap = capDay ? get(Keys::todayEffortCapSeconds) : std::nullopt;
    }
    if (!capDay || !cap)
        return std::nullopt;
    // Comparing day starts ignores the time of day: a cap stored for Monday 09:00 applies to a
    // date of Monday 17:00, but not to Tuesday 00:00. The calendar passed in decides where the day
    // begins.
    if (calendar.startOfDay(*capDay) == calendar.startOfDay(date))
        return cap;
    return std::nullopt;
}

void TaskMeta::setLockedStartTime(const std::optional<platform::Date>& value)
{
    set(Keys::lockedStartTime, value);
    // The length is written only if there is one to clear, which avoids a needless write. Moving a
    // lock from one start to another keeps its length, but clearing the start first drops it, so
    // the length must then be set again after the new start.
    if (!value && get(Keys::lockedDuration))
        set(Keys::lockedDuration, std::optional<double>());
}

std::optional<double> TaskMeta::heldLockLength() const
{
    if (!lockedStartTime())
        return std::nullopt;
    const std::optional<double> length = lockedDuration();
    // Zero, negative and NaN lengths fail the comparison with 0; infinity would pass it, so the
    // finite check is needed as well.
    if (!length || !std::isfinite(*length) || !(*length > 0.0))
        return std::nullopt;
    return length;
}

// An absent grant counts as 0. With 3 granted and 1 placed the result is 2; with 1 granted and 2
// placed the difference is -1 and the result is 0.
qint64 TaskMeta::extraSessionsRemaining() const
{
    if (const Figures* figures = currentFigures())
        return std::max<qint64>(0, figures->userGrantedExtraSessions.value_or(0) - figures->extraSessionsAlreadyPlaced);
    return std::max<qint64>(0, get(Keys::userGrantedExtraSessions).value_or(0) - get(Keys::extraSessionsAlreadyPlaced));
}

bool TaskMeta::isDoneAtByUser() const
{
    if (const Figures* figures = currentFigures())
        return figures->isDoneAtByUser;
    // An absent optional never equals the string, so a record without a user choice gives false.
    return get(Keys::timeSemanticUserRaw) == QStringLiteral("done_at");
}

bool TaskMeta::hasDayTie() const
{
    if (const Figures* figures = currentFigures())
        return figures->hasDayTie;
    // Only presence counts: a pinned day in the past is still a tie, and a cap's seconds without
    // its day are not. The same rule is applied when the figures are filled, so the two must
    // change together.
    return get(Keys::pinnedDay) || get(Keys::pinnedTime) || get(Keys::lockedStartTime) || get(Keys::todayEffortCapDay);
}

// Returns the figures once they are filled for this stamp, or null, which sends the caller to the
// stored values. If the stamp moves from 5 to 7, the first read at 7 swaps out 5 and gets null,
// the second finds 7 and fills, and later reads match in currentFigures without coming here.
const TaskMeta::Figures* TaskMeta::refreshedFigures(std::uint64_t stamp) const
{
    // The first read at this stamp: the record may be in the middle of being written.
    if (seenStamp_.exchange(stamp, std::memory_order_relaxed) != stamp)
        return nullptr;
    // A reader that finds the flag already set does not wait; it returns null and reads the stored
    // values.
    if (filling_.test_and_set(std::memory_order_acquire))
        return nullptr;
    // Allocated at the first fill and reused for later stamps. Records that never called
    // keepFigures return earlier, in currentFigures, and so never allocate it.
    if (!figures_)
        figures_ = std::make_unique<Figures>();
    // Every member of Figures must be assigned below, because the object is reused and a member
    // left out would keep its value from an earlier stamp. The reads use get, since the hot
    // accessors would lead back into this method.
    Figures& figures = *figures_;
    figures.estimatedDuration = get(Keys::estimatedDuration);
    figures.portionCompletedSeconds = get(Keys::portionCompletedSeconds);
    figures.portionTotalDuration = get(Keys::portionTotalDuration);
    figures.cognitiveLoad = get(Keys::cognitiveLoad);
    figures.pressureScore = get(Keys::pressureScore);
    figures.todayEffortCapSeconds = get(Keys::todayEffortCapSeconds);
    figures.lockedStartTime = get(Keys::lockedStartTime);
    figures.lockedDuration = get(Keys::lockedDuration);
    figures.pinnedTime = get(Keys::pinnedTime);
    figures.pinnedDay = get(Keys::pinnedDay);
    figures.todayEffortCapDay = get(Keys::todayEffortCapDay);
    figures.userGrantedExtraSessions = get(Keys::userGrantedExtraSessions);
    figures.extraSessionsAlreadyPlaced = get(Keys::extraSessionsAlreadyPlaced);
    figures.noveltyFlag = get(Keys::noveltyFlag);
    figures.durationUserSet = get(Keys::durationUserSet);
    figures.isDoneAtByUser = get(Keys::timeSemanticUserRaw) == QStringLiteral("done_at");
    // Derived from the four fields just copied, so it has to follow them.
    figures.hasDayTie = figures.pinnedDay || figures.pinnedTime || figures.lockedStartTime || figures.todayEffortCapDay;
    // The stamp is stored last, with release order, to pair with the acquire load in
    // currentFigures: a reader that sees this stamp also sees the fields written before it.
    figuresStamp_.store(stamp, std::memory_order_release);
    filling_.clear(std::memory_order_release);
    return figures_.get();
}

// Updates the record in memory only; saving is left to the caller.
void TaskMeta::recordCompletionLearning(double actualSeconds)
{
    const double estimate = estimatedDuration();
    // Written as a negated comparison so that a NaN estimate is turned away along with zero and
    // negative ones, before it can be used as a divisor.
    if (!(estimate > 0.0))
        return;
    std::vector<double> history = completionHistory();
    history.push_back(actualSeconds);
    // One entry is added per call, so dropping one is enough: a sixth time pushes out the oldest,
    // at the front.
    if (history.size() > 5)
        history.erase(history.begin());
    setCompletionHistory(history);
    // With an estimate of 1800 s, an actual time of 2700 s and a bias of 1.0, this gives 0.3 * 1.5
    // + 0.7 * 1.0 = 1.15. An actual time of 18000 s would give 3.7, which the next line holds at
    // 3.0.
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
        // reminderID is unique in the store, so the first match is the one wanted. This path
        // changes the record without saving, which leaves the save to the caller.
        const auto& meta = found.front();
        meta->setCachedTitle(title);
        meta->setSourceListID(listIdentifier);
        return meta;
    }
    auto meta = std::make_shared<TaskMeta>(reminderID, 1800.0, false, QString());
    // The title and list are set before the insert so that the first save already includes them.
    meta->setCachedTitle(title);
    meta->setSourceListID(listIdentifier);
    try {
        context.insert(meta);
        context.save();
    } catch (const platform::StoreError& error) {
        // Insert and save share this handler, and the record is returned either way, so a non-null
        // result does not prove that it reached the store.
        log.error("ensureTaskMeta: save failed: %{public}s", error.description());
    }
    return meta;
}

}  // namespace mirn
