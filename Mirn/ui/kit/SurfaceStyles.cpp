#include "ui/kit/SurfaceStyles.h"

#include "ui/kit/PanelPresenter.h"
#include "ui/kit/Tokens.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPixmapCache>
#include <QTextBoundaryFinder>

#include <cmath>
#include <vector>

namespace mirn {

namespace {

// One pass of a box blur over the alpha of a premultiplied image, along rows or columns.
void boxBlurAlpha(QImage& image, int box, bool horizontal)
{
    if (box < 1)
        return;
    const int width = image.width();
    const int height = image.height();
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    std::vector<int> alpha(static_cast<std::size_t>(length));
    for (int line = 0; line < lines; ++line) {
        auto pixel = [&](int at) -> QRgb* {
            return horizontal ? reinterpret_cast<QRgb*>(image.scanLine(line)) + at
                              : reinterpret_cast<QRgb*>(image.scanLine(at)) + line;
        };
        for (int at = 0; at < length; ++at)
            alpha[static_cast<std::size_t>(at)] = qAlpha(*pixel(at));
        int sum = 0;
        const int span = 2 * box + 1;
        for (int at = -box; at <= box; ++at)
            sum += (at >= 0 && at < length) ? alpha[static_cast<std::size_t>(at)] : 0;
        for (int at = 0; at < length; ++at) {
            const int value = sum / span;
            *pixel(at) = qRgba(0, 0, 0, value);
            const int leaving = at - box;
            const int entering = at + box + 1;
            if (leaving >= 0)
                sum -= alpha[static_cast<std::size_t>(leaving)];
            if (entering < length)
                sum += alpha[static_cast<std::size_t>(entering)];
        }
    }
}

// The blurred mask of a shape, cached: the same panels cast the same shadows frame after frame.
QImage shadowMask(const QPainterPath& shape, qreal radius, const QPointF& origin)
{
    const QRectF bounds = shape.boundingRect();
    const int pad = static_cast<int>(std::ceil(radius)) + 2;
    const QSize size(static_cast<int>(std::ceil(bounds.width())) + 2 * pad,
                     static_cast<int>(std::ceil(bounds.height())) + 2 * pad);
    QImage mask(size, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(pad - origin.x(), pad - origin.y());
        painter.fillPath(shape, Qt::black);
    }
    // Three box passes approximate a Gaussian whose sigma is half the radius.
    const qreal sigma = radius / 2;
    const int box = static_cast<int>(std::lround(std::sqrt(12 * sigma * sigma / 3 + 1) / 2 - 0.5));
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurAlpha(mask, box, true);
        boxBlurAlpha(mask, box, false);
    }
    return mask;
}

// The shape's outline relative to its corner: equal shapes anywhere share one shadow.
size_t shapeHash(const QPainterPath& shape, const QPointF& origin)
{
    size_t seed = 0;
    for (int index = 0; index < shape.elementCount(); ++index) {
        const QPainterPath::Element element = shape.elementAt(index);
        seed = qHashMulti(seed, static_cast<int>(element.type), std::round((element.x - origin.x()) * 8),
                          std::round((element.y - origin.y()) * 8));
    }
    return seed;
}

// The shadow of `shape` tinted with `colour`, from the pixmap cache when it was made before. Its top
// left corner falls at the returned point (before any offset).
QPixmap tintedShadow(const QPainterPath& shape, const QColor& colour, qreal radius, QPointF* corner)
{
    const QRectF bounds = shape.boundingRect();
    const QPointF origin(std::floor(bounds.left()), std::floor(bounds.top()));
    const int pad = static_cast<int>(std::ceil(radius)) + 2;
    *corner = origin - QPointF(pad, pad);
    const QString key = QStringLiteral("mirnShadow:%1:%2:%3:%4")
                            .arg(bounds.width(), 0, 'f', 1)
                            .arg(bounds.height(), 0, 'f', 1)
                            .arg(radius, 0, 'f', 1)
                            .arg(static_cast<qulonglong>(shapeHash(shape, origin)));
    QPixmap tinted;
    const QString tintedKey = key + QStringLiteral(":") + QString::number(colour.rgba(), 16);
    if (!QPixmapCache::find(tintedKey, &tinted)) {
        QImage mask = shadowMask(shape, radius, origin);
        QPainter tint(&mask);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(mask.rect(), colour);
        tint.end();
        tinted = QPixmap::fromImage(mask);
        QPixmapCache::insert(tintedKey, tinted);
    }
    return tinted;
}

}  // namespace

void paintSoftShadow(QPainter& painter, const QPainterPath& shape, const QColor& colour, qreal radius, QPointF offset)
{
    if (colour.alpha() == 0 || shape.isEmpty())
        return;
    QPointF corner;
    const QPixmap tinted = tintedShadow(shape, colour, radius, &corner);
    painter.drawPixmap(corner + offset, tinted);
}

