#pragma once

#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "platform/Date.h"
#include "platform/DefaultsStore.h"

#include <QObject>
#include <functional>
#include <optional>

namespace mirn {

// Today's account of cognitive effort: cognitive units consumed (load × hours, weighted up during
// long stretches of demanding work), the current high-load streak and the seconds spent on novel
// tasks. Starts afresh each day and survives a relaunch on the same day through the defaults store.
class FatigueTracker final : public QObject {
    Q_OBJECT
public:
    static constexpr double kHighLoad = 0.7;
    static constexpr const char* kTotalKey = "mirn.fatigue.totalCUConsumed";
    static constexpr const char* kStreakKey = "mirn.fatigue.consecutiveHighLoadMinutes";
    static constexpr const char* kNovelKey = "mirn.fatigue.novelSecondsConsumed";
    static constexpr const char* kResetDayKey = "mirn.fatigue.lastResetDayKey";
    static constexpr const char* kLastCompletionKey = "mirn.fatigue.lastCompletionAt";
    static constexpr const char* kLastLoadKey = "mirn.fatigue.lastCompletionLoad";

    // Without a store nothing is persisted or restored (the shared tracker under a test host).
    // Today's stored state is restored at once.
    FatigueTracker(platform::DefaultsStore* store, platform::Clock& clock, std::function<platform::Calendar()> calendar,
                   QObject* parent = nullptr);

    // The one tracker of the process: the process's defaults store, the system clock and calendar.
    static FatigueTracker& shared();

    double totalCUConsumed() const { return totalCUConsumed_; }
    void setTotalCUConsumed(double value);
    double consecutiveHighLoadMinutes() const { return consecutiveHighLoadMinutes_; }
    void setConsecutiveHighLoadMinutes(double value);
    double novelSecondsConsumed() const { return novelSecondsConsumed_; }
    void setNovelSecondsConsumed(double value);

    std::optional<platform::Date> lastResetDayKey() const { return lastResetDayKey_; }
    std::optional<platform::Date> lastCompletionAt() const { return lastCompletionAt_; }
    double lastCompletionLoad() const { return lastCompletionLoad_; }

    // CU of `minutes` of work at `load`; the streak defaults to the current one. Streaks above 90
    // minutes price at 1.3, above 180 at 1.6.
    double fatigueAdjustedCost(double load, double minutes, std::optional<double> consecutiveHighLoadMinutes = std::nullopt) const;
    static double multiplier(double streakMinutes);

    // Counts a finished piece of work, crediting the break before it against the streak; persists.
    void recordCompletedTask(double load, double durationMinutes, bool isNovel,
                             std::optional<platform::Date> completedAt = std::nullopt);
    // Resets the day when `now` lies on another day than the last reset.
    void resetIfNewDay(platform::Date now);
    // Zeroes the counters and stamps the day of `date`; persists.
    void resetDay(platform::Date date);
    // Shortens or clears the streak after a break, by the load of the work before it.
    void applyBreakRecovery(double breakMinutes, double previousLoad);

    void persist() const;

Q_SIGNALS:
    void totalCUConsumedChanged();
    void consecutiveHighLoadMinutesChanged();
    void novelSecondsConsumedChanged();

private:
    void restore();

    platform::DefaultsStore* store_;
    platform::Clock& clock_;
    std::function<platform::Calendar()> calendar_;
    double totalCUConsumed_ = 0.0;
    double consecutiveHighLoadMinutes_ = 0.0;
    double novelSecondsConsumed_ = 0.0;
    std::optional<platform::Date> lastResetDayKey_;
    std::optional<platform::Date> lastCompletionAt_;
    double lastCompletionLoad_ = 0.5;
};

}  // namespace mirn
