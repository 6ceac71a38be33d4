/*
 * Answers questions about a replan trigger by looking at which alternative its variant holds. Two
 * styles are used: chains of type tests, where an unlisted case falls through to false or no task,
 * and visits over a set of lambdas. The answers are independent of one another and change nothing,
 * so they can be asked in any order.
 */
#include "scheduling/ReplanTrigger.h"

namespace mirn {

namespace {

// Inherits the call operator of each lambda, so that std::visit picks the handler by ordinary
// overload resolution.
template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};
// Deduces the base types from the lambdas in the braces, as closure types have no name to write
// out.
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

}  // namespace

bool ReplanTrigger::isTimeDriven() const
{
    return std::holds_alternative<TaskCompletedEarly>(value) || std::holds_alternative<TaskOverrun>(value)
        || std::holds_alternative<BlockLapsed>(value) || std::holds_alternative<CalendarEventChanged>(value)
        || std::holds_alternative<BreakSkipped>(value);
}

// Having a task in the payload is not enough: an overrun, an early finish, a completion and a
// removal carry one and still give none here.
std::optional<QString> ReplanTrigger::coalescedTaskID() const
{
    // For an import only the first task stands for the burst; the ones in alongWith are not
    // reported.
    if (const auto* added = std::get_if<NewTaskAdded>(&value))
        return added->taskID;
    if (const auto* edited = std::get_if<TaskMetaEdited>(&value))
        return edited->taskID;
    if (const auto* lapsed = std::get_if<BlockLapsed>(&value))
        return lapsed->taskID;
    return std::nullopt;
}

std::set<QString> ReplanTrigger::ownTaskIDs() const
{
    // An exact handler wins over the generic one, which takes the rest, including overruns,
    // additions and lapsed blocks although they name a task. A new case would land there without a
    // compile error.
    return std::visit(Overloaded{
                          [](const TaskCompletedEarly& t) { return std::set<QString>{t.taskID}; },
                          [](const TaskMetaEdited& t) { return std::set<QString>{t.taskID}; },
                          [](const TaskCompleted& t) { return std::set<QString>{t.taskID}; },
                          [](const TaskRemoved& t) { return std::set<QString>{t.taskID}; },
                          [](const auto&) { return std::set<QString>{}; },
                      },
                      value);
}

bool ReplanTrigger::showsUndoBanner() const
{
    // A change the person caused by editing or adding needs no undo offer; one the clock or the
    // calendar caused does.
    return std::holds_alternative<TaskCompletedEarly>(value) || std::holds_alternative<TaskOverrun>(value)
        || std::holds_alternative<BlockLapsed>(value) || std::holds_alternative<CalendarEventChanged>(value)
        || std::holds_alternative<BreakSkipped>(value);
}

QString ReplanTrigger::description() const
{
    // With no generic handler here, a new alternative fails to compile until it gets its text.
    return std::visit(
        Overloaded{
            [](const TaskCompletedEarly& t) {
                return QStringLiteral("taskCompletedEarly(taskID: %1, minutesSaved: %2)").arg(t.taskID).arg(t.minutesSaved);
            },
            [](const TaskOverrun& t) {
                return QStringLiteral("taskOverrun(taskID: %1, nextTaskStartTime: %2)").arg(t.taskID, t.nextTaskStartTime.isoText());
            },
            [](const NewTaskAdded& t) {
                if (t.alongWith.empty())
                    return QStringLiteral("newTaskAdded(taskID: %1)").arg(t.taskID);
                // Only the number of companions is written, so an import of one task with three
                // others ends in "alongWith: 3".
                return QStringLiteral("newTaskAdded(taskID: %1, alongWith: %2)").arg(t.taskID).arg(t.alongWith.size());
            },
            [](const TaskMetaEdited& t) {
                return QStringLiteral("taskMetaEdited(taskID: %1, scheduleRelevantChanged: %2)")
                    .arg(t.taskID, t.scheduleRelevantChanged ? QStringLiteral("true") : QStringLiteral("false"));
            },
            [](const TaskCompleted& t) { return QStringLiteral("taskCompleted(taskID: %1)").arg(t.taskID); },
            [](const TaskRemoved& t) { return QStringLiteral("taskRemoved(taskID: %1)").arg(t.taskID); },
            [](const BlockLapsed& t) { return QStringLiteral("blockLapsed(taskID: %1)").arg(t.taskID); },
            [](const CalendarEventChanged&) { return QStringLiteral("calendarEventChanged"); },
            [](const BreakSkipped&) { return QStringLiteral("breakSkipped"); },
            [](const StaleTodayReflow&) { return QStringLiteral("staleTodayReflow"); },
        },
        value);
}

}  // namespace mirn
