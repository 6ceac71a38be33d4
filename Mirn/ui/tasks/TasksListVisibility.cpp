/*
 * Applies one hiding rule to tasks and prepares lists for display. Filtering and counting both go
 * through isVisible(), so the numbers cannot drift from the rows shown. For the lists,
 * sortedOptions() orders them and takes their colours from listTones(), and makeRows() joins such
 * options with open counts and states. The functions keep no state between calls apart from a
 * constant table of swatches.
 */
#include "ui/tasks/TasksListVisibility.h"

#include "platform/RawEnum.h"
#include "ui/kit/Colours.h"
#include "ui/kit/MirnListColors.h"

#include <QCollator>

#include <algorithm>

namespace mirn::TasksListVisibility {

namespace {

const std::vector<MirnListSwatch>& everySwatch()
{
    static const std::vector<MirnListSwatch> swatches = {MirnListSwatch::rose,     MirnListSwatch::clay,
                                                         MirnListSwatch::ochre,    MirnListSwatch::sage,
                                                         MirnListSwatch::eucalypt, MirnListSwatch::slate,
                                                         MirnListSwatch::mauve,    MirnListSwatch::stone};
    return swatches;
}

}  // namespace

bool isVisible(const UnifiedTask& task, const std::set<QString>& hiding)
{
    // The empty test spares reading the task's list id when nothing is hidden; it does not change
    // the result.
    return hiding.empty() || !hiding.contains(task.listIdentifier());
}

std::vector<UnifiedTask> visibleTasks(const std::vector<UnifiedTask>& tasks, const std::set<QString>& hiding)
{
    std::vector<UnifiedTask> kept;
    for (const UnifiedTask& task : tasks) {
        if (isVisible(task, hiding))
            kept.push_back(task);
    }
    return kept;
}

// Each task adds to exactly one side, so the two numbers sum to the size of `tasks`.
std::pair<int, int> visibilityCounts(const std::vector<UnifiedTask>& tasks, const std::set<QString>& hiding)
{
    std::pair<int, int> counts{0, 0};
    for (const UnifiedTask& task : tasks)
        ++(isVisible(task, hiding) ? counts.first : counts.second);
    return counts;
}

// A list whose tasks are all completed gets no entry, not a zero; makeRows() reads a missing id as
// 0.
std::map<QString, int> openCounts(const std::vector<UnifiedTask>& tasks)
{
    std::map<QString, int> counts;
    for (const UnifiedTask& task : tasks) {
        if (!task.isCompleted())
            ++counts[task.listIdentifier()];
    }
    return counts;
}

std::vector<ListRow> makeRows(const std::vector<ListOption>& options, const std::map<QString, int>& openCounts,
                              const std::set<QString>& justReminderIDs, const std::set<QString>& offIDs)
{
    std::vector<ListRow> rows;
    rows.reserve(options.size());
    for (const ListOption& option : options) {
        const auto count = openCounts.find(option.id);
        ReminderListState state = ReminderListState::work;
        // The off test comes first, which is what decides for a list found in both sets.
        if (offIDs.contains(option.id))
            state = ReminderListState::off;
        else if (justReminderIDs.contains(option.id))
            state = ReminderListState::justReminders;
        rows.push_back({option.id, option.title, option.color, count == openCounts.end() ? 0 : count->second, state});
    }
    return rows;
}

std::set<MirnListSwatch> takenSwatches(const std::map<QString, Tone>& rowColors, const QString& excluding, bool dark)
{
    std::set<MirnListSwatch> taken;
    for (const auto& entry : rowColors) {
        // The excluded list's own colour must not count, or its present swatch would be reported
        // as taken by itself.
        if (entry.first == excluding)
            continue;
        // A tone can differ between light and dark, so it is resolved for the asked appearance
        // before nearness is judged. Neighbours of several colours may overlap; the set keeps each
        // once.
        const std::set<MirnListSwatch> near = MirnListColors::nearbySwatches(entry.second.resolve(dark), dark);
        taken.insert(near.begin(), near.end());
    }
    return taken;
}

Tone remindersTone(const platform::StoreCalendar& list)
{
    // Blue stands unless the list carries a colour, whose channels then replace it, alpha
    // included.
    QColor own(Qt::blue);
    if (list.color)
        own.setRgbF(static_cast<float>(list.color->red), static_cast<float>(list.color->green),
                    static_cast<float>(list.color->blue), static_cast<float>(list.color->alpha));
    return listTint(own);
}

std::map<QString, Tone> listTones(const std::vector<platform::StoreCalendar>& lists,
                                  const std::map<QString, QString>& overrides)
{
    std::vector<MirnListColors::ListColour> colours;
    colours.reserve(lists.size());
    for (const platform::StoreCalendar& list : lists) {
        Tone tone = remindersTone(list);
        // An override names a swatch; one that names none still marks the list as the person's own
        // choice, so it keeps the tint and is never moved.
        if (const auto entry = overrides.find(list.calendarIdentifier); entry != overrides.end()) {
            // Text that matches no swatch gives no value here, so the tint set above stays.
            if (const std::optional<MirnListSwatch> swatch = fromRaw<MirnListSwatch>(entry->second))
                tone = MirnPalette::swatch(*swatch);
        }
        colours.push_back({list.calendarIdentifier, tone});
    }
    // The overrides go along with the colours, because a colour alone does not tell whether a
    // person chose it.
    return MirnListColors::assignDistinctColors(colours, overrides, everySwatch(), false);
}

std::vector<ListOption> sortedOptions(const std::vector<platform::StoreCalendar>& lists,
                                      const std::map<QString, QString>& overrides)
{
    // Sorts a copy; the caller's order is still needed for the colours below.
    std::vector<platform::StoreCalendar> sorted = lists;
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Compares by the default locale's rules, ignoring case: "errands", "Home", "work".
    std::stable_sort(sorted.begin(), sorted.end(), [&](const platform::StoreCalendar& a, const platform::StoreCalendar& b) {
        return collator.compare(a.title, b.title) < 0;
    });
    // Made from the lists as given, not the sorted copy, so renaming a list does not change the
    // order in which colours are assigned.
    const std::map<QString, Tone> tones = listTones(lists, overrides);
    std::vector<ListOption> options;
    options.reserve(sorted.size());
    for (const platform::StoreCalendar& list : sorted) {
        const auto tone = tones.find(list.calendarIdentifier);
        // Should the assignment hold no colour for an id, the list falls back to its plain tint.
        options.push_back({list.calendarIdentifier, list.title, tone != tones.end() ? tone->second : remindersTone(list)});
    }
    return options;
}

}  // namespace mirn::TasksListVisibility
