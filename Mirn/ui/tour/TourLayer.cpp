/*
 * Keeps a tour overlay in step with its controller, the reported anchor rectangles, the panel
 * stack and the size of its host. Signals and filtered events lead to refresh(), which works out
 * the hole, starts the fades and decides where the card goes. MotionValue objects carry those
 * changes over time: the dim and the rings ask for a repaint, the card's coordinates go through
 * placeCard(), and the reveal sets an opacity effect. paintEvent() draws from the stored hole,
 * shape and motion values. The static functions at the end hold the geometry and use nothing but
 * their arguments and the class constants.
 */
#include "ui/tour/TourLayer.h"

#include "ui/kit/KeyHandlers.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Tokens.h"
#include "ui/tour/TourCard.h"
#include "ui/tour/TourController.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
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

    dim_ = new MotionValue(0, this);
    ring_ = new MotionValue(0, this);
    leavingRing_ = new MotionValue(0, this);
    cardX_ = new MotionValue(0, this);
    cardY_ = new MotionValue(0, this);
    // The reveal rests at 1, so the card needs no opacity effect until refresh() starts its first
    // fade.
    cardReveal_ = new MotionValue(1, this);
    for (MotionValue* value : {dim_, ring_, leavingRing_})
        connect(value, &MotionValue::valueChanged, this, qOverload<>(&QWidget::update));
    connect(cardX_, &MotionValue::valueChanged, this, &TourLayer::placeCard);
    connect(cardY_, &MotionValue::valueChanged, this, &TourLayer::placeCard);
    connect(cardReveal_, &MotionValue::valueChanged, this, [this](double opacity) {
        if (cardEffect_)
            cardEffect_->setOpacity(opacity);
    });
    connect(cardReveal_, &MotionValue::finished, this, [this] {
        // Shown in full, the card is drawn directly again rather than through an offscreen pass.
        if (cardEffect_)
            card_->setGraphicsEffect(nullptr);
    });
    connect(&tour_, &TourController::changed, this, &TourLayer::refresh);
    connect(&anchors_, &MirnPanelAnchorStore::rectsChanged, this, [this] {
        // The controller must learn this before refresh() runs, because refresh() passes
        // startIsOnScreen() back to it to choose the anchor.
        tour_.setStartIsOnScreen(!anchors_.rects().value(MirnPanelAnchor{QStringLiteral("tourStart")}).isEmpty());
        refresh();
    });
    connect(&panels_, &PanelPresenter::stackChanged, this, &TourLayer::refresh);
    // Esc ends the tour wherever the focus is, once any panel over it has taken its own Esc.
    onEscapeKey(this, [this] {
        if (!tour_.stop())
            return false;
        tour_.finish();
        return true;
    });
    // Picks up a tour that is already running at construction, for which no signal may follow.
    refresh();
}

// Watches without consuming: the base class returns false, so the host and the card still get
// their events.
bool TourLayer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == card_ && event->type() == QEvent::Resize && !refreshing_) {
        // A new size report places the card again.
        refresh();
    } else if (watched == host_) {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Move) {
            setGeometry(host_->rect());
            // A move matters as well as a resize, since both the hole's offset and the card's
            // position are worked out from where the host lies.
            refresh();
        } else if (event->type() == QEvent::ZOrderChange && card_ && card_->isVisible()) {
            // Raising the host puts it above its sibling, the card, so the card has to go back on
            // top.
            card_->raise();
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Shows the host while a stop is active or the dim is still fading out, and acts just on a change
// between the two states.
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
        // Forgets the finished tour, so that the next one fades its card in again and leaves no
        // ring behind from the old anchor.
        hasMeasuredCard_ = false;
        shownAnchor_.reset();
        leavingHole_.reset();
        ringWasShown_ = false;
        leavingRing_->setValue(0);
    }
}

// One timing shared by the leaving ring, the arriving ring and the gliding card, so that the three
// end together.
Animation TourLayer::anchorAnimation()
{
    return Animation::timed(TimedCurve::Ease::easeOut, 0.12);
}

