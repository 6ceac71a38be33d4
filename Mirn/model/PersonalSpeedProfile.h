#pragma once

#include "model/LearnedDurationModel.h"
#include "model/LearnedLoadModel.h"
#include "platform/Date.h"
#include "platform/PersistentModel.h"

#include <QString>
#include <QUuid>
#include <memory>
#include <optional>
#include <vector>
#include <QStringList>

namespace mirn {

// What the planner has learned about the person's pace (entity "PersonalSpeedProfile"): a duration
// ratio per load band, the learned duration model flattened into parallel lists, urgency
// corrections and the learned load model as JSON text. Every property declares its default; the
// store holds one profile in use, the first one fetched. None of the operations saves the store: the
// caller saves its context after learning.
class PersonalSpeedProfile final : public platform::PersistentModel {
public:
    static const platform::EntityDescription& entityDescription();

    // A profile with every declared default; `lastUpdated` is the moment of creation.
    PersonalSpeedProfile();
    explicit PersonalSpeedProfile(platform::Materialized materialized) : PersistentModel(std::move(materialized)) {}

    struct Keys {
        static constexpr platform::Key<PersonalSpeedProfile, double> highLoadRatio{0};
        static constexpr platform::Key<PersonalSpeedProfile, qint64> highLoadSamples{1};
        static constexpr platform::Key<PersonalSpeedProfile, double> medLoadRatio{2};
        static constexpr platform::Key<PersonalSpeedProfile, qint64> medLoadSamples{3};
        static constexpr platform::Key<PersonalSpeedProfile, double> lowLoadRatio{4};
        static constexpr platform::Key<PersonalSpeedProfile, qint64> lowLoadSamples{5};
        static constexpr platform::Key<PersonalSpeedProfile, platform::Date> lastUpdated{6};
        static constexpr platform::Key<PersonalSpeedProfile, std::vector<double>> urgencyCorrectionsPredicted{7};
        static constexpr platform::Key<PersonalSpeedProfile, std::vector<double>> urgencyCorrectionsCorrected{8};
        static constexpr platform::Key<PersonalSpeedProfile, QStringList> recurringKeys{9};
        static constexpr platform::Key<PersonalSpeedProfile, std::vector<double>> recurringRatios{10};
        static constexpr platform::Key<PersonalSpeedProfile, std::vector<qint64>> recurringSamples{11};
        static constexpr platform::Key<PersonalSpeedProfile, std::vector<platform::Date>> recurringLastUpdated{12};
        static constexpr platform::Key<PersonalSpeedProfile, QStringList> conceptKeys{13};
        static constexpr platform::Key<PersonalSpeedProfile, std::vector<double>> conceptRatios{14};
        static constexpr platform::Key<PersonalSpeedProfile, std::vector<qint64>> conceptSamples{15};
        static constexpr platform::Key<PersonalSpeedProfile, std::vector<platform::Date>> conceptLastUpdated{16};
        static constexpr platform::Key<PersonalSpeedProfile, QString> learnedLoadJSON{17};
    };

