#pragma once

#include "model/CognitiveMode.h"
#include "model/Enumerations.h"
#include "model/StoredValueCoding.h"
#include "model/TaskVector.h"
#include "platform/Calendar.h"
#include "platform/Date.h"
#include "platform/PersistentModel.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace mirn {

// The planner's record of one reminder (entity "TaskMeta"): the estimate and where it came from,
// what the classifiers made of the title, how the task is anchored in time, the work done on it and
// what was learned from finishing it. `reminderID` is unique in the store. The record validates
// nothing; the subsystems that write a field fix its values.
class TaskMeta final : public platform::PersistentModel {
public:
    static const platform::EntityDescription& entityDescription();

    // A new record: the four given values, `learningBias` and `urgencyMultiplier` 1.0, zero counters,
    // empty lists, `tagSourceRaw` "ai", `draftStateRaw` "queued", every optional absent.
    TaskMeta(const QString& reminderID, double estimatedDuration, bool isLocked, const QString& notes);
    explicit TaskMeta(platform::Materialized materialized) : PersistentModel(std::move(materialized)) {}

    struct Keys {
        static constexpr platform::Key<TaskMeta, QString> reminderID{0};
        static constexpr platform::Key<TaskMeta, double> estimatedDuration{1};
        static constexpr platform::Key<TaskMeta, std::optional<double>> lastActualDuration{2};
        static constexpr platform::Key<TaskMeta, std::vector<double>> completionHistory{3};
        static constexpr platform::Key<TaskMeta, double> learningBias{4};
        static constexpr platform::Key<TaskMeta, bool> isLocked{5};
        static constexpr platform::Key<TaskMeta, QString> notes{6};
        static constexpr platform::Key<TaskMeta, double> urgencyMultiplier{7};
        static constexpr platform::Key<TaskMeta, std::optional<TaskVector>> cognitiveVector{8};
        static constexpr platform::Key<TaskMeta, std::optional<TaskCategory>> userCategory{9};
        static constexpr platform::Key<TaskMeta, std::optional<double>> totalCognitiveLoad{10};
        static constexpr platform::Key<TaskMeta, std::optional<qint64>> estimatedDurationMin{11};
        static constexpr platform::Key<TaskMeta, std::optional<qint64>> estimatedDurationMax{12};
        static constexpr platform::Key<TaskMeta, std::optional<double>> personalSpeedRatio{13};
        static constexpr platform::Key<TaskMeta, std::optional<QStringList>> trustPillarIDs{14};
        static constexpr platform::Key<TaskMeta, std::optional<bool>> needsReview{15};
        static constexpr platform::Key<TaskMeta, std::optional<bool>> isRestorative{16};
        static constexpr platform::Key<TaskMeta, std::optional<double>> urgencyScore{17};
        static constexpr platform::Key<TaskMeta, std::optional<double>> stakesLevel{18};
        static constexpr platform::Key<TaskMeta, std::optional<double>> pressureScore{19};
        static constexpr platform::Key<TaskMeta, std::optional<QString>> durationSource{20};
        static constexpr platform::Key<TaskMeta, bool> durationUserSet{21};
        static constexpr platform::Key<TaskMeta, std::optional<double>> vectorConfidence{22};
        static constexpr platform::Key<TaskMeta, std::optional<QString>> cachedTitle{23};
        static constexpr platform::Key<TaskMeta, std::optional<platform::Date>> reminderMissingSince{24};
        static constexpr platform::Key<TaskMeta, std::optional<QString>> sourceListID{25};
        static constexpr platform::Key<TaskMeta, std::optional<double>> cognitiveLoad{26};
        static constexpr platform::Key<TaskMeta, std::optional<QString>> taskCategoryRaw{27};
        static constexpr platform::Key<TaskMeta, std::optional<double>> loadConfidence{28};
        static constexpr platform::Key<TaskMeta, std::optional<QString>> classificationSource{29};
        static constexpr platform::Key<TaskMeta, std::optional<bool>> loadWasUserSet{30};
        static constexpr platform::Key<TaskMeta, std::optional<bool>> noveltyWasUserSet{31};
        static constexpr platform::Key<TaskMeta, std::optional<QString>> timeSemanticRaw{32};
        static constexpr platform::Key<TaskMeta, std::optional<QString>> timeSemanticUserRaw{33};
        static constexpr platform::Key<TaskMeta, std::optional<QString>> listId{34};
        static constexpr platform::Key<TaskMeta, std::optional<bool>> noveltyFlag{35};
        static constexpr platform::Key<TaskMeta, std::optional<double>> portionTotalDuration{36};
        static constexpr platform::Key<TaskMeta, qint64> portionCompletedSessions{37};
        static constexpr platform::Key<TaskMeta, double> portionCompletedSeconds{38};
        static constexpr platform::Key<TaskMeta, double> loggedSeconds{39};
        static constexpr platform::Key<TaskMeta, double> loggedSecondsSeen{40};
        static constexpr platform::Key<TaskMeta, std::optional<qint64>> userGrantedExtraSessions{41};
        static constexpr platform::Key<TaskMeta, qint64> extraSessionsAlreadyPlaced{42};
        static constexpr platform::Key<TaskMeta, std::optional<platform::Date>> pinnedTime{43};
        static constexpr platform::Key<TaskMeta, std::optional<platform::Date>> lockedStartTime{44};
        static constexpr platform::Key<TaskMeta, std::optional<platform::Date>> pinnedDay{45};
        static constexpr platform::Key<TaskMeta, std::optional<platform::Date>> todayEffortCapDay{46};
        static constexpr platform::Key<TaskMeta, std::optional<double>> todayEffortCapSeconds{47};
        static constexpr platform::Key<TaskMeta, std::optional<QString>> intention{48};
        static constexpr platform::Key<TaskMeta, qint64> deferralCount{49};
        static constexpr platform::Key<TaskMeta, std::optional<platform::Date>> lastCarriedForwardDayKey{50};
        static constexpr platform::Key<TaskMeta, std::optional<CognitiveMode>> energyTag{51};
        static constexpr platform::Key<TaskMeta, std::optional<QString>> tagSourceRaw{52};
        static constexpr platform::Key<TaskMeta, qint64> userCorrectionCount{53};
        static constexpr platform::Key<TaskMeta, std::optional<QString>> draftStateRaw{54};
        static constexpr platform::Key<TaskMeta, std::optional<ChronotypeSlot>> chronotypeSlot{55};
        static constexpr platform::Key<TaskMeta, QStringList> associatedAppBundleIDs{56};
        static constexpr platform::Key<TaskMeta, std::optional<QString>> shadowEventID{57};
        static constexpr platform::Key<TaskMeta, std::optional<double>> lockedDuration{58};
    };

