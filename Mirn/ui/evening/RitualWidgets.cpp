#include "ui/evening/RitualWidgets.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QtMath>

#include <algorithm>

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

void RitualRowButton::setDotFill(double fill, bool scaled)
{
    if (fill == dotFill_ && scaled == dotScaled_)
        return;
    dotFill_ = fill;
    dotScaled_ = scaled;
    update();
}

void RitualRowButton::setRowOpacity(double opacity)
{
    if (opacity == look_.rowOpacity)
        return;
    look_.rowOpacity = opacity;
    update();
}

void RitualRowButton::setMarkOpacity(double opacity)
{
    if (opacity == look_.markOpacity)
        return;
    look_.markOpacity = opacity;
    update();
}

void RitualRowButton::setMarkColour(const QColor& colour)
{
    if (colour == markColour_)
        return;
    markColour_ = colour;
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
    const QColor tone = markColour_.isValid() ? markColour_ : look_.markTone.resolve(dark);
    const QColor mark = withOpacity(tone, look_.markOpacity * pulseOpacity_);
    switch (look_.mark) {
    case Look::Mark::filledDot:
    case Look::Mark::hollowDot: {
        const double size = look_.dotSize * look_.markScale * pulseScale_;
        const auto dotAt = [&](double scale) {
            const double s = size * scale;
            return QRectF(x + (16 - s) / 2, midY - s / 2, s, s);
        };
        const auto filled = [&](double share, double scale) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(withOpacity(mark, share));
            painter.drawEllipse(dotAt(scale));
        };
        const auto hollow = [&](double share, double scale) {
            painter.setPen(QPen(withOpacity(mark, share), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(dotAt(scale).adjusted(0.5, 0.5, -0.5, -0.5));
        };
        if (dotFill_ < 0) {
            if (look_.mark == Look::Mark::filledDot)
                filled(1, 1);
            else
                hollow(1, 1);
            break;
        }
        const double fill = std::clamp(dotFill_, 0.0, 1.0);
        const auto scaleFor = [this](double share) { return dotScaled_ ? 0.5 + 0.5 * share : 1.0; };
        if (fill < 1)
            hollow(1 - fill, scaleFor(1 - fill));
        if (fill > 0)
            filled(fill, scaleFor(fill));
        break;
    }
    case Look::Mark::symbol:
        painter.setFont(MirnFont::sans(12));
        painter.setPen(mark);
        painter.drawText(QRectF(x, 0, 16, height()), Qt::AlignCenter, look_.symbol);
        break;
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
        painter.setFont(MirnFont::sans(10, QFont::Medium));
        painter.setPen(MirnPalette::gold.resolve(dark));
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
                             .arg(colourCss(withOpacity(tone.resolve(isDark(parent)), opacity))));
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

}  // namespace mirn
