#pragma once

#include "forest/ForestLifecycleClock.h"
#include "model/Habit.h"
#include "platform/Clock.h"
#include "platform/Date.h"
#include "practices/HabitStore.h"

#include <QObject>
#include <memory>
#include <optional>
#include <vector>

namespace mirn {

class InkPlate;
class ForestPlateWarmer;

// Plays the growth of the sessions a surface has not shown yet, and marks them seen on that surface
// ("last_seen_vignette" or "last_seen_map") once the run has played to its end. Main thread.
//
// A view (the Study screen's vignette, the full map) owns one runner, and:
//   - on appear:  runner.begin(surface, ForestSurfaces::sessionsSinceLastSeen(surface, practices, store),
//                              warmer, store, Motion::reduceMotion());
//   - when its warmer publishes a plate: runner.platePublished(store) (starts a run that waited for it);
//   - each frame: pass runner.reading(clock.now()) to the painter; repaint on `clockChanged`, and on
//     every frame while `isSettling()` (a run is playing; a waiting run shows its start state);
//   - on disappear: runner.cancel(), which marks nothing seen.
class ForestLifecycleRunner : public QObject {
    Q_OBJECT

public:
    explicit ForestLifecycleRunner(platform::Clock& clock, QObject* parent = nullptr);
    ~ForestLifecycleRunner() override;

    // Published.
    const ForestLifecycleClock& clock() const { return m_clock; }
    bool isWaitingForItsPlate() const { return m_isWaitingForItsPlate; }

    platform::Date startedAt() const { return m_startedAt; }
    const std::vector<HabitSession>& playing() const { return m_playing; }
    ForestSurface surface() const { return m_surface; }
    const std::shared_ptr<InkPlate>& awaitingPlate() const { return m_awaitingPlate; }
    bool isSettling() const { return m_settling.has_value(); }

    // Seconds from the run's start to `frame`; hugely negative while the run waits for its plate.
    double elapsed(platform::Date frame) const { return frame - m_startedAt; }
    // The painter's reading for the frame at `frame`.
    ForestClockReading reading(platform::Date frame) const { return {m_clock, elapsed(frame)}; }

    // A surface comes on screen with its unseen sessions, oldest first: builds the clock against the
    // plate the warmer is building (else the one it shows) and starts it, waits for that plate, or
    // marks the sessions seen at once when none of them is on the map.
    void begin(ForestSurface surface, std::vector<HabitSession> sessions, const ForestPlateWarmer& warmer, HabitStore& store,
               bool reduceMotion);
    // The same with the clock already built from the map the warmer was handed last (off the main
    // thread, for a long log).
    void begin(ForestSurface surface, std::vector<HabitSession> sessions, ForestLifecycleClock built, const ForestPlateWarmer& warmer,
               HabitStore& store);
    // The warmer has published a plate: a run waiting for its plate starts now.
    void platePublished(HabitStore& store);

    // Starts animating the published clock from `at`; finishes it once the run's length has passed.
    void start(HabitStore& store, platform::Date at);
    // Ends the run and marks its newest session seen on the surface.
    void finish(HabitStore& store);
    // Abandons the run; nothing is marked seen.
    void cancel();

Q_SIGNALS:
    void clockChanged();
    void isWaitingForItsPlateChanged();

private:
    void setClock(ForestLifecycleClock clock);
    void setWaiting(bool waiting);
    void cancelSettling();

    platform::Clock& m_time;
    ForestLifecycleClock m_clock;
    bool m_isWaitingForItsPlate = false;
    platform::Date m_startedAt = platform::Date::distantPast();
    std::vector<HabitSession> m_playing;
    ForestSurface m_surface = ForestSurface::vignette;
    std::optional<platform::Clock::TimerId> m_settling;
    std::shared_ptr<InkPlate> m_awaitingPlate;
};

}  // namespace mirn
