#include "scheduling/IntraDayReplanEngine.h"

#include <stdexcept>

namespace mirn {

IntraDayReplanEngine::IntraDayReplanEngine(std::shared_ptr<SchedulingEngine> schedulingEngine,
                                           FatigueTracker& fatigueTracker, double viscosityThreshold, QObject* parent)
    : QObject(parent), schedulingEngine_(std::move(schedulingEngine)), fatigueTracker_(&fatigueTracker),
      viscosityThreshold_(viscosityThreshold)
{
    if (!schedulingEngine_)
        throw std::invalid_argument("IntraDayReplanEngine needs a scheduling engine");
}

}  // namespace mirn
