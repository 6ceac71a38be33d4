/*
 * Fills plates with cells in small timed steps, so the thread running the timer stays responsive.
 * Submitting a plate or changing the viewport only stores state and starts the pump; the timer
 * then repeats the step until it reports nothing left to do. The shown plate is served first,
 * while a newer one waits beside it and takes its place when enough of it is composed. The change
 * handler and the two counters tell a view when to redraw.
 */
#include "forest/ForestPlateWarmer.h"

#include "forest/ForestMap.h"
#include "forest/ForestRenderer.h"
#include "forest/ForestSeason.h"
#include "forest/FrontierField.h"
#include "forest/InkPlate.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <tuple>

namespace mirn {

ForestPlateWarmer::ForestPlateWarmer(ForestMiniatureBuilders builders, Clock clock, std::function<int()> seasonDay)
    : m_builders(std::move(builders)), m_clock(std::move(clock)), m_seasonDay(std::move(seasonDay)) {
    if (!m_clock)
        m_clock = [] { return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()); };
    if (!m_seasonDay)
        m_seasonDay = [] { return ForestSeason::dayOfYear(QDateTime::currentDateTimeUtc()); };
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    // The timer is a member, so this connection ends with it and the captured pointer does not
    // outlive the object.
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        if (!pumpStep()) {
            m_pumping = false;
            return;
        }
        // The single-shot timer is started again only after a step ends, so the pause is a full
        // gap between steps, however long a step took.
        m_timer.start(kPauseMs);
    });
}

ForestPlateWarmer::~ForestPlateWarmer() = default;

// Taken by value, so the waiting plate itself can be moved in. The plate and its epoch are updated
// before the handler runs, which therefore sees the new state.
void ForestPlateWarmer::publish(std::shared_ptr<InkPlate> plate) {
    m_plate = std::move(plate);
    m_incoming.reset();
    ++m_plateEpoch;
    if (m_onChange)
        m_onChange();
}

std::shared_ptr<InkPlate> ForestPlateWarmer::Recipe::make(const ForestMap& map) const {
    FrontierField frontier(map.branches, map.seed, {0, 0}, 40, 90, 170, 0);
    return std::make_shared<InkPlate>(map, std::move(frontier), map.seed, 1024, ForestMaturity::Pace::fixed, seasonDay, 0.0, builders);
}

void ForestPlateWarmer::submit(const ForestMap& map) {
    submit(recipe().make(map));
}

void ForestPlateWarmer::submit(std::shared_ptr<InkPlate> plate) {
    if (!plate)
        return;
    // With nothing older to keep on screen, the first plate is shown at once and fills in as it
    // goes.
    if (!m_plate) {
        publish(std::move(plate));
        startPump();
        return;
    }
    if (plate->signature() == m_plate->signature())
        return;
    // A waiting plate with the same signature is kept, along with the cells it has already
    // composed.
    if (!m_incoming || m_incoming->signature() != plate->signature())
        m_incoming = std::move(plate);
    startPump();
}

void ForestPlateWarmer::setViewport(std::optional<ForestRect> viewport) {
    if (viewport == m_viewport)
        return;
    m_viewport = viewport;
    startPump();
}

void ForestPlateWarmer::startPump() {
    if (m_pumping)
        return;
    m_pumping = true;
    // A zero delay runs the first step from the event loop, not inside the caller.
    m_timer.start(0);
}

bool ForestPlateWarmer::pumpStep() {
    // The negated comparisons also reject a size that is not a number. The pump then rests until
    // it is started again.
    if (!m_viewport || !(m_viewport->maxX - m_viewport->minX > 0.0) || !(m_viewport->maxY - m_viewport->minY > 0.0))
        return false;
    auto notFixed = [](const std::shared_ptr<InkPlate>& p) { return p && p->maturity().pace != ForestMaturity::Pace::fixed; };
    // Both plates share one cell list, so the wider margin (3 rings, not 2) applies as soon as
    // either of them matures.
    const int margin = marginFor((notFixed(m_plate) || notFixed(m_incoming)) ? ForestMaturity::Pace::lifetime : ForestMaturity::Pace::fixed);
    std::vector<CellCoord> cells = ForestRenderer::cells(*m_viewport, margin);
    const int missing = (m_plate ? m_plate->missingCount(cells) : 0) + (m_incoming ? m_incoming->missingCount(cells) : 0);
    // The ring ahead of the camera need not wait: the new plate shows once what the view draws is there.
    if (m_incoming && m_incoming->missingCount(ForestRenderer::cells(*m_viewport, margin - 1)) == 0) {
        // Only the outermost ring can still be missing now; if it is, the pump goes on for the
        // plate just published.
        publish(std::move(m_incoming));
        return m_plate->missingCount(cells) > 0;
    }
    if (missing == 0)
        return false;

    const double cx = (m_viewport->minX + m_viewport->maxX) / 2.0;
    const double cy = (m_viewport->minY + m_viewport->maxY) / 2.0;
    // Orders cells by the squared distance of their centres from the view's centre, then by x and
    // y so that ties are settled. Cells are 220 wide: for a view centred on (100, 100), cell (0,
    // 0) gives 10² + 10² = 200 and cell (1, 0) gives 230² + 10² = 53000.
    auto key = [&](const CellCoord& c) {
        const double dx = 220.0 * static_cast<double>(c.x) + 110.0 - cx;
        const double dy = 220.0 * static_cast<double>(c.y) + 110.0 - cy;
        return std::make_tuple(dx * dx + dy * dy, c.x, c.y);
    };
    std::sort(cells.begin(), cells.end(), [&](const CellCoord& a, const CellCoord& b) { return key(a) < key(b); });

    const auto start = m_clock();
    const auto deadline = start + kStepBudget;
    // A fifth more than the cells wanted: 10 cells ask for a capacity of 12.
    const int needed = static_cast<int>(std::ceil(1.2 * static_cast<double>(cells.size())));
    int composed = 0;
    auto composeOne = [&](const std::shared_ptr<InkPlate>& plate) {
        if (!plate)
            return false;
        if (plate->capacity() < static_cast<int>(cells.size()))
            plate->setCapacity(needed);
        // Each call scans from the nearest cell again and composes at most one, so the time check
        // comes between cells.
        for (const CellCoord& c : cells) {
            if (plate->missingCount({c}) == 1) {
                // Called for its effect of composing the cell; the result is not needed here.
                plate->cell(c);
                return true;
            }
        }
        return false;
    };
    while (composed < kCellsPerStep) {
        // The first cell skips the clock, so a step makes progress even when one cell takes longer
        // than the whole budget.
        if (composed > 0) {
            const auto now = m_clock();
            // Stops if another cell of average cost would overrun. After 3 cells in 3 ms the next
            // should end at 4 ms and is allowed; after 3 cells in 3.3 ms it would end at 4.4 ms
            // and is not.
            if (now + (now - start) / composed > deadline)
                break;
        }
        // The waiting plate gets a turn only when the shown one lacks none of these cells.
        if (!composeOne(m_plate) && !composeOne(m_incoming))
            break;
        ++composed;
    }
    if (composed > 0) {
        ++m_generation;
        if (m_onChange)
            m_onChange();
    }
    // Asks for another step even if this one finished the work; that step publishes the waiting
    // plate or finds nothing missing and stops the pump.
    return true;
}

}  // namespace mirn
