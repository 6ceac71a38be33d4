/*
 * Sorts blocks and events by simple tests, and writes and reads back the note on a fixed time,
 * which is known only by its opening words: the writer, the reader and the guard against
 * overwriting all rest on one shared prefix.
 */
#include "scheduling/BlockPredicates.h"

#include "scheduling/SchedulingEngine.h"

namespace mirn {

namespace {

const QString& keptAtItsTimePrefix()
{
    static const QString prefix = QStringLiteral("Kept at the time you gave it, ");
    return prefix;
}

}  // namespace

bool isWorkBlock(const ScheduledBlock& block)
{
    return !block.isBreak && block.isBreathingRoom != true && !block.isCalendarEvent;
}

bool isPlainWorkBlock(const ScheduledBlock& block)
{
    return isWorkBlock(block) && !block.isHabitBlock && !block.isActiveRecovery && !block.intentBlockID;
}

bool isTimedEventOverlapping(const platform::CalendarEvent& event, const DateInterval& interval)
{
    if (event.isAllDay)
        return false;
    return SchedulingEngine::intervalsOverlap(DateInterval{event.startDate, event.endDate}, interval);
}

bool isMovedOffItsTime(const ScheduledBlock& block)
{
    return block.reasoning() == QLatin1String("locked-time-unavailable-rerouted");
}

QString keptAtItsTimeNote(const QString& why)
{
    return keptAtItsTimePrefix() + why + QLatin1Char('.');
}

std::optional<QString> keptAtItsTimeMark(const ScheduledBlock& block)
{
    if (!block.explanationText || !block.explanationText->startsWith(keptAtItsTimePrefix()))
        return std::nullopt;
    // "Kept at the time you gave it, over Retro." leaves "over Retro." here, and "Over Retro" in
    // the end.
    QString why = block.explanationText->mid(keptAtItsTimePrefix().size());
    // Drops just the one full stop the note added, so a reason ending in its own keeps it.
    if (why.endsWith(QLatin1Char('.')))
        why.chop(1);
    // Must come before the first letter is raised, as an empty string has none.
    if (why.isEmpty())
        return std::nullopt;
    why[0] = why[0].toUpper();
    return why;
}

void explainBlock(ScheduledBlock& block, const QString& why)
{
    // A note with an empty reason yields no mark, so it is replaced like ordinary text.
    if (!keptAtItsTimeMark(block))
        block.explanationText = why;
}

}  // namespace mirn
