/*
 * Turns the store's reminder lists into options for the interface and settles which list a
 * reminder may go to. A colour set in the interface wins over the list's own, and blue stands in
 * where there is none. The options carry whether their list can be written to, which the filter
 * for writable ones relies on. The last capture destination is kept in the defaults, and a
 * remembered identifier can be checked against the current options before use.
 */
#include "state/MirnArch.h"

#include "state/ReminderListColouring.h"

#include <algorithm>

namespace mirn {

namespace {

bool isWritableList(const platform::StoreCalendar& list)
{
    return list.allowsContentModifications;
}

// The list's own colour; blue when it has none.
QColor ownListColor(const platform::StoreCalendar& list)
{
    if (!list.color)
        return QColor(Qt::blue);
    QColor color;
    color.setRgbF(static_cast<float>(list.color->red), static_cast<float>(list.color->green),
                  static_cast<float>(list.color->blue), static_cast<float>(list.color->alpha));
    return color;
}

}  // namespace

std::vector<ReminderListOption> MirnArch::reminderListOptions(const std::vector<platform::StoreCalendar>& lists,
                                                              const std::map<QString, QString>& overrides)
{
    // The interface's colours when it has set them, else each list's own.
    const std::map<QString, QColor>& colours = ReminderListColouring::colours(lists, overrides);
    std::vector<ReminderListOption> options;
    options.reserve(lists.size());
    for (const platform::StoreCalendar& list : lists) {
        // A list missing from the colours map is not an error: it falls back to its own colour.
        const auto colour = colours.find(list.calendarIdentifier);
        options.push_back(ReminderListOption{list.calendarIdentifier, list.title,
                                             colour != colours.end() ? colour->second : ownListColor(list),
                                             isWritableList(list)});
    }
    return options;
}

QColor MirnArch::listColor(const platform::Reminder& reminder) const
{
    if (!reminder.calendar)
        return QColor(Qt::blue);
    const QString& id = reminder.calendar->calendarIdentifier;
    // The lists are read afresh from the calendar manager, so the reminder's own copy of its list
    // serves for the identifier and as the last resort.
    const std::vector<platform::StoreCalendar>& lists = calendarManager().userLists();
    if (const std::optional<QColor> colour = ReminderListColouring::colour(lists, preferences().listColorOverrides, id))
        return *colour;
    // Each list's own colour while the interface has set none (a reminder whose list is gone keeps its own).
    const auto list = std::find_if(lists.begin(), lists.end(),
                                   [&](const platform::StoreCalendar& candidate) { return candidate.calendarIdentifier == id; });
    return ownListColor(list != lists.end() ? *list : *reminder.calendar);
}

std::vector<ReminderListOption> MirnArch::writableListOptions(const std::vector<ReminderListOption>& options)
{
    std::vector<ReminderListOption> writable;
    std::copy_if(options.begin(), options.end(), std::back_inserter(writable), [](const ReminderListOption& o) { return o.isWritable; });
    return writable;
}

// Tries the preferred list, then the first writable one, then simply the first. The last step
// means that the result may be read-only: with two read-only lists and no preference, the first of
// them comes back. Nothing comes back when there are no lists and the preferred one is missing or
// read-only.
std::optional<platform::StoreCalendar> MirnArch::writableReminderList(const std::optional<platform::StoreCalendar>& preferred,
                                                                      const std::vector<platform::StoreCalendar>& lists)
{
    if (preferred && isWritableList(*preferred))
        return preferred;
    const auto writable = std::find_if(lists.begin(), lists.end(), isWritableList);
    if (writable != lists.end())
        return *writable;
    if (!lists.empty())
        return lists.front();
    return std::nullopt;
}

// Passes the identifier through when one of the options has it, so a list since deleted comes back
// as none.
std::optional<QString> MirnArch::existingListID(const std::optional<QString>& listID, const std::vector<ReminderListOption>& options)
{
    if (!listID)
        return std::nullopt;
    const bool known = std::any_of(options.begin(), options.end(), [&](const ReminderListOption& o) { return o.id == *listID; });
    return known ? listID : std::nullopt;
}

void MirnArch::setLastCaptureDestination(const std::optional<QString>& listID)
{
    const QString key = QString::fromLatin1(kLastCaptureDestinationKey);
    // No destination removes the key rather than storing an empty string, so "none chosen" stays
    // distinct from a stored identifier.
    if (listID)
        defaults().setString(key, *listID);
    else
        defaults().remove(key);
}

}  // namespace mirn
