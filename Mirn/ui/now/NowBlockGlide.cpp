/*
 * Moves pictures of blocks from where they stood to where they stand after a change of layout. The
 * caller takes marks() before the change and hands them to start() with the new places; blocks are
 * matched by id. During the flight the live widgets are hidden by an opacity effect and this
 * overlay paints their pictures, driven by one progress value. land() ends the flight, gives the
 * widgets back and may be called at any time.
 */
#include "ui/now/NowBlockGlide.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace mirn {

namespace {

// t is not limited here, so a spring past its end carries the frame beyond the target: from x 0 to
// 100, t = 1.1 gives 110.
QRectF nowGlideLerp(const QRectF& a, const QRectF& b, double t)
{
    auto mix = [t](double x, double y) { return x + (y - x) * t; };
    return {mix(a.x(), b.x()), mix(a.y(), b.y()), mix(a.width(), b.width()), mix(a.height(), b.height())};
}

// The frame in the coordinates of over, which must be an ancestor of the widget for mapTo() to
// work. Scaling is about the centre: 200 by 100 at the origin with scale 0.82 becomes 164 by 82 at
// (18, 9).
QRectF nowPlaceFrame(const NowBlockPlace& place, const QWidget* over)
{
    const QRectF area(QPointF(place.widget->mapTo(over, place.area.topLeft())), QSizeF(place.area.size()));
    if (place.scale == 1.0)
        return area;
    const QPointF centre = area.center();
    const QSizeF size = area.size() * place.scale;
    return {centre - QPointF(size.width() / 2, size.height() / 2), size};
}

// Frames this close count as the same place: no glide for a pixel of layout rounding.
bool nowGlideSamePlace(const QRectF& a, const QRectF& b)
{
    return std::abs(a.x() - b.x()) < 1.5 && std::abs(a.y() - b.y()) < 1.5 && std::abs(a.width() - b.width()) < 1.5
           && std::abs(a.height() - b.height()) < 1.5;
}

// The block's own drawing on a clear ground: the page behind it stays where it is.
QPixmap nowGlidePicture(QWidget* widget, const QRect& area)
{
    // The pixmap is made in device pixels and told its ratio, so it stays sharp: a 100 by 40 area
    // at ratio 2 holds 200 by 80 pixels and still measures 100 by 40.
    const qreal scale = widget->devicePixelRatioF();
    QPixmap picture(area.size() * scale);
    picture.setDevicePixelRatio(scale);
    picture.fill(Qt::transparent);
    widget->render(&picture, QPoint(), QRegion(area), QWidget::DrawChildren);
    return picture;
}

}  // namespace

NowBlockGlide::Frame NowBlockGlide::frame(const Flight& flight, double progress, bool reduced)
{
    const double p = std::clamp(progress, 0.0, 1.2);  // a spring may overshoot a little
    // With reduced motion the frame stands at its destination and opacity runs from 0, ignoring
    // fromOpacity. Otherwise a block that was at 0.5 is at 0.75 halfway, and an overshoot moves
    // only the frame, as opacity stops at 1.
    if (reduced)
        return {flight.to, std::clamp(p, 0.0, 1.0)};
    const double opacity = flight.fromOpacity + (1.0 - flight.fromOpacity) * std::clamp(p, 0.0, 1.0);
    return {nowGlideLerp(flight.from, flight.to, p), opacity};
}

QRectF NowBlockGlide::fitted(QSizeF size, const QRectF& frame)
{
    // An empty size would divide by zero below, so it yields a rectangle of no size at the centre.
    // Otherwise the smaller ratio wins and the shape is kept: 200 by 100 in a frame of 100 by 80
    // is drawn 100 by 50, centred.
    if (size.isEmpty() || frame.isEmpty())
        return {frame.center(), QSizeF(0, 0)};
    const double scale = std::min(frame.width() / size.width(), frame.height() / size.height());
    const QSizeF drawn = size * scale;
    return {frame.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn};
}

