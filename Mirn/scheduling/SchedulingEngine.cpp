#include "scheduling/SchedulingEngine.h"

#include "calendar/CalendarManager.h"
#include "reading/VectorProjection.h"
#include "rhythm/EnergyProfileManager.h"
#include "rhythm/FatigueTracker.h"

namespace mirn {

SchedulingEngine::SchedulingEngine(FatigueTracker& fatigue, EnergyProfileManager& profileManager, platform::Clock& clock,
                                   std::function<platform::Calendar()> calendar,
                                   std::shared_ptr<const VectorProjection> vectorProjection,
                                   CalendarManager* calendarManager)
    : calendarManager_(calendarManager),
      profileManager_(&profileManager),
      fatigue_(&fatigue),
      vectorProjection_(std::move(vectorProjection)),
      clock_(&clock),
      calendar_(std::move(calendar)),
      titleMemo_(makeTitleMemo())
{
}

SchedulingEngine::SchedulingEngine()
    : SchedulingEngine(FatigueTracker::shared(), EnergyProfileManager::shared(), platform::Clock::system(),
                       &platform::Calendar::current, VectorProjection::sharedPointer(), &CalendarManager::shared())
{
}

}  // namespace mirn
