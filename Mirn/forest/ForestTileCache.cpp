#include "forest/ForestTileCache.h"

#include "forest/ForestRenderer.h"
#include "forest/ForestStrokeSpriteCache.h"
#include "forest/ForestWashSpriteCache.h"
#include "forest/ForestWashStampCache.h"
#include "forest/InkFlowGrowth.h"

#include <QElapsedTimer>

#include <QObject>
#include <QPainter>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <utility>

namespace mirn {

namespace {

std::vector<CellCoord> tileNeighbourhood(CellCoord cell) {
    std::vector<CellCoord> around;
    around.reserve(9);
    for (std::int64_t x = cell.x - 1; x <= cell.x + 1; ++x)
        for (std::int64_t y = cell.y - 1; y <= cell.y + 1; ++y)
            around.push_back({x, y});
    return around;
}

// One tile: the operations of the cell and its neighbours that reach into it, cut to the cell. Safe
// on any thread: it reads only its arguments.
QImage paintedTile(const ForestRenderer::VisibleOps& ops, const ForestRenderer::StampImages& images, CellCoord cell, double scale,
                   bool dark, const std::set<std::uint64_t>& today, int seasonDay, ForestWashSpriteCache* sprites = nullptr,
                   ForestStrokeSpriteCache* strokes = nullptr, QImage reuse = {}) {
    const int side = static_cast<int>(std::ceil(CellCoord::kSide * scale));
    if (side <= 0)
        return {};
    // A live cell is painted again every few frames: its last picture's memory is taken over when no
    // one else holds it, as a fresh one is mapped and faulted in page by page.
    QImage image;
    if (reuse.size() == QSize(side, side) && reuse.format() == QImage::Format_ARGB32_Premultiplied && reuse.isDetached() &&
        reuse.devicePixelRatio() == 1.0)
        image = std::move(reuse);
    else
        image = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    p.translate(-CellCoord::kSide * static_cast<double>(cell.x), -CellCoord::kSide * static_cast<double>(cell.y));
    const ForestRect rect = cell.rect();
    p.setClipRect(QRectF(rect.minX, rect.minY, CellCoord::kSide, CellCoord::kSide));
    ForestRenderer::drawOpsWith(ops, p, dark, today, seasonDay, images, sprites, strokes);
    p.end();
    return image;
}

}  // namespace

QThreadPool& ForestTileCache::workers() {
    static QThreadPool pool;
    static const bool sized = [] {
        pool.setMaxThreadCount(ForestTileCache::kMakers);
        pool.setObjectName(QStringLiteral("forest tiles"));
        return true;
    }();
    (void)sized;
    return pool;
}

struct ForestTileCache::Made {
    Job job;
    QImage image;
    // Stamps the worker tinted, for the shared cache.
    std::vector<std::pair<ForestWashStampCache::Key, QImage>> tints;
};

// What the workers share with the cache: finished tiles wait here for `collect`.
struct ForestTileCache::Shared {
    std::mutex mutex;
    std::vector<Made> made;
    // Null once the cache is gone; finished tiles are then dropped.
    QObject* context = nullptr;
    bool posted = false;
    std::atomic<std::uint64_t> generation{0};
};

ForestTileCache::ForestTileCache() : m_shared(std::make_shared<Shared>()), m_context(std::make_unique<QObject>()) {
    m_shared->context = m_context.get();
    m_ahead.setOnMade([this] {
        if (m_onMade)
            m_onMade();
    });
}

ForestTileCache::~ForestTileCache() {
    std::lock_guard lock(m_shared->mutex);
    m_shared->context = nullptr;
    // Queued tiles not begun yet are skipped.
    m_shared->generation = ~std::uint64_t{0};
}

void ForestTileCache::adopt(InkPlate& plate, const Style& style) {
    const bool sameLook = style.dark == m_style.dark && style.seasonDay == m_style.seasonDay && style.todayHash == m_style.todayHash;
    if (m_plate == &plate && m_signature == plate.signature() && sameLook)
        return;
    // The old look's tiles stand in until the new ones land: a changed forest is nearly the same
    // picture, and better than bare paper.
    m_stale.clear();
    for (auto& [cell, entries] : m_tiles)
        for (Entry& e : entries)
            if (e.scale == m_style.scale && e.detail == m_style.detail)
                m_stale[cell] = std::move(e.image);
    m_tiles.clear();
    m_bytes = 0;
    m_queue.clear();
    m_plate = &plate;
    m_signature = plate.signature();
    m_style = style;
    m_shared->generation = ++m_generation;
    m_ahead.forget();
}

ForestTileCache::Entry* ForestTileCache::find(CellCoord cell, double scale, int detail) {
    const auto it = m_tiles.find(cell);
    if (it == m_tiles.end())
        return nullptr;
    for (Entry& e : it->second)
        if (e.scale == scale && e.detail == detail)
            return &e;
    return nullptr;
}

void ForestTileCache::store(CellCoord cell, double scale, int detail, QImage image) {
    m_bytes += image.sizeInBytes();
    m_tiles[cell].push_back(Entry{scale, detail, std::move(image), ++m_clock});
    // The least recently shown tiles go first; the one just made stays.
    while (m_bytes > kByteBudget) {
        CellCoord oldestCell;
        std::size_t oldestIndex = 0;
        std::uint64_t oldest = m_clock;
        for (const auto& [c, entries] : m_tiles)
            for (std::size_t i = 0; i < entries.size(); ++i)
                if (entries[i].touched < oldest) {
                    oldest = entries[i].touched;
                    oldestCell = c;
                    oldestIndex = i;
                }
        if (oldest == m_clock)
            break;
        std::vector<Entry>& entries = m_tiles[oldestCell];
        m_bytes -= entries[oldestIndex].image.sizeInBytes();
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(oldestIndex));
        if (entries.empty())
            m_tiles.erase(oldestCell);
    }
}

