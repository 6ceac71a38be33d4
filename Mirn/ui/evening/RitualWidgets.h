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
    // What moves on a row's mark while it changes (see the setters below).
    struct MarkMotion {
        double pulseScale = 1.0;
        double pulseOpacity = 1.0;
        // Below 0: the dot is drawn in the look's own form.
        double dotFill = -1;
        bool dotScaled = false;
        QColor colour;
    };
    RitualRowButton(const QString& title, Look look, QWidget* parent = nullptr);
    // Paints a row of `size` as the button paints itself.
    static void paintRow(QPainter& painter, const QSizeF& size, const QString& title, const Look& look, const MarkMotion& motion,
                         bool dark);
    const Look& look() const { return look_; }
    // The mark's swell while a pulse plays: a scale and a factor on its opacity.
    void setMarkPulse(double scale, double opacity);
    // A dot between its two forms while it changes: 1 filled, 0 hollow; both forms are drawn, each
    // at its share of the opacity. With `scaled`, each form also grows from half its size as it comes
    // in (and shrinks towards half as it goes).
    void setDotFill(double fill, bool scaled = false);
    double dotFill() const { return motion_.dotFill; }
    // The whole row's opacity, the mark's opacity and the mark's colour while they move.
    void setRowOpacity(double opacity);
    void setMarkOpacity(double opacity);
    void setMarkColour(const QColor& colour);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look look_;
    MarkMotion motion_;
};

// A hairline 0.5 high across the width, inset on both sides.
QWidget* ritualHairline(QWidget* parent, int inset, double opacity = 1.0);
// A label in a font and tone of the scheme the parent is drawn in.
QLabel* ritualLabel(const QString& text, const QFont& font, const Tone& tone, QWidget* parent, bool wrap = false,
                    double opacity = 1.0);
// A borderless text button.
QAbstractButton* ritualTextButton(const QString& text, const QFont& font, const Tone& tone, QWidget* parent,
                                  const QString& objectName, double opacity = 1.0);
// A borderless text button whose words wrap onto as many lines as the column's width asks, leading-aligned.
QAbstractButton* ritualWrappingTextButton(const QString& text, const QFont& font, const Tone& tone, QWidget* parent,
                                          const QString& objectName);
// The gold "Lock in" pill, its label in the dark ink the gold fill needs.
QAbstractButton* ritualLockInButton(QWidget* parent, const QString& objectName);

}  // namespace mirn
