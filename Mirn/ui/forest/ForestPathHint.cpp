/*
 * Draws a small framed box holding a date above a flat button and places it near the top of a map
 * of a given width. setNode fills both texts and resizes the box, which keeps its left edge, so
 * centring it again takes a placeIn call afterwards. A click on the button only leaves as
 * releaseRequested. The layout margins, the insets in placeIn and those in paintEvent describe the
 * same frame and have to change together.
 */
#include "ui/forest/ForestPathHint.h"

#include "forest/ForestInkToken.h"
#include "forest/ForestPathWalk.h"
#include "ui/kit/Tokens.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace mirn {

ForestPathHint::ForestPathHint(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("forestPathHint"));
    auto* column = new QVBoxLayout(this);
    // Room for the shadow around the framed box.
    column->setContentsMargins(16 + 8, 9 + 6, 16 + 8, 9 + 10);
    column->setSpacing(3);
    date_ = new QLabel(this);
    date_->setObjectName(QStringLiteral("forestPathHintDate"));
    date_->setTextFormat(Qt::PlainText);
    date_->setFont(MirnFont::serif(15, QFont::Normal, true));
    date_->setAlignment(Qt::AlignHCenter);
    release_ = new QPushButton(this);
    release_->setObjectName(QStringLiteral("forestPathRelease"));
    release_->setFlat(true);
    release_->setCursor(Qt::PointingHandCursor);
    release_->setFont(MirnFont::serif(11));
    release_->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; }"));
    column->addWidget(date_, 0, Qt::AlignHCenter);
    column->addWidget(release_, 0, Qt::AlignHCenter);
    connect(release_, &QPushButton::clicked, this, &ForestPathHint::releaseRequested);
    restyle();
}

QString ForestPathHint::dateText() const { return date_->text(); }

void ForestPathHint::setNode(const QString& date, int step, int count) {
    date_->setText(date);
    release_->setText(ForestPathWalk::caption(step, count));
    adjustSize();
}

void ForestPathHint::placeIn(int mapWidth) {
    adjustSize();
    // The shadow room is uneven, so the frame's centre is aligned, not the widget's. In a 60-high
    // widget the frame spans y 6 to 49, its centre is 27, and the widget moves to y 27.
    const QRect box = rect().adjusted(8, 6, -8, -10);
    move(mapWidth / 2 - width() / 2, 54 - box.center().y());
}

// The ink is written into each child's own palette for the current light or dark look, so it has
// to be set again whenever changeEvent reports a new palette or style.
void ForestPathHint::restyle() {
    const bool dark = isDark(this);
    QPalette datePalette = date_->palette();
    datePalette.setColor(QPalette::WindowText, withOpacity(ForestInk::color(ForestInkToken::ink, dark), kDateInkOpacity));
    date_->setPalette(datePalette);
    QPalette buttonPalette = release_->palette();
    buttonPalette.setColor(QPalette::ButtonText, withOpacity(ForestInk::color(ForestInkToken::ink, dark), kButtonInkOpacity));
    release_->setPalette(buttonPalette);
}

void ForestPathHint::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        restyle();
}

void ForestPathHint::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDark(this);
    const QRectF box = QRectF(rect()).adjusted(8, 6, -8, -10);
    // A soft shadow of the frame colour, radius 7, two points down.
    const QColor shadow = ForestInk::frameStroke(dark);
    // Largest and faintest first: i = 7 reaches 3.5 out at 0.0275 of the colour's alpha, i = 1
    // reaches 0.5 out at 0.1925. The layers overlap, so the shadow deepens towards the box.
    for (int i = 7; i >= 1; --i) {
        QColor c = shadow;
        c.setAlphaF(static_cast<float>(shadow.alphaF() * 0.22 * (1.0 - i / 8.0)));
        painter.setPen(Qt::NoPen);
        painter.setBrush(c);
        painter.drawRect(box.translated(0, 2).adjusted(-i * 0.5, -i * 0.5, i * 0.5, i * 0.5));
    }
    painter.fillRect(box, withOpacity(ForestInk::color(ForestInkToken::paper, dark), kPaperOpacity));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withOpacity(ForestInk::color(ForestInkToken::ink, dark), 0.22), 0.6));
    // Half the 0.6 pen width inwards, so the outline stays inside the paper.
    painter.drawRect(box.adjusted(0.3, 0.3, -0.3, -0.3));
}

}  // namespace mirn
