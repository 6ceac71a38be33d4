#pragma once

#include "model/Letter.h"
#include "model/ScheduledBlock.h"
#include "platform/Calendar.h"
#include "platform/Date.h"
#include "scheduling/UnifiedTask.h"

#include <QString>
#include <map>
#include <optional>
#include <set>
#include <variant>
#include <vector>

namespace mirn {

// Where a task dragged on the week grid would land: first an immediate guess (no blocks), then the
// day placer's answer with the target day's blocks laid out around the task.
struct DragSchedulePreview {
    // The duration of a task that has no usable estimate.
    static constexpr platform::TimeInterval kDefaultDuration = 1800.0;

    QString taskID;
    platform::Date day;
    platform::Date scheduledTime;
    platform::TimeInterval duration = 0.0;
    bool isFull = false;  // the target day has no room for the task
    std::vector<ScheduledBlockRef> blocks;

    // The blocks take part only through their task, start and length, so previews whose blocks differ
    // in score, state or flags are equal. A NaN duration is equal to nothing.
    bool operator==(const DragSchedulePreview& other) const;
};

// After a completion: the offer to start the next task earlier. Expires after 10 s.
struct CompletionPullOffer {
    QString taskID;
    platform::Date newStart;
    QString primaryCopy;

    // "A gap opened. Start <title> at <h:mm a>?", with "your next task" for a missing title.
    static CompletionPullOffer make(const QString& taskID, const std::optional<QString>& title, platform::Date newStart,
                                    const platform::Calendar& calendar);

    bool operator==(const CompletionPullOffer&) const = default;
};

// A task due today was dragged to a later day: put it back, or move its deadline there.
struct DueTodayDragOffer {
    QString taskID;
    platform::Date targetDay;
    QString primaryCopy;
    QString deadlineCopy;

    static constexpr const char* kPrimaryCopy = "Due today. Put it back so it finishes in time?";

    // "Move the deadline to " and the target day's full weekday name in the calendar's zone.
    static DueTodayDragOffer make(const QString& taskID, platform::Date targetDay, const platform::Calendar& calendar);

    bool operator==(const DueTodayDragOffer&) const = default;
};

// The alert the focus timer raises. Two alerts are the same alert when they are of the same case.
struct TimerAlert {
    struct Gentle {
        QString taskTitle;  // the timer reached the task's planned duration
        bool operator==(const Gentle&) const = default;
    };
    struct Firm {
        QString taskTitle;
        int minutesOver = 0;  // minutes past the task's estimate
        bool operator==(const Firm&) const = default;
    };
    std::variant<Gentle, Firm> value;

    static TimerAlert gentle(QString taskTitle) { return TimerAlert{Gentle{std::move(taskTitle)}}; }
    static TimerAlert firm(QString taskTitle, int minutesOver) { return TimerAlert{Firm{std::move(taskTitle), minutesOver}}; }

    // "gentle" or "firm": the screens treat two alerts of one case as the same alert.
    QString identity() const;

    bool operator==(const TimerAlert&) const = default;
};

// What a committed drag pushed aside, so that undoing the move can take it back.
struct PushedByDrag {
    std::vector<ScheduledBlockRef> addedToStoredPages;   // blocks the drag added to sealed days
    std::map<QString, platform::Date> releasedTies;      // task id → the day it was tied to
};

// The undo record of the last move on the week grid.
struct MoveUndoState {
    QString taskID;
    std::vector<ScheduledBlockRef> previousSchedule;
    std::optional<platform::Date> previousPinnedDay;
    std::optional<platform::Date> previousLockedStartTime;
    std::optional<platform::Date> preDragScheduledTime;
    PushedByDrag pushed;
    // The day the task was locked to before the move, which the move carried to its new day.
    std::optional<platform::Date> previousLockedDay;
    // The length the lock held before the move (none: a lock without one, or no lock).
    std::optional<double> previousLockedDuration;
};

// A time lock lifted while its block is carried on the week grid, as it stood before the carry.
struct SuspendedLock {
    QString taskID;
    platform::Date start;
    std::optional<double> length;
};

// What the window composition recorded for its own later steps: the open work tasks it planned from
// and the identifiers of those it considered for the window.
struct WindowPlanningFacts {
    std::vector<UnifiedTask> tasks;
    std::set<QString> consideredTaskIDs;
};

// The "no room" letters written by the replan in progress, and the letters that stood before them.
struct ReplanLetterRecord {
    std::set<QString> writtenKeys;
    std::vector<Letter> lettersThatStoodBefore;
};

}  // namespace mirn
