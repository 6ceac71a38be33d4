/*
 * Takes a surface's unseen sessions through one growth run: begin() sets the clock, start() sets
 * the start time and a timer, and finish() records the newest session and returns the clock to
 * idle. A run whose plate is not shown yet is parked in m_awaitingPlate until platePublished()
 * starts it. At most one settling timer is pending, because start() cancels the old one first.
 */
#include "forest/ForestLifecycleRunner.h"

#include "forest/ForestPlateWarmer.h"
#include "forest/InkFlowGrowth.h"
#include "forest/InkPlate.h"

#include <QPointer>
#include <utility>

namespace mirn {

ForestLifecycleRunner::ForestLifecycleRunner(platform::Clock& clock, QObject* parent) : QObject(parent), m_time(clock) {}

// A pending settling timer has this runner as its context, so it dies with it and marks nothing.
ForestLifecycleRunner::~ForestLifecycleRunner() = default;

void ForestLifecycleRunner::setClock(ForestLifecycleClock clock) {
    // Without this test, setting an equal clock again would send listeners a needless signal.
    if (clock == m_clock)
        return;
    m_clock = std::move(clock);
    Q_EMIT clockChanged();
}

void ForestLifecycleRunner::setWaiting(bool waiting) {
    if (waiting == m_isWaitingForItsPlate)
        return;
    m_isWaitingForItsPlate = waiting;
    Q_EMIT isWaitingForItsPlateChanged();
}

void ForestLifecycleRunner::cancelSettling() {
    if (m_settling)
        m_time.cancel(*m_settling);
    m_settling.reset();
}

void ForestLifecycleRunner::begin(ForestSurface surface, std::vector<HabitSession> sessions, const ForestPlateWarmer& warmer,
                                  HabitStore& store, bool reduceMotion) {
    const std::shared_ptr<InkPlate> target = warmer.incoming() ? warmer.incoming() : warmer.plate();
    ForestLifecycleClock built = target && !sessions.empty() ? InkFlowGrowth::build(sessions, *target, reduceMotion) : ForestLifecycleClock{};
    begin(surface, std::move(sessions), std::move(built), warmer, store);
}

void ForestLifecycleRunner::begin(ForestSurface surface, std::vector<HabitSession> sessions, ForestLifecycleClock built,
                                  const ForestPlateWarmer& warmer, HabitStore& store) {
    const std::shared_ptr<InkPlate> target = warmer.incoming() ? warmer.incoming() : warmer.plate();
    // The previous run's timer must go first, or it would fire into the new run and mark its
    // sessions seen early.
    cancelSettling();
    m_awaitingPlate.reset();
    setWaiting(false);
    if (!target || sessions.empty()) {
        m_playing.clear();
        setClock({});
        return;
    }
    m_surface = surface;
    m_playing = std::move(sessions);
    setClock(std::move(built));
    if (!m_clock.run) {
        m_startedAt = m_time.now();
        finish(store);
    } else if (warmer.plate() == target) {
        start(store, m_time.now());
    } else {
        // A start this far off keeps the elapsed time below the run's length, so inEffect() holds
        // while the run waits.
        m_startedAt = platform::Date::distantFuture();
        m_awaitingPlate = target;
        setWaiting(true);
    }
}

void ForestLifecycleRunner::platePublished(HabitStore& store) {
    if (m_awaitingPlate && m_clock.run)
        start(store, m_time.now());
}

void ForestLifecycleRunner::start(HabitStore& store, platform::Date at) {
    // Cleared so that a later platePublished() does not restart a run already playing.
    m_awaitingPlate.reset();
    setWaiting(false);
    m_startedAt = at;
    const double length = m_clock.runLength();
    cancelSettling();
    // The store may be destroyed before the timer fires; the pointer is then null and nothing is
    // marked.
    QPointer<HabitStore> heldStore(&store);
    m_settling = m_time.scheduleAfter(length, this, [this, heldStore] {
        // This timer has fired, so its id is dropped before finish(), whose cancelSettling() would
        // otherwise cancel a spent one.
        m_settling.reset();
        if (heldStore)
            finish(*heldStore);
    });
}

void ForestLifecycleRunner::finish(HabitStore& store) {
    cancelSettling();
    m_awaitingPlate.reset();
    setWaiting(false);
    if (!m_playing.empty()) {
        const HabitSession& newest = m_playing.back();
        // newest refers into m_playing, so this has to come before the clear().
        store.setLastSeen(newest.startedAt, newest.id, m_surface);
    }
    m_playing.clear();
    setClock({});
}

void ForestLifecycleRunner::cancel() {
    cancelSettling();
    m_awaitingPlate.reset();
    setWaiting(false);
    m_playing.clear();
    setClock({});
}

}  // namespace mirn
