/*
 * Keeps one process-wide colouring function together with its last answer. A read asks for the
 * current appearance, compares it and both arguments with those of the last working, and calls the
 * function only when something differs. Single-colour lookups go through the same path, so they
 * can trigger a working too.
 */
#include "state/ReminderListColouring.h"

namespace mirn {

namespace {

// The installed colouring and the colours it last gave, with what they were worked out from.
struct InstalledColouring {
    ReminderListColouring::Colouring colouring;
    ReminderListColouring::Appearance dark;
    bool worked = false;
    std::vector<platform::StoreCalendar> lists;
    std::map<QString, QString> overrides;
    bool wasDark = false;
    std::map<QString, QColor> colours;
    quint64 workings = 0;
};

InstalledColouring& installedColouring()
{
    static InstalledColouring installed;
    return installed;
}

}  // namespace

void ReminderListColouring::set(Colouring colouring, Appearance dark)
{
    InstalledColouring& installed = installedColouring();
    installed.colouring = std::move(colouring);
    installed.dark = std::move(dark);
    // The stored answer came from the previous function, so it must not match the next read even
    // if the lists are unchanged. The workings count is kept.
    installed.worked = false;
    installed.lists.clear();
    installed.overrides.clear();
    installed.colours.clear();
}

const std::map<QString, QColor>& ReminderListColouring::colours(const std::vector<platform::StoreCalendar>& lists,
                                                                const std::map<QString, QString>& overrides)
{
    InstalledColouring& installed = installedColouring();
    // set() cleared the colours, so this map is empty.
    if (!installed.colouring)
        return installed.colours;
    const bool dark = installed.dark && installed.dark();
    // The lists are compared in sequence, so a mere reordering also causes a new working.
    if (installed.worked && installed.wasDark == dark && installed.lists == lists && installed.overrides == overrides)
        return installed.colours;
    installed.colours = installed.colouring(lists, overrides, dark);
    installed.lists = lists;
    installed.overrides = overrides;
    installed.wasDark = dark;
    installed.worked = true;
    ++installed.workings;
    // The reference is to the shared map: a later working or set() changes what the caller sees,
    // so copy what must last.
    return installed.colours;
}

std::optional<QColor> ReminderListColouring::colour(const std::vector<platform::StoreCalendar>& lists,
                                                    const std::map<QString, QString>& overrides, const QString& listID)
{
    const std::map<QString, QColor>& all = colours(lists, overrides);
    const auto found = all.find(listID);
    // Returns a copy, which later workings leave untouched.
    return found != all.end() ? std::optional<QColor>(found->second) : std::nullopt;
}

quint64 ReminderListColouring::workings()
{
    return installedColouring().workings;
}

}  // namespace mirn
