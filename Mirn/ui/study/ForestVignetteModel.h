#pragma once

#include "forest/ForestLifecycleClock.h"
#include "forest/ForestMapBuilder.h"
#include "forest/ForestMap.h"
#include "forest/ForestMaturity.h"
#include "forest/ForestMiniatures.h"
#include "forest/ForestPlateWarmer.h"
#include "forest/ForestSpritesAhead.h"
#include "model/Habit.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <set>
#include <vector>

class QObject;
class QPainter;

namespace mirn {
class InkPlate;
}

namespace mirn {

class HabitStore;

// The region of recent growth in plate coordinates: the bounding box of the newest branch points (and
// the encounters as young as they are) and the newest point itself.
struct RecentStretchBox {
    QRectF box;
    QPointF anchor;

    bool operator==(const RecentStretchBox& other) const { return box == other.box && anchor == other.anchor; }
};

// The plate-to-band transform and its zoom.
struct ForestViewTransform {
    QTransform transform;
    double zoom = 1.0;
};

// What the Study screen's forest band knows without a window: its map and recent stretch, which part
// of the plate it shows and at what zoom, the plate warmer that composes it, the overlook count it
// announces, and the painting of one frame. The band widget is a thin layer over it.
class ForestVignetteModel {
public:
    static constexpr double kBandHeight = 288;
    static constexpr int kRecentStretchCount = 10;
    static constexpr double kFrameInset = 56;
    static constexpr double kMinZoom = 0.4;
    static constexpr double kMaxZoom = 2.2;
    static constexpr double kCapacityGrowth = 1.2;
    static constexpr double kDarkVeilOpacity = 0.15;

    // `seasonDay` gives the day of the year the plate's washes follow (the machine's date when none).
    explicit ForestVignetteModel(HabitStore& store, ForestMiniatureBuilders builders = ForestMiniatures::builders(),
                                 std::function<int()> seasonDay = {});
    ~ForestVignetteModel();
    ForestVignetteModel(const ForestVignetteModel&) = delete;
    ForestVignetteModel& operator=(const ForestVignetteModel&) = delete;

    HabitStore& store() const { return store_; }
    ForestPlateWarmer& warmer() { return warmer_; }
    const ForestPlateWarmer& warmer() const { return warmer_; }

    // The active practices, then the archived ones (whose woods stay in the band).
    std::vector<Habit> allPractices() const;
    // The band's map built now, with the woods offered a name.
    ForestMap buildMap() const;
    // The map of `practices` (the active ones first, `activeCount` of them), with the woods offered a name.
    static ForestMap assemble(const std::vector<Habit>& practices, std::size_t activeCount, std::uint64_t seed,
                              const std::map<QUuid, QString>& woodNames);
    // The map of the last rebuild that landed; empty before the first.
    const ForestMap& forestMap() const;
    const std::optional<ForestMap>& cachedMap() const { return cachedMap_; }
    const std::optional<RecentStretchBox>& cachedBox() const { return cachedBox_; }
    // Changes whenever the practices, their sessions and areas or the number of named woods change.
    std::size_t habitsSignature() const;
    // The key of the band's spoken summary: the signature, then every practice's name.
    std::size_t summaryKey() const;
    // The same key for a known number of named woods, without reading them again.
    std::size_t summaryKey(std::size_t woodCount) const;

    static QPointF latestPointPosition(const ForestMap& map);
    static RecentStretchBox recentStretchBox(const ForestMap& map, int count);
    // Centres the stretch's box in a band of `size`, 28 points free on each side where the zoom (0.4 … 2.2)
    // allows. A stretch too wide for the band is cut at the sides, but never its anchor: the middle of a
    // huge stretch can lie between far-apart trails, where the band would show bare paper.
    static ForestViewTransform viewTransform(const RecentStretchBox& recent, QSizeF size);
    // With a map, its recent stretch; else the cached stretch, or the band's map's when none is cached.
    ForestViewTransform viewTransform(const ForestMap* map, QSizeF size) const;
    // The plate rectangle a band of `size` shows through the transform.
    static ForestRect shownRect(const QTransform& transform, QSizeF size);

    QSizeF bandSize() const { return bandSize_; }
    // A measured band size: stored, and the shown rectangle handed to the warmer.
    void setBandSize(QSizeF size);
    // Hands the shown plate rectangle to the warmer when it changed; nothing for an empty size.
    void updateViewport(QSizeF size, bool useStoredSize, const ForestMap* map);