NowBlockGlide::NowBlockGlide(QWidget* parent) : QWidget(parent), progress_(new MotionValue(1.0, this))
{
    setObjectName(QStringLiteral("nowBlockGlide"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
    // Only where the pictures were and are now is drawn again, not the whole screen under the glide.
    connect(progress_, &MotionValue::valueChanged, this, [this] {
        const QRect now = drawnArea(progress_->value());
        update(QRegion(drawnArea_) | QRegion(now));
        drawnArea_ = now;
    });
    connect(progress_, &MotionValue::finished, this, &NowBlockGlide::land);
}

// Marks hold plain frames in the parent's coordinates, so they stay usable after the widgets have
// moved or gone. Invisible places are left out, and those blocks will not glide.
std::vector<NowBlockGlide::Mark> NowBlockGlide::marks(const std::vector<NowBlockPlace>& places) const
{
    std::vector<Mark> marks;
    marks.reserve(places.size());
    for (const NowBlockPlace& place : places) {
        if (place.widget && place.widget->isVisible())
            marks.push_back({place.id, nowPlaceFrame(place, parentWidget()), place.opacity});
    }
    return marks;
}

bool NowBlockGlide::start(const std::vector<Mark>& before, const std::vector<NowBlockPlace>& after, const Animation& animation)
{
    // Returns true only if a new glide began. With false, the blocks simply stand in their new
    // places.
    if (!MirnMotion::animationsEnabled() || !parentWidget() || !parentWidget()->isVisible())
        return false;
    std::vector<Flight> flights;
    for (const NowBlockPlace& place : after) {
        if (!place.widget || !place.widget->isVisible())
            continue;
        const auto was = std::find_if(before.begin(), before.end(), [&](const Mark& m) { return m.id == place.id; });
        // A block with no earlier mark has nowhere to come from and appears without a glide.
        if (was == before.end())
            continue;
        const QRectF to = nowPlaceFrame(place, parentWidget());
        if (nowGlideSamePlace(was->frame, to))
            continue;
        Flight flight;
        flight.id = place.id;
        flight.from = was->frame;
        flight.to = to;
        flight.fromOpacity = was->opacity;
        // The picture is the block as it will stand; a hostile title is already cut to what shows.
        flight.picture = nowGlidePicture(place.widget, place.area);
        flight.live = place.widget;
        flight.area = place.area;
        flights.push_back(std::move(flight));
    }
    // A change that moves nothing leaves a glide under way alone.
    if (flights.empty())
        return false;
    // The earlier glide must end first: its effects would still sit on the widgets, and the test
    // below would pass them over.
    land();
    flights_ = std::move(flights);
    reduced_ = MirnMotion::reduceMotion();
    for (Flight& flight : flights_) {
        // A widget that already has an effect is left as it is, because setting another would
        // delete the one it has.
        if (flight.live && !flight.live->graphicsEffect()) {
            auto* unseen = new QGraphicsOpacityEffect(flight.live);
            unseen->setOpacity(0.0);
            flight.live->setGraphicsEffect(unseen);
            waiting_.emplace_back(unseen);
        }
    }
    // Covering the whole parent makes the overlay's coordinates the same as those of the marks, so
    // frames can be painted without conversion.
    setGeometry(parentWidget()->rect());
    raise();
    show();
    running_ = true;
    progress_->setValue(0.0);
    drawnArea_ = drawnArea(0.0);
    // Reduced, the block only fades in where it lands, over a short fade.
    progress_->animateTo(1.0, reduced_ ? Animation::timed(TimedCurve::Ease::easeOut, 0.15) : animation);
    return true;
}

QRect NowBlockGlide::drawnArea(double progress) const
{
    QRectF area;
    for (const Flight& flight : flights_)
        area |= fitted(flight.picture.deviceIndependentSize(), frame(flight, progress, reduced_).rect);
    // Rounded outwards with 2 pixels to spare, so smoothed edges are not left behind when the
    // picture moves on.
    return area.toAlignedRect().adjusted(-2, -2, 2, 2);
}

void NowBlockGlide::land()
{
    if (!running_)
        return;
    // Cleared before anything else, because hide() below leads through hideEvent() back to land(),
    // which then returns at once.
    running_ = false;
    for (const QPointer<QGraphicsOpacityEffect>& unseen : waiting_) {
        if (unseen) {
            QWidget* live = qobject_cast<QWidget*>(unseen->parent());
            // The effect is taken off only if it is still the widget's current one, so an effect
            // set since then survives. If it has been deleted meanwhile, the pointer is null and
            // is skipped.
            if (live && live->graphicsEffect() == unseen)
                live->setGraphicsEffect(nullptr);
        }
    }
    waiting_.clear();
    flights_.clear();
    update(drawnArea_);
    drawnArea_ = QRect();
    if (progress_->isAnimating() || progress_->value() != 1.0)
        progress_->setValue(1.0);
    hide();
}

void NowBlockGlide::hideEvent(QHideEvent* event)
{
    // If the overlay is hidden in mid-flight, landing at once keeps the live widgets from staying
    // invisible.
    QWidget::hideEvent(event);
    land();
}

void NowBlockGlide::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Light to dark while a block travels: its picture follows once the live widgets have their new inks.
    if (running_ && (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange
                     || event->type() == QEvent::StyleChange))
        QMetaObject::invokeMethod(this, &NowBlockGlide::retake, Qt::QueuedConnection);
}

void NowBlockGlide::retake()
{
    // The call was queued, so the glide may have landed before it arrives.
    if (!running_)
        return;
    for (Flight& flight : flights_) {
        if (!flight.live)
            continue;
        // The effect would make the new picture as invisible as the widget, so it is switched off
        // for the rendering and on again right after. A flight whose widget is gone keeps its last
        // picture.
        QGraphicsEffect* unseen = flight.live->graphicsEffect();
        if (unseen)
            unseen->setEnabled(false);
        flight.picture = nowGlidePicture(flight.live, flight.area);
        if (unseen)
            unseen->setEnabled(true);
    }
    update();
}

void NowBlockGlide::paintEvent(QPaintEvent*)
{
    if (!running_)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const Flight& flight : flights_) {
        const Frame f = frame(flight, progress_->value(), reduced_);
        // A reduced glide starts at opacity 0, so there is nothing to draw yet.
        if (f.opacity <= 0.0)
            continue;
        painter.setOpacity(f.opacity);
        painter.drawPixmap(fitted(flight.picture.deviceIndependentSize(), f.rect), flight.picture, QRectF(flight.picture.rect()));
    }
}

}  // namespace mirn
