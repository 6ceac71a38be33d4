/*
 * Draws a practice's round badge and the line glyphs of the areas. A small path builder maps grid
 * coordinates into the target rectangle, so one set of numbers serves every size.
 * PracticeEmblemMark::path() yields the outline for an area, and PracticeEmblem::paint() strokes
 * it over the disc or writes the initial instead. The widget itself only keeps the area, initial
 * and size and hands them to paint(), which being static can draw on any painter.
 */
#include "ui/study/PracticeEmblem.h"

#include "ui/kit/Tokens.h"

#include <QPainter>
#include <cmath>

namespace mirn {

namespace {

// Grid points (u, v) of 100 × 100 mapped into the rectangle.
class EmblemGrid {
public:
    explicit EmblemGrid(const QRectF& rect) : rect_(rect) {}
    // With a rectangle starting at 10 and 50 wide, u = 50 lands at 10 + 50 * 50 / 100 = 35.
    QPointF at(qreal u, qreal v) const
    {
        return {rect_.left() + rect_.width() * u / 100.0, rect_.top() + rect_.height() * v / 100.0};
    }
    // Takes a corner and a width and height in grid units. The ellipse (38, 38, 24, 24) reaches to
    // 62, so its centre is at 50.
    QRectF box(qreal u, qreal v, qreal w, qreal h) const
    {
        return QRectF(at(u, v), at(u + w, v + h));
    }

    QPainterPath path;
    void move(qreal u, qreal v) { path.moveTo(at(u, v)); }
    void line(qreal u, qreal v) { path.lineTo(at(u, v)); }
    // The end point comes first and the two control points after it, the reverse of cubicTo().
    // Swapping them still compiles but bends the curve wrongly.
    void curve(qreal u, qreal v, qreal c1u, qreal c1v, qreal c2u, qreal c2v) { path.cubicTo(at(c1u, c1v), at(c2u, c2v), at(u, v)); }
    void ellipse(qreal u, qreal v, qreal w, qreal h) { path.addEllipse(box(u, v, w, h)); }
    void close() { path.closeSubpath(); }
    void segment(qreal u1, qreal v1, qreal u2, qreal v2)
    {
        move(u1, v1);
        line(u2, v2);
    }

private:
    QRectF rect_;
};

}  // namespace

QPainterPath PracticeEmblemMark::path(const QRectF& rect) const
{
    EmblemGrid g(rect);
    switch (domain) {
    case PracticeDomain::attention:
        // The lids mirror each other about v = 50 and reach v = 32 and v = 68 halfway. Both
        // circles are centred on (50, 50), and the brow is an open curve of its own.
        g.move(24, 50);
        g.curve(76, 50, 36, 26, 64, 26);
        g.curve(24, 50, 64, 74, 36, 74);
        g.close();
        g.ellipse(38, 38, 24, 24);
        g.ellipse(45.5, 45.5, 9, 9);
        g.move(28, 34);
        g.curve(72, 34, 38, 24, 62, 24);
        break;
    case PracticeDomain::knowledge:
        g.segment(14, 74, 86, 74);
        // The leaning book is a rectangle of about 11 by 40 tilted by some 18 degrees, resting one
        // corner on the shelf line at v = 74.
        g.move(25.64, 74);
        g.line(15.18, 70.6);
        g.line(27.54, 32.56);
        g.line(38, 35.96);
        g.close();
        // The upright books are 12 wide with gaps of 3 and all stand on the shelf line; only their
        // tops differ.
        for (const auto& [left, top, right] : {std::tuple{38.0, 30.0, 50.0}, {53.0, 22.0, 65.0}, {68.0, 34.0, 80.0}}) {
            g.move(left, top);
            g.line(right, top);
            g.line(right, 74);
            g.line(left, 74);
            g.close();
        }
        break;
    case PracticeDomain::craft:
        g.ellipse(44.5, 16.5, 11, 11);
        g.ellipse(48, 20, 4, 4);
        g.segment(46, 27, 32, 72);
        // The base of the tip is centred on the leg's end at (32, 72), and its point lies 14 units
        // further along the leg's line. Moving the leg means moving these three corners too.
        g.move(27.7, 70.66);
        g.line(36.3, 73.34);
        g.line(27.84, 85.37);
        g.close();
        g.segment(54, 27, 70, 78);
        break;
    case PracticeDomain::expression:
        g.move(76, 14);
        g.curve(34, 72, 56, 22, 40, 44);
        g.curve(76, 14, 54, 68, 73, 44);
        g.close();
        g.move(76, 14);
        g.curve(24, 86, 60, 34, 42, 58);
        // The barbs are separate strokes, each rising a little to the right. The last lies below
        // the vane, which ends at v = 72, beside the bare shaft.
        g.segment(68, 22, 74, 20);
        g.segment(63, 29, 71, 27);
        g.segment(58, 36, 67, 33);
        g.segment(53, 43, 63, 40);
        g.segment(48, 50, 59, 46);
        g.segment(44, 57, 55, 53);
        g.segment(39, 64, 50, 60);
        g.segment(29, 79, 35, 77);
        break;
    case PracticeDomain::body:
        g.move(14, 69);
        g.line(38, 31);
        g.line(54, 51);
        g.line(66, 35);
        g.line(86, 69);
        g.close();
        g.move(32, 40);
        g.line(35, 36);
        g.line(38, 41);
        g.line(42, 37);
        g.line(45, 41);
        g.move(60, 42);
        g.line(63, 38);
        g.line(66, 43);
        g.line(70, 40);
        // These two ridges start at the summits (38, 31) and (66, 35) of the outline above and
        // have to move with them.
        g.segment(38, 31, 34, 48);
        g.segment(66, 35, 70, 50);
        g.segment(22, 60, 27, 52);
        g.segment(74, 58, 79, 64);
        break;
    case PracticeDomain::world:
        g.ellipse(25, 17, 50, 50);
        g.segment(25, 42, 75, 42);
        g.move(50, 17);
        g.curve(50, 67, 38, 25, 38, 59);
        g.curve(50, 17, 62, 59, 62, 25);
        g.close();
        // The bracket is a half circle of radius 30 around the globe's centre (50, 42); control
        // points 17 units from the ends approximate a round arc. The stem then runs down to v =
        // 80, where the base curve peaks.
        g.move(50, 12);
        g.curve(80, 42, 67, 12, 80, 25);
        g.curve(50, 72, 80, 59, 67, 72);
        g.segment(50, 72, 50, 80);
        g.move(36, 84);
        g.curve(64, 84, 42, 79, 58, 79);
        break;
    }
    return g.path;
}

PracticeEmblem::PracticeEmblem(std::optional<PracticeDomain> domain, QString initial, qreal size, QWidget* parent)
    : QWidget(parent), domain_(domain), initial_(std::move(initial)), size_(size)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The ring is stroked centred on the disc's edge, half of it outside, so the widget needs the
    // size plus one ring width. Size 44 gives a ring of 1 and a side of 45.
    const int side = static_cast<int>(std::ceil(size + ringWidth(size)));
    setFixedSize(side, side);
}

