/*
 * Decides how far a model's answer may add to what the rules read from a line, and which due date
 * carries over to the next add. fallbackFill() first demands that the answer's phrase occurs in
 * the line, then proposes values only for fields that are open and that the rules did not settle.
 * applyFallback() checks the rules' sources again before it writes anything, so a fill may be kept
 * and merged later. Throughout, midnight stands for a date without a time.
 */
#include "reading/QuickAddStickyResolver.h"

#include "reading/RuleText.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace mirn::QuickAddStickyResolver {

namespace {

// Lowers the case and makes each run of white space one space, with none at the ends: "  At  3 PM
// " becomes "at 3 pm". A space is written only once another character follows it.
QString normalizedWords(QStringView text)
{
    QString result;
    result.reserve(text.size());
    bool pendingSpace = false;
    for (const QChar c : text) {
        if (c.isSpace()) {
            pendingSpace = !result.isEmpty();
            continue;
        }
        if (pendingSpace)
            result.append(u' ');
        pendingSpace = false;
        result.append(c);
    }
    return result.toLower();
}

// The wall-clock minute of the day, kept as the person's time across a change to or from summer time.
platform::Date fallbackMinuteOfDay(const platform::Calendar& calendar, platform::Date dayStart, int minute)
{
    // Starts from the day's own parts and replaces the time, so minute 870 gives 14:30. The
    // weekday and week fields are cleared so that only the calendar date and the time name the
    // moment. If no date comes of it, the start of the day is used.
    platform::DateComponents parts = calendar.components(dayStart);
    parts.hour = minute / 60;
    parts.minute = minute % 60;
    parts.second = 0;
    parts.weekday.reset();
    parts.weekOfYear.reset();
    parts.yearForWeekOfYear.reset();
    return calendar.date(parts).value_or(dayStart);
}

}  // namespace

FallbackFill fallbackFill(const FallbackParseDraft& answer, const QString& line, platform::Date now,
                          const TaskParseResult& reading, const FallbackOpenFields& open,
                          const std::vector<ListToken::Candidate>& lists, const platform::Calendar& calendar)
{
    FallbackFill fill;
    const std::optional<QString> phrase = verifiedConsumedPhrase(answer, line);
    // Without a phrase that the line bears out, nothing in the answer is used.
    if (!phrase)
        return fill;
    std::optional<platform::Date> dueDay = answer.dueDay;
    // Drops only the day. A clock time in the same answer can still bring today back in below.
    if (dueDay && calendar.startOfDay(*dueDay) == calendar.startOfDay(now) && !mentionsToday(line))
        dueDay.reset();
    // A length or a clock time needs a digit in the phrase itself, so "half an hour" or "at noon"
    // fills neither.
    const bool hasDigit = std::any_of(phrase->begin(), phrase->end(), [](QChar c) { return c.isNumber(); });
    if (open.length && reading.durationSource != DurationSource::explicit_ && hasDigit)
        fill.durationMinutes = answer.durationMinutes;
    if (open.date && !open.stickyDate && reading.dueDateSource != DateSource::regex) {
        // A plain int: GCC cannot see through a conditional optional here.
        const int minute = hasDigit ? answer.minuteOfDay.value_or(-1) : -1;
        // A time without a day means today: "at 15:30" gives minute 930 and so today at 15:30. A
        // day without a time gives that day's start and no phrasing.
        std::optional<platform::Date> day = dueDay;
        if (!day && minute >= 0)
            day = calendar.startOfDay(now);
        if (day) {
            const platform::Date start = calendar.startOfDay(*day);
            fill.dueDate = minute >= 0 ? fallbackMinuteOfDay(calendar, start, minute) : start;
            if (minute >= 0)
                fill.duePhrasing = answer.timeSemantic;
        }
    } else if (open.date && hasDigit && answer.minuteOfDay) {
        // A date is already in force here, so the answer's day is ignored. Its time is offered
        // only when that date has no clock time and the rules found no phrasing.
        const std::optional<platform::Date> base = open.stickyDate ? open.stickyDate : reading.resolvedDueDate;
        if (base && !hasClockTime(base, calendar) && !reading.resolvedDuePhrasing) {
            fill.timeOfDayMinutes = answer.minuteOfDay;
            fill.duePhrasing = answer.timeSemantic;
        }
    }
    if (open.list && answer.listName) {
        const QString key = ListToken::normalizedName(*answer.listName);
        for (const ListToken::Candidate& candidate : lists) {
            if (ListToken::normalizedName(candidate.title) == key) {
                // The phrase must contain the list's name too, not just the answer's list field.
                // The empty check matters because every string contains an empty one.
                if (!key.isEmpty() && ListToken::normalizedName(*phrase).contains(key))
                    fill.listId = candidate.id;
                // The first title that matches ends the search, so among lists with equal names
                // the earliest in the order given is the one considered.
                break;
            }
        }
    }
    return fill;
}

