#include "ui/tour/TourLayer.h"

#include "ui/kit/Motion.h"
#include "ui/kit/Tokens.h"
#include "ui/tour/TourCard.h"
#include "ui/tour/TourController.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>

namespace mirn {

TourLayer::TourLayer(TourController& tour, MirnPanelAnchorStore& anchors, PanelPresenter& panels, QWidget* host)
    : QWidget(host), tour_(tour), anchors_(anchors), panels_(panels), host_(host)
{
    setObjectName(QStringLiteral("tourOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(host->rect());
    host->installEventFilter(this);
    // The card lives beside the host, over it, so that only the card takes clicks.
    TourCard::Actions actions;
    actions.onExample = [this] { tour_.takeExample(); };
    actions.onSkip = [this] { tour_.askSkip(); };
    actions.onConfirmSkip = [this] { tour_.finish(); };
    actions.onKeepGoing = [this] { tour_.keepGoing(); };
    actions.onBack = [this] { tour_.goBack(); };
    actions.onAdvance = [this] { tour_.advance(); };
    card_ = new TourCard(std::move(actions), host->parentWidget() ? host->parentWidget() : host);
    card_->hide();
    card_->installEventFilter(this);

    connect(&tour_, &TourController::changed, this, &TourLayer::refresh);
    connect(&anchors_, &MirnPanelAnchorStore::rectsChanged, this, [this] {
        tour_.setStartIsOnScreen(!anchors_.rects().value(MirnPanelAnchor{QStringLiteral("tourStart")}).isEmpty());
        refresh();
    });
    connect(&panels_, &PanelPresenter::stackChanged, this, &TourLayer::refresh);
    refresh();
}

bool TourLayer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == card_ && event->type() == QEvent::Resize && !refreshing_) {
        // A new size report places the card again.
        refresh();
    } else if (watched == host_) {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Move) {
            setGeometry(host_->rect());
            refresh();
        } else if (event->type() == QEvent::ZOrderChange && card_ && card_->isVisible()) {
            card_->raise();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TourLayer::showOrHide()
{
    const bool wanted = tour_.stop() || tour_.isFadingOut();
    if (wanted == shown_)
        return;
    shown_ = wanted;
    host_->setVisible(wanted);
    if (wanted) {
        host_->raise();
        show();
    } else {
        hasMeasuredCard_ = false;
    }
}

void TourLayer::refresh()
{
    if (!host_ || refreshing_)
        return;
    refreshing_ = true;
    showOrHide();
    const std::optional<QString> anchor = tour_.anchorID(tour_.startIsOnScreen());
    const QPointF origin = host_->window() ? QPointF(host_->mapTo(host_->window(), QPoint(0, 0))) : QPointF();
    hole_ = holeRect(anchor, anchors_.rects(), origin);
    shape_ = shapeFor(anchor);

    const bool cardShown = tour_.stop() && tour_.dimHasSettled();
    if (cardShown) {
        card_->update(tour_.stop(), tour_.callout(), MirnPanelSurface::app, tour_.stop() == TourStop::addLine,
                      tour_.isConfirmingSkip());
        hasMeasuredCard_ = true;
        const std::optional<QRectF> zone = panelZone(panels_.frontmost(), anchors_.rects(), height());
        const QPointF at = cardOrigin(tour_.stop(), hole_, size(), card_->size(), zone);
        // The host fills its parent, so the layer's coordinates are the card's parent's.
        card_->move((at + QPointF(host_->pos())).toPoint());
        card_->show();
        card_->raise();
    } else {
        card_->hide();
    }
    refreshing_ = false;
    update();
}

void TourLayer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool running = tour_.stop().has_value();
    if (!running && !tour_.isFadingOut())
        return;
    // The dim comes up with the tour and stays while it fades out.
    painter.fillPath(dimPath(rect(), running ? hole_ : std::nullopt, shape_),
                     MirnPalette::tourScrim.in(this));
    if (hole_ && running && tour_.dimHasSettled()) {
        QPen pen(MirnPalette::gold.in(this), 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.drawPath(ringPath(*hole_, shape_));
    }
}

// ---- Geometry

TourRingShape TourLayer::shapeFor(const std::optional<QString>& anchor)
{
    return anchor == QStringLiteral("tourStart") ? TourRingShape::capsule : TourRingShape::rounded;
}

std::optional<QRectF> TourLayer::holeRect(const std::optional<QString>& anchor, const QHash<MirnPanelAnchor, QRectF>& rects,
                                          QPointF layerOrigin)
{
    if (!anchor)
        return std::nullopt;
    const auto found = rects.constFind(MirnPanelAnchor{*anchor});
    if (found == rects.constEnd() || found->isEmpty())
        return std::nullopt;
    return found->translated(-layerOrigin);
}

std::optional<QRectF> TourLayer::panelZone(const PanelPresenter::Panel* frontmost, const QHash<MirnPanelAnchor, QRectF>& rects,
                                           qreal containerHeight)
{
    if (!frontmost || frontmost->placement.kind != MirnPanelPlacement::Kind::anchored)
        return std::nullopt;
    const QRectF r = rects.value(frontmost->placement.anchor);
    if (r.isEmpty())
        return std::nullopt;
    return QRectF(r.left() - kZoneWidth, r.top(), r.width() + kZoneWidth, std::max(containerHeight - r.top(), 0.0));
}

QPointF TourLayer::cardOrigin(std::optional<TourStop> stop, const std::optional<QRectF>& hole, QSizeF container, QSizeF card,
                              const std::optional<QRectF>& zone)
{
    const qreal W = container.width(), H = container.height(), w = card.width(), h = card.height();
    const qreal extra = (stop == TourStop::addLine || stop == TourStop::chips) ? kChipsDrop : 0;
    const QPointF corner(std::max(W - w - kMargin, kMargin), std::max(H - h - kMargin, kMargin));
    QPointF origin = corner;
    if (hole && !hole->isEmpty()) {
        const QRectF& r = *hole;
        const qreal x = r.left() >= kMargin ? r.left() : kMargin;
        const qreal below = r.bottom() + kGrowth + kGap + extra;
        const qreal y = below + h + kMargin <= H ? below : std::max(r.top() - kGrowth - kGap - h, kMargin);
        origin = QPointF(std::min(corner.x(), x), std::min(corner.y(), y));
    }
    if (zone && !zone->isEmpty() && QRectF(origin, card).intersects(*zone)) {
        const QRectF& z = *zone;
        const qreal left = z.left() - kGap - w;
        const qreal right = z.right() + kGap;
        if (left >= kMargin)
            return {left, origin.y()};
        if (W >= right + w + kMargin)
            return {right, origin.y()};
        if (H >= z.bottom() + kGap + h + kMargin)
            return {origin.x(), z.bottom() + kGap};
        return {kMargin, kMargin};
    }
    return origin;
}

QPainterPath TourLayer::ringPath(const QRectF& hole, TourRingShape shape)
{
    const QRectF grown = hole.adjusted(-kGrowth, -kGrowth, kGrowth, kGrowth);
    QPainterPath path;
    const qreal radius = shape == TourRingShape::capsule ? std::min(grown.width(), grown.height()) / 2 : 8;
    path.addRoundedRect(grown, radius, radius);
    return path;
}

QPainterPath TourLayer::dimPath(const QRectF& all, const std::optional<QRectF>& hole, TourRingShape shape)
{
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addRect(all);
    if (hole && !hole->isEmpty())
        path.addPath(ringPath(*hole, shape));
    return path;
}

}  // namespace mirn
