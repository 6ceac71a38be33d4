#pragma once

#include "scheduling/SchedulingEngine.h"

#include <QObject>
#include <memory>

namespace mirn {

class FatigueTracker;

// Re-places the rest of today around the blocks that must stay. Holds a scheduling engine of its own,
// so a replan never disturbs the result lists of the central state's engine. Only the engine and its
// settings exist so far; the replan itself is not built yet.
class IntraDayReplanEngine final : public QObject {
    Q_OBJECT
public:
    IntraDayReplanEngine(std::shared_ptr<SchedulingEngine> schedulingEngine, FatigueTracker& fatigueTracker,
                         double viscosityThreshold, QObject* parent = nullptr);

    const std::shared_ptr<SchedulingEngine>& schedulingEngine() const { return schedulingEngine_; }
    FatigueTracker& fatigueTracker() const { return *fatigueTracker_; }
    // An unstarted block whose pressure is above this keeps its time.
    double viscosityThreshold() const { return viscosityThreshold_; }

private:
    std::shared_ptr<SchedulingEngine> schedulingEngine_;
    FatigueTracker* fatigueTracker_;
    double viscosityThreshold_;
};

}  // namespace mirn
