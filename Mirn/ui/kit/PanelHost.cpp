/*
 * Keeps one overlay layer for each panel on a presenter's stack and takes it from arrival to
 * departure. The presenter's signals drive the host: sync() compares the stack with the layers,
 * adds or retires them, and marks the front one. A layer builds the panel's content, measures it,
 * places its card and then animates in; relayout() runs again when the anchor, the host's size or
 * the content's height changes. While opacity and scale animate, a graphics effect draws the card;
 * at rest the layer paints the chrome. A departing layer is off the stack but stays counted in the
 * presenter until it is deleted.
 */
#include "ui/kit/PanelHost.h"

#include "ui/kit/KeyHandlers.h"
#include "ui/kit/Motion.h"
#include "ui/kit/PanelPlacement.h"
#include "ui/kit/SurfaceStyles.h"
#include "ui/kit/Tokens.h"

#include <QEvent>
#include <QGraphicsEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace mirn {

namespace {

// Where an anchored arrival starts and an anchored departure ends, as a factor around
// transformOrigin(): a card 340 wide comes in from about 325 and goes out at about 328.
constexpr double kArrivalScale = 0.955;
constexpr double kDepartureScale = 0.965;

const Animation& arrivalFade()
{
    static const Animation animation = Animation::timed(TimedCurve::Ease::easeOut, 0.09);
    return animation;
}
const Animation& arrivalSpring()
{
    static const Animation animation = Animation::spring(0.21, 0.82);
    return animation;
}
const Animation& anchoredDeparture()
{
    static const Animation animation = Animation::timed(TimedCurve::Ease::easeIn, 0.14);
    return animation;
}
const Animation& plainFade()
{
    static const Animation animation = Animation::timed(TimedCurve::Ease::easeOut, 0.16);
    return animation;
}

// Draws the panel card while it arrives or departs: the chrome and the live content, faded and
// scaled around a point; the content stays a real widget (focus and typing keep working).
class PanelCardEffect final : public QGraphicsEffect {
public:
    PanelCardEffect(QWidget* card, MirnPanelSurface surface, QObject* parent)
        : QGraphicsEffect(parent), card_(card), surface_(surface)
    {
    }

    void setState(double opacity, double scale, QPointF origin)
    {
        opacity_ = opacity;
        scale_ = scale;
        origin_ = origin;
        update();
    }

    QRectF boundingRectFor(const QRectF& rect) const override
    {
        // The chrome's shadow falls outside the card, so the area the effect may paint is widened
        // on all four sides; without this the shadow would be cut off.
        return rect.adjusted(-kSheetShadowReach, -kSheetShadowReach, kSheetShadowReach, kSheetShadowReach);
    }

protected:
    void draw(QPainter* painter) override
    {
        QPoint offset;
        const QPixmap content = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        painter->save();
        painter->setOpacity(opacity_);
        // Scales about origin_ and leaves that point where it is: with the origin at x = 0 and
        // scale 0.955, a right edge at 340 is drawn at 324.7. The chrome goes first, so the
        // content lies on it.
        painter->translate(origin_);
        painter->scale(scale_, scale_);
        painter->translate(-origin_);
        paintSheetChrome(*painter, QRectF(card_->rect()), MirnMetrics::panelRadius, surface_, isDark(card_));
        painter->drawPixmap(offset, content);
        painter->restore();
    }

private:
    QWidget* card_;
    MirnPanelSurface surface_;
    double opacity_ = 1;
    double scale_ = 1;
    QPointF origin_;
};

// The panel's card takes every click that its content leaves, so none falls through to the backdrop.
class PanelCardWidget final : public QWidget {
public:
    explicit PanelCardWidget(QWidget* parent) : QWidget(parent) {}

protected:
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
};

class PanelLayerFinder {
public:
    // Climbs from the widget's parent, through the card and, when the panel scrolls, the scroll
    // area. Null for a null widget or one outside a panel.
    static MirnPanelLayer* of(const QWidget* widget)
    {
        for (QWidget* at = widget ? widget->parentWidget() : nullptr; at; at = at->parentWidget()) {
            if (auto* layer = qobject_cast<MirnPanelLayer*>(at))
                return layer;
        }
        return nullptr;
    }
};

}  // namespace

// Empty outside a panel. The content is put under its card only after its builder returns, so a
// lookup made while it is being built can find no layer; the builder is handed its own dismiss
// function for that.
MirnPanelDismissAction panelDismiss(const QWidget* widget)
{
    if (const MirnPanelLayer* layer = PanelLayerFinder::of(widget))
        return layer->dismissAction();
    return {};
}

// The host.

