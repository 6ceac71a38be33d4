/*
 * Turns a cadence into its label for display and into a number of sittings per week.
 */
#include "model/PursuitCadence.h"

namespace mirn {

QString displayLabel(PursuitCadence cadence)
{
    switch (cadence) {
    case PursuitCadence::mostDays:
        return QStringLiteral("Most days");
    case PursuitCadence::fewTimesAWeek:
        return QStringLiteral("A few times a week");
    case PursuitCadence::weekly:
        return QStringLiteral("Weekly");
    case PursuitCadence::whenThereIsRoom:
        return QStringLiteral("When there is room");
    }
    return {};
}

int sittingsPerWeek(PursuitCadence cadence)
{
    switch (cadence) {
    case PursuitCadence::mostDays:
        return 6;
    case PursuitCadence::fewTimesAWeek:
        return 3;
    // An open-ended cadence counts like a weekly one.
    case PursuitCadence::weekly:
    case PursuitCadence::whenThereIsRoom:
        return 1;
    }
    // Only a value outside the enumerators gets here; the result is thus never zero.
    return 1;
}

}  // namespace mirn
