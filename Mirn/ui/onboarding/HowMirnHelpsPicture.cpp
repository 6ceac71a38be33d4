/*
 * Paints one of three small illustrations of the app: a task list, a set of planned blocks, or
 * blocks followed by the end of the working day. Each paint fills a rounded card, clips to it,
 * draws the scene for the widget's kind from fixed sample texts, and finally strokes the outline
 * over everything. Colours are looked up at each paint.
 */
#include "ui/onboarding/HowMirnHelpsPicture.h"

#include "ui/kit/Tokens.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace mirn {

namespace {

constexpr double kSide = 13;
constexpr double kTop = 13;
// A list row's height includes the hairline along its bottom, so dot and text use one pixel less.
constexpr double kRowHeight = 34;
constexpr double kDot = 6;

// The pointers are borrowed: dot points at a palette tone and the texts at string literals. A null
// time means a block without a second line.
struct Sample {
    const Tone* dot;
    const char* title;
    const char* time;
};

void drawDot(QPainter& painter, const QPointF& centre, const QColor& color)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(centre, kDot / 2, kDot / 2);
}

// Sample titles stay on one line however narrow the card; the picture's edge cuts them off.
void drawOneLine(QPainter& painter, const QRectF& rect, const QString& text, Qt::Alignment alignment)
{
    painter.drawText(rect, static_cast<int>(alignment) | Qt::TextSingleLine, text);
}

}  // namespace

HowMirnHelpsPicture::HowMirnHelpsPicture(HowMirnHelpsPictureKind kind, QWidget* parent) : QWidget(parent), kind_(kind)
{
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void HowMirnHelpsPicture::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen one pixel wide is centred on its path, so the half-pixel inset puts the outline on
    // whole pixels and inside the widget.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(frame, MirnMetrics::pictureRadius, MirnMetrics::pictureRadius);
    painter.fillPath(outline, MirnPalette::onboardingCard.in(this));
    // Everything drawn from here on is cut off at the rounded edge, including titles too long for
    // the card.
    painter.setClipPath(outline);

    const QColor ink = MirnPalette::ink.in(this);
    const QColor secondary = MirnPalette::inkSecondary.in(this);
    const QColor muted = MirnPalette::inkMuted.in(this);
    const QColor hairline = MirnPalette::rule.in(this);
    const double width = frame.width() - 2 * kSide;

    // One planned block: a paper card with a dot, its title and, when it has one, its time below.
    const auto block = [&](double top, const Sample& sample) {
        const QFont titleFont = MirnFont::sans(11);
        const double line = QFontMetricsF(titleFont).height();
        const double inset = sample.time ? 7 : 6;
        const double height = inset * 2 + line + (sample.time ? 2 + line : 0);
        const QRectF card(kSide, top, width, height);
        QPainterPath shape;
        shape.addRoundedRect(card, 5, 5);
        painter.fillPath(shape, MirnPalette::paper.in(this));
        painter.setPen(QPen(hairline, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
        drawDot(painter, QPointF(card.left() + 9 + kDot / 2, card.top() + inset + line / 2), sample.dot->in(this));
        painter.setFont(titleFont);
        // drawDot leaves the painter without a pen, and text drawn that way would not show, so the
        // pen is set again after each dot.
        painter.setPen(ink);
        // The text starts 9 + 6 + 7 = 22 in from the left, and its width is the card's less 31,
        // which leaves the same margin of 9 on the right.
        drawOneLine(painter, QRectF(card.left() + 9 + kDot + 7, card.top() + inset, card.width() - 25 - kDot, line),
                   QString::fromUtf8(sample.title), Qt::AlignLeft | Qt::AlignVCenter);
        if (sample.time) {
            painter.setPen(secondary);
            drawOneLine(painter, QRectF(card.left() + 9, card.top() + inset + line + 2, card.width() - 18, line),
                       QString::fromUtf8(sample.time), Qt::AlignLeft | Qt::AlignVCenter);
        }
        // The bottom edge is returned so that callers can stack blocks by adding a gap to it.
        return card.bottom();
    };

    switch (kind_) {
    case HowMirnHelpsPictureKind::list: {
        const Sample rows[] = {{&MirnPalette::swatchClay, "Physics problem set", nullptr},
                               {&MirnPalette::swatchEucalypt, "Essay draft, due Friday", nullptr},
                               {&MirnPalette::swatchClay, "Email Ms. Pellow", nullptr}};
        // The rows start at 4, 38 and 72, and the closing line for adding a task takes the space
        // from 106 to 140.
        double top = 4;
        painter.setFont(MirnFont::sans(12));
        for (const Sample& row : rows) {
            const double middle = top + (kRowHeight - 1) / 2;
            drawDot(painter, QPointF(kSide + kDot / 2, middle), row.dot->in(this));
            painter.setPen(ink);
            drawOneLine(painter, QRectF(kSide + kDot + 8, top, width - kDot - 8, kRowHeight - 1),
                       QString::fromUtf8(row.title), Qt::AlignLeft | Qt::AlignVCenter);
            painter.fillRect(QRectF(kSide, top + kRowHeight - 1, width, 1), hairline);
            top += kRowHeight;
        }
        painter.setPen(muted);
        painter.drawText(QRectF(kSide, top, width, kRowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("+ add a task"));
        break;
    }
    case HowMirnHelpsPictureKind::plan: {
        double top = kTop;
        top = block(top, {&MirnPalette::swatchEucalypt, "Essay draft", "9 to 10:30am"}) + 8;
        top = block(top, {&MirnPalette::swatchClay, "Physics problem set", nullptr}) + 8;
        block(top, {&MirnPalette::swatchClay, "Email Ms. Pellow", nullptr});
        break;
    }
    case HowMirnHelpsPictureKind::edge: {
        double top = kTop;
        top = block(top, {&MirnPalette::swatchEucalypt, "Essay draft", nullptr}) + 8;
        top = block(top, {&MirnPalette::swatchClay, "Physics problem set", nullptr}) + 15;
        QColor dash = muted;
        // The factor is applied to the tone's own alpha, so a colour that is already translucent
        // stays in proportion.
        dash.setAlphaF(dash.alphaF() * 0.75F);
        QPen pen(dash, 1.25, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        // Qt counts dash lengths in pen widths, so 3 / 1.25 = 2.4 widths make dashes and gaps of 3
        // pixels each. The flat cap keeps the dashes from growing into the gaps.
        pen.setDashPattern({3 / 1.25, 3 / 1.25});
        painter.setPen(pen);
        // Half the pen's width is added so that the upper edge of the stroke lies at top. The line
        // runs from edge to edge of the frame, past the side margins the blocks keep.
        painter.drawLine(QPointF(frame.left(), top + 0.625), QPointF(frame.right(), top + 0.625));
        painter.setFont(MirnFont::serif(13, QFont::Normal, true));
        painter.setPen(secondary);
        painter.drawText(QRectF(frame.left(), top + 1.25 + 18, frame.width(), 20), Qt::AlignHCenter | Qt::AlignTop,
                         QStringLiteral("The evening is yours."));
        break;
    }
    }

    // The clip follows the middle of the outline and would cut away the outer half of its stroke,
    // so it is lifted first. Drawing the outline last also covers content that reaches the edge.
    painter.setClipping(false);
    painter.setPen(QPen(hairline, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
}

}  // namespace mirn
