#include "platform/Calendar.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>

namespace mirn::platform {

// A zone as the conversions read it. Asking a QTimeZone for an offset walks its rules each time, and the
// planners convert moments by the hundred thousand: each thread keeps the last few stretches of
// constant offset it has read, told apart by the serial of their zone.
struct ZoneRules {
    QTimeZone zone;
    std::uint64_t serial = 0;
};

namespace {

constexpr qint64 kSecondsPerDay = 86400;
// Moments further than this from 1970 (about three million years) are clamped, and years beyond a
// million refused, so every integer conversion below stays defined.
constexpr double kSecondsLimit = 1.0e14;
constexpr qint64 kYearLimit = 1000000;

qint64 floorDiv(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

qint64 floorMod(qint64 a, qint64 b)
{
    return a - floorDiv(a, b) * b;
}

double clampedSeconds(double seconds)
{
    if (std::isnan(seconds))
        return 0.0;
    return std::clamp(seconds, -kSecondsLimit, kSecondsLimit);
}

// Days since 1970-01-01 of a proleptic Gregorian date with astronomical years (year 0 exists).
qint64 daysFromCivil(qint64 year, int month, int day)
{
    year -= month <= 2 ? 1 : 0;
    const qint64 era = floorDiv(year, 400);
    const qint64 yearOfEra = year - era * 400;
    const qint64 dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

struct Civil {
    qint64 year;
    int month;
    int day;
};

Civil civilFromDays(qint64 days)
{
    days += 719468;
    const qint64 era = floorDiv(days, 146097);
    const qint64 dayOfEra = days - era * 146097;
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 shiftedMonth = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    const int month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

int daysInMonth(qint64 year, int month)
{
    const qint64 first = daysFromCivil(year, month, 1);
    const qint64 next = month == 12 ? daysFromCivil(year + 1, 1, 1) : daysFromCivil(year, month + 1, 1);
    return static_cast<int>(next - first);
}

// 1970-01-01 was a Thursday (5).
int weekdayOfDay(qint64 day)
{
    return static_cast<int>(floorMod(day + 4, 7)) + 1;
}

// Days from the week's first day to the given weekday.
int daysIntoWeek(int weekday, int firstWeekday)
{
    return (weekday - firstWeekday + 7) % 7;
}

// Calendars of the same zone id share one entry, as QTimeZone's own equality has it. Kept for the life
// of the process: a program meets few zones.
std::shared_ptr<const ZoneRules> zoneRules(const QTimeZone& zone)
{
    // Calendars are made by the ten thousand for one zone (each due date read makes one): the last
    // zone of the thread answers without the lock and the search.
    thread_local QTimeZone lastZone;
    thread_local std::shared_ptr<const ZoneRules> lastRules;
    if (lastRules && zone == lastZone)
        return lastRules;
    static std::mutex mutex;
    static auto* const known = new std::map<QByteArray, std::shared_ptr<const ZoneRules>>();
    static std::uint64_t lastSerial = 0;
    const QByteArray id = zone.id();
    std::lock_guard lock(mutex);
    std::shared_ptr<const ZoneRules>& entry = (*known)[id];
    if (!entry)
        entry = std::make_shared<const ZoneRules>(ZoneRules{zone, ++lastSerial});
    lastZone = zone;
    lastRules = entry;
    return entry;
}

// Whole seconds since 1970 over which a zone keeps one offset: [from, until).
struct OffsetSpan {
    std::uint64_t serial = 0;  // 0: empty
    qint64 from = 0;
    qint64 until = 0;
    int offset = 0;
};

// Beyond every moment a conversion asks about (see kSecondsLimit) and still a valid QDateTime.
constexpr qint64 kSpanLimit = 200'000'000'000'000;

QDateTime utcAt(qint64 second)
{
    return QDateTime::fromMSecsSinceEpoch(second * 1000, Qt::UTC);
}

qint64 ceilSeconds(const QDateTime& moment)
{
    const qint64 msecs = moment.toMSecsSinceEpoch();
    return floorDiv(msecs, 1000) + (floorMod(msecs, 1000) != 0 ? 1 : 0);
}

// The offset at the second and the stretch around it that shares it: from the zone's transitions,
// checked at both ends; just the second itself when the zone cannot say.
OffsetSpan offsetSpan(const ZoneRules& rules, qint64 second)
{
    const QTimeZone& zone = rules.zone;
    OffsetSpan span{rules.serial, second, second + 1, zone.offsetFromUtc(utcAt(second))};
    if (!zone.hasTransitions()) {
        // UTC, a fixed offset or an invalid zone: one offset for ever.
        if (!zone.hasDaylightTime()) {
            span.from = -kSpanLimit;
            span.until = kSpanLimit;
        }
        return span;
    }
    const QTimeZone::OffsetData next = zone.nextTransition(utcAt(second));
    const QTimeZone::OffsetData previous = zone.previousTransition(utcAt(second + 1));
    const qint64 from = previous.atUtc.isValid() ? std::max(-kSpanLimit, ceilSeconds(previous.atUtc)) : -kSpanLimit;
    const qint64 until = next.atUtc.isValid() ? std::min(kSpanLimit, ceilSeconds(next.atUtc)) : kSpanLimit;
    if (from <= second && second < until && zone.offsetFromUtc(utcAt(from)) == span.offset &&
        zone.offsetFromUtc(utcAt(until - 1)) == span.offset) {
        span.from = from;
        span.until = until;
    }
    return span;
}

struct OffsetMemo {
    std::array<OffsetSpan, 8> spans{};
    std::size_t next = 0;
    std::size_t last = 0;  // the span the last lookup found: most lookups fall in it again
};

// The stretch of constant offset that holds the second, from this thread's memo or read from the zone.
const OffsetSpan& spanAt(const ZoneRules& rules, qint64 second)
{
    thread_local OffsetMemo memo;
    const auto holds = [&](const OffsetSpan& span) {
        return span.serial == rules.serial && second >= span.from && second < span.until;
    };
    if (holds(memo.spans[memo.last]))
        return memo.spans[memo.last];
    for (std::size_t k = 0; k < memo.spans.size(); ++k) {
        if (holds(memo.spans[k])) {
            memo.last = k;
            return memo.spans[k];
        }
    }
    memo.last = memo.next;
    memo.spans[memo.next] = offsetSpan(rules, second);
    memo.next = (memo.next + 1) % memo.spans.size();
    return memo.spans[memo.last];
}

// std::floor to a whole second, without the library call: every moment converted is within kSecondsLimit.
qint64 floorSecond(double seconds)
{
    const auto truncated = static_cast<qint64>(seconds);
    return static_cast<double>(truncated) > seconds ? truncated - 1 : truncated;
}

int offsetAt(const ZoneRules& rules, double unixSeconds)
{
    return spanAt(rules, floorSecond(unixSeconds)).offset;
}

// A moment as wall-clock time: the local day (days since 1970-01-01) and the seconds into it.
struct Wall {
    qint64 day;
    double second;
};

Wall wallTime(const ZoneRules& zone, Date date)
{
    const double sinceEpoch = clampedSeconds(date.timeIntervalSince1970());
    const double local = sinceEpoch + offsetAt(zone, sinceEpoch);
    const double whole = std::floor(local);
    const auto wholeSeconds = static_cast<qint64>(whole);
    return {floorDiv(wholeSeconds, kSecondsPerDay),
            static_cast<double>(floorMod(wholeSeconds, kSecondsPerDay)) + (local - whole)};
}

enum class Gap {
    FirstMomentAfter,  // the first existing moment after the gap: 02:30 -> 03:00
    ShiftForward,      // read with the offset in force before the gap: 02:30 -> 03:30
};

// The moment a wall-clock time names. A time that occurs twice gives the first occurrence.
Date resolve(const ZoneRules& zone, qint64 day, double secondOfDay, Gap gap)
{
    const double local = static_cast<double>(day * kSecondsPerDay) + secondOfDay;
    {
        // Far from any change of offset (a day and a second either side), the wall time names exactly one
        // moment: the search below would find only that one.
        const qint64 second = floorSecond(local);
        const OffsetSpan& span = spanAt(zone, second);
        if (span.from <= second - kSecondsPerDay - 1 && second + kSecondsPerDay + 2 <= span.until
            && std::abs(span.offset) < kSecondsPerDay)
            return Date::fromTimeIntervalSince1970(local - span.offset);
    }
    const int nearby[3] = {offsetAt(zone, local - kSecondsPerDay), offsetAt(zone, local),
                           offsetAt(zone, local + kSecondsPerDay)};

    std::optional<double> earliest;
    for (int offset : nearby) {
        const double candidate = local - offset;
        if (offsetAt(zone, candidate) == offset && (!earliest || candidate < *earliest))
            earliest = candidate;
    }
    if (earliest)
        return Date::fromTimeIntervalSince1970(*earliest);

    // In a gap: find the transition, the first instant whose wall time lies past `local`.
    const int lowOffset = *std::min_element(std::begin(nearby), std::end(nearby));
    const int highOffset = *std::max_element(std::begin(nearby), std::end(nearby));
    auto before = static_cast<qint64>(std::floor(local - highOffset));
    auto after = static_cast<qint64>(std::ceil(local - lowOffset));
    const auto isPast = [&](qint64 t) {
        return static_cast<double>(t + offsetAt(zone, static_cast<double>(t))) > local;
    };
    if (lowOffset == highOffset || isPast(before) || !isPast(after))
        return Date::fromTimeIntervalSince1970(local - offsetAt(zone, local));
    while (after - before > 1) {
        const qint64 middle = before + (after - before) / 2;
        (isPast(middle) ? after : before) = middle;
    }
    if (gap == Gap::FirstMomentAfter)
        return Date::fromTimeIntervalSince1970(static_cast<double>(after));
    return Date::fromTimeIntervalSince1970(local - offsetAt(zone, static_cast<double>(after - 1)));
}

// The starts of the days asked for, kept per thread: planners ask for the starts of the same few days
// hundreds of thousands of times. A slot per day of a run of 16, so a fortnight's days never evict
// one another.
struct MidnightMemo {
    std::uint64_t serial = 0;  // 0: empty
    qint64 day = 0;
    Date start;
};

Date resolveMidnight(const ZoneRules& zone, qint64 day)
{
    thread_local std::array<MidnightMemo, 16> memo{};
    MidnightMemo& slot = memo[static_cast<std::size_t>(floorMod(day, qint64(memo.size())))];
    if (slot.serial != zone.serial || slot.day != day)
        slot = {zone.serial, day, resolve(zone, day, 0.0, Gap::FirstMomentAfter)};
    return slot.start;
}

}  // namespace

Calendar::Calendar() : Calendar(QTimeZone::systemTimeZone()) {}

Calendar::Calendar(QTimeZone timeZone, int firstWeekday, int minimumDaysInFirstWeek)
    : timeZone_(std::move(timeZone)),
      rules_(zoneRules(timeZone_)),
      firstWeekday_(normalizedWeekday(firstWeekday)),
      minimumDaysInFirstWeek_(std::clamp(minimumDaysInFirstWeek, 1, 7))
{
}

void Calendar::setTimeZone(const QTimeZone& timeZone)
{
    timeZone_ = timeZone;
    rules_ = zoneRules(timeZone_);
}

Calendar Calendar::current()
{
    // Asking the system for its zone and week reads files each time, and planners ask many times a
    // second: the answer is kept for a second, or until TZ changes (which takes effect at once).
    static std::mutex mutex;
    static std::optional<Calendar> cached;
    static std::chrono::steady_clock::time_point checkedAt;
    static QByteArray checkedTZ;
    const QByteArray tz = qgetenv("TZ");
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex);
    if (cached && tz == checkedTZ && now - checkedAt < std::chrono::seconds(1))
        return *cached;

    // Qt numbers weekdays from Monday = 1 to Sunday = 7.
    const int firstWeekday = static_cast<int>(QLocale::system().firstDayOfWeek()) % 7 + 1;
    const QByteArray zoneId = QTimeZone::systemTimeZoneId();
    // Building a zone reads its rules; keep the last one while the system zone stays the same.
    static QByteArray cachedZoneId;
    static QTimeZone cachedZone;
    if (!cachedZone.isValid() || cachedZoneId != zoneId) {
        cachedZone = QTimeZone::systemTimeZone();
        cachedZoneId = zoneId;
    }
    cached = Calendar(cachedZone, firstWeekday);
    checkedAt = now;
    checkedTZ = tz;
    return *cached;
}

Date Calendar::startOfDay(Date date) const
{
    return resolveMidnight(*rules_, wallTime(*rules_, date).day);
}

Date Calendar::startOfWeek(Date date) const
{
    const qint64 day = wallTime(*rules_, date).day;
    return resolveMidnight(*rules_, day - daysIntoWeek(weekdayOfDay(day), firstWeekday_));
}

bool Calendar::isSameDay(Date a, Date b) const
{
    return wallTime(*rules_, a).day == wallTime(*rules_, b).day;
}

bool Calendar::isDateInWeekend(Date date) const
{
    const int day = weekday(date);
    return day == 1 || day == 7;
}

int Calendar::weekday(Date date) const
{
    return weekdayOfDay(wallTime(*rules_, date).day);
}

qint64 Calendar::weekOneStart(qint64 year) const
{
    const qint64 january1 = daysFromCivil(year, 1, 1);
    const int lead = daysIntoWeek(weekdayOfDay(january1), firstWeekday_);
    // The week holding January 1 has 7 - lead days of the year; too few and week 1 is the next one.
    return january1 - lead + (7 - lead < minimumDaysInFirstWeek_ ? 7 : 0);
}

DateComponents Calendar::components(Date date) const
{
    const Wall wall = wallTime(*rules_, date);
    const Civil civil = civilFromDays(wall.day);
    const auto second = static_cast<int>(wall.second);

    qint64 weekYear = civil.year;
    qint64 weekStart = weekOneStart(weekYear);
    if (wall.day < weekStart) {
        weekStart = weekOneStart(--weekYear);
    } else if (const qint64 nextStart = weekOneStart(weekYear + 1); wall.day >= nextStart) {
        ++weekYear;
        weekStart = nextStart;
    }

    DateComponents result;
    result.year = static_cast<int>(civil.year);
    result.month = civil.month;
    result.day = civil.day;
    result.hour = second / 3600;
    result.minute = second / 60 % 60;
    result.second = second % 60;
    result.weekday = weekdayOfDay(wall.day);
    result.weekOfYear = static_cast<int>((wall.day - weekStart) / 7 + 1);
    result.yearForWeekOfYear = static_cast<int>(weekYear);
    return result;
}

std::optional<Date> Calendar::date(const DateComponents& components) const
{
    qint64 day = 0;
    if (components.yearForWeekOfYear && !components.year && !components.month && !components.day) {
        const int weekday = components.weekday.value_or(firstWeekday_);
        const qint64 weekYear = *components.yearForWeekOfYear;
        if (weekday < 1 || weekday > 7 || std::abs(weekYear) > kYearLimit)
            return std::nullopt;
        day = weekOneStart(weekYear) + 7 * (static_cast<qint64>(components.weekOfYear.value_or(1)) - 1)
            + daysIntoWeek(weekday, firstWeekday_);
    } else {
        const qint64 monthIndex = static_cast<qint64>(components.month.value_or(1)) - 1;
        const qint64 year = components.year.value_or(1) + floorDiv(monthIndex, 12);
        if (std::abs(year) > kYearLimit)
            return std::nullopt;
        const int month = static_cast<int>(floorMod(monthIndex, 12)) + 1;
        day = daysFromCivil(year, month, 1) + static_cast<qint64>(components.day.value_or(1)) - 1;
    }

    const qint64 seconds = static_cast<qint64>(components.hour.value_or(0)) * 3600
        + static_cast<qint64>(components.minute.value_or(0)) * 60 + components.second.value_or(0);
    day += floorDiv(seconds, kSecondsPerDay);
    if (std::abs(static_cast<double>(day) * kSecondsPerDay) > kSecondsLimit)
        return std::nullopt;
    return resolve(*rules_, day, static_cast<double>(floorMod(seconds, kSecondsPerDay)), Gap::ShiftForward);
}

std::optional<Date> Calendar::dateBySettingTime(int hour, int minute, int second, Date date) const
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    return resolve(*rules_, wallTime(*rules_, date).day, hour * 3600.0 + minute * 60.0 + second,
                   Gap::FirstMomentAfter);
}

Date Calendar::addingDays(int days, Date date) const
{
    if (days == 0)
        return date;
    const Wall wall = wallTime(*rules_, date);
    return resolve(*rules_, wall.day + days, wall.second, Gap::ShiftForward);
}

Date Calendar::addingMonths(int months, Date date) const
{
    if (months == 0)
        return date;
    const Wall wall = wallTime(*rules_, date);
    const Civil civil = civilFromDays(wall.day);
    const qint64 monthIndex = civil.year * 12 + (civil.month - 1) + months;
    const qint64 year = floorDiv(monthIndex, 12);
    const int month = static_cast<int>(floorMod(monthIndex, 12)) + 1;
    const int day = std::min(civil.day, daysInMonth(year, month));
    return resolve(*rules_, daysFromCivil(year, month, day), wall.second, Gap::ShiftForward);
}

int Calendar::daysBetween(Date a, Date b) const
{
    return static_cast<int>(wallTime(*rules_, b).day - wallTime(*rules_, a).day);
}

QString Calendar::dayKey(Date date) const
{
    const Civil civil = civilFromDays(wallTime(*rules_, date).day);
    const int year = static_cast<int>(civil.year);
    if (year >= 0 && year <= 9999 && civil.month >= 1 && civil.month <= 12 && civil.day >= 1 && civil.day <= 31) {
        // Written by hand: days are named many times over in one composition.
        const char16_t text[10] = {char16_t(u'0' + year / 1000),       char16_t(u'0' + year / 100 % 10),
                                   char16_t(u'0' + year / 10 % 10),    char16_t(u'0' + year % 10),
                                   u'-',
                                   char16_t(u'0' + civil.month / 10),  char16_t(u'0' + civil.month % 10),
                                   u'-',
                                   char16_t(u'0' + civil.day / 10),    char16_t(u'0' + civil.day % 10)};
        return QString(reinterpret_cast<const QChar*>(text), 10);
    }
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, civil.month, civil.day);
    return QString::fromLatin1(text);
}

std::optional<Date> Calendar::dateFromDayKey(const QString& key) const
{
    if (key.size() != 10 || key[4] != u'-' || key[7] != u'-')
        return std::nullopt;
    const auto number = [&key](int from, int length) -> std::optional<int> {
        int value = 0;
        for (int i = from; i < from + length; ++i) {
            const char16_t c = key[i].unicode();
            if (c < u'0' || c > u'9')
                return std::nullopt;
            value = value * 10 + (c - u'0');
        }
        return value;
    };
    const auto year = number(0, 4);
    const auto month = number(5, 2);
    const auto day = number(8, 2);
    if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1 || *day > daysInMonth(*year, *month))
        return std::nullopt;
    return resolveMidnight(*rules_, daysFromCivil(*year, *month, *day));
}

}  // namespace mirn::platform
