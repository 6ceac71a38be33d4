/*
 * Decides which minutes of a day are open for a given date, and reads, writes and edits the
 * seven-day pattern behind that answer. The week in force comes from load, which tries a stored
 * array, then the built-in week, then one built from the waking hours it is given; only save
 * writes anything back. Weekend questions go through weekendWeekdays, so the same week can give
 * different answers under calendars with different weekends. A closed day is not an empty entry:
 * it keeps its window with a gap over it.
 */
#include "model/WeeklyAvailability.h"

#include "platform/Json.h"
#include "platform/Logger.h"

#include <QJsonArray>
#include <algorithm>

namespace mirn {

namespace json = platform::json;

namespace {

const platform::Logger& weeklyAvailabilityLog()
{
    static const platform::Logger instance(QStringLiteral("Availability"));
    return instance;
}

}  // namespace

WeeklyAvailability WeeklyAvailability::defaultWeek()
{
    // The fields are start, end, edge and gaps, in minutes from midnight: 1140 is 19 × 60, or
    // 19:00. Weekend days get no lunch gap.
    const DayAvailability weekend{600, 1080, 960, {}};
    const DayAvailability weekday{540, 1140, 1020, {AvailabilityGap{720, 780}}};
    return WeeklyAvailability{{weekend, weekday, weekday, weekday, weekday, weekday, weekend}};
}

int WeeklyAvailability::index(int weekday)
{
    // The remainder in C++ keeps the sign of the dividend, so 7 is added and the remainder taken
    // again. Weekday 0 gives -1, then 6 (Saturday), and weekday 8 wraps to 0 (Sunday), so the
    // result is a valid index for out-of-range numbers too.
    return ((weekday - 1) % 7 + 7) % 7;
}

DayAvailability WeeklyAvailability::day(platform::Date date, const AvailabilityExceptions& exceptions,
                                        const platform::Calendar& calendar) const
{
    // Most weeks hold no exception: no need to name the day then.
    if (!exceptions.days.empty()) {
        // An exception replaces the weekday's entry as a whole; its gaps and edge are not merged
        // with the usual ones.
        const auto found = exceptions.days.find(calendar.dayKey(date));
        if (found != exceptions.days.end())
            return found->second;
    }
    return days[static_cast<std::size_t>(index(calendar.weekday(date)))];
}

std::optional<WeeklyAvailability> WeeklyAvailability::loadStored(const platform::DefaultsStore& store)
{
    const QString key = QString::fromLatin1(kDefaultsKey);
    const std::optional<QByteArray> data = store.data(key);
    if (!data)
        return std::nullopt;
    try {
        // Out-of-range minutes do not cost the user the stored week: the decoder reports them
        // through this flag, and the adjusted week is still returned.
        bool bounded = false;
        WeeklyAvailability week = fromJson(json::parse(*data), {}, &bounded);
        if (bounded)
            weeklyAvailabilityLog().error("loadStored: minutes outside the day range were bounded key=%{public}s", key);
        return week;
    } catch (const json::DecodingError& error) {
        // Reported to the caller as if nothing were stored, so load moves on to its fallbacks. The
        // stored bytes are left as they are.
        weeklyAvailabilityLog().error("loadStored: undecodable, using the default key=%{public}s reason=%{public}s", key, error.description());
        return std::nullopt;
    }
}

bool WeeklyAvailability::save(platform::DefaultsStore& store) const
{
    try {
        // The serialized bytes are an argument, so they are complete before setData runs; an
        // encoding error therefore leaves the previously stored week in place.
        store.setData(QString::fromLatin1(kDefaultsKey), json::serialize(toJson()));
        return true;
    } catch (const json::EncodingError& error) {
        weeklyAvailabilityLog().error("save: cannot encode the week reason=%{public}s", error.description());
        return false;
    }
}

bool WeeklyAvailability::hasStoredPreferences(const platform::DefaultsStore& store)
{
    // Presence counts here, not value: a stored false is still a sign of earlier use. One of the
    // three keys is enough.
    return store.object(QStringLiteral("mirn.userPreferences")).has_value()
        || store.object(QStringLiteral("mirn.awakeStartHour")).has_value()
        || store.object(QStringLiteral("mirn.onboardingComplete")).has_value();
}

bool WeeklyAvailability::storedWeekendSchedulingEnabled(const platform::DefaultsStore& store)
{
    const QString key = QStringLiteral("weekendSchedulingEnabled");
    if (!store.object(key))
        return true;
    return store.boolean(key);
}

WeeklyAvailability WeeklyAvailability::load(qint64 wakeMinute, qint64 bedMinute, qint64 edgeMinute,
                                            const platform::Calendar& calendar, const platform::DefaultsStore& store)
{
    // A stored week wins outright, and the three minute arguments are then ignored. They are
    // ignored for the default week as well.
    if (auto stored = loadStored(store))
        return *stored;
    if (!hasStoredPreferences(store))
        return defaultWeek();

    // The hours come from stored preferences; keep them inside the range the grid and planners handle.
    wakeMinute = boundedDayMinute(wakeMinute);
    bedMinute = boundedDayMinute(bedMinute);
    edgeMinute = boundedDayMinute(edgeMinute);
    // Keeps the window from running backwards: bounded values of 600 and 540 give a day of zero
    // length at 600.
    const qint64 end = std::max(wakeMinute, bedMinute);
    const std::set<int> weekend = weekendWeekdays(calendar);
    const bool weekendOpen = storedWeekendSchedulingEnabled(store);
    WeeklyAvailability week;
    for (int weekday = 1; weekday <= 7; ++weekday) {
        DayAvailability& day = week.days[static_cast<std::size_t>(index(weekday))];
        // A closed weekend day keeps its window under a gap of equal length, so the hours are
        // still there if it is reopened. It has no edge.
        if (weekend.contains(weekday) && !weekendOpen)
            day = DayAvailability{wakeMinute, end, std::nullopt, {AvailabilityGap{wakeMinute, end}}};
        else
            day = DayAvailability{wakeMinute, end, edgeMinute, {}};
    }
    return week;
}

WeeklyAvailability WeeklyAvailability::settingWeekendOpen(bool open, const platform::Calendar& calendar) const
{
    const std::set<int> weekend = weekendWeekdays(calendar);
    // Points into this week, not into the copy changed below, so the template stays the same while
    // weekend days are rewritten.
    const DayAvailability* weekdayTemplate = nullptr;
    for (int i = 0; i < 7 && !weekdayTemplate; ++i) {
        const DayAvailability& candidate = days[static_cast<std::size_t>(i)];
        if (!weekend.contains(i + 1) && !candidate.isClosed())
            weekdayTemplate = &candidate;
    }

    WeeklyAvailability result = *this;
    for (int weekday : weekend) {
        DayAvailability& day = result.days[static_cast<std::size_t>(index(weekday))];
        if (open) {
            if (!day.isClosed())
                continue;
            // With no open weekday to copy, the day supplies its own window. The new value is
            // built in full before it is assigned, so reading from the day being replaced is fine.
            // Gaps are not copied, so a weekday's lunch break does not carry over.
            const DayAvailability& source = weekdayTemplate ? *weekdayTemplate : day;
            day = DayAvailability{source.startMinute, std::max(source.startMinute, source.endMinute), source.edgeMinute, {}};
        } else {
            day = DayAvailability::closed(day.startMinute, day.endMinute);
        }
    }
    return result;
}

bool WeeklyAvailability::hasWeekendHours(const platform::Calendar& calendar) const
{
    for (int weekday : weekendWeekdays(calendar)) {
        if (!days[static_cast<std::size_t>(index(weekday))].isClosed())
            return true;
    }
    return false;
}

double WeeklyAvailability::endOfWorkHour(const platform::Calendar& calendar) const
{
    const std::set<int> weekend = weekendWeekdays(calendar);
    std::vector<int> order;
    for (int weekday = 1; weekday <= 7; ++weekday) {
        if (!weekend.contains(weekday))
            order.push_back(weekday);
    }
    // The set iterates in ascending order, so with a Saturday and Sunday weekend the days are
    // tried as 2, 3, 4, 5, 6, 1, 7.
    order.insert(order.end(), weekend.begin(), weekend.end());
    for (int weekday : order) {
        const DayAvailability& day = days[static_cast<std::size_t>(index(weekday))];
        // Fractions are kept: an edge of 1050 minutes gives 17.5.
        if (day.edgeMinute && !day.isClosed())
            return static_cast<double>(*day.edgeMinute) / 60.0;
    }
    return 0.0;
}

QJsonArray WeeklyAvailability::toJson() const
{
    QJsonArray array;
    for (const DayAvailability& day : days)
        array.append(day.toJson());
    return array;
}

WeeklyAvailability WeeklyAvailability::fromJson(const QJsonValue& value, const QString& codingPath, bool* bounded)
{
    const QJsonArray array = json::toArray(value, codingPath);
    // Checked before the loop, which reads exactly seven elements by position.
    if (array.size() != 7)
        throw json::DecodingError(codingPath, QStringLiteral("availability must hold seven days"));
    WeeklyAvailability week;
    // The index goes into the path so that a decoding error can name the day, such as "[2]" under
    // an empty path. All seven days share the one flag.
    for (qsizetype i = 0; i < 7; ++i)
        week.days[static_cast<std::size_t>(i)] =
            DayAvailability::fromJson(array.at(i), QStringLiteral("%1[%2]").arg(codingPath).arg(i), bounded);
    return week;
}

std::set<int> weekendWeekdays(const platform::Calendar& calendar)
{
    // Any seven consecutive days hold each weekday once, so the week looked at does not matter.
    const platform::Date start = calendar.startOfDay(platform::Date(0.0));
    std::set<int> weekend;
    for (int offset = 0; offset < 7; ++offset) {
        // Steps by calendar days rather than fixed 24-hour spans, so a clock change cannot skip or
        // repeat a weekday.
        const platform::Date date = calendar.addingDays(offset, start);
        if (calendar.isDateInWeekend(date))
            weekend.insert(calendar.weekday(date));
    }
    return weekend;
}

}  // namespace mirn
