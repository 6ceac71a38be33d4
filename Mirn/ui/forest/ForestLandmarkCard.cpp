/*
 * Shows up to three lines of text about a landmark on a paper patch, joined to the landmark by a
 * short diagonal line. setCard fills the labels and fits the size, then placeAt moves the widget
 * so that the line's lower end meets the given point. Colours follow the light or dark scheme: the
 * labels get theirs from restyle, while paintEvent looks up the paper and line colours at each
 * paint.
 */
#include "ui/forest/ForestLandmarkCard.h"

#include "forest/ForestInkToken.h"
#include "ui/kit/Tokens.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace mirn {

ForestLandmarkCard::ForestLandmarkCard(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("forestLandmarkCard"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* column = new QVBoxLayout(this);
    // The left margin of 19 keeps the words clear of the leader, which takes up the first 16
    // pixels, and 3 inside the paper's top corner.
    column->setContentsMargins(kLeader + 3, 2, 6, 4);
    column->setSpacing(3);
    caption_ = new QLabel(this);
    caption_->setObjectName(QStringLiteral("forestCardCaption"));
    body_ = new QLabel(this);
    body_->setObjectName(QStringLiteral("forestCardBody"));
    body_->setWordWrap(true);
    secondary_ = new QLabel(this);
    secondary_->setObjectName(QStringLiteral("forestCardSecondary"));
    secondary_->setWordWrap(true);
    for (QLabel* label : {caption_, body_, secondary_}) {
        // Plain text keeps any markup characters in the card's words as typed.
        label->setTextFormat(Qt::PlainText);
        label->setMaximumWidth(kMaxWidth);
        column->addWidget(label);
    }
    QFont caption = MirnFont::serif(9);
    caption.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    caption_->setFont(caption);
    body_->setFont(MirnFont::serif(13, QFont::Normal, true));
    secondary_->setFont(MirnFont::serif(10));
    restyle();
}

void ForestLandmarkCard::setCard(const ForestLandmark::Card& card) {
    card_ = card;
    caption_->setText(card.caption);
    body_->setText(card.body);
    // A hidden label takes no room in the layout, so a card without a secondary line shrinks when
    // adjustSize runs below.
    secondary_->setVisible(card.secondary.has_value());
    secondary_->setText(card.secondary.value_or(QString()));
    adjustSize();
}

void ForestLandmarkCard::placeAt(QPointF anchor) {
    // The card's top-left corner is the leader's end, 16 points right of and above the landmark; it
    // is not kept inside the map.
    adjustSize();
    // With an anchor of (100, 200) the card moves to (100, 184), so the leader's lower end at (0,
    // 16) in the card falls on the anchor.
    move(static_cast<int>(std::lround(anchor.x())), static_cast<int>(std::lround(anchor.y())) - kLeader);
}

void ForestLandmarkCard::restyle() {
    const bool dark = isDark(this);
    const QColor ink = ForestInk::color(ForestInkToken::ink, dark);
    // The palette is set on the label and not on the card, so restyle does not send the card
    // another PaletteChange and set off changeEvent again.
    auto paint = [](QLabel* label, QColor colour) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, colour);
        label->setPalette(palette);
    };
    paint(caption_, withOpacity(ink, kQuietInkOpacity));
    paint(body_, ink);
    paint(secondary_, withOpacity(ink, kQuietInkOpacity));
}

void ForestLandmarkCard::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        restyle();
}

void ForestLandmarkCard::paintEvent(QPaintEvent*) {
    // The leader runs from the landmark (bottom-left, 16 below the card's top) up to the card's corner.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDark(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(ForestInk::color(ForestInkToken::paper, dark), kPaperOpacity));
    // The paper starts at x = 11, under the upper end of the leader, and its top edge lies 3 above
    // the widget, where it is clipped.
    painter.drawRoundedRect(QRectF(rect()).adjusted(kLeader - 5, -3, 0, 0), 5, 5);
    QPen pen(withOpacity(ForestInk::color(ForestInkToken::ink, dark), 0.4), 0.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.drawLine(QPointF(0, kLeader), QPointF(kLeader, 0));
}

}  // namespace mirn
