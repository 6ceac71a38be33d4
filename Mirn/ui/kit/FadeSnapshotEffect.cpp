#include "ui/kit/FadeSnapshotEffect.h"

#include <QPaintDevice>
#include <QPainter>

namespace mirn {

FadeSnapshotEffect::FadeSnapshotEffect(QObject* parent)
    : QGraphicsOpacityEffect(parent)
{
}

void FadeSnapshotEffect::retake()
{
    picture_ = QPixmap();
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
    if (picture_.isNull() || picture_.devicePixelRatio() != scale)
        picture_ = sourcePixmap(Qt::LogicalCoordinates, &offset_, QGraphicsEffect::NoPad);
    if (picture_.isNull())
        return;
    painter->save();
    painter->setOpacity(painter->opacity() * opacity);
    painter->drawPixmap(offset_, picture_);
    painter->restore();
}

void FadeSnapshotEffect::sourceChanged(ChangeFlags flags)
{
    if (flags & (SourceAttached | SourceDetached | SourceBoundingRectChanged))
        retake();
    QGraphicsOpacityEffect::sourceChanged(flags);
}

}  // namespace mirn
