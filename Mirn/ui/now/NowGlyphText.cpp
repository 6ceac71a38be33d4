#include "ui/now/NowGlyphText.h"

#include <QCache>
#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <memory>

namespace mirn::NowGlyphText {
namespace {

// Glyph places are kept in eighths of a device pixel: an edge moves at most a sixteenth of a pixel,
// which no one can see at display sizes, and a glyph needs at most 64 pictures.
constexpr int kPlaceSteps = 8;
// Some four hundred pictures of 72-point glyphs (about fifty glyphs at every place); the least
// recently laid go first.
constexpr int kBudgetBytes = 16 * 1024 * 1024;

struct GlyphPicture {
    QImage image;   // device pixels
    QPoint origin;  // the whole-pixel part of the glyph's origin inside the image
};

QCache<QString, GlyphPicture>& pictures()
{
    static QCache<QString, GlyphPicture> cache(kBudgetBytes);
    return cache;
}

QString fontKey(const QRawFont& font)
{
    return font.familyName() + QChar(0) + font.styleName() + QChar(0) + QString::number(font.pixelSize(), 'g', 8) + QChar(0)
           + QString::number(int(font.weight())) + QChar(0) + QString::number(int(font.style()));
}

const GlyphPicture* pictureOf(const QRawFont& font, const QString& fontName, quint32 glyph, QPoint step, qreal scale,
                              const QColor& ink)
{
    const QString key = fontName + QChar(1) + QString::number(glyph) + QChar(1) + QString::number(step.x()) + QLatin1Char(',')
                        + QString::number(step.y()) + QChar(1) + QString::number(scale, 'g', 6) + QChar(1)
                        + QString::number(ink.rgba(), 16);
    if (const GlyphPicture* kept = pictures().object(key))
        return kept;
    const QRectF bounds = font.boundingRect(glyph);
    auto made = std::make_unique<GlyphPicture>();
    // Two pixels of room round the outline's box: antialiased edges spill past it.
    made->origin = QPoint(int(std::ceil(-bounds.left() * scale)) + 2, int(std::ceil(-bounds.top() * scale)) + 2);
    const QSize size(int(std::ceil(bounds.width() * scale)) + 5, int(std::ceil(bounds.height() * scale)) + 5);
    made->image = QImage(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    made->image.fill(Qt::transparent);
    made->image.setDevicePixelRatio(scale);
    {
        QPainter drawing(&made->image);
        drawing.setPen(ink);
        QGlyphRun run;
        run.setRawFont(font);
        run.setGlyphIndexes({glyph});
        run.setPositions({QPointF(0, 0)});
        const QPointF place(made->origin.x() + double(step.x()) / kPlaceSteps, made->origin.y() + double(step.y()) / kPlaceSteps);
        drawing.drawGlyphRun(place / scale, run);
    }
    const qsizetype bytes = made->image.sizeInBytes();
    const GlyphPicture* kept = made.get();
    if (!pictures().insert(key, made.release(), std::max<qsizetype>(1, bytes)))
        return nullptr;  // larger than the whole budget
    return kept;
}

// Only the device's own scale and a move by whole device pixels: anything else would stretch or
// blur the pictures.
bool lainByWholePixels(const QPainter& painter)
{
    if (painter.device() == nullptr)
        return false;
    const qreal scale = painter.device()->devicePixelRatioF();
    const QTransform& transform = painter.deviceTransform();
    return transform.type() <= QTransform::TxScale && transform.m11() == scale && transform.m22() == scale
           && transform.dx() == std::floor(transform.dx()) && transform.dy() == std::floor(transform.dy());
}

void layGlyphs(QPainter& painter, const QTextLine& line, QPointF at, const QColor& ink)
{
    const qreal scale = painter.device()->devicePixelRatioF();
    const QTransform device = painter.deviceTransform();
    painter.save();
    painter.resetTransform();
    for (const QGlyphRun& run : line.glyphRuns()) {
        const QRawFont font = run.rawFont();
        const QString fontName = fontKey(font);
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> places = run.positions();
        for (qsizetype i = 0; i < glyphs.size() && i < places.size(); ++i) {
            const QPointF exact = device.map(at + places.at(i));
            QPoint whole(int(std::floor(exact.x())), int(std::floor(exact.y())));
            QPoint step(int(std::lround((exact.x() - whole.x()) * kPlaceSteps)), int(std::lround((exact.y() - whole.y()) * kPlaceSteps)));
            if (step.x() == kPlaceSteps) {
                step.rx() = 0;
                ++whole.rx();
            }
            if (step.y() == kPlaceSteps) {
                step.ry() = 0;
                ++whole.ry();
            }
            const GlyphPicture* picture = pictureOf(font, fontName, glyphs.at(i), step, scale, ink);
            if (picture == nullptr)
                continue;
            // With the transform reset, a point is the device's pixel over its scale, and the picture
            // (at the device's scale) lies pixel on pixel.
            painter.drawImage(QPointF(whole - picture->origin) / scale, picture->image);
        }
    }
    painter.restore();
}

}  // namespace

void draw(QPainter& painter, const QRectF& rect, int flags, const QString& text, const QFont& font, const QColor& ink)
{
    if (text.isEmpty())
        return;
    if (!lainByWholePixels(painter) || font.underline() || font.strikeOut() || font.overline()) {
        painter.save();
        painter.setFont(font);
        painter.setPen(ink);
        painter.drawText(rect, flags, text);
        painter.restore();
        return;
    }
    // As the painter lays out text for drawText(rect, flags, text).
    QString laid = text;
    laid.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laid, font, painter.device());
    layout.setCacheEnabled(true);
    QTextOption option;
    option.setTextDirection(painter.layoutDirection());
    option.setAlignment((flags & Qt::AlignJustify) != 0 ? Qt::AlignJustify : Qt::AlignLeft);
    if ((flags & Qt::TextWrapAnywhere) != 0)
        option.setWrapMode(QTextOption::WrapAnywhere);
    const bool wrap = (flags & (Qt::TextWordWrap | Qt::TextWrapAnywhere)) != 0;
    if (!wrap)
        option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout.setTextOption(option);
    const bool clip = (flags & Qt::TextDontClip) == 0;
    const qreal lineWidth = wrap ? std::max<qreal>(0, rect.width()) : qreal(0x01000000);
    const qreal leading = QFontMetricsF(font, painter.device()).leading();
    qreal height = -leading;
    qreal width = 0;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(lineWidth);
        height += leading;
        height = std::ceil(height);  // lines sit on whole pixels
        line.setPosition(QPointF(0, height));
        height += line.ascent() + line.descent();
        width = std::max(width, line.naturalTextWidth());
        if (clip && height >= rect.height())
            break;
    }
    layout.endLayout();

    qreal yoff = 0;
    if ((flags & Qt::AlignBottom) != 0)
        yoff = rect.height() - height;
    else if ((flags & Qt::AlignVCenter) != 0)
        yoff = (rect.height() - height) / 2;
    const bool clipped = clip && (height > rect.height() || width > rect.width());
    painter.save();
    if (clipped)
        painter.setClipRect(rect, Qt::IntersectClip);
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        const qreal advance = line.horizontalAdvance();
        qreal xoff = 0;
        if ((flags & Qt::AlignRight) != 0)
            xoff = rect.width() - advance;
        else if ((flags & Qt::AlignHCenter) != 0)
            xoff = (rect.width() - advance) / 2;
        layGlyphs(painter, line, QPointF(rect.x() + xoff, rect.y() + yoff), ink);
    }
    painter.restore();
}

}  // namespace mirn::NowGlyphText
