#pragma once

#include "ui/kit/Tokens.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class QLabel;

namespace mirn {

// A plain widget whose background a function paints (card fills, bars, hairlines).
class RitualPaintedPanel final : public QWidget {
    Q_OBJECT
public:
    using Painter = std::function<void(QPainter&, const QRectF&, bool dark)>;
    RitualPaintedPanel(Painter painter, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Painter painter_;
};

// One row of the ritual's lists: a mark (a dot, filled or hollow, or a small symbol), a one-line
// title elided at its end, and an optional gold check mark. The whole row takes the click.
class RitualRowButton final : public QAbstractButton {
    Q_OBJECT
public:
    struct Look {
        enum class Mark { filledDot, hollowDot, symbol, none };
        Mark mark = Mark::filledDot;
        QString symbol;  // for Mark::symbol
        double dotSize = 7;
        Tone markTone = MirnPalette::gold;
        double markOpacity = 1.0;
        double markScale = 1.0;
        QFont font;
        Tone titleTone = MirnPalette::ink;
        double rowOpacity = 1.0;
        bool checked = false;
        int horizontalPadding = 20;
        int verticalPadding = 13;
        int spacing = 12;
        int minimumHeight = 0;
    };
    RitualRowButton(const QString& title, Look look, QWidget* parent = nullptr);
    const Look& look() const { return look_; }
    // The mark's swell while a pulse plays: a scale and a factor on its opacity.
    void setMarkPulse(double scale, double opacity);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look look_;
    double pulseScale_ = 1.0;
    double pulseOpacity_ = 1.0;
};

// A hairline 0.5 high across the width, inset on both sides.
QWidget* ritualHairline(QWidget* parent, int inset, double opacity = 1.0);
// A label in a font and tone of the scheme the parent is drawn in.
QLabel* ritualLabel(const QString& text, const QFont& font, const Tone& tone, QWidget* parent, bool wrap = false,
                    double opacity = 1.0);
// A borderless text button.
QAbstractButton* ritualTextButton(const QString& text, const QFont& font, const Tone& tone, QWidget* parent,
                                  const QString& objectName, double opacity = 1.0);
// The gold "Lock in" pill, its label in the dark ink the gold fill needs.
QAbstractButton* ritualLockInButton(QWidget* parent, const QString& objectName);

}  // namespace mirn