const FallbackFill& FallbackFill::empty()
{
    static const FallbackFill none;
    return none;
}

TaskParseResult applyFallback(const FallbackFill& fill, TaskParseResult result, const platform::Calendar& calendar)
{
    if (fill == FallbackFill::empty())
        return result;

    if (fill.durationMinutes && result.durationSource != DurationSource::explicit_) {
        // A single length is stored as a range with equal ends: 45 becomes 45 to 45.
        result.estimatedDurationRange = {*fill.durationMinutes, *fill.durationMinutes};
        result.durationSource = DurationSource::embedding;
    }

    if (fill.dueDate && result.dueDateSource != DateSource::regex) {
        result.resolvedDueDate = fill.dueDate;
        result.dueDateSource = DateSource::embedding;
        // A phrasing the rules found stays, even when the date comes from the fill.
        if (!result.resolvedDuePhrasing)
            result.resolvedDuePhrasing = fill.duePhrasing;
        // A filled due date already includes its time, so the time step below must not run on it.
        return result;
    }

    // The fields are checked again because this result need not be the one the fill was worked out
    // from.
    if (fill.timeOfDayMinutes && result.resolvedDueDate && !hasClockTime(result.resolvedDueDate, calendar)
        && !result.resolvedDuePhrasing) {
        const int minutes = *fill.timeOfDayMinutes;
        // Set as wall-clock time, so that 9:30 stays 9:30 on a day that changes to or from summer time.
        if (minutes >= 0 && minutes < 1440) {
            const platform::Date day = calendar.startOfDay(*result.resolvedDueDate);
            if (const auto timed = calendar.dateBySettingTime(minutes / 60, minutes % 60, 0, day))
                result.resolvedDueDate = timed;
        }
        result.resolvedDuePhrasing = fill.duePhrasing;
    }
    return result;
}

DateDecision decideDate(const TaskParseResult& result, std::optional<platform::Date> stickyDate)
{
    // Only a date the rules matched in the text becomes sticky. One from any other source serves
    // this add when no sticky date is in force, and is not carried on.
    if (result.dueDateSource == DateSource::regex && result.resolvedDueDate)
        return {result.resolvedDueDate, result.resolvedDueDate};
    if (stickyDate)
        return {stickyDate, stickyDate};
    return {result.resolvedDueDate, std::nullopt};
}

bool hasClockTime(std::optional<platform::Date> date, const platform::Calendar& calendar)
{
    if (!date)
        return false;
    const platform::DateComponents components = calendar.components(*date);
    // Seconds are not looked at: 0:05 counts as a time, 0:00:30 does not.
    return components.hour.value_or(0) != 0 || components.minute.value_or(0) != 0;
}

std::optional<QString> verifiedConsumedPhrase(const FallbackParseDraft& draft, const QString& line)
{
    if (!draft.consumedPhrase)
        return std::nullopt;
    const QString phrase = draft.consumedPhrase->trimmed();
    // An empty phrase would be found in every line and so verify any answer.
    if (phrase.isEmpty())
        return std::nullopt;
    // Compared in normalized form, but returned with its own case and inner spacing.
    if (normalizedWords(line).contains(normalizedWords(phrase)))
        return phrase;
    return std::nullopt;
}

bool mentionsToday(const QString& line)
{
    // Built once, on the first call. The word boundaries keep "now" from matching inside "snow" or
    // "know".
    static const std::array<rules::Pattern, 6> words = [] {
        std::array<rules::Pattern, 6> compiled;
        const char* const texts[] = {"today", "tonight", "now", "this morning", "this afternoon", "this evening"};
        for (std::size_t i = 0; i < compiled.size(); ++i) {
            compiled[i] = rules::Pattern(QStringLiteral("\\b") + QRegularExpression::escape(QLatin1StringView(texts[i]))
                                             + QStringLiteral("\\b"),
                                         false);
        }
        return compiled;
    }();
    const QString lower = line.toLower();
    for (const rules::Pattern& word : words) {
        if (word.match(lower).hasMatch())
            return true;
    }
    return false;
}

}  // namespace mirn::QuickAddStickyResolver
