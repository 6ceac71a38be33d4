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

QSize InkLabel::sizeHint() const
{
    if (!wordWrap())
        return QLabel::sizeHint();
    const QMargins margins = contentsMargins();
    const int natural = fontMetrics().horizontalAdvance(text()) + margins.left() + margins.right() + 2 * margin() + 1;
    const int width = std::min(natural, maximumWidth());
    return {width, heightForWidth(width)};
}

int InkLabel::heightForWidth(int width) const
{
    return QLabel::heightForWidth(std::min(width, maximumWidth()));
}

void InkLabel::applyInk()
{
    // The label's own text colour is ours, so the scheme is read from the widget around it.
    const bool dark = parentWidget() ? isDark(parentWidget()) : isDarkPalette(QApplication::palette());
    const QColor color = MirnPalette::textForm(ink_).resolve(dark);
    if (palette().color(QPalette::WindowText) == color)
        return;
    applying_ = true;
    QPalette changed = palette();
    changed.setColor(QPalette::WindowText, color);
    setPalette(changed);
    applying_ = false;
}

void InkLabel::changeEvent(QEvent* event)
{
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) && !applying_)
        applyInk();
    QLabel::changeEvent(event);
}

}  // namespace mirn
