#pragma once

#include "platform/EventStoreItems.h"

#include <QString>
#include <optional>

namespace mirn {

// Where in the day a task belongs, how far the planner may move it from there, and whether that
// time is a deadline or a target.
struct TaskAnchor {
    enum class TimeContract { doneAround, doneBy };

    // Minutes after the start of the day; a time before 04:00 counts on from the previous day.
    int clockMinutes = 0;
    int earlyToleranceMin = 0;
    int lateToleranceMin = 0;
    // The earliest start (clock minus early tolerance) is a limit, not a preference.
    bool hasHardFloor = false;
    TimeContract contract = TimeContract::doneAround;

    bool operator==(const TaskAnchor&) const = default;

    // The anchor of a reminder from its due time, recurrence and title, the first keyword phrase
    // matched in the title, and the stored time semantic ("done_by", "done_around", "done_at").
    static std::optional<TaskAnchor> forReminder(const platform::ReminderFields& reminder, bool hasRecurrenceRules,
                                                 const std::optional<QString>& matchedKeyword,
                                                 const std::optional<QString>& storedSemantic);

    // A time band that title words point to (bed, morning, lunch, dinner).
    struct KeywordBand {
        QStringList keywords;
        int clockMinutes = 0;
        int earlyToleranceMin = 0;
        int lateToleranceMin = 0;
        bool hasHardFloor = false;
    };
    // The first band with a keyword equal to or inside the lower-cased phrase.
    static const KeywordBand* bandContaining(const QString& phrase);
    // The first band with a keyword among the words of the lower-cased title (multi-word and
    // hyphenated keywords as a run of characters).
    static const KeywordBand* bandForTitleWords(const QString& lowercasedTitle);
};

}  // namespace mirn