// Brings the whole overlay up to date in a fixed order: visibility, dim, hole and ring, then the
// card, whose place depends on the new hole. Calling it again with nothing changed starts no new
// fade.
void TourLayer::refresh()
{
    if (!host_ || refreshing_)
        return;
    // Updating the card below can resize it, and the event filter would then come back here. The
    // flag drops such nested calls, so a new early return further down would have to clear it.
    refreshing_ = true;
    showOrHide();
    const bool reduced = MirnMotion::reduceMotion();
    // The dim comes up with the tour and goes with it, over 0.4 s each way.
    const double dimTarget = tour_.stop() ? 1.0 : 0.0;
    // Compares with the target, not the current value; otherwise each refresh during the fade
    // would start it over.
    if (dim_->target() != dimTarget) {
        if (reduced)
            dim_->setValue(dimTarget);
        else
            dim_->animateTo(dimTarget, Animation::timed(TimedCurve::Ease::easeInOut, 0.4));
    }

    const std::optional<QString> anchor = tour_.anchorID(tour_.startIsOnScreen());
    const QPointF origin = host_->window() ? QPointF(host_->mapTo(host_->window(), QPoint(0, 0))) : QPointF();
    // The old hole and shape are kept before being overwritten, because the leaving ring is drawn
    // from them.
    const std::optional<QRectF> oldHole = hole_;
    const TourRingShape oldShape = shape_;
    hole_ = holeRect(anchor, anchors_.rects(), origin);
    shape_ = shapeFor(anchor);
    // Gaining or losing an anchor counts as a change too. A hole that moves under the same anchor
    // does not, so the ring follows it without a fade.
    const bool anchorChanged = anchor != shownAnchor_;
    shownAnchor_ = anchor;
    const bool ringShown = hole_ && tour_.stop() && tour_.dimHasSettled();
    if (anchorChanged && !reduced) {
        // A new anchor: the hole jumps, the old ring fades where it was and the new one fades in.
        if (ringWasShown_ && oldHole) {
            leavingHole_ = oldHole;
            leavingShape_ = oldShape;
            // Starts from the strength the ring has now, before ring_ is reset below: a ring
            // caught at 0.6 of its fade in leaves from 0.6 instead of flashing to full.
            leavingRing_->setValue(ring_->value());
            leavingRing_->animateTo(0, anchorAnimation());
        }
        ring_->setValue(0);
        ring_->animateTo(1, anchorAnimation());
    } else if (reduced || !ring_->isAnimating()) {
        ring_->setValue(1);
    }
    if (reduced)
        leavingRing_->setValue(0);
    ringWasShown_ = ringShown;

    const bool cardShown = tour_.stop() && tour_.dimHasSettled();
    if (cardShown) {
        // The content goes in first, since the placement below reads the card's size.
        card_->update(tour_.stop(), tour_.callout(), MirnPanelSurface::app, tour_.stop() == TourStop::addLine,
                      tour_.isConfirmingSkip());
        const bool firstShowing = !hasMeasuredCard_;
        hasMeasuredCard_ = true;
        const std::optional<QRectF> zone = panelZone(panels_.frontmost(), anchors_.rects(), height());
        const QRectF mark = anchors_.rects().value(MirnPanelAnchor{QString::fromLatin1(kKeepClearAnchor)});
        // Moves the mark from window to layer coordinates, as holeRect() does for the hole. An
        // anchor that is not reported gives an empty rectangle and so no mark to avoid.
        const std::optional<QRectF> clear = mark.isEmpty() ? std::nullopt : std::optional<QRectF>(mark.translated(-origin));
        const QPointF at = keepingClear(cardOrigin(tour_.stop(), hole_, size(), card_->size(), zone), card_->size(), clear,
                                        hole_, size());
        // The card jumps on its first placement, under reduced motion, or when the anchor stays
        // and no glide is running, as after a resize. A refresh during a glide retargets the glide
        // instead of cutting it short.
        if (!cardPlaced_ || reduced || (!anchorChanged && !isCardGliding())) {
            cardX_->setValue(at.x());
            cardY_->setValue(at.y());
        } else {
            // With a new anchor the card glides to its new place.
            cardX_->animateTo(at.x(), anchorAnimation());
            cardY_->animateTo(at.y(), anchorAnimation());
        }
        cardPlaced_ = true;
        // Needed even after the values were set: on a first placement their signals came while
        // cardPlaced_ was still false, and a moved host may leave both values unchanged.
        placeCard();
        if (firstShowing && !reduced) {
            // The card's first showing fades it in.
            cardEffect_ = new QGraphicsOpacityEffect(card_);
            cardEffect_->setOpacity(0);
            card_->setGraphicsEffect(cardEffect_);
            cardReveal_->setValue(0);
            cardReveal_->animateTo(1, Animation::timed(TimedCurve::Ease::easeOut, 0.22));
        }
        card_->show();
        card_->raise();
    } else {
        card_->hide();
        // Makes the next showing jump to its place rather than glide in from the old one.
        cardPlaced_ = false;
    }
    refreshing_ = false;
    update();
}

// Runs on each step of a glide as well as from refresh(), and does nothing while the card has no
// valid place.
void TourLayer::placeCard()
{
    // The host fills its parent, so the layer's coordinates are the card's parent's.
    if (host_ && cardPlaced_)
        card_->move((QPointF(cardX_->value(), cardY_->value()) + QPointF(host_->pos())).toPoint());
}

double TourLayer::dimOpacity() const
{
    return dim_->value();
}

double TourLayer::ringOpacity() const
{
    return ring_->value();
}

double TourLayer::leavingRingOpacity() const
{
    return leavingRing_->value();
}

double TourLayer::cardOpacity() const
{
    return cardEffect_ ? cardEffect_->opacity() : 1.0;
}

bool TourLayer::isCardGliding() const
{
    // Either axis is enough, as a glide may run along just one of them.
    return cardX_->isAnimating() || cardY_->isAnimating();
}