void PracticeEmblem::setContent(std::optional<PracticeDomain> domain, const QString& initial)
{
    // Callers may pass the same content again and again, as the edit form does on each refresh,
    // without causing a repaint.
    if (domain == domain_ && initial == initial_)
        return;
    domain_ = domain;
    initial_ = initial;
    update();
}

QSize PracticeEmblem::sizeHint() const
{
    return size();
}

void PracticeEmblem::paint(QPainter& painter, const QRectF& frame, std::optional<PracticeDomain> domain, const QString& initial,
                           const QWidget* surface)
{
    const qreal s = frame.width();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen ring(MirnPalette::emblemEdge.in(surface), ringWidth(s), Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    ring.setMiterLimit(10);
    painter.setPen(ring);
    painter.setBrush(MirnPalette::emblemPaper.in(surface));
    painter.drawEllipse(frame);
    const QColor ink = MirnPalette::emblemInk.in(surface);
    if (domain) {
        // The glyph takes 64 percent of the disc: for a side of 44 its frame is 28.16 wide and its
        // line about 0.92.
        const qreal m = 0.64 * s;
        const QRectF markFrame(frame.center().x() - m / 2, frame.center().y() - m / 2, m, m);
        QPen pen(ink, glyphLineWidth(s), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        // The disc's paper brush is still set on the painter and would fill the glyph's closed
        // shapes.
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(PracticeEmblemMark{*domain}.path(markFrame));
    } else if (!initial.isEmpty()) {
        // The floor of 1 keeps a tiny badge from asking for a font of size 0; a side of 44 gives
        // 18.48, rounded to 18.
        QFont font = MirnFont::serif(std::max(1, static_cast<int>(std::lround(0.42 * s))));
        painter.setFont(font);
        painter.setPen(ink);
        // The initial is centred on the disc and may spill past it; it is never clipped.
        const QRectF textFrame = frame.adjusted(-s, -s, s, s);
        painter.drawText(textFrame, Qt::AlignCenter | Qt::TextDontClip, initial);
    }
    painter.restore();
}

void PracticeEmblem::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Centring leaves room for the outer half of the ring: in a 45 wide widget a disc of 44 starts
    // at 0.5, and its ring of 1 covers 0 to 1.
    const QRectF frame(QPointF(width() / 2.0 - size_ / 2, height() / 2.0 - size_ / 2), QSizeF(size_, size_));
    paint(painter, frame, domain_, initial_, this);
}

}  // namespace mirn
