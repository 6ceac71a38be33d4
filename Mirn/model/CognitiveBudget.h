/*
 * Gives typed access to one stored day of cognitive budget. Values pass through the keys to the
 * PersistentModel base, and the class adds no instance fields and no arithmetic. The totals, the
 * per-kind amounts and the depleted flag are therefore independent: a caller that changes one has
 * to bring the others into line itself.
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

// One day's cognitive budget in CU (entity "CognitiveBudget"); schema only. `id` is unique; no
// property has a default.
class CognitiveBudget final : public platform::PersistentModel {
public:
    static const platform::EntityDescription& entityDescription();

    // Capacity comes before consumption, and both are doubles, so swapped arguments still compile.
    // The optional fields have no parameter here and need their setters after construction.
    CognitiveBudget(const QUuid& id, platform::Date date, double dailyCapacityUnits, double consumedUnits, bool isDepleted);
    // Moves the ready values into the base and runs none of the setters.
    explicit CognitiveBudget(platform::Materialized materialized) : PersistentModel(std::move(materialized)) {}

    // The numbers 0 to 11 follow the order of the attribute calls in entityDescription(), so a new
    // field needs a key here and an attribute there.
    struct Keys {
        static constexpr platform::Key<CognitiveBudget, QUuid> id{0};
        static constexpr platform::Key<CognitiveBudget, platform::Date> date{1};
        static constexpr platform::Key<CognitiveBudget, double> dailyCapacityUnits{2};
        static constexpr platform::Key<CognitiveBudget, double> consumedUnits{3};
        static constexpr platform::Key<CognitiveBudget, bool> isDepleted{4};
        // From here on the fields are optional: std::nullopt means that no value is recorded,
        // which is different from a recorded 0.0.
        static constexpr platform::Key<CognitiveBudget, std::optional<double>> warningThresholdPercent{5};
        static constexpr platform::Key<CognitiveBudget, std::optional<double>> hardCapOveragePercent{6};
        static constexpr platform::Key<CognitiveBudget, std::optional<double>> analyticalCUsConsumed{7};
        static constexpr platform::Key<CognitiveBudget, std::optional<double>> creativeCUsConsumed{8};
        static constexpr platform::Key<CognitiveBudget, std::optional<double>> adminCUsConsumed{9};
        static constexpr platform::Key<CognitiveBudget, std::optional<double>> executionCUsConsumed{10};
        static constexpr platform::Key<CognitiveBudget, std::optional<double>> restoredCUs{11};
    };

    QUuid id() const { return get(Keys::id); }
    void setId(const QUuid& value) { set(Keys::id, value); }
    platform::Date date() const { return get(Keys::date); }
    void setDate(platform::Date value) { set(Keys::date, value); }
    double dailyCapacityUnits() const { return get(Keys::dailyCapacityUnits); }
    void setDailyCapacityUnits(double value) { set(Keys::dailyCapacityUnits, value); }
    double consumedUnits() const { return get(Keys::consumedUnits); }
    // Leaves isDepleted alone: with a capacity of 10, setting 12 consumed units does not turn the
    // flag on.
    void setConsumedUnits(double value) { set(Keys::consumedUnits, value); }
    bool isDepleted() const { return get(Keys::isDepleted); }
    // Stored as told, not worked out from the capacity and the consumed units.
    void setIsDepleted(bool value) { set(Keys::isDepleted, value); }
    std::optional<double> warningThresholdPercent() const { return get(Keys::warningThresholdPercent); }
    void setWarningThresholdPercent(const std::optional<double>& value) { set(Keys::warningThresholdPercent, value); }
    std::optional<double> hardCapOveragePercent() const { return get(Keys::hardCapOveragePercent); }
    void setHardCapOveragePercent(const std::optional<double>& value) { set(Keys::hardCapOveragePercent, value); }
    std::optional<double> analyticalCUsConsumed() const { return get(Keys::analyticalCUsConsumed); }
    // This and the three other per-kind amounts are not added to consumedUnits by their setters.
    void setAnalyticalCUsConsumed(const std::optional<double>& value) { set(Keys::analyticalCUsConsumed, value); }
    std::optional<double> creativeCUsConsumed() const { return get(Keys::creativeCUsConsumed); }
    void setCreativeCUsConsumed(const std::optional<double>& value) { set(Keys::creativeCUsConsumed, value); }
    std::optional<double> adminCUsConsumed() const { return get(Keys::adminCUsConsumed); }
    void setAdminCUsConsumed(const std::optional<double>& value) { set(Keys::adminCUsConsumed, value); }
    std::optional<double> executionCUsConsumed() const { return get(Keys::executionCUsConsumed); }
    void setExecutionCUsConsumed(const std::optional<double>& value) { set(Keys::executionCUsConsumed, value); }
    std::optional<double> restoredCUs() const { return get(Keys::restoredCUs); }
    void setRestoredCUs(const std::optional<double>& value) { set(Keys::restoredCUs, value); }
};

}  // namespace mirn
