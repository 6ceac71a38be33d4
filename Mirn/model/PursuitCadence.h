#pragma once

#include "platform/RawEnum.h"

#include <QString>
#include <string_view>
#include <utility>

namespace mirn {

// How often the person means to return to a practice.
enum class PursuitCadence { mostDays, fewTimesAWeek, weekly, whenThereIsRoom };

template <>
struct RawValues<PursuitCadence> {
    static constexpr std::pair<PursuitCadence, std::string_view> table[] = {
        {PursuitCadence::mostDays, "mostDays"},
        {PursuitCadence::fewTimesAWeek, "fewTimesAWeek"},
        {PursuitCadence::weekly, "weekly"},
        {PursuitCadence::whenThereIsRoom, "whenThereIsRoom"},
    };
};

// The practice form's label of a cadence.
QString displayLabel(PursuitCadence cadence);
// The most sittings a week over which cultivation spreads a practice's goal.
int sittingsPerWeek(PursuitCadence cadence);

}  // namespace mirn
