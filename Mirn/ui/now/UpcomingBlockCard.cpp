/*
 * Shows one planned block as a clickable card or as a passive preview. Three animated values drive
 * it, for hover, presence and dot colour; their changes trigger repaints, and each paint gathers
 * the current state into a Face that the static paintFace draws without touching the widget.
 * Presence also governs the end of the card's life: once leave has been called, running down to
 * zero moves the card upward and then deletes it.
 */
#include "ui/now/UpcomingBlockCard.h"

#include "model/ScheduledBlock.h"
#include "scheduling/UnifiedTask.h"
#include "state/MirnArch.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Tokens.h"
#include "ui/now/NowText.h"
#include "ui/now/NowView.h"

#include <QCache>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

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

// The title as one line `width` wide shows it, ellipsis and all. Cards repaint on every frame of their
// hover, presence and glide motions; the text is measured once per title and width, not per frame.
QString upcomingShownTitle(const QString& title, int width, const QFontMetrics& metrics)
{
    // One cache of 64 entries serves all the cards. The font is not part of the key, so every
    // caller has to measure with the same one.
    static QCache<QString, QString> shown(64);
    const QString cut = title.left(kCardTitleChars);
    // The null character keeps width and title apart: without it, width 12 with "3 eggs" and width
    // 123 with " eggs" would share a key.
    const QString key = QString::number(width) + QChar(0) + cut;
    if (const QString* kept = shown.object(key))
        return *kept;
    auto* elided = new QString(metrics.elidedText(cut, Qt::ElideRight, width));
    // The text is copied before the insert because QCache takes ownership of the pointer and may
    // delete it at any insert.
    const QString result = *elided;
    shown.insert(key, elided);
    return result;
}

}  // namespace

UpcomingBlockCard::UpcomingBlockCard(NowView& now, std::shared_ptr<ScheduledBlock> block, bool hoverable, int width,
                                     QWidget* parent)
    : QAbstractButton(parent), now_(now), block_(std::move(block)), hoverable_(hoverable), width_(width),
      hover_(new MotionValue(0.0, this)), presence_(new MotionValue(1.0, this)), dot_(new MotionColour(this))
{
    connect(hover_, &MotionValue::valueChanged, this, qOverload<>(&QWidget::update));
    // The lift is counted from home_, not from the current position, so rounding does not build up
    // over frames. A card 60 high at presence 0.75 sits 15 pixels above its home.
    connect(presence_, &MotionValue::valueChanged, this, [this](double presence) {
        if (leaving_ && !MirnMotion::reduceMotion())
            move(home_.x(), home_.y() - static_cast<int>(std::lround(height() * (1.0 - std::clamp(presence, 0.0, 1.0)))));
        update();
    });
    // An entrance runs on the same value, so the flag decides whether the card goes. Deletion is
    // deferred because presence_, a child of the card, is still emitting its signal here.
    connect(presence_, &MotionValue::finished, this, [this] {
        if (leaving_)
            deleteLater();
    });
    connect(dot_, &MotionColour::valueChanged, this, qOverload<>(&QWidget::update));
    // Set outright, so a new card starts in its list's colour instead of easing into it.
    dot_->setValue(listColour());
    setObjectName(QStringLiteral("upcomingBlockCard"));
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(title());
    if (!hoverable_) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    } else {
        setCursor(Qt::PointingHandCursor);
        // The lambda reads block_ at the moment of the click, so after setBlock it starts the new
        // block.
        connect(this, &QAbstractButton::clicked, this, [this] { now_.startBlock(block_); });
    }
}

QString UpcomingBlockCard::title() const
{
    return now_.day().blockTitle(*block_, QStringLiteral("Task"));
}

void UpcomingBlockCard::setBlock(std::shared_ptr<ScheduledBlock> block)
{
    // This compares pointers, not ids: a fresh object with the same id still replaces the old one
    // and refreshes name and dot.
    if (block == block_)
        return;
    block_ = std::move(block);
    setAccessibleName(title());
    syncDot();
    update();
}

