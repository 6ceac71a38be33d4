#include "ui/evening/RitualWidgets.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QtMath>

namespace mirn {

namespace {

QString colourCss(const QColor& colour)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(colour.red()).arg(colour.green()).arg(colour.blue()).arg(colour.alphaF());
}

}  // namespace

RitualPaintedPanel::RitualPaintedPanel(Painter painter, QWidget* parent) : QWidget(parent), painter_(std::move(painter)) {}

void RitualPaintedPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (painter_)
        painter_(painter, QRectF(rect()), isDark(this));
}

RitualRowButton::RitualRowButton(const QString& title, Look look, QWidget* parent) : QAbstractButton(parent), look_(std::move(look))
{
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RitualRowButton::setMarkPulse(double scale, double opacity)
{
    if (scale == pulseScale_ && opacity == pulseOpacity_)
        return;
    pulseScale_ = scale;
    pulseOpacity_ = opacity;
    update();
}

QSize RitualRowButton::sizeHint() const
{
    const QFontMetricsF metrics(look_.font);
    const int height = std::max(look_.minimumHeight, qCeil(metrics.height() + 2 * look_.verticalPadding));
    return {qCeil(2 * look_.horizontalPadding + 16 + look_.spacing + metrics.horizontalAdvance(text()) + 8), height};
}

void RitualRowButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(look_.rowOpacity);
    const bool dark = isDark(this);
    const double midY = height() / 2.0;
    double x = look_.horizontalPadding;
    const QColor mark = withOpacity(look_.markTone.resolve(dark), look_.markOpacity * pulseOpacity_);
    switch (look_.mark) {
    case Look::Mark::filledDot:
    case Look::Mark::hollowDot: {
        const double size = look_.dotSize * look_.markScale * pulseScale_;
        const QRectF dot(x + (16 - size) / 2, midY - size / 2, size, size);
        if (look_.mark == Look::Mark::filledDot) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(mark);
            painter.drawEllipse(dot);
        } else {
            painter.setPen(QPen(mark, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(dot.adjusted(0.5, 0.5, -0.5, -0.5));
        }
        break;
    }
    case Look::Mark::symbol: {
        // A symbol is read like a word: it takes the tone's text form. The fallback faces draw some
        // symbols (the moon) in hairline strokes that show only a pale blend of any ink, so the outline
        // is traced a little thicker.
        QPainterPath glyph;
        glyph.addText(0, 0, MirnFont::sans(12), look_.symbol);
        const QRectF bounds = glyph.boundingRect();
        glyph.translate(x + 8 - bounds.center().x(), midY - bounds.center().y());
        const QColor ink = withOpacity(MirnPalette::textForm(look_.markTone).resolve(dark), look_.markOpacity * pulseOpacity_);
        painter.setPen(QPen(ink, 0.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(ink);
        painter.drawPath(glyph);
        break;
    }
    case Look::Mark::none:
        break;
    }
    x += 16 + look_.spacing;
    const double trailing = look_.checked ? 20 : 0;
    const QRectF titleRect(x, 0, std::max(0.0, width() - x - look_.horizontalPadding - 8 - trailing), height());
    painter.setFont(look_.font);
    painter.setPen(look_.titleTone.resolve(dark));
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(look_.font).elidedText(text(), Qt::ElideRight, titleRect.width()));
    if (look_.checked) {
        painter.setFont(MirnFont::sans(11, QFont::Bold));
        painter.setPen(MirnPalette::textForm(MirnPalette::gold).resolve(dark));
        painter.drawText(QRectF(width() - look_.horizontalPadding - trailing, 0, trailing, height()), Qt::AlignCenter,
                         QStringLiteral("\u2713"));
    }
}

QWidget* ritualHairline(QWidget* parent, int inset, double opacity)
{
    auto* line = new RitualPaintedPanel(
        [inset, opacity](QPainter& painter, const QRectF& rect, bool dark) {
            painter.fillRect(QRectF(rect.left() + inset, rect.top(), std::max(0.0, rect.width() - 2 * inset), 0.5),
                             withOpacity(MirnPalette::rule.resolve(dark), opacity));
        },
        parent);
    line->setFixedHeight(1);
    return line;
}

QLabel* ritualLabel(const QString& text, const QFont& font, const Tone& tone, QWidget* parent, bool wrap, double opacity)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setWordWrap(wrap);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }")
                             .arg(colourCss(withOpacity(MirnPalette::textForm(tone).resolve(isDark(parent)), opacity))));
    return label;
}

QAbstractButton* ritualTextButton(const QString& text, const QFont& font, const Tone& tone, QWidget* parent,
                                  const QString& objectName, double opacity)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    button->setFlat(true);
    button->setFont(font);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; color: %1; text-align: left; }")
                              .arg(colourCss(withOpacity(tone.resolve(isDark(parent)), opacity))));
    return button;
}

QAbstractButton* ritualLockInButton(QWidget* parent, const QString& objectName)
{
    auto* button = ritualTextButton(QStringLiteral("Lock in"), MirnFont::sans(13, QFont::DemiBold), MirnPalette::goldFillLabel, parent,
                                    objectName);
    button->setStyleSheet(button->styleSheet()
                          + QStringLiteral("QPushButton { background: %1; border-radius: 14px; padding: 7px 14px; }")
                                .arg(MirnPalette::gold.resolve(isDark(parent)).name()));
    return button;
}

}  // namespace mirn
