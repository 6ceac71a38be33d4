/*
 * Holds the current preferences and carries each change to the defaults store, the dependent
 * services and the listeners. Setters for list roles, colours and weekly hours edit a copy and
 * hand it to `update`, which publishes, saves, pushes and announces in that order. Per-date
 * overrides live outside `UserPreferences`: they are loaded from the store for each change and
 * written back through `storeExceptions`, without a signal or notification.
 */
#include "model/MirnPreferencesManager.h"

#include "model/SchedulingPreferencesSnapshot.h"

#include <stdexcept>

namespace mirn {

MirnPreferencesManager::MirnPreferencesManager(platform::DefaultsStore& store, platform::Clock& clock,
                                               std::function<platform::Calendar()> calendar, PreferenceServices services,
                                               platform::NotificationCenter& notifications, QObject* parent)
    : QObject(parent), store_(store), clock_(clock), calendar_(std::move(calendar)), services_(std::move(services)),
      notifications_(notifications)
{
    // Checked before first use, because `applyToServices` below dereferences the profile and calls
    // the functions without testing them again.
    if (!calendar_ || !services_.energyProfile || !services_.setWeekendSchedulingEnabled || !services_.updatePlanningReminder
        || !services_.setFocusSignalAutomation || !services_.foundationModelStatus)
        throw std::invalid_argument("MirnPreferencesManager needs every service it pushes into");

    preferences_ = UserPreferences::load(store_);
    foundationModelStatus_ = services_.foundationModelStatus();
    applyToServices();
}

void MirnPreferencesManager::setPreferences(const UserPreferences& preferences)
{
    if (preferences == preferences_)
        return;
    preferences_ = preferences;
    Q_EMIT preferencesChanged();
}

// `preferencesChanged` fires inside `setPreferences`, before the save and the push; the
// notification comes last, when both have been done. Passing equal preferences emits no signal but
// still saves, pushes and announces.
void MirnPreferencesManager::update(const UserPreferences& preferences)
{
    setPreferences(preferences);
    preferences_.save(store_);
    applyToServices();
    notifications_.post(QString::fromLatin1(kDidChangeNotification), this);
}

void MirnPreferencesManager::applyToServices()
{
    EnergyProfileSettings& profile = *services_.energyProfile;
    profile.setChronotype(preferences_.chronotype);
    profile.setAwakeStartHour(preferences_.wakeHour());
    profile.setAwakeEndHour(preferences_.effectiveBedHour());
    services_.setWeekendSchedulingEnabled(preferences_.weekendSchedulingEnabled);
    services_.updatePlanningReminder(preferences_);
    services_.setFocusSignalAutomation(preferences_.focusSignalEnabled);
}

std::set<QString> MirnPreferencesManager::nonWorkListIDs() const
{
    std::set<QString> ids = preferences_.justReminderListIDs;
    ids.insert(preferences_.hiddenTasksPageListIDs.begin(), preferences_.hiddenTasksPageListIDs.end());
    return ids;
}

std::set<QString> MirnPreferencesManager::justReminderOnlyListIDs() const
{
    std::set<QString> ids;
    for (const QString& id : preferences_.justReminderListIDs) {
        if (!preferences_.hiddenTasksPageListIDs.contains(id))
            ids.insert(id);
    }
    return ids;
}

void MirnPreferencesManager::setListState(ReminderListState state, const QString& listID)
{
    ReminderListSets sets{preferences_.justReminderListIDs, preferences_.hiddenTasksPageListIDs};
    sets.set(state, listID);
    // The edit is made on a copy because `setPreferences` compares with the current value.
    // Changing `preferences_` in place would make the two equal, and `preferencesChanged` would
    // not fire.
    UserPreferences changed = preferences_;
    changed.justReminderListIDs = std::move(sets.justReminders);
    changed.hiddenTasksPageListIDs = std::move(sets.off);
    update(changed);
}

void MirnPreferencesManager::setListSwatch(MirnListSwatch swatch, const QString& listID)
{
    UserPreferences changed = preferences_;
    changed.listColorOverrides[listID] = toRaw(swatch);
    update(changed);
}

void MirnPreferencesManager::setWeeklyAvailability(const WeeklyAvailability& week)
{
    const platform::Calendar calendar = calendar_();
    const platform::Date now = clock_.now();
    // The week and the filtered overrides are stored before `update` announces the change, so a
    // listener that reads the store on the notification finds both in their new form.
    week.save(store_);

    const AvailabilityExceptions stored = AvailabilityExceptions::load(now, calendar, store_);
    AvailabilityExceptions kept;
    // An override that the new week makes redundant is dropped: if a Saturday was overridden and
    // the week now gives Saturdays those same hours, the entry is not copied to `kept`.
    for (const auto& [key, day] : stored.days) {
        if (AvailabilityExceptions::differsFromWeek(key, day, week, calendar))
            kept.days.emplace(key, day);
    }
    storeExceptions(kept);

    UserPreferences changed = preferences_;
    changed.weekendSchedulingEnabled = week.hasWeekendHours(calendar);
    update(changed);
}

void MirnPreferencesManager::setAvailabilityException(const DayAvailability& day, platform::Date date,
                                                      const platform::Calendar& calendar)
{
    const platform::Calendar current = calendar_();
    const platform::Date now = clock_.now();
    // The usual hours come from the stored week. Until one has been saved, they are derived from
    // the preferences and the profile's end-of-work hour, so the comparison below has a week to
    // work with either way.
    WeeklyAvailability usual;
    if (auto stored = WeeklyAvailability::loadStored(store_)) {
        usual = *stored;
    } else {
        usual = preferences_.schedulingSnapshot(services_.energyProfile->endOfWorkHour(), now, current, store_).availability;
    }

    AvailabilityExceptions exceptions = AvailabilityExceptions::load(now, current, store_);
    const QString key = calendar.dayKey(date);
    const DayAvailability& usualDay = usual.days[static_cast<std::size_t>(WeeklyAvailability::index(calendar.weekday(date)))];
    // Setting a date back to its weekday's usual hours erases the override, so that date follows
    // later changes of the week again.
    if (day == usualDay)
        exceptions.days.erase(key);
    else
        exceptions.days[key] = day;
    storeExceptions(exceptions);
}

void MirnPreferencesManager::clearAvailabilityException(platform::Date date, const platform::Calendar& calendar)
{
    AvailabilityExceptions exceptions = AvailabilityExceptions::load(clock_.now(), calendar_(), store_);
    // Erasing a date that has no override does nothing, yet the set is still stored, which also
    // drops overrides of past days.
    exceptions.days.erase(calendar.dayKey(date));
    storeExceptions(exceptions);
}

void MirnPreferencesManager::storeExceptions(const AvailabilityExceptions& exceptions)
{
    exceptions.pruned(calendar_().dayKey(clock_.now())).save(store_);
}

}  // namespace mirn
