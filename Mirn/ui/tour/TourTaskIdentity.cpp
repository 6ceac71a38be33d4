/*
 * Works out which of the current tasks stands for the one the tour is about. candidates() turns
 * the task list into plain values, and resolve() searches them by identifier first, then by title
 * and day. existingExample() builds on resolve() and widens the search to open tasks of the same
 * title. Where several match, newestCandidate() decides, so the order of the list matters for
 * ties.
 */
#include "ui/tour/TourTaskIdentity.h"

#include "model/ReminderListState.h"
#include "scheduling/UnifiedTask.h"

namespace mirn {

TourTaskIdentity::Candidate::Candidate(QString id_, QString title_, std::optional<platform::Date> due,
                                       std::optional<platform::Date> created, bool completed_)
    : id(std::move(id_)), title(std::move(title_)), dueDate(due), creationDate(created), completed(completed_)
{
}

// Reads the creation date through the task's reminder, so the task must have one.
TourTaskIdentity::Candidate::Candidate(const UnifiedTask& task, const platform::Calendar& calendar)
    : Candidate(task.id(), task.title(), task.dueDate(calendar), task.reminder()->creationDate, task.isCompleted())
{
}

// Expects a title that has already been through normalized(); "Buy Milk" passed as it stands would
// match nothing. Completed tasks match too.
bool TourTaskIdentity::Candidate::matches(const QString& normalizedTitle, std::optional<platform::Date> due,
                                          const platform::Calendar& calendar) const
{
    return normalized(title) == normalizedTitle && dueDatesAgree(dueDate, due, calendar);
}

std::vector<TourTaskIdentity::Candidate> TourTaskIdentity::candidates(const std::vector<UnifiedTask>& tasks,
                                                                      const std::set<QString>& nonWorkListIDs,
                                                                      const platform::Calendar& calendar)
{
    std::vector<Candidate> out;
    for (const UnifiedTask& task : ReminderListSets::workTasks(tasks, nonWorkListIDs))
        out.emplace_back(task, calendar);
    return out;
}

QString TourTaskIdentity::normalized(const QString& title)
{
    // Spaces inside the title stay: " Buy Milk " becomes "buy milk", but a double space between
    // the words still makes a different title.
    return title.trimmed().toLower();
}

bool TourTaskIdentity::dueDatesAgree(std::optional<platform::Date> a, std::optional<platform::Date> b,
                                     const platform::Calendar& calendar)
{
    if (!a && !b)
        return true;
    if (!a || !b)
        return false;
    return calendar.isSameDay(*a, *b);
}

// A dated candidate beats an undated one wherever it stands. With creation dates Monday, none,
// Monday, the second loses to the first and the third wins the tie.
std::optional<TourTaskIdentity::Candidate> TourTaskIdentity::newestCandidate(const std::vector<Candidate>& among)
{
    if (among.empty())
        return std::nullopt;
    const Candidate* best = &among.front();
    for (std::size_t i = 1; i < among.size(); ++i) {
        const Candidate& next = among[i];
        bool replace = false;
        if (next.creationDate && best->creationDate && *next.creationDate != *best->creationDate)
            replace = *next.creationDate > *best->creationDate;
        else if (next.creationDate && !best->creationDate)
            replace = true;
        else if (!next.creationDate && best->creationDate)
            replace = false;
        else
            replace = true;
        if (replace)
            best = &next;
    }
    return *best;
}

std::optional<QString> TourTaskIdentity::resolve(const std::vector<Candidate>& among, const std::optional<QString>& currentID,
                                                 const platform::Calendar& calendar) const
{
    // The identifier is tried before title and day, so the task is still found after being renamed
    // or moved to another day.
    if (createdID) {
        for (const Candidate& candidate : among) {
            if (candidate.id == *createdID)
                return createdID;
        }
    }
    const QString wanted = normalized(title);
    // Without this, a blank title would match untitled tasks.
    if (wanted.isEmpty())
        return std::nullopt;
    std::vector<Candidate> matching;
    for (const Candidate& candidate : among) {
        if (candidate.matches(wanted, dueDate, calendar))
            matching.push_back(candidate);
    }
    const std::optional<Candidate> newest = newestCandidate(matching);
    if (!newest)
        return std::nullopt;
    if (currentID) {
        for (const Candidate& current : matching) {
            if (current.id != *currentID)
                continue;
            if (current == *newest)
                return current.id;
            // An undated current task gives way to a dated one, but stays when the newest is
            // undated too.
            if (!current.creationDate)
                return newest->creationDate ? newest->id : current.id;
            if (!newest->creationDate)
                return current.id;
            // On equal creation dates the current task stays, although newestCandidate() picked
            // the later one, so repeated calls do not switch between twins.
            return *newest->creationDate > *current.creationDate ? newest->id : current.id;
        }
    }
    // Reached when there is no current task or it no longer matches.
    return newest->id;
}

std::optional<TourTaskIdentity::Candidate> TourTaskIdentity::existingExample(const std::vector<Candidate>& among,
                                                                             const platform::Calendar& calendar) const
{
    const auto byID = [&among](const QString& id) -> std::optional<Candidate> {
        for (const Candidate& candidate : among) {
            if (candidate.id == id)
                return candidate;
        }
        return std::nullopt;
    };
    // No current identifier is passed, so the newest match wins. This step accepts a completed
    // task; the wider search below does not.
    if (const std::optional<QString> sameDay = resolve(among, std::nullopt, calendar))
        return byID(*sameDay);
    const QString wanted = normalized(title);
    if (wanted.isEmpty())
        return std::nullopt;
    std::vector<Candidate> open;
    for (const Candidate& candidate : among) {
        // The due date is left out on purpose of the wider match, which is why finished tasks are
        // excluded: an old completed one does not count as the example.
        if (!candidate.completed && normalized(candidate.title) == wanted)
            open.push_back(candidate);
    }
    return newestCandidate(open);
}

}  // namespace mirn