    QString reminderID() const { return get(Keys::reminderID); }
    void setReminderID(const QString& value) { set(Keys::reminderID, value); }
    double estimatedDuration() const { return hot(&Figures::estimatedDuration, Keys::estimatedDuration); }
    void setEstimatedDuration(double value) { set(Keys::estimatedDuration, value); }
    std::optional<double> lastActualDuration() const { return get(Keys::lastActualDuration); }
    void setLastActualDuration(const std::optional<double>& value) { set(Keys::lastActualDuration, value); }
    std::vector<double> completionHistory() const { return get(Keys::completionHistory); }
    void setCompletionHistory(const std::vector<double>& value) { set(Keys::completionHistory, value); }
    double learningBias() const { return get(Keys::learningBias); }
    void setLearningBias(double value) { set(Keys::learningBias, value); }
    bool isLocked() const { return get(Keys::isLocked); }
    void setIsLocked(bool value) { set(Keys::isLocked, value); }
    QString notes() const { return get(Keys::notes); }
    void setNotes(const QString& value) { set(Keys::notes, value); }
    double urgencyMultiplier() const { return get(Keys::urgencyMultiplier); }
    void setUrgencyMultiplier(double value) { set(Keys::urgencyMultiplier, value); }
    std::optional<TaskVector> cognitiveVector() const { return get(Keys::cognitiveVector); }
    void setCognitiveVector(const std::optional<TaskVector>& value) { set(Keys::cognitiveVector, value); }
    std::optional<TaskCategory> userCategory() const { return get(Keys::userCategory); }
    void setUserCategory(const std::optional<TaskCategory>& value) { set(Keys::userCategory, value); }
    std::optional<double> totalCognitiveLoad() const { return get(Keys::totalCognitiveLoad); }
    void setTotalCognitiveLoad(const std::optional<double>& value) { set(Keys::totalCognitiveLoad, value); }
    std::optional<qint64> estimatedDurationMin() const { return get(Keys::estimatedDurationMin); }
    void setEstimatedDurationMin(const std::optional<qint64>& value) { set(Keys::estimatedDurationMin, value); }
    std::optional<qint64> estimatedDurationMax() const { return get(Keys::estimatedDurationMax); }
    void setEstimatedDurationMax(const std::optional<qint64>& value) { set(Keys::estimatedDurationMax, value); }
    std::optional<double> personalSpeedRatio() const { return get(Keys::personalSpeedRatio); }
    void setPersonalSpeedRatio(const std::optional<double>& value) { set(Keys::personalSpeedRatio, value); }
    std::optional<QStringList> trustPillarIDs() const { return get(Keys::trustPillarIDs); }
    void setTrustPillarIDs(const std::optional<QStringList>& value) { set(Keys::trustPillarIDs, value); }
    std::optional<bool> needsReview() const { return get(Keys::needsReview); }
    void setNeedsReview(const std::optional<bool>& value) { set(Keys::needsReview, value); }
    std::optional<bool> isRestorative() const { return get(Keys::isRestorative); }
    void setIsRestorative(const std::optional<bool>& value) { set(Keys::isRestorative, value); }
    std::optional<double> urgencyScore() const { return get(Keys::urgencyScore); }
    void setUrgencyScore(const std::optional<double>& value) { set(Keys::urgencyScore, value); }
    std::optional<double> stakesLevel() const { return get(Keys::stakesLevel); }
    void setStakesLevel(const std::optional<double>& value) { set(Keys::stakesLevel, value); }
    std::optional<double> pressureScore() const { return hot(&Figures::pressureScore, Keys::pressureScore); }
    void setPressureScore(const std::optional<double>& value) { set(Keys::pressureScore, value); }
    std::optional<QString> durationSource() const { return get(Keys::durationSource); }
    void setDurationSource(const std::optional<QString>& value) { set(Keys::durationSource, value); }
    bool durationUserSet() const { return hot(&Figures::durationUserSet, Keys::durationUserSet); }
    void setDurationUserSet(bool value) { set(Keys::durationUserSet, value); }
    std::optional<double> vectorConfidence() const { return get(Keys::vectorConfidence); }
    void setVectorConfidence(const std::optional<double>& value) { set(Keys::vectorConfidence, value); }
    std::optional<QString> cachedTitle() const { return get(Keys::cachedTitle); }
    void setCachedTitle(const std::optional<QString>& value) { set(Keys::cachedTitle, value); }
    std::optional<platform::Date> reminderMissingSince() const { return get(Keys::reminderMissingSince); }
    void setReminderMissingSince(const std::optional<platform::Date>& value) { set(Keys::reminderMissingSince, value); }
    std::optional<QString> sourceListID() const { return get(Keys::sourceListID); }
    void setSourceListID(const std::optional<QString>& value) { set(Keys::sourceListID, value); }
    std::optional<double> cognitiveLoad() const { return hot(&Figures::cognitiveLoad, Keys::cognitiveLoad); }
    void setCognitiveLoad(const std::optional<double>& value) { set(Keys::cognitiveLoad, value); }
    std::optional<QString> taskCategoryRaw() const { return get(Keys::taskCategoryRaw); }
    void setTaskCategoryRaw(const std::optional<QString>& value) { set(Keys::taskCategoryRaw, value); }
    std::optional<double> loadConfidence() const { return get(Keys::loadConfidence); }
    void setLoadConfidence(const std::optional<double>& value) { set(Keys::loadConfidence, value); }
    std::optional<QString> classificationSource() const { return get(Keys::classificationSource); }
    void setClassificationSource(const std::optional<QString>& value) { set(Keys::classificationSource, value); }
    std::optional<bool> loadWasUserSet() const { return get(Keys::loadWasUserSet); }
    void setLoadWasUserSet(const std::optional<bool>& value) { set(Keys::loadWasUserSet, value); }
    std::optional<bool> noveltyWasUserSet() const { return get(Keys::noveltyWasUserSet); }
    void setNoveltyWasUserSet(const std::optional<bool>& value) { set(Keys::noveltyWasUserSet, value); }
    std::optional<QString> timeSemanticRaw() const { return get(Keys::timeSemanticRaw); }
    void setTimeSemanticRaw(const std::optional<QString>& value) { set(Keys::timeSemanticRaw, value); }
    std::optional<QString> timeSemanticUserRaw() const { return get(Keys::timeSemanticUserRaw); }
    void setTimeSemanticUserRaw(const std::optional<QString>& value) { set(Keys::timeSemanticUserRaw, value); }
    std::optional<QString> listId() const { return get(Keys::listId); }
    void setListId(const std::optional<QString>& value) { set(Keys::listId, value); }
    std::optional<bool> noveltyFlag() const { return hot(&Figures::noveltyFlag, Keys::noveltyFlag); }
    void setNoveltyFlag(const std::optional<bool>& value) { set(Keys::noveltyFlag, value); }
    std::optional<double> portionTotalDuration() const { return hot(&Figures::portionTotalDuration, Keys::portionTotalDuration); }
    void setPortionTotalDuration(const std::optional<double>& value) { set(Keys::portionTotalDuration, value); }
    qint64 portionCompletedSessions() const { return get(Keys::portionCompletedSessions); }
    void setPortionCompletedSessions(qint64 value) { set(Keys::portionCompletedSessions, value); }
    double portionCompletedSeconds() const { return hot(&Figures::portionCompletedSeconds, Keys::portionCompletedSeconds); }
    void setPortionCompletedSeconds(double value) { set(Keys::portionCompletedSeconds, value); }
    double loggedSeconds() const { return get(Keys::loggedSeconds); }
    void setLoggedSeconds(double value) { set(Keys::loggedSeconds, value); }
    double loggedSecondsSeen() const { return get(Keys::loggedSecondsSeen); }
    void setLoggedSecondsSeen(double value) { set(Keys::loggedSecondsSeen, value); }
    std::optional<qint64> userGrantedExtraSessions() const { return hot(&Figures::userGrantedExtraSessions, Keys::userGrantedExtraSessions); }
    void setUserGrantedExtraSessions(const std::optional<qint64>& value) { set(Keys::userGrantedExtraSessions, value); }
    qint64 extraSessionsAlreadyPlaced() const { return hot(&Figures::extraSessionsAlreadyPlaced, Keys::extraSessionsAlreadyPlaced); }
    void setExtraSessionsAlreadyPlaced(qint64 value) { set(Keys::extraSessionsAlreadyPlaced, value); }
    std::optional<platform::Date> pinnedTime() const { return hot(&Figures::pinnedTime, Keys::pinnedTime); }
    void setPinnedTime(const std::optional<platform::Date>& value) { set(Keys::pinnedTime, value); }
    std::optional<platform::Date> lockedStartTime() const { return hot(&Figures::lockedStartTime, Keys::lockedStartTime); }
    // Clearing the locked start clears the lock's length with it: a length belongs to one lock.
    void setLockedStartTime(const std::optional<platform::Date>& value);
    std::optional<platform::Date> pinnedDay() const { return hot(&Figures::pinnedDay, Keys::pinnedDay); }
    void setPinnedDay(const std::optional<platform::Date>& value) { set(Keys::pinnedDay, value); }
    std::optional<platform::Date> todayEffortCapDay() const { return hot(&Figures::todayEffortCapDay, Keys::todayEffortCapDay); }
    void setTodayEffortCapDay(const std::optional<platform::Date>& value) { set(Keys::todayEffortCapDay, value); }
    std::optional<double> todayEffortCapSeconds() const { return hot(&Figures::todayEffortCapSeconds, Keys::todayEffortCapSeconds); }
    void setTodayEffortCapSeconds(const std::optional<double>& value) { set(Keys::todayEffortCapSeconds, value); }
    std::optional<QString> intention() const { return get(Keys::intention); }
    void setIntention(const std::optional<QString>& value) { set(Keys::intention, value); }
    qint64 deferralCount() const { return get(Keys::deferralCount); }
    void setDeferralCount(qint64 value) { set(Keys::deferralCount, value); }
    std::optional<platform::Date> lastCarriedForwardDayKey() const { return get(Keys::lastCarriedForwardDayKey); }
    void setLastCarriedForwardDayKey(const std::optional<platform::Date>& value) { set(Keys::lastCarriedForwardDayKey, value); }
    std::optional<CognitiveMode> energyTag() const { return get(Keys::energyTag); }
    void setEnergyTag(const std::optional<CognitiveMode>& value) { set(Keys::energyTag, value); }
    std::optional<QString> tagSourceRaw() const { return get(Keys::tagSourceRaw); }
    void setTagSourceRaw(const std::optional<QString>& value) { set(Keys::tagSourceRaw, value); }
    qint64 userCorrectionCount() const { return get(Keys::userCorrectionCount); }
    void setUserCorrectionCount(qint64 value) { set(Keys::userCorrectionCount, value); }
    std::optional<QString> draftStateRaw() const { return get(Keys::draftStateRaw); }
    void setDraftStateRaw(const std::optional<QString>& value) { set(Keys::draftStateRaw, value); }
    std::optional<ChronotypeSlot> chronotypeSlot() const { return get(Keys::chronotypeSlot); }
    void setChronotypeSlot(const std::optional<ChronotypeSlot>& value) { set(Keys::chronotypeSlot, value); }
    QStringList associatedAppBundleIDs() const { return get(Keys::associatedAppBundleIDs); }
    void setAssociatedAppBundleIDs(const QStringList& value) { set(Keys::associatedAppBundleIDs, value); }
    std::optional<QString> shadowEventID() const { return get(Keys::shadowEventID); }
    void setShadowEventID(const std::optional<QString>& value) { set(Keys::shadowEventID, value); }
    // The length of the block the person locked at `lockedStartTime`, in seconds; absent on a lock made
    // before lengths were kept, which lays the day's share at its start.
    std::optional<double> lockedDuration() const { return hot(&Figures::lockedDuration, Keys::lockedDuration); }
    void setLockedDuration(const std::optional<double>& value) { set(Keys::lockedDuration, value); }


