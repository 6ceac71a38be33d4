/*
 * Lays out and paints a page's header band, and draws the small glyphs and marks that go with it.
 * Both PageMasthead constructors meet in build, which sets a stretching text column beside a
 * trailing box that addTrailing fills later. The glyph button turns enter and leave events into a
 * target for one animated value, and each change of that value schedules a repaint in a colour
 * computed from it. The day mark and the stones are plain painter drawing, with roundedPolygonPath
 * supplying the stones' outlines.
 */
#include "ui/kit/Masthead.h"

#include "ui/kit/EmptyState.h"
#include "ui/kit/InkLabel.h"
#include "ui/kit/Motion.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace mirn {

namespace {

constexpr int kHorizontalPadding = 34;
constexpr int kTopPadding = 22;
constexpr int kBottomPadding = 16;

QColor mixColours(const QColor& from, const QColor& to, double progress)
{
    // Each channel, alpha included, moves in a straight line: from 0.2 to 0.6 at progress 0.5
    // gives 0.4. Progress is not clamped here; 0 gives the first colour and 1 the second.
    auto mix = [progress](float a, float b) { return a + (b - a) * static_cast<float>(progress); };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()), mix(from.blueF(), to.blueF()),
                            mix(from.alphaF(), to.alphaF()));
}

}  // namespace

ElidedInkLabel::ElidedInkLabel(const QString& text, Tone ink, const QFont& font, QWidget* parent)
    : QWidget(parent), text_(text), ink_(ink)
{
    setFont(font);
    setAccessibleName(text);
    // Ignoring the width hint lets the layout give the label whatever room there is, so a long
    // text is cut rather than widening the page.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

QString ElidedInkLabel::shownText() const
{
    // Worked out afresh from the current width on each call, so a resize needs no bookkeeping and
    // text_ stays whole.
    return QFontMetricsF(font()).elidedText(text_, Qt::ElideRight, width());
}

QSize ElidedInkLabel::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // Rounded up because widget sizes are whole: an advance of 120.3 asks for 121, where 120 would
    // cut a text that ought to fit.
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text_))), static_cast<int>(std::ceil(metrics.height()))};
}

QSize ElidedInkLabel::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

void ElidedInkLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(ink_.in(this));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

QFont PageMasthead::titleFont()
{
    return MirnFont::serif(30);
}

QFont PageMasthead::subtitleFont()
{
    return MirnFont::sans(13);
}

PageMasthead::PageMasthead(const QString& title, const QString& subtitle, QWidget* parent) : QWidget(parent)
{
    build(title, new ElidedInkLabel(subtitle, MirnPalette::inkSecondary, subtitleFont()));
}

PageMasthead::PageMasthead(const QString& title, QWidget* subtitle, QWidget* parent) : QWidget(parent)
{
    build(title, subtitle);
}

void PageMasthead::build(const QString& title, QWidget* subtitle)
{
    setObjectName(QStringLiteral("pageMasthead"));
    auto* page = new QVBoxLayout(this);
    // The hairline is painted below the header row; the bottom margin leaves its half point.
    page->setContentsMargins(kHorizontalPadding, kTopPadding, kHorizontalPadding, kBottomPadding + 1);
    page->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setSpacing(18);
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    title_ = new InkLabel(title, MirnPalette::ink, titleFont(), this);
    title_->setObjectName(QStringLiteral("mastheadTitle"));
    title_->setWordWrap(true);
    column->addWidget(title_);
    subtitle_ = subtitle;
    // The masthead takes the subtitle over as its child and so deletes it with itself. The pointer
    // must not be null, and any object name it came with is replaced on the next line.
    subtitle_->setParent(this);
    subtitle_->setObjectName(QStringLiteral("mastheadSubtitle"));
    column->addWidget(subtitle_);
    row->addLayout(column, 1);
    row->addSpacing(12);
    auto* trailingBox = new QWidget(this);
    // The box is 36 high even while empty, so adding a control later does not change the height of
    // the row.
    trailingBox->setFixedHeight(36);
    trailing_ = new QHBoxLayout(trailingBox);
    trailing_->setContentsMargins(0, 0, 0, 0);
    trailing_->setSpacing(8);
    row->addWidget(trailingBox, 0, Qt::AlignTop);
    page->addLayout(row);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PageMasthead::addTrailing(QWidget* widget)
{
    trailing_->addWidget(widget, 0, Qt::AlignVCenter);
}

int PageMasthead::hairlineY() const
{
    // The top of the last pixel row: in a masthead 100 high the line covers 99 to 99.5, inside the
    // extra point that build adds to the bottom margin.
    return height() - 1;
}

void PageMasthead::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), MirnPalette::paper.in(this));
    painter.fillRect(QRectF(kHorizontalPadding, hairlineY(), width() - 2 * kHorizontalPadding, 0.5),
                     MirnPalette::wash.in(this));
}

MastheadGlyphButton::MastheadGlyphButton(const QIcon& symbol, const std::optional<QString>& help, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), warmth_(new MotionValue(0, this))
{
    setToolTip(help.value_or(QString()));
    setAccessibleName(help.value_or(QString()));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(22, 22);
    // QWidget::update has several overloads, so the one without arguments is picked by name; it
    // repaints the button at each step of the fade.
    connect(warmth_, &MotionValue::valueChanged, this, qOverload<>(&QWidget::update));
}

double MastheadGlyphButton::warmth() const
{
    return warmth_->value();
}

QColor MastheadGlyphButton::glyphColour() const
{
    return mixColours(MirnPalette::inkMuted.in(this), MirnPalette::gold.in(this), warmth_->value());
}

