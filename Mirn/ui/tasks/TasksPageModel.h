#pragma once

#include "model/ScheduledBlock.h"
#include "platform/Calendar.h"
#include "platform/Date.h"
#include "scheduling/UnifiedTask.h"

#include <QLocale>
#include <QString>

#include <optional>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

class QCollator;

namespace mirn {

class MirnArch;

// The title order of each run of tasks of one time that a model put in order, handed from one model of
// the page to the next: a run whose titles stand as they did keeps its order without being sorted again.
struct TasksTitleOrders {
    struct Run {
        std::vector<QString> titles;    // in the order the run came in
        std::vector<std::size_t> order; // positions in the run, in title order
    };
    QString localeName;
    std::map<std::tuple<int, double, double>, Run> runs;  // by group kind, group day and time
};

// The group a task is listed under on the Tasks page.
struct TasksRenderGroup {
    enum class Kind { earlier, today, day, later, undated };
    Kind kind = Kind::undated;
    platform::Date day;  // the start of the day, only for `day`

    static TasksRenderGroup of(Kind kind) { return {kind, platform::Date()}; }
    static TasksRenderGroup onDay(platform::Date dayStart) { return {Kind::day, dayStart}; }
    bool operator==(const TasksRenderGroup& other) const
    {
        return kind == other.kind && (kind != Kind::day || day == other.day);
    }
};

// The time or date a row shows after its title.
struct TasksDue {
    QString text;
    bool isAnyTime = false;
    bool operator==(const TasksDue&) const = default;
};

struct TasksRenderedRow {
    // One of the model's open tasks: a row refers to it rather than holding a copy, which over a long
    // list would touch every task's shared counts once more for each model.
    const UnifiedTask* task = nullptr;
    std::optional<TasksDue> due;
};

struct TasksRenderBucket {
    TasksRenderGroup group;
    std::vector<TasksRenderedRow> rows;  // display order; rows of hidden lists included
};

// A section header's text: the word in its colour, and for a day the day number in a fainter one.
struct TasksGroupLabel {
    QString word;
    QString dayNumber;  // empty unless the group is a day
    bool isToday = false;
};

// What the Tasks page shows, derived from the central state on each pass: the open tasks grouped
// (earlier, today, each of the next six days, later, undated), their order and due texts, the hidden
// lists, and the counts. Plain and free of widgets.
class TasksPageModel {
public:
    struct Inputs {
        std::vector<UnifiedTask> tasks;                 // in the central state's order
        std::vector<ScheduledBlockRef> todayPlanBlocks; // today's open plan, set-asides dropped
        // The start of each task's first open work block after today, for a task due today that the
        // plan puts on a later day.
        std::map<QString, platform::Date> laterPlanStarts;
        std::set<QString> mustDoTaskIDs;
        std::set<QString> hiddenListIDs;  // empty while the person peeks at hidden lists
        std::optional<QString> expandedTaskID;
        std::optional<TasksRenderGroup> pinnedGroup;
        platform::Date now;
        platform::Calendar calendar;
        QLocale locale;
        // Read and renewed by the build when given.
        std::shared_ptr<TasksTitleOrders> titleOrders;
    };

    // The inputs as the central state holds them now.
    static Inputs inputsFrom(const MirnArch& arch, const std::set<QString>& hiddenListIDs);
    // The group `task` belongs to by the central state now (as `renderGroup` of a model from
    // `inputsFrom` gives it), worked out from the task's own plan and must-do marks alone.
    static TasksRenderGroup currentGroup(const MirnArch& arch, const UnifiedTask& task);
    // Today's sealed plan without completed and set-aside blocks; without a sealed entry, the ghost
    // blocks that are open on today's date, filtered the same way.
    static std::vector<ScheduledBlockRef> todayPlanBlocks(const MirnArch& arch);
    static std::map<QString, platform::Date> laterPlanStarts(const MirnArch& arch);

    explicit TasksPageModel(Inputs inputs);
    // Rows refer to the model's own open tasks.
    TasksPageModel(const TasksPageModel&) = delete;
    TasksPageModel& operator=(const TasksPageModel&) = delete;

    const std::vector<UnifiedTask>& openTasks() const { return open_; }
    const std::optional<QString>& expandedTaskID() const { return in_.expandedTaskID; }
    const std::set<QString>& todayTaskIDs() const { return todayIDs_; }
    // Every bucket with at least one task, in display order.
    const std::vector<TasksRenderBucket>& buckets() const { return buckets_; }
    // The buckets the page draws, each with only its visible rows.
    const std::vector<TasksRenderBucket>& shownBuckets() const { return in_.hiddenListIDs.empty() ? buckets_ : shown_; }
    // Open tasks exist and every one lies in a hidden list.
    bool everyListIsOff() const { return everyListOff_; }
    bool hasOpenTasks() const { return !open_.empty(); }
    // "n open", and " · m today" when m > 0; hidden tasks do not count.
    QString subtitle() const;
    int visibleOpenCount() const { return visibleCount_; }
    int visibleTodayCount() const { return visibleTodayCount_; }

    // The group a task belongs to by its lock, plan and due date (the pin plays no part).
    TasksRenderGroup renderGroup(const UnifiedTask& task) const;
    // The group a task shows in: its own, or the one its open row is held in.
    TasksRenderGroup effectiveGroup(const UnifiedTask& task, const TasksRenderGroup& own) const;
    std::optional<TasksDue> dueText(const UnifiedTask& task, const TasksRenderGroup& group) const;
    static TasksGroupLabel groupLabel(const TasksRenderGroup& group, const platform::Calendar& calendar,
                                      const QLocale& locale);

private:
    void build();
    TasksRenderGroup renderGroup(const UnifiedTask& task, const std::optional<platform::Date>& due) const;
    // `timed`: the due is written with a time of day.
    std::optional<TasksDue> dueText(const UnifiedTask& task, const TasksRenderGroup& group,
                                    const std::optional<platform::Date>& due, bool timed) const;
    // `date` written in `format` (one of the due patterns), once per date and pattern: a long list's
    // tasks share few due dates.
    QString formattedDue(platform::Date date, const char* format) const;
    // Positions of `titles` in the order `collator` gives titles, equal titles in their order.
    static std::vector<std::size_t> titleOrder(const std::vector<QString>& titles, const QCollator& collator);

    Inputs in_;
    std::vector<UnifiedTask> open_;
    std::set<QString> todayIDs_;
    std::map<QString, platform::Date> earliestStarts_;
    std::map<QString, ScheduledBlockRef> firstBlocks_;
    mutable std::map<std::pair<double, const char*>, QString> formattedDues_;
    mutable std::optional<platform::Date> horizon_;  // a week from the start of today
    std::vector<TasksRenderBucket> buckets_;
    std::vector<TasksRenderBucket> shown_;
    bool everyListOff_ = false;
    int visibleCount_ = 0;
    int visibleTodayCount_ = 0;
};

}  // namespace mirn
