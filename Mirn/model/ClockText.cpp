#include "model/ClockText.h"

namespace mirn {

QString clockText(const platform::DateComponents& components)
{
    // A floored modulo: a negative hour counts back from midnight instead of printing "-1:00".
    const int hour = ((components.hour.value_or(0) % 24) + 24) % 24;
    const QString suffix = hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
    const int minute = components.minute.value_or(0);
    const int dialHour = hour % 12 == 0 ? 12 : hour % 12;
    return QString::asprintf("%d:%02d ", dialHour, minute) + suffix;
}

}  // namespace mirn
