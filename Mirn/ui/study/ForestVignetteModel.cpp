#include "ui/study/ForestVignetteModel.h"

#include "forest/ForestBodyMemo.h"
#include "forest/ForestRenderer.h"
#include "forest/ForestSurfaces.h"
#include "forest/ForestTileCache.h"
#include "forest/ForestWashStampCache.h"
#include "forest/InkFlowGrowth.h"
#include "forest/InkPlate.h"
#include "practices/HabitStore.h"
#include "practices/PracticesSnapshot.h"
#include "ui/study/WoodNaming.h"

#include <QHash>
#include <QObject>
#include <QThreadPool>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <mutex>

namespace mirn {

// What the workers painting the still picture share with the model.
struct ForestVignetteModel::PictureShared {
    std::mutex mutex;
    std::uint64_t number = 0;
    QImage picture;
    std::vector<std::pair<ForestWashStampCache::Key, QImage>> tints;
    bool landed = false;
    // Null once the model is gone.
    QObject* context = nullptr;
    std::function<void()> told;
};

ForestVignetteModel::ForestVignetteModel(HabitStore& store, ForestMiniatureBuilders builders, std::function<int()> seasonDay)
    : store_(store), warmer_(std::move(builders), {}, std::move(seasonDay)), pictureShared_(std::make_shared<PictureShared>()),
      pictureContext_(std::make_unique<QObject>())
{
    spritesAhead_.setOnMade([this] { spritesAhead_.collect(); });
    pictureShared_->context = pictureContext_.get();
    pictureShared_->told = [this] {
        collectPicture();
        if (onPictureReady_)
            onPictureReady_();
    };
}

ForestVignetteModel::~ForestVignetteModel()
{
    std::lock_guard lock(pictureShared_->mutex);
    pictureShared_->context = nullptr;
}

std::vector<Habit> ForestVignetteModel::allPractices() const
{
    std::vector<Habit> practices = store_.habits();
    practices.insert(practices.end(), store_.archivedHabits().begin(), store_.archivedHabits().end());
    return practices;
}

ForestMap ForestVignetteModel::assemble(const std::vector<Habit>& practices, std::size_t activeCount, std::uint64_t seed,
                                        const std::map<QUuid, QString>& woodNames)
{
    ForestMap map = ForestMap::build(practices, seed, woodNames);
    const auto active = practices.begin() + static_cast<std::ptrdiff_t>(std::min(activeCount, practices.size()));
    map.namingEligible = WoodNaming::namingEligible(std::vector<Habit>(practices.begin(), active), woodNames);
    return map;
}

ForestMap ForestVignetteModel::buildMap() const
{
    return assemble(allPractices(), store_.habits().size(), store_.forestSeed(), store_.woodNames());
}

const ForestMap& ForestVignetteModel::forestMap() const
{
    static const ForestMap empty;
    return cachedMap_ ? *cachedMap_ : empty;
}

std::size_t ForestVignetteModel::habitsSignature() const
{
    return forestHabitsSignature(store_.habits(), store_.archivedHabits(), store_.woodNames().size());
}

std::size_t ForestVignetteModel::summaryKey() const
{
    return summaryKey(store_.woodNames().size());
}

std::size_t ForestVignetteModel::summaryKey(std::size_t woodCount) const
{
    const std::size_t signature = forestHabitsSignature(store_.habits(), store_.archivedHabits(), woodCount);
    std::size_t key = qHashMulti(std::size_t{0}, static_cast<quint64>(signature));
    for (const std::vector<Habit>* practices : {&store_.habits(), &store_.archivedHabits()})
        for (const Habit& practice : *practices)
            key = qHashMulti(key, practice.name);
    return key;
}

QPointF ForestVignetteModel::latestPointPosition(const ForestMap& map)
{
    const BranchPoint* best = nullptr;
    for (const Branch& branch : map.branches)
        for (const BranchPoint& point : branch.points)
            // Visited in (branch, point) order, so "not earlier" makes the later one win among equal dates.
            if (!best || !(point.date < best->date))
                best = &point;
    return best ? QPointF(best->position.x, best->position.y) : QPointF(0, 0);
}

RecentStretchBox ForestVignetteModel::recentStretchBox(const ForestMap& map, int count)
{
    const QPointF anchor = latestPointPosition(map);
    std::vector<BranchPoint> points = map.allPoints();
    std::stable_sort(points.begin(), points.end(), [](const BranchPoint& a, const BranchPoint& b) { return b.date < a.date; });
    if (points.size() > static_cast<std::size_t>(std::max(count, 0)))
        points.resize(static_cast<std::size_t>(std::max(count, 0)));
    if (points.empty())
        return {QRectF(anchor, QSizeF(0, 0)), anchor};

    const platform::Date cutoff = points.back().date;
    double minX = points.front().position.x, maxX = minX;
    double minY = points.front().position.y, maxY = minY;
    auto include = [&](ForestPoint p) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    };
    for (const BranchPoint& point : points)
        include(point.position);
    auto includeYoung = [&](const auto& encounters) {
        for (const auto& encounter : encounters)
            if (!(encounter.date < cutoff))
                include(encounter.position);
    };
    includeYoung(map.springs);
    includeYoung(map.cairns);
    includeYoung(map.overlooks);
    includeYoung(map.landmarks);
    return {QRectF(minX, minY, maxX - minX, maxY - minY), anchor};
}

