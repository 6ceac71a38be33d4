/*
 * Makes wash and stroke sprites on worker threads before a paint needs them. `ask` works out which
 * sprites the shared caches lack and starts one job for them; the job leaves its results in
 * `Shared` and queues a notice; `collect` then files the results in the caches. Workers touch
 * `Shared` alone, under its mutex or through the atomic generation. The pending tickets and counts
 * have no lock, so `ask` and `collect` belong on one thread, the one that owns the shared caches.
 */
#include "forest/ForestSpritesAhead.h"

#include "forest/ForestStrokeSpriteCache.h"
#include "forest/ForestTileCache.h"
#include "forest/ForestWashSpriteCache.h"
#include "forest/ForestWashStampCache.h"

#include <QObject>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <iterator>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

namespace mirn {

namespace {

// A wash sprite made ahead, with the stamp it was made from.
struct MadeWash {
    ForestWashStampCache::Key stamp;
    // Names the tint image the worker used; `collect` replaces that part before filing the sprite.
    ForestWashSpriteCache::Key key;
    ForestWashSpriteCache::Sprite sprite;
};

// The washes of one stamp, with its tint when the shared cache holds it.
struct StampWashes {
    ForestWashStampCache::Key key;
    QImage tinted;
    std::vector<WashStampOp> washes;
};

// Owns a copy of the points, since the job may run after the caller's operations are gone.
struct StrokeToDraw {
    std::vector<ForestPoint> points;
    double width = 0.0;
    QColor colour;
    ForestStrokeSpriteCache::Placement placement;
};

}  // namespace

// Held jointly by the maker and its jobs, so a job that outlives the maker still has somewhere to
// write.
struct ForestSpritesAhead::Shared {
    // Guards all the fields below except `generation`.
    std::mutex mutex;
    std::vector<std::pair<ForestWashStampCache::Key, QImage>> tints;
    std::vector<MadeWash> washes;
    std::vector<std::pair<ForestStrokeSpriteCache::Key, QImage>> strokes;
    // Tickets of the jobs finished since the last `collect`, whether they made anything or not.
    std::vector<std::uint64_t> finished;
    // Null once the maker is gone.
    QObject* context = nullptr;
    ForestSpritesAhead* owner = nullptr;
    // True from the queuing of a notice until the next `collect`, so several finished jobs share
    // one notice.
    bool posted = false;
    // A job remembers the number current when it was asked for and skips its work once the number
    // has changed.
    std::atomic<std::uint64_t> generation{0};
};

// The context object lives on the constructing thread, so queued notices run in that thread's
// event loop.
ForestSpritesAhead::ForestSpritesAhead() : m_shared(std::make_shared<Shared>()), m_context(std::make_unique<QObject>()) {
    m_shared->context = m_context.get();
    m_shared->owner = this;
}

// Does not wait for running jobs. Taking the lock means a worker has either queued its notice
// already, which Qt discards along with the context object, or will find the context null.
ForestSpritesAhead::~ForestSpritesAhead() {
    std::lock_guard lock(m_shared->mutex);
    m_shared->context = nullptr;
    m_shared->owner = nullptr;
    // Jobs still waiting find another generation and make nothing.
    m_shared->generation = ~std::uint64_t{0};
}

// Cancels work not yet begun. A job checks the number at its start and again before its strokes,
// so one already past a check finishes that part, and results already handed over are still
// collected.
void ForestSpritesAhead::forget() { ++m_shared->generation; }

// Returns the ticket of the started job, or 0 when no job was needed or the view is unsuitable.
std::uint64_t ForestSpritesAhead::ask(const ForestRenderer::VisibleOps& ops, const QTransform& toDevice, bool dark, int seasonDay,
                             const std::set<std::uint64_t>& today, bool antialiased) {
    const double scale = toDevice.m11();
    // Sprites are laid only through a view that neither turns, flips nor stretches the plate.
    if (!(toDevice.type() <= QTransform::TxScale && scale > 0.0 && std::abs(scale - toDevice.m22()) <= 1e-9 * scale))
        return 0;
    // Stamps tinted already come from the shared cache; the worker tints the others itself.
    ForestWashStampCache& stamps = ForestWashStampCache::shared();
    const ForestWashSpriteCache& sprites = ForestWashSpriteCache::shared();
    std::vector<StampWashes> wanted;
    std::optional<ForestWashStampCache::Key> last;
    for (const WashStampOp& w : ops.washes) {
        const ForestWashStampCache::Key key{w.stampIndex, w.token, dark, seasonDay};
        // Neighbouring washes often share a stamp; while the key stays the same, its group is
        // already at the front and the search is skipped.
        if (key != last) {
            last = key;
            auto it = std::find_if(wanted.begin(), wanted.end(), [&](const StampWashes& s) { return s.key == key; });
            if (it == wanted.end()) {
                wanted.push_back(
                    {key, stamps.holds(key) ? stamps.tintedImage(key.stampIndex, key.token, key.isDark, key.seasonDay) : QImage(), {}});
                it = std::prev(wanted.end());
            }
            // Brings the group to the front and moves the ones before it back by one: with groups
            // B, A and a wash of A, the order becomes A, B.
            std::rotate(wanted.begin(), it, std::next(it));
        }
        StampWashes& stamp = wanted.front();
        // A sprite's key contains the image key of its tint, so without a tint nothing can be
        // looked up and the wash is queued regardless.
        if (stamp.tinted.isNull() || !sprites.holds(ForestRenderer::washSpriteKey(w, stamp.tinted.cacheKey(), scale, scale)))
            stamp.washes.push_back(w);
    }
    std::erase_if(wanted, [](const StampWashes& s) { return s.washes.empty(); });

    const ForestStrokeSpriteCache& held = ForestStrokeSpriteCache::shared();
    std::vector<StrokeToDraw> strokes;
    std::unordered_set<ForestStrokeSpriteCache::Key, ForestStrokeSpriteCache::KeyHash> seen;
    for (const InkStrokeOp& s : ops.inks) {
        if (s.points.size() < 2)
            continue;
        const QColor colour = ForestRenderer::settledStrokeColour(s, dark, today);
        ForestStrokeSpriteCache::Placement placement =
            ForestStrokeSpriteCache::place(s.points, s.width, colour, scale, QPointF(toDevice.dx(), toDevice.dy()), antialiased);
        // The insertion comes last, so `seen` records just the strokes that will be drawn, and a
        // repeated key is drawn once.
        if (!placement.fits || held.holds(placement.key) || !seen.insert(placement.key).second)
            continue;
        strokes.push_back({s.points, s.width, colour, std::move(placement)});
    }
    if (wanted.empty() && strokes.empty())
        return 0;
    ++m_asked;
    const std::uint64_t ticket = ++m_lastTicket;
    m_pending.insert(ticket);
    // The generation is read here, at the time of asking, so a `forget` before the job starts is
    // noticed.
    ForestTileCache::workers().start([shared = m_shared, generation = m_shared->generation.load(), wanted = std::move(wanted),
                                      strokes = std::move(strokes), scale, ticket]() mutable {
        std::vector<std::pair<ForestWashStampCache::Key, QImage>> tints;
        std::vector<MadeWash> madeWashes;
        std::vector<std::pair<ForestStrokeSpriteCache::Key, QImage>> madeStrokes;
        // A stale job skips the making but still goes on to report its ticket below.
        if (shared->generation.load() == generation) {
            // Washes of an untinted stamp were queued without a lookup, so equal keys can occur;
            // each is made once per job.
            std::unordered_set<ForestWashSpriteCache::Key, ForestWashSpriteCache::KeyHash> made;
            for (StampWashes& stamp : wanted) {
                if (stamp.tinted.isNull()) {
                    stamp.tinted = ForestWashStampCache::makeTinted(stamp.key);
                    if (stamp.tinted.isNull())
                        continue;
                    tints.emplace_back(stamp.key, stamp.tinted);
                }
                for (const WashStampOp& w : stamp.washes) {
                    // Computed again because a fresh tint has its image key only now.
                    const ForestWashSpriteCache::Key key = ForestRenderer::washSpriteKey(w, stamp.tinted.cacheKey(), scale, scale);
                    if (made.insert(key).second)
                        madeWashes.push_back({stamp.key, key, ForestWashSpriteCache::makeSprite(stamp.tinted, key)});
                }
            }
            if (!strokes.empty() && shared->generation.load() == generation) {
                ForestStrokeSpriteCache::Easel easel;
                for (const StrokeToDraw& s : strokes)
                    madeStrokes.emplace_back(s.placement.key,
                                             ForestStrokeSpriteCache::makeSprite(easel, s.points, s.width, s.colour, scale, s.placement));
            }
        }
        // Locked only for the handover, so a long job does not hold up `collect`.
        std::lock_guard lock(shared->mutex);
        std::move(tints.begin(), tints.end(), std::back_inserter(shared->tints));
        std::move(madeWashes.begin(), madeWashes.end(), std::back_inserter(shared->washes));
        std::move(madeStrokes.begin(), madeStrokes.end(), std::back_inserter(shared->strokes));
        // Reported even by a job that made nothing; otherwise its ticket would stay pending and
        // the count would not come down.
        shared->finished.push_back(ticket);
        // Once per batch; the maker may be gone by the time the call would run, and then it does not.
        if (!shared->context || shared->posted)
            return;
        shared->posted = true;
        // Queued while the lock is held, so the destructor cannot remove the context between the
        // check above and this call.
        QMetaObject::invokeMethod(
            shared->context,
            [owner = shared->owner] {
                if (owner->m_onMade)
                    owner->m_onMade();
            },
            Qt::QueuedConnection);
    });
    return ticket;
}

// True when jobs handed over washes or strokes, even if some of those washes were dropped for want
// of a tint.
bool ForestSpritesAhead::collect() {
    std::vector<std::pair<ForestWashStampCache::Key, QImage>> tints;
    std::vector<MadeWash> washes;
    std::vector<std::pair<ForestStrokeSpriteCache::Key, QImage>> strokes;
    {
        // Swapping empties the lists quickly, and clearing `posted` under the same lock means a
        // job finishing later queues a new notice.
        std::lock_guard lock(m_shared->mutex);
        tints.swap(m_shared->tints);
        washes.swap(m_shared->washes);
        strokes.swap(m_shared->strokes);
        m_asked -= static_cast<int>(m_shared->finished.size());
        for (std::uint64_t ticket : m_shared->finished)
            m_pending.erase(ticket);
        m_shared->finished.clear();
        m_shared->posted = false;
    }
    ForestWashStampCache& stamps = ForestWashStampCache::shared();
    // Tints go in first, because the washes below look up the tint held for their stamp.
    for (const auto& [key, tinted] : tints)
        stamps.keep(key, tinted);
    // A sprite is filed under the tint the cache holds for its stamp: a stamp tinted twice (by a tile's
    // worker, or again after it was let go) is the same pixels under another image key.
    std::optional<ForestWashStampCache::Key> lastStamp;
    // Zero stands for a stamp without a held tint; an image that is not null has a nonzero cache
    // key.
    std::int64_t heldKey = 0;
    for (MadeWash& made : washes) {
        // A job makes the washes of one stamp in a row, so the tint is looked up once per run.
        if (made.stamp != lastStamp) {
            lastStamp = made.stamp;
            heldKey = stamps.holds(made.stamp)
                          ? stamps.tintedImage(made.stamp.stampIndex, made.stamp.token, made.stamp.isDark, made.stamp.seasonDay).cacheKey()
                          : 0;
        }
        // Without a held tint there is no image key to file the sprite under, so it is dropped.
        if (heldKey == 0)
            continue;
        // `ask` looks sprites up by the held tint's key, so a sprite left under the worker's own
        // image key could be missed and made again.
        made.key.tinted = heldKey;
        ForestWashSpriteCache::shared().keep(made.key, std::move(made.sprite));
    }
    for (auto& [key, image] : strokes)
        ForestStrokeSpriteCache::shared().keep(key, std::move(image));
    return !washes.empty() || !strokes.empty();
}

}  // namespace mirn
