#pragma once

#include "platform/Clock.h"

#include <QObject>
#include <optional>

namespace mirn {

// When the launch splash may leave: once the first load of the central state is known to be complete
// (or the safety ceiling has passed) and the minimum time on screen has passed. Both timers start when
// the gate comes on screen, so the splash stays max(0.9 s, min(first load, 6.0 s)). Once gone it
// never comes back.
class LaunchGateModel final : public QObject {
    Q_OBJECT
public:
    static constexpr platform::TimeInterval kMinVisibleSeconds = 0.9;
    static constexpr platform::TimeInterval kSafetyCeilingSeconds = 6.0;

    explicit LaunchGateModel(platform::Clock& clock, platform::TimeInterval minVisibleSeconds = kMinVisibleSeconds,
                             platform::TimeInterval safetyCeilingSeconds = kSafetyCeilingSeconds,
                             QObject* parent = nullptr);
    ~LaunchGateModel() override;

    // The gate came on screen: starts both timers, and is ready at once when the first load is already
    // complete. Only the first call counts.
    void begin(bool firstLoadComplete);
    // The central state published its first-load flag; only true moves the gate.
    void firstLoadChanged(bool complete);

    bool hasBegun() const { return begun_; }
    bool isReady() const { return isReady_; }
    bool minVisibleElapsed() const { return minVisibleElapsed_; }
    bool showsSplash() const { return !(isReady_ && minVisibleElapsed_); }

Q_SIGNALS:
    // Sent once, when the splash stops showing.
    void splashFinished();

private:
    void setReady();
    void setMinVisibleElapsed();
    void noteChange(bool showedSplash);

    platform::Clock& clock_;
    platform::TimeInterval minVisibleSeconds_;
    platform::TimeInterval safetyCeilingSeconds_;
    bool begun_ = false;
    bool isReady_ = false;
    bool minVisibleElapsed_ = false;
    std::optional<platform::Clock::TimerId> minimumTimer_;
    std::optional<platform::Clock::TimerId> ceilingTimer_;
};

}  // namespace mirn