void paintRoundedRectShadow(QPainter& painter, const QRectF& rect, qreal cornerRadius, qreal ring, const QColor& colour,
                            qreal radius, QPointF offset)
{
    if (colour.alpha() == 0 || rect.isEmpty())
        return;
    const auto shapeOf = [&](QSizeF size) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect.topLeft(), size), cornerRadius, cornerRadius);
        if (ring <= 0)
            return shape;
        QPainterPathStroker stroker;
        stroker.setWidth(ring);
        return stroker.createStroke(shape);
    };
    // Past its corners and the blur's reach the shadow is the same all along an edge: it is blurred
    // for a rectangle just long enough to hold both corners, and its middle row and column are
    // stretched to the whole length. A long band costs what a small card does.
    const int reach = static_cast<int>(std::ceil(cornerRadius + ring / 2 + radius)) + 3;
    const int least = 2 * reach + 2;
    const auto shortened = [least](qreal length) { return length > least + 1 ? least + (length - std::floor(length)) : length; };
    const QSizeF small(shortened(rect.width()), shortened(rect.height()));
    QPointF corner;
    const QPixmap tinted = tintedShadow(shapeOf(small), colour, radius, &corner);
    // As wide and tall as the whole rectangle's own shadow would be.
    const int extraX = static_cast<int>(std::ceil(rect.width()) - std::ceil(small.width()));
    const int extraY = static_cast<int>(std::ceil(rect.height()) - std::ceil(small.height()));
    // The stretched row and column, in the small shadow; none when that side was not shortened.
    const int pad = static_cast<int>(std::ceil(radius)) + 2;
    const int splitX = pad + reach + 1;
    const int splitY = pad + reach + 1;
    const auto spans = [](int split, int extra, int length) {
        // Source start, source length, target start, target length, for the three spans of one axis.
        struct Span { int from, size, to, drawn; };
        if (extra <= 0)
            return std::vector<Span>{{0, length, 0, length}};
        return std::vector<Span>{{0, split, 0, split}, {split, 1, split, 1 + extra}, {split + 1, length - split - 1, split + 1 + extra, length - split - 1}};
    };
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QPointF at = corner + offset;
    // A stroked outline's shadow is clear well inside it: the stretched middle is not drawn.
    const bool clearMiddle = ring > 0 && extraX > 0 && extraY > 0;
    for (const auto& row : spans(splitY, extraY, tinted.height())) {
        for (const auto& column : spans(splitX, extraX, tinted.width())) {
            if (clearMiddle && row.from == splitY && column.from == splitX)
                continue;
            painter.drawPixmap(QRectF(at.x() + column.to, at.y() + row.to, column.drawn, row.drawn), tinted,
                               QRectF(column.from, row.from, column.size, row.size));
        }
    }
    painter.restore();
}

void paintCardStyle(QPainter& painter, const QRectF& rect, const QColor& background, const QColor& border)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect, MirnMetrics::cardStyleRadius, MirnMetrics::cardStyleRadius);
    paintSoftShadow(painter, shape, MirnPalette::popoverShadow.resolve(false), 8, QPointF(0, 2));
    painter.fillPath(shape, background);
    if (border.alpha() > 0) {
        QPen pen(border, 0.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.strokePath(shape, pen);
    }
    painter.restore();
}

void paintChipStyle(QPainter& painter, const QRectF& rect, const QColor& fill, const QColor& border, qreal lineWidth)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = std::min(rect.width(), rect.height()) / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(rect, radius, radius);
    painter.fillPath(capsule, fill);
    if (lineWidth > 0 && border.alpha() > 0) {
        QPen pen(border, lineWidth);
        pen.setMiterLimit(10);
        painter.strokePath(capsule, pen);
    }
    painter.restore();
}

void paintSheetChrome(QPainter& painter, const QRectF& rect, qreal cornerRadius, MirnPanelSurface surface, bool dark)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect, cornerRadius, cornerRadius);
    paintSoftShadow(painter, shape, MirnPalette::sheetShadowFar.resolve(dark), 30, QPointF(0, 14));
    paintSoftShadow(painter, shape, MirnPalette::sheetShadowNear.resolve(dark), 2, QPointF(0, 1));
    const bool forest = surface == MirnPanelSurface::forest;
    painter.fillPath(shape, (forest ? MirnPalette::forestPaper : MirnPalette::sheetSurface).resolve(dark));
    QPen pen((forest ? MirnPalette::forestInkFaint : MirnPalette::sheetBorder).resolve(dark), 1);
    pen.setMiterLimit(10);
    painter.strokePath(shape, pen);
    painter.restore();
}

QString chipLabel(const QString& title)
{
    const QString trimmed = title.trimmed();
    // Characters as a reader counts them, so an emoji or an accented letter is never cut in two.
    std::vector<qsizetype> ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmed);
    for (qsizetype at = finder.toNextBoundary(); at != -1; at = finder.toNextBoundary())
        ends.push_back(at);
    if (ends.size() <= 32)
        return trimmed;
    QString cut = trimmed.left(ends[30]);
    // White space comes off both ends of the cut text, line breaks stay.
    auto isBlank = [](QChar c) { return c.isSpace() && c != u'\n' && c != u'\r' && c != QChar(0x2028) && c != QChar(0x2029) && c != QChar(0x0B) && c != QChar(0x0C) && c != QChar(0x85); };
    while (!cut.isEmpty() && isBlank(cut.back()))
        cut.chop(1);
    while (!cut.isEmpty() && isBlank(cut.front()))
        cut.remove(0, 1);
    return cut + QChar(0x2026);
}

}  // namespace mirn