QColor UpcomingBlockCard::listColour() const
{
    // A block whose task is not among the unified tasks gets gold.
    if (const UnifiedTask* task = findTask(now_.arch().unifiedTasks(), block_->taskID()))
        return now_.arch().listColor(*task->reminder());
    return MirnPalette::gold.in(this);
}

QColor UpcomingBlockCard::dotColour() const
{
    return dot_->value();
}

void UpcomingBlockCard::syncDot()
{
    // A colour, not a movement: reduce motion keeps the ease.
    dot_->animateTo(listColour(), MirnMotion::gentle());
}

double UpcomingBlockCard::presence() const
{
    return presence_->value();
}

void UpcomingBlockCard::enter(const Animation& animation)
{
    // Starting from zero makes the fade run its full course whatever the presence was before.
    presence_->setValue(0.0);
    presence_->animateTo(1.0, animation);
}

void UpcomingBlockCard::leave(const Animation& animation)
{
    // A second call must not record home_ again: the card may already have moved, and its lift
    // would then be measured from the wrong place.
    if (leaving_)
        return;
    leaving_ = true;
    // Recorded before the animation starts, since the presence handler and lift() both measure
    // from it.
    home_ = pos();
    // Cleared by hand so that isHovered() turns false at once, without waiting for a leave event.
    hovered_ = false;
    setAttribute(Qt::WA_TransparentForMouseEvents);
    raise();
    presence_->animateTo(0.0, animation);
}

void UpcomingBlockCard::hideEvent(QHideEvent* event)
{
    QAbstractButton::hideEvent(event);
    // Out of sight nothing moves: a leaving card goes, an arriving one is there.
    if (leaving_) {
        presence_->setValue(0.0);
        // The finished handler may ask for deletion as well; Qt deletes the object once however
        // often deleteLater is called.
        deleteLater();
    } else if (presence_->isAnimating()) {
        presence_->setValue(1.0);
    }
    dot_->land();
}

// The new colour is compared with the dot's target, not with its present value, so an ease already
// heading for the right colour is left to run.
void UpcomingBlockCard::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    // Light to dark is no change of list: a dot whose colour follows the appearance takes it at once.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        && listColour() != dot_->target())
        dot_->setValue(listColour());
}

QSize UpcomingBlockCard::sizeHint() const
{
    const QFontMetrics titleMetrics(upcomingTitleFont());
    const QFontMetrics lineMetrics(MirnFont::sans(13, QFont::Medium));
    // The second line is measured in the font of "Start now", the larger of the two paintFace uses
    // there, so the card need not change height on hover.
    const int height = kCardPadV * 2 + titleMetrics.height() + 6 + lineMetrics.height();
    // width_ is the width of the content, with the padding added outside it: 200 gives a card 224
    // wide.
    if (width_ > 0)
        return {width_ + 2 * kCardPadH, height};
    // As wide as its title, up to a width no card needs; a longer title is cut when drawn.
    const int content = 15 + std::min(kCardContentMostWidth, titleMetrics.horizontalAdvance(title().left(kCardTitleChars)));
    // A title 100 pixels wide gives 15 for dot and gap, 100 for text, 24 for padding and 2 to
    // spare, 141 in all. One of 700 is capped at 560, which gives 601.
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
    Face face;
    face.title = title();
    face.time = NowText::shortTime(block_->scheduledTime(), now_.day().calendar());
    face.dot = dot_->value();
    face.lit = std::clamp(hover_->value(), 0.0, 1.0);
    // The two opacities multiply, so a preview drawn at 0.6 and half faded in shows at 0.3.
    face.opacity = opacity_ * std::clamp(presence_->value(), 0.0, 1.0);
    face.scale = scale_;
    const NowView::ReplanMark mark = now_.replanMark(block_->id());
    face.markHeight = mark.height;
    face.markOpacity = mark.opacity;
    face.dark = isDark(this);
    paintFace(painter, QRectF(rect()), face);
}