std::size_t ForestTileCache::size() const {
    std::size_t n = 0;
    for (const auto& [c, entries] : m_tiles)
        n += entries.size();
    return n;
}

bool ForestTileCache::composedAround(InkPlate& plate, CellCoord cell) const { return plate.missingCount(tileNeighbourhood(cell)) == 0; }

QImage ForestTileCache::tile(InkPlate& plate, CellCoord cell, const Style& style, const std::set<std::uint64_t>& today) {
    adopt(plate, style);
    if (Entry* e = find(cell, style.scale, style.detail)) {
        e->touched = ++m_clock;
        return e->image;
    }
    if (!composedAround(plate, cell))
        return {};
    const auto ops = ForestRenderer::visibleOps(tileNeighbourhood(cell), style.detail, false, plate, cell.rect(), style.scale);
    QImage image = paintedTile(ops, ForestRenderer::stampImages(ops, style.dark, style.seasonDay), cell, style.scale, style.dark, today,
                               style.seasonDay);
    if (!image.isNull())
        store(cell, style.scale, style.detail, image);
    return image;
}

ForestTileCache::Shown ForestTileCache::shown(InkPlate& plate, CellCoord cell, const Style& style) {
    adopt(plate, style);
    const auto it = m_tiles.find(cell);
    if (it == m_tiles.end()) {
        const auto stale = m_stale.find(cell);
        return stale == m_stale.end() ? Shown{} : Shown{stale->second, false};
    }
    Entry* best = nullptr;
    double bestGap = 0.0;
    for (Entry& e : it->second) {
        if (e.scale == style.scale && e.detail == style.detail) {
            e.touched = ++m_clock;
            return {e.image, true};
        }
        // The nearest scale stands in; of two equally near, the sharper.
        const double gap = std::abs(std::log(e.scale / style.scale)) - (e.scale > style.scale ? 1e-9 : 0.0);
        if (!best || gap < bestGap) {
            best = &e;
            bestGap = gap;
        }
    }
    if (!best)
        return {};
    best->touched = ++m_clock;
    return {best->image, false};
}

void ForestTileCache::want(InkPlate& plate, const std::vector<CellCoord>& cells, const std::vector<CellCoord>& ahead, const Style& style,
                           const std::set<std::uint64_t>& today) {
    adopt(plate, style);
    m_style.scale = style.scale;
    m_style.detail = style.detail;
    m_queue.clear();
    auto ask = [&](CellCoord c, double scale, int detail) {
        const Job job{c, scale, detail, m_generation};
        if (find(c, scale, detail) || std::find(m_running.begin(), m_running.end(), job) != m_running.end() ||
            std::find(m_queue.begin(), m_queue.end(), job) != m_queue.end() || !composedAround(plate, c))
            return;
        m_queue.push_back(job);
    };
    // Near the stand-in's own resolution a tile is as quick to paint as its stand-in.
    const bool standIns = style.scale > 2.0 * kLowScale;
    for (const std::vector<CellCoord>* list : {&cells, &ahead}) {
        if (standIns)
            for (const CellCoord& c : *list)
                if (!m_tiles.contains(c) && !m_stale.contains(c))
                    ask(c, kLowScale, 0);
        for (const CellCoord& c : *list)
            ask(c, style.scale, style.detail);
    }
    startJobs(plate, today);
}

