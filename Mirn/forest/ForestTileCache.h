#pragma once

#include "forest/ForestLifecycleClock.h"
#include "forest/ForestSpritesAhead.h"
#include "forest/InkPlate.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTransform>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

class QObject;
class QPainter;
class QThreadPool;

namespace mirn {

class InkFlowGrowth;

// Painted cells of a plate, kept as images so that a frame blits a few dozen tiles instead of
// replaying thousands of washes and strokes. A tile holds every visible operation of its cell and
// its eight neighbours, in the painter's order, cut to the cell.
//
// A tile costs tens of milliseconds to paint, so a view asks for the tiles it will need (`want`) and
// they are painted into images on worker threads, most urgent first; meanwhile the view shows a
// stand-in (`shown`): the cell's tile at another scale, such as its quick low-resolution one. The
// operations a worker paints, and the stamp images the shared cache holds, are taken on the main
// thread; a worker touches nothing but them, its own image and the stamps it tints itself. Used from
// the main thread.
class ForestTileCache {
public:
    struct Style {
        double scale = 1.0;
        bool dark = false;
        int seasonDay = 172;
        int detail = 1;
        std::uint64_t todayHash = 0;
        bool operator==(const Style&) const = default;
    };
    // Tiles kept, by the bytes of their images (about 50 tiles at zoom 4, 800 at zoom 1).
    static constexpr std::int64_t kByteBudget = std::int64_t{160} << 20;
    // The stand-in resolution: a sixteenth of the pixels of a tile at zoom 1, at the lowest detail.
    static constexpr double kLowScale = 0.25;
    // Tiles painted at once off the main thread, and how many more wait queued behind them.
    static constexpr int kMakers = 2;
    static constexpr int kQueuedAhead = 6;

    ForestTileCache();
    ~ForestTileCache();
    ForestTileCache(const ForestTileCache&) = delete;
    ForestTileCache& operator=(const ForestTileCache&) = delete;

    // The plate layer of a view: the tiles of the cached cells the visible rectangle touches, drawn
    // through the painter's current plate-to-view transform. Uncached cells stay paper. While a growth
    // run plays, the cells near its new growth are painted live with their reveals instead.
    void paint(QPainter& painter, InkPlate& plate, const ForestRect& visible, double scale, bool dark,
               const std::set<std::uint64_t>& todaySessionKeys, const std::optional<ForestClockReading>& growth = std::nullopt);
    // Starts a frame's growth budget: the time it may spend working out which cells grow and
    // repainting live cells. Called before the frame's first `growsLive`.
    void beginGrowthFrame();
    // Whether a growth run in effect reaches into the cell (then the cell is painted live, not tiled).
    // Working that out for a cell means judging every operation around it; once the frame's budget is
    // spent, a cell not judged yet is painted live, which shows it right either way, and is judged in
    // a later frame.
    bool growsLive(InkPlate& plate, const std::optional<ForestClockReading>& growth, CellCoord cell);
    // Paints the live cells with the run's reveals, each as a picture of its own laid through the
    // painter's current plate-to-view transform. A frame repaints the cells longest unpainted until it
    // has spent `liveBudgetMs` since `beginGrowthFrame` (at least one cell); the others keep their last
    // picture, or paper before their first, so a run over a whole forest never stalls a frame. A cell
    // whose last painting would not fit in what is left waits for a later frame, where it comes first.
    void paintLive(QPainter& painter, InkPlate& plate, const std::vector<CellCoord>& live, const ForestRect& visible,
                   const Style& style, const std::set<std::uint64_t>& todaySessionKeys, const ForestClockReading& growth);
    // The tile of one cell, painted now when missing; null while the cell or one of its neighbours is
    // not composed.
    QImage tile(InkPlate& plate, CellCoord cell, const Style& style, const std::set<std::uint64_t>& todaySessionKeys);