void UpcomingBlockCard::paintFace(QPainter& painter, const QRectF& rect, const Face& face)
{
    const bool dark = face.dark;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Opacity is multiplied into what the painter already has, so a caller's own fade is kept; the
    // closing restore puts it back.
    painter.setOpacity(painter.opacity() * face.opacity);
    if (face.scale != 1.0) {
        const QPointF centre = rect.center();
        // Moving the centre to the origin, scaling and moving back leaves the centre in place, so
        // the card shrinks evenly from all sides.
        painter.translate(centre);
        painter.scale(face.scale, face.scale);
        painter.translate(-centre);
    }
    const double lit = std::clamp(face.lit, 0.0, 1.0);
    if (lit > 0.0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(MirnPalette::highlight.resolve(dark), 0.5 * lit));
        painter.drawRoundedRect(rect, 8, 8);
    }
    // A block a replan just moved carries a gold mark along its leading edge, grown to its height.
    if (face.markHeight > 0 && face.markOpacity > 0) {
        // Capped at the card's height and centred, so the mark grows from the middle both ways: 20
        // tall on a card of 60 starts 20 below the top.
        const double tall = std::min(face.markHeight, rect.height());
        painter.save();
        painter.setOpacity(painter.opacity() * face.markOpacity);
        painter.setPen(Qt::NoPen);
        painter.setBrush(MirnPalette::gold.resolve(dark));
        painter.drawRoundedRect(QRectF(rect.left(), rect.top() + (rect.height() - tall) / 2.0, 3, tall), 1.5, 1.5);
        painter.restore();
    }
    const QRect content = rect.toRect().adjusted(kCardPadH, kCardPadV, -kCardPadH, -kCardPadV);
    const QFont titleFont = upcomingTitleFont();
    const QFontMetrics titleMetrics(titleFont);
    painter.setPen(Qt::NoPen);
    painter.setBrush(face.dot);
    painter.drawEllipse(QRectF(content.left(), content.top() + titleMetrics.height() / 2.0 - 3, 6, 6));
    painter.setFont(titleFont);
    painter.setPen(MirnPalette::ink.resolve(dark));
    const QRect titleBox(content.left() + 15, content.top(), content.width() - 15, titleMetrics.height());
    painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter,
                     upcomingShownTitle(face.title, titleBox.width(), titleMetrics));
    // QRect::bottom() is the last row inside the box, hence the extra 1 before the gap of 6. With
    // the title ending at 31 and the content at 51, this box starts at 38, is 14 high and also
    // ends at 51.
    const QRect lineBox(content.left() + 15, titleBox.bottom() + 1 + 6, content.width() - 15,
                        content.bottom() - titleBox.bottom() - 6);
    // The start time and "Start now" cross-fade as the card lights up and goes quiet again.
    const double base = painter.opacity();
    // Both texts are drawn while lit is between 0 and 1: at 0.25 the offer has a quarter of the
    // base opacity and the time three quarters. Each starts from the saved base, so the second is
    // not dimmed by the first.
    if (lit > 0.0) {
        painter.setOpacity(base * lit);
        painter.setFont(MirnFont::sans(13, QFont::Medium));
        painter.setPen(MirnPalette::goldInk.resolve(dark));
        painter.drawText(lineBox, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Start now  \u2192"));
    }
    if (lit < 1.0) {
        painter.setOpacity(base * (1.0 - lit));
        painter.setFont(MirnFont::sans(12));
        painter.setPen(MirnPalette::inkMuted.resolve(dark));
        painter.drawText(lineBox, Qt::AlignLeft | Qt::AlignTop, face.time);
    }
    painter.restore();
}

}  // namespace mirn