void ForestTileCache::startJobs(InkPlate& plate, const std::set<std::uint64_t>& today) {
    // Few jobs go out at a time, so a view that moves on can still change what comes next.
    std::size_t taken = 0;
    while (taken < m_queue.size() && m_inFlight < kMakers + kQueuedAhead) {
        const Job job = m_queue[taken++];
        const auto fullTiles = std::count_if(m_running.begin(), m_running.end(), [](const Job& j) { return j.scale != kLowScale; });
        if (job.scale != kLowScale && fullTiles >= kMakers + 1) {
            --taken;
            break;
        }
        auto ops = ForestRenderer::visibleOps(tileNeighbourhood(job.cell), job.detail, false, plate, job.cell.rect(), job.scale);
        // Stamps tinted already come from the shared cache; the worker tints the others itself.
        ForestRenderer::HeldStamps stamps = ForestRenderer::heldStamps(ops, m_style.dark, m_style.seasonDay);
        m_running.push_back(job);
        ++m_inFlight;
        workers().start([shared = m_shared, job, ops = std::move(ops), stamps = std::move(stamps), today, dark = m_style.dark,
                         season = m_style.seasonDay, handler = this]() mutable {
            QImage image;
            std::vector<std::pair<ForestWashStampCache::Key, QImage>> tints;
            if (shared->generation.load() == job.generation) {
                tints = ForestRenderer::tintLacking(stamps);
                image = paintedTile(ops, stamps.images, job.cell, job.scale, dark, today, season);
            }
            std::lock_guard lock(shared->mutex);
            shared->made.push_back(Made{job, std::move(image), std::move(tints)});
            tellMade(*shared, handler);
        });
    }
    m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(taken));
}

void ForestTileCache::tellMade(Shared& shared, ForestTileCache* handler) {
    // Once per batch; the cache may be gone by the time the call would run, and then it does not.
    if (!shared.context || shared.posted)
        return;
    shared.posted = true;
    QMetaObject::invokeMethod(
        shared.context,
        [handler] {
            if (handler->m_onMade)
                handler->m_onMade();
        },
        Qt::QueuedConnection);
}

bool ForestTileCache::collect() {
    std::vector<Made> made;
    {
        std::lock_guard lock(m_shared->mutex);
        made.swap(m_shared->made);
        m_shared->posted = false;
    }
    m_ahead.collect();
    bool any = false;
    for (Made& m : made) {
        for (const auto& [key, tinted] : m.tints)
            ForestWashStampCache::shared().keep(key, tinted);
        --m_inFlight;
        if (const auto it = std::find(m_running.begin(), m_running.end(), m.job); it != m_running.end())
            m_running.erase(it);
        if (m.job.generation != m_generation || m.image.isNull() || find(m.job.cell, m.job.scale, m.job.detail))
            continue;
        store(m.job.cell, m.job.scale, m.job.detail, std::move(m.image));
        any = true;
    }
    return any;
}

void ForestTileCache::waitForWorkers() { workers().waitForDone(); }

void ForestTileCache::beginGrowthFrame() { m_frameTimer.start(); }

bool ForestTileCache::overBudget() const {
    return m_frameTimer.isValid() && static_cast<double>(m_frameTimer.nsecsElapsed()) / 1e6 >= m_liveBudgetMs;
}

