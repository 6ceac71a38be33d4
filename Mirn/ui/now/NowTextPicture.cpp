#include "ui/now/NowTextPicture.h"

#include <QEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>

namespace mirn {

NowTextPicture* NowTextPicture::attach(QLabel* label)
{
    auto* picture = new NowTextPicture(label);
    label->installEventFilter(picture);
    return picture;
}

NowTextPicture::NowTextPicture(QLabel* label) : QObject(label), label_(label) {}

QString NowTextPicture::keyNow() const
{
    return label_->text() + QChar(0) + QString::number(label_->width()) + QLatin1Char('x') + QString::number(label_->height())
           + QChar(0) + label_->font().toString() + QChar(0)
           + QString::number(label_->palette().color(label_->foregroundRole()).rgba(), 16) + QChar(0)
           + QString::number(label_->devicePixelRatioF());
}

bool NowTextPicture::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != label_ || event->type() != QEvent::Paint || drawing_)
        return QObject::eventFilter(watched, event);
    const QString key = keyNow();
    if (key != key_ || picture_.isNull()) {
        key_ = key;
        const qreal scale = label_->devicePixelRatioF();
        picture_ = QPixmap(label_->size() * scale);
        picture_.setDevicePixelRatio(scale);
        picture_.fill(Qt::transparent);
        drawing_ = true;
        label_->render(&picture_, QPoint(), QRegion(), QWidget::DrawChildren);
        drawing_ = false;
        ++drawnAnew_;
    }
    QPainter painter(label_);
    const QRect dirty = static_cast<QPaintEvent*>(event)->rect();
    painter.drawPixmap(dirty, picture_, QRectF(QPointF(dirty.topLeft()) * picture_.devicePixelRatio(),
                                               QSizeF(dirty.size()) * picture_.devicePixelRatio()));
    return true;
}

}  // namespace mirn
