/*
 * Turns a day's facts into a short line for the daily letter, with no state of its own. The facts
 * are first reduced to counts, flags and ready-worded phrases; a fixed chain of rules then picks
 * one template, whose text is filled in from the same inputs. Choice and text are separate steps,
 * so a template can be chosen although a phrase it needs is absent. The line then falls back to
 * the facts' summary, which may be absent too.
 */
#include "letters/DailyLetterTemplates.h"

#include "letters/LetterFacts.h"

#include <cmath>

namespace mirn {

namespace DailyLetterTemplates {

namespace {

// "1 block", "3 blocks".
QString templateBlockCount(int count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" block") : QStringLiteral(" blocks"));
}

}  // namespace

Inputs inputs(const LetterFacts& facts, const platform::Calendar& calendar)
{
    Inputs result;
    // The heaviest block is not among the light ones, so it is added here: three light blocks and
    // a heaviest make 4, and choose finds the heaviest again as the difference of 1.
    result.blockCount = facts.lightCount + (facts.heaviest ? 1 : 0);
    if (facts.heaviest) {
        // std::round rounds halves away from zero.
        result.heaviestDurationMinutes = static_cast<int>(std::round(facts.heaviest->durationHours * 60.0));
        result.heavyPhrase = LetterFacts::timeOfDayPhrase(facts.heaviest->start, calendar);
    }
    if (facts.lastRequiredEnd)
        result.doneBy = LetterFacts::clockText(*facts.lastRequiredEnd, calendar);
    if (facts.risk)
        result.riskDay = LetterFacts::riskDayPhrase(*facts.risk, facts.date, calendar);
    result.lightCount = facts.lightCount;
    result.meetingHeavy = facts.meetingHeavy;
    if (facts.firstBlockStart)
        result.firstPhrase = LetterFacts::timeOfDayPhrase(*facts.firstBlockStart, calendar);
    // Compared word for word with what timeOfDayPhrase returns for a morning hour: changing the
    // wording there alone would make every first block count as late. A day without a first block
    // is not late.
    result.startsLate = result.firstPhrase && *result.firstPhrase != QLatin1String("before noon");
    // At least three hours must lie between the last required end and the day's edge: an end at
    // 18:00 against an edge at 21:00 is exactly 10800 seconds and counts.
    result.finishesEarly = facts.hasWork && facts.edge && facts.lastRequiredEnd && *facts.edge - *facts.lastRequiredEnd >= 10800.0;
    return result;
}

// The rules overlap, so their order decides: a risk wins over everything, and six blocks that
// start late are a full day, not a late first block.
TemplateID choose(const Inputs& inputs)
{
    if (inputs.riskDay)
        return TemplateID::deadlineAtRisk;
    if (inputs.blockCount == 0)
        return inputs.meetingHeavy ? TemplateID::plainDefault : TemplateID::nothingScheduled;
    // A heaviest of 90 minutes beside one light block gives 2 - 1 == 1 and takes this template.
    // Beside two light blocks the count of 3 rules it out, and at 59 minutes the later rules
    // decide.
    const bool hasHeaviest = inputs.blockCount - inputs.lightCount == 1 && inputs.heaviestDurationMinutes;
    if (hasHeaviest && inputs.blockCount <= 2 && *inputs.heaviestDurationMinutes >= 60)
        return TemplateID::oneHeavyBlock;
    if (inputs.blockCount >= 5)
        return TemplateID::fullDay;
    if (inputs.meetingHeavy)
        return TemplateID::fullDayMeetings;
    if (inputs.startsLate)
        return TemplateID::lateFirstBlock;
    if (inputs.finishesEarly)
        return TemplateID::earlyFinish;
    return TemplateID::lightDay;
}

std::optional<QString> letterBody(TemplateID id, const Inputs& inputs)
{
    const QString count = templateBlockCount(inputs.blockCount);
    switch (id) {
    case TemplateID::lightDay:
        if (!inputs.doneBy)
            return std::nullopt;
        return QStringLiteral("A light day: ") + count + QStringLiteral(". Done around ") + *inputs.doneBy
            + QStringLiteral(", the evening is yours.");
    case TemplateID::fullDay:
        if (!inputs.doneBy)
            return std::nullopt;
        // The plural is fixed because choose gives this template only from five blocks on.
        return QStringLiteral("A full day: ") + QString::number(inputs.blockCount) + QStringLiteral(" blocks between now and ")
            + *inputs.doneBy + QStringLiteral(".");
    case TemplateID::fullDayMeetings:
        if (!inputs.doneBy)
            return std::nullopt;
        return QStringLiteral("A full day, mostly meetings: ") + count + QStringLiteral(" between them, done by ") + *inputs.doneBy
            + QStringLiteral(".");
    case TemplateID::oneHeavyBlock:
        if (!inputs.heaviestDurationMinutes || !inputs.heavyPhrase)
            return std::nullopt;
        return QStringLiteral("One heavy block today: ") + QString::number(*inputs.heaviestDurationMinutes)
            + QStringLiteral(" minutes, ") + *inputs.heavyPhrase + QStringLiteral(". The rest stays light.");
    case TemplateID::deadlineAtRisk:
        if (!inputs.riskDay)
            return std::nullopt;
        return *inputs.riskDay + QStringLiteral(" looks tight, with ") + count + QStringLiteral(" already on the day.");
    case TemplateID::lateFirstBlock:
        if (!inputs.firstPhrase)
            return std::nullopt;
        return QStringLiteral("The first block begins ") + *inputs.firstPhrase + QStringLiteral(": ") + count
            + QStringLiteral(" in total.");
    case TemplateID::earlyFinish:
        if (!inputs.doneBy)
            return std::nullopt;
        return QStringLiteral("Done by ") + *inputs.doneBy + QStringLiteral(", well ahead of the usual finish.");
    case TemplateID::nothingScheduled:
        return QStringLiteral("Nothing on the books today. The day is yours to spend.");
    case TemplateID::plainDefault:
        return QStringLiteral("Today holds ") + count + QStringLiteral(". Check the plan for what comes first.");
    }
    // Every case above returns, so only a value outside them gets here.
    return std::nullopt;
}

std::optional<QString> deterministicLine(const LetterFacts& facts, const platform::Calendar& calendar)
{
    const Inputs made = inputs(facts, calendar);
    if (std::optional<QString> body = letterBody(choose(made), made))
        return body;
    // From these inputs only lightDay, fullDay and fullDayMeetings can lack their text, when no
    // last required end is known. A risk always has its text, so the summary adds the heaviest
    // block or nothing.
    return LetterFacts::summaryLine(facts, calendar);
}

}  // namespace DailyLetterTemplates

}  // namespace mirn