std::optional<bool> ForestTileCache::growsIn(InkPlate& plate, InkFlowGrowth& growth, CellCoord cell) {
    if (const auto it = m_growing.find(cell); it != m_growing.end())
        return it->second;
    // A tile holds its neighbours' operations too, so growth one cell away can reach into it.
    const ForestRect r = cell.rect();
    if (!growth.touches({r.minX - CellCoord::kSide, r.minY - CellCoord::kSide, r.maxX + CellCoord::kSide, r.maxY + CellCoord::kSide}))
        return false;
    // Strokes reach half their width beyond their points.
    const ForestRect reach{r.minX - 2, r.minY - 2, r.maxX + 2, r.maxY + 2};
    auto meets = [&](const PlateOp& op) {
        const ForestRect e = InkFlowGrowth::extent(op);
        return e.minX < reach.maxX && reach.minX < e.maxX && e.minY < reach.maxY && reach.minY < e.maxY;
    };
    bool complete = true;
    bool grows = false;
    const bool spent = overBudget();
    for (std::int64_t x = cell.x - 1; x <= cell.x + 1 && !grows; ++x) {
        for (std::int64_t y = cell.y - 1; y <= cell.y + 1 && !grows; ++y) {
            const PlateCell* pc = plate.cachedCell({x, y});
            if (!pc) {
                complete = false;
                continue;
            }
            // Over a long log one cell's parts take milliseconds: past the budget they wait.
            if (spent && !growth.knowsParts(x, y, pc->inkOps.size(), pc->washOps.size()))
                return std::nullopt;
            const InkFlowGrowth::CellParts* parts = growth.cellParts(x, y, pc->inkOps, pc->washOps);
            if (!parts)
                continue;
            for (std::size_t i = 0; i < parts->ink.size() && !grows; ++i)
                grows = parts->ink[i].kind != InkFlowGrowth::Part::Kind::settled && meets(pc->inkOps[i]);
            for (std::size_t i = 0; i < parts->wash.size() && !grows; ++i)
                grows = parts->wash[i].kind != InkFlowGrowth::Part::Kind::settled && meets(pc->washOps[i]);
        }
    }
    if (grows || complete)
        m_growing[cell] = grows;
    return grows;
}

bool ForestTileCache::growsLive(InkPlate& plate, const std::optional<ForestClockReading>& growth, CellCoord cell) {
    InkFlowGrowth* flow = growth && growth->inEffect() ? growth->clock.growth.get() : nullptr;
    if (!flow || m_growth.get() != flow || m_growthPlate != &plate) {
        m_growing.clear();
        m_live.clear();
        m_spritesAsked.clear();
        m_growth = flow ? growth->clock.growth : nullptr;
        m_growthPlate = &plate;
    }
    if (!flow)
        return false;
    // A cell judged later is painted live meanwhile: with its reveals it looks as its tile would.
    return growsIn(plate, *flow, cell).value_or(true);
}

void ForestTileCache::paint(QPainter& painter, InkPlate& plate, const ForestRect& visible, double scale, bool dark,
                            const std::set<std::uint64_t>& today, const std::optional<ForestClockReading>& growth) {
    std::vector<CellCoord> live;
    std::uint64_t todayHash = 0xCBF29CE484222325ULL;
    for (std::uint64_t k : today)
        todayHash = ForestRandom::fin(todayHash ^ k);
    const Style style{scale, dark, plate.season(), ForestRenderer::detailLevel(scale), todayHash};
    beginGrowthFrame();
    for (const CellCoord& c : ForestRenderer::cells(visible, 0)) {
        if (growsLive(plate, growth, c)) {
            live.push_back(c);
            continue;
        }
        const QImage image = tile(plate, c, style, today);
        if (image.isNull())
            continue;
        painter.drawImage(QRectF(CellCoord::kSide * static_cast<double>(c.x), CellCoord::kSide * static_cast<double>(c.y), CellCoord::kSide,
                                 CellCoord::kSide),
                          image);
    }
    if (!live.empty())
        paintLive(painter, plate, live, visible, style, today, *growth);
}

void ForestTileCache::makeSpritesAhead(InkPlate& plate, CellCoord cell, const Style& style, const std::set<std::uint64_t>& today) {
    SpritesAsked& asked = m_spritesAsked[cell];
    asked.frame = m_liveFrame;
    // Everything the cell will show once grown; what is still hidden is what a frame would make.
    const auto ops = ForestRenderer::visibleOps(tileNeighbourhood(cell), style.detail, false, plate, cell.rect(), style.scale);
    // As `paintedTile` places the cell on its picture.
    QTransform toDevice;
    toDevice.scale(style.scale, style.scale);
    toDevice.translate(-CellCoord::kSide * static_cast<double>(cell.x), -CellCoord::kSide * static_cast<double>(cell.y));
    asked.ticket = m_ahead.ask(ops, toDevice, style.dark, style.seasonDay, today);
}

