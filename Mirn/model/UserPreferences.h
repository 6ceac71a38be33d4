#pragma once

#include "model/Chronotype.h"
#include "model/Enumerations.h"
#include "platform/Calendar.h"
#include "platform/Date.h"
#include "platform/DefaultsStore.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace mirn {

struct SchedulingPreferencesSnapshot;

// A time of day: only the hour (0...23) and the minute of the components are used.
using TimeOfDay = platform::DateComponents;

TimeOfDay timeOfDay(int hour, int minute);

// The person's preferences. Stored as one JSON blob under "mirn.userPreferences" and field by field
// under mirrored keys, which the load falls back on when there is no usable blob and which other
// parts of the program read directly.
struct UserPreferences {
    static constexpr const char* kBlobKey = "mirn.userPreferences";

    bool hasCompletedOnboarding = false;
    TimeOfDay wakeTime;
    TimeOfDay bedTime = timeOfDay(22, 0);
    Chronotype chronotype = Chronotype::bear;
    bool chronotypeManuallyOverridden = false;
    bool weekendSchedulingEnabled = true;
    QStringList selectedCalendarIDs;
    std::set<QString> justReminderListIDs;
    std::set<QString> hiddenTasksPageListIDs;
    std::map<QString, QString> listColorOverrides;  // list id → swatch name
    std::vector<QUuid> recurringCommitmentIDs;
    bool planningReminderEnabled = false;
    TimeOfDay planningReminderTime = timeOfDay(20, 30);
    bool taskStartNotificationsEnabled = false;
    bool timerReminderNotificationsEnabled = false;
    bool budgetWarningNotificationsEnabled = false;
    bool focusSignalEnabled = false;
    bool autoDecideEveningOnOpen = true;
    std::optional<bool> isStudent;
    AssistantPosture assistantPosture = AssistantPosture::suggest;

    bool operator==(const UserPreferences&) const = default;

    // The hour of `wakeTime`, else the chronotype's default wake hour.
    int wakeHour() const;
    // The hour of `bedTime` (22 without one), plus 24 when the wake hour is at or after it.
    int effectiveBedHour() const;

    // Blob first with the mirrored keys over it; the legacy keys when there is no usable blob.
    static UserPreferences load(const platform::DefaultsStore& store);
    // Writes the blob and every mirrored key.
    void save(platform::DefaultsStore& store) const;

    QByteArray toJson() const;
    // Throws platform::json::DecodingError when the data is not a JSON object or lacks
    // "hasCompletedOnboarding", "wakeTime" or "chronotype"; any other unreadable key takes its default.
    static UserPreferences fromJson(const QByteArray& data);

    // The scheduler's view of these preferences, with the energy profile's end-of-work hour, the week in
    // force and the overrides from `now`'s day on.
    SchedulingPreferencesSnapshot schedulingSnapshot(double endOfWorkHour, platform::Date now, const platform::Calendar& calendar,
                                                     const platform::DefaultsStore& store) const;
};

// Hour and minute of a wake time as minutes from midnight (the chronotype's default hour without one).
qint64 wakeMinute(const TimeOfDay& wakeTime, Chronotype chronotype);
// The effective bed hour of a wake time, bed time and chronotype: 0...47 for clock hours.
int effectiveBedHour(const TimeOfDay& wakeTime, const TimeOfDay& bedTime, Chronotype chronotype);

}  // namespace mirn
