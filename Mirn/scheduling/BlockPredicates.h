#pragma once

#include "model/DateInterval.h"
#include "model/ScheduledBlock.h"
#include "platform/EventStoreItems.h"

namespace mirn {

// Work: not a break, not breathing room (an absent flag counts as none) and not a calendar event.
bool isWorkBlock(const ScheduledBlock& block);
// Work that belongs to a task alone: no practice, active recovery or intent block either.
bool isPlainWorkBlock(const ScheduledBlock& block);
// An event with a time of day whose span overlaps the interval strictly; touching is no overlap.
bool isTimedEventOverlapping(const platform::CalendarEvent& event, const DateInterval& interval);
// A block of fixed-time work that its day moved off the time the person gave it.
bool isMovedOffItsTime(const ScheduledBlock& block);
// The note a fixed time carries where it cannot stand as typed: kept at its time, and why ("over
// Retro", "on a day you keep free").
QString keptAtItsTimeNote(const QString& why);
// The conflict mark on the card of such a fixed time ("Over Retro"); none for any other block.
std::optional<QString> keptAtItsTimeMark(const ScheduledBlock& block);

// Gives the block an explanation, unless it carries a fixed time's note: that word stands first.
void explainBlock(ScheduledBlock& block, const QString& why);

}  // namespace mirn
