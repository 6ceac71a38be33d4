/*
 * Puts planned amounts, days and deadline shortages into sentences, and builds from them what the
 * week shows about its shortages. `taskFacts` makes the lookup the later steps read;
 * `weekShortfall` words one shortage with its headline and moves; `weekSurface` drops the small
 * ones and puts the largest in front; `deadlineRisk` reuses that choice to name a single task.
 * Spoken amounts and the tests for whether any room is left share one rounding to half hours, so a
 * sentence never offers "no time" as room. Nothing is remembered between calls: the current time
 * and the calendar are passed in.
 */
#include "scheduling/OverflowPhrases.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <set>

namespace mirn::PlanOverflow {

namespace {

// Seconds in whole half hours, halves away from zero; negative and non-finite amounts give 0.
long long overflowHalfHours(double seconds)
{
    if (!std::isfinite(seconds))
        return 0;
    // 900 seconds are the least that count as a half hour, and 2700, one and a half of them, round
    // up to 2. The cap below keeps the conversion to an integer in range.
    const double rounded = std::round(seconds / 1800.0);
    return rounded < 0.0 ? 0 : static_cast<long long>(std::min(rounded, 1e15));
}

QString overflowNumber(long long value)
{
    return QString::number(value);
}

bool overflowIsToday(Date deadline, Date now, const Calendar& calendar)
{
    return calendar.startOfDay(deadline) == calendar.startOfDay(now);
}

// The day phrase's weekday form is anything but "today" and "tomorrow".
bool overflowIsWeekdayPhrase(const QString& phrase)
{
    return phrase != QLatin1String("today") && phrase != QLatin1String("tomorrow");
}

}  // namespace

// Every task must have a reminder, as the remaining work is worked out from it. If an id occurs
// twice, the first task's fact stays.
Facts taskFacts(const std::vector<UnifiedTask>& tasks)
{
    Facts facts;
    for (const UnifiedTask& task : tasks) {
        const QString id = task.id();
        facts.try_emplace(id, TaskFact{id, task.title(), DeadlineFeasibility::remainingSeconds(*task.reminder(), task.meta().get())});
    }
    return facts;
}

// Rounds first and words the result after: 5400 seconds are 3 half hours, "1 and a half hours",
// while 6300 round up to 4 and read "2 hours".
QString halfHourPhrase(double seconds)
{
    const long long n = overflowHalfHours(seconds);
    if (n == 0)
        return QStringLiteral("no time");
    if (n == 1)
        return QStringLiteral("half an hour");
    if (n == 2)
        return QStringLiteral("1 hour");
    // An odd count has a half left over; the integer division drops it from the number and the
    // words put it back.
    if (n % 2 == 1)
        return overflowNumber(n / 2) + QStringLiteral(" and a half hours");
    return overflowNumber(n / 2) + QStringLiteral(" hours");
}

// Past days and dates that are not finite read as "today". From two days ahead on, only the
// weekday is given, so a date nine days away is not told apart from the one a week earlier.
QString dayPhrase(Date date, Date reference, const Calendar& calendar)
{
    if (!date.isFinite() || !reference.isFinite())
        return QStringLiteral("today");
    const int days = calendar.daysBetween(reference, date);
    if (days < 1)
        return QStringLiteral("today");
    if (days == 1)
        return QStringLiteral("tomorrow");
    return formattedDate(date, calendar, QStringLiteral("EEEE"));
}

QString formattedDate(Date date, const Calendar& calendar, const QString& format)
{
    // The platform's patterns name the weekday "EEEE"; Qt calls it "dddd".
    QString qtFormat = format;
    // Only the weekday part differs for the patterns used here; "MMMM d" means the same to Qt.
    qtFormat.replace(QStringLiteral("EEEE"), QStringLiteral("dddd"));
    // The moment is moved to the calendar's time zone first, so the day named is the day the
    // calendar counts. The names of days and months follow the default locale.
    return QLocale().toString(date.toQDateTime().toTimeZone(calendar.timeZone()), qtFormat);
}

// Compares whole days, so something due later today is already due. A missing date is never due.
bool isDue(const std::optional<Date>& dueDate, Date reference, const Calendar& calendar)
{
    return dueDate && calendar.startOfDay(*dueDate) <= calendar.startOfDay(reference);
}

QString eveningLandingPhrase(int count)
{
    if (count == 1)
        return QStringLiteral("one of these lands in your evening");
    return QString::number(count) + QStringLiteral(" of these land in your evening");
}

// Twelve-hour time without a morning or evening mark, and without minutes on the full hour: 15:00
// gives "3", 15:05 gives "3:05" and midnight gives "12".
QString clockText(Date date, const Calendar& calendar)
{
    const platform::DateComponents parts = calendar.components(date);
    int hour = parts.hour.value_or(0) % 12;
    if (hour == 0)
        hour = 12;
    const int minute = parts.minute.value_or(0);
    if (minute == 0)
        return QString::number(hour);
    return QString::asprintf("%d:%02d", hour, minute);
}

// One overdue entry makes the whole line speak of overdue. Otherwise the line says due without
// checking, so the list should hold only tasks that are due.
std::optional<QString> stayLine(const std::vector<std::optional<Date>>& dueDates, Date today, const Calendar& calendar)
{
    if (dueDates.empty())
        return std::nullopt;
    const Date todayStart = calendar.startOfDay(today);
    const bool overdue = std::any_of(dueDates.begin(), dueDates.end(), [&](const std::optional<Date>& due) {
        return due && calendar.startOfDay(*due) < todayStart;
    });
    const bool single = dueDates.size() == 1;
    if (overdue)
        return single ? QStringLiteral("This one's overdue. It stays on tomorrow's plan.")
                      : QStringLiteral("These are overdue. They stay on tomorrow's plan.");
    return single ? QStringLiteral("This is due. It stays on tomorrow's plan.")
                  : QStringLiteral("These are due. They stay on tomorrow's plan.");
}

// ---- Moves, push search and mark signature

std::vector<Move> moves(const TaskFact& largest, const std::optional<PushSearch>& pushSearch, const Calendar& calendar)
{
    // The order is the order of the result: choosing a date first, doing it anyway last, and the
    // push between them only when the search found a day that clears the shortage.
    std::vector<Move> result;
    result.push_back(Move{Move::MoveDeadline{largest.taskID},
                          QStringLiteral("Pick a new date for ") + largest.name + QStringLiteral(" and see whether it clears.")});
    if (pushSearch && pushSearch->clearingDay) {
        const Date day = *pushSearch->clearingDay;
        // The move carries the same day that its text names, so what is offered and what is done
        // agree.
        result.push_back(Move{Move::PushDeadline{largest.taskID, day},
                              QStringLiteral("Push ") + largest.name + QStringLiteral(" to ")
                                  + formattedDate(day, calendar, QStringLiteral("EEEE, MMMM d")) + QStringLiteral(". ")
                                  + QStringLiteral("That clears it, and the task stays in your list.")});
    }
    result.push_back(Move{Move::DoItAnyway{largest.taskID},
                          QStringLiteral("Do it anyway. That opens one more session, not the whole day.")});
    return result;
}

// The names and types written here are what `decode` demands; change both together, or stored
// signatures no longer read back.
QByteArray MarkSignature::encode() const
{
    QJsonObject object;
    object.insert(QStringLiteral("deadline"), deadline.timeIntervalSinceReferenceDate());
    object.insert(QStringLiteral("halfHours"), halfHours);
    object.insert(QStringLiteral("line"), line);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<MarkSignature> MarkSignature::decode(const QByteArray& data)
{
    const QJsonDocument document = QJsonDocument::fromJson(data);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue deadline = object.value(QStringLiteral("deadline"));
    const QJsonValue halfHours = object.value(QStringLiteral("halfHours"));
    const QJsonValue line = object.value(QStringLiteral("line"));
    // A missing entry has neither type, so it is refused here along with entries of the wrong
    // type.
    if (!deadline.isDouble() || !halfHours.isDouble() || !line.isString())
        return std::nullopt;
    const double count = halfHours.toDouble();
    // JSON numbers arrive as doubles. A count such as 2.5, or one beyond the range of an int, is
    // refused before the cast, which would not be defined for the latter.
    if (count != std::floor(count) || std::abs(count) > 2147483647.0)
        return std::nullopt;  // an integer was written; anything else is not a signature
    return MarkSignature{Date(deadline.toDouble()), static_cast<int>(count), line.toString()};
}

// A first mark or a changed deadline always shows. With the same deadline the shortage must have
// grown and the line must read differently: going from 4 to 5 half hours with a new line shows the
// mark, going from 5 to 4 does not.
bool shouldShowMark(const std::optional<MarkSignature>& next, const std::optional<MarkSignature>& lastShown)
{
    if (!next)
        return false;
    if (!lastShown)
        return true;
    if (next->deadline != lastShown->deadline)
        return true;
    return next->halfHours > lastShown->halfHours && next->line != lastShown->line;
}

// ---- Week shortfall and week surface

std::optional<TaskFact> largestTask(const std::vector<QString>& ids, const Facts& facts)
{
    // Points into `facts`, which is not changed here; the winner is copied on return, so the
    // caller's result does not depend on the map.
    const TaskFact* best = nullptr;
    // The ids mostly come in the facts' order and are the very texts of their keys: each is looked for
    // along the keys after the last one found by its storage alone, which reads no text. Once one is not
    // met so (another order, a copy of the text, no fact), the rest are searched for.
    auto next = facts.begin();
    bool walking = true;
    for (const QString& id : ids) {
        auto found = facts.end();
        if (walking) {
            // Same storage and same length prove the texts equal, so a hit is certain. A miss
            // proves nothing, which is why the id is then searched for by its text.
            found = std::find_if(next, facts.end(), [&](const auto& entry) {
                return entry.first.constData() == id.constData() && entry.first.size() == id.size();
            });
            // Once off, walking stays off, so the scan along the keys costs at most one pass over
            // the facts in total.
            walking = found != facts.end();
        }
        if (!walking)
            found = facts.find(id);
        if (found == facts.end())
            continue;
        next = std::next(found);
        const TaskFact& fact = found->second;
        // Equal amounts go to the smaller task id, so the choice does not depend on the order of
        // `ids`.
        if (!best || fact.remainingSeconds > best->remainingSeconds
            || (fact.remainingSeconds == best->remainingSeconds && fact.taskID < best->taskID))
            best = &fact;
    }
    return best ? std::optional<TaskFact>(*best) : std::nullopt;
}

// Hands out the supply in the order given. With 9000 seconds and tasks of 7200 and 3600, the first
// reads "about 2 hours", the second gets the remaining 1800 and reads "about half an hour of it",
// and later tasks get nothing.
std::vector<QString> fitsLines(const std::vector<QString>& taskIDs, const Facts& facts, double supplySeconds)
{
    std::vector<QString> lines;
    double remaining = supplySeconds;
    for (const QString& id : taskIDs) {
        const auto found = facts.find(id);
        if (!(remaining > 0.0) || found == facts.end())
            continue;
        const TaskFact& fact = found->second;
        const double r = fact.remainingSeconds;
        const double take = std::min(remaining, r);
        // A share under 900 seconds would read "no time", so it gets no line, yet its work is
        // still subtracted below.
        if (overflowHalfHours(take) > 0) {
            if (r > remaining)
                lines.push_back(fact.name + QStringLiteral(", about ") + halfHourPhrase(remaining) + QStringLiteral(" of it"));
            else
                lines.push_back(fact.name + QStringLiteral(", about ") + halfHourPhrase(r));
        }
        // Subtracts the whole task, not just the share it got. A task that did not fit takes the
        // rest to zero or below, which ends the handing out.
        remaining -= r;
    }
    return lines;
}

// Capitalised because it opens a headline. The table starts at two; one, and ten or more, are
// written as digits.
QString countWord(int count)
{
    static const char* const words[] = {"Two", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine"};
    if (count >= 2 && count <= 9)
        return QString::fromLatin1(words[count - 2]);
    return QString::number(count);
}

// Completes "things are due": "today", "tomorrow" or "by" with the weekday.
QString dueWhenPhrase(Date date, Date reference, const Calendar& calendar)
{
    const QString phrase = dayPhrase(date, reference, calendar);
    return overflowIsWeekdayPhrase(phrase) ? QStringLiteral("by ") + phrase : phrase;
}

// Completes "needs about 2 hours", where a bare "tomorrow" would name the day of the work and not
// its limit, hence "by tomorrow" and "before" with the weekday.
QString byWhenPhrase(Date date, Date reference, const Calendar& calendar)
{
    const QString phrase = dayPhrase(date, reference, calendar);
    if (phrase == QLatin1String("today"))
        return phrase;
    if (phrase == QLatin1String("tomorrow"))
        return QStringLiteral("by tomorrow");
    return QStringLiteral("before ") + phrase;
}

// Below 900 seconds the supply rounds to nothing, and the mark says the week is full instead of
// "About no time".
QString fitMarkLine(double supplySeconds)
{
    if (overflowHalfHours(supplySeconds) < 1)
        return QStringLiteral("The week is full");
    return QStringLiteral("About ") + halfHourPhrase(supplySeconds) + QStringLiteral(" fit this week");
}

WeekShortfall weekShortfall(const DeadlineFeasibility::Shortfall& shortfall, const Facts& facts,
                            const PushSearches& pushSearches, Date now, const Calendar& calendar)
{
    // Tasks due on the deadline itself come first. The wider list is asked only if none of them
    // has a fact, even when it holds a larger task.
    std::optional<TaskFact> largest = largestTask(shortfall.dueOnDeadlineTaskIDs, facts);
    if (!largest)
        largest = largestTask(shortfall.contributingTaskIDs, facts);
    const QString taskName = largest ? largest->name : QStringLiteral("This task");

    ShortfallCause cause;
    // The count covers all contributing tasks, with or without a fact. An empty list falls to the
    // single-task case, under whatever name was found above.
    if (shortfall.contributingTaskIDs.size() > 1) {
        cause.kind = ShortfallCause::Case::deadlinePileUp;
        cause.count = static_cast<int>(shortfall.contributingTaskIDs.size());
    } else {
        cause.kind = ShortfallCause::Case::singleTaskTooBig;
        cause.name = taskName;
    }

    std::optional<PushSearch> search;
    // Searches are keyed by the start of the deadline's day, so the time of day must be cut off
    // before looking one up.
    if (const auto found = pushSearches.find(calendar.startOfDay(shortfall.deadline)); found != pushSearches.end())
        search = found->second;
    // Listing what fits is kept for a search that ended without any clearing day. With no search
    // for this day, the gap is shown.
    const Form form = search && search->isNothingClears() ? Form::whatFits : Form::gap;
    const bool today = overflowIsToday(shortfall.deadline, now, calendar);

    WeekShortfall result;
    result.deadline = shortfall.deadline;
    result.shortfallSeconds = shortfall.shortfallSeconds;
    result.demandSeconds = shortfall.demandSeconds;
    result.supplySeconds = shortfall.supplySeconds;
    result.cause = cause;
    result.form = form;
    result.taskIDs = shortfall.contributingTaskIDs;
    result.dueOnDeadlineTaskIDs = shortfall.dueOnDeadlineTaskIDs;

    if (form == Form::whatFits) {
        // The tasks due on the deadline first, then the rest that add to it, each once; only this form
        // names them, so the list is built only here.
        std::vector<QString> ordered;
        QSet<QString> seen;
        seen.reserve(qsizetype(shortfall.dueOnDeadlineTaskIDs.size() + shortfall.contributingTaskIDs.size()));
        for (const auto* list : {&shortfall.dueOnDeadlineTaskIDs, &shortfall.contributingTaskIDs}) {
            for (const QString& id : *list) {
                // The set growing on insertion shows that the id is new, which takes a single
                // lookup for both the test and the insertion.
                const qsizetype before = seen.size();
                seen.insert(id);
                if (seen.size() != before)
                    ordered.push_back(id);
            }
        }
        result.fitsLines = fitsLines(ordered, facts, shortfall.supplySeconds);
        if (!result.fitsLines.empty()) {
            result.headline = today ? QStringLiteral("Today has about ") + halfHourPhrase(shortfall.supplySeconds)
                                          + QStringLiteral(" left. Here's what fits:")
                                    : QStringLiteral("This week holds about ") + halfHourPhrase(shortfall.supplySeconds)
                                          + QStringLiteral(". Here's what fits in it:");
        } else {
            result.headline = today ? QStringLiteral("There is no room left today.")
                                    : QStringLiteral("There is no room left before ")
                                          + dayPhrase(shortfall.deadline, now, calendar) + QStringLiteral(".");
            // The first task with a fact is named, not the largest; since tasks due on the
            // deadline lead the list, one of them is preferred.
            const auto named = std::find_if(ordered.begin(), ordered.end(), [&](const QString& id) { return facts.contains(id); });
            if (named != ordered.end())
                result.headline += QStringLiteral(" Start with ") + facts.at(*named).name + QStringLiteral(" when room opens.");
        }
    } else {
        QString supply;
        if (overflowHalfHours(shortfall.supplySeconds) >= 1)
            supply = today ? QStringLiteral("Today has about ") + halfHourPhrase(shortfall.supplySeconds) + QStringLiteral(" left.")
                           : QStringLiteral("The week has about ") + halfHourPhrase(shortfall.supplySeconds)
                                 + QStringLiteral(" before then.");
        else
            supply = today ? QStringLiteral("There is no room left today.") : QStringLiteral("There is no room left before then.");
        // Three tasks due Friday needing 36000 seconds against 21600 read "Three things are due by
        // Friday, and they need about 10 hours. The week has about 6 hours before then."
        if (cause.kind == ShortfallCause::Case::deadlinePileUp)
            result.headline = countWord(cause.count) + QStringLiteral(" things are due ")
                + dueWhenPhrase(shortfall.deadline, now, calendar) + QStringLiteral(", ") + QStringLiteral("and they need about ")
                + halfHourPhrase(shortfall.demandSeconds) + QStringLiteral(". ") + supply;
        else
            result.headline = taskName + QStringLiteral(" needs about ") + halfHourPhrase(shortfall.demandSeconds)
                + QStringLiteral(" ") + byWhenPhrase(shortfall.deadline, now, calendar) + QStringLiteral(". ") + supply;
        // Only the gap form sets this line; in the other form it keeps its default. A shortage of
        // 14400 seconds reads "about 4 hours more".
        result.shortfallLine = today ? QStringLiteral("That is about ") + halfHourPhrase(shortfall.shortfallSeconds)
                                           + QStringLiteral(" more than today holds.")
                                     : QStringLiteral("That is about ") + halfHourPhrase(shortfall.shortfallSeconds)
                                           + QStringLiteral(" more than the week holds before ")
                                           + dayPhrase(shortfall.deadline, now, calendar) + QStringLiteral(".");
    }

    // Moves act on a task id, so a shortage without a known task offers none, though its headline
    // still speaks of "This task".
    if (largest)
        result.moves = moves(*largest, search, calendar);
    return result;
}

std::optional<WeekSurface> weekSurface(const std::vector<DeadlineFeasibility::Shortfall>& shortfalls, const Facts& facts,
                                       const PushSearches& pushSearches, Date now, const Calendar& calendar,
                                       double floorSeconds)
{
    std::vector<WeekShortfall> built;
    for (const DeadlineFeasibility::Shortfall& shortfall : shortfalls) {
        // A shortage exactly at the floor is kept. Testing before building spares the wording of
        // those that are dropped.
        if (shortfall.shortfallSeconds >= floorSeconds)
            built.push_back(weekShortfall(shortfall, facts, pushSearches, now, calendar));
    }
    if (built.empty())
        return std::nullopt;
    // Largest shortage first, then the earlier deadline; a full tie keeps the order given. The
    // front entry becomes the reported one, so this order decides what the person sees.
    std::stable_sort(built.begin(), built.end(), [](const WeekShortfall& a, const WeekShortfall& b) {
        if (a.shortfallSeconds != b.shortfallSeconds)
            return a.shortfallSeconds > b.shortfallSeconds;
        return a.deadline < b.deadline;
    });
    WeekSurface surface;
    surface.reported = built.front();
    surface.others.assign(built.begin() + 1, built.end());
    // The mark follows the form of the reported shortage: what fits is told by the supply, a gap
    // by the amount missing, as in "About 2 hours more than fits" for 7200 seconds.
    surface.markLine = surface.reported.form == Form::whatFits
        ? fitMarkLine(surface.reported.supplySeconds)
        : QStringLiteral("About ") + halfHourPhrase(surface.reported.shortfallSeconds) + QStringLiteral(" more than fits");
    return surface;
}

std::optional<LetterFacts::DeadlineRisk> deadlineRisk(const std::vector<DeadlineFeasibility::Shortfall>& shortfalls,
                                                     const Facts& facts, Date now, const Calendar& calendar,
                                                     double floorSeconds)
{
    // No push searches are passed, as they affect only form and moves. Which shortage is reported
    // depends on amounts and deadlines alone.
    const std::optional<WeekSurface> surface = weekSurface(shortfalls, facts, {}, now, calendar, floorSeconds);
    if (!surface)
        return std::nullopt;
    const Date deadline = surface->reported.deadline;
    // Matched by deadline alone, so this relies on each deadline occurring once in the list; with
    // repeats the first one given is taken.
    const auto source = std::find_if(shortfalls.begin(), shortfalls.end(),
                                     [&](const DeadlineFeasibility::Shortfall& s) { return s.deadline == deadline; });
    if (source == shortfalls.end())
        return std::nullopt;
    // The same preference as in `weekShortfall`, so the risk names the task that the shortage's
    // moves are about.
    std::optional<TaskFact> largest = largestTask(source->dueOnDeadlineTaskIDs, facts);
    if (!largest)
        largest = largestTask(source->contributingTaskIDs, facts);
    // Without a fact there is neither id nor name to report, so no risk is given even though a
    // shortage exists.
    if (!largest)
        return std::nullopt;
    return LetterFacts::DeadlineRisk{largest->taskID, largest->name, deadline};
}

}  // namespace mirn::PlanOverflow
