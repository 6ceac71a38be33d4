/*
 * Serves each request either by running the draw callback straight on the painter or by copying
 * from one kept image. One key describes that image, the other the last request that missed it. A
 * miss is rendered into the image only when it equals the previous miss.
 */
#include "ui/schedule/WeekKeptPicture.h"

#include <QPaintDevice>
#include <QPainter>

#include <cmath>

namespace mirn {

void WeekKeptPicture::paint(QPainter& painter, const QRectF& area, const QRectF& visible, const QColor& paper,
                            const QString& content, const std::function<void(QPainter&)>& draw)
{
    const QTransform device = painter.deviceTransform();
    QPaintDevice* target = painter.device();
    const double dpr = target ? target->devicePixelRatioF() : 1.0;
    if (device.type() > QTransform::TxScale || device.m11() != dpr || device.m22() != dpr || area.isEmpty()) {
        draw(painter);
        return;
    }
    const QPointF pixel = device.map(area.topLeft());
    const QPointF whole(std::floor(pixel.x()), std::floor(pixel.y()));
    // A corner at device pixel 12.25 gives whole 12 and fraction 0.25; scrolled to 15.25 the
    // fraction is unchanged, so the key still matches.
    Key key{content, paper.rgba(), dpr, area.size(), pixel - whole};
    // Where the image's first pixel lies in the painter's coordinates.
    const QPointF at = device.inverted().map(whole);

    if (imageKey_ != key) {
        const bool repeated = lastAsked_ == key;
        lastAsked_ = key;
        // The older image and its key stay in place here, so going back to that picture still
        // copies.
        if (!repeated) {
            draw(painter);
            return;
        }
        const QSize size(static_cast<int>(std::ceil(key.fraction.x() + area.width() * dpr)),
                         static_cast<int>(std::ceil(key.fraction.y() + area.height() * dpr)));
        if (image_.size() != size)
            image_ = QImage(size, QImage::Format_RGB32);  // opaque: copying it copies pixels, no blend
        image_.setDevicePixelRatio(dpr);
        image_.fill(paper);
        QPainter imagePainter(&image_);
        imagePainter.translate(-at);
        draw(imagePainter);
        imageKey_ = std::move(key);
    }
    const QRectF shown = visible.intersected(QRectF(at, QSizeF(image_.size()) / dpr)).translated(-at);
    if (shown.isEmpty())
        return;
    // Rounding outward keeps partly visible edge pixels whole.
    const int left = static_cast<int>(std::floor(shown.left() * dpr));
    const int top = static_cast<int>(std::floor(shown.top() * dpr));
    const QRect source(left, top, static_cast<int>(std::ceil(shown.right() * dpr)) - left,
                       static_cast<int>(std::ceil(shown.bottom() * dpr)) - top);
    painter.drawImage(at + QPointF(source.topLeft()) / dpr, image_, source);
}

void WeekKeptPicture::drop()
{
    image_ = QImage();
    // Left set, a matching key would skip drawing and find only a null image, leaving the area
    // unpainted.
    imageKey_.reset();
    lastAsked_.reset();
}

}  // namespace mirn
