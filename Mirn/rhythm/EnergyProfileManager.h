#pragma once

#include "model/Chronotype.h"
#include "model/DateInterval.h"
#include "model/EnergyProfileSettings.h"
#include "platform/Calendar.h"
#include "platform/Date.h"
#include "platform/DefaultsStore.h"

#include <QObject>
#include <QString>
#include <utility>
#include <vector>

namespace mirn {

struct SchedulingPreferencesSnapshot;

// A closed range of clock hours, both ends included.
struct HourRange {
    int lowerBound = 0;
    int upperBound = 0;

    bool contains(int hour) const { return lowerBound <= hour && hour <= upperBound; }
    bool operator==(const HourRange&) const = default;
};

// The person's rhythm as the planner keeps it: chronotype, waking hours and end-of-work hour, each kept
// in the defaults store ("mirn.chronotype", "mirn.awakeStartHour", "mirn.awakeEndHour",
// "mirn.endOfWorkHour") and written whenever it is set.
class EnergyProfileManager final : public QObject, public EnergyProfileSettings {
    Q_OBJECT
public:
    // Loads the stored values; missing or unreadable ones take the chronotype's defaults.
    explicit EnergyProfileManager(platform::DefaultsStore& store, QObject* parent = nullptr);

    // The one profile of the process, over the process's defaults store.
    static EnergyProfileManager& shared();

    Chronotype chronotype() const { return chronotype_; }
    void setChronotype(Chronotype chronotype) override;
    int awakeStartHour() const { return awakeStartHour_; }
    void setAwakeStartHour(int hour) override;
    int awakeEndHour() const { return awakeEndHour_; }
    void setAwakeEndHour(int hour) override;
    double endOfWorkHour() const override { return endOfWorkHour_; }
    // A hour that is not finite is refused: it could not be turned into minutes.
    void setEndOfWorkHour(double hour);

    // "Early in the day", "Middle of the day", "Later in the day", "In two shorter stretches".
    static QString summary(Chronotype chronotype);

    // ---- Windows and the energy curve. They read only their arguments, never the stored values; the
    // forms without a calendar use the person's current calendar.

    // Hours after waking at which the peak starts and ends.
    static std::pair<int, int> peakOffsets(Chronotype chronotype);
    // The day's peak window: from the wake instant (the snapshot's wake time, else the chronotype's
    // default hour) plus the chronotype's start offset to the wake instant plus its end offset.
    DateInterval peakWindow(platform::Date day, const SchedulingPreferencesSnapshot& preferences,
                            const platform::Calendar& calendar) const;
    DateInterval peakWindow(platform::Date day, const SchedulingPreferencesSnapshot& preferences) const;
    // Start and end of the peak as hour and minute only, for the settings; the end may be hour 24.
    static std::pair<platform::DateComponents, platform::DateComponents> peakWindowComponents(const platform::DateComponents& wakeTime,
                                                                                              Chronotype chronotype);
    // 13:00 to 15:00 of the day.
    static DateInterval afternoonDipWindow(platform::Date day, const platform::Calendar& calendar);
    static DateInterval afternoonDipWindow(platform::Date day);
    // Start included, end excluded.
    static bool isInAfternoonDip(platform::Date instant, const platform::Calendar& calendar);
    static bool isInAfternoonDip(platform::Date instant);
    // The curve's level (0.1...1.0) a whole number of hours after waking; 0.1 before waking and after 18.
    static double energyLevel(int hoursSinceWake, Chronotype chronotype);
    // How well a task of the load fits the instant: (1 − e) × (1 − load) + e × load, e the level at the
    // instant's clock hour. Heavy work fits high energy, light work low energy.
    static double energyFit(platform::Date instant, const SchedulingPreferencesSnapshot& preferences, double load,
                            const platform::Calendar& calendar);
    static double energyFit(platform::Date instant, const SchedulingPreferencesSnapshot& preferences, double load);
    // The same fit under the scheduling engine's name.
    static double resonance(platform::Date instant, const SchedulingPreferencesSnapshot& preferences, double load,
                            const platform::Calendar& calendar)
    {
        return energyFit(instant, preferences, load, calendar);
    }
    // The chronotype's best hours relative to the wake hour, each bound clamped into 0...23; a window
    // left empty by the clamping is dropped.
    static std::vector<HourRange> chronotypeWindows(Chronotype chronotype, int wakeHour);
    static bool isInChronotypeWindow(int hour, const SchedulingPreferencesSnapshot& preferences);
    // The same test under the scheduling engine's name.
    static bool isInFocusWindow(int hour, const SchedulingPreferencesSnapshot& preferences)
    {
        return isInChronotypeWindow(hour, preferences);
    }
    // The snapshot's wake hour, else the chronotype's default.
    static int wakeHour(const SchedulingPreferencesSnapshot& preferences);

Q_SIGNALS:
    void chronotypeChanged();
    void awakeStartHourChanged();
    void awakeEndHourChanged();
    void endOfWorkHourChanged();

private:
    platform::DefaultsStore& store_;
    Chronotype chronotype_ = Chronotype::bear;
    int awakeStartHour_ = 8;
    int awakeEndHour_ = 22;
    double endOfWorkHour_ = 20.0;
};

}  // namespace mirn