MirnPanelHost::MirnPanelHost(PanelPresenter& presenter, MirnPanelAnchorStore& anchors, QWidget* parent)
    : QWidget(parent), presenter_(presenter), anchors_(anchors)
{
    setObjectName(QStringLiteral("panelHost"));
    parent->installEventFilter(this);
    setGeometry(parent->rect());
    raise();
    connect(&presenter_, &PanelPresenter::stackChanged, this, &MirnPanelHost::sync);
    connect(&presenter_, &PanelPresenter::layersOnScreenChanged, this, &MirnPanelHost::updateHitTesting);
    onEscapeKey(this, [this] { return handleEscape(); });
    sync();
}

MirnPanelHost::~MirnPanelHost()
{
    // The layers go with the host and count themselves off; the host no longer listens by then.
    disconnect(&presenter_, nullptr, this, nullptr);
}

bool MirnPanelHost::handleEscape()
{
    const PanelPresenter::Panel* front = presenter_.frontmost();
    if (!front)
        return false;
    presenter_.requestClose(front->id);
    return true;
}

std::vector<MirnPanelLayer*> MirnPanelHost::layers() const
{
    std::vector<MirnPanelLayer*> live;
    for (const QPointer<MirnPanelLayer>& layer : layers_) {
        if (layer)
            live.push_back(layer);
    }
    return live;
}

MirnPanelLayer* MirnPanelHost::layerFor(const QUuid& id) const
{
    for (MirnPanelLayer* layer : layers()) {
        // A departing layer does not count as its panel's: a panel with the same id put back on
        // the stack meanwhile gets a fresh layer.
        if (layer->panel().id == id && !layer->isDeparting())
            return layer;
    }
    return nullptr;
}

QPointF MirnPanelHost::hostOrigin() const
{
    return mapTo(window(), QPoint(0, 0));
}

bool MirnPanelHost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        // A screen added later must not cover the panels.
        else if (event->type() == QEvent::ChildAdded)
            raise();
    }
    return QWidget::eventFilter(watched, event);
}

void MirnPanelHost::mousePressEvent(QMouseEvent* event)
{
    // Reached only while a departing layer is still on screen: the click is taken and does nothing.
    event->accept();
}

void MirnPanelHost::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (MirnPanelLayer* layer : layers())
        layer->setGeometry(rect());
}

// Departures come before arrivals. From a stack of A, B to one of A, C, the layer of B departs, A
// keeps its layer and its state, and C gets a new one, which alone is marked frontmost.
void MirnPanelHost::sync()
{
    layers_.erase(std::remove_if(layers_.begin(), layers_.end(), [](const QPointer<MirnPanelLayer>& layer) { return !layer; }),
                  layers_.end());
    const std::vector<PanelPresenter::Panel>& stack = presenter_.stack();
    // Layers whose panels left the stack depart.
    for (MirnPanelLayer* layer : layers()) {
        if (layer->isDeparting())
            continue;
        const bool kept = std::any_of(stack.begin(), stack.end(),
                                      [layer](const PanelPresenter::Panel& panel) { return panel.id == layer->panel().id; });
        if (!kept)
            layer->depart();
    }
    // New panels get a layer on top; a layer keeps its state for as long as its panel stays.
    for (std::size_t index = 0; index < stack.size(); ++index) {
        MirnPanelLayer* layer = layerFor(stack[index].id);
        if (!layer) {
            layer = new MirnPanelLayer(stack[index], presenter_, anchors_, this);
            layers_.emplace_back(layer);
            layer->show();
        }
        layer->setFrontmost(index + 1 == stack.size());
    }
    raise();
    updateHitTesting();
}

// Runs after stack changes and after count changes, since a departing layer leaves the screen
// later than its panel leaves the stack. The attribute shuts out the layers inside the host too.
void MirnPanelHost::updateHitTesting()
{
    setAttribute(Qt::WA_TransparentForMouseEvents, !presenter_.isAnyPanelOpen());
}

// A layer.

