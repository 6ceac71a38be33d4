/*
 * Lays a text out once as single-glyph slices and paints them as they look at a given progress.
 * The constructor fills the slices and the size; progressAt turns elapsed time into the progress
 * that paint takes. For each slice paint gets opacity, drop and blur from sliceLook and a picture
 * from imageFor, which renders it on first use and keeps it. That cache grows inside const methods
 * without a lock, so one object must not be painted from two threads at once.
 */
#include "ui/kit/QuietQuillText.h"

#include "ui/kit/FrameSchedule.h"
#include "ui/kit/Motion.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPaintDevice>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace mirn {

namespace {

// Blur steps of a quarter device pixel are finer than the eye can tell apart.
constexpr double kBlurStepPixels = 0.25;

// One pass of a Gaussian kernel along rows (or columns) of a premultiplied image.
void gaussianPass(QImage& image, const std::vector<double>& kernel, bool horizontal)
{
    // The kernel must have an odd length, 2 * half + 1, so that its middle entry falls on the
    // pixel being computed.
    const int half = static_cast<int>(kernel.size() / 2);
    const int width = image.width();
    const int height = image.height();
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    std::vector<QRgb> line(static_cast<std::size_t>(length));
    for (int l = 0; l < lines; ++l) {
        // The line is copied first because results go back into the same image; otherwise later
        // pixels would be computed from already blurred neighbours.
        for (int i = 0; i < length; ++i)
            line[static_cast<std::size_t>(i)] = horizontal ? image.pixel(i, l) : image.pixel(l, i);
        for (int i = 0; i < length; ++i) {
            double sum[4] = {0, 0, 0, 0};
            for (int k = -half; k <= half; ++k) {
                const int at = i + k;
                // Samples past the edge count as transparent, and the other weights are not scaled
                // up to make good for them.
                if (at < 0 || at >= length)
                    continue;
                const double weight = kernel[static_cast<std::size_t>(k + half)];
                const QRgb value = line[static_cast<std::size_t>(at)];
                // The colour channels already carry their alpha, so a plain weighted sum is enough
                // and transparent neighbours add no colour.
                sum[0] += weight * qAlpha(value);
                sum[1] += weight * qRed(value);
                sum[2] += weight * qGreen(value);
                sum[3] += weight * qBlue(value);
            }
            const auto channel = [](double v) { return std::clamp(static_cast<int>(std::lround(v)), 0, 255); };
            const QRgb blurred = qRgba(channel(sum[1]), channel(sum[2]), channel(sum[3]), channel(sum[0]));
            if (horizontal)
                image.setPixel(i, l, blurred);
            else
                image.setPixel(l, i, blurred);
        }
    }
}

// A Gaussian blur of the given radius (its standard deviation, in pixels). A box blur cannot go
// below a spread of about 1.4 pixels, far more than a glyph that is nearly written should show, so
// the kernel is made for the radius itself, however small.
QImage blurredGlyph(QImage image, double radius)
{
    // Three deviations on each side hold nearly all of the curve. The radius must be above 0,
    // since the weights divide by it; imageFor comes here only for a step other than 0. A radius
    // of 0.25 gives half = 1 and three weights, the outer two being exp(-8) before scaling.
    const int half = std::max(1, static_cast<int>(std::ceil(3 * radius)));
    std::vector<double> kernel(static_cast<std::size_t>(2 * half + 1));
    double total = 0;
    for (int k = -half; k <= half; ++k) {
        const double weight = std::exp(-(k * k) / (2 * radius * radius));
        kernel[static_cast<std::size_t>(k + half)] = weight;
        total += weight;
    }
    // The weights are made to sum to 1, so blurring spreads the ink without making it lighter or
    // darker overall.
    for (double& weight : kernel)
        weight /= total;
    // A Gaussian splits into a row pass and a column pass, which together equal the full
    // two-dimensional blur at far less work.
    gaussianPass(image, kernel, true);
    gaussianPass(image, kernel, false);
    return image;
}

}  // namespace

