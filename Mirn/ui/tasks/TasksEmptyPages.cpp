/*
 * Paints and lays out the two quiet states of a task page: a blank page with a sprig and one line,
 * and a page that asks for folder access. Both draw the sprig through the same paint routine,
 * which works in a 60-unit design space. On the blank page a resize sets a new target for an
 * animated top value; each change of that value moves the invisible anchor widget and asks for a
 * repaint, and painting reads the same value, so anchor and drawing stay together. The access page
 * leaves its centring to a layout and hangs the sprig off the title's position.
 */
#include "ui/tasks/TasksEmptyPages.h"

#include "ui/kit/PermissionBannerLogic.h"

#include "ui/kit/InkLabel.h"
#include "ui/kit/Motion.h"
#include "ui/kit/PanelPresenter.h"
#include "ui/kit/Tokens.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace mirn {

namespace {

// `t` is the place on the stem curve, `side` the sign of the turn and `angle` the degrees away
// from the stem's direction. `width` pushes the outline's control points sideways, so it is not
// the drawn width: halfway along, a leaf of 3.1 reaches about 0.71 × 3.1 = 2.2 units to each side.
struct OliveLeaf {
    double t;
    double side;
    double angle;
    double length;
    double width;
};

constexpr OliveLeaf kOliveLeaves[] = {
    {0.16, +1, 44, 23, 3.1}, {0.32, -1, 42, 22, 3.0}, {0.48, +1, 40, 20, 2.8},
    {0.62, -1, 37, 18, 2.6}, {0.77, +1, 34, 15, 2.3}, {0.90, -1, 28, 12, 2.0},
};

// Evaluates the cubic that paint() strokes as the stem. The four points must match those given to
// cubicTo there, or the leaves no longer sit on the line.
QPointF oliveStem(double t)
{
    const QPointF p0(27, 58), p1(25, 42), p2(27, 22), p3(36, 4);
    const double u = 1 - t;
    return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
}

}  // namespace