MirnPanelLayer::MirnPanelLayer(PanelPresenter::Panel panel, PanelPresenter& presenter, MirnPanelAnchorStore& anchors,
                               MirnPanelHost* host)
    : QWidget(host), panel_(std::move(panel)), presenter_(presenter), presenterGuard_(&presenter), anchors_(anchors),
      host_(host)
{
    setGeometry(host->rect());
    setAccessibleName(QStringLiteral("panel"));
    opacity_ = new MotionValue(1, this);
    scale_ = new MotionValue(1, this);
    // The handlers use card_, made further down; no value may change before then.
    for (MotionValue* value : {opacity_, scale_}) {
        connect(value, &MotionValue::valueChanged, this, [this] {
            if (auto* effect = dynamic_cast<PanelCardEffect*>(card_->graphicsEffect()))
                effect->setState(opacity_->value(), scale_->value(), transformOrigin());
        });
        connect(value, &MotionValue::finished, this, [this] {
            // The fade and the scale can end at different times. Only the finish that finds both
            // at rest acts, so the effect is not removed, nor the layer closed, half-way.
            if (opacity_->isAnimating() || scale_->isAnimating())
                return;
            if (departing_)
                finishDeparture();
            else
                setAnimating(false);
        });
    }

    card_ = new PanelCardWidget(this);
    card_->setObjectName(QStringLiteral("panelCard"));
    const QUuid id = panel_.id;
    // The function holds the presenter and the id, not the layer, so content may call it even
    // after the layer is gone, as long as the presenter lives.
    PanelPresenter* presenterPointer = &presenter_;
    std::function<void()> dismiss = [presenterPointer, id] { presenterPointer->dismiss(id); };
    content_ = panel_.content ? panel_.content(dismiss) : nullptr;
    if (!content_)
        content_ = new QWidget;
    content_->setParent(card_);
    content_->installEventFilter(this);

    connect(&anchors_, &MirnPanelAnchorStore::rectsChanged, this, [this] {
        if (const std::optional<QRectF> rect = anchorRect())
            lastAnchorRect_ = rect;
        relayout();
    });

    // The order matters: the frame needs the anchor and the content's height, and the scaling
    // point used by setAnimating() needs the frame.
    lastAnchorRect_ = anchorRect();
    measure();
    relayout();

    presenter_.setLayersOnScreen(presenter_.layersOnScreen() + 1);
    counted_ = true;

    if (isMorphing())
        return;
    const bool anchoredArrival = effectiveAnchor() && !MirnMotion::reduceMotion();
    setAnimating(true);
    if (anchoredArrival) {
        opacity_->setValue(0);
        scale_->setValue(kArrivalScale);
        opacity_->animateTo(1, arrivalFade());
        scale_->animateTo(1, arrivalSpring());
    } else {
        opacity_->setValue(0);
        opacity_->animateTo(1, plainFade());
    }
}

MirnPanelLayer::~MirnPanelLayer()
{
    // presenter_ is a reference and cannot tell whether its object lives; the guard turns null
    // when the presenter is destroyed first.
    if (counted_ && presenterGuard_)
        presenter_.setLayersOnScreen(presenter_.layersOnScreen() - 1);
}

double MirnPanelLayer::opacity() const
{
    return opacity_->value();
}

double MirnPanelLayer::scale() const
{
    return scale_->value();
}

bool MirnPanelLayer::isMorphing() const
{
    return panel_.placement.kind == MirnPanelPlacement::Kind::morphing;
}

std::optional<QRectF> MirnPanelLayer::anchorRect() const
{
    if (panel_.placement.kind != MirnPanelPlacement::Kind::anchored)
        return std::nullopt;
    const std::optional<QRectF> rect = anchors_.rect(panel_.placement.anchor);
    if (!rect || rect->isEmpty())
        return std::nullopt;
    // The store's rectangle is relative to the window. With the host at (0, 40), an anchor at
    // (200, 150) becomes (200, 110).
    return rect->translated(-host_->hostOrigin());
}

std::optional<QRectF> MirnPanelLayer::effectiveAnchor() const
{
    if (std::optional<QRectF> rect = anchorRect())
        return rect;
    return lastAnchorRect_;
}

MirnPanelDismissAction MirnPanelLayer::dismissAction() const
{
    const QUuid id = panel_.id;
    PanelPresenter* presenter = &presenter_;
    return {[presenter, id] { presenter->dismiss(id); }};
}

void MirnPanelLayer::setFrontmost(bool frontmost)
{
    // departing_ outweighs the argument, so a layer on its way out never takes clicks again.
    frontmost_ = frontmost;
    // Only the frontmost layer takes clicks; a click on a lower panel reaches the frontmost backdrop.
    setAttribute(Qt::WA_TransparentForMouseEvents, !frontmost || departing_);
    card_->setAttribute(Qt::WA_TransparentForMouseEvents, !frontmost || departing_);
}

void MirnPanelLayer::measure()
{
    const int width = isMorphing() ? host_->width() : panel_.width;
    // Content that wraps is asked for its height at the real width; the rest gives its size hint.
    // A plain QWidget without a layout hints -1, which becomes 0.
    const qreal measured = content_->hasHeightForWidth() ? content_->heightForWidth(width) : content_->sizeHint().height();
    contentHeight_ = std::max<qreal>(0, measured);
}

