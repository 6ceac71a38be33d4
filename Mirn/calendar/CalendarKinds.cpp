/*
 * Sorts a store calendar into a kind by its title and write access, and turns its colour into hex
 * text. Both functions depend on their argument alone, and calendarSelections uses them for each
 * row.
 */
#include "calendar/CalendarKinds.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace mirn {

namespace {

bool containsAny(const QString& text, std::initializer_list<const char*> words)
{
    return std::any_of(words.begin(), words.end(), [&text](const char* word) { return text.contains(QLatin1String(word)); });
}

int channel(double component)
{
    // Clamping keeps each channel to two hex digits: 0.5 gives 128, written 80, and 1.2 gives 255,
    // written FF.
    return static_cast<int>(std::round(std::clamp(component, 0.0, 1.0) * 255.0));
}

}  // namespace

CalendarKind calendarKind(const platform::StoreCalendar& calendar)
{
    // Folders carry no calendar type: the title and whether the folder can be written decide.
    const QString title = calendar.title.toLower();
    // Tested before write access, so a writable "Work Holidays" is still hiddenOrSubscribed.
    if (containsAny(title, {"birthday", "holiday", "subscription"}))
        return CalendarKind::hiddenOrSubscribed;
    if (calendar.allowsContentModifications)
        return CalendarKind::suggested;
    if (containsAny(title, {"school", "class", "work", "personal"}))
        return CalendarKind::suggested;
    return CalendarKind::other;
}

std::optional<QString> colorHex(const std::optional<platform::CalendarColor>& color)
{
    if (!color)
        return std::nullopt;
    return QString::asprintf("#%02X%02X%02X", channel(color->red), channel(color->green), channel(color->blue));
}

}  // namespace mirn
