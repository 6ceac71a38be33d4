#include "state/ExternalChange.h"

#include "scheduling/BlockPredicates.h"

#include <QSet>
#include <QStringList>
#include <cmath>
#include <limits>

namespace mirn {

namespace {

bool isTimedEvent(const platform::CalendarEvent& event)
{
    return !event.isAllDay && event.startDate.isFinite() && event.endDate.isFinite();
}

}  // namespace

QString reminderChangeSignature(const QString& title, const std::optional<platform::DateComponents>& due, bool isCompleted)
{
    return reminderFingerprint(due, title, isCompleted);
}

QHash<QString, QString> workTaskSignatures(const std::vector<UnifiedTask>& tasks, const std::set<QString>& excluding)
{
    // As the shared builder over the first of each identifier, in one walk: this runs on the main
    // thread twice for every outside change, over every task of the list.
    QHash<QString, QString> signatures;
    QSet<QString> seen;
    seen.reserve(static_cast<qsizetype>(tasks.size()));
    signatures.reserve(static_cast<qsizetype>(tasks.size()));
    for (const UnifiedTask& task : tasks) {
        const QString id(task.taskID());
        if (seen.contains(id))
            continue;
        seen.insert(id);
        if (excluding.contains(QString(task.listIdentifier())))
            continue;
        signatures.insert(id, reminderFingerprint(task.dueDateComponents(), QString(task.title()), bool(task.isCompleted())));
    }
    return signatures;
}

DueDatesByTask dueDatesByTask(const std::vector<UnifiedTask>& tasks)
{
    DueDatesByTask dues;
    for (const UnifiedTask& task : tasks)
        dues.try_emplace(task.id(), task.reminder()->dueDateComponents);
    return dues;
}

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

QString ownWriteFingerprint(const std::optional<platform::DateComponents>& due, std::optional<double> estimate)
{
    auto part = [&due](std::optional<int> platform::DateComponents::*field) {
        return QString::number(due ? ((*due).*field).value_or(-1) : -1);
    };
    // 2^63 itself does not fit; every double below it truncates into range.
    constexpr double kLimit = 9223372036854775808.0;
    QString seconds = QStringLiteral("-1");
    if (estimate && std::isfinite(*estimate) && *estimate > -kLimit && *estimate < kLimit)
        seconds = QString::number(static_cast<qint64>(std::trunc(*estimate)));
    return part(&platform::DateComponents::year) + QLatin1Char('-') + part(&platform::DateComponents::month) + QLatin1Char('-')
        + part(&platform::DateComponents::day) + QLatin1Char('T') + part(&platform::DateComponents::hour) + QLatin1Char(':')
        + part(&platform::DateComponents::minute) + QLatin1Char('|') + seconds;
}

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
        hasEventBlock = hasEventBlock || block->isCalendarEvent;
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
