#include "ui/schedule/WeekPainters.h"

#include "reading/DurationText.h"
#include "ui/kit/LayoutText.h"
#include "ui/kit/DeadlineRisk.h"
#include "ui/kit/ThinkingDots.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>

namespace mirn {

namespace {

int roundedPixels(double size)
{
    return std::max(1, static_cast<int>(std::lround(size)));
}

QPainterPath roundedRect(const QRectF& rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// A 0.6 border drawn inside the shape's edge.
void strokeInside(QPainter& painter, const QRectF& rect, double radius, const QColor& colour, double width = 0.6)
{
    const double half = width / 2;
    QPen pen(colour, width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(roundedRect(rect.adjusted(half, half, -half, -half), std::max(0.0, radius - half)));
}

// The 0.6 ring `strokeInside` draws, as one shape to fill: filling it costs less than stroking.
QPainterPath ringInside(const QRectF& rect, double radius, double width = 0.6)
{
    QPainterPath ring = roundedRect(rect, radius);
    ring.addRoundedRect(rect.adjusted(width, width, -width, -width), std::max(0.0, radius - width),
                        std::max(0.0, radius - width));
    ring.setFillRule(Qt::OddEvenFill);
    return ring;
}

// One colour for `under` filled first and `over` filled on it, each at its own opacity: the same
// result as the two fills, for the cost of one.
QColor layered(const QColor& under, double underOpacity, const QColor& over, double overOpacity)
{
    const double a1 = under.alphaF() * underOpacity;
    const double a2 = over.alphaF() * overOpacity;
    const double alpha = a1 + a2 - a1 * a2;
    if (alpha <= 0)
        return Qt::transparent;
    auto channel = [&](double u, double o) { return static_cast<float>((o * a2 + u * a1 * (1 - a2)) / alpha); };
    return QColor::fromRgbF(channel(under.redF(), over.redF()), channel(under.greenF(), over.greenF()),
                            channel(under.blueF(), over.blueF()), static_cast<float>(alpha));
}

// Adds the lines of `text` below `y` while each fits above `limit`; returns the y under the last one.
double addLines(std::vector<WeekTextRun>& runs, const std::vector<QString>& lines, const QFont& font, double x,
                double y, double width, double limit)
{
    const double lineHeight = QFontMetricsF(font).height();
    for (const QString& line : lines) {
        if (y + lineHeight > limit + 0.01)
            break;
        runs.emplace_back(line, QRectF(x, y, width, lineHeight), font);
        y += lineHeight;
    }
    return y;
}

// The sans face of at most `size` whose line fits `room` (never under 7 pixels): a card too short for
// its usual title still says what it is.
QFont fittedSans(double size, QFont::Weight weight, double room)
{
    for (int pixels = roundedPixels(size); pixels > 7; --pixels) {
        QFont font = weekSans(pixels, weight);
        if (QFontMetricsF(font).height() <= room)
            return font;
    }
    return weekSans(7, weight);
}

void drawRuns(QPainter& painter, const std::vector<WeekTextRun>& runs, size_t from, size_t to, const QColor& colour)
{
    painter.setPen(colour);
    for (size_t i = from; i < std::min(to, runs.size()); ++i) {
        painter.setFont(runs[i].font);
        painter.drawStaticText(runs[i].rect.topLeft(), runs[i].shaped);
    }
}


// The thinking dots take the risk's colour when the block has one.
QColor thinkingColour(DeadlineRiskLevel risk, bool dark)
{
    switch (risk) {
    case DeadlineRiskLevel::none:
        break;
    case DeadlineRiskLevel::onTrack:
        return withOpacity(DeadlineRisk::color(risk), 0.58);
    case DeadlineRiskLevel::dueSoon:
        return withOpacity(DeadlineRisk::color(risk), 0.70);
    case DeadlineRiskLevel::deadlineRisk:
        return withOpacity(DeadlineRisk::color(risk), 0.72);
    }
    return MirnPalette::inkMuted.resolve(dark);
}

// The thinking dots while the planner weighs the card, else its risk dots, as the kit draws them.
void drawSignal(QPainter& painter, const TaskBlockPainter::Input& input, const QRectF& rect, double dotSize,
                double spacing, bool dark, const TaskBlockPainter::Motion& motion)
{
    const QRectF row(rect.x(), rect.y(), rect.width(), dotSize);
    if (input.isBeingConsidered)
        ThinkingDotsWave::paintRow(painter, row, dotSize, spacing, thinkingColour(input.risk, dark), motion.thinkingLit);
    else
        DeadlineRiskDots::paintRow(painter, row, input.risk, dotSize, spacing, motion.riskReveal, motion.reducedMotion);
}

// The width of the signal: three thinking dots, or one dot per step of the risk.
double signalWidth(const TaskBlockPainter::Input& input, double dotSize, double spacing)
{
    const int count = input.isBeingConsidered ? 3 : static_cast<int>(input.risk);
    return count * dotSize + (count - 1) * spacing;
}

void drawCheckmark(QPainter& painter, const QRectF& box, const QColor& colour, double width)
{
    QPainterPath path;
    path.moveTo(box.left(), box.top() + box.height() * 0.55);
    path.lineTo(box.left() + box.width() * 0.38, box.bottom());
    path.lineTo(box.right(), box.top());
    QPen pen(colour, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

void drawLock(QPainter& painter, const QRectF& box, const QColor& colour)
{
    const QRectF body(box.left(), box.top() + box.height() * 0.45, box.width(), box.height() * 0.55);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(body, 1, 1);
    QPen pen(colour, 1.1);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const double inset = box.width() * 0.22;
    painter.drawArc(QRectF(box.left() + inset, box.top(), box.width() - 2 * inset, box.height() * 0.8), 0, 180 * 16);
}

// Shaping a card's lines is most of laying it out, and a plan change lays out the same titles at the
// same widths again: the lines and their shaped text are kept, a bounded number of them (the painting
// thread's alone).
template <typename Key, typename Value>
class ShapingCache {
public:
    const Value* find(const Key& key) const
    {
        const auto found = entries_.constFind(key);
        return found == entries_.cend() ? nullptr : &*found;
    }
    const Value& insert(const Key& key, Value value)
    {
        // A week of cards keeps well under this; a whole new set of titles starts it afresh.
        if (entries_.size() >= 4096)
            entries_.clear();
        return *entries_.insert(key, std::move(value));
    }

private:
    QHash<Key, Value> entries_;
};

struct WrapKey {
    QString text;
    QString font;
    double width = 0;
    int maxLines = 0;
    bool operator==(const WrapKey&) const = default;
};

size_t qHash(const WrapKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.text, key.font, key.width, key.maxLines);
}

QStaticText preparedText(const QString& line, const QFont& font)
{
    static ShapingCache<std::pair<QString, QString>, QStaticText> cache;
    const std::pair<QString, QString> key(line, font.key());
    if (const QStaticText* known = cache.find(key))
        return *known;
    QStaticText shaped(line);
    shaped.setTextFormat(Qt::PlainText);
    shaped.setPerformanceHint(QStaticText::AggressiveCaching);
    shaped.prepare(QTransform(), font);
    return cache.insert(key, std::move(shaped));
}

std::vector<QString> wrapLines(const QString& whole, const QFont& font, double width, int maxLines);

// What a block's outline picture is drawn from: its kind, size, corner, colours and place within a
// device pixel (in 256ths), and the device scale.
struct OutlineKey {
    int kind = 0;
    qint64 width = 0;  // device pixels, in 256ths
    qint64 height = 0;
    int fractionX = 0;
    int fractionY = 0;
    double radius = 0;
    double dpr = 1;
    std::array<quint64, 3> colours{};
    bool operator==(const OutlineKey&) const = default;
};

size_t qHash(const OutlineKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.kind, key.width, key.height, key.fractionX, key.fractionY, key.radius, key.dpr,
                      key.colours[0], key.colours[1], key.colours[2]);
}

quint64 colourKey(const QColor& colour)
{
    const QRgba64 rgba = colour.rgba64();
    return static_cast<quint64>(rgba);
}

// Blocks' outlines (their fills, bar and border, not their text) drawn once into small pictures kept
// by size, colours and sub-pixel place, then laid on the page with one copy each. Filling a rounded
// outline rasterises it every frame, and Qt hands every fill of more than about 96 spans to its painter
// pool and waits for it: a week of cards paid that twice a card. Pictures are made at the block's
// exact place within a device pixel, so a copy gives the pixels the fills give (to rounding). The
// painting thread's alone; the oldest pictures go first past the budget.
class OutlinePictures {
public:
    static OutlinePictures& shared()
    {
        static OutlinePictures pictures;
        return pictures;
    }

    template <typename Draw>
    void paint(QPainter& painter, const QRectF& frame, OutlineKey key, const Draw& draw)
    {
        const QTransform device = painter.deviceTransform();
        const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        const QSizeF pixels = frame.size() * dpr;
        // Rotated or scaled painters, see-through ones (a picture at an opacity is not its fills at it) and
        // blocks as tall as a crowd band are drawn directly.
        if (painter.opacity() < 1 || device.type() > QTransform::TxScale || device.m11() != dpr || device.m22() != dpr || frame.isEmpty()
            || pixels.width() * pixels.height() > kLargestPicture) {
            draw(painter);
            return;
        }
        const QPointF at = device.map(frame.topLeft());
        QPointF whole(std::floor(at.x()), std::floor(at.y()));
        key.fractionX = static_cast<int>(std::lround((at.x() - whole.x()) * 256));
        key.fractionY = static_cast<int>(std::lround((at.y() - whole.y()) * 256));
        if (key.fractionX == 256) {
            key.fractionX = 0;
            whole.rx() += 1;
        }
        if (key.fractionY == 256) {
            key.fractionY = 0;
            whole.ry() += 1;
        }
        key.width = std::llround(pixels.width() * 256);
        key.height = std::llround(pixels.height() * 256);
        key.dpr = dpr;
        auto found = pictures_.constFind(key);
        if (found == pictures_.cend()) {
            // One pixel of margin round the block takes the edges' partial cover.
            QImage picture(static_cast<int>(std::ceil(pixels.width())) + 3, static_cast<int>(std::ceil(pixels.height())) + 3,
                           QImage::Format_ARGB32_Premultiplied);
            picture.fill(Qt::transparent);
            picture.setDevicePixelRatio(dpr);
            {
                QPainter inPicture(&picture);
                inPicture.translate(QPointF(1 + key.fractionX / 256.0, 1 + key.fractionY / 256.0) / dpr - frame.topLeft());
                draw(inPicture);
            }
            bytes_ += picture.sizeInBytes();
            order_.push_back(key);
            found = pictures_.insert(key, std::move(picture));
            while (bytes_ > kBudget && order_.size() > 1) {
                const auto oldest = pictures_.constFind(order_.front());
                bytes_ -= oldest->sizeInBytes();
                pictures_.erase(oldest);
                order_.pop_front();
            }
            found = pictures_.constFind(key);
        }
        // Laid at whole device pixels, where the copy is a plain blend of rows.
        painter.drawImage(device.inverted().map(whole - QPointF(1, 1)), *found);
    }

private:
    static constexpr double kLargestPicture = 420.0 * 260.0;
    static constexpr qint64 kBudget = 24LL * 1024 * 1024;

    QHash<OutlineKey, QImage> pictures_;
    std::deque<OutlineKey> order_;
    qint64 bytes_ = 0;
};

}  // namespace

WeekTextRun::WeekTextRun(QString line, const QRectF& box, const QFont& face)
    : text(std::move(line)), rect(box), font(face), shaped(preparedText(text, font))
{
}

QFont weekSans(double size, QFont::Weight weight)
{
    return MirnFont::sans(roundedPixels(size), weight);
}

QFont weekSerif(double size, QFont::Weight weight, bool italic)
{
    return MirnFont::serif(roundedPixels(size), weight, italic);
}

void fillInRowBands(QPainter& painter, const QRectF& rect, const QColor& colour)
{
    // Qt splits a fill of more than 95 spans (one a row for a rectangle) over its pool.
    constexpr double kRows = 64;
    const QTransform device = painter.deviceTransform();
    const double scale = device.m22();
    if (device.type() > QTransform::TxScale || scale <= 0 || rect.height() * scale <= kRows) {
        painter.fillRect(rect, colour);
        return;
    }
    const double top = rect.top() * scale + device.dy();
    const double bottom = rect.bottom() * scale + device.dy();
    // Band edges on whole device rows, so the bands meet without a seam or an overlap.
    double from = top;
    double to = std::floor(top) + kRows;
    while (from < bottom) {
        const double end = std::min(bottom, to);
        const double y = (from - device.dy()) / scale;
        painter.fillRect(QRectF(rect.left(), y, rect.width(), (end - device.dy()) / scale - y), colour);
        from = end;
        to += kRows;
    }
}

std::vector<QString> weekWrappedLines(const QString& whole, const QFont& font, double width, int maxLines)
{
    if (maxLines <= 0 || width <= 0)
        return {};
    static ShapingCache<WrapKey, std::vector<QString>> cache;
    const WrapKey key{whole, font.key(), width, maxLines};
    if (const std::vector<QString>* known = cache.find(key))
        return *known;
    return cache.insert(key, wrapLines(whole, font, width, maxLines));
}

namespace {

std::vector<QString> wrapLines(const QString& whole, const QFont& font, double width, int maxLines)
{
    std::vector<QString> lines;
    if (maxLines <= 0 || width <= 0)
        return lines;
    const QString text = cutForLayout(whole);
    const QFontMetricsF metrics(font);
    if (maxLines == 1 || metrics.horizontalAdvance(text) <= width) {
        lines.push_back(metrics.elidedText(text, Qt::ElideRight, width));
        return lines;
    }
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (int i = 0; i < maxLines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (i == maxLines - 1) {
            lines.push_back(metrics.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width));
            break;
        }
        lines.push_back(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

// The stripe of a card kept over a meeting: the full height of its leading edge (drawn clipped to the
// card's corners).
QRectF conflictStripe(const QRectF& frame)
{
    return QRectF(frame.x(), frame.y(), 4, frame.height());
}

// Down the whole leading edge, inside the card's corners, so that the shortest card shows it.
void paintConflictStripe(QPainter& painter, const TaskBlockPainter::Layout& layout, bool dark)
{
    if (!layout.conflictMark)
        return;
    painter.save();
    painter.setClipPath(layout.shape);
    painter.fillRect(*layout.conflictMark, MirnPalette::rowAlert.resolve(dark));
    painter.restore();
}

}  // namespace

EventBlockPainter::Layout EventBlockPainter::layout(const CalendarEventSnapshot& event, const QRectF& frame, bool compact,
                                                   std::optional<double> coveredTo)
{
    Layout result;
    const double height = frame.height();
    result.frame = QRectF(frame.x(), frame.y(), frame.width(), std::max(26.0, height));
    result.radius = compact ? 4 : 7;
    const double barWidth = compact ? 1.75 : 2.25;
    const double barPad = compact ? 3 : 7;
    const double leading = compact ? 5 : 8;
    const double trailing = compact ? 4 : 8;
    const double textPad = compact ? 3 : 6;
    result.bar = QRectF(result.frame.x(), result.frame.y() + barPad, barWidth,
                        std::max(0.0, result.frame.height() - 2 * barPad));
    if (event.calendarColor)
        result.eventColor = QColor::fromRgbF(static_cast<float>(event.calendarColor->red),
                                             static_cast<float>(event.calendarColor->green),
                                             static_cast<float>(event.calendarColor->blue),
                                             static_cast<float>(event.calendarColor->alpha));
    else
        result.eventColor = QColor::fromRgbF(0.31f, 0.49f, 0.67f, 1.0f);

    const double x = result.frame.x() + barWidth + leading;
    const double width = std::max(0.0, result.frame.right() - trailing - x);
    const double limit = result.frame.bottom() - textPad / 2;
    const QFont titleFont = compact ? weekSans(9.5) : weekSans(11.5, QFont::Medium);
    const int titleLines = compact ? 1 : (height > 40 ? 2 : 1);
    // Cut first: the wrapped lines are kept by their text, and a key of 100 KB is hashed at every look-up.
    const QString title = cutForLayout(event.title.value_or(QStringLiteral("Event")));
    double top = result.frame.y() + textPad;
    // A task card kept over the meeting's start would hide its title: the title goes below the card.
    if (coveredTo && *coveredTo + textPad / 2 > top && *coveredTo + textPad / 2 + QFontMetricsF(titleFont).height() <= limit)
        top = *coveredTo + textPad / 2;
    double y = addLines(result.runs, weekWrappedLines(title, titleFont, width, titleLines), titleFont, x, top, width, limit);
    result.titleRuns = result.runs.size();
    if (!compact && height > 36) {
        const int minutes = static_cast<int>(std::trunc((event.endDateValue - event.startDateValue) / 60.0));
        addLines(result.runs, {minutesLabel(minutes)}, weekSans(8.5), x, y + 2, width, limit);
    }
    result.shape = roundedRect(result.frame, result.radius);
    result.border = ringInside(result.frame, result.radius);
    return result;
}

EventBlockPainter::Layout EventBlockPainter::hiddenLayout(const QRectF& frame)
{
    Layout result;
    result.frame = QRectF(frame.x(), frame.y(), frame.width(), std::max(26.0, frame.height()));
    return result;
}

void EventBlockPainter::paintCrowd(QPainter& painter, const QRectF& band, bool dark, const QRectF& shown)
{
    const double top = shown.isEmpty() ? band.top() : std::max(band.top(), shown.top());
    const double bottom = shown.isEmpty() ? band.bottom() : std::min(band.bottom(), shown.bottom());
    if (bottom <= top)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The card and its faint ink are one fill, the border a ring: a band can run the whole day tall.
    const QPainterPath shape = roundedRect(band, 7);
    const QPainterPath ring = ringInside(band, 7);
    const QColor fill = layered(MirnPalette::card.resolve(dark), 0.9, MirnPalette::ink.resolve(dark), 0.05);
    const QColor border = withOpacity(MirnPalette::blockBorder.resolve(dark), 0.5);
    const QTransform device = painter.deviceTransform();
    const double scale = device.m22();
    const double firstRow = std::floor(top * scale + device.dy());
    const double endRow = std::ceil(bottom * scale + device.dy());
    // The shapes filled whole, within device rows [from, to): whole rows, so that a partly covered
    // row at either end is not cut by the clip.
    const auto direct = [&](double from, double to) {
        if (to <= from)
            return;
        painter.save();
        const double y = (from - device.dy()) / scale;
        painter.setClipRect(QRectF(band.left() - 1, y, band.width() + 2, (to - device.dy()) / scale - y), Qt::IntersectClip);
        painter.fillPath(shape, fill);
        painter.fillPath(ring, border);
        painter.restore();
    };
    // Between its rounded ends every device row of the band is the same: that stretch is copied from
    // a strip of those rows, drawn once. Filled as a shape, a tall band is handed by Qt's raster
    // engine to its painter pool in pieces, with a wake-up and a wait for each.
    constexpr int kStripRows = 32;
    const double capRows = 8 * scale + 1;
    const double deviceTop = band.top() * scale + device.dy();
    const double deviceBottom = band.bottom() * scale + device.dy();
    const int middleTop = static_cast<int>(std::ceil(std::max(deviceTop + capRows, top * scale + device.dy())));
    const int middleBottom = static_cast<int>(std::floor(std::min(deviceBottom - capRows, bottom * scale + device.dy())));
    if (device.type() > QTransform::TxScale || scale <= 0 || device.m11() != scale || middleBottom - middleTop < kStripRows) {
        if (device.type() > QTransform::TxScale || scale <= 0) {
            painter.fillPath(shape, fill);
            painter.fillPath(ring, border);
        } else {
            direct(firstRow, endRow);
        }
        painter.restore();
        return;
    }
    const int left = static_cast<int>(std::floor(band.left() * scale + device.dx())) - 1;
    const int right = static_cast<int>(std::ceil(band.right() * scale + device.dx())) + 1;
    QImage strip(right - left, kStripRows, QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::transparent);
    {
        QPainter rows(&strip);
        rows.setRenderHint(QPainter::Antialiasing);
        rows.setTransform(QTransform(scale, 0, 0, scale, device.dx() - left, device.dy() - middleTop));
        rows.fillPath(shape, fill);
        rows.fillPath(ring, border);
    }
    // Copied pixel for pixel onto whole device pixels.
    strip.setDevicePixelRatio(scale);
    for (int y = middleTop; y < middleBottom; y += kStripRows)
        painter.drawImage(QPointF((left - device.dx()) / scale, (y - device.dy()) / scale), strip,
                          QRectF(0, 0, strip.width(), std::min(kStripRows, middleBottom - y)));
    direct(firstRow, middleTop);
    direct(middleBottom, endRow);
    painter.restore();
}

void EventBlockPainter::paint(QPainter& painter, const Layout& layout, bool dark)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Bar and lines are laid out inside the block, so nothing needs clipping, and the lines keep clear
    // of the border. The card and the event's faint tint over it are one fill; the border is a ring.
    const QColor fill = layered(MirnPalette::card.resolve(dark), 0.7, layout.eventColor, 0.028);
    const QColor bar = withOpacity(layout.eventColor, 0.38);
    const QColor ring = withOpacity(MirnPalette::blockBorder.resolve(dark), 0.5);
    OutlineKey key;
    key.kind = 1;
    key.radius = layout.radius;  // also tells the compact bar from the regular one
    key.colours = {colourKey(fill), colourKey(bar), colourKey(ring)};
    OutlinePictures::shared().paint(painter, layout.frame, key, [&](QPainter& outline) {
        outline.setRenderHint(QPainter::Antialiasing);
        outline.fillPath(layout.shape, fill);
        outline.setPen(Qt::NoPen);
        outline.setBrush(bar);
        outline.drawRoundedRect(layout.bar, layout.bar.width() / 2, layout.bar.width() / 2);
        outline.fillPath(layout.border, ring);
    });
    drawRuns(painter, layout.runs, 0, layout.titleRuns, withOpacity(MirnPalette::ink.resolve(dark), 0.84));
    drawRuns(painter, layout.runs, layout.titleRuns, layout.runs.size(), MirnPalette::inkMuted.resolve(dark));
    painter.restore();
}

TaskBlockPainter::Layout TaskBlockPainter::layout(const Input& input, const QRectF& frame)
{
    Layout result;
    result.frame = frame;
    const double h = frame.height();
    const bool hasSignal = input.isBeingConsidered || input.risk != DeadlineRiskLevel::none;
    result.radius = input.isCompact ? 4 : 7;
    result.shape = roundedRect(frame, result.radius);
    result.inner = roundedRect(frame.adjusted(0.6, 0.6, -0.6, -0.6), result.radius - 0.6);

    if (input.isCompact) {
        const double x = frame.x() + 5;
        const double width = std::max(0.0, frame.right() - (hasSignal && h >= 22 ? 16 : 5) - x);
        const QFont font = h >= 26 ? weekSans(9.5) : fittedSans(9.5, QFont::Normal, h - 1);
        const double top = h >= 26 ? frame.y() + 3 : frame.y() + (h - QFontMetricsF(font).height()) / 2;
        addLines(result.runs, weekWrappedLines(input.title, font, width, 1), font, x, top, width, frame.bottom());
        if (hasSignal && h >= 22) {
            const double width = signalWidth(input, 4, 2.5);
            result.signalDots = QRectF(frame.right() - 4 - width, frame.bottom() - 3 - 4, width, 4);
        }
        if (!input.conflictText.isEmpty())
            result.conflictMark = conflictStripe(frame);
        return result;
    }

    const double padLeading = 8;
    const double padTrailing = hasSignal ? 28 : 10;
    const double padTop = h < 32 ? 2 : (h < 52 ? 3 : 7);
    const double padBottom = h < 32 ? 2 : (h < 52 ? 3 : (hasSignal ? 10 : 7));
    const double contentLeft = frame.x() + padLeading;
    const double contentWidth = std::max(0.0, frame.right() - padTrailing - contentLeft);

    // A card too short for the title's usual face takes the largest that fits, centred.
    const bool shortCard = QFontMetricsF(weekSans(11.5, QFont::Medium)).height() > h - 4;
    const QFont titleFont = shortCard ? fittedSans(11.5, QFont::Medium, h - 1) : weekSans(11.5, QFont::Medium);
    const QFont timeFont = weekSans(9.5);
    const QFont portionFont = weekSans(9);
    const double lockWidth = input.isLockedToTime ? 6 + 7.5 : 0;
    const double titleLeft = contentLeft + 5 + 6;
    const double titleWidth = std::max(0.0, contentLeft + contentWidth - lockWidth - titleLeft);
    const std::vector<QString> titleLines = weekWrappedLines(input.title, titleFont, titleWidth, h > 44 ? 2 : 1);
    const bool showsTime = h >= 32;
    const bool showsPortion = h >= 54 && !input.portionText.isEmpty();

    const double titleHeight = QFontMetricsF(titleFont).height();
    double stackHeight = titleHeight * static_cast<double>(titleLines.size());
    if (showsTime)
        stackHeight += 2 + QFontMetricsF(timeFont).height();
    if (showsPortion)
        stackHeight += 2 + QFontMetricsF(portionFont).height();
    const double top = shortCard ? frame.y() + (h - titleHeight) / 2
                                 : (h < 32 ? frame.y() + std::max(padTop, (h - stackHeight) / 2) : frame.y() + padTop);
    const double limit = shortCard ? frame.bottom() : frame.bottom() - std::min(padBottom, 2.0);

    double y = addLines(result.runs, titleLines, titleFont, titleLeft, top, titleWidth, limit);
    result.titleRuns = result.runs.size();
    if (!result.runs.empty()) {
        const QRectF first = result.runs.front().rect;
        result.listDot = QRectF(contentLeft, first.center().y() - 2.5, 5, 5);
        if (input.isLockedToTime) {
            const double textWidth = std::min(titleWidth, QFontMetricsF(titleFont).horizontalAdvance(titleLines.front()));
            result.lockGlyph = QRectF(titleLeft + textWidth + 6, first.center().y() - 4, 7.5, 8);
        }
    }
    if (showsTime)
        y = addLines(result.runs, {input.timeText}, timeFont, contentLeft, y + 2, contentWidth, limit);
    // The meeting under a fixed time is named on the card, in the portion line's place: the card covers
    // the meeting's own title.
    const bool showsConflict = h >= 44 && !input.conflictText.isEmpty();
    if (showsConflict) {
        const size_t before = result.runs.size();
        addLines(result.runs, {input.conflictText}, portionFont, contentLeft, y + 2, contentWidth, limit);
        if (result.runs.size() > before)
            result.conflictRun = before;
    } else if (showsPortion) {
        addLines(result.runs, {input.portionText}, portionFont, contentLeft, y + 2, contentWidth, limit);
    }
    if (!input.conflictText.isEmpty())
        result.conflictMark = conflictStripe(frame);

    if (hasSignal) {
        const double width = signalWidth(input, 4.5, 3);
        const double bottomPad = h < 44 ? 3 : 7;
        const double dotsTop = h < 32 ? frame.center().y() - 2.25 : frame.bottom() - bottomPad - 4.5;
        result.signalDots = QRectF(frame.right() - 9 - width, dotsTop, width, 4.5);
    }
    return result;
}

void TaskBlockPainter::paint(QPainter& painter, const Input& input, const Layout& layout, bool dark, const Motion& motion)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (input.isPlaceholder)
        painter.setOpacity(painter.opacity() * 0.45);
    // Every line and glyph is laid out inside the card, so nothing needs clipping.
    const QPainterPath& shape = layout.shape;

    QColor borderColour = MirnPalette::blockBorder.resolve(dark);
    double borderOpacity = input.isPlaceholder ? 0.3 : 0.5;
    if (input.isSliceHovered) {
        borderColour = MirnPalette::blockGold.resolve(dark);
        borderOpacity = input.isPlaceholder ? 0.3 : 0.66;
    } else if (layout.conflictMark) {
        // A card kept over a meeting is ringed in the alert colour: on a quarter hour's card the stripe
        // alone is a sliver.
        borderColour = MirnPalette::rowAlert.resolve(dark);
        borderOpacity = input.isPlaceholder ? 0.3 : 0.9;
    } else if (input.crossedEdge) {
        borderColour = MirnPalette::blockRule.resolve(dark);
        borderOpacity = input.isPlaceholder ? 0.3 : 0.9;
    }

    if (input.isCompact) {
        const QColor paper = withOpacity(MirnPalette::blockPaper.resolve(dark), input.isPlaceholder ? 0.55 : 0.98);
        const QColor border = withOpacity(borderColour, borderOpacity);
        OutlineKey key;
        key.kind = 2;
        key.radius = layout.radius;
        key.colours = {colourKey(paper), colourKey(border), 0};
        OutlinePictures::shared().paint(painter, layout.frame, key, [&](QPainter& outline) {
            outline.setRenderHint(QPainter::Antialiasing);
            outline.fillPath(shape, paper);
            strokeInside(outline, layout.frame, layout.radius, border);
        });
        drawRuns(painter, layout.runs, 0, layout.runs.size(), MirnPalette::blockInkSecondary.resolve(dark));
        if (layout.signalDots)
            drawSignal(painter, input, *layout.signalDots, 4, 2.5, dark, motion);
        paintConflictStripe(painter, layout, dark);
        painter.restore();
        return;
    }

    const QColor paper = MirnPalette::blockPaper.resolve(dark);
    if (input.isPlaceholder) {
        painter.fillPath(shape, withOpacity(paper, 0.55));
        painter.fillPath(shape, withOpacity(input.listColor, 0.01));
        if (input.isSliceHovered)
            painter.fillPath(shape, withOpacity(MirnPalette::blockGold.resolve(dark), 0.05));
        strokeInside(painter, layout.frame, layout.radius, withOpacity(borderColour, borderOpacity));
    } else {
        // Opaque paper: the border is the ring the paper leaves uncovered, and the list's faint wash
        // is mixed into the paper, so a card costs two fills instead of three fills and a stroke.
        const QColor border = withOpacity(borderColour, borderOpacity);
        const double wash = 0.014 * input.listColor.alphaF();
        const double glow = input.isSliceHovered ? 0.05 : 0.0;
        const QColor gold = MirnPalette::blockGold.resolve(dark);
        auto mix = [&](double base, double list, double accent) {
            return static_cast<float>((base * (1 - wash) + list * wash) * (1 - glow) + accent * glow);
        };
        const QColor inner = QColor::fromRgbF(mix(paper.redF(), input.listColor.redF(), gold.redF()),
                                              mix(paper.greenF(), input.listColor.greenF(), gold.greenF()),
                                              mix(paper.blueF(), input.listColor.blueF(), gold.blueF()));
        OutlineKey key;
        key.kind = 3;
        key.radius = layout.radius;
        key.colours = {colourKey(border), colourKey(inner), 0};
        OutlinePictures::shared().paint(painter, layout.frame, key, [&](QPainter& outline) {
            outline.setRenderHint(QPainter::Antialiasing);
            outline.fillPath(shape, border);
            outline.fillPath(layout.inner, inner);
        });
    }

    if (!layout.listDot.isEmpty()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(input.listColor, input.isPlaceholder ? 0.4 : 1.0));
        painter.drawEllipse(layout.listDot);
    }
    if (!motion.titleByCaller)
        drawRuns(painter, layout.runs, 0, layout.titleRuns, MirnPalette::blockInk.resolve(dark));
    drawRuns(painter, layout.runs, layout.titleRuns, layout.conflictRun.value_or(layout.runs.size()),
             MirnPalette::inkMuted.resolve(dark));
    if (layout.conflictRun)
        drawRuns(painter, layout.runs, *layout.conflictRun, *layout.conflictRun + 1, MirnPalette::rowAlert.resolve(dark));
    paintConflictStripe(painter, layout, dark);
    if (layout.lockGlyph)
        drawLock(painter, *layout.lockGlyph, MirnPalette::inkMuted.resolve(dark));
    if (layout.signalDots)
        drawSignal(painter, input, *layout.signalDots, 4.5, 3, dark, motion);
    painter.restore();
}

void CompletionControlPainter::paint(QPainter& painter, const QRectF& circle, double opacity, bool dark)
{
    if (opacity <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(painter.opacity() * opacity);
    painter.setPen(Qt::NoPen);
    painter.setBrush(MirnPalette::gold.resolve(dark));
    painter.drawEllipse(circle);
    const QRectF check(circle.center().x() - 3.5, circle.center().y() - 2.6, 7, 5.4);
    drawCheckmark(painter, check, MirnPalette::inkFixed.resolve(dark), 1.6);
    painter.restore();
}

void CompletedMarkerPainter::paint(QPainter& painter, const QRectF& frame, const QString& title, bool yields, bool dark)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(painter.opacity() * (yields ? 0.5 : 0.7));
    const QColor gold = MirnPalette::blockGold.resolve(dark);
    painter.fillRect(QRectF(frame.x(), frame.y(), 1.5, frame.height()), withOpacity(gold, 0.5));
    if (!yields && frame.height() >= 28) {
        const QFont font = weekSans(10);
        const QFontMetricsF metrics(font);
        const double centre = frame.center().y();
        const QRectF check(frame.x() + 6, centre - 3, 7, 6);
        drawCheckmark(painter, check, withOpacity(gold, 0.55), 1.4);
        const double textLeft = check.right() + 4;
        const double textWidth = std::max(0.0, frame.right() - 6 - textLeft);
        painter.setFont(font);
        painter.setPen(MirnPalette::blockInkFaint.resolve(dark));
        painter.drawText(QRectF(textLeft, centre - metrics.height() / 2, textWidth, metrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         metrics.elidedText(cutForLayout(title), Qt::ElideRight, textWidth));
    }
    painter.restore();
}

void DayHeaderPainter::paint(QPainter& painter, const QRectF& cell, const Input& input, bool dark, QRectF* inked)
{
    QRectF weekdayInk;
    QRectF numberInk;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor gold = MirnPalette::headerGold.resolve(dark);
    // Today's words take the gold ink; its rule stays in the plain gold.
    const QColor goldText = MirnPalette::goldInk.resolve(dark);
    QFont weekdayFont = input.isHero ? weekSans(11, QFont::DemiBold) : weekSans(9.5, QFont::DemiBold);
    weekdayFont.setLetterSpacing(QFont::AbsoluteSpacing, input.isHero ? 1.8 : 1.3);
    const QFont numberFont = input.isHero ? weekSerif(22) : weekSerif(13, input.isToday ? QFont::DemiBold : QFont::Normal);
    const double spacing = input.isHero ? 3 : 2;
    const double ruleWidth = input.isHero ? 22 : 16;
    const bool showsRule = input.isHero || input.isToday;

    const double weekdayHeight = QFontMetricsF(weekdayFont).height();
    const double numberHeight = QFontMetricsF(numberFont).height();
    const double total = weekdayHeight + spacing + numberHeight + (showsRule ? spacing + 1 : 0);
    double y = cell.y() + (cell.height() - total) / 2;

    painter.setFont(weekdayFont);
    painter.setPen(input.isToday ? goldText : MirnPalette::headerInkSecondary.resolve(dark));
    painter.drawText(QRectF(cell.x(), y, cell.width(), weekdayHeight), Qt::AlignCenter, input.weekday, &weekdayInk);
    y += weekdayHeight + spacing;
    painter.setFont(numberFont);
    painter.setPen(input.isToday ? goldText
                                 : (input.isHero ? MirnPalette::blockInk.resolve(dark) : MirnPalette::gridInkFaint.resolve(dark)));
    painter.drawText(QRectF(cell.x(), y, cell.width(), numberHeight), Qt::AlignCenter, input.dayNumber, &numberInk);
    y += numberHeight + spacing;
    if (showsRule)
        painter.fillRect(QRectF(cell.center().x() - ruleWidth / 2, y, ruleWidth, 1),
                         input.isToday ? gold : MirnPalette::divider.resolve(dark));
    // A day's own hours are marked by the kit's changed-day mark, laid over the cell by the grid.
    painter.restore();
    // The rule and the mark are narrower than any cell; the text may not be.
    if (inked)
        *inked = weekdayInk.united(numberInk);
}

}  // namespace mirn
