#pragma once

#include "ui/kit/Motion.h"
#include "ui/kit/Tokens.h"

#include <QWidget>

namespace mirn {

// A short figure whose changes roll the way a counter counts: counting up, the characters that differ
// slide up out of their places and fade while the new ones rise into them from below; counting down,
// the other way. A text of another length rolls as a whole. Under reduce motion nothing travels: the
// new text fades in over the old.
class RollingText final : public QWidget {
    Q_OBJECT
public:
    RollingText(const QString& text, Tone ink, const QFont& font, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    // The text being rolled away, while a roll runs.
    const QString& leavingText() const { return leaving_; }
    // How far the roll has got, 0…1 (1 at rest).
    double progress() const { return progress_->value(); }
    bool isRolling() const { return progress_->isAnimating(); }

    // Shows `text` at once.
    void setText(const QString& text);
    // Rolls from what is shown to `text` with `animation`.
    void rollTo(const QString& text, const Animation& animation, bool countsDown = false);
    bool countsDown() const { return countsDown_; }
    void setAlignment(Qt::Alignment alignment);
    // Digits of equal width (the font's widest), so a figure keeps its width as it counts.
    void setTabularDigits(bool tabular);
    bool tabularDigits() const { return tabular_; }

    // Draws the roll from `from` to `to` at `progress` in `rect`, for views that paint it themselves.
    static void paintRoll(QPainter& painter, const QRectF& rect, Qt::Alignment alignment, const QFont& font,
                          const QColor& color, const QString& from, const QString& to, double progress, bool countsDown,
                          bool reduced, bool tabular = false);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QString text_;
    QString leaving_;
    Tone ink_;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
    bool countsDown_ = false;
    bool tabular_ = false;
    MotionValue* progress_;
};

}  // namespace mirn
