#pragma once

#include "model/AvailabilityExceptions.h"
#include "model/DayAvailability.h"
#include "model/EnergyProfileSettings.h"
#include "model/FoundationModelStatus.h"
#include "model/MirnListSwatch.h"
#include "model/ReminderListState.h"
#include "model/UserPreferences.h"
#include "model/WeeklyAvailability.h"
#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "platform/DefaultsStore.h"
#include "platform/NotificationCenter.h"

#include <QObject>
#include <QString>
#include <functional>
#include <set>

namespace mirn {

// The services that keep their own copy of a preference; every apply pushes the current preferences
// into each of them.
struct PreferenceServices {
    EnergyProfileSettings* energyProfile = nullptr;
    // The central state's stored "weekendSchedulingEnabled".
    std::function<void(bool)> setWeekendSchedulingEnabled;
    // Re-arms or removes the evening planning reminder.
    std::function<void(const UserPreferences&)> updatePlanningReminder;
    // Switches the foreground-application focus signal.
    std::function<void(bool)> setFocusSignalAutomation;
    // The on-device language model's current status.
    std::function<FoundationModelStatus()> foundationModelStatus = &FoundationModelStatus::current;
};

// The one in-memory owner of the person's preferences: loads them when created, publishes them, and is
// where a change is saved, pushed into the services and announced ("mirn.preferences.didChange").
// It also changes reminder-list roles and colours, the weekly hours and the per-date overrides.
class MirnPreferencesManager final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kDidChangeNotification = "mirn.preferences.didChange";

    // `calendar` gives the current calendar each time one is needed. Throws std::invalid_argument
    // when a service is missing.
    MirnPreferencesManager(platform::DefaultsStore& store, platform::Clock& clock, std::function<platform::Calendar()> calendar,
                           PreferenceServices services,
                           platform::NotificationCenter& notifications = platform::NotificationCenter::defaultCenter(),
                           QObject* parent = nullptr);

    const UserPreferences& preferences() const { return preferences_; }
    // Publishes only: nothing is saved, pushed or announced.
    void setPreferences(const UserPreferences& preferences);

    // Read once, when the manager is made.
    const FoundationModelStatus& foundationModelStatus() const { return foundationModelStatus_; }
    EnergyProfileSettings& profileManager() const { return *services_.energyProfile; }

    // Stores, saves, applies to the services and announces.
    void update(const UserPreferences& preferences);

    // The lists that are not work lists: just reminders or off.
    std::set<QString> nonWorkListIDs() const;
    // The "just reminders" lists that are not also off.
    std::set<QString> justReminderOnlyListIDs() const;

    void setListState(ReminderListState state, const QString& listID);
    void setListSwatch(MirnListSwatch swatch, const QString& listID);

    // Saves the week, keeps only the overrides that still differ from it, and sets weekend scheduling
    // to whether the week has weekend hours.
    void setWeeklyAvailability(const WeeklyAvailability& week);
    // Stores the date's override, or removes it when it equals the usual hours of that weekday.
    void setAvailabilityException(const DayAvailability& day, platform::Date date, const platform::Calendar& calendar);
    void clearAvailabilityException(platform::Date date, const platform::Calendar& calendar);

Q_SIGNALS:
    void preferencesChanged();

private:
    void applyToServices();
    // Drops the overrides of days before today and stores the rest.
    void storeExceptions(const AvailabilityExceptions& exceptions);

    platform::DefaultsStore& store_;
    platform::Clock& clock_;
    std::function<platform::Calendar()> calendar_;
    PreferenceServices services_;
    platform::NotificationCenter& notifications_;
    UserPreferences preferences_;
    FoundationModelStatus foundationModelStatus_ = FoundationModelStatus::unavailable(FoundationModelUnavailableReason::unknown);
};

}  // namespace mirn
