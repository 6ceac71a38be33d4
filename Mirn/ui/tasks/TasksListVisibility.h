#pragma once

#include "model/MirnListSwatch.h"
#include "model/ReminderListState.h"
#include "platform/EventStoreItems.h"
#include "scheduling/UnifiedTask.h"
#include "ui/kit/Tokens.h"

#include <QString>

#include <map>
#include <set>
#include <utility>
#include <vector>

namespace mirn {

// The lists page's rows and the list filters the Tasks page shares with it. A task's list id is its
// reminder's list identifier, empty text when it has none (which matches no list).
namespace TasksListVisibility {

struct ListRow {
    QString id;
    QString title;
    Tone color;
    int openCount = 0;
    ReminderListState state = ReminderListState::work;
    bool operator==(const ListRow&) const = default;
};

// One list as offered, with the colour it is drawn in.
struct ListOption {
    QString id;
    QString title;
    Tone color;
};

// The one rule: a task shows unless its list is among those hidden.
bool isVisible(const UnifiedTask& task, const std::set<QString>& hiding);
std::vector<UnifiedTask> visibleTasks(const std::vector<UnifiedTask>& tasks, const std::set<QString>& hiding);
// (tasks whose list is not hidden, tasks whose list is).
std::pair<int, int> visibilityCounts(const std::vector<UnifiedTask>& tasks, const std::set<QString>& hiding);
// Open tasks per list id.
std::map<QString, int> openCounts(const std::vector<UnifiedTask>& tasks);
// One row per option, in order; a list in both sets counts as off.
std::vector<ListRow> makeRows(const std::vector<ListOption>& options, const std::map<QString, int>& openCounts,
                              const std::set<QString>& justReminderIDs, const std::set<QString>& offIDs);
// Every swatch that looks like the colour of some list other than `excluding`.
std::set<MirnListSwatch> takenSwatches(const std::map<QString, Tone>& rowColors, const QString& excluding, bool dark);

// The reminders colour of a list: its own colour (blue when it has none) in the list tint.
Tone remindersTone(const platform::StoreCalendar& list);
// The colour each list is drawn in: the person's swatch, else its reminders tint, kept apart from
// the colours of the other lists.
std::map<QString, Tone> listTones(const std::vector<platform::StoreCalendar>& lists,
                                  const std::map<QString, QString>& overrides);
// The lists sorted by title (case-insensitive, equal titles keep their order) with their colours.
std::vector<ListOption> sortedOptions(const std::vector<platform::StoreCalendar>& lists,
                                      const std::map<QString, QString>& overrides);

}  // namespace TasksListVisibility

}  // namespace mirn
