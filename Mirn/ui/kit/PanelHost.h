#pragma once

#include "ui/kit/PanelPresenter.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class QScrollArea;

namespace mirn {

class MotionValue;
class MirnPanelLayer;

// Draws the panels of a presenter over the window's content: one layer per panel, the frontmost
// taking every click (a click outside its panel closes it politely), Escape closing the frontmost
// panel. It follows its parent's size and stays above the parent's other children. While no panel
// is open or departing, clicks pass through it.
class MirnPanelHost final : public QWidget {
    Q_OBJECT
public:
    MirnPanelHost(PanelPresenter& presenter, MirnPanelAnchorStore& anchors, QWidget* parent);
    ~MirnPanelHost() override;

    // Called for each Escape press: closes the frontmost panel politely and consumes the press (also
    // when the panel declines); with no panel the press goes on.
    bool handleEscape();

    // Layers on screen, departing ones included, bottom first.
    std::vector<MirnPanelLayer*> layers() const;
    MirnPanelLayer* layerFor(const QUuid& id) const;
    // The host's top-left corner in the window (the root panel space).
    QPointF hostOrigin() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void sync();
    void updateHitTesting();

    PanelPresenter& presenter_;
    MirnPanelAnchorStore& anchors_;
    std::vector<QPointer<MirnPanelLayer>> layers_;
};

// One panel on screen: a clear backdrop over the whole host, and the panel card placed beside its
// anchor (or centred, or filling the host when morphing), scrolling when taller than the window
// allows. It arrives and departs with its animations and stays alive until its departure ends.
class MirnPanelLayer final : public QWidget {
    Q_OBJECT
public:
    MirnPanelLayer(PanelPresenter::Panel panel, PanelPresenter& presenter, MirnPanelAnchorStore& anchors,
                   MirnPanelHost* host);
    ~MirnPanelLayer() override;

    const PanelPresenter::Panel& panel() const { return panel_; }
    QWidget* content() const { return content_; }
    // The panel's frame in the host (for a morphing panel the whole host).
    QRectF panelFrame() const { return frame_; }
    bool isScrolling() const { return scroll_ != nullptr; }
    bool isDeparting() const { return departing_; }
    bool isFrontmost() const { return frontmost_; }
    double opacity() const;
    double scale() const;
    qreal contentHeight() const { return contentHeight_; }
    // The anchor frame in host coordinates, when the store has a non-empty one.
    std::optional<QRectF> anchorRect() const;
    MirnPanelDismissAction dismissAction() const;

    void setFrontmost(bool frontmost);
    // The panel has left the stack: play the departure, then go.
    void depart();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isMorphing() const;
    std::optional<QRectF> effectiveAnchor() const;
    void measure();
    void relayout();
    void takeSnapshot();
    void setAnimating(bool animating);
    void finishDeparture();
    QPointF transformOrigin() const;

    PanelPresenter::Panel panel_;
    PanelPresenter& presenter_;
    QPointer<PanelPresenter> presenterGuard_;
    MirnPanelAnchorStore& anchors_;
    MirnPanelHost* host_;
    QWidget* card_ = nullptr;
    QWidget* content_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    MotionValue* opacity_ = nullptr;
    MotionValue* scale_ = nullptr;
    QPixmap snapshot_;
    QRectF frame_;
    qreal contentHeight_ = 0;
    std::optional<QRectF> lastAnchorRect_;
    bool frontmost_ = false;
    bool departing_ = false;
    bool animating_ = false;
    bool counted_ = false;
};

}  // namespace mirn