void OliveSprigMark::paint(QPainter& painter, const QRectF& frame, const QWidget* surface)
{
    // Pen widths scale with the drawing too: in a 44-wide frame the factor is 0.733, so the 1.15
    // stem comes out about 0.84 wide.
    const double s = frame.width() / 60.0;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(frame.topLeft());
    painter.scale(s, s);
    const QColor ink = MirnPalette::inkSecondary.in(surface);

    QPainterPath stem(QPointF(27, 58));
    stem.cubicTo(QPointF(25, 42), QPointF(27, 22), QPointF(36, 4));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(ink, 1.15, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
    painter.drawPath(stem);

    for (const OliveLeaf& leaf : kOliveLeaves) {
        const QPointF base = oliveStem(leaf.t);
        // A short step along the curve gives the stem's direction at the leaf. The last leaf, at
        // 0.90, still looks ahead to 0.91, inside the curve.
        QPointF u = oliveStem(leaf.t + 0.01) - base;
        // The floor keeps the division below from dividing by zero if the two points coincide.
        const double len = std::max(0.0001, std::hypot(u.x(), u.y()));
        u /= len;
        // With y growing downwards a positive angle turns clockwise, so on this rising stem side
        // +1 leans right and -1 leans left.
        const double theta = leaf.side * leaf.angle * M_PI / 180.0;
        const QPointF dir(u.x() * std::cos(theta) - u.y() * std::sin(theta), u.x() * std::sin(theta) + u.y() * std::cos(theta));
        const QPointF n(-dir.y(), dir.x());
        const double L = leaf.length;
        const double W = leaf.width;
        QPainterPath outline(base);
        // Two mirrored curves, out to the tip and back to the base; `n` is the normal to the
        // leaf's axis, and its sign picks the edge.
        outline.cubicTo(base + 0.25 * L * dir + 1.05 * W * n, base + 0.7 * L * dir + 0.85 * W * n, base + L * dir);
        outline.cubicTo(base + 0.7 * L * dir - 0.85 * W * n, base + 0.25 * L * dir - 1.05 * W * n, base);
        outline.closeSubpath();
        painter.setPen(QPen(ink, 1.05, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
        painter.drawPath(outline);
        QPainterPath midrib(base + 0.08 * L * dir);
        midrib.quadTo(base + 0.5 * L * dir + 0.12 * W * n, base + 0.86 * L * dir);
        painter.setPen(QPen(withOpacity(ink, 0.7), 0.6, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter.drawPath(midrib);
    }

    // The stalk starts on the stem itself: oliveStem(0.4) is (26.712, 37.264). If the stem's
    // points change, this start has to be worked out again.
    QPainterPath stalk(QPointF(26.712, 37.264));
    stalk.quadTo(QPointF(23.712, 38.264), QPointF(22.512, 40.364));
    painter.setPen(QPen(ink, 0.9, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.drawPath(stalk);

    // The centre lies 3.4 units below the stalk's end while the ellipse is 3.8 tall from its
    // middle, so the fill, drawn last, covers the stalk's tip.
    painter.translate(22.512, 43.764);
    painter.rotate(-18);
    painter.setPen(Qt::NoPen);
    painter.setBrush(MirnPalette::gold.in(surface));
    painter.drawEllipse(QRectF(-3.1, -3.8, 6.2, 7.6));
    painter.restore();
}

TasksEmptyPage::TasksEmptyPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("tasksEmptyPage"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QStringLiteral("Nothing open"));
    // `top_` and `mark_` must both exist before placeMark() runs, as it reads the one and moves
    // the other.
    top_ = new MotionValue(topSpace(height()), this);
    mark_ = new QWidget(this);
    mark_->setAttribute(Qt::WA_TransparentForMouseEvents);
    reportPanelAnchor(mark_, MirnPanelAnchor{QString::fromLatin1(kMarkAnchor)});
    placeMark();
    connect(top_, &MotionValue::valueChanged, this, [this] {
        placeMark();
        update();
    });
}

// Repeats the layout of paintEvent(): a 44 emblem, a gap of 14 and a 30 line, 88 in all, which is
// also the height topSpace() subtracts. Change the three together.
QRectF TasksEmptyPage::markRect() const
{
    const double textWidth = QFontMetricsF(MirnFont::serif(24)).horizontalAdvance(QStringLiteral("Nothing open."));
    const double width = std::max(44.0, textWidth) + 8;
    return {this->width() / 2.0 - width / 2, shownTopSpace(), width, 44 + 14 + 30};
}

void TasksEmptyPage::placeMark()
{
    // Rounds outwards to whole pixels, so a fractional top during the animation never leaves part
    // of the rectangle uncovered.
    mark_->setGeometry(markRect().toAlignedRect());
}

double TasksEmptyPage::shownTopSpace() const
{
    return top_->value();
}

void TasksEmptyPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const double target = topSpace(height());
    // Done before the early return, because a change of width moves the centre while the target
    // top stays the same.
    placeMark();
    // Compares with the target, not the value shown, so a resize that leaves the target alone does
    // not restart a running animation.
    if (target == top_->target())
        return;
    if (!isVisible() || MirnMotion::reduceMotion())
        top_->setValue(target);
    else
        top_->animateTo(target, Animation::timed(TimedCurve::Ease::easeOut, 0.2));
}

void TasksEmptyPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const double top = shownTopSpace();
    OliveSprigMark::paint(painter, QRectF(width() / 2.0 - 22, top, 44, 44), this);
    painter.setFont(MirnFont::serif(24));
    painter.setPen(MirnPalette::ink.in(this));
    painter.drawText(QRectF(0, top + 44 + 14, width(), 30), Qt::AlignCenter, QStringLiteral("Nothing open."));
}

QString TasksReminderAccessAskPage::explanation(bool restricted)
{
    return restricted ? QStringLiteral("Your tasks live there. Whoever manages this computer has to allow Mirn to read your task lists folder.")
                      : QStringLiteral("Your tasks live there. Let Mirn read your task lists folder to see them here.");
}

TasksReminderAccessAskPage::TasksReminderAccessAskPage(bool restricted, FolderOpener openFolder, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("tasksAccessPage"));
    setAccessibleName(QStringLiteral("Mirn can't see your task lists"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 0, 40, 0);
    layout->setSpacing(14);
    layout->addStretch(1);
    layout->addSpacing(44);  // the emblem is painted here
    auto* title = new InkLabel(QStringLiteral("Mirn can't see your task lists."), MirnPalette::ink, MirnFont::serif(24), this);
    title->wrapCentred(600);
    layout->addWidget(title);
    auto* body = new InkLabel(PermissionBannerLogic::withoutWidow(explanation(restricted)), MirnPalette::inkSecondary, MirnFont::sans(13), this);
    body->setObjectName(QStringLiteral("accessExplanation"));
    body->setTextFormat(Qt::PlainText);
    body->wrapCentred(340);
    layout->addWidget(body, 0, Qt::AlignHCenter);
    button_ = new QPushButton(QStringLiteral("Open Settings"), this);
    button_->setObjectName(QStringLiteral("accessSettingsButton"));
    button_->setFlat(true);
    button_->setFont(MirnFont::sans(13, QFont::Medium));
    button_->setCursor(Qt::PointingHandCursor);
    QPalette buttonPalette = button_->palette();
    buttonPalette.setColor(QPalette::ButtonText, MirnPalette::goldInk.in(this));
    button_->setPalette(buttonPalette);
    connect(button_, &QPushButton::clicked, this, [openFolder = std::move(openFolder)] {
        // Calling an empty std::function throws, so without an opener the click does nothing.
        if (openFolder)
            openFolder();
    });
    layout->addWidget(button_, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

void TasksReminderAccessAskPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // An unnamed search returns the first matching child, which is the title because the
    // constructor makes it before the body label.
    const QWidget* title = findChild<InkLabel*>();
    const double y = title ? title->y() - 14 - 44 : height() / 2.0 - 60;
    OliveSprigMark::paint(painter, QRectF(width() / 2.0 - 22, y, 44, 44), this);
}

}  // namespace mirn
