/*
 * Shows the week's shortfall in two forms: a small slip that runs a callback when clicked, and a
 * panel of labels and buttons built from one surface value. The slip sizes itself from its own
 * fonts and paints within that size, so measuring and painting must share their insets. The panel
 * is assembled once in its constructor and keeps no copy of the surface; its buttons pass what was
 * clicked to the caller's callbacks.
 */
#include "ui/schedule/WeekShortfallViews.h"

#include "ui/kit/Tokens.h"
#include "ui/kit/DogEarShapes.h"
#include "ui/schedule/WeekPainters.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace mirn {

namespace {

// Empty margin on each side of the slip inside the widget. The shadow reaches 4 out and 3 down, so
// 7 below the slip, and a smaller margin than that would clip it.
constexpr double kMarkShadowRoom = 10;
constexpr double kFold = 11;

QFont markCaptionFont()
{
    QFont font = weekSans(8.5, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    return font;
}

QFont markLineFont()
{
    return weekSerif(13, QFont::Normal);
}

QString colourText(const QColor& color)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alphaF());
}

// A move of the read-out: its line wraps to as many lines as it needs inside the button's padding
// (12 to the sides, 9 above and below) on a faint backdrop, never cut at one line.
class ShortfallMoveButton final : public QPushButton {
public:
    ShortfallMoveButton(const QString& line, QWidget* parent) : QPushButton(line, parent)
    {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Lets the layout ask for a height by width, so a narrower panel gives the button more
        // lines.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // The text gets the width less the padding: a 372 wide button wraps at 348. The floor of 1
        // keeps the box valid for widths of 24 or less, and 100000 leaves the height in effect
        // unbounded.
        const QRectF lines = QFontMetricsF(font()).boundingRect(QRectF(0, 0, std::max(1, width - 24), 100000),
                                                                Qt::TextWordWrap | Qt::AlignLeft, text());
        return static_cast<int>(std::ceil(lines.height())) + 18;
    }
    QSize sizeHint() const override { return {372, heightForWidth(372)}; }
    // Measured at the present width, so the minimum height follows the real wrapping; 372 serves
    // while the width is zero.
    QSize minimumSizeHint() const override { return {120, heightForWidth(width() > 0 ? width() : 372)}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const bool dark = isDark(this);
        QPainter painter(this);
        painter.fillRect(rect(), withOpacity(MirnPalette::gridBackdrop.resolve(dark), isDown() ? 0.55 : 0.35));
        painter.setFont(font());
        painter.setPen(MirnPalette::ink.resolve(dark));
        // Insets, font and wrap flags must equal those in heightForWidth, or the text wraps
        // differently from what was measured and overruns the button.
        painter.drawText(QRectF(rect()).adjusted(12, 9, -12, -9), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text());
    }
};

}  // namespace

WeekShortfallMark::WeekShortfallMark(QString markLine, std::function<void()> action, QWidget* parent)
    : QWidget(parent), markLine_(std::move(markLine)), action_(std::move(action))
{
    setObjectName(QStringLiteral("weekShortfallMark"));
    setToolTip(QStringLiteral("What this week holds"));
    setCursor(Qt::PointingHandCursor);
    resize(sizeHint());
}

void WeekShortfallMark::setMarkLine(const QString& line)
{
    if (line == markLine_)
        return;
    markLine_ = line;
    resize(sizeHint());
    // Needed besides the resize, because a new line that leaves the size unchanged would bring no
    // repaint of its own.
    update();
}

QSize WeekShortfallMark::sizeHint() const
{
    const QFontMetricsF caption(markCaptionFont());
    const QFontMetricsF line(markLineFont());
    // The wider text sets the width, with 14 on its left and 25 on its right. Texts 60 and 100
    // wide give 139, then 159 with the shadow room on both sides.
    const double width = 14 + std::max(caption.horizontalAdvance(QStringLiteral("THIS WEEK")), line.horizontalAdvance(markLine_)) + 25;
    const double height = 9 + caption.height() + 2 + line.height() + 9;
    return QSizeF(width + 2 * kMarkShadowRoom, height + 2 * kMarkShadowRoom).toSize();
}

