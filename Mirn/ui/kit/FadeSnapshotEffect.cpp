#include "ui/kit/FadeSnapshotEffect.h"

#include <QPaintDevice>
#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <utility>

namespace mirn {

namespace {

// The memory of the last finished fade's picture, for the next one; let go after a quiet while.
struct SpareCanvas {
    QImage image;
    QPointer<QTimer> release;
};

SpareCanvas& spareCanvas()
{
    static SpareCanvas spare;
    return spare;
}

constexpr int kSpareKeptMs = 30'000;

void keepSpare(QImage image)
{
    SpareCanvas& spare = spareCanvas();
    if (image.isNull() || image.sizeInBytes() < spare.image.sizeInBytes() || !QCoreApplication::instance())
        return;
    spare.image = std::move(image);
    if (!spare.release) {
        spare.release = new QTimer(QCoreApplication::instance());
        spare.release->setSingleShot(true);
        QObject::connect(spare.release, &QTimer::timeout, [] { spareCanvas().image = QImage(); });
    }
    spare.release->start(kSpareKeptMs);
}

// A canvas of at least `pixels`, the spare when it is large enough.
QImage canvasFor(QSize pixels, QImage held)
{
    const auto fits = [pixels](const QImage& image) {
        return !image.isNull() && image.width() >= pixels.width() && image.height() >= pixels.height();
    };
    if (fits(held))
        return held;
    SpareCanvas& spare = spareCanvas();
    if (fits(spare.image))
        return std::exchange(spare.image, QImage());
    return QImage(pixels, QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

FadeSnapshotEffect::FadeSnapshotEffect(QObject* parent)
    : QGraphicsOpacityEffect(parent)
{
}

FadeSnapshotEffect::~FadeSnapshotEffect()
{
    keepSpare(std::move(canvas_));
}

void FadeSnapshotEffect::retake()
{
    taken_ = false;
    picture_ = QPixmap();
}

QRect FadeSnapshotEffect::areaInWindow() const
{
    auto* widget = qobject_cast<QWidget*>(parent());
    if (!widget)
        return {};
    const QWidget* window = widget->window();
    return widget->rect() & QRect(widget->mapFrom(window, QPoint(0, 0)), window->size());
}

bool FadeSnapshotEffect::takePicture(const QRect& area, qreal scale)
{
    auto* widget = qobject_cast<QWidget*>(parent());
    if (!widget || widget->graphicsEffect() != this)
        return false;
    const QSize pixels = (QSizeF(area.size()) * scale).toSize();
    if (pixels.isEmpty())
        return false;
    canvas_ = canvasFor(pixels, std::move(canvas_));
    canvas_.setDevicePixelRatio(scale);
    {
        QPainter clear(&canvas_);
        clear.setCompositionMode(QPainter::CompositionMode_Source);
        clear.fillRect(QRect(QPoint(0, 0), area.size()), Qt::transparent);
    }
    // Inside this effect's own drawing the widget draws itself directly, as it does for Qt's picture.
    widget->render(&canvas_, QPoint(), QRegion(area), QWidget::DrawChildren);
    pictureArea_ = area;
    taken_ = true;
    return true;
}

void FadeSnapshotEffect::draw(QPainter* painter)
{
    const double opacity = this->opacity();
    if (opacity >= 1.0) {
        drawSource(painter);
        return;
    }
    if (opacity <= 0.0)
        return;
    // The picture is taken at the painter's scale: a window moved to a screen of another scale
    // draws it afresh rather than blurred.
    const qreal scale = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    const QRect area = areaInWindow();
    // Wholly outside its window, nothing of the widget can be seen.
    if (area.isEmpty())
        return;
    if ((taken_ && (canvas_.devicePixelRatio() != scale || !pictureArea_.contains(area)))
        || (!picture_.isNull() && picture_.devicePixelRatio() != scale))
        retake();
    if (!taken_ && picture_.isNull() && !takePicture(area, scale))
        picture_ = sourcePixmap(Qt::LogicalCoordinates, &offset_, QGraphicsEffect::NoPad);
    painter->save();
    painter->setOpacity(painter->opacity() * opacity);
    if (taken_) {
        const QSize pixels = (QSizeF(pictureArea_.size()) * scale).toSize();
        painter->drawImage(QRectF(pictureArea_), canvas_, QRectF(QPointF(0, 0), QSizeF(pixels)));
    } else if (!picture_.isNull()) {
        painter->drawPixmap(offset_, picture_);
    }
    painter->restore();
}

void FadeSnapshotEffect::sourceChanged(ChangeFlags flags)
{
    if (flags & (SourceAttached | SourceDetached | SourceBoundingRectChanged))
        retake();
    QGraphicsOpacityEffect::sourceChanged(flags);
}

}  // namespace mirn
