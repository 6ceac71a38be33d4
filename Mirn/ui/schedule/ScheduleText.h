#pragma once

#include "model/ScheduledBlock.h"
#include "platform/Calendar.h"
#include "platform/Date.h"
#include "platform/EventStoreItems.h"

#include <QLocale>
#include <QString>

#include <optional>
#include <vector>

namespace mirn {

// The month and year of the date ("March 2025").
QString monthYearText(platform::Date date, const platform::Calendar& calendar, const QLocale& locale = QLocale());
// The week from the date's day: "Mar 3-9" inside one month, "Mar 30 - Apr 5" across months or years.
QString weekRangeText(platform::Date date, const platform::Calendar& calendar, const QLocale& locale = QLocale());
// The days from `first` to `last` in the same form ("Dec 15-20").
QString dayRangeText(platform::Date first, platform::Date last, const platform::Calendar& calendar,
                     const QLocale& locale = QLocale());
// "3 blocks today. Done around 4:45." or "Nothing scheduled today.".
QString destinationSentence(int blockCount, const std::optional<platform::Date>& lastEnd,
                            const platform::Calendar& calendar,
                            const QLocale& locale = QLocale());
// The sentence for today's blocks: only open work counts (no break, breathing room, event or done work).
QString destinationText(const std::vector<ScheduledBlockRef>& todayBlocks, const platform::Calendar& calendar);
// The calendar notice shows once onboarding is done, events access is refused and reminders access was
// not lost meanwhile (that loss has its own notice).
bool calendarIsOff(bool onboarded, bool remindersEverGranted, platform::AuthorizationStatus events,
                   platform::AuthorizationStatus reminders);
// A task card's time range in the locale's clock: "9 - 10:30am", "11:30am - 1pm" (the start's am/pm
// only when the halves differ), or "09:00 - 10:30".
QString taskTimeRangeText(platform::Date start, platform::Date end, const platform::Calendar& calendar,
                          const QLocale& locale = QLocale());

}  // namespace mirn
