#pragma once

#include "forest/ForestBodyMemo.h"
#include "forest/ForestLandmark.h"
#include "forest/ForestLifecycleRunner.h"
#include "forest/ForestMapCamera.h"
#include "forest/ForestMapFrame.h"
#include "forest/ForestMapKeys.h"
#include "forest/ForestMapModel.h"
#include "forest/ForestPathWalk.h"
#include "forest/ForestPlateWarmer.h"
#include "model/Habit.h"
#include "platform/Calendar.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;

namespace mirn {

class ForestLandmarkCard;
class ForestPathHint;
class HabitStore;

// The full-window map of the practice forest: pan with a drag (and throw it), zoom with the wheel or
// a pinch between 0.3 and 4, move with W A S D or the up and down arrows, walk a practice's path with
// the left and right arrows after clicking one of its nodes, and read a landmark's card on hover or
// click. The camera moves on the shared frame clock only while something moves; a still map runs no
// timer. Keys and the wheel are taken application-wide while the map is shown.
class ForestMapView final : public QWidget {
    Q_OBJECT
public:
    // `calendar` gives the app's calendar, by which today's growth and the season are told (the
    // system's when none is given).
    ForestMapView(HabitStore& store, platform::Clock& clock, std::function<void()> onClose, QWidget* parent = nullptr,
                  std::function<platform::Calendar()> calendar = {});
    ~ForestMapView() override;

    const ForestMapCamera& camera() const { return camera_; }
    const ForestPathWalk& pathWalk() const { return walk_; }
    const ForestMapModel& model() const { return model_; }
    const std::optional<ForestLandmark>& hovered() const { return hovered_; }
    const std::optional<ForestLandmark>& pinned() const { return pinned_; }
    // The landmark whose card shows: the pinned one, else the hovered one.
    std::optional<ForestLandmark> shownLandmark() const { return pinned_ ? pinned_ : hovered_; }
    ForestPlateWarmer& warmer() { return warmer_; }
    // The keys of the sessions logged today by the app's clock and calendar, drawn bolder.
    const std::set<std::uint64_t>& todaysGrowth();
    // The season's day of the year by the app's clock and calendar.
    int seasonDay() const;
    // The growth of the sessions the map has not shown yet, played when it opens.
    const ForestLifecycleRunner& inkFlow() const { return inkFlow_; }
    // Whether the map is subscribed to the frame clock (moving or warming).
    bool isTicking() const { return ticking_; }
    // Whether the last paint showed every tile in view, none still stood in for.
    bool showsEveryTile() const { return frame_.lastPlaceholders() == 0; }
    // Whether tiles of the view or around it are still being made off the main thread.
    bool isMakingTiles() const { return frame_.isMakingTiles(); }
    QAbstractButton* closeButton() const { return close_; }
    QAbstractButton* redrawButton() const { return redraw_; }
    ForestLandmarkCard* landmarkCard() const { return card_; }
    ForestPathHint* pathHint() const { return hint_; }

    // The control's action: `onClose` when given, else hides the map.
    void close();
    // Replays every session of every practice from bare paper.
    void redrawWholeForest();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void handleAppear();
    void handleDisappear();
    void rebuildMap();
    // The rebuilt map has landed: the camera's bounds, the controls, the warmer and the growth follow it.
    void mapLanded(std::vector<HabitSession> unseen, ForestLifecycleClock growth);
    void warmViewport();
    void practicesChanged();
    void plateEpochChanged();
    // Where the growth runner joins: until it does, the plate is shown as it stands and nothing is
    // marked as seen.
    void startGrowth(const std::vector<HabitSession>& sessions);
    void handleKey(ForestMapKeys::Action action, bool down);
    void handleWheel(QWheelEvent* event);
    void hoverAt(std::optional<QPointF> point);
    bool focusNearestNode(QPointF viewPoint);
    void walkPath(int step);
    void releasePath();
    void recentre();
    void onFrame();
    void updateTicking();
    bool growthPlaying() const;
    void updateOverlays();
    void layoutControls();

    HabitStore& store_;
    std::function<void()> onClose_;
    std::function<platform::Calendar()> calendar_;
    ForestBodyMemo memo_;
    ForestMapModel model_;
    ForestMapCamera camera_;
    ForestPathWalk walk_;
    ForestPlateWarmer warmer_;
    platform::Clock& clock_;
    ForestLifecycleRunner inkFlow_;
    ForestMapFrame frame_;
    std::optional<ForestLandmark> hovered_;
    std::optional<ForestLandmark> pinned_;
    std::optional<QPointF> hoverPoint_;
    std::optional<QPointF> pressPoint_;
    double magnification_ = 1.0;
    bool appeared_ = false;
    bool filtering_ = false;
    bool ticking_ = false;
    std::uint64_t seenEpoch_ = 0;
    std::uint64_t seenGeneration_ = 0;
    ForestLandmarkCard* card_ = nullptr;
    ForestPathHint* hint_ = nullptr;
    QAbstractButton* redraw_ = nullptr;
    QAbstractButton* close_ = nullptr;
};

}  // namespace mirn
