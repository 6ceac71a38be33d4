#pragma once

#include "platform/Calendar.h"
#include "platform/Date.h"

#include <QString>
#include <optional>

namespace mirn {

class MirnArch;
class SchedulingEngine;
struct WeeklyPacingEngine;

// What today looks like for the daily letter, built from the sealed day (else the live plan) at one
// moment. A plain value; nothing is stored.
struct LetterFacts {
    struct HeavyBlock {
        QString title;
        platform::Date start;
        bool freshWindow = false;  // starts inside the person's peak window of the day
        double durationHours = 0.0;

        bool operator==(const HeavyBlock&) const = default;
    };

    struct DeadlineRisk {
        QString taskID;
        QString title;
        platform::Date dueDay;

        bool operator==(const DeadlineRisk&) const = default;
    };

    platform::Date date;                 // the moment the facts were built for
    std::optional<platform::Date> edge;  // the day's edge in force at that moment
    bool hasWork = false;
    std::optional<HeavyBlock> heaviest;
    int lightCount = 0;  // work blocks other than the heaviest
    bool meetingHeavy = false;
    std::optional<DeadlineRisk> risk;
    std::optional<platform::Date> lastRequiredEnd;
    std::optional<platform::Date> firstBlockStart;

    bool operator==(const LetterFacts&) const = default;

    // Today's facts at `now` from the central state; the engine gives only the edge, the pacing engine
    // the capacities of the coming eight days. Main thread.
    static LetterFacts build(const MirnArch& arch, const SchedulingEngine& engine, const WeeklyPacingEngine& weekly,
                             platform::Date now);
    // The same facts of today's plan without the deadline at risk, which needs the coming days' room.
    static LetterFacts ofToday(const MirnArch& arch, const SchedulingEngine& engine, platform::Date now);
    // The deadline at risk, else the heaviest block and when the work is done; none without either.
    static std::optional<QString> summaryLine(const LetterFacts& facts, const platform::Calendar& calendar);

    // "before noon" (hours 0 to 11), "at midday" (12), "in the afternoon" (13 to 16), "in the evening".
    static QString timeOfDayPhrase(platform::Date moment, const platform::Calendar& calendar);
    // The clock text "h:mm a" in the calendar's zone.
    static QString clockText(platform::Date moment, const platform::Calendar& calendar);
    // The day phrase of the risk's day relative to the facts' moment, first letter upper-cased.
    static QString riskDayPhrase(const DeadlineRisk& risk, platform::Date reference, const platform::Calendar& calendar);
};

}  // namespace mirn
