/*
 * Gives typed access to one stored day of focus figures. Getters and setters go through the keys
 * to the PersistentModel base, and the figures are kept as handed in, with none derived from
 * another.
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

// One day's focus summary (entity "DailyFocusSummary"); schema only. `date` is unique; there is no
// `id` field, the persistent identifier serves.
class DailyFocusSummary final : public platform::PersistentModel {
public:
    static const platform::EntityDescription& entityDescription();

    // Three doubles stand in a row (score, deep minutes, off-task minutes), so a mix-up between
    // them compiles silently.
    DailyFocusSummary(platform::Date date, double averageFocusScore, double minutesInDeepFocus, double minutesOffTask,
                      qint64 totalReadings);
    explicit DailyFocusSummary(platform::Materialized materialized) : PersistentModel(std::move(materialized)) {}

    struct Keys {
        // The unique field. setDate() stores the value as passed and does not cut it to the start
        // of the day, so callers choose which moment stands for the day.
        static constexpr platform::Key<DailyFocusSummary, platform::Date> date{0};
        static constexpr platform::Key<DailyFocusSummary, double> averageFocusScore{1};
        static constexpr platform::Key<DailyFocusSummary, double> minutesInDeepFocus{2};
        static constexpr platform::Key<DailyFocusSummary, double> minutesOffTask{3};
        // A whole count, unlike the three fractional figures before it.
        static constexpr platform::Key<DailyFocusSummary, qint64> totalReadings{4};
    };

    platform::Date date() const { return get(Keys::date); }
    void setDate(platform::Date value) { set(Keys::date, value); }
    double averageFocusScore() const { return get(Keys::averageFocusScore); }
    void setAverageFocusScore(double value) { set(Keys::averageFocusScore, value); }
    double minutesInDeepFocus() const { return get(Keys::minutesInDeepFocus); }
    void setMinutesInDeepFocus(double value) { set(Keys::minutesInDeepFocus, value); }
    double minutesOffTask() const { return get(Keys::minutesOffTask); }
    void setMinutesOffTask(double value) { set(Keys::minutesOffTask, value); }
    qint64 totalReadings() const { return get(Keys::totalReadings); }
    void setTotalReadings(qint64 value) { set(Keys::totalReadings, value); }
};

}  // namespace mirn
