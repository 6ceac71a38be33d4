#pragma once

#include "ui/kit/Motion.h"
#include "ui/kit/PanelPresenter.h"
#include "ui/tour/TourCallout.h"

#include <QHash>
#include <QPainterPath>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <optional>

class QGraphicsOpacityEffect;

namespace mirn {

class TourCard;
class TourController;

enum class TourRingShape { capsule, rounded };

// The tour drawn over the live window: a dim with a clear hole around the lit control, a gold ring on
// the hole's edge and the card beside it. The dim and the ring take no clicks; the card is a sibling
// of the layer's host kept just above it, so it is the only part that takes them.
class TourLayer final : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kGrowth = 6;
    static constexpr qreal kMargin = 24;
    static constexpr qreal kGap = 16;
    static constexpr qreal kChipsDrop = 72;
    static constexpr qreal kZoneWidth = 340;
    // A mark the card must not cover (the empty Tasks page's emblem and line).
    static constexpr const char* kKeepClearAnchor = "tasksNothingOpen";

    // Mounts itself into `host` (the window's tour layer, which lies over the whole content).
    TourLayer(TourController& tour, MirnPanelAnchorStore& anchors, PanelPresenter& panels, QWidget* host);

    TourCard* card() const { return card_; }
    std::optional<QRectF> hole() const { return hole_; }
    TourRingShape ringShape() const { return shape_; }
    bool hasMeasuredCard() const { return hasMeasuredCard_; }
    // The motion of the overlay: the dim's opacity, the ring's (and the ring that leaves with an old
    // anchor), the card's reveal, and whether the card is gliding to a new place.
    double dimOpacity() const;
    double ringOpacity() const;
    double leavingRingOpacity() const;
    double cardOpacity() const;
    bool isCardGliding() const;

    // ---- The geometry, as plain functions of their inputs
    static TourRingShape shapeFor(const std::optional<QString>& anchor);
    static std::optional<QRectF> holeRect(const std::optional<QString>& anchor, const QHash<MirnPanelAnchor, QRectF>& rects,
                                          QPointF layerOrigin);
    static std::optional<QRectF> panelZone(const PanelPresenter::Panel* frontmost, const QHash<MirnPanelAnchor, QRectF>& rects,
                                           qreal containerHeight);
    static QPointF cardOrigin(std::optional<TourStop> stop, const std::optional<QRectF>& hole, QSizeF container, QSizeF card,
                              const std::optional<QRectF>& zone);
    // The card's origin moved off `clear` (beside it, else under or over it) where the window has room
    // and the lit hole stays uncovered; unchanged when it does not cover `clear` or nothing fits.
    static QPointF keepingClear(QPointF origin, QSizeF card, const std::optional<QRectF>& clear,
                                const std::optional<QRectF>& hole, QSizeF container);
    // The outline of the dim: the whole rectangle and, when a hole exists, the grown hole's shape.
    static QPainterPath dimPath(const QRectF& all, const std::optional<QRectF>& hole, TourRingShape shape);
    static QPainterPath ringPath(const QRectF& hole, TourRingShape shape);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void showOrHide();
    void placeCard();
    static Animation anchorAnimation();

    TourController& tour_;
    MirnPanelAnchorStore& anchors_;
    PanelPresenter& panels_;
    QPointer<QWidget> host_;
    TourCard* card_ = nullptr;
    std::optional<QRectF> hole_;
    TourRingShape shape_ = TourRingShape::rounded;
    bool hasMeasuredCard_ = false;
    bool shown_ = false;
    bool refreshing_ = false;
    // The anchor the hole and the ring were last drawn for; a new one cross-fades the ring and glides
    // the card.
    std::optional<QString> shownAnchor_;
    std::optional<QRectF> leavingHole_;
    TourRingShape leavingShape_ = TourRingShape::rounded;
    bool ringWasShown_ = false;
    MotionValue* dim_ = nullptr;
    MotionValue* ring_ = nullptr;
    MotionValue* leavingRing_ = nullptr;
    MotionValue* cardX_ = nullptr;
    MotionValue* cardY_ = nullptr;
    MotionValue* cardReveal_ = nullptr;
    QPointer<QGraphicsOpacityEffect> cardEffect_;
    bool cardPlaced_ = false;
};

}  // namespace mirn