void MastheadGlyphButton::setHovered(bool hovered)
{
    // A repeated state is dropped here, so it does not start the fade again.
    if (hovered == hovered_)
        return;
    hovered_ = hovered;
    warmth_->animateTo(hovered ? 1 : 0, MirnMotion::quick());
}

void MastheadGlyphButton::enterEvent(QEnterEvent* event)
{
    setHovered(true);
    QAbstractButton::enterEvent(event);
}

void MastheadGlyphButton::leaveEvent(QEvent* event)
{
    setHovered(false);
    QAbstractButton::leaveEvent(event);
}

void MastheadGlyphButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The pixmap is made for the screen's pixel ratio to stay sharp. A 16-point glyph in a
    // 22-point button leaves (22 - 16) / 2 = 3 on each side, hence the offset below.
    const QPixmap glyph = tintedPixmap(symbol_, 16, glyphColour(), devicePixelRatioF());
    painter.drawPixmap(QPointF(3, 3), glyph);
}

void ChangedDayMark::paint(QPainter& painter, const QRectF& frame) const
{
    QRectF mark(0, 0, width, height);
    // In a frame 40 by 20 at the origin the centre is (20, 10), so the dash runs from x 15.5 to
    // 24.5 and y 9.5 to 10.5.
    mark.moveCenter(frame.center());
    painter.fillRect(mark, withOpacity(ink, 0.55));
}

ChangedDayMarkView::ChangedDayMarkView(Tone ink, QWidget* parent) : QWidget(parent), ink_(ink)
{
    setObjectName(QStringLiteral("changedDayMark"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(ChangedDayMark::accessibilityLabel());
}

void ChangedDayMarkView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    ChangedDayMark{ink_.in(this)}.paint(painter, QRectF(rect()));
}

void RestGlyph::paint(QPainter& painter, const QPointF& topLeft, bool dark)
{
    const QColor ink = MirnPalette::inkSecondary.resolve(dark);
    const QColor faint = MirnPalette::inkMuted.resolve(dark);
    const QColor ground = MirnPalette::paper.resolve(dark);
    // Paired with the restore at the end, so the caller's painter gets back its origin, pen and
    // render hints.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(topLeft);
    auto pen = [](const QColor& colour, qreal width, Qt::PenCapStyle cap, Qt::PenJoinStyle join) {
        QPen stroke(colour, width, Qt::SolidLine, cap, join);
        stroke.setMiterLimit(10);
        return stroke;
    };
    const QPainterPath small = roundedPolygonPath({{38, 30}, {43, 23}, {51, 20.5}, {57, 27}, {54, 35}, {40, 35}}, 2.2);
    painter.fillPath(small, withOpacity(ink, 0.06));
    painter.strokePath(small, pen(withOpacity(ink, 0.75), 1.3, Qt::FlatCap, Qt::RoundJoin));
    const QPainterPath large =
        roundedPolygonPath({{6, 29}, {13, 17.5}, {27, 12.5}, {40, 19}, {43, 30}, {36, 35.5}, {12, 35.5}}, 2.6);
    // The large stone overlaps the small one around x 38 to 43. This fill in the paper colour
    // covers the small stone's edge there; the 6 % tint alone would let it show through.
    painter.fillPath(large, ground);
    painter.fillPath(large, withOpacity(ink, 0.06));
    painter.strokePath(large, pen(withOpacity(ink, 0.9), 1.5, Qt::FlatCap, Qt::RoundJoin));
    painter.setPen(pen(withOpacity(ink, 0.4), 1.1, Qt::RoundCap, Qt::MiterJoin));
    painter.drawLine(QPointF(27, 14), QPointF(30.5, 26));
    painter.setPen(pen(withOpacity(faint, 0.28), 1.2, Qt::RoundCap, Qt::MiterJoin));
    // The large stone's base at 35.5 plus half its 1.5 stroke reaches 36.25, so a line centred on
    // 36.2 meets it without a gap.
    painter.drawLine(QPointF(3, 36.2), QPointF(61, 36.2));
    painter.restore();
}

QPainterPath roundedPolygonPath(const std::vector<QPointF>& points, double cornerRadius)
{
    QPainterPath path;
    const std::size_t n = points.size();
    if (n <= 2)
        return path;
    for (std::size_t i = 0; i < n; ++i) {
        const QPointF c = points[i];
        const QPointF b = points[(i + 1) % n];
        // Adding n before subtracting keeps the unsigned index from wrapping below zero: for i = 0
        // and n = 6 the previous point is 5.
        const QPointF a = points[(i + n - 1) % n];
        const QPointF d = b - c;
        const QPointF e = a - c;
        const double dLength = std::hypot(d.x(), d.y());
        const double eLength = std::hypot(e.x(), e.y());
        // Here r is the distance from the corner at which the curve leaves each edge. Halving the
        // shorter edge keeps the curves at its two ends from overlapping: radius 3 on an edge of 4
        // becomes 2.
        const double r = std::min(cornerRadius, std::min(dLength, eLength) / 2);
        // An edge of length 0 has no direction to divide by; r is then 0 as well, so entry and
        // exit both fall on the corner.
        const QPointF entry = eLength > 0 ? c + e / eLength * r : c;
        const QPointF exit = dLength > 0 ? c + d / dLength * r : c;
        if (i == 0)
            path.moveTo(entry);
        else
            path.lineTo(entry);
        // The corner is only the control point: the curve bends towards it without touching it,
        // unless r is 0.
        path.quadTo(c, exit);
    }
    // Draws the last straight edge, from the final corner's exit back to the first corner's entry.
    path.closeSubpath();
    return path;
}

}  // namespace mirn