    // Rebuilds the map and its recent stretch (off the main thread for a long practice log), then, once
    // it lands, caches them, submits the map to the warmer, updates the viewport and hands `landed` the
    // sessions the band has not shown yet with the growth clock of their run. A short log lands before
    // this returns.
    using Landed = std::function<void(std::vector<HabitSession> unseen, ForestLifecycleClock growth)>;
    void rebuild(Landed landed = {}, bool reduceMotion = false);
    // Whether the practices hold so many sessions that a rebuild assembles the map off the main thread.
    bool holdsLongLog() const;
    // Whether a rebuild has not landed yet.
    bool isBuilding() const { return builder_.isBuilding(); }
    // The band's spoken summary as the last landed rebuild worded it, with the `summaryKey` it was
    // worded for.
    const std::optional<std::pair<std::size_t, QString>>& landedSummary() const { return landedSummary_; }
    // Whether a newly reached overlook is to be announced; stores the current count whenever it changed.
    bool announceOverlooks();

    // Painting: the margin of cells around the view, the plate's raised capacity and the detail level.
    static int cellMargin(ForestMaturity::Pace pace) { return pace == ForestMaturity::Pace::fixed ? 1 : 2; }
    static int raisedCapacity(int capacity, int cellCount);
    // One frame: paper, the plate's composed cells (always in the light palette), grain, and the dark veil.
    // A cell not composed yet is paper for that frame. At rest the frame is the kept still picture;
    // while a growth run is on (`growth` not idle) every frame is painted afresh with its reveals.
    void drawBand(QPainter& painter, QSizeF size, bool darkAppearance, const std::set<std::uint64_t>& todaySessionKeys,
                  const std::optional<ForestClockReading>& growth = std::nullopt);
    // Off screen the painted picture is let go; the next frame paints it again.
    void releasePicture();
    // The still picture is painted on the tile workers: until it lands a frame shows the last picture
    // (or paper), and the main thread only lays it.
    bool isPreparingPicture() const { return paintingFor_.has_value(); }
    // Called on the main thread when a picture has landed, so that the band paints again.
    void setOnPictureReady(std::function<void()> handler) { onPictureReady_ = std::move(handler); }

private:
    HabitStore& store_;
    ForestPlateWarmer warmer_;
    // The band at rest is one still picture: kept until the plate, its composed cells, the framing,
    // the size or today's sessions change.
    struct PictureKey {
        const InkPlate* plate = nullptr;
        std::uint64_t plateEpoch = 0;
        std::uint64_t generation = 0;
        QTransform transform;
        QSizeF size;
        qreal devicePixelRatio = 1;
        std::set<std::uint64_t> todaySessionKeys;
        bool operator==(const PictureKey&) const = default;
    };
    void paintPicture(QSizeF size, qreal devicePixelRatio, const std::set<std::uint64_t>& todaySessionKeys);
    // Hands the painting of the still picture of `key` to the workers.
    void startPicture(const PictureKey& key);
    // Takes in the picture the workers finished, when it is the one asked last.
    void collectPicture();
    // Hands the growth run's pictures, at its framing, to the workers once per run.
    void askGrowthSprites(QSizeF size, qreal devicePixelRatio, const std::set<std::uint64_t>& todaySessionKeys,
                          const ForestClockReading& growth);
    // The plate's operations the band shows at `view`, with their reveals while a run plays.
    ForestRenderer::VisibleOps shownOps(InkPlate& plate, const ForestViewTransform& view, QSizeF size,
                                        const std::optional<ForestClockReading>& growth);
    void paintFrame(QPainter& painter, QSizeF size, const std::set<std::uint64_t>& todaySessionKeys,
                    const std::optional<ForestClockReading>& growth);
    std::optional<PictureKey> pictureKey_;
    QImage picture_;
    // The picture being painted on the workers, and the number of the last one asked.
    std::optional<PictureKey> paintingFor_;
    std::uint64_t picturesAsked_ = 0;
    struct PictureShared;
    std::shared_ptr<PictureShared> pictureShared_;
    std::unique_ptr<QObject> pictureContext_;
    // The growth run whose sprites were asked for, and whether the last frame was one of a run.
    const void* askedForRun_ = nullptr;
    bool grew_ = false;
    ForestSpritesAhead spritesAhead_;
    std::function<void()> onPictureReady_;
    std::optional<ForestMap> cachedMap_;
    std::optional<RecentStretchBox> cachedBox_;
    std::optional<std::pair<std::size_t, QString>> landedSummary_;
    QSizeF bandSize_;
    // Last, so that it goes first: nothing lands on a model half torn down.
    ForestMapBuilder builder_;
};

}  // namespace mirn
