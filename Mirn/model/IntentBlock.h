/*
 * Declares a stored block of planned time whose values are kept by the PersistentModel base and
 * reached through numbered, typed keys. A block starts either with its declared defaults or from a
 * Materialized passed to the base. The accessors are thin: each forwards to get or set with one
 * key and changes no other property.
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

// Planned practice or study time on a day (entity "IntentBlock"). Every property declares its
// default (a new UUID text, 30 minutes, kept, the moment of creation); none is unique.
class IntentBlock final : public platform::PersistentModel {
public:
    static const platform::EntityDescription& entityDescription();

    // A block with every default; `day` and `createdAt` are the same moment.
    IntentBlock();
    // Skips the step that sets `createdAt` from `day`, so the two may differ in a block made this
    // way.
    explicit IntentBlock(platform::Materialized materialized) : PersistentModel(std::move(materialized)) {}

    // Numbered from 0 to 8 in the order in which entityDescription declares the properties; keep
    // the two in step.
    struct Keys {
        // Held as text and not as a QUuid, so any string fits; only the default is sure to be UUID
        // text.
        static constexpr platform::Key<IntentBlock, QString> id{0};
        static constexpr platform::Key<IntentBlock, QString> title{1};
        static constexpr platform::Key<IntentBlock, std::optional<QString>> specificSubject{2};
        static constexpr platform::Key<IntentBlock, qint64> durationMinutes{3};
        // A full point in time, not a bare calendar day: the default is the current moment, so
        // compare days through a calendar.
        static constexpr platform::Key<IntentBlock, platform::Date> day{4};
        static constexpr platform::Key<IntentBlock, std::optional<QString>> practiceID{5};
        static constexpr platform::Key<IntentBlock, bool> isKept{6};
        static constexpr platform::Key<IntentBlock, double> cognitiveLoad{7};
        static constexpr platform::Key<IntentBlock, platform::Date> createdAt{8};
    };

    QString id() const { return get(Keys::id); }
    void setId(const QString& value) { set(Keys::id, value); }
    QString title() const { return get(Keys::title); }
    void setTitle(const QString& value) { set(Keys::title, value); }
    std::optional<QString> specificSubject() const { return get(Keys::specificSubject); }
    void setSpecificSubject(const std::optional<QString>& value) { set(Keys::specificSubject, value); }
    qint64 durationMinutes() const { return get(Keys::durationMinutes); }
    void setDurationMinutes(qint64 value) { set(Keys::durationMinutes, value); }
    platform::Date day() const { return get(Keys::day); }
    // Leaves `createdAt` as it is, so moving a block to another day keeps its time of creation.
    void setDay(platform::Date value) { set(Keys::day, value); }
    std::optional<QString> practiceID() const { return get(Keys::practiceID); }
    void setPracticeID(const std::optional<QString>& value) { set(Keys::practiceID, value); }
    bool isKept() const { return get(Keys::isKept); }
    void setIsKept(bool value) { set(Keys::isKept, value); }
    double cognitiveLoad() const { return get(Keys::cognitiveLoad); }
    void setCognitiveLoad(double value) { set(Keys::cognitiveLoad, value); }
    platform::Date createdAt() const { return get(Keys::createdAt); }
    void setCreatedAt(platform::Date value) { set(Keys::createdAt, value); }
};

}  // namespace mirn
