/*
 * Declares a persistent record that has no data members of its own: each accessor passes a typed
 * key to the base class's get or set, and the key fixes the C++ type of the value. A record is
 * made either from plain values or from a platform::Materialized that goes straight to the base
 * class. Both ways end in the same accessors.
 */
#pragma once

#include "model/Enumerations.h"
#include "platform/Date.h"
#include "platform/PersistentModel.h"

#include <QString>
#include <QUuid>
#include <memory>
#include <optional>
#include <vector>

namespace mirn {

// Time spent in one application (entity "ActivityLog"); schema only. `id` and `timestamp` default to
// a new UUID and the moment of construction, made anew each time; `id` is not unique.
class ActivityLog final : public platform::PersistentModel {
public:
    // Static because the constructor passes the result to the base class, at a point where the
    // object's own part does not exist yet.
    static const platform::EntityDescription& entityDescription();

    // The four optional texts come last so that callers can leave them out; one left out is set as
    // nullopt, which stays distinct from an empty string.
    ActivityLog(const QString& appName, ActivityCategory category, double duration,
                std::optional<QString> windowTitle = std::nullopt, std::optional<QString> rawTitle = std::nullopt,
                std::optional<QString> displayTitle = std::nullopt, std::optional<QString> url = std::nullopt);
    // Calls no setter, so nothing in this constructor overwrites what the materialized state
    // brings along.
    explicit ActivityLog(platform::Materialized materialized) : PersistentModel(std::move(materialized)) {}

    // The numbers run from 0 to 8 in the same order as the attribute calls in entityDescription().
    // A new attribute needs a key here and an attribute call there.
    struct Keys {
        static constexpr platform::Key<ActivityLog, QUuid> id{0};
        static constexpr platform::Key<ActivityLog, platform::Date> timestamp{1};
        static constexpr platform::Key<ActivityLog, QString> appName{2};
        static constexpr platform::Key<ActivityLog, std::optional<QString>> windowTitle{3};
        static constexpr platform::Key<ActivityLog, std::optional<QString>> rawTitle{4};
        static constexpr platform::Key<ActivityLog, std::optional<QString>> displayTitle{5};
        static constexpr platform::Key<ActivityLog, std::optional<QString>> url{6};
        static constexpr platform::Key<ActivityLog, ActivityCategory> category{7};
        static constexpr platform::Key<ActivityLog, double> duration{8};
    };

    // Getters return by value, so changing a returned string or date leaves the record as it was;
    // a change has to go through the setter.
    QUuid id() const { return get(Keys::id); }
    void setId(const QUuid& value) { set(Keys::id, value); }
    platform::Date timestamp() const { return get(Keys::timestamp); }
    void setTimestamp(platform::Date value) { set(Keys::timestamp, value); }
    QString appName() const { return get(Keys::appName); }
    void setAppName(const QString& value) { set(Keys::appName, value); }
    std::optional<QString> windowTitle() const { return get(Keys::windowTitle); }
    void setWindowTitle(const std::optional<QString>& value) { set(Keys::windowTitle, value); }
    std::optional<QString> rawTitle() const { return get(Keys::rawTitle); }
    void setRawTitle(const std::optional<QString>& value) { set(Keys::rawTitle, value); }
    std::optional<QString> displayTitle() const { return get(Keys::displayTitle); }
    void setDisplayTitle(const std::optional<QString>& value) { set(Keys::displayTitle, value); }
    std::optional<QString> url() const { return get(Keys::url); }
    void setUrl(const std::optional<QString>& value) { set(Keys::url, value); }
    ActivityCategory category() const { return get(Keys::category); }
    void setCategory(ActivityCategory value) { set(Keys::category, value); }
    double duration() const { return get(Keys::duration); }
    void setDuration(double value) { set(Keys::duration, value); }
};

}  // namespace mirn
