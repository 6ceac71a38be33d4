#pragma once

#include "support/PaperPalette.h"

#include "support/CentralStateHarness.h"
#include "support/TestSupport.h"

#include <QPalette>

#include <optional>

namespace mirn::test {

inline const char* const kScheduleZone = "Europe/Berlin";

// The Schedule tab's surroundings, all the test's own: a manual clock (Thursday 6 March 2025, 13:45 in
// Berlin), in-memory defaults, a calendars folder with full access, the calendar manager over it
// (reads on the calling thread), a preferences manager and the central state on today's day.
class ScheduleHarness : public CentralStateHarness {
public:
    explicit ScheduleHarness(platform::Date now = dateIn(kScheduleZone, 2025, 3, 6, 13, 45))
        : CentralStateHarness(kScheduleZone, now, options())
    {
        state->setCalendarDayKey(calendar().startOfDay(now));
    }

    platform::Date at(int month, int day, int hour, int minute = 0) const
    {
        return dateIn(kScheduleZone, 2025, month, day, hour, minute);
    }

private:
    static Options options()
    {
        Options options;
        options.defaultsSuite = QStringLiteral("schedule-tests");
        return options;
    }
};

// A block of work with a title, as the planner places it.
ScheduledBlockRef workBlock(const QString& taskID, platform::Date start, double minutes,
                            const std::optional<QString>& title = std::nullopt);

}  // namespace mirn::test
