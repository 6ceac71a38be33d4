#pragma once

#include "ui/kit/Tokens.h"

#include <QAbstractButton>
#include <QIcon>
#include <QPainterPath>
#include <QWidget>

#include <optional>
#include <vector>

class QHBoxLayout;

namespace mirn {

class InkLabel;
class MotionValue;

// The header at the top of a page: a large serif title (it wraps), a one-line subtitle (cut with an
// ellipsis when long) and a trailing slot for controls, over a hairline; on the page's paper.
class PageMasthead final : public QWidget {
    Q_OBJECT
public:
    // A plain-text subtitle.
    PageMasthead(const QString& title, const QString& subtitle, QWidget* parent = nullptr);
    // Any subtitle view.
    PageMasthead(const QString& title, QWidget* subtitle, QWidget* parent = nullptr);

    // Adds a control to the trailing slot (36 high), after those already there.
    void addTrailing(QWidget* widget);
    InkLabel* titleLabel() const { return title_; }
    QWidget* subtitle() const { return subtitle_; }
    // The hairline's y in the masthead.
    int hairlineY() const;

    static QFont titleFont();
    static QFont subtitleFont();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void build(const QString& title, QWidget* subtitle);

    InkLabel* title_ = nullptr;
    QWidget* subtitle_ = nullptr;
    QHBoxLayout* trailing_ = nullptr;
};

// One line of text in an ink, cut with an ellipsis when it does not fit.
class ElidedInkLabel final : public QWidget {
public:
    ElidedInkLabel(const QString& text, Tone ink, const QFont& font, QWidget* parent = nullptr);
    QString shownText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    Tone ink_;
};

// The icon buttons of a masthead: a symbol in the muted ink that warms to gold while the pointer
// rests on it (fading over 0.12 s each way), with a tooltip (empty when none is given).
class MastheadGlyphButton final : public QAbstractButton {
    Q_OBJECT
public:
    MastheadGlyphButton(const QIcon& symbol, const std::optional<QString>& help, QWidget* parent = nullptr);

    bool isHovered() const { return hovered_; }
    // 0 resting, 1 hovered; between while the colour fades.
    double warmth() const;
    QColor glyphColour() const;
    QSize sizeHint() const override { return {22, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHovered(bool hovered);

    QIcon symbol_;
    bool hovered_ = false;
    MotionValue* warmth_;
};

// The dash that marks a day whose hours were set for that day only: 9 by 1, `ink` at 55 %.
struct ChangedDayMark {
    QColor ink;

    static constexpr qreal width = 9;
    static constexpr qreal height = 1;
    static QString accessibilityLabel() { return QStringLiteral("These hours are just for this day"); }
    // Drawn centred in `frame`.
    void paint(QPainter& painter, const QRectF& frame) const;
};

// The changed-day mark where a screen lays it over its own drawing: the mark centred in the widget,
// in `ink`, read by assistive technology by the mark's label. It takes no pointer.
class ChangedDayMarkView final : public QWidget {
public:
    ChangedDayMarkView(Tone ink, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Tone ink_;
};

// Two rounded stones resting on a ground line, 64 by 44.
struct RestGlyph {
    static constexpr QSizeF size{64, 44};
    static void paint(QPainter& painter, const QPointF& topLeft, bool dark);
};

// A closed outline through the points with softly rounded corners: each corner's radius is cut to
// half its shorter edge, and a corner with an edge of length 0 stays sharp. Fewer than three points
// give an empty path.
QPainterPath roundedPolygonPath(const std::vector<QPointF>& points, double cornerRadius);

}  // namespace mirn
