/*
 * Wires an engine to its services and moves its state out and back: detachedCopy gives a copy its
 * own clock and calendar, and adoptResults later takes everything else from it.
 */
#include "scheduling/SchedulingEngine.h"

#include "calendar/CalendarManager.h"
#include "reading/VectorProjection.h"
#include "rhythm/EnergyProfileManager.h"
#include "rhythm/FatigueTracker.h"

namespace mirn {

// Services are held as pointers, which keeps the engine assignable for adoptResults; they must
// outlive it.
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

SchedulingEngine SchedulingEngine::detachedCopy(platform::Clock& clock, platform::Calendar calendar) const
{
    // The copy still shares the fatigue tracker, energy profile and title memo with this engine.
    SchedulingEngine copy = *this;
    copy.clock_ = &clock;
    copy.calendar_ = [calendar] { return calendar; };
    copy.calendarManager_ = nullptr;
    return copy;
}

void SchedulingEngine::adoptResults(const SchedulingEngine& copy)
{
    // The assignment overwrites every member, so the three that detachedCopy replaced are set
    // aside first.
    CalendarManager* const manager = calendarManager_;
    platform::Clock* const clock = clock_;
    std::function<platform::Calendar()> calendar = std::move(calendar_);
    *this = copy;
    calendarManager_ = manager;
    clock_ = clock;
    calendar_ = std::move(calendar);
}

// Passes the calendar as a function, so a later change of the current calendar is seen.
SchedulingEngine::SchedulingEngine()
    : SchedulingEngine(FatigueTracker::shared(), EnergyProfileManager::shared(), platform::Clock::system(),
                       &platform::Calendar::current, VectorProjection::sharedPointer(), &CalendarManager::shared())
{
}

}  // namespace mirn