ForestViewTransform ForestVignetteModel::viewTransform(const RecentStretchBox& recent, QSizeF size)
{
    const QRectF& box = recent.box;
    const double W = size.width();
    const double H = size.height();
    double zoom = std::min(std::max(1.0, W - kFrameInset) / std::max(1.0, box.width()),
                           std::max(1.0, H - kFrameInset) / std::max(1.0, box.height()));
    zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    // A stretch that fits leaves its centre alone; a cut one slides just far enough to keep the anchor
    // the inset in from the band's edge.
    auto keepAnchor = [&](double centre, double anchor, double extent) {
        const double reach = std::max(0.0, (extent - kFrameInset) / 2.0 / zoom);
        return std::clamp(centre, anchor - reach, anchor + reach);
    };
    const double midX = keepAnchor(box.center().x(), recent.anchor.x(), W);
    const double midY = keepAnchor(box.center().y(), recent.anchor.y(), H);
    QTransform transform;
    transform.translate(W / 2.0, H / 2.0);
    transform.scale(zoom, zoom);
    transform.translate(-midX, -midY);
    return {transform, zoom};
}

ForestViewTransform ForestVignetteModel::viewTransform(const ForestMap* map, QSizeF size) const
{
    if (map)
        return viewTransform(recentStretchBox(*map, kRecentStretchCount), size);
    return viewTransform(cachedBox_ ? *cachedBox_ : recentStretchBox(forestMap(), kRecentStretchCount), size);
}

ForestRect ForestVignetteModel::shownRect(const QTransform& transform, QSizeF size)
{
    const QRectF r = transform.inverted().mapRect(QRectF(QPointF(0, 0), size));
    return {r.left(), r.top(), r.right(), r.bottom()};
}

void ForestVignetteModel::setBandSize(QSizeF size)
{
    bandSize_ = size;
    updateViewport(size, false, nullptr);
}

void ForestVignetteModel::updateViewport(QSizeF size, bool useStoredSize, const ForestMap* map)
{
    const QSizeF shown = useStoredSize ? bandSize_ : size;
    if (!(shown.width() > 0 && shown.height() > 0))
        return;
    // Before the first map lands there is nothing to frame; its landing frames it.
    if (!map && !cachedMap_)
        return;
    if (!map)
        map = &*cachedMap_;
    // The cached map frames by its cached stretch: its tens of thousands of points are not sorted again.
    const ForestViewTransform view = cachedMap_ && map == &*cachedMap_ ? viewTransform(nullptr, shown) : viewTransform(map, shown);
    // The warmer ignores an unchanged rectangle, so redraws of one size never restart its pump.
    warmer_.setViewport(shownRect(view.transform, shown));
}

namespace {

struct VignetteBuild {
    ForestMap map;
    std::shared_ptr<InkPlate> plate;
    RecentStretchBox box;
    std::vector<HabitSession> unseen;
    ForestLifecycleClock growth;
    std::size_t summaryKey = 0;
    QString summary;
};

}  // namespace

bool ForestVignetteModel::holdsLongLog() const
{
    std::size_t sessions = 0;
    for (const std::vector<Habit>* practices : {&store_.habits(), &store_.archivedHabits()})
        for (const Habit& practice : *practices)
            sessions += practice.practiceLog.size();
    return sessions >= ForestMapBuilder::kInlineSessions;
}

