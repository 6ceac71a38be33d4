/*
 * Words the notice for a displaced pin, naming its day relative to the reference day.
 */
#include "scheduling/PinDisplacementReason.h"

#include <QLocale>

namespace mirn {

QString pinDisplacementReason(platform::Date pinnedDay, const QString& dueTitle, platform::Date reference,
                              const platform::Calendar& calendar)
{
    const platform::Date today = calendar.startOfDay(reference);
    QString dayLabel;
    // Only the reference is cut to its start of day, so pinnedDay must already be one to match.
    if (pinnedDay == today) {
        dayLabel = QStringLiteral("today");
    } else if (pinnedDay == calendar.addingDays(1, today)) {
        dayLabel = QStringLiteral("tomorrow");
    } else {
        // The calendar counts weekdays from Sunday (1), Qt from Monday (1).
        const int weekday = calendar.weekday(pinnedDay);
        // Sunday 1 becomes 7, Monday 2 becomes 1, Saturday 7 becomes 6.
        dayLabel = QLocale().dayName(weekday == 1 ? 7 : weekday - 1, QLocale::LongFormat);
    }
    return QStringLiteral("Moved from ") + dayLabel + QStringLiteral(" because ") + dueTitle + QStringLiteral(" is due");
}

}  // namespace mirn
