/*
 * Loads and saves the user's preferences in a key-value store, in two forms: one JSON blob and a
 * set of separate legacy keys. `save` writes both. `load` decodes the blob and then lets certain
 * separate keys override it, or rebuilds the preferences from the legacy keys when the blob is
 * absent or cannot be decoded. Decoding is strict for three blob members and lenient for the
 * others, so one bad optional value does not cost the user the rest. The free functions on wake
 * and bed times supply fallbacks for unset hours.
 */
#include "model/UserPreferences.h"

#include "model/AvailabilityExceptions.h"
#include "model/SchedulingPreferencesSnapshot.h"
#include "model/WeeklyAvailability.h"
#include "platform/Json.h"
#include "platform/Logger.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QVariantList>
#include <QVariantMap>
#include <algorithm>
#include <cmath>
#include <limits>

namespace mirn {

namespace json = platform::json;

namespace {

const platform::Logger& userPreferencesLog()
{
    static const platform::Logger instance(QStringLiteral("Preferences"));
    return instance;
}

namespace keys {
// These strings name values already in users' stores; renaming one orphans what is saved under it.
// `weekendSchedulingEnabled` has no "mirn." prefix, and that too must stay as it is.
const QString onboardingComplete = QStringLiteral("mirn.onboardingComplete");
const QString chronotype = QStringLiteral("mirn.chronotype");
const QString awakeStartHour = QStringLiteral("mirn.awakeStartHour");
const QString awakeEndHour = QStringLiteral("mirn.awakeEndHour");
const QString selectedCalendarIDs = QStringLiteral("mirn.selectedCalendarIDs");
const QString justReminderListIDs = QStringLiteral("mirn.justReminderListIDs");
const QString hiddenTasksPageListIDs = QStringLiteral("mirn.hiddenTasksPageListIDs");
const QString listColorOverrides = QStringLiteral("mirn.listColorOverrides");
const QString weekendSchedulingEnabled = QStringLiteral("weekendSchedulingEnabled");
const QString planningReminderEnabled = QStringLiteral("mirn.notifications.planningReminderEnabled");
const QString planningReminderTimeHour = QStringLiteral("mirn.notifications.planningReminderTimeHour");
const QString planningReminderTimeMinute = QStringLiteral("mirn.notifications.planningReminderTimeMinute");
const QString taskStartEnabled = QStringLiteral("mirn.notifications.taskStartEnabled");
const QString timerReminderEnabled = QStringLiteral("mirn.notifications.timerReminderEnabled");
const QString budgetWarningEnabled = QStringLiteral("mirn.notifications.budgetWarningEnabled");
const QString focusSignalEnabled = QStringLiteral("mirn.focusSignalEnabled");
const QString autoDecideEveningOnOpen = QStringLiteral("mirn.autoDecideEveningOnOpen");
const QString assistantPosture = QStringLiteral("mirn.assistantPosture");
const QString isStudent = QStringLiteral("mirn.isStudent");
}  // namespace keys

// Narrows without wrapping: 2147483648 gives no value, where a plain cast would typically turn it
// into a negative number.
std::optional<int> asInt(qint64 value)
{
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

// The throwing form of `asInt` for blob decoding, where `path` tells the log which member was out
// of range.
int checkedInt(qint64 value, const QString& path)
{
    if (auto fitting = asInt(value))
        return *fitting;
    throw json::DecodingError(path, QStringLiteral("number %1 does not fit in Int").arg(value));
}

// An unset hour or minute is left out rather than written as 0, so that reading it back keeps
// "unset" apart from midnight or a full hour.
QJsonObject timeOfDayJson(const TimeOfDay& time)
{
    QJsonObject object;
    if (time.hour)
        object.insert(QStringLiteral("hour"), *time.hour);
    if (time.minute)
        object.insert(QStringLiteral("minute"), *time.minute);
    return object;
}

// Checks only that the numbers fit in an `int`, not that they are clock values, so code using the
// result can meet an hour outside 0 to 23.
TimeOfDay timeOfDayFromJson(const QJsonValue& value, const QString& path)
{
    const json::ObjectReader reader = json::ObjectReader::of(value, path);
    TimeOfDay time;
    if (auto hour = reader.decodeIntIfPresent(QStringLiteral("hour")))
        time.hour = checkedInt(*hour, reader.pathOf(QStringLiteral("hour")));
    if (auto minute = reader.decodeIntIfPresent(QStringLiteral("minute")))
        time.minute = checkedInt(*minute, reader.pathOf(QStringLiteral("minute")));
    return time;
}

// Code-point order, so that equal sets always give equal arrays.
QStringList sortedList(const std::set<QString>& set)
{
    QStringList list(set.begin(), set.end());
    // The set is ordered by UTF-16 units, which differs from code-point order beyond U+FFFF:
    // U+1F600 starts with the unit D83D and so precedes U+FF01 there, but follows it when the
    // UTF-8 bytes are compared.
    std::sort(list.begin(), list.end(), [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
    return list;
}

// Wraps each string in its own variant, so the store gets a `QVariantList` instead of a
// `QStringList`.
QVariantList variantList(const QStringList& list)
{
    QVariantList variants;
    variants.reserve(list.size());
    for (const QString& text : list)
        variants.append(text);
    return variants;
}

// Looks at the stored type itself, so a number or text under the key does not count as a switch.
bool holdsBool(const platform::DefaultsStore& store, const QString& key)
{
    const std::optional<QVariant> value = store.object(key);
    return value && value->metaType().id() == QMetaType::Bool;
}

std::optional<qint64> storedInteger(const platform::DefaultsStore& store, const QString& key)
{
    const std::optional<QVariant> value = store.object(key);
    // Accepts only a variant holding a 64-bit integer; a Boolean, a double or text counts as
    // absent, even where Qt could convert it.
    if (value && value->metaType().id() == QMetaType::LongLong)
        return value->toLongLong();
    return std::nullopt;
}

// A key's Boolean when it holds a Boolean, else `fallback`.
bool storedBool(const platform::DefaultsStore& store, const QString& key, bool fallback)
{
    return holdsBool(store, key) ? store.boolean(key) : fallback;
}

// Gives no value both for a missing key and for text that names no known posture, which leaves the
// fallback to the caller.
std::optional<AssistantPosture> storedPosture(const platform::DefaultsStore& store)
{
    if (const std::optional<QString> text = store.string(keys::assistantPosture))
        return fromRaw<AssistantPosture>(*text);
    return std::nullopt;
}

// Runs `read` for an optional blob key; a missing, null or unreadable value leaves the default.
template <class Read>
void readOptional(const json::ObjectReader& reader, const QString& key, Read read)
{
    // `read` has to decode completely before it assigns to its target; otherwise an error halfway
    // through would leave a partly filled field instead of the default.
    if (!reader.contains(key))
        return;
    try {
        read(reader.object().value(key), reader.pathOf(key));
    } catch (const json::DecodingError&) {
        // The rest of the blob is still used.
    }
}

// Rebuilds preferences from the separate keys alone. These hold whole hours for wake and bed time
// and no recurring commitments, so the minutes become 0 and the commitments keep their initial
// value.
UserPreferences loadLegacy(const platform::DefaultsStore& store)
{
    UserPreferences preferences;
    preferences.hasCompletedOnboarding = store.boolean(keys::onboardingComplete);

    const qint64 startHour = store.integer(keys::awakeStartHour);
    // Only 1 to 23 is taken as an hour; a stored 0 is treated like an out-of-range value and
    // becomes 8.
    preferences.wakeTime = timeOfDay(startHour >= 1 && startHour <= 23 ? static_cast<int>(startHour) : 8, 0);
    const qint64 endHour = store.integer(keys::awakeEndHour);
    // `save` stores the bed hour counted past midnight, so the remainder brings it back to the
    // clock: 26 becomes 2 and 24 becomes 0. Zero or less means 22.
    preferences.bedTime = timeOfDay(endHour <= 0 ? 22 : static_cast<int>(endHour % 24), 0);

    preferences.chronotype = Chronotype::bear;
    if (const std::optional<QString> text = store.string(keys::chronotype)) {
        // Text that matches no chronotype leaves the `bear` default set above.
        if (auto chronotype = fromRaw<Chronotype>(*text))
            preferences.chronotype = *chronotype;
    }
    // There is no separate key for this flag, so it cannot be recovered here.
    preferences.chronotypeManuallyOverridden = false;
    preferences.weekendSchedulingEnabled = WeeklyAvailability::storedWeekendSchedulingEnabled(store);
    preferences.selectedCalendarIDs = store.stringArray(keys::selectedCalendarIDs).value_or(QStringList{});
    for (const QString& id : store.stringArray(keys::justReminderListIDs).value_or(QStringList{}))
        preferences.justReminderListIDs.insert(id);
    for (const QString& id : store.stringArray(keys::hiddenTasksPageListIDs).value_or(QStringList{}))
        preferences.hiddenTasksPageListIDs.insert(id);

    if (const std::optional<QVariantMap> colors = store.dictionary(keys::listColorOverrides)) {
        // Collected in a local map first, so that the preferences receive either the whole set of
        // colors or none of it.
        std::map<QString, QString> overrides;
        bool allText = true;
        for (auto it = colors->begin(); it != colors->end() && allText; ++it) {
            if (it.value().metaType().id() == QMetaType::QString)
                overrides.emplace(it.key(), it.value().toString());
            else
                allText = false;  // one bad entry drops the whole map
        }
        if (allText)
            preferences.listColorOverrides = std::move(overrides);
    }

    // These switches need a real Boolean in the store. Without one they are off, except the
    // evening one, which is on.
    preferences.planningReminderEnabled = storedBool(store, keys::planningReminderEnabled, false);
    preferences.taskStartNotificationsEnabled = storedBool(store, keys::taskStartEnabled, false);
    preferences.timerReminderNotificationsEnabled = storedBool(store, keys::timerReminderEnabled, false);
    preferences.budgetWarningNotificationsEnabled = storedBool(store, keys::budgetWarningEnabled, false);
    preferences.focusSignalEnabled = storedBool(store, keys::focusSignalEnabled, false);
    preferences.autoDecideEveningOnOpen = storedBool(store, keys::autoDecideEveningOnOpen, true);

    // Drops a value of the wrong type or one too large for an `int`, so that the defaults below
    // apply.
    const auto clockNumber = [&store](const QString& key) -> std::optional<int> {
        if (const std::optional<qint64> value = storedInteger(store, key))
            return asInt(*value);
        return std::nullopt;
    };
    // Hour and minute fall back independently: a stored hour of 19 with no usable minute gives
    // 19:30.
    preferences.planningReminderTime = timeOfDay(clockNumber(keys::planningReminderTimeHour).value_or(20),
                                                 clockNumber(keys::planningReminderTimeMinute).value_or(30));

    // Stays as initialized unless a Boolean is stored, since "not answered" is a state of its own.
    if (holdsBool(store, keys::isStudent))
        preferences.isStudent = store.boolean(keys::isStudent);
    preferences.assistantPosture = storedPosture(store).value_or(AssistantPosture::suggest);
    return preferences;
}

// Lets the separate keys win over the decoded blob, so a change made directly to one of them takes
// effect on the next load. It has to run after `fromJson`, which would otherwise overwrite these
// fields.
void applyMirroredKeys(UserPreferences& preferences, const platform::DefaultsStore& store)
{
    // Pairs each store key with the member it overrides. A new mirrored switch needs a row here as
    // well as a write in `save`.
    const std::pair<const QString&, bool UserPreferences::*> switches[] = {
        {keys::weekendSchedulingEnabled, &UserPreferences::weekendSchedulingEnabled},
        {keys::planningReminderEnabled, &UserPreferences::planningReminderEnabled},
        {keys::taskStartEnabled, &UserPreferences::taskStartNotificationsEnabled},
        {keys::timerReminderEnabled, &UserPreferences::timerReminderNotificationsEnabled},
        {keys::budgetWarningEnabled, &UserPreferences::budgetWarningNotificationsEnabled},
        {keys::focusSignalEnabled, &UserPreferences::focusSignalEnabled},
        {keys::autoDecideEveningOnOpen, &UserPreferences::autoDecideEveningOnOpen},
    };
    for (const auto& [key, field] : switches) {
        // The presence test matters: a key that is not in the store must leave the blob's value
        // alone.
        if (store.object(key))
            preferences.*field = store.boolean(key);
    }

    // The hour key decides for both parts: without it, a stored minute is ignored and the blob's
    // time stands.
    if (store.object(keys::planningReminderTimeHour)) {
        // A stored hour or minute beyond any clock keeps the blob's value rather than wrapping around.
        if (auto hour = asInt(store.integer(keys::planningReminderTimeHour)))
            preferences.planningReminderTime.hour = *hour;
        if (auto minute = asInt(store.integer(keys::planningReminderTimeMinute)))
            preferences.planningReminderTime.minute = *minute;
    }

    // The store alone decides this one. The blob's answer is discarded first, because `save`
    // removes the key when the answer is unset, and an old blob must not bring it back.
    preferences.isStudent.reset();
    if (holdsBool(store, keys::isStudent))
        preferences.isStudent = store.boolean(keys::isStudent);

    // A missing or unknown posture keeps the one from the blob, whereas `loadLegacy` falls back to
    // `suggest`.
    if (auto posture = storedPosture(store))
        preferences.assistantPosture = *posture;
}

}  // namespace

// Sets both parts, so the result never depends on the fallbacks for an unset hour or minute.
TimeOfDay timeOfDay(int hour, int minute)
{
    TimeOfDay time;
    time.hour = hour;
    time.minute = minute;
    return time;
}

qint64 wakeMinute(const TimeOfDay& wakeTime, Chronotype chronotype)
{
    // Held as `qint64` so that the multiplication cannot overflow for a huge stored hour. A wake
    // time of 7:30 gives 7 * 60 + 30 = 450; an unset hour comes from the chronotype.
    const qint64 hour = wakeTime.hour.value_or(defaultWakeHour(chronotype));
    return hour * 60 + wakeTime.minute.value_or(0);
}

// Returns a bed hour on the same running scale as the wake hour, so that the end of the day lies
// after its start. Waking at 8 with bed at 1 gives 25, while bed at 22 stays 22. Equal hours count
// as a full day: 8 and 8 give 32.
int effectiveBedHour(const TimeOfDay& wakeTime, const TimeOfDay& bedTime, Chronotype chronotype)
{
    const int wake = wakeTime.hour.value_or(defaultWakeHour(chronotype));
    const int bed = bedTime.hour.value_or(22);
    // Hours come from stored data; a bed hour so large that adding a day overflows stays as it is.
    if (wake >= bed && bed <= std::numeric_limits<int>::max() - 24)
        return bed + 24;
    return bed;
}

// Uses the same chronotype fallback as the free functions, so the hour agrees with `wakeMinute`
// and `effectiveBedHour`.
int UserPreferences::wakeHour() const
{
    return wakeTime.hour.value_or(defaultWakeHour(chronotype));
}

int UserPreferences::effectiveBedHour() const
{
    // The qualifier is needed because the member's name hides the free function of the same name.
    return mirn::effectiveBedHour(wakeTime, bedTime, chronotype);
}

// Builds the blob that `fromJson` reads; member names must match between the two. The two ID sets
// are sorted for stable output, while calendars and commitments keep the order they have in the
// lists.
QByteArray UserPreferences::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("hasCompletedOnboarding"), hasCompletedOnboarding);
    object.insert(QStringLiteral("wakeTime"), timeOfDayJson(wakeTime));
    object.insert(QStringLiteral("bedTime"), timeOfDayJson(bedTime));
    object.insert(QStringLiteral("chronotype"), toRaw(chronotype));
    object.insert(QStringLiteral("chronotypeManuallyOverridden"), chronotypeManuallyOverridden);
    object.insert(QStringLiteral("weekendSchedulingEnabled"), weekendSchedulingEnabled);
    object.insert(QStringLiteral("selectedCalendarIDs"), QJsonArray::fromStringList(selectedCalendarIDs));
    object.insert(QStringLiteral("justReminderListIDs"), QJsonArray::fromStringList(sortedList(justReminderListIDs)));
    object.insert(QStringLiteral("hiddenTasksPageListIDs"), QJsonArray::fromStringList(sortedList(hiddenTasksPageListIDs)));
    QJsonObject colors;
    for (const auto& [list, swatch] : listColorOverrides)
        colors.insert(list, swatch);
    object.insert(QStringLiteral("listColorOverrides"), colors);
    QJsonArray commitments;
    for (const QUuid& id : recurringCommitmentIDs)
        commitments.append(json::fromUuid(id));
    object.insert(QStringLiteral("recurringCommitmentIDs"), commitments);
    object.insert(QStringLiteral("planningReminderEnabled"), planningReminderEnabled);
    object.insert(QStringLiteral("planningReminderTime"), timeOfDayJson(planningReminderTime));
    object.insert(QStringLiteral("taskStartNotificationsEnabled"), taskStartNotificationsEnabled);
    object.insert(QStringLiteral("timerReminderNotificationsEnabled"), timerReminderNotificationsEnabled);
    object.insert(QStringLiteral("budgetWarningNotificationsEnabled"), budgetWarningNotificationsEnabled);
    object.insert(QStringLiteral("focusSignalEnabled"), focusSignalEnabled);
    object.insert(QStringLiteral("autoDecideEveningOnOpen"), autoDecideEveningOnOpen);
    // Left out when unset, so that no answer is not read back as false.
    if (isStudent)
        object.insert(QStringLiteral("isStudent"), *isStudent);
    object.insert(QStringLiteral("assistantPosture"), toRaw(assistantPosture));
    return json::serialize(object);
}

// Onboarding, wake time and chronotype are mandatory: a `DecodingError` on one of them leaves this
// function, and `load` then turns to the legacy keys. The remaining members go through
// `readOptional` and keep their defaults on failure.
UserPreferences UserPreferences::fromJson(const QByteArray& data)
{
    const json::ObjectReader reader = json::ObjectReader::of(json::parse(data));
    UserPreferences preferences;
    preferences.hasCompletedOnboarding = reader.decodeBool(QStringLiteral("hasCompletedOnboarding"));
    // A wake hour too large for an `int` therefore rejects the whole blob, while the same fault in
    // `bedTime` below only loses the bed time.
    preferences.wakeTime = timeOfDayFromJson(reader.required(QStringLiteral("wakeTime")), QStringLiteral("wakeTime"));
    preferences.chronotype = reader.decodeEnum<Chronotype>(QStringLiteral("chronotype"));

    // Decoding happens before the assignment, so a value that throws leaves `field` untouched.
    const auto readBool = [&reader](const char* key, bool& field) {
        readOptional(reader, QString::fromLatin1(key), [&field](const QJsonValue& value, const QString& path) {
            field = json::toBool(value, path);
        });
    };
    readOptional(reader, QStringLiteral("bedTime"), [&](const QJsonValue& value, const QString& path) {
        preferences.bedTime = timeOfDayFromJson(value, path);
    });
    readBool("chronotypeManuallyOverridden", preferences.chronotypeManuallyOverridden);
    readBool("weekendSchedulingEnabled", preferences.weekendSchedulingEnabled);
    readOptional(reader, QStringLiteral("selectedCalendarIDs"), [&](const QJsonValue& value, const QString& path) {
        preferences.selectedCalendarIDs = json::toStringList(value, path);
    });
    readOptional(reader, QStringLiteral("justReminderListIDs"), [&](const QJsonValue& value, const QString& path) {
        const QStringList ids = json::toStringList(value, path);
        preferences.justReminderListIDs = std::set<QString>(ids.begin(), ids.end());
    });
    readOptional(reader, QStringLiteral("hiddenTasksPageListIDs"), [&](const QJsonValue& value, const QString& path) {
        const QStringList ids = json::toStringList(value, path);
        preferences.hiddenTasksPageListIDs = std::set<QString>(ids.begin(), ids.end());
    });
    readOptional(reader, QStringLiteral("listColorOverrides"), [&](const QJsonValue& value, const QString& path) {
        const QJsonObject object = json::toObject(value, path);
        // Filled locally and moved in only after each entry has decoded; one bad color keeps the
        // default map.
        std::map<QString, QString> overrides;
        for (auto it = object.begin(); it != object.end(); ++it)
            overrides.emplace(it.key(), json::toString(it.value(), path + QLatin1Char('.') + it.key()));
        preferences.listColorOverrides = std::move(overrides);
    });
    readOptional(reader, QStringLiteral("recurringCommitmentIDs"), [&](const QJsonValue& value, const QString& path) {
        const QJsonArray array = json::toArray(value, path);
        // The same all-or-nothing rule applies here: a malformed UUID leaves the default list, and
        // its index goes into the error path.
        std::vector<QUuid> ids;
        for (qsizetype i = 0; i < array.size(); ++i)
            ids.push_back(json::toUuid(array.at(i), QStringLiteral("%1[%2]").arg(path).arg(i)));
        preferences.recurringCommitmentIDs = std::move(ids);
    });
    readOptional(reader, QStringLiteral("planningReminderTime"), [&](const QJsonValue& value, const QString& path) {
        preferences.planningReminderTime = timeOfDayFromJson(value, path);
    });
    readBool("focusSignalEnabled", preferences.focusSignalEnabled);
    readBool("autoDecideEveningOnOpen", preferences.autoDecideEveningOnOpen);
    readOptional(reader, QStringLiteral("isStudent"), [&](const QJsonValue& value, const QString& path) {
        preferences.isStudent = json::toBool(value, path);
    });
    readOptional(reader, QStringLiteral("assistantPosture"), [&](const QJsonValue& value, const QString& path) {
        // Text that names no known posture becomes `suggest` here instead of counting as an error.
        preferences.assistantPosture = fromRaw<AssistantPosture>(json::toString(value, path)).value_or(AssistantPosture::suggest);
    });

    // The four notification switches fall back on the older single switch, never written again.
    bool legacySwitch = false;
    // Order matters from here on: the old switch is read, copied to the four new ones, and only
    // then do their own members override it. With the old switch true and only
    // `taskStartNotificationsEnabled` stored as false, the other three end up true.
    readBool("notificationsEnabled", legacySwitch);
    preferences.planningReminderEnabled = legacySwitch;
    preferences.taskStartNotificationsEnabled = legacySwitch;
    preferences.timerReminderNotificationsEnabled = legacySwitch;
    preferences.budgetWarningNotificationsEnabled = legacySwitch;
    readBool("planningReminderEnabled", preferences.planningReminderEnabled);
    readBool("taskStartNotificationsEnabled", preferences.taskStartNotificationsEnabled);
    readBool("timerReminderNotificationsEnabled", preferences.timerReminderNotificationsEnabled);
    readBool("budgetWarningNotificationsEnabled", preferences.budgetWarningNotificationsEnabled);
    return preferences;
}

// Does not write to the store, so falling back to the legacy keys repeats on each load until a
// save stores a readable blob.
UserPreferences UserPreferences::load(const platform::DefaultsStore& store)
{
    const QString blobKey = QString::fromLatin1(kBlobKey);
    if (const std::optional<QByteArray> blob = store.data(blobKey)) {
        try {
            UserPreferences preferences = fromJson(*blob);
            // Kept inside the `try`, next to the decoding, so preferences are returned only after
            // both steps have run.
            applyMirroredKeys(preferences, store);
            return preferences;
        } catch (const json::DecodingError& error) {
            // The blob stays in the store until the next save replaces it.
            userPreferencesLog().error("load: undecodable, using the legacy keys key=%{public}s reason=%{public}s", blobKey,
                           error.description());
        }
    }
    return loadLegacy(store);
}

// Writes the blob first and then the separate keys, which are written even if encoding fails.
// Mirrored keys must be kept current here, because on the next load they override the blob.
void UserPreferences::save(platform::DefaultsStore& store) const
{
    try {
        store.setData(QString::fromLatin1(kBlobKey), toJson());
    } catch (const json::EncodingError& error) {
        userPreferencesLog().error("save: cannot encode, the previous blob stays reason=%{public}s", error.description());
    }

    store.setBool(keys::onboardingComplete, hasCompletedOnboarding);
    store.setString(keys::chronotype, toRaw(chronotype));
    // The separate keys carry the hour only; the wake minute survives just in the blob.
    store.setInteger(keys::awakeStartHour, wakeTime.hour.value_or(8));
    // Stored past midnight, such as 25 for bed at 1 after waking at 8; `loadLegacy` takes it
    // modulo 24.
    store.setInteger(keys::awakeEndHour, effectiveBedHour());
    store.set(keys::selectedCalendarIDs, variantList(selectedCalendarIDs));
    store.set(keys::justReminderListIDs, variantList(sortedList(justReminderListIDs)));
    store.set(keys::hiddenTasksPageListIDs, variantList(sortedList(hiddenTasksPageListIDs)));
    QVariantMap colors;
    for (const auto& [list, swatch] : listColorOverrides)
        colors.insert(list, swatch);
    store.set(keys::listColorOverrides, colors);
    store.setBool(keys::weekendSchedulingEnabled, weekendSchedulingEnabled);
    store.setBool(keys::planningReminderEnabled, planningReminderEnabled);
    store.setInteger(keys::planningReminderTimeHour, planningReminderTime.hour.value_or(20));
    store.setInteger(keys::planningReminderTimeMinute, planningReminderTime.minute.value_or(30));
    store.setBool(keys::taskStartEnabled, taskStartNotificationsEnabled);
    store.setBool(keys::timerReminderEnabled, timerReminderNotificationsEnabled);
    store.setBool(keys::budgetWarningEnabled, budgetWarningNotificationsEnabled);
    store.setBool(keys::focusSignalEnabled, focusSignalEnabled);
    store.setBool(keys::autoDecideEveningOnOpen, autoDecideEveningOnOpen);
    store.setString(keys::assistantPosture, toRaw(assistantPosture));
    // An unset answer must delete the key, since a leftover Boolean would be read as the answer on
    // the next load.
    if (isStudent)
        store.setBool(keys::isStudent, *isStudent);
    else
        store.remove(keys::isStudent);
}

// Hands these preferences, together with the caller's work-day end, time, calendar and store, to
// the snapshot's own factory; nothing is computed or changed here.
SchedulingPreferencesSnapshot UserPreferences::schedulingSnapshot(double endOfWorkHour, platform::Date now,
                                                                  const platform::Calendar& calendar,
                                                                  const platform::DefaultsStore& store) const
{
    return SchedulingPreferencesSnapshot::make(*this, endOfWorkHour, now, calendar, store);
}

}  // namespace mirn