void ForestVignetteModel::rebuild(Landed landed, bool reduceMotion)
{
    // Shared with the other readers of the store: a long log is not copied again for this rebuild.
    std::shared_ptr<const std::vector<Habit>> practices = PracticesSnapshot::of(store_);
    std::size_t sessions = 0;
    for (const Habit& practice : *practices)
        sessions += practice.practiceLog.size();
    const bool now = sessions < ForestMapBuilder::kInlineSessions;
    // The named woods are read once for the map and the summary's key.
    std::map<QUuid, QString> woods = store_.woodNames();
    const std::size_t key = summaryKey(woods.size());
    builder_.request<VignetteBuild>(
        [all = std::move(practices), active = store_.habits().size(), seed = store_.forestSeed(), names = std::move(woods),
         mark = store_.lastSeen(ForestSurface::vignette), reduceMotion, key, recipe = warmer_.recipe()] {
            const std::vector<Habit>& practices = *all;
            VignetteBuild built{assemble(practices, active, seed, names), {}, {}, ForestSurfaces::sessionsAfter(practices, mark), {}, key, {}};
            // The plate copies and hashes every point of the map: here, not in the turn it lands in.
            built.plate = recipe.make(built.map);
            built.box = recentStretchBox(built.map, kRecentStretchCount);
            // The spoken summary is worded here, from the practices in hand: on the main thread it
            // would take another copy of every session.
            built.summary = ForestBodyMemo().vignetteSummary(practices, key);
            // The growth of a long run is measured out here too: against this map, which the plate is made from.
            built.growth = InkFlowGrowth::build(built.unseen, built.map, reduceMotion);
            return built;
        },
        [this, landed = std::move(landed)](VignetteBuild built) {
            cachedBox_ = built.box;
            cachedMap_ = std::move(built.map);
            landedSummary_ = std::make_pair(built.summaryKey, std::move(built.summary));
            warmer_.submit(std::move(built.plate));
            updateViewport(QSizeF(), true, &*cachedMap_);
            if (landed)
                landed(std::move(built.unseen), std::move(built.growth));
        },
        now);
}

bool ForestVignetteModel::announceOverlooks()
{
    const auto count = static_cast<qint64>(forestMap().overlooks.size());
    const qint64 seen = store_.overlooksSeen(count);
    if (seen != count)
        store_.setOverlooksSeen(count);
    return seen < count;
}

int ForestVignetteModel::raisedCapacity(int capacity, int cellCount)
{
    if (capacity >= cellCount)
        return capacity;
    return static_cast<int>(std::ceil(kCapacityGrowth * static_cast<double>(cellCount)));
}

ForestRenderer::VisibleOps ForestVignetteModel::shownOps(InkPlate& plate, const ForestViewTransform& view, QSizeF size,
                                                         const std::optional<ForestClockReading>& growth)
{
    const ForestRect viewport = shownRect(view.transform, size);
    const std::vector<CellCoord> cells = ForestRenderer::cells(viewport, cellMargin(plate.maturity().pace));
    const int capacity = raisedCapacity(plate.capacity(), static_cast<int>(cells.size()));
    if (capacity != plate.capacity())
        plate.setCapacity(capacity);
    return ForestRenderer::visibleOps(cells, ForestRenderer::detailLevel(view.zoom), false, plate, viewport, view.zoom, growth);
}

void ForestVignetteModel::paintFrame(QPainter& painter, QSizeF size, const std::set<std::uint64_t>& todaySessionKeys,
                                     const std::optional<ForestClockReading>& growth)
{
    // The band paints its plate, paper and grain in the light palette whatever the appearance.
    constexpr bool kLight = false;
    ForestRenderer::drawPaper(painter, kLight, size);
    if (const std::shared_ptr<InkPlate> plate = warmer_.plate()) {
        const ForestViewTransform view = viewTransform(nullptr, size);
        const ForestRenderer::VisibleOps ops = shownOps(*plate, view, size, growth);
        painter.save();
        painter.setTransform(view.transform, true);
        ForestRenderer::drawOps(ops, painter, kLight, todaySessionKeys, plate->season());
        painter.restore();
    }
    ForestRenderer::drawGrain(painter, kLight, size);
}

