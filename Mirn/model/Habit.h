#pragma once

#include "model/PracticeDomain.h"
#include "model/PursuitCadence.h"
#include "platform/Calendar.h"
#include "platform/Date.h"
#include "platform/Json.h"
#include "platform/RawEnum.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace mirn {

// The span a practice's goal is counted over.
enum class HabitPeriod { weekly, monthly };

template <>
struct RawValues<HabitPeriod> {
    static constexpr std::pair<HabitPeriod, std::string_view> table[] = {
        {HabitPeriod::weekly, "weekly"},
        {HabitPeriod::monthly, "monthly"},
    };
};

// Spend `seconds` on the practice in each period.
struct HabitDurationGoal {
    double seconds = 0.0;
    HabitPeriod period = HabitPeriod::weekly;
    bool operator==(const HabitDurationGoal&) const = default;
};

// Do `count` sessions in each period.
struct HabitFrequencyGoal {
    qint64 count = 0;
    HabitPeriod period = HabitPeriod::weekly;
    bool operator==(const HabitFrequencyGoal&) const = default;
};

// What a practice aims at in each period: time spent, or a number of sessions.
struct HabitGoal {
    using Duration = HabitDurationGoal;
    using Frequency = HabitFrequencyGoal;

    std::variant<Duration, Frequency> value;

    static HabitGoal duration(double seconds, HabitPeriod period) { return HabitGoal{Duration{seconds, period}}; }
    static HabitGoal frequency(qint64 count, HabitPeriod period) { return HabitGoal{Frequency{count, period}}; }

    HabitPeriod period() const;

    bool operator==(const HabitGoal&) const = default;

    // {"duration": {"seconds": …, "period": …}} or {"frequency": {"count": …, "period": …}}.
    QJsonObject toJson() const;
    static HabitGoal fromJson(const QJsonValue& value, const QString& codingPath = {});
};

// A practice's icon; `custom` carries the name of a symbol.
struct HabitIcon {
    enum class Kind { reading, writing, walking, music, language, journaling, custom };

    Kind kind = Kind::custom;
    QString sfSymbol;  // only for custom

    static HabitIcon of(Kind kind) { return HabitIcon{kind, {}}; }
    static HabitIcon custom(QString sfSymbol) { return HabitIcon{Kind::custom, std::move(sfSymbol)}; }

    bool operator==(const HabitIcon& other) const
    {
        return kind == other.kind && (kind != Kind::custom || sfSymbol == other.sfSymbol);
    }

    // The icon a practice's name suggests; none when nothing matches.
    static std::optional<HabitIcon> suggested(const QString& name);

    // One key naming the case: {"reading": {}} … or {"custom": {"sfSymbol": …}}.
    QJsonObject toJson() const;
    static HabitIcon fromJson(const QJsonValue& value, const QString& codingPath = {});
};

// One logged session of a practice.
struct HabitSession {
    QUuid id;
    QUuid habitId;
    platform::Date startedAt;
    double duration = 0.0;  // seconds
    std::optional<QString> note;

    bool operator==(const HabitSession&) const = default;

    QJsonObject toJson(platform::json::DateEpoch epoch = platform::json::DateEpoch::referenceDate2001) const;
    static HabitSession fromJson(const QJsonValue& value, const QString& codingPath = {},
                                 platform::json::DateEpoch epoch = platform::json::DateEpoch::referenceDate2001);
};

// One practice: something the person returns to again and again.
struct Habit {
    QUuid id;
    QString name;
    HabitGoal goal;
    HabitIcon icon;
    PracticeDomain primaryDomain = PracticeDomain::attention;
    std::optional<PracticeDomain> secondaryDomain;
    platform::Date createdAt;
    std::vector<HabitSession> practiceLog;
    PursuitCadence cadence = PursuitCadence::fewTimesAWeek;
    bool isPaced = false;
    bool isArchived = false;

    bool operator==(const Habit&) const = default;

    // The sessions that began in the calendar week containing `date`, in log order.
    std::vector<HabitSession> sessionsInWeek(platform::Date date, const platform::Calendar& calendar) const;
    // The sessions that began in the week or month containing `date`, in log order; none when the
    // calendar cannot form the span.
    std::vector<HabitSession> sessionsInPeriod(HabitPeriod period, platform::Date date, const platform::Calendar& calendar) const;
    // How much of the goal is left in its period containing `date`: sessions or seconds, never below 0.
    double remainingInPeriod(platform::Date date, const platform::Calendar& calendar) const;

    // A name that reads as a one-off chore rather than a practice.
    static bool looksLikeChore(const QString& name);
    // A name that reads as schoolwork; asked only when it is no chore.
    static bool looksLikeSchoolwork(const QString& name);

    QJsonObject toJson(platform::json::DateEpoch epoch = platform::json::DateEpoch::referenceDate2001) const;
    static Habit fromJson(const QJsonValue& value, const QString& codingPath = {},
                          platform::json::DateEpoch epoch = platform::json::DateEpoch::referenceDate2001);
};

// The on-device model's area for one practice name.
struct PracticeModelAnswer {
    QString name;
    PracticeDomain domain = PracticeDomain::attention;

    bool operator==(const PracticeModelAnswer&) const = default;
};

// A practice identifier as UUID text (36 characters with hyphens, either letter case, no braces);
// none otherwise.
std::optional<QUuid> parseHabitUuid(const QString& text);

}  // namespace mirn