    // What a frame shows for a cell: its tile at the style (exact), else the made tile of the cell
    // nearest in scale, else its tile from before the plate or look changed, to be stretched over it;
    // a null image when there is none. Paints nothing.
    struct Shown {
        QImage image;
        bool exact = false;
    };
    Shown shown(InkPlate& plate, CellCoord cell, const Style& style);
    // Asks for the tiles of `cells`, most urgent first, to be painted off the main thread: first the
    // low-resolution stand-ins of `cells` that have nothing to show, then the tiles at the style.
    // Replaces what an earlier call asked for and has not started; cells whose neighbours are not
    // composed yet are left for a later call.
    // The tiles of `ahead` (the cells around the view) follow, stand-ins first, once those are asked.
    void want(InkPlate& plate, const std::vector<CellCoord>& cells, const std::vector<CellCoord>& ahead, const Style& style,
              const std::set<std::uint64_t>& todaySessionKeys);
    // Takes in the tiles the workers have finished; true when any came.
    bool collect();
    // Whether tiles asked for are still queued or being painted.
    bool isMaking() const { return !m_queue.empty() || m_inFlight > 0; }
    // Called on the main thread, once per batch, when a worker has finished tiles for `collect`.
    void setOnMade(std::function<void()> handler) { m_onMade = std::move(handler); }
    // Blocks until the workers have finished what was handed to them (tests and benchmarks).
    void waitForWorkers();
    // The workers that paint tiles and make sprites ahead; few, so that they never crowd out the
    // frames they serve.
    static QThreadPool& workers();
    // With the tiles, the grain and the labels a growth frame stays within 8 ms.
    static constexpr double kLiveBudgetMs = 4.0;
    void setLiveBudgetMs(double ms) { m_liveBudgetMs = ms; }
    // Frames a live cell whose sprites the workers are still making may wait for them, when painting
    // it without them would not fit in what is left of the frame's budget.
    static constexpr int kSpriteWaitFrames = 8;
    // Live cells the last `paintLive` painted afresh.
    int livePaintedLastFrame() const { return m_livePainted; }
    // What the last growth frame spent from `beginGrowthFrame` to the end of its live painting, in
    // milliseconds: the part its budget bounds.
    double budgetedLastFrameMs() const { return m_budgetedMs; }
    std::size_t size() const;

private:
    struct Job {
        CellCoord cell;
        double scale = 1.0;
        int detail = 1;
        std::uint64_t generation = 0;
        bool operator==(const Job&) const = default;
    };
    struct Made;
    struct Shared;
    struct Entry {
        double scale = 1.0;
        int detail = 1;
        QImage image;
        std::uint64_t touched = 0;
    };

    // Clears every tile when the plate or anything but the scale and detail of the style changed.
    void adopt(InkPlate& plate, const Style& style);
    Entry* find(CellCoord cell, double scale, int detail);
    void store(CellCoord cell, double scale, int detail, QImage image);
    bool composedAround(InkPlate& plate, CellCoord cell) const;
    void startJobs(InkPlate& plate, const std::set<std::uint64_t>& todaySessionKeys);
    // Whether an operation the growth reveals, of the cell or a neighbour, reaches into the cell; kept
    // per growth once the cell and its neighbours are composed.
    // None when judging it would work out a cell's growth afresh after the frame's budget is spent.
    std::optional<bool> growsIn(InkPlate& plate, InkFlowGrowth& growth, CellCoord cell);
    // Hands the wash and stroke sprites a live cell will lay, and the shared caches lack, to the
    // workers, so that the frames its washes and whole strokes appear in find them made.
    void makeSpritesAhead(InkPlate& plate, CellCoord cell, const Style& style, const std::set<std::uint64_t>& todaySessionKeys);
    // From a worker holding `shared.mutex`: asks the main thread to hear that work was made. The
    // handler is only called there, through the cache's context, so never once the cache is gone.
    static void tellMade(Shared& shared, ForestTileCache* handler);
    bool overBudget() const;

    const InkPlate* m_plate = nullptr;
    std::uint64_t m_signature = 0;
    Style m_style;
    std::uint64_t m_generation = 0;
    std::uint64_t m_clock = 0;
    std::int64_t m_bytes = 0;
    std::unordered_map<CellCoord, std::vector<Entry>, CellCoordHash> m_tiles;
    // A tile per cell from before the last change of plate or look, shown until the cell has its own.
    std::unordered_map<CellCoord, QImage, CellCoordHash> m_stale;
    std::vector<Job> m_queue;
    std::vector<Job> m_running;
    int m_inFlight = 0;
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<QObject> m_context;
    std::function<void()> m_onMade;
    ForestSpritesAhead m_ahead;
    std::shared_ptr<InkFlowGrowth> m_growth;
    const InkPlate* m_growthPlate = nullptr;
    std::unordered_map<CellCoord, bool, CellCoordHash> m_growing;
    struct LiveTile {
        QImage image;
        std::uint64_t frame = 0;
        // What its last painting cost, in milliseconds.
        double costMs = 0.0;
    };
    // The live cells' last pictures, for the growth run of `m_growth`.
    std::unordered_map<CellCoord, LiveTile, CellCoordHash> m_live;
    // Live cells whose sprites were asked for, at `m_liveStyle`: the batch's ticket and the frame
    // it was asked in.
    struct SpritesAsked {
        std::uint64_t ticket = 0;
        std::uint64_t frame = 0;
    };
    std::unordered_map<CellCoord, SpritesAsked, CellCoordHash> m_spritesAsked;
    Style m_liveStyle;
    std::uint64_t m_liveFrame = 0;
    double m_liveBudgetMs = kLiveBudgetMs;
    // What one operation of a live cell has cost lately: each painted cell moves it by `kCostWeight`.
    static constexpr double kCostWeight = 0.2;
    double m_msPerOp = 0.0;
    // The same for cells painted while their sprites were still being made (the frame makes them).
    double m_msPerOpUnready = 0.0;
    double m_budgetedMs = 0.0;
    QElapsedTimer m_frameTimer;
    int m_livePainted = 0;
};

}  // namespace mirn
