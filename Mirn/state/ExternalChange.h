#pragma once

#include "model/ScheduledBlock.h"
#include "platform/Calendar.h"
#include "platform/EventStoreItems.h"
#include "scheduling/UnifiedTask.h"
#include "state/ScheduleRecords.h"

#include <QHash>
#include <QString>
#include <map>
#include <optional>
#include <set>
#include <vector>

// Pure pieces of the central state's reaction to changes made to reminders and events by other
// programs: the change signature of a reminder, the comparison of the work tasks before and after a
// refetch, the program's own writes laid over the list compared with, and the test whether changed
// events touch the plan.
namespace mirn {

// Reminder identifier → its due-date components as they were (absent: no due date).
using DueDatesByTask = std::map<QString, std::optional<platform::DueDateComponents>>;

// "<year>-<month>-<day>T<hour>:<minute>|<title>|<true|false>", -1 for each missing due component.
QString reminderChangeSignature(const QString& title, const std::optional<platform::DateComponents>& due, bool isCompleted);

// What an outside change is judged by, of one task: copies of the reminder's fields, which belong to
// the main thread, so that the judging can run on another.
struct TaskChangeFacts {
    QString id;
    QString listID;
    QString title;
    std::optional<platform::DueDateComponents> due;
    bool isCompleted = false;
};

// The facts of one reminder, and of every task of the list in list order.
TaskChangeFacts taskChangeFacts(const platform::Reminder& reminder);
std::vector<TaskChangeFacts> taskChangeFacts(const std::vector<UnifiedTask>& tasks);

// The facts with the task `id` as one of the program's own writes left it: in the place of its first
// entry, or added at the end; none (a removal) takes every entry of it out.
void applyOwnWrite(std::vector<TaskChangeFacts>& facts, const QString& id, const std::optional<TaskChangeFacts>& written);

// The change signatures of the tasks of work lists (lists not in `excluding`), by identifier; of two
// tasks with one identifier the first in list order counts.
QHash<QString, QString> workTaskSignatures(const std::vector<TaskChangeFacts>& tasks, const std::set<QString>& excluding);

// The due dates of the tasks named in `ids`, work lists or not; the first of a repeated identifier counts.
DueDatesByTask dueDatesByTask(const std::vector<TaskChangeFacts>& tasks, const std::vector<QString>& ids);
DueDatesByTask dueDatesByTask(const std::vector<UnifiedTask>& tasks, const std::vector<QString>& ids);

// Every reaction one outside change asks for, in the order they are carried out: one `removeGone`
// per vanished identifier, one `placeAdded` per new identifier (each in ascending text order), then
// one `replanEdited` with every edited identifier. A change that touches no work task gives
// `eventsOnly` alone. Several kinds in one change are all acted on, none is dropped.
std::vector<ExternalChangeAction> classifyExternalChange(const QHash<QString, QString>& before,
                                                         const QHash<QString, QString>& after);

// One outside change judged from the facts of the list before and after it: the reactions it asks for
// (as `classifyExternalChange` gives them), the due dates the edited tasks had before, and how many
// work tasks each side held.
struct ExternalChangeJudgement {
    std::vector<ExternalChangeAction> actions;
    DueDatesByTask editedDuesBefore;
    qsizetype workBefore = 0;
    qsizetype workAfter = 0;
};
ExternalChangeJudgement judgeExternalChange(const std::vector<TaskChangeFacts>& before, const std::vector<TaskChangeFacts>& after,
                                            const std::set<QString>& excluding);

// The actions for the "external-change" log line, separated by ", ".
QString describeExternalChange(const std::vector<ExternalChangeAction>& actions);

// Whether the events ask for the plan to be rebuilt: some timed event overlaps an open work block
// strictly, or (with at least one timed event) the plan holds no calendar-event block yet. No timed
// event, or no block, never asks.
bool eventChangeTouchesPlan(const std::vector<ScheduledBlockRef>& blocks, const std::vector<platform::CalendarEvent>& events);

}  // namespace mirn
