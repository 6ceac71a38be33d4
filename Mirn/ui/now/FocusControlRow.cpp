/*
 * Provides the round buttons under a focus session and the row that holds them. Each button draws
 * itself as a circle around a glyph, filled with gold for finishing and outlined otherwise. The
 * row keeps no session state: it passes clicks on as its own signals, and its owner reports back
 * through setPaused() and setControlsDisabled().
 */
#include "ui/now/FocusControlRow.h"

#include "ui/kit/Tokens.h"
#include "ui/now/NowGlyph.h"

#include <QHBoxLayout>
#include <QPainter>

namespace mirn {

NowCircleButton::NowCircleButton(const QString& glyph, bool finish, QWidget* parent)
    : QAbstractButton(parent), glyph_(glyph), finish_(finish)
{
    setFixedSize(48, 48);
    setCursor(Qt::PointingHandCursor);
    // Neither a click nor the Tab key moves the keyboard focus here, so it stays where it was.
    setFocusPolicy(Qt::NoFocus);
}

void NowCircleButton::setGlyph(const QString& glyph)
{
    if (glyph_ == glyph)
        return;
    glyph_ = glyph;
    update();
}

bool NowCircleButton::hitButton(const QPoint& pos) const
{
    const QPointF d = QPointF(pos) - QRectF(rect()).center();
    // Only the circle takes clicks, not the square's corners. From the centre (24, 24), the point
    // (2, 2) gives 484 + 484 = 968, over 576, and misses; (24, 1) gives 529 and hits.
    return d.x() * d.x() + d.y() * d.y() <= 24.0 * 24.0;
}

void NowCircleButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Disabled wins over pressed. The opacity is set before anything is drawn, so it fades circle
    // and glyph alike.
    if (!isEnabled())
        painter.setOpacity(0.45);
    else if (isDown())
        painter.setOpacity(0.7);
    const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (finish_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(MirnPalette::gold.in(this));
        painter.drawEllipse(circle);
        // A 16 px box with 16 px on every side is centred in the fixed 48 px button; a new size
        // needs new numbers here and in hitButton(). The ink is the same in both schemes because
        // the gold beneath it stays light.
        paintNowGlyph(painter, glyph_, QRectF(16, 16, 16, 16), MirnPalette::inkFixed.in(this));
        return;
    }
    painter.setPen(QPen(MirnPalette::rule.in(this), 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle);
    paintNowGlyph(painter, glyph_, QRectF(16, 16, 16, 16), MirnPalette::inkSecondary.in(this));
}

FocusControlRow::FocusControlRow(bool showsPause, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("focusControlRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(24);
    reset_ = new NowCircleButton(QStringLiteral("arrow.counterclockwise"), false, this);
    reset_->setObjectName(QStringLiteral("focusReset"));
    reset_->setToolTip(QStringLiteral("Start this sitting again from zero"));
    row->addWidget(reset_);
    connect(reset_, &QAbstractButton::clicked, this, &FocusControlRow::resetClicked);
    // The pause button is created only here, which is why the two setters below test for it.
    if (showsPause) {
        pause_ = new NowCircleButton(QStringLiteral("pause.fill"), false, this);
        pause_->setObjectName(QStringLiteral("focusPauseToggle"));
        row->addWidget(pause_);
        connect(pause_, &QAbstractButton::clicked, this, &FocusControlRow::pauseToggleClicked);
    }
    finish_ = new NowCircleButton(QStringLiteral("checkmark"), true, this);
    finish_->setObjectName(QStringLiteral("focusFinish"));
    row->addWidget(finish_);
    connect(finish_, &QAbstractButton::clicked, this, &FocusControlRow::finishClicked);
}

void FocusControlRow::setPaused(bool paused)
{
    // The glyph shows what the next click does, not the current state: a paused session shows
    // play.
    if (pause_)
        pause_->setGlyph(paused ? QStringLiteral("play.fill") : QStringLiteral("pause.fill"));
}

void FocusControlRow::setControlsDisabled(bool disabled)
{
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(reset_), static_cast<QAbstractButton*>(pause_),
                                    static_cast<QAbstractButton*>(finish_)}) {
        if (button)
            button->setEnabled(!disabled);
    }
}

}  // namespace mirn
