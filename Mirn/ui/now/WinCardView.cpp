/*
 * Lays out a fixed-size summary card from top to bottom and turns it into a PNG. The paint method
 * keeps a running y, which grows by the height each drawWrapped call reports plus a gap, until the
 * rows reach the footer. The render method paints the same layout into an image at any scale, and
 * saveWinCardImage writes such an image to disk.
 */
#include "ui/now/WinCardView.h"

#include "ui/kit/Tokens.h"
#include "ui/now/NowText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QSaveFile>
#include <QTextLayout>

namespace mirn {

namespace {

const QColor& winCardInk()
{
    static const QColor colour(QStringLiteral("#1A1610"));
    return colour;
}
const QColor& winCardSecondaryInk()
{
    static const QColor colour(QStringLiteral("#685F53"));
    return colour;
}
const QColor& winCardMutedInk()
{
    static const QColor colour(QStringLiteral("#74695B"));
    return colour;
}
const QColor& winCardGold()
{
    static const QColor colour(QStringLiteral("#C4A24A"));
    return colour;
}

// Draws `text` from `top` within `width`, at most `maxLines` lines (the last cut with an ellipsis);
// returns the height used.
double drawWrapped(QPainter& painter, const QString& text, const QFont& font, double left, double top, double width, int maxLines)
{
    const QFontMetricsF metrics(font);
    QTextLayout layout(text, font);
    // The layout serves to find the line breaks; the lines are then drawn one by one as plain
    // strings.
    layout.beginLayout();
    std::vector<QString> lines;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // The last line allowed takes all the remaining text, not just what would wrap there, so
        // the ellipsis appears exactly when something is left out. With maxLines 1 this happens on
        // the first pass.
        if (static_cast<int>(lines.size()) == maxLines - 1) {
            lines.push_back(metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, width));
            break;
        }
        lines.push_back(text.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    painter.setFont(font);
    double y = top;
    for (const QString& line : lines) {
        // drawText at a point expects the baseline, so the ascent is added to the line's top.
        // Trimming removes the space a wrap leaves at the end of a line.
        painter.drawText(QPointF(left, y + metrics.ascent()), line.trimmed());
        y += metrics.lineSpacing();
    }
    return y - top;
}

}  // namespace

void WinCardView::paint(QPainter& painter, const platform::Calendar& calendar) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(QRectF(0, 0, kWidth, kHeight), QColor(QStringLiteral("#FAF8F4")));
    const double left = 44;
    const double width = kWidth - 88;
    double y = 48;
    painter.setPen(winCardMutedInk());
    y += drawWrapped(painter, NowText::longDay(date, calendar), MirnFont::serif(13), left, y, width, 1) + 28;
    painter.setPen(winCardInk());
    y += drawWrapped(painter, QStringLiteral("Today, done."), MirnFont::serif(32, QFont::Light, true), left, y, width, 1) + 4;
    painter.setPen(winCardSecondaryInk());
    y += drawWrapped(painter, QStringLiteral("You did what you came to do."), MirnFont::serif(14), left, y, width, 1) + 36;
    QColor rule = winCardGold();
    rule.setAlphaF(0.35f);
    painter.fillRect(QRectF(left, y, width, 1), rule);
    y += 1 + 28;

    const QFont titleFont = MirnFont::serif(15);
    const QFontMetricsF titleMetrics(titleFont);
    // The footer keeps its place at the bottom; rows that would run into it are not drawn.
    const QFont footerFont = MirnFont::serif(11, QFont::Light, true);
    const QFontMetricsF footerMetrics(footerFont);
    // Measured up from the bottom edge: a footer 15 high starts at 675 - 36 - 15 = 624.
    const double footerTop = kHeight - 36 - footerMetrics.height();
    for (std::size_t i = 0; i < completedTitles.size(); ++i) {
        const QString& title = completedTitles[i];
        const double textWidth = width - 3 - 12;
        // The text has 540 - 88 - 15 = 437 units. A wider title gets two lines, and drawWrapped
        // shortens what does not fit in them.
        const bool twoLines = titleMetrics.horizontalAdvance(title) > textWidth;
        // A row is never lower than its 18-unit colour bar.
        const double rowHeight = std::max(18.0, titleMetrics.lineSpacing() * (twoLines ? 2 : 1));
        // The first row that does not fit ends the list, even if a shorter one follows. With the
        // footer at 624, a row of 40 starting at 590 would end at 630 and is left out.
        if (y + rowHeight > footerTop)
            break;
        painter.setPen(Qt::NoPen);
        painter.setBrush(i < listColors.size() ? listColors[i] : winCardGold());
        // The bar is centred on the row, so beside a title 40 high it starts 11 below the row's
        // top.
        painter.drawRoundedRect(QRectF(left, y + (rowHeight - 18) / 2.0, 3, 18), 2, 2);
        painter.setPen(winCardInk());
        const double textHeight = titleMetrics.lineSpacing() * (twoLines ? 2 : 1);
        drawWrapped(painter, title, titleFont, left + 3 + 12, y + (rowHeight - textHeight) / 2.0, textWidth, 2);
        y += rowHeight + 14;
    }

    QColor footer = winCardMutedInk();
    footer.setAlphaF(0.7f);
    painter.setPen(footer);
    drawWrapped(painter, QStringLiteral("Mirn"), footerFont, left, footerTop, width, 1);
    painter.restore();
}

QImage WinCardView::render(const platform::Calendar& calendar, double scale) const
{
    QImage image(QSize(qRound(kWidth * scale), qRound(kHeight * scale)), QImage::Format_ARGB32_Premultiplied);
    // QImage is null when the size is empty or the memory could not be had; the caller gets that
    // null image back.
    if (image.isNull())
        return image;
    // With the device pixel ratio set, paint keeps working in units of 540 by 675 at every scale.
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    QPainter painter(&image);
    paint(painter, calendar);
    return image;
}

bool saveWinCardImage(const QImage& image, const QString& path)
{
    if (image.isNull() || path.isEmpty())
        return false;
    // QSaveFile writes to a temporary file and replaces the target in commit, so a failed write
    // leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (!image.save(&file, "PNG")) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace mirn
