#include "ui/now/UpcomingBlockCard.h"

#include "model/ScheduledBlock.h"
#include "scheduling/UnifiedTask.h"
#include "state/MirnArch.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Tokens.h"
#include "ui/now/NowText.h"
#include "ui/now/NowView.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

namespace mirn {

namespace {

constexpr int kCardPadH = 12;
constexpr int kCardPadV = 8;
// More characters than one line of a card can show: only these are measured for the ellipsis.
constexpr qsizetype kCardTitleChars = 120;
constexpr int kCardContentMostWidth = 560;

QFont upcomingTitleFont()
{
    return MirnFont::serif(19, QFont::Light);
}

}  // namespace

UpcomingBlockCard::UpcomingBlockCard(NowView& now, std::shared_ptr<ScheduledBlock> block, bool hoverable, int width,
                                     QWidget* parent)
    : QAbstractButton(parent), now_(now), block_(std::move(block)), hoverable_(hoverable), width_(width),
      hover_(new MotionValue(0.0, this))
{
    connect(hover_, &MotionValue::valueChanged, this, qOverload<>(&QWidget::update));
    setObjectName(QStringLiteral("upcomingBlockCard"));
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(title());
    if (!hoverable_) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    } else {
        setCursor(Qt::PointingHandCursor);
        connect(this, &QAbstractButton::clicked, this, [this] { now_.startBlock(block_); });
    }
}

QString UpcomingBlockCard::title() const
{
    return now_.day().blockTitle(*block_, QStringLiteral("Task"));
}

QSize UpcomingBlockCard::sizeHint() const
{
    const QFontMetrics titleMetrics(upcomingTitleFont());
    const QFontMetrics lineMetrics(MirnFont::sans(13, QFont::Medium));
    const int height = kCardPadV * 2 + titleMetrics.height() + 6 + lineMetrics.height();
    if (width_ > 0)
        return {width_ + 2 * kCardPadH, height};
    // As wide as its title, up to a width no card needs; a longer title is cut when drawn.
    const int content = 15 + std::min(kCardContentMostWidth, titleMetrics.horizontalAdvance(title().left(kCardTitleChars)));
    return {content + 2 * kCardPadH + 2, height};
}

void UpcomingBlockCard::setDrawnScale(double scale)
{
    if (scale_ == scale)
        return;
    scale_ = scale;
    update();
}

void UpcomingBlockCard::setDrawnOpacity(double opacity)
{
    if (opacity_ == opacity)
        return;
    opacity_ = opacity;
    update();
}

double UpcomingBlockCard::hoverLevel() const
{
    return hover_->value();
}

void UpcomingBlockCard::enterEvent(QEnterEvent* event)
{
    if (hoverable_) {
        hovered_ = true;
        hover_->animateTo(1.0, Animation::timed(TimedCurve::Ease::easeOut, 0.12));
    }
    QAbstractButton::enterEvent(event);
}

void UpcomingBlockCard::leaveEvent(QEvent* event)
{
    if (hoverable_) {
        hovered_ = false;
        hover_->animateTo(0.0, Animation::timed(TimedCurve::Ease::easeOut, 0.12));
    }
    QAbstractButton::leaveEvent(event);
}

void UpcomingBlockCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity_);
    if (scale_ != 1.0) {
        const QPointF centre = QRectF(rect()).center();
        painter.translate(centre);
        painter.scale(scale_, scale_);
        painter.translate(-centre);
    }
    const double lit = std::clamp(hover_->value(), 0.0, 1.0);
    if (lit > 0.0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(MirnPalette::highlight.in(this), 0.5 * lit));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    // A block a replan just moved carries a gold mark along its leading edge, grown to its height.
    if (const NowView::ReplanMark mark = now_.replanMark(block_->id()); mark.height > 0 && mark.opacity > 0) {
        const double tall = std::min<double>(mark.height, height());
        painter.save();
        painter.setOpacity(painter.opacity() * mark.opacity);
        painter.setPen(Qt::NoPen);
        painter.setBrush(MirnPalette::gold.in(this));
        painter.drawRoundedRect(QRectF(0, (height() - tall) / 2.0, 3, tall), 1.5, 1.5);
        painter.restore();
    }
    const QRect content = rect().adjusted(kCardPadH, kCardPadV, -kCardPadH, -kCardPadV);
    const QFont titleFont = upcomingTitleFont();
    const QFontMetrics titleMetrics(titleFont);
    QColor dot = MirnPalette::gold.in(this);
    if (const UnifiedTask* task = findTask(now_.arch().unifiedTasks(), block_->taskID()))
        dot = now_.arch().listColor(*task->reminder());
    painter.setPen(Qt::NoPen);
    painter.setBrush(dot);
    painter.drawEllipse(QRectF(content.left(), content.top() + titleMetrics.height() / 2.0 - 3, 6, 6));
    painter.setFont(titleFont);
    painter.setPen(MirnPalette::ink.in(this));
    const QRect titleBox(content.left() + 15, content.top(), content.width() - 15, titleMetrics.height());
    painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter, titleMetrics.elidedText(title().left(kCardTitleChars), Qt::ElideRight, titleBox.width()));
    const QRect lineBox(content.left() + 15, titleBox.bottom() + 1 + 6, content.width() - 15,
                        content.bottom() - titleBox.bottom() - 6);
    // The start time and "Start now" cross-fade as the card lights up and goes quiet again.
    const double base = painter.opacity();
    if (lit > 0.0) {
        painter.setOpacity(base * lit);
        painter.setFont(MirnFont::sans(13, QFont::Medium));
        painter.setPen(MirnPalette::goldInk.in(this));
        painter.drawText(lineBox, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Start now  \u2192"));
    }
    if (lit < 1.0) {
        painter.setOpacity(base * (1.0 - lit));
        painter.setFont(MirnFont::sans(12));
        painter.setPen(MirnPalette::inkMuted.in(this));
        painter.drawText(lineBox, Qt::AlignLeft | Qt::AlignTop, NowText::shortTime(block_->scheduledTime(), now_.day().calendar()));
    }
}

}  // namespace mirn