void ForestVignetteModel::paintPicture(QSizeF size, qreal devicePixelRatio, const std::set<std::uint64_t>& todaySessionKeys)
{
    picture_ = QImage((size * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    picture_.setDevicePixelRatio(devicePixelRatio);
    QPainter painter(&picture_);
    painter.setRenderHint(QPainter::Antialiasing);
    paintFrame(painter, size, todaySessionKeys, std::nullopt);
}

void ForestVignetteModel::startPicture(const PictureKey& key)
{
    paintingFor_ = key;
    const std::uint64_t number = ++picturesAsked_;
    const std::shared_ptr<InkPlate> plate = warmer_.plate();
    const ForestViewTransform view = viewTransform(nullptr, key.size);
    ForestRenderer::VisibleOps ops;
    if (plate)
        ops = shownOps(*plate, view, key.size, std::nullopt);
    const int season = plate ? plate->season() : 0;
    // Stamps tinted already come from the shared cache; the worker tints the others itself.
    ForestRenderer::HeldStamps stamps = ForestRenderer::heldStamps(ops, false, season);
    ForestTileCache::workers().start([shared = pictureShared_, number, ops = std::move(ops), stamps = std::move(stamps), season,
                                      transform = view.transform, size = key.size, ratio = key.devicePixelRatio,
                                      today = key.todaySessionKeys]() mutable {
        std::vector<std::pair<ForestWashStampCache::Key, QImage>> tints = ForestRenderer::tintLacking(stamps);
        // The band paints its plate, paper and grain in the light palette whatever the appearance.
        constexpr bool kLight = false;
        QImage picture((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(ratio);
        {
            QPainter painter(&picture);
            painter.setRenderHint(QPainter::Antialiasing);
            ForestRenderer::drawPaper(painter, kLight, size);
            painter.save();
            painter.setTransform(transform, true);
            // The shared sprite caches are the main thread's: each sprite is made here, with the same pixels.
            ForestRenderer::drawOpsWith(ops, painter, kLight, today, season, stamps.images, nullptr, nullptr);
            painter.restore();
            ForestRenderer::drawGrain(painter, kLight, size);
        }
        std::lock_guard lock(shared->mutex);
        // A picture asked after this one replaces it.
        if (number < shared->number)
            return;
        shared->number = number;
        shared->picture = std::move(picture);
        std::move(tints.begin(), tints.end(), std::back_inserter(shared->tints));
        if (!shared->context || shared->landed)
            return;
        shared->landed = true;
        QMetaObject::invokeMethod(
            shared->context,
            [told = shared->told] {
                if (told)
                    told();
            },
            Qt::QueuedConnection);
    });
}

void ForestVignetteModel::collectPicture()
{
    QImage picture;
    std::uint64_t number = 0;
    std::vector<std::pair<ForestWashStampCache::Key, QImage>> tints;
    {
        std::lock_guard lock(pictureShared_->mutex);
        picture.swap(pictureShared_->picture);
        number = pictureShared_->number;
        tints.swap(pictureShared_->tints);
        pictureShared_->landed = false;
    }
    for (const auto& [stamp, tinted] : tints)
        ForestWashStampCache::shared().keep(stamp, tinted);
    if (picture.isNull() || number != picturesAsked_ || !paintingFor_)
        return;
    picture_ = std::move(picture);
    pictureKey_ = std::move(paintingFor_);
    paintingFor_.reset();
}

void ForestVignetteModel::askGrowthSprites(QSizeF size, qreal devicePixelRatio, const std::set<std::uint64_t>& todaySessionKeys,
                                           const ForestClockReading& growth)
{
    const std::shared_ptr<InkPlate> plate = warmer_.plate();
    const void* run = growth.clock.growth.get();
    if (!plate || !run || run == askedForRun_)
        return;
    askedForRun_ = run;
    // Everything the run will show once grown; what is still hidden is what a frame would make.
    const ForestViewTransform view = viewTransform(nullptr, size);
    const QTransform toDevice = view.transform * QTransform::fromScale(devicePixelRatio, devicePixelRatio);
    spritesAhead_.ask(shownOps(*plate, view, size, std::nullopt), toDevice, false, plate->season(), todaySessionKeys);
}

void ForestVignetteModel::drawBand(QPainter& painter, QSizeF size, bool darkAppearance, const std::set<std::uint64_t>& todaySessionKeys,
                                   const std::optional<ForestClockReading>& growth)
{
    spritesAhead_.collect();
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    if (growth && !growth->clock.isIdle()) {
        // The still picture is of the grown plate; it is let go and painted again once the run ends.
        releasePicture();
        grew_ = true;
        askGrowthSprites(size, ratio, todaySessionKeys, *growth);
        painter.save();
        painter.setClipRect(QRectF(QPointF(0, 0), size), Qt::IntersectClip);
        paintFrame(painter, size, todaySessionKeys, growth);
        painter.restore();
    } else {
        PictureKey key{warmer_.plate().get(), warmer_.plateEpoch(), warmer_.generation(),
                       warmer_.plate() ? viewTransform(nullptr, size).transform : QTransform(), size, ratio, todaySessionKeys};
        collectPicture();
        if (picture_.isNull() && grew_ && warmer_.plate()) {
            // Right after a run the grown plate is painted at once, as its frames were, from the sprites
            // they made: paper would flash between its last frame and the picture.
            paintPicture(size, ratio, todaySessionKeys);
            pictureKey_ = key;
        } else if (pictureKey_ != key && !paintingFor_) {
            // One picture at a time: while the cells warm, the one that lands asks for the newest.
            startPicture(key);
        }
        grew_ = false;
        // Until the new picture lands the last one stands in, as it was.
        if (!picture_.isNull()) {
            painter.drawImage(QRectF(QPointF(0, 0), size), picture_);
        } else {
            ForestRenderer::drawPaper(painter, false, size);
            ForestRenderer::drawGrain(painter, false, size);
        }
    }
    if (darkAppearance)
        painter.fillRect(QRectF(QPointF(0, 0), size), QColor::fromRgbF(0, 0, 0, kDarkVeilOpacity));
}

void ForestVignetteModel::releasePicture()
{
    pictureKey_.reset();
    picture_ = QImage();
    // A picture still being painted is dropped when it lands.
    paintingFor_.reset();
    ++picturesAsked_;
}

}  // namespace mirn
