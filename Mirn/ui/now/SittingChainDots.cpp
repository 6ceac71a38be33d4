/*
 * Paints a chain of elements as a centred row of circles, with an optional marked index deciding
 * size, colour and wording. The constructor fixes the elements and sizes and words the help text
 * once; sizeHint() and paintEvent() then walk the elements with the same diameters and spacing, so
 * the drawn row matches the width asked for.
 */
#include "ui/now/SittingChainDots.h"

#include "ui/kit/Tokens.h"

#include <QPainter>
#include <cmath>

namespace mirn {

SittingChainDots::SittingChainDots(std::vector<BreakChain::Element> elements, std::optional<int> markedIndex, double dotSize,
                                   double markedSize, double spacing, QWidget* parent)
    : QWidget(parent), elements_(std::move(elements)), markedIndex_(markedIndex), dotSize_(dotSize), markedSize_(markedSize),
      spacing_(spacing)
{
    setObjectName(QStringLiteral("sittingChainDots"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Reads the member, because the parameter of the same content has already been moved from.
    const QString text = helpText(elements_.size(), markedIndex_);
    setToolTip(text);
    setAccessibleName(text);
}

QString SittingChainDots::helpText(std::size_t count, std::optional<int> markedIndex)
{
    const auto n = static_cast<long long>(count);
    // The index counts from zero and the text from one: 1 of 3 elements reads "2 of 3", while -1
    // or 3 falls through to the plain count.
    if (markedIndex && *markedIndex >= 0 && *markedIndex < n)
        return QStringLiteral("Where you are in this task's day: %1 of %2.").arg(*markedIndex + 1).arg(n);
    return QStringLiteral("This task's day comes in %1 parts, work and rest together.").arg(n);
}

bool SittingChainDots::isMarked(int index) const
{
    return markedIndex_ && *markedIndex_ == index && index >= 0 && index < static_cast<int>(elements_.size());
}

QSize SittingChainDots::sizeHint() const
{
    // Three elements with the middle one marked, at sizes 4 and 6 and spacing 10, give 4 + 16 + 14
    // = 34.
    double width = 0.0;
    for (int i = 0; i < static_cast<int>(elements_.size()); ++i)
        width += diameter(i) + (i > 0 ? spacing_ : 0.0);
    return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(markedSize_)));
}

void SittingChainDots::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Spare width is split evenly: 40 wide with a hint of 34 starts at 3.
    double x = (width() - sizeHint().width()) / 2.0;
    const double middle = height() / 2.0;
    for (int i = 0; i < static_cast<int>(elements_.size()); ++i) {
        const bool marked = isMarked(i);
        const double d = diameter(i);
        const QColor colour = marked ? MirnPalette::gold.in(this) : MirnPalette::inkMuted.in(this);
        if (elements_[static_cast<std::size_t>(i)].kind == BreakChain::Kind::sitting) {
            painter.setOpacity(marked ? 1.0 : 0.45);
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour);
            painter.drawEllipse(QRectF(x, middle - d / 2.0, d, d));
        } else {
            painter.setOpacity(marked ? 1.0 : 0.5);
            painter.setPen(QPen(colour, 1.0));
            painter.setBrush(Qt::NoBrush);
            // The pen straddles its path, so the half-unit inset keeps the ring's outer edge at
            // diameter d.
            painter.drawEllipse(QRectF(x + 0.5, middle - d / 2.0 + 0.5, d - 1.0, d - 1.0));
        }
        x += d + spacing_;
    }
}

}  // namespace mirn
