#pragma once

#include "model/Chronotype.h"

namespace mirn {

// What the preferences read of and push into the energy profile, which keeps its own copy of the
// chronotype and the waking hours.
class EnergyProfileSettings {
public:
    virtual ~EnergyProfileSettings() = default;

    virtual double endOfWorkHour() const = 0;
    virtual void setChronotype(Chronotype chronotype) = 0;
    virtual void setAwakeStartHour(int hour) = 0;
    // May exceed 24 when the waking day runs past midnight.
    virtual void setAwakeEndHour(int hour) = 0;
};

}  // namespace mirn
