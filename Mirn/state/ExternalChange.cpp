/*
 * Works out what a change made outside the app means for the plan. `judgeExternalChange` reduces
 * the task list before and after to one signature per task, has `classifyExternalChange` turn the
 * differences into actions, and adds the old due dates of edited tasks. `applyOwnWrite` brings a
 * list of facts up to date with a single known write. Calendar events are judged apart from tasks,
 * by `eventChangeTouchesPlan`, against the blocks already planned.
 */
#include "state/ExternalChange.h"

#include "scheduling/BlockPredicates.h"

#include <QSet>
#include <QStringList>
#include <algorithm>

namespace mirn {

namespace {

// All-day events and those without finite dates claim no stretch of time that a block could
// overlap.
bool isTimedEvent(const platform::CalendarEvent& event)
{
    return !event.isAllDay && event.startDate.isFinite() && event.endDate.isFinite();
}

// The due dates of the tasks named in `ids`, each read by `dueOf`; the first of a repeated identifier counts.
template <typename Task, typename IdOf, typename DueOf>
DueDatesByTask namedDueDates(const std::vector<Task>& tasks, const std::vector<QString>& ids, IdOf idOf, DueOf dueOf)
{
    DueDatesByTask dues;
    if (ids.empty())
        return dues;
    // An identifier that no task carries gets no entry, while a task without a due date gets an
    // entry that holds none.
    const QSet<QString> wanted(ids.begin(), ids.end());
    for (const Task& task : tasks) {
        if (wanted.contains(idOf(task)))
            dues.try_emplace(idOf(task), dueOf(task));
    }
    return dues;
}

}  // namespace

QString reminderChangeSignature(const QString& title, const std::optional<platform::DateComponents>& due, bool isCompleted)
{
    return reminderFingerprint(due, title, isCompleted);
}

// A reminder without a calendar gets an empty list identifier.
TaskChangeFacts taskChangeFacts(const platform::Reminder& reminder)
{
    return {reminder.calendarItemIdentifier, reminder.calendar ? reminder.calendar->calendarIdentifier : QString(), reminder.title,
            reminder.dueDateComponents, reminder.isCompleted};
}

// Each task must have a reminder, as it is dereferenced here.
std::vector<TaskChangeFacts> taskChangeFacts(const std::vector<UnifiedTask>& tasks)
{
    std::vector<TaskChangeFacts> facts;
    facts.reserve(tasks.size());
    for (const UnifiedTask& task : tasks)
        facts.push_back(taskChangeFacts(*task.reminder()));
    return facts;
}

// Without `written` the task is gone, and every entry with its identifier is erased. Otherwise the
// first entry is replaced, or a new one appended; replacing the first is enough, because the
// signatures and due dates read only the first of a repeated identifier.
void applyOwnWrite(std::vector<TaskChangeFacts>& facts, const QString& id, const std::optional<TaskChangeFacts>& written)
{
    const auto first = std::find_if(facts.begin(), facts.end(), [&id](const TaskChangeFacts& task) { return task.id == id; });
    if (!written) {
        std::erase_if(facts, [&id](const TaskChangeFacts& task) { return task.id == id; });
        return;
    }
    if (first == facts.end())
        facts.push_back(*written);
    else
        *first = *written;
}

QHash<QString, QString> workTaskSignatures(const std::vector<TaskChangeFacts>& tasks, const std::set<QString>& excluding)
{
    // In one walk over the first of each identifier: this runs twice for every outside change, over
    // every task of the list.
    QHash<QString, QString> signatures;
    QSet<QString> seen;
    seen.reserve(static_cast<qsizetype>(tasks.size()));
    signatures.reserve(static_cast<qsizetype>(tasks.size()));
    for (const TaskChangeFacts& task : tasks) {
        if (seen.contains(task.id))
            continue;
        // Marked as seen before the list is checked: when the first entry of an identifier lies in
        // an excluded list, a later entry with the same identifier is skipped too, not signed in
        // its place.
        seen.insert(task.id);
        if (excluding.contains(task.listID))
            continue;
        const std::optional<platform::DateComponents> due =
            task.due ? std::optional<platform::DateComponents>(task.due->components) : std::nullopt;
        signatures.insert(task.id, reminderFingerprint(due, task.title, task.isCompleted));
    }
    return signatures;
}

DueDatesByTask dueDatesByTask(const std::vector<TaskChangeFacts>& tasks, const std::vector<QString>& ids)
{
    return namedDueDates(tasks, ids, [](const TaskChangeFacts& task) -> const QString& { return task.id; },
                         [](const TaskChangeFacts& task) { return task.due; });
}

DueDatesByTask dueDatesByTask(const std::vector<UnifiedTask>& tasks, const std::vector<QString>& ids)
{
    return namedDueDates(tasks, ids, [](const UnifiedTask& task) -> const QString& { return task.id(); },
                         [](const UnifiedTask& task) { return task.reminder()->dueDateComponents; });
}

// The exclusion applies to both sides. A task moved from an excluded list to another one therefore
// has a signature only in `after`, and the counts of work cover just the lists that are not
// excluded.
ExternalChangeJudgement judgeExternalChange(const std::vector<TaskChangeFacts>& before, const std::vector<TaskChangeFacts>& after,
                                            const std::set<QString>& excluding)
{
    const QHash<QString, QString> signaturesBefore = workTaskSignatures(before, excluding);
    const QHash<QString, QString> signaturesAfter = workTaskSignatures(after, excluding);
    ExternalChangeJudgement judgement;
    judgement.actions = classifyExternalChange(signaturesBefore, signaturesAfter);
    judgement.workBefore = signaturesBefore.size();
    judgement.workAfter = signaturesAfter.size();
    for (const ExternalChangeAction& action : judgement.actions) {
        // The dates come from `before`, since `after` already holds the edited ones. There is at
        // most one replan action, so this assignment never overwrites an earlier one.
        if (const auto* edit = std::get_if<ExternalChangeAction::ReplanEdited>(&action.value))
            judgement.editedDuesBefore = dueDatesByTask(before, edit->taskIDs);
    }
    return judgement;
}

// Removed and added tasks get an action each, in that order, while all edited tasks share one. One
// task gone, two added and three edited make four actions.
std::vector<ExternalChangeAction> classifyExternalChange(const QHash<QString, QString>& before,
                                                         const QHash<QString, QString>& after)
{
    const ReminderFingerprintDiff diff = diffReminderFingerprints(before, after);
    std::vector<ExternalChangeAction> actions;
    for (const QString& id : diff.removed)
        actions.push_back(ExternalChangeAction::removeGone(id));
    for (const QString& id : diff.added)
        actions.push_back(ExternalChangeAction::placeAdded(id));
    if (!diff.edited.empty())
        actions.push_back(ExternalChangeAction::replanEdited(diff.edited));
    // Equal signatures mean that no task changed in a way the plan reads, so the result is never
    // empty.
    if (actions.empty())
        actions.push_back(ExternalChangeAction::eventsOnly());
    return actions;
}

QString describeExternalChange(const std::vector<ExternalChangeAction>& actions)
{
    QStringList parts;
    for (const ExternalChangeAction& action : actions)
        parts.push_back(action.description());
    return parts.join(QStringLiteral(", "));
}

// True when a timed event overlaps open work, or when there are timed events but the plan holds no
// event block at all. With no timed events or no blocks it is false.
bool eventChangeTouchesPlan(const std::vector<ScheduledBlockRef>& blocks, const std::vector<platform::CalendarEvent>& events)
{
    std::vector<platform::CalendarEvent> timed;
    for (const platform::CalendarEvent& event : events) {
        if (isTimedEvent(event))
            timed.push_back(event);
    }
    if (timed.empty() || blocks.empty())
        return false;

    bool hasEventBlock = false;
    for (const ScheduledBlockRef& block : blocks) {
        // Noted before the skip below, so that an event block counts here even though it is not
        // compared with the events.
        hasEventBlock = hasEventBlock || block->isCalendarEvent;
        // Completed work is behind the plan: an event over it gives no cause to change anything.
        if (block->isCompleted || !isWorkBlock(*block))
            continue;
        const DateInterval interval{block->scheduledTime(), block->endTime()};
        for (const platform::CalendarEvent& event : timed) {
            if (isTimedEventOverlapping(event, interval))
                return true;
        }
    }
    // A plan that has taken no event into account yet is stale as soon as a timed event exists.
    return !hasEventBlock;
}

}  // namespace mirn
