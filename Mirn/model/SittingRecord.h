/*
 * Gives a stored sitting typed accessors over the value slots of its persistent base class. A
 * getter or setter passes its constant from Keys to the base's get or set, so the key fixes both
 * the slot and the C++ type, and the class holds no data members of its own. Properties are
 * written one at a time with no cross-checks; a caller that changes one of several related values
 * has to bring the others into line itself.
 */
#pragma once

#include "platform/Date.h"
#include "platform/PersistentModel.h"

#include <QString>
#include <QUuid>
#include <memory>
#include <optional>
#include <vector>

namespace mirn {

// One recorded focus sitting (entity "SittingRecord"). Every property declares its default; `id`
// is not unique.
class SittingRecord final : public platform::PersistentModel {
public:
    static const platform::EntityDescription& entityDescription();

    // A record with every default; `startedAt` and `endedAt` are the same moment.
    SittingRecord();
    // Hands the materialized state straight to the base and sets no property here, unlike the
    // default constructor, which starts a new record.
    explicit SittingRecord(platform::Materialized materialized) : PersistentModel(std::move(materialized)) {}

    // Indices run from 0 to 12 with no gap or repeat. A new property needs an index of its own,
    // since two keys with one index would name the same slot.
    struct Keys {
        static constexpr platform::Key<SittingRecord, QUuid> id{0};
        static constexpr platform::Key<SittingRecord, QString> taskID{1};
        static constexpr platform::Key<SittingRecord, QString> blockID{2};
        static constexpr platform::Key<SittingRecord, platform::Date> startedAt{3};
        static constexpr platform::Key<SittingRecord, platform::Date> endedAt{4};
        static constexpr platform::Key<SittingRecord, double> plannedSeconds{5};
        static constexpr platform::Key<SittingRecord, double> wallSeconds{6};
        static constexpr platform::Key<SittingRecord, double> activeSeconds{7};
        static constexpr platform::Key<SittingRecord, double> cognitiveLoad{8};
        static constexpr platform::Key<SittingRecord, QString> provenanceRaw{9};
        static constexpr platform::Key<SittingRecord, QString> outcomeRaw{10};
        static constexpr platform::Key<SittingRecord, qint64> chainIndex{11};
        static constexpr platform::Key<SittingRecord, qint64> chainCount{12};
    };

    QUuid id() const { return get(Keys::id); }
    void setId(const QUuid& value) { set(Keys::id, value); }
    QString taskID() const { return get(Keys::taskID); }
    void setTaskID(const QString& value) { set(Keys::taskID, value); }
    QString blockID() const { return get(Keys::blockID); }
    void setBlockID(const QString& value) { set(Keys::blockID, value); }
    platform::Date startedAt() const { return get(Keys::startedAt); }
    void setStartedAt(platform::Date value) { set(Keys::startedAt, value); }
    platform::Date endedAt() const { return get(Keys::endedAt); }
    // Stores the moment as given: it is not compared with startedAt, and the durations below are
    // not recomputed from the two dates.
    void setEndedAt(platform::Date value) { set(Keys::endedAt, value); }
    double plannedSeconds() const { return get(Keys::plannedSeconds); }
    void setPlannedSeconds(double value) { set(Keys::plannedSeconds, value); }
    double wallSeconds() const { return get(Keys::wallSeconds); }
    void setWallSeconds(double value) { set(Keys::wallSeconds, value); }
    double activeSeconds() const { return get(Keys::activeSeconds); }
    void setActiveSeconds(double value) { set(Keys::activeSeconds, value); }
    double cognitiveLoad() const { return get(Keys::cognitiveLoad); }
    void setCognitiveLoad(double value) { set(Keys::cognitiveLoad, value); }
    // Raw text passes through in both directions without being matched against a list of known
    // values, so readers must cope with text they do not recognise.
    QString provenanceRaw() const { return get(Keys::provenanceRaw); }
    void setProvenanceRaw(const QString& value) { set(Keys::provenanceRaw, value); }
    QString outcomeRaw() const { return get(Keys::outcomeRaw); }
    void setOutcomeRaw(const QString& value) { set(Keys::outcomeRaw, value); }
    qint64 chainIndex() const { return get(Keys::chainIndex); }
    void setChainIndex(qint64 value) { set(Keys::chainIndex, value); }
    qint64 chainCount() const { return get(Keys::chainCount); }
    void setChainCount(qint64 value) { set(Keys::chainCount, value); }
};

}  // namespace mirn
