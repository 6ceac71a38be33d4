#pragma once

#include "forest/ForestMaturity.h"
#include "forest/ForestMiniatures.h"
#include "forest/ForestRandom.h"

#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace mirn {

class InkPlate;
struct ForestMap;

// Builds a plate per forest map and composes the cells around the viewport in short main-thread
// steps (at most 12 cells and about 4 ms each, 16 ms apart); a new plate replaces the shown one only
// once every cell a view of it draws is composed.
class ForestPlateWarmer {
public:
    using Clock = std::function<std::chrono::nanoseconds()>;
    static constexpr int kCellsPerStep = 12;
    static constexpr std::chrono::nanoseconds kStepBudget = std::chrono::milliseconds(4);
    static constexpr int kPauseMs = 16;
    // Rings of cells composed around the viewport: those the view's tiles reach into (one, two while
    // the forest still matures), and one more for the tiles made ahead of the camera.
    static int marginFor(ForestMaturity::Pace pace) { return (pace == ForestMaturity::Pace::fixed ? 1 : 2) + 1; }

    // The clock defaults to the steady clock, the season day to today's day of the year in UTC.
    explicit ForestPlateWarmer(ForestMiniatureBuilders builders = {}, Clock clock = {}, std::function<int()> seasonDay = {});
    ~ForestPlateWarmer();
    ForestPlateWarmer(const ForestPlateWarmer&) = delete;
    ForestPlateWarmer& operator=(const ForestPlateWarmer&) = delete;

    // What a plate is made of besides its map: taken on the main thread, made into a plate on any
    // (a long practice log's map is costly to copy and hash, so it is done beside the map's assembly).
    struct Recipe {
        int seasonDay = 0;
        ForestMiniatureBuilders builders;
        std::shared_ptr<InkPlate> make(const ForestMap& map) const;
    };
    Recipe recipe() const { return {m_seasonDay(), m_builders}; }
    void submit(const ForestMap& map);
    // The same with the plate already made from the recipe.
    void submit(std::shared_ptr<InkPlate> plate);
    // Stores the visible plate rectangle and starts warming when it changed; none is the null viewport.
    void setViewport(std::optional<ForestRect> viewport);
    void startPump();
    bool pumpStep();
    // Told (main thread) after a plate is published and after a step composed cells, so a view can redraw.
    void setOnChange(std::function<void()> handler) { m_onChange = std::move(handler); }

    const std::shared_ptr<InkPlate>& plate() const { return m_plate; }
    const std::shared_ptr<InkPlate>& incoming() const { return m_incoming; }
    std::uint64_t plateEpoch() const { return m_plateEpoch; }
    std::uint64_t generation() const { return m_generation; }
    bool isPumping() const { return m_pumping; }
    std::optional<ForestRect> viewport() const { return m_viewport; }

private:
    void publish(std::shared_ptr<InkPlate> plate);

    ForestMiniatureBuilders m_builders;
    Clock m_clock;
    std::function<int()> m_seasonDay;
    std::shared_ptr<InkPlate> m_plate;
    std::shared_ptr<InkPlate> m_incoming;
    std::uint64_t m_plateEpoch = 0;
    std::uint64_t m_generation = 0;
    std::optional<ForestRect> m_viewport;
    bool m_pumping = false;
    std::function<void()> m_onChange;
    QTimer m_timer;
};

}  // namespace mirn
