#pragma once

#include "platform/Calendar.h"
#include "platform/Date.h"

#include <QString>

#include <optional>
#include <set>
#include <vector>

namespace mirn {

class UnifiedTask;

// The task the person added during the tour, followed into the week even when the store reports it
// again under another identifier or the add line reused an existing task.
struct TourTaskIdentity {
    // One current work task, seen as a possible home of the tour's task.
    struct Candidate {
        QString id;
        QString title;
        std::optional<platform::Date> dueDate;
        std::optional<platform::Date> creationDate;
        bool completed = false;

        Candidate(QString id, QString title, std::optional<platform::Date> dueDate, std::optional<platform::Date> creationDate,
                  bool completed = false);
        Candidate(const UnifiedTask& task, const platform::Calendar& calendar);
        bool operator==(const Candidate&) const = default;

        bool matches(const QString& normalizedTitle, std::optional<platform::Date> due, const platform::Calendar& calendar) const;
    };

    std::optional<QString> createdID;
    QString title;
    std::optional<platform::Date> dueDate;

    bool operator==(const TourTaskIdentity&) const = default;

    // The tasks of work lists (lists outside `nonWorkListIDs`), in task-list order.
    static std::vector<Candidate> candidates(const std::vector<UnifiedTask>& tasks, const std::set<QString>& nonWorkListIDs,
                                             const platform::Calendar& calendar);
    static QString normalized(const QString& title);
    // Both absent, or both on the same day of the calendar.
    static bool dueDatesAgree(std::optional<platform::Date> a, std::optional<platform::Date> b, const platform::Calendar& calendar);
    // The candidate created last; ties and undated ones go to the later in the list.
    static std::optional<Candidate> newestCandidate(const std::vector<Candidate>& among);

    // The identifier that now stands for the tour's task: the created one while it exists, else the
    // newest task of the same title and day, keeping the current one unless a strictly newer exists.
    std::optional<QString> resolve(const std::vector<Candidate>& among, const std::optional<QString>& currentID,
                                   const platform::Calendar& calendar) const;
    // The example a tour shown again finds already in the lists: the task of that title and day, else
    // the newest open one of that title whatever its day ("friday" read on another day names another
    // Friday), so the example never becomes a task twice.
    std::optional<Candidate> existingExample(const std::vector<Candidate>& among, const platform::Calendar& calendar) const;
};

}  // namespace mirn