QuietQuillText::Timing QuietQuillText::timing(const QuillTextMode& mode)
{
    return mode.unwrite ? Timing{0.34, 0.014, 1.5, 1.0} : Timing{0.42, 0.016, 2.5, 1.2};
}

double QuietQuillText::animationDuration(const QuillTextMode& mode, int characters)
{
    const Timing t = timing(mode);
    // Without this an empty text would get a negative stagger.
    if (characters <= 0)
        return t.glyphDuration;
    // Ten written characters take 0.42 + 9 * 0.016 = 0.564 seconds. From 24 characters on the time
    // stays at 0.788, because the stagger is capped.
    return t.glyphDuration + std::min(characters - 1, kStaggerCap) * t.stagger;
}

QuietQuillText::SliceLook QuietQuillText::sliceLook(const QuillTextMode& mode, int index, int count, double progress)
{
    const Timing t = timing(mode);
    const auto offsetOf = [&](int i) {
        // Unwriting counts from the end, so the last slice has offset 0. Slices past the cap share
        // one offset: in a written text of 30 slices, those from index 23 to 29 start together.
        const int k = mode.unwrite ? count - 1 - i : i;
        return std::min(k, kStaggerCap) * t.stagger;
    };
    const double largest = count > 0 ? std::min(count - 1, kStaggerCap) * t.stagger : 0.0;
    // The progress is spread over the time these slices need, counted in glyphs, while
    // animationDuration counts characters. If the two differ only the pace changes: progress 1
    // still brings the latest slice to its end.
    const double total = largest + t.glyphDuration;
    const double elapsed = std::clamp(progress, 0.0, 1.0) * total;
    const double u = std::clamp((elapsed - offsetOf(index)) / t.glyphDuration, 0.0, 1.0);
    SliceLook look;
    look.visibility = mode.unwrite ? 1 - easedProgress(TimedCurve::Ease::easeIn, u) : cubicBezierEase(u, 0.2, 0.6, 0.3, 1.0);
    // Drop and blur both follow from the visibility, so all three settle together. A written glyph
    // at visibility 0.5 sits 1.25 points low with a blur of 0.6.
    look.drop = t.drop * (1 - look.visibility);
    look.blur = look.visibility < 1 ? (1 - look.visibility) * t.blur : 0.0;
    return look;
}

QuietQuillText::QuietQuillText(const QString& text, const QFont& font, const QuillTextMode& mode, int lineLimit, double width)
    : mode_(mode), characters_(static_cast<int>(text.size()))
{
    // At least one line is kept, which also makes lineAt(limit - 1) below a valid index.
    const int limit = std::max(1, lineLimit);
    QString shown = text;
    QTextLayout layout(shown, font);
    const auto lay = [&layout, width]() {
        layout.beginLayout();
        double y = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
    };
    lay();
    if (layout.lineCount() > limit) {
        // Past the line limit the last line ends in an ellipsis.
        const QTextLine last = layout.lineAt(limit - 1);
        // Everything from the start of the last permitted line is taken, not just that line's own
        // text, so the ellipsis stands for all that follows.
        const QString rest = shown.mid(last.textStart());
        shown = shown.left(last.textStart()) + QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
        layout.setText(shown);
        // New text drops the old lines, so the layout has to be made again before any line is
        // read.
        lay();
    }
    double height = 0;
    double widest = 0;
    // The limit is applied here too, in case the shortened text still wraps to more lines.
    for (int l = 0; l < std::min(layout.lineCount(), limit); ++l) {
        const QTextLine line = layout.lineAt(l);
        height = line.y() + line.height();
        widest = std::max(widest, line.naturalTextWidth());
        for (const QGlyphRun& run : line.glyphRuns()) {
            const QList<quint32> indexes = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            const QRawFont raw = run.rawFont();
            for (qsizetype g = 0; g < indexes.size(); ++g) {
                // The copy keeps the run's font and style; only the glyph and its position are
                // replaced.
                QGlyphRun one(run);
                one.setGlyphIndexes({indexes[g]});
                one.setPositions({QPointF(0, 0)});
                // The raw font's box is relative to the glyph's origin. A box starting at (1, -9)
                // for a glyph at (20, 12) begins at (21, 3) in the layout, and the origin is then
                // kept as (-1, 9).
                const QRectF box = raw.boundingRect(indexes[g]).translated(positions[g]);
                Slice slice{one, box};
                // Keep the glyph's origin in its bounds' coordinates.
                slice.glyph.setPositions({positions[g] - box.topLeft()});
                slices_.push_back(slice);
            }
        }
    }
    size_ = QSizeF(widest, height);
}