    double highLoadRatio() const { return get(Keys::highLoadRatio); }
    void setHighLoadRatio(double value) { set(Keys::highLoadRatio, value); }
    qint64 highLoadSamples() const { return get(Keys::highLoadSamples); }
    void setHighLoadSamples(qint64 value) { set(Keys::highLoadSamples, value); }
    double medLoadRatio() const { return get(Keys::medLoadRatio); }
    void setMedLoadRatio(double value) { set(Keys::medLoadRatio, value); }
    qint64 medLoadSamples() const { return get(Keys::medLoadSamples); }
    void setMedLoadSamples(qint64 value) { set(Keys::medLoadSamples, value); }
    double lowLoadRatio() const { return get(Keys::lowLoadRatio); }
    void setLowLoadRatio(double value) { set(Keys::lowLoadRatio, value); }
    qint64 lowLoadSamples() const { return get(Keys::lowLoadSamples); }
    void setLowLoadSamples(qint64 value) { set(Keys::lowLoadSamples, value); }
    platform::Date lastUpdated() const { return get(Keys::lastUpdated); }
    void setLastUpdated(platform::Date value) { set(Keys::lastUpdated, value); }
    std::vector<double> urgencyCorrectionsPredicted() const { return get(Keys::urgencyCorrectionsPredicted); }
    void setUrgencyCorrectionsPredicted(const std::vector<double>& value) { set(Keys::urgencyCorrectionsPredicted, value); }
    std::vector<double> urgencyCorrectionsCorrected() const { return get(Keys::urgencyCorrectionsCorrected); }
    void setUrgencyCorrectionsCorrected(const std::vector<double>& value) { set(Keys::urgencyCorrectionsCorrected, value); }
    QStringList recurringKeys() const { return get(Keys::recurringKeys); }
    void setRecurringKeys(const QStringList& value) { set(Keys::recurringKeys, value); }
    std::vector<double> recurringRatios() const { return get(Keys::recurringRatios); }
    void setRecurringRatios(const std::vector<double>& value) { set(Keys::recurringRatios, value); }
    std::vector<qint64> recurringSamples() const { return get(Keys::recurringSamples); }
    void setRecurringSamples(const std::vector<qint64>& value) { set(Keys::recurringSamples, value); }
    std::vector<platform::Date> recurringLastUpdated() const { return get(Keys::recurringLastUpdated); }
    void setRecurringLastUpdated(const std::vector<platform::Date>& value) { set(Keys::recurringLastUpdated, value); }
    QStringList conceptKeys() const { return get(Keys::conceptKeys); }
    void setConceptKeys(const QStringList& value) { set(Keys::conceptKeys, value); }
    std::vector<double> conceptRatios() const { return get(Keys::conceptRatios); }
    void setConceptRatios(const std::vector<double>& value) { set(Keys::conceptRatios, value); }
    std::vector<qint64> conceptSamples() const { return get(Keys::conceptSamples); }
    void setConceptSamples(const std::vector<qint64>& value) { set(Keys::conceptSamples, value); }
    std::vector<platform::Date> conceptLastUpdated() const { return get(Keys::conceptLastUpdated); }
    void setConceptLastUpdated(const std::vector<platform::Date>& value) { set(Keys::conceptLastUpdated, value); }
    QString learnedLoadJSON() const { return get(Keys::learnedLoadJSON); }
    void setLearnedLoadJSON(const QString& value) { set(Keys::learnedLoadJSON, value); }

    // ---- Learning

    struct BandStats {
        double ratio = 1.0;
        qint64 samples = 0;

        bool operator==(const BandStats&) const = default;
    };

    BandStats bandStats(LoadBand band) const;
    // Writes the ratio, then the sample count.
    void setBandStats(LoadBand band, qint64 samples, double ratio);
    void storeBandStats(LoadBand band, qint64 samples, double ratio) { setBandStats(band, samples, ratio); }
    // Band learning: the load's band moves towards actual ÷ estimated (0.8 old + 0.2 sample, the sample
    // kept within 0.25...4.0) and counts one more sample; `lastUpdated` becomes `now`. Nothing happens
    // unless both minute values are above zero.
    void recordSample(double load, double estimatedMinutes, double actualMinutes, platform::Date now);

    LearnedDurationModel::FloorSnapshot floorSnapshot() const;
    // The model of the stored lists (read up to the shortest of keys, ratios and samples; an entry
    // without a stored date takes `now`) with the band floor.
    LearnedDurationModel learnedDurationModel(platform::Date now) const;
    LearnedDurationModel learnedDurationModel() const { return learnedDurationModel(platform::Date::now()); }
    // Writes both maps back into the eight lists, sorted by key; bands and `lastUpdated` stay.
    void storeLearnedDurationModel(const LearnedDurationModel& model);

    // The stored load model; an empty one for empty or unreadable text.
    LearnedLoadModel learnedLoadModel() const;
    // Replaces the stored text and moves `lastUpdated` to `now`; a model that cannot be encoded leaves
    // both as they were.
    void storeLearnedLoadModel(const LearnedLoadModel& model, platform::Date now);
    // Learns a load for a title (as set by the person, or inferred) and stores the pruned model.
    void recordLoad(const QString& title, bool userSet, platform::Date at, double load, platform::Date now);

    // Mean corrected minus mean predicted urgency; none below ten predictions.
    std::optional<double> urgencyBias() const;
};

}  // namespace mirn
