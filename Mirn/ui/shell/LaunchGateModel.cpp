/*
 * Decides when the launch splash ends by waiting for two flags, ready and minimum time passed,
 * which may come in either order. `begin` starts a timer for each, and a finished first load can
 * set the ready flag ahead of its timer. Both setters report through `noteChange`.
 */
#include "ui/shell/LaunchGateModel.h"

namespace mirn {

LaunchGateModel::LaunchGateModel(platform::Clock& clock, platform::TimeInterval minVisibleSeconds,
                                 platform::TimeInterval safetyCeilingSeconds, QObject* parent)
    : QObject(parent), clock_(clock), minVisibleSeconds_(minVisibleSeconds), safetyCeilingSeconds_(safetyCeilingSeconds)
{
}

LaunchGateModel::~LaunchGateModel()
{
    // The timer callbacks capture `this`, so one still pending must not outlive the model.
    if (minimumTimer_)
        clock_.cancel(*minimumTimer_);
    if (ceilingTimer_)
        clock_.cancel(*ceilingTimer_);
}

void LaunchGateModel::begin(bool firstLoadComplete)
{
    if (begun_)
        return;
    begun_ = true;
    minimumTimer_ = clock_.scheduleAfter(minVisibleSeconds_, this, [this] {
        minimumTimer_.reset();
        setMinVisibleElapsed();
    });
    ceilingTimer_ = clock_.scheduleAfter(safetyCeilingSeconds_, this, [this] {
        ceilingTimer_.reset();
        setReady();
    });
    if (firstLoadComplete)
        setReady();
}

void LaunchGateModel::firstLoadChanged(bool complete)
{
    // Before the gate is on screen its timers have not started; `begin` reads the flag itself.
    if (complete && begun_)
        setReady();
}

void LaunchGateModel::setReady()
{
    // Read before the flag changes: after a load at 2 s, the ceiling at 6 s finds the splash
    // already gone and emits nothing.
    const bool showed = showsSplash();
    isReady_ = true;
    noteChange(showed);
}

void LaunchGateModel::setMinVisibleElapsed()
{
    const bool showed = showsSplash();
    minVisibleElapsed_ = true;
    noteChange(showed);
}

void LaunchGateModel::noteChange(bool showedSplash)
{
    if (showedSplash && !showsSplash())
        Q_EMIT splashFinished();
}

}  // namespace mirn