double QuietQuillText::progressAt(double elapsed) const
{
    return stretchProgress(elapsed, mode_.unwrite ? 0.0 : mode_.delay, animationDuration(mode_, characters_));
}

double QuietQuillText::endsAt() const
{
    // Has to add up the same delay and duration that progressAt uses, or the end would not match
    // progress 1. Ten characters written after a delay of 0.5 end at 1.064.
    return (mode_.unwrite ? 0.0 : mode_.delay) + animationDuration(mode_, characters_);
}

const QImage& QuietQuillText::imageFor(int slice, const QColor& color, int blurStep, double scale) const
{
    // The scale is kept in whole hundredths, 1.25 as 125, so that keys compare exactly. The colour
    // includes its alpha.
    const auto key = std::make_tuple(slice, color.rgba(), blurStep, static_cast<int>(std::lround(scale * 100)));
    auto found = images_.find(key);
    if (found != images_.end())
        return found->second;
    const Slice& s = slices_[static_cast<std::size_t>(slice)];
    // Room around the glyph for the widest blur.
    const double margin = std::ceil(timing(mode_).blur * 2 + 1);
    const QSizeF room = s.bounds.size() + QSizeF(2 * margin, 2 * margin);
    // The size is rounded to whole pixels, and the extra pixel keeps a fraction from being cut
    // off.
    QImage image((room * scale).toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (blurStep == 0) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(scale, scale);
        painter.setPen(color);
        painter.drawGlyphRun(QPointF(margin, margin), s.glyph);
    } else {
        // The blurred look starts from the sharp picture, made or found by a single nested call,
        // and works on a copy so the kept one stays sharp. The radius is in device pixels: a blur
        // of 0.6 at scale 2 is 4.8 steps, rounded to 5, which gives 1.25.
        image = blurredGlyph(imageFor(slice, color, 0, scale), blurStep * kBlurStepPixels);
    }
    // Lets the painter draw the enlarged picture at its size in points.
    image.setDevicePixelRatio(scale);
    // A map does not move its entries when it grows, so the returned reference survives later
    // insertions.
    return images_.emplace(key, image).first->second;
}

void QuietQuillText::paint(QPainter& painter, const QPointF& topLeft, const QColor& color, double progress) const
{
    const int count = sliceCount();
    const double scale = std::max<qreal>(1.0, painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
    // Must be computed exactly as in imageFor, because it is taken off again when the picture is
    // placed. It is 4 when writing and 3 when unwriting.
    const double margin = std::ceil(timing(mode_).blur * 2 + 1);
    for (int i = 0; i < count; ++i) {
        const SliceLook look = sliceLook(mode_, i, count, progress);
        // Slices not yet begun or already gone are passed over, so no picture is made for them.
        if (look.visibility <= 0)
            continue;
        // A blur that rounds to no step is drawn sharp: a glyph that is all but written shows as written.
        const int blurStep = static_cast<int>(std::lround(look.blur * scale / kBlurStepPixels));
        const QImage& image = imageFor(i, color, blurStep, scale);
        // Each slice gets its own opacity and offset; nothing carries over to the next.
        painter.save();
        // Multiplied with the opacity already set, so a fade applied by the caller still holds.
        painter.setOpacity(painter.opacity() * look.visibility);
        const QRectF& bounds = slices_[static_cast<std::size_t>(i)].bounds;
        painter.drawImage(topLeft + bounds.topLeft() + QPointF(-margin, look.drop - margin), image);
        painter.restore();
    }
}

}  // namespace mirn