void WeekShortfallMark::paintEvent(QPaintEvent*)
{
    const bool dark = isDark(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF slip = QRectF(rect()).adjusted(kMarkShadowRoom, kMarkShadowRoom, -kMarkShadowRoom, -kMarkShadowRoom);
    const QPainterPath outline = DogEarSlipShape{kFold, 7, 0}.path(slip);
    // A soft shadow three points below, about 8 wide.
    for (int ring = 1; ring <= 4; ++ring) {
        // Four faint copies, each one wider than the last, overlap so the shadow is densest beside
        // the slip and fades outward. Each has alpha 7, from 255 * 0.12 / 4 = 7.65 cut to a whole
        // number.
        QPainterPath shadow = DogEarSlipShape{kFold, 7.0 + ring, 0}.path(slip.adjusted(-ring, -ring + 3, ring, ring + 3));
        painter.fillPath(shadow, QColor(0, 0, 0, static_cast<int>(255 * 0.12 / 4)));
    }
    painter.fillPath(outline, MirnPalette::card.resolve(dark));
    const QColor border = withOpacity(MirnPalette::slipBorder.resolve(dark), 0.9);
    painter.setPen(QPen(border, 1));
    painter.drawPath(outline);
    const QPainterPath flap = DogEarFlapShape{kFold}.path(slip);
    painter.fillPath(flap, withOpacity(MirnPalette::gridBackdrop.resolve(dark), 0.85));
    painter.drawPath(flap);

    const QFontMetricsF caption(markCaptionFont());
    painter.setFont(markCaptionFont());
    painter.setPen(MirnPalette::inkMuted.resolve(dark));
    const QPointF origin = slip.topLeft() + QPointF(14, 9);
    painter.drawText(QRectF(origin, QSizeF(slip.width(), caption.height())), Qt::AlignLeft | Qt::AlignTop,
                     QStringLiteral("THIS WEEK"));
    painter.setFont(markLineFont());
    painter.setPen(MirnPalette::ink.resolve(dark));
    painter.drawText(QRectF(origin + QPointF(0, caption.height() + 2), QSizeF(slip.width(), slip.height())),
                     Qt::AlignLeft | Qt::AlignTop, markLine_);
}

void WeekShortfallMark::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt sends the release to the widget that was pressed even when the pointer has left it, so
    // the rect test lets a user drag away to cancel. Calling an empty std::function would throw,
    // hence the last test.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && action_)
        action_();
    QWidget::mouseReleaseEvent(event);
}

ShortfallReadView::ShortfallReadView(const PlanOverflow::WeekSurface& surface,
                                     std::function<void(const PlanOverflow::Move&)> onTake, std::function<void()> onClose,
                                     QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("shortfallReadView"));
    // Read once: the label and Close colours are fixed for the life of the view, while the move
    // buttons look up theirs at each paint.
    const bool dark = isDark(this);
    const auto label = [this](const QString& text, const QFont& font, const QColor& color) {
        auto* made = new QLabel(text, this);
        made->setFont(font);
        made->setWordWrap(true);
        // Keeps angle brackets and the like in a line from being read as markup.
        made->setTextFormat(Qt::PlainText);
        made->setStyleSheet(QStringLiteral("color: %1;").arg(colourText(color)));
        return made;
    };
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);

    auto* header = new QVBoxLayout;
    header->setSpacing(8);
    header->addWidget(label(surface.reported.headline, weekSerif(16), MirnPalette::ink.resolve(dark)));
    if (surface.reported.shortfallLine)
        header->addWidget(label(*surface.reported.shortfallLine, weekSerif(13.5, QFont::Light, true),
                                MirnPalette::inkSecondary.resolve(dark)));
    column->addLayout(header);

    if (!surface.reported.fitsLines.empty()) {
        auto* fits = new QVBoxLayout;
        fits->setSpacing(5);
        for (const QString& line : surface.reported.fitsLines)
            fits->addWidget(label(line, weekSerif(13.5), MirnPalette::ink.resolve(dark)));
        column->addLayout(fits);
    }

    auto* moves = new QVBoxLayout;
    moves->setSpacing(8);
    for (const PlanOverflow::Move& move : surface.reported.moves) {
        auto* button = new ShortfallMoveButton(move.line, this);
        button->setFont(weekSerif(13.5));
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        // Captures copies of the callback and the move, so a click still works after the
        // constructor's arguments are gone.
        connect(button, &QPushButton::clicked, this, [onTake, move] {
            if (onTake)
                onTake(move);
        });
        moves->addWidget(button);
        moveButtons_.push_back(button);
    }
    column->addLayout(moves);

    if (!surface.others.empty()) {
        auto* others = new QVBoxLayout;
        others->setSpacing(6);
        for (const PlanOverflow::WeekShortfall& other : surface.others)
            others->addWidget(label(other.headline, weekSerif(12.5, QFont::Light), MirnPalette::inkMuted.resolve(dark)));
        column->addLayout(others);
    }

    auto* closeRow = new QHBoxLayout;
    closeRow->addStretch(1);
    closeButton_ = new QPushButton(QStringLiteral("Close"), this);
    closeButton_->setFont(weekSerif(13));
    closeButton_->setFlat(true);
    closeButton_->setCursor(Qt::PointingHandCursor);
    closeButton_->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; }")
                                    .arg(colourText(MirnPalette::inkSecondary.resolve(dark))));
    connect(closeButton_, &QPushButton::clicked, this, [onClose] {
        if (onClose)
            onClose();
    });
    closeRow->addWidget(closeButton_);
    column->addLayout(closeRow);
}

}  // namespace mirn
