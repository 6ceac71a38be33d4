/*
 * Takes over the painting of a label by filtering its events. Each paint compares a key built from
 * the label's current state with the key of the kept picture, redraws the picture if they differ,
 * then copies the part that needs painting. Nothing has to announce a change, because the key is
 * read afresh on every paint.
 */
#include "ui/now/NowTextPicture.h"

#include "ui/now/NowGlyphText.h"

#include <QEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>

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
    // The null characters keep neighbouring fields from running together, so two different states
    // do not join into the same key.
    return label_->text() + QChar(0) + QString::number(label_->width()) + QLatin1Char('x') + QString::number(label_->height())
           + QChar(0) + label_->font().toString() + QChar(0)
           + QString::number(label_->palette().color(label_->foregroundRole()).rgba(), 16) + QChar(0)
           + QString::number(label_->devicePixelRatioF()) + QChar(0) + QString::number(int(label_->alignment()))
           + (label_->isEnabled() ? QLatin1Char('e') : QLatin1Char('d'));
}

bool NowTextPicture::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != label_ || event->type() != QEvent::Paint)
        return QObject::eventFilter(watched, event);
    const QString key = keyNow();
    if (key != key_ || picture_.isNull()) {
        key_ = key;
        const qreal scale = label_->devicePixelRatioF();
        // Sized in device pixels: a 300 by 80 label at scale 2 gets 600 by 160. The ratio set next
        // lets the drawing below use the label's own coordinates.
        picture_ = QPixmap(label_->size() * scale);
        picture_.setDevicePixelRatio(scale);
        picture_.fill(Qt::transparent);
        // Drawn as the label draws plain text; rendering the label itself here would nest inside a
        // render of it already under way (a picture taken for a glide).
        QPainter drawing(&picture_);
        drawing.setFont(label_->font());
        const int wrap = label_->wordWrap() ? int(Qt::TextWordWrap) : 0;
        const QBrush ink = label_->palette().brush(label_->foregroundRole());
        // The glyph path takes a single colour and plain text, so a patterned brush or any other
        // text format goes through the style.
        if (ink.style() == Qt::SolidPattern && label_->textFormat() == Qt::PlainText) {
            // Glyph by glyph from kept pictures: a new title is otherwise filled as outlines throughout.
            NowGlyphText::draw(drawing, label_->contentsRect(), int(label_->alignment()) | wrap, label_->text(),
                               label_->font(), ink.color());
        } else {
            label_->style()->drawItemText(&drawing, label_->contentsRect(), int(label_->alignment()) | wrap,
                                          label_->palette(), label_->isEnabled(), label_->text(), label_->foregroundRole());
        }
        drawing.end();
        ++drawnAnew_;
    }
    QPainter painter(label_);
    const QRect dirty = static_cast<QPaintEvent*>(event)->rect();
    // The target is in label coordinates but the source is in picture pixels, so at scale 2 a
    // dirty corner at (10, 5) reads from (20, 10).
    painter.drawPixmap(dirty, picture_, QRectF(QPointF(dirty.topLeft()) * picture_.devicePixelRatio(),
                                               QSizeF(dirty.size()) * picture_.devicePixelRatio()));
    // Stops the event here; otherwise the label would paint its text again over the picture.
    return true;
}

}  // namespace mirn
