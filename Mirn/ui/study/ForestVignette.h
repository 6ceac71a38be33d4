#pragma once

#include "forest/ForestBodyMemo.h"
#include "forest/ForestLifecycleRunner.h"
#include "platform/Calendar.h"
#include "ui/study/ForestVignetteModel.h"

#include <QDate>
#include <QString>
#include <QTimer>
#include <QUuid>
#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

class QLabel;
class QPushButton;

namespace mirn {

class HabitStore;
class MotionValue;
class PanelPresenter;

namespace platform {
class Clock;
}

// The forest band of the Study screen: a 288-point window on the plate of the person's forest, framed
// on the most recent growth; a click opens the full forest map. Under it, the quiet line that
// announces a newly reached overlook and the line that offers to name a practice's wood. It rebuilds
// its forest when it comes on screen and whenever the practices or the wood names change.
class ForestVignette final : public QWidget {
    Q_OBJECT
public:
    struct Services {
        HabitStore& store;
        PanelPresenter& panels;
        platform::Clock& clock;
        std::function<platform::Calendar()> calendar;
    };
    using RecentStretchBox = mirn::RecentStretchBox;

    static constexpr int kBandHeight = 288;
    static constexpr int kNamingPanelWidth = 380;
    static constexpr int kWarmingRepaintMs = 120;
    static constexpr int kGrowthFrameMs = 17;
    static constexpr double kQuietLineDelay = 2.5;
    static constexpr double kQuietLineEntrance = 1.0;
    static constexpr double kQuietLineLifetime = 14.0;
    static constexpr double kQuietLineExit = 1.5;
    static QString quietLineText() { return QStringLiteral("from here, you can see further"); }

    explicit ForestVignette(Services services, QWidget* parent = nullptr);
    ~ForestVignette() override;

    ForestVignetteModel& model() { return model_; }
    // The band's growth clock: plays the sessions logged since the band last showed them.
    const ForestLifecycleRunner& inkFlow() const { return inkFlow_; }
    // Whether the band is being redrawn every frame: only while a growth run plays with its plate.
    bool isAnimatingGrowth() const { return growthFrames_.isActive(); }
    QWidget* band() const { return band_; }
    bool hovering() const { return hovering_; }
    // The expand glyph's and the "Walk in →" hint's opacity as the hover animation has them now.
    double glyphOpacity() const;
    double hintOpacity() const;
    const std::optional<QString>& quietLine() const { return quietLine_; }
    const std::optional<QUuid>& namingHabitID() const { return namingHabitID_; }
    const std::optional<QUuid>& namingPanelID() const { return namingPanelID_; }
    // The practice whose wood is being named; an id opens the naming panel, none closes it.
    void setNamingHabitID(std::optional<QUuid> id);
    // The click on the band: shows the full forest map.
    void openForest();

    // The band's painter, for the band widget and for measuring it.
    void paintBand(QPainter& painter, QSizeF size);
    void setHovering(bool hovering);
    void bandResized(QSizeF size);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void rebuildMap();
    // The rebuilt map has landed: lines, summary, the band, and the growth of `sessions`.
    void mapLanded(std::vector<HabitSession> sessions, ForestLifecycleClock growth);
    void storeChanged();
    void warmerChanged();
    void plateEpochChanged();
    // Plays the growth of the sessions the band has not shown yet; the runner marks them seen on
    // the band once the run has played to its end.
    void startGrowthRun(std::vector<HabitSession> sessions, ForestLifecycleClock growth);
    // Abandons a run without marking anything seen: the same sessions grow next time.
    void cancelGrowthRun();
    void growthClockChanged();
    void updateAccessibleSummary();
    void announceOverlooks();
    void showQuietLine(const QString& text);
    void fadeQuietLine();
    void namingHabitChanged(const std::optional<QUuid>& id);
    void namingPanelClosed();
    QWidget* makeNamingSheet(const QUuid& habitID);
    void disappear();
    void updateLines();
    const std::set<std::uint64_t>& todaySessionKeys();

    Services services_;
    ForestVignetteModel model_;
    ForestLifecycleRunner inkFlow_;
    ForestBodyMemo memo_;
    // Repaints the band during a growth run, never more often than 60 times a second.
    QTimer growthFrames_;
    QWidget* band_ = nullptr;
    QLabel* quietLineLabel_ = nullptr;
    QPushButton* namingLine_ = nullptr;
    MotionValue* hover_ = nullptr;
    // While the warmer composes cells step by step the band redraws a few times a second, not per step.
    QTimer warmingRepaint_;
    bool hovering_ = false;
    bool onScreen_ = false;
    bool checkQueued_ = false;
    bool rebuildQueued_ = false;
    std::optional<std::size_t> lastSignature_;
    std::uint64_t lastPlateEpoch_ = 0;
    std::optional<QString> quietLine_;
    std::optional<QUuid> namingHabitID_;
    std::optional<QUuid> namingPanelID_;
    quint64 quietLineTimer_ = 0;
    quint64 quietLineEntranceTimer_ = 0;
    // Today's session keys, kept while the map and the day stay the same.
    std::set<std::uint64_t> todayKeys_;
    int refreshCount_ = 0;
    std::optional<std::pair<int, QDate>> todayKeysFor_;
};

}  // namespace mirn
