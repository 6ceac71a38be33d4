/*
 * Words a day's facts for the letter: moments become phrases or clock text in the given calendar,
 * and a summary line is put together from the same pieces. Nothing is kept between calls. The
 * letter templates take these phrases over and compare one of them literally, so the wording is
 * more than display text.
 */
#include "letters/LetterFacts.h"

#include "scheduling/OverflowPhrases.h"

namespace mirn {

QString LetterFacts::timeOfDayPhrase(platform::Date moment, const platform::Calendar& calendar)
{
    // An hour the calendar does not give counts as 0 and reads as before noon.
    const int hour = calendar.components(moment).hour.value_or(0);
    if (hour < 12)
        return QStringLiteral("before noon");
    if (hour == 12)
        return QStringLiteral("at midday");
    if (hour < 17)
        return QStringLiteral("in the afternoon");
    return QStringLiteral("in the evening");
}

QString LetterFacts::clockText(platform::Date moment, const platform::Calendar& calendar)
{
    return PlanOverflow::formattedDate(moment, calendar, QStringLiteral("h:mm AP"));
}

QString LetterFacts::riskDayPhrase(const DeadlineRisk& risk, platform::Date reference, const platform::Calendar& calendar)
{
    QString phrase = PlanOverflow::dayPhrase(risk.dueDay, reference, calendar);
    // An empty phrase has no first character to change.
    if (!phrase.isEmpty())
        phrase[0] = phrase[0].toUpper();
    return phrase;
}

std::optional<QString> LetterFacts::summaryLine(const LetterFacts& facts, const platform::Calendar& calendar)
{
    // Returns at once, so a day with a risk does not mention its heaviest block.
    if (facts.risk) {
        return riskDayPhrase(*facts.risk, facts.date, calendar) + QStringLiteral(" looks tight for the ") + facts.risk->title
            + QStringLiteral(". Open to move something.");
    }
    if (facts.heaviest) {
        QString line = QStringLiteral("Heaviest today: ") + facts.heaviest->title + QStringLiteral(" at ")
            + clockText(facts.heaviest->start, calendar) + QStringLiteral(".");
        if (facts.lastRequiredEnd)
            line += QStringLiteral(" Done by ") + clockText(*facts.lastRequiredEnd, calendar) + QStringLiteral(".");
        return line;
    }
    return std::nullopt;
}

}  // namespace mirn
