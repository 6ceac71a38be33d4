/*
 * Converts practices, their goals, icons and logged sessions to and from JSON, and works out how
 * much of a goal is left in the current week or month. Reading goes from the outside in: a habit
 * decodes its goal, icon and each session in turn, passing down a coding path so that an error can
 * name the place where it arose. Goals and icons are coded as an object whose single known key
 * names the case. The progress methods build on one another: the remaining amount comes from the
 * sessions in a period, which come from a half-open span of dates. Dates must be read with the
 * same epoch they were written with.
 */
#include "model/Habit.h"

#include <QJsonArray>
#include <cmath>

namespace mirn {

namespace json = platform::json;

namespace {

// Enumerations coded as an object with exactly one key naming the case.
struct CaseKey {
    // The key that was found names the case, and `value` holds that case's own fields.
    QString key;
    QJsonValue value;
};

// Only the names in caseKeys are counted, so an unlisted extra key does no harm. {} counts 0 and
// {"reading": {}, "music": {}} counts 2; both throw.
CaseKey singleCaseKey(const QJsonValue& value, const QString& codingPath, std::initializer_list<const char*> caseKeys)
{
    const QJsonObject object = json::toObject(value, codingPath);
    std::optional<CaseKey> found;
    int count = 0;
    for (const char* name : caseKeys) {
        const QString key = QString::fromLatin1(name);
        if (!object.contains(key))
            continue;
        ++count;
        found = CaseKey{key, object.value(key)};
    }
    if (count != 1)
        throw json::DecodingError(codingPath, QStringLiteral("Invalid number of keys found, expected one."));
    // The count is exactly 1 here, so `found` has been set.
    return *found;
}

// Path "practiceLog" with index 2 gives "practiceLog[2]"; the index starts at 0.
QString elementPath(const QString& path, qsizetype index)
{
    return QStringLiteral("%1[%2]").arg(path).arg(index);
}

// Matches substrings, not whole words, and is case-sensitive: the caller lowers the text, and the
// phrases must be written in lower case.
bool containsAny(const QString& lowered, std::initializer_list<const char*> phrases)
{
    for (const char* phrase : phrases) {
        if (lowered.contains(QLatin1String(phrase)))
            return true;
    }
    return false;
}

// Half-open: `start` belongs to the span, `end` already belongs to the next one.
struct Span {
    platform::Date start;
    platform::Date end;
};

// A week always yields a span; a month yields none when the calendar cannot form its first moment.
std::optional<Span> periodSpan(HabitPeriod period, platform::Date date, const platform::Calendar& calendar)
{
    if (period == HabitPeriod::weekly) {
        const platform::Date start = calendar.startOfWeek(date);
        return Span{start, calendar.addingWeeks(1, start)};
    }
    const platform::DateComponents parts = calendar.components(date);
    // Only year and month are carried over, so the day and time of `date` have no influence on
    // where the month starts.
    platform::DateComponents monthStart;
    monthStart.year = parts.year;
    monthStart.month = parts.month;
    const std::optional<platform::Date> start = calendar.date(monthStart);
    if (!start)
        return std::nullopt;
    // The end is found by calendar arithmetic and not by adding a fixed number of seconds, as
    // months differ in length.
    return Span{*start, calendar.addingMonths(1, *start)};
}

}  // namespace

HabitPeriod HabitGoal::period() const
{
    // The generic lambda works because both kinds of goal have a `period` member; a further kind
    // would need one too.
    return std::visit([](const auto& goal) { return goal.period; }, value);
}

QJsonObject HabitGoal::toJson() const
{
    QJsonObject inner;
    QJsonObject object;
    if (const auto* duration = std::get_if<Duration>(&value)) {
        inner.insert(QStringLiteral("seconds"), json::fromDouble(duration->seconds));
        inner.insert(QStringLiteral("period"), toRaw(duration->period));
        object.insert(QStringLiteral("duration"), inner);
    } else {
        // Holds as long as the variant has just two alternatives; with a third, std::get would
        // throw here.
        const auto& frequency = std::get<Frequency>(value);
        inner.insert(QStringLiteral("count"), frequency.count);
        inner.insert(QStringLiteral("period"), toRaw(frequency.period));
        object.insert(QStringLiteral("frequency"), inner);
    }
    return object;
}

HabitGoal HabitGoal::fromJson(const QJsonValue& value, const QString& codingPath)
{
    const CaseKey found = singleCaseKey(value, codingPath, {"duration", "frequency"});
    // Extends the path by the case: "goal" and "duration" give "goal.duration". At the top level
    // the key stands alone, without a leading dot.
    const QString path = codingPath.isEmpty() ? found.key : codingPath + QLatin1Char('.') + found.key;
    const json::ObjectReader reader = json::ObjectReader::of(found.value, path);
    // Both cases carry a period, so it is read before they part.
    const HabitPeriod period = reader.decodeEnum<HabitPeriod>(QStringLiteral("period"));
    if (found.key == QLatin1String("duration"))
        return duration(reader.decodeDouble(QStringLiteral("seconds")), period);
    return frequency(reader.decodeInt(QStringLiteral("count")), period);
}

namespace {

// Shared by writing and reading. A new kind needs an entry here and its name in the list in
// HabitIcon::fromJson; without the latter, singleCaseKey does not count the key and refuses the
// icon.
const std::pair<HabitIcon::Kind, const char*> kIconKeys[] = {
    {HabitIcon::Kind::reading, "reading"},   {HabitIcon::Kind::writing, "writing"},
    {HabitIcon::Kind::walking, "walking"},   {HabitIcon::Kind::music, "music"},
    {HabitIcon::Kind::language, "language"}, {HabitIcon::Kind::journaling, "journaling"},
    {HabitIcon::Kind::custom, "custom"},
};

}  // namespace

QJsonObject HabitIcon::toJson() const
{
    // Stays empty for every kind but custom, which gives {"reading": {}} for reading.
    QJsonObject inner;
    if (kind == Kind::custom)
        inner.insert(QStringLiteral("sfSymbol"), sfSymbol);
    QJsonObject object;
    for (const auto& [candidate, key] : kIconKeys) {
        if (candidate == kind)
            object.insert(QString::fromLatin1(key), inner);
    }
    return object;
}

HabitIcon HabitIcon::fromJson(const QJsonValue& value, const QString& codingPath)
{
    const CaseKey found =
        singleCaseKey(value, codingPath, {"reading", "writing", "walking", "music", "language", "journaling", "custom"});
    const QString path = codingPath.isEmpty() ? found.key : codingPath + QLatin1Char('.') + found.key;
    const json::ObjectReader reader = json::ObjectReader::of(found.value, path);
    for (const auto& [kind, key] : kIconKeys) {
        if (found.key != QLatin1String(key))
            continue;
        if (kind == Kind::custom)
            return custom(reader.decodeString(QStringLiteral("sfSymbol")));
        return of(kind);
    }
    // Reached only if a name is in the list above but not in kIconKeys; at present both hold the
    // same seven names.
    return custom({});
}

QJsonObject HabitSession::toJson(json::DateEpoch epoch) const
{
    json::ObjectWriter writer;
    writer.set(QStringLiteral("id"), id);
    writer.set(QStringLiteral("habitId"), habitId);
    writer.set(QStringLiteral("startedAt"), startedAt, epoch);
    writer.set(QStringLiteral("duration"), duration);
    // An absent note leaves the key out, which the reader accepts as no note.
    writer.setIfPresent(QStringLiteral("note"), note);
    return writer.object();
}

HabitSession HabitSession::fromJson(const QJsonValue& value, const QString& codingPath, json::DateEpoch epoch)
{
    const json::ObjectReader reader = json::ObjectReader::of(value, codingPath);
    HabitSession session;
    session.id = reader.decodeUuid(QStringLiteral("id"));
    session.habitId = reader.decodeUuid(QStringLiteral("habitId"));
    session.startedAt = reader.decodeDate(QStringLiteral("startedAt"), epoch);
    session.duration = reader.decodeDouble(QStringLiteral("duration"));
    session.note = reader.decodeStringIfPresent(QStringLiteral("note"));
    return session;
}

std::vector<HabitSession> Habit::sessionsInWeek(platform::Date date, const platform::Calendar& calendar) const
{
    // Weekly whatever the goal's own period is; remainingInPeriod uses that one instead.
    return sessionsInPeriod(HabitPeriod::weekly, date, calendar);
}

std::vector<HabitSession> Habit::sessionsInPeriod(HabitPeriod period, platform::Date date, const platform::Calendar& calendar) const
{
    std::vector<HabitSession> sessions;
    const std::optional<Span> span = periodSpan(period, date, calendar);
    if (!span)
        return sessions;
    for (const HabitSession& session : practiceLog) {
        // Only the start decides: a session begun just before the end counts in full here even if
        // it runs on into the next period, and one begun exactly at the end counts there. So no
        // session is counted twice.
        if (span->start <= session.startedAt && session.startedAt < span->end)
            sessions.push_back(session);
    }
    return sessions;
}

double Habit::remainingInPeriod(platform::Date date, const platform::Calendar& calendar) const
{
    // If no span can be formed, the list is empty and the whole goal counts as left.
    const std::vector<HabitSession> sessions = sessionsInPeriod(goal.period(), date, calendar);
    if (const auto* frequency = std::get_if<HabitGoal::Frequency>(&goal.value)) {
        // The size is made signed before subtracting; unsigned arithmetic would turn 3 - 5 into a
        // huge number instead of -2, which becomes 0 below.
        const qint64 left = frequency->count - static_cast<qint64>(sessions.size());
        return left < 0 ? 0.0 : static_cast<double>(left);
    }
    // A goal of 3600 seconds with sessions of 1200 and 900 leaves 1500.
    double left = std::get<HabitGoal::Duration>(goal.value).seconds;
    for (const HabitSession& session : sessions)
        left -= session.duration;
    return left >= 0.0 ? left : 0.0;  // NaN lands here too
}

bool Habit::looksLikeChore(const QString& name)
{
    // "organize notes folder" also contains the schoolwork phrase "notes folder", so the two tests
    // overlap and the chore test has to come first.
    return containsAny(name.toLower(), {"brush teeth", "clean room", "adjust temperature", "download books", "schedule dentist",
                                        "organize notes folder", "email teacher", "submit form", "pay fee", "errand", "errands"});
}

bool Habit::looksLikeSchoolwork(const QString& name)
{
    // Any name containing a phrase matches, so "Math homework club" does too.
    return containsAny(name.toLower(), {"homework", "assignment", "worksheet", "problem set", "notes folder"});
}

QJsonObject Habit::toJson(json::DateEpoch epoch) const
{
    json::ObjectWriter writer;
    writer.set(QStringLiteral("id"), id);
    writer.set(QStringLiteral("name"), name);
    writer.set(QStringLiteral("goal"), QJsonValue(goal.toJson()));
    writer.set(QStringLiteral("icon"), QJsonValue(icon.toJson()));
    writer.set(QStringLiteral("primaryDomain"), primaryDomain);
    writer.setIfPresent(QStringLiteral("secondaryDomain"), secondaryDomain);
    writer.set(QStringLiteral("createdAt"), createdAt, epoch);
    QJsonArray sessions;
    // Sessions are written in log order, and reading appends them in that same order.
    for (const HabitSession& session : practiceLog)
        sessions.append(session.toJson(epoch));
    writer.set(QStringLiteral("practiceLog"), QJsonValue(sessions));
    writer.set(QStringLiteral("cadence"), cadence);
    writer.set(QStringLiteral("isPaced"), isPaced);
    writer.set(QStringLiteral("isArchived"), isArchived);
    return writer.object();
}

Habit Habit::fromJson(const QJsonValue& value, const QString& codingPath, json::DateEpoch epoch)
{
    // Of the properties below, only secondaryDomain is read as optional.
    const json::ObjectReader reader = json::ObjectReader::of(value, codingPath);
    Habit habit;
    habit.id = reader.decodeUuid(QStringLiteral("id"));
    habit.name = reader.decodeString(QStringLiteral("name"));
    habit.goal = HabitGoal::fromJson(reader.required(QStringLiteral("goal")), reader.pathOf(QStringLiteral("goal")));
    habit.icon = HabitIcon::fromJson(reader.required(QStringLiteral("icon")), reader.pathOf(QStringLiteral("icon")));
    habit.primaryDomain = reader.decodeEnum<PracticeDomain>(QStringLiteral("primaryDomain"));
    habit.secondaryDomain = reader.decodeEnumIfPresent<PracticeDomain>(QStringLiteral("secondaryDomain"));
    habit.createdAt = reader.decodeDate(QStringLiteral("createdAt"), epoch);
    const QJsonArray sessions = reader.decodeArray(QStringLiteral("practiceLog"));
    // Each session gets a path with its index, so an error points to the entry at fault.
    const QString logPath = reader.pathOf(QStringLiteral("practiceLog"));
    for (qsizetype i = 0; i < sessions.size(); ++i)
        habit.practiceLog.push_back(HabitSession::fromJson(sessions.at(i), elementPath(logPath, i), epoch));
    habit.cadence = reader.decodeEnum<PursuitCadence>(QStringLiteral("cadence"));
    habit.isPaced = reader.decodeBool(QStringLiteral("isPaced"));
    habit.isArchived = reader.decodeBool(QStringLiteral("isArchived"));
    return habit;
}

std::optional<QUuid> parseHabitUuid(const QString& text)
{
    // The length rules out the form in braces, which has 38 characters, and the bare 32 digits.
    if (text.size() != 36)
        return std::nullopt;
    const QUuid parsed = QUuid::fromString(text);
    // QUuid reports a failed parse as the null UUID, so the text decides whether null was really
    // meant.
    if (parsed.isNull() && text != QStringLiteral("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return parsed;
}

}  // namespace mirn
