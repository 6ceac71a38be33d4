/*
 * Gives the on-device model its description of each letter template and adjusts what comes back:
 * one function swaps a full-day choice for the meetings template when the day's inputs call for
 * it, the other strips quotes around a text. The functions share no state and need no order of
 * calls.
 */
#include "reading/DailyLetterChoice.h"

namespace mirn {

namespace DailyLetterTemplates {

const std::map<TemplateID, QString>& rules()
{
    // Filled on the first call and kept until the process ends, so the returned reference stays
    // valid. Iteration follows the order of the enumerators.
    static const std::map<TemplateID, QString> table = {
        {TemplateID::lightDay, QStringLiteral("a handful of blocks (1 to 4), not meeting heavy, no deadline at risk this week")},
        {TemplateID::fullDay, QStringLiteral("five or more blocks today")},
        {TemplateID::fullDayMeetings,
         QStringLiteral("meetings taking over half the day before the day's edge, with fewer than five blocks")},
        {TemplateID::oneHeavyBlock, QStringLiteral("exactly one substantial block (60 minutes or more) and at most one other block")},
        {TemplateID::deadlineAtRisk, QStringLiteral("a deadline this week is at risk of being missed")},
        {TemplateID::lateFirstBlock, QStringLiteral("the first scheduled block does not start until midday or later")},
        {TemplateID::earlyFinish, QStringLiteral("today's real work ends well before the day's usual edge")},
        {TemplateID::nothingScheduled, QStringLiteral("no real work is scheduled today")},
        {TemplateID::plainDefault, QStringLiteral("none of the other templates describe the day especially well")},
    };
    return table;
}

TemplateID adjustModelChoice(TemplateID chosen, const Inputs& inputs)
{
    // Agrees with the "fewer than five blocks" rule above: 4 blocks with heavy meetings change the
    // choice, 5 blocks keep fullDay.
    if (chosen == TemplateID::fullDay && inputs.blockCount <= 4 && inputs.meetingHeavy)
        return TemplateID::fullDayMeetings;
    return chosen;
}

}  // namespace DailyLetterTemplates

QString unquotedLetterText(const QString& text)
{
    QString result = text.trimmed();
    // A lone quote both starts and ends the text; the size test keeps it from reaching `sliced`
    // with a length of -1.
    if (result.size() > 1 && result.startsWith(u'"') && result.endsWith(u'"'))
        result = result.sliced(1, result.size() - 2).trimmed();
    return result;
}

}  // namespace mirn
