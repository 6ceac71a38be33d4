/*
 * Keeps a chronotype and waking hours in step with a settings store, and works out when energy
 * should be high from a chronotype and a wake time. The constructor loads the values and bounds
 * the end of work; each setter writes the store, then updates its field and signals only on a
 * change. The window and energy functions do not read those fields but take a preferences snapshot
 * or plain arguments. The peak offsets stand in both peakOffsets and chronotypeWindows, so the two
 * need changing together.
 */
#include "rhythm/EnergyProfileManager.h"

#include "model/MirnDefaults.h"
#include "model/SchedulingPreferencesSnapshot.h"
#include "platform/Logger.h"

#include <array>

#include <algorithm>
#include <cmath>
#include <limits>

namespace mirn {

namespace {

const platform::Logger& energyProfileManagerLog()
{
    static const platform::Logger instance(QStringLiteral("EnergyProfile"));
    return instance;
}

const QString kChronotypeKey = QStringLiteral("mirn.chronotype");
const QString kAwakeStartHourKey = QStringLiteral("mirn.awakeStartHour");
const QString kAwakeEndHourKey = QStringLiteral("mirn.awakeEndHour");
const QString kEndOfWorkHourKey = QStringLiteral("mirn.endOfWorkHour");

// A stored hour above 0 that fits an int; 0 stands for nothing stored.
std::optional<int> storedHour(const platform::DefaultsStore& store, const QString& key)
{
    const qint64 value = store.integer(key);
    if (value <= 0 || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

// The day at the wall-clock time: the next existing time inside a skipped hour, the first of repeated
// times; the day's start plus the seconds when the calendar gives none.
platform::Date wallClockOnDay(platform::Date day, int hour, int minute, const platform::Calendar& calendar)
{
    if (const auto date = calendar.dateBySettingTime(hour, minute, 0, day))
        return *date;
    return calendar.startOfDay(day) + hour * 3600.0 + minute * 60.0;
}

// One value per whole hour since waking, 0 to 18; energyLevel answers for hours outside that span.
constexpr int kCurveHours = 19;
using EnergyCurve = std::array<double, kCurveHours>;

const EnergyCurve& energyCurve(Chronotype chronotype)
{
    // The curves start at the waking hour, not at midnight. This one reaches 1.0 at index 3, so
    // waking at 6 puts the top at 9.
    static constexpr EnergyCurve lion = {0.4, 0.65, 0.85, 1.0, 0.95, 0.85, 0.7, 0.55, 0.35, 0.2,
                                         0.15, 0.12, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1};
    static constexpr EnergyCurve bear = {0.3, 0.5, 0.7, 0.85, 0.92, 0.92, 0.85, 0.65, 0.55, 0.55,
                                         0.5, 0.4, 0.3, 0.2, 0.15, 0.1, 0.1, 0.1, 0.1};
    static constexpr EnergyCurve wolf = {0.1, 0.15, 0.2, 0.3, 0.45, 0.6, 0.75, 0.9, 0.95, 0.9,
                                         0.75, 0.65, 0.55, 0.4, 0.3, 0.2, 0.15, 0.1, 0.1};
    static constexpr EnergyCurve dolphin = {0.15, 0.3, 0.65, 0.85, 0.7, 0.4, 0.3, 0.45, 0.75, 0.85,
                                            0.65, 0.4, 0.25, 0.2, 0.15, 0.1, 0.1, 0.1, 0.1};
    switch (chronotype) {
    case Chronotype::lion:
        return lion;
    case Chronotype::bear:
        return bear;
    case Chronotype::wolf:
        return wolf;
    case Chronotype::dolphin:
        return dolphin;
    }
    return bear;
}

}  // namespace

EnergyProfileManager::EnergyProfileManager(platform::DefaultsStore& store, QObject* parent) : QObject(parent), store_(store)
{
    // The chronotype has to be read first, since both waking hours fall back to defaults that
    // depend on it. Text that names no chronotype counts as bear.
    if (const std::optional<QString> text = store_.string(kChronotypeKey))
        chronotype_ = fromRaw<Chronotype>(*text).value_or(Chronotype::bear);
    awakeStartHour_ = storedHour(store_, kAwakeStartHourKey).value_or(defaultWakeHour(chronotype_));
    awakeEndHour_ = storedHour(store_, kAwakeEndHourKey).value_or(defaultAwakeEndHour(chronotype_));

    // The key's presence is asked separately, so a stored 0 differs from nothing stored. Without a
    // value, work ends two hours before the waking day does.
    double hour = store_.object(kEndOfWorkHourKey) ? store_.doubleValue(kEndOfWorkHourKey) : awakeEndHour_ - 2.0;
    // Written so that a stored NaN is raised like a low hour and the upper bound wins.
    if (!(hour > awakeStartHour_ + 1.0))
        hour = awakeStartHour_ + 1.0;
    // With waking hours 7 to 23, a stored 5 has become 8 above and a stored 25 becomes 23 here.
    // The store itself is not rewritten.
    if (hour > awakeEndHour_)
        hour = awakeEndHour_;
    endOfWorkHour_ = hour;
}

EnergyProfileManager& EnergyProfileManager::shared()
{
    // Allocated once and not deleted, so no destructor runs at exit and the reference stays valid.
    static EnergyProfileManager* const instance = new EnergyProfileManager(MirnDefaults::store());
    return *instance;
}

void EnergyProfileManager::setChronotype(Chronotype chronotype)
{
    // Written even when nothing changes, so a chronotype that was only a default becomes a stored
    // one.
    store_.setString(kChronotypeKey, toRaw(chronotype));
    energyProfileManagerLog().debug("chronotype set to %{public}s", summary(chronotype));
    if (chronotype == chronotype_)
        return;
    chronotype_ = chronotype;
    Q_EMIT chronotypeChanged();
}

void EnergyProfileManager::setAwakeStartHour(int hour)
{
    store_.setInteger(kAwakeStartHourKey, hour);
    if (hour == awakeStartHour_)
        return;
    awakeStartHour_ = hour;
    Q_EMIT awakeStartHourChanged();
}

void EnergyProfileManager::setAwakeEndHour(int hour)
{
    store_.setInteger(kAwakeEndHourKey, hour);
    if (hour == awakeEndHour_)
        return;
    awakeEndHour_ = hour;
    Q_EMIT awakeEndHourChanged();
}

void EnergyProfileManager::setEndOfWorkHour(double hour)
{
    // This test must come before the store: a NaN does not equal itself, so it would be saved and
    // would signal a change on every call.
    if (!std::isfinite(hour)) {
        energyProfileManagerLog().error("setEndOfWorkHour: not a finite hour, kept %{public}.2f", endOfWorkHour_);
        return;
    }
    store_.setDouble(kEndOfWorkHourKey, hour);
    if (hour == endOfWorkHour_)
        return;
    endOfWorkHour_ = hour;
    Q_EMIT endOfWorkHourChanged();
}

// Hours after waking. The dolphin gets only the first of its two stretches here; chronotypeWindows
// adds 8 to 10.
std::pair<int, int> EnergyProfileManager::peakOffsets(Chronotype chronotype)
{
    switch (chronotype) {
    case Chronotype::lion:
        return {3, 7};
    case Chronotype::bear:
        return {4, 8};
    case Chronotype::wolf:
        return {7, 11};
    case Chronotype::dolphin:
        return {2, 4};
    }
    return {4, 8};
}

int EnergyProfileManager::wakeHour(const SchedulingPreferencesSnapshot& preferences)
{
    return preferences.wakeTime.hour.value_or(defaultWakeHour(preferences.chronotype));
}

DateInterval EnergyProfileManager::peakWindow(platform::Date day, const SchedulingPreferencesSnapshot& preferences,
                                              const platform::Calendar& calendar) const
{
    const int hour = wakeHour(preferences);
    const int minute = preferences.wakeTime.minute.value_or(0);
    const platform::Date wake = wallClockOnDay(day, hour, minute, calendar);
    const auto [startOffset, endOffset] = peakOffsets(preferences.chronotype);
    // The offsets are elapsed time and may run into the next day. With no clock change in between,
    // a bear waking at 7:30 gets 11:30 to 15:30, and a wolf waking at 15:00 gets 22:00 to 02:00.
    return {wake + startOffset * 3600.0, wake + endOffset * 3600.0};
}

DateInterval EnergyProfileManager::peakWindow(platform::Date day, const SchedulingPreferencesSnapshot& preferences) const
{
    return peakWindow(day, preferences, platform::Calendar::current());
}

std::pair<platform::DateComponents, platform::DateComponents> EnergyProfileManager::peakWindowComponents(const platform::DateComponents& wakeTime,
                                                                                                         Chronotype chronotype)
{
    const int hour = wakeTime.hour.value_or(defaultWakeHour(chronotype));
    const int minute = wakeTime.minute.value_or(0);
    const auto [startOffset, endOffset] = peakOffsets(chronotype);
    platform::DateComponents start;
    // Components carry no date to run over into, so the start is capped at hour 23 and the end at
    // 24. A wolf waking at 14:00 gets 21:00 to 24:00.
    start.hour = std::min(hour + startOffset, 23);
    start.minute = minute;
    platform::DateComponents end;
    end.hour = std::min(hour + endOffset, 24);
    end.minute = minute;
    return {start, end};
}

DateInterval EnergyProfileManager::afternoonDipWindow(platform::Date day, const platform::Calendar& calendar)
{
    // Fixed wall-clock times, the same for every chronotype and wake time.
    return {wallClockOnDay(day, 13, 0, calendar), wallClockOnDay(day, 15, 0, calendar)};
}

DateInterval EnergyProfileManager::afternoonDipWindow(platform::Date day)
{
    return afternoonDipWindow(day, platform::Calendar::current());
}

bool EnergyProfileManager::isInAfternoonDip(platform::Date instant, const platform::Calendar& calendar)
{
    return afternoonDipWindow(instant, calendar).contains(instant);
}

bool EnergyProfileManager::isInAfternoonDip(platform::Date instant)
{
    return isInAfternoonDip(instant, platform::Calendar::current());
}

double EnergyProfileManager::energyLevel(int hoursSinceWake, Chronotype chronotype)
{
    // Keeps the index inside the array. Hours before waking and from the 19th on get 0.1, the
    // value the curves end on.
    if (hoursSinceWake < 0 || hoursSinceWake >= kCurveHours)
        return 0.1;
    return energyCurve(chronotype)[static_cast<std::size_t>(hoursSinceWake)];
}

double EnergyProfileManager::energyFit(platform::Date instant, const SchedulingPreferencesSnapshot& preferences, double load,
                                       const platform::Calendar& calendar)
{
    // A load outside 0...1 would give a fit outside 0...1; one that is no number counts as the middle.
    const double weight = std::isnan(load) ? 0.5 : std::clamp(load, 0.0, 1.0);
    // Hours of the same day are compared, so 1:00 with a wake hour of 7 gives -6 and therefore
    // 0.1.
    const double energy = energyLevel(calendar.hour(instant) - wakeHour(preferences), preferences.chronotype);
    // Load 1 gives the energy, load 0 its opposite, and 0.5 gives 0.5 at any hour. At energy 0.85
    // a load of 0.8 scores 0.03 + 0.68 = 0.71 and a load of 0.2 scores 0.12 + 0.17 = 0.29, so
    // light work fits low hours better.
    return (1.0 - energy) * (1.0 - weight) + energy * weight;
}

double EnergyProfileManager::energyFit(platform::Date instant, const SchedulingPreferencesSnapshot& preferences, double load)
{
    return energyFit(instant, preferences, load, platform::Calendar::current());
}

std::vector<HourRange> EnergyProfileManager::chronotypeWindows(Chronotype chronotype, int wakeHour)
{
    std::vector<std::pair<int, int>> offsets;
    switch (chronotype) {
    case Chronotype::lion:
        offsets = {{3, 7}};
        break;
    case Chronotype::bear:
        offsets = {{4, 8}};
        break;
    case Chronotype::wolf:
        offsets = {{7, 11}};
        break;
    case Chronotype::dolphin:
        offsets = {{2, 4}, {8, 10}};
        break;
    }
    std::vector<HourRange> windows;
    for (const auto& offset : offsets) {
        // Hours past 23 are held there and do not wrap. A dolphin waking at 15 gets 17 to 19 and,
        // from 23 to 25, a window of 23 to 23.
        const HourRange window{std::clamp(wakeHour + offset.first, 0, 23), std::clamp(wakeHour + offset.second, 0, 23)};
        if (window.lowerBound <= window.upperBound)
            windows.push_back(window);
    }
    return windows;
}

bool EnergyProfileManager::isInChronotypeWindow(int hour, const SchedulingPreferencesSnapshot& preferences)
{
    const std::vector<HourRange> windows = chronotypeWindows(preferences.chronotype, wakeHour(preferences));
    return std::any_of(windows.begin(), windows.end(), [hour](const HourRange& window) { return window.contains(hour); });
}

QString EnergyProfileManager::summary(Chronotype chronotype)
{
    switch (chronotype) {
    case Chronotype::lion:
        return QStringLiteral("Early in the day");
    case Chronotype::bear:
        return QStringLiteral("Middle of the day");
    case Chronotype::wolf:
        return QStringLiteral("Later in the day");
    case Chronotype::dolphin:
        return QStringLiteral("In two shorter stretches");
    }
    // Reached only by a value that matches none of the cases.
    return {};
}

}  // namespace mirn
