/*
 * Colours a plain-text label from the scheme around it and remembers the measures of wrapped text.
 * sizeHint picks a width and takes its height from heightForWidth; both first compare the label's
 * current state with the one measured, so no setter has to clear the cache. Palette and parent
 * changes lead back to applyInk.
 */
#include "ui/kit/InkLabel.h"

#include <QApplication>
#include <QEvent>

#include <algorithm>

namespace mirn {

InkLabel::InkLabel(const QString& text, Tone ink, const QFont& font, QWidget* parent) : QLabel(parent), ink_(ink)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(font);
    applyInk();
}

InkLabel& InkLabel::wrapCentred(int maximumWidth)
{
    setWordWrap(true);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setMaximumWidth(maximumWidth);
    return *this;
}

InkLabel::Measured InkLabel::measured() const
{
    return {text(), font(), contentsMargins(), margin(), indent(), maximumWidth()};
}

void InkLabel::forgetMeasuresUnlessCurrent() const
{
    Measured now = measured();
    if (measuredFor_ == now)
        return;
    measuredFor_ = std::move(now);
    naturalWidth_.reset();
    heights_.clear();
}

QSize InkLabel::sizeHint() const
{
    if (!wordWrap())
        return QLabel::sizeHint();
    forgetMeasuresUnlessCurrent();
    if (!naturalWidth_) {
        const QMargins& margins = measuredFor_->margins;
        // The text on one line plus its margins and a spare pixel: an advance of 120 without
        // margins gives 121, which a maximum of 100 then cuts to 100.
        naturalWidth_ = fontMetrics().horizontalAdvance(text()) + margins.left() + margins.right() + 2 * margin() + 1;
    }
    const int width = std::min(*naturalWidth_, maximumWidth());
    return {width, heightForWidth(width)};
}

int InkLabel::heightForWidth(int width) const
{
    width = std::min(width, maximumWidth());
    if (!wordWrap())
        return QLabel::heightForWidth(width);
    forgetMeasuresUnlessCurrent();
    for (const auto& [asked, height] : heights_) {
        if (asked == width)
            return height;
    }
    const int height = QLabel::heightForWidth(width);
    // Four widths are kept at most; the oldest entry makes room.
    if (heights_.size() >= 4)
        heights_.erase(heights_.begin());
    heights_.emplace_back(width, height);
    return height;
}

void InkLabel::applyInk()
{
    // The label's own text colour is ours, so the scheme is read from the widget around it.
    const bool dark = parentWidget() ? isDark(parentWidget()) : isDarkPalette(QApplication::palette());
    const QColor color = MirnPalette::textForm(ink_).resolve(dark);
    if (palette().color(QPalette::WindowText) == color)
        return;
    // setPalette sends a PaletteChange at once, and the flag keeps changeEvent from calling back
    // into here.
    applying_ = true;
    QPalette changed = palette();
    changed.setColor(QPalette::WindowText, color);
    setPalette(changed);
    applying_ = false;
}

void InkLabel::changeEvent(QEvent* event)
{
    // A new parent can bring another scheme, so it counts like a palette change.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) && !applying_)
        applyInk();
    QLabel::changeEvent(event);
}

}  // namespace mirn