    // The cap on today's working time when `todayEffortCapDay` falls on the same day as `date` in
    // `calendar` (compared by their day starts); none otherwise or when either cap field is absent.
    std::optional<double> effortCapSeconds(platform::Date date, const platform::Calendar& calendar) const;
    // The length a lock in force holds at its start: `lockedDuration` while `lockedStartTime` is set and
    // the length is a positive number of seconds; none otherwise.
    std::optional<double> heldLockLength() const;
    // Extra sittings granted and not placed yet; never below 0.
    qint64 extraSessionsRemaining() const;
    // The person chose the done-at contract: `timeSemanticUserRaw` is "done_at".
    bool isDoneAtByUser() const;
    // Pinned to a day or a time, locked to a start, or given a cap for a day.
    bool hasDayTie() const;
    // The record is read over and over while nobody writes it (a detached copy for the planner): its
    // hot figures are kept after their second read. Other records read their values each time, and so
    // carry no room for the figures.
    void keepFigures() { keepsFigures_ = true; }
    // Learns from a completion that took `actualSeconds`: with an estimate above 0, the time joins
    // `completionHistory` (the last five kept) and `learningBias` moves 30% of the way to
    // actual / estimate, held within 0.5...3.0. The caller sets `lastActualDuration` itself.
    void recordCompletionLearning(double actualSeconds);