void TourLayer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool running = tour_.stop().has_value();
    if (!running && !tour_.isFadingOut())
        return;
    // The dim comes up with the tour and stays while it fades out.
    painter.save();
    painter.setOpacity(dim_->value());
    // Once the tour has no stop, the hole is dropped and the dim fades out as one unbroken sheet.
    painter.fillPath(dimPath(rect(), running ? hole_ : std::nullopt, shape_), MirnPalette::tourScrim.in(this));
    painter.restore();
    QPen pen(MirnPalette::gold.in(this), 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    if (leavingHole_ && leavingRing_->value() > 0) {
        painter.setOpacity(leavingRing_->value());
        painter.drawPath(ringPath(*leavingHole_, leavingShape_));
    }
    // Drawn after the leaving ring, so the new ring lies on top where the two cross.
    if (hole_ && running && tour_.dimHasSettled()) {
        painter.setOpacity(std::clamp(ring_->value(), 0.0, 1.0));
        painter.drawPath(ringPath(*hole_, shape_));
    }
}

// ---- Geometry

TourRingShape TourLayer::shapeFor(const std::optional<QString>& anchor)
{
    // No anchor compares unequal to the name and gives the rounded shape.
    return anchor == QStringLiteral("tourStart") ? TourRingShape::capsule : TourRingShape::rounded;
}

// Turns a window rectangle into layer coordinates: a left edge of 300 with the layer at 40 becomes
// 260. No result means a dim without a hole and a card in the corner.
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
    // The zone is the anchor's width plus kZoneWidth to its left, down to the container's bottom.
    // An anchor at (900, 50), 30 wide, in a height of 800 gives left 560, width 370 and height
    // 750.
    return QRectF(r.left() - kZoneWidth, r.top(), r.width() + kZoneWidth, std::max(containerHeight - r.top(), 0.0));
}

// Starts from the bottom right corner, moves to the hole if there is one, then steps away from the
// panel zone. For a 320 by 200 card in 1200 by 800 the corner is (856, 576), which also caps the
// place beside the hole.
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
        // Below the hole if the card and its margin fit, else above it. With that card, a hole
        // ending at 140 gives 140 + 6 + 16 = 162; one from 660 to 700 would need 946, so the card
        // goes to 660 - 22 - 200 = 438.
        const qreal y = below + h + kMargin <= H ? below : std::max(r.top() - kGrowth - kGap - h, kMargin);
        origin = QPointF(std::min(corner.x(), x), std::min(corner.y(), y));
    }
    if (zone && !zone->isEmpty() && QRectF(origin, card).intersects(*zone)) {
        const QRectF& z = *zone;
        const qreal left = z.left() - kGap - w;
        const qreal right = z.right() + kGap;
        // Left of the zone is tried first, then right, then below, and the top left corner is the
        // last resort. A zone starting at 560 puts a card 320 wide at 560 - 16 - 320 = 224.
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

QPointF TourLayer::keepingClear(QPointF origin, QSizeF card, const std::optional<QRectF>& clear,
                                const std::optional<QRectF>& hole, QSizeF container)
{
    if (!clear || !QRectF(origin, card).intersects(*clear))
        return origin;
    const qreal W = container.width(), H = container.height(), w = card.width(), h = card.height();
    // A place counts if it keeps the margin on all four sides and touches neither the mark nor the
    // hole grown to its ring.
    const auto fits = [&](QPointF at) {
        const QRectF placed(at, card);
        return at.x() >= kMargin && at.y() >= kMargin && placed.right() <= W - kMargin && placed.bottom() <= H - kMargin
               && !placed.intersects(*clear) && !(hole && placed.intersects(hole->adjusted(-kGrowth, -kGrowth, kGrowth, kGrowth)));
    };
    // Beside the mark at the same height, then under it, then over it.
    for (const QPointF at : {QPointF(clear->right() + kGap, origin.y()), QPointF(clear->left() - kGap - w, origin.y()),
                             QPointF(origin.x(), clear->bottom() + kGap), QPointF(origin.x(), clear->top() - kGap - h)}) {
        if (fits(at))
            return at;
    }
    return origin;
}

QPainterPath TourLayer::ringPath(const QRectF& hole, TourRingShape shape)
{
    const QRectF grown = hole.adjusted(-kGrowth, -kGrowth, kGrowth, kGrowth);
    QPainterPath path;
    // A capsule's radius is half the shorter grown side: a hole of 120 by 28 grows to 132 by 40
    // and gets 20.
    const qreal radius = shape == TourRingShape::capsule ? std::min(grown.width(), grown.height()) / 2 : 8;
    path.addRoundedRect(grown, radius, radius);
    return path;
}

QPainterPath TourLayer::dimPath(const QRectF& all, const std::optional<QRectF>& hole, TourRingShape shape)
{
    QPainterPath path;
    // Under the odd-even rule a point inside both outlines is left unfilled, which cuts the hole
    // out of the dim.
    path.setFillRule(Qt::OddEvenFill);
    path.addRect(all);
    if (hole && !hole->isEmpty())
        path.addPath(ringPath(*hole, shape));
    return path;
}

}  // namespace mirn
