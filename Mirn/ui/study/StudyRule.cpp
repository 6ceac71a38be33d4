/*
 * Fills a widget's whole rectangle with one tone, resolved against the widget at paint time.
 */
#include "ui/study/StudyRule.h"

#include <QPainter>

namespace mirn {

StudyRule::StudyRule(Tone tone, int thickness, int length, QWidget* parent) : QWidget(parent), tone_(tone)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Only the thickness is fixed for a horizontal rule, leaving its width to the layout.
    if (length > 0)
        setFixedSize(thickness, length);
    else
        setFixedHeight(thickness);
}

void StudyRule::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), tone_.in(this));
}

void StudyPaper::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), MirnPalette::paper.in(this));
}

}  // namespace mirn