void MirnPanelLayer::relayout()
{
    const QRectF bounds(QPointF(0, 0), QSizeF(size()));
    if (isMorphing()) {
        frame_ = bounds;
        card_->setGeometry(rect());
        content_->setGeometry(card_->rect());
        return;
    }
    const qreal cap = PanelPlacement::cap(bounds.height());
    // A cap of 0 or less sets no limit. Content of 900 under a cap of 600 asks for 600 and
    // scrolls; content of 400 asks for 400 and scrolls only if the frame comes back shorter.
    const qreal height = cap > 0 && cap < contentHeight_ ? cap : contentHeight_;
    frame_ = PanelPlacement::frame(bounds, effectiveAnchor(), cap, panel_.width, height, false);
    // The frame may come out shorter than asked, to keep its anchor clear.
    const bool scrolls = frame_.height() < contentHeight_;
    if (scrolls && !scroll_) {
        scroll_ = new QScrollArea(card_);
        scroll_->setObjectName(QStringLiteral("panelScroll"));
        scroll_->setFrameShape(QFrame::NoFrame);
        scroll_->setWidgetResizable(true);
        scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll_->viewport()->setAutoFillBackground(false);
        scroll_->setAutoFillBackground(false);
        scroll_->setWidget(content_);
        scroll_->show();
    } else if (!scrolls && scroll_) {
        // Taken out before the scroll area goes, or the content would be deleted with it;
        // setParent() hides a widget, so it is shown again.
        content_->setParent(card_);
        content_->show();
        scroll_->deleteLater();
        scroll_ = nullptr;
    }
    card_->setGeometry(frame_.toAlignedRect());
    if (scroll_) {
        scroll_->setGeometry(card_->rect());
        // A resizable scroll area would shrink the content to the viewport; this minimum keeps its
        // full height, so there is something to scroll.
        content_->setMinimumHeight(static_cast<int>(contentHeight_));
    } else {
        content_->setGeometry(card_->rect());
    }
    if (auto* effect = dynamic_cast<PanelCardEffect*>(card_->graphicsEffect()))
        effect->setState(opacity_->value(), scale_->value(), transformOrigin());
    update();
}

QPointF MirnPanelLayer::transformOrigin() const
{
    // In the card's own coordinates: the point of the panel nearest its anchor's centre.
    const std::optional<QRectF> anchor = effectiveAnchor();
    const QPointF unit = anchor ? PanelPlacement::unitPoint(*anchor, frame_.topLeft(), frame_.size()) : QPointF(0.5, 0.5);
    return {unit.x() * frame_.width(), unit.y() * frame_.height()};
}

void MirnPanelLayer::setAnimating(bool animating)
{
    // A departure that begins during the arrival keeps the effect in place.
    if (animating == animating_)
        return;
    animating_ = animating;
    if (animating) {
        auto* effect = new PanelCardEffect(card_, panel_.surface, card_);
        effect->setState(opacity_->value(), scale_->value(), transformOrigin());
        card_->setGraphicsEffect(effect);
    } else {
        card_->setGraphicsEffect(nullptr);
    }
    update();
}

void MirnPanelLayer::depart()
{
    if (departing_)
        return;
    // Set before setFrontmost(), which reads it, and before the animations, whose end it turns
    // into finishDeparture().
    departing_ = true;
    setFrontmost(false);
    if (isMorphing() || !MirnMotion::animationsEnabled()) {
        finishDeparture();
        return;
    }
    setAnimating(true);
    if (effectiveAnchor() && !MirnMotion::reduceMotion()) {
        opacity_->animateTo(0, anchoredDeparture());
        scale_->animateTo(kDepartureScale, anchoredDeparture());
    } else {
        opacity_->animateTo(0, plainFade());
    }
}

void MirnPanelLayer::finishDeparture()
{
    hide();
    // This can run inside a signal of opacity_ or scale_, children of this layer, so deletion
    // waits for the event loop. The destructor then lowers the count.
    deleteLater();
}

void MirnPanelLayer::paintEvent(QPaintEvent*)
{
    // The card's chrome; while it moves, its effect draws the chrome with it.
    if (isMorphing() || animating_)
        return;
    QPainter painter(this);
    // Painted by the layer, not the card, because the shadow reaches beyond the card's own area.
    paintSheetChrome(painter, QRectF(card_->geometry()), MirnMetrics::panelRadius, panel_.surface, isDark(this));
}

void MirnPanelLayer::mousePressEvent(QMouseEvent* event)
{
    // The clear backdrop: a click outside the panel asks the panel to close.
    event->accept();
    if (!departing_)
        presenter_.requestClose(panel_.id);
}

void MirnPanelLayer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Only a morphing panel's width follows the host; the others keep panel_.width and so their
    // measured height.
    if (isMorphing())
        measure();
    relayout();
}

bool MirnPanelLayer::eventFilter(QObject* watched, QEvent* event)
{
    // The content's natural height follows its layout.
    if (watched == content_ && event->type() == QEvent::LayoutRequest) {
        const qreal before = contentHeight_;
        measure();
        // Requests that leave the height as it was need no new placement.
        if (contentHeight_ != before)
            relayout();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace mirn