void ForestTileCache::paintLive(QPainter& painter, InkPlate& plate, const std::vector<CellCoord>& live, const ForestRect& visible,
                                const Style& style, const std::set<std::uint64_t>& today, const ForestClockReading& growth) {
    (void)visible;
    if (live.empty())
        return;
    if (m_liveStyle != style) {
        // Pictures at the old scale stand in, stretched, until each cell's turn comes.
        for (auto& [cell, tile] : m_live)
            tile.frame = 0;
        m_liveStyle = style;
        m_spritesAsked.clear();
    }
    ++m_liveFrame;
    // Cells with no picture yet first, then the longest unpainted.
    std::vector<std::pair<std::uint64_t, CellCoord>> order;
    order.reserve(live.size());
    for (const CellCoord& c : live) {
        const auto it = m_live.find(c);
        order.emplace_back(it == m_live.end() ? 0 : it->second.frame, c);
    }
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    if (!m_frameTimer.isValid())
        m_frameTimer.start();
    m_livePainted = 0;
    // The cells painted first are asked for first; the rest wait for a frame with time to spare.
    for (const auto& [frame, c] : order) {
        if (overBudget())
            break;
        if (!m_spritesAsked.contains(c))
            makeSpritesAhead(plate, c, style, today);
    }
    for (const auto& [frame, c] : order) {
        // A cell not painted yet stays paper meanwhile, as the run begins from the bare plate.
        const double startedMs = static_cast<double>(m_frameTimer.nsecsElapsed()) / 1e6;
        if (m_livePainted > 0) {
            if (startedMs >= m_liveBudgetMs)
                break;
            // Painted first in the next frame, it spends the frame's time before anything else.
            const auto last = m_live.find(c);
            if (last != m_live.end() && startedMs + last->second.costMs > m_liveBudgetMs)
                continue;
        }
        const auto ops = ForestRenderer::visibleOps(tileNeighbourhood(c), style.detail, false, plate, c.rect(), style.scale, growth);
        const std::size_t opCount = std::max<std::size_t>(1, ops.inks.size() + ops.washes.size());
        // A cell never painted has no cost of its own yet: it is judged by what its operations cost
        // elsewhere in this run, so a heavy one does not start just before the budget ends.
        if (m_livePainted > 0 && !m_live.contains(c) && startedMs + static_cast<double>(opCount) * m_msPerOp > m_liveBudgetMs)
            continue;
        // Painted while the workers still make its sprites, the frame would make those it lays itself,
        // many times dearer: unless that fits, the cell waits a few frames for them (keeping its last
        // picture, or paper), even as the frame's first.
        const auto asked = m_spritesAsked.find(c);
        const bool unready = asked != m_spritesAsked.end() && !m_ahead.isFiled(asked->second.ticket);
        if (unready && m_liveFrame - asked->second.frame < kSpriteWaitFrames &&
            startedMs + static_cast<double>(opCount) * m_msPerOpUnready > m_liveBudgetMs)
            continue;
        LiveTile& tile = m_live[c];
        tile.image = paintedTile(ops, ForestRenderer::stampImages(ops, style.dark, style.seasonDay), c, style.scale, style.dark, today,
                                 style.seasonDay, &ForestWashSpriteCache::shared(), &ForestStrokeSpriteCache::shared(), std::move(tile.image));
        tile.frame = m_liveFrame;
        tile.costMs = static_cast<double>(m_frameTimer.nsecsElapsed()) / 1e6 - startedMs;
        const double perOp = tile.costMs / static_cast<double>(opCount);
        double& rate = unready ? m_msPerOpUnready : m_msPerOp;
        rate = rate > 0.0 ? rate + kCostWeight * (perOp - rate) : perOp;
        ++m_livePainted;
    }
    m_budgetedMs = static_cast<double>(m_frameTimer.nsecsElapsed()) / 1e6;
    // Laid as the tiles are: on whole pixels, unscaled when the picture is of this scale.
    const QTransform toView = painter.worldTransform();
    painter.save();
    painter.setWorldTransform(QTransform());
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const CellCoord& c : live) {
        const auto it = m_live.find(c);
        if (it == m_live.end() || it->second.image.isNull())
            continue;
        const QImage& image = it->second.image;
        const QRectF device = toView.mapRect(QRectF(CellCoord::kSide * static_cast<double>(c.x), CellCoord::kSide * static_cast<double>(c.y),
                                                    CellCoord::kSide, CellCoord::kSide));
        const QPointF corner(std::round(device.left()), std::round(device.top()));
        if (std::abs(image.width() - device.width()) < 1.5) {
            painter.drawImage(corner, image);
        } else {
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawImage(QRectF(corner, QPointF(std::round(device.right()), std::round(device.bottom()))), image);
        }
    }
    painter.restore();
}

}  // namespace mirn