    // The record of a reminder, made when there is none yet: refreshes `cachedTitle` and
    // `sourceListID` of the stored record, or inserts a new one (estimate 1800 s, not locked, empty
    // notes) and saves. A fetch that fails creates nothing and gives null, so that a transient store
    // error cannot put a fresh record over the stored learning; the caller may try again. A failed
    // save is logged and the new record stays in the context for the next save.
    static std::shared_ptr<TaskMeta> ensure(platform::ModelContext& context, const QString& reminderID,
                                            const QString& title, const std::optional<QString>& listIdentifier);
private:
    static const platform::detail::ModelValues& newRecordValues();

    // The figures the planner reads over and over, read once from the values and kept while the values
    // stay the same (by their stamp). The first read at a stamp reads the values themselves and the
    // second fills the figures, so that a record written between reads does not refill them each time.
    struct Figures {
        std::optional<double> cognitiveLoad;
        double estimatedDuration = {};
        std::optional<double> portionTotalDuration;
        double portionCompletedSeconds = {};
        bool durationUserSet = {};
        bool isDoneAtByUser = false;
        bool hasDayTie = false;
        std::optional<bool> noveltyFlag;
        std::optional<double> pressureScore;
        std::optional<double> todayEffortCapSeconds;
        std::optional<platform::Date> lockedStartTime;
        std::optional<double> lockedDuration;
        std::optional<platform::Date> pinnedTime;
        std::optional<platform::Date> pinnedDay;
        std::optional<platform::Date> todayEffortCapDay;
        std::optional<qint64> userGrantedExtraSessions;
        qint64 extraSessionsAlreadyPlaced = {};
    };

    template <class T>
    T hot(T Figures::*member, platform::Key<TaskMeta, T> key) const
    {
        if (const Figures* figures = currentFigures())
            return figures->*member;
        return get(key);
    }
    const Figures* currentFigures() const
    {
        if (!keepsFigures_)
            return nullptr;
        const std::uint64_t stamp = valuesStamp();
        if (figuresStamp_.load(std::memory_order_acquire) == stamp)
            return figures_.get();
        return refreshedFigures(stamp);
    }
    const Figures* refreshedFigures(std::uint64_t stamp) const;

    // Readers on several threads may share a record that nobody writes meanwhile: one of them fills the
    // figures, the others read the values until the figures are published under their stamp. The stamp
    // sits next to the figures read most, right after the base's members.
    mutable std::atomic<std::uint64_t> figuresStamp_{0};
    mutable std::unique_ptr<Figures> figures_;
    mutable std::atomic<std::uint64_t> seenStamp_{0};
    mutable std::atomic_flag filling_;
    bool keepsFigures_ = false;
};

}  // namespace mirn
