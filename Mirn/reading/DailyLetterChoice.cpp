#include "reading/DailyLetterChoice.h"

namespace mirn {

QString dailyLetterPurpose(DailyLetterTemplateID id)
{
    switch (id) {
    case DailyLetterTemplateID::lightDay:
        return QStringLiteral("a handful of blocks (1 to 4), not meeting heavy, no deadline at risk this week");
    case DailyLetterTemplateID::fullDay:
        return QStringLiteral("five or more blocks today");
    case DailyLetterTemplateID::fullDayMeetings:
        return QStringLiteral("meetings taking over half the day before the day's edge, with fewer than five blocks");
    case DailyLetterTemplateID::oneHeavyBlock:
        return QStringLiteral("exactly one substantial block (60 minutes or more) and at most one other block");
    case DailyLetterTemplateID::deadlineAtRisk:
        return QStringLiteral("a deadline this week is at risk of being missed");
    case DailyLetterTemplateID::lateFirstBlock:
        return QStringLiteral("the first scheduled block does not start until midday or later");
    case DailyLetterTemplateID::earlyFinish:
        return QStringLiteral("today's real work ends well before the day's usual edge");
    case DailyLetterTemplateID::nothingScheduled:
        return QStringLiteral("no real work is scheduled today");
    case DailyLetterTemplateID::plainDefault:
        return QStringLiteral("none of the other templates describe the day especially well");
    }
    return {};
}

DailyLetterTemplateID reconcileDailyLetterTemplate(DailyLetterTemplateID id, const DailyLetterFacts& facts)
{
    if (id == DailyLetterTemplateID::fullDay && facts.blockCount <= 4 && facts.meetingHeavy)
        return DailyLetterTemplateID::fullDayMeetings;
    return id;
}

QString unquotedLetterText(const QString& text)
{
    QString result = text.trimmed();
    if (result.size() > 1 && result.startsWith(u'"') && result.endsWith(u'"'))
        result = result.sliced(1, result.size() - 2).trimmed();
    return result;
}

}  // namespace mirn
