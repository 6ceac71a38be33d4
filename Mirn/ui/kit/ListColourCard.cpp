/*
 * Draws and drives two small controls: a card of colour chips and a capsule that marks a reminder.
 * In the card, ListColourCardModel decides which chips exist, which is active and where the arrow
 * keys lead, while the widget keeps hover and focus and turns points into chips. Keys and mouse
 * end in the same choose, which only emits a signal. Size, hit testing and painting all follow
 * from chips_, so whatever rebuilds that list must also set the size again. The capsule computes
 * its size, ring and title from one set of metrics and fades between two list colours.
 */
#include "ui/kit/ListColourCard.h"

#include "ui/kit/Motion.h"
#include "ui/kit/MirnListColors.h"
#include "ui/kit/RaisedCircle.h"
#include "ui/kit/SurfaceStyles.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace mirn {

namespace {

constexpr int kCardShadowRoom = 10;
// The 22 and 19 are repeated in the header's cardWidth, so both places must change together. The
// top of 11 centres a 22-point chip in the card's height of 44.
constexpr int kChip = 22;
constexpr int kLeading = 19;
constexpr int kTop = 11;
constexpr qreal kCardRadius = 11;

QColor blend(const QColor& from, const QColor& to, double progress)
{
    auto mix = [progress](float a, float b) { return a + (b - a) * static_cast<float>(progress); };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()), mix(from.blueF(), to.blueF()),
                            mix(from.alphaF(), to.alphaF()));
}

}  // namespace

std::vector<ListColourChip> ListColourCardModel::chips(const QColor& remindersColor, bool dark)
{
    std::vector<ListColourChip> chips{ListColourChip::reminders()};
    for (const MirnListSwatch swatch : MirnListColors::availableSwatches(remindersColor, dark))
        chips.push_back(ListColourChip::of(swatch));
    return chips;
}

std::optional<ListColourChip> ListColourCardModel::moveFocus(const std::vector<ListColourChip>& chips,
                                                             const std::optional<ListColourChip>& focused,
                                                             Direction direction)
{
    // front() needs at least one chip, so an empty list leaves the focus as it was.
    if (chips.empty())
        return focused;
    const auto at = focused ? std::find(chips.begin(), chips.end(), *focused) : chips.end();
    if (at == chips.end())
        return chips.front();
    // From {reminders, A, B} with A focused, right gives B, and right again stays on B. The end
    // checks keep the iterator inside the list.
    switch (direction) {
    case Direction::up:
    case Direction::left: return at == chips.begin() ? *at : *(at - 1);
    case Direction::down:
    case Direction::right: return at + 1 == chips.end() ? *at : *(at + 1);
    case Direction::other: return focused;
    }
    return focused;
}

ListColourChip ListColourCardModel::initialFocus(const std::optional<MirnListSwatch>& activeSwatch)
{
    return activeSwatch ? ListColourChip::of(*activeSwatch) : ListColourChip::reminders();
}

// An active swatch that availableSwatches leaves out has no chip, and then no chip on the card is
// active.
bool ListColourCardModel::isActive(const ListColourChip& chip, const std::optional<MirnListSwatch>& activeSwatch)
{
    if (chip.kind == ListColourChip::Kind::remindersColor)
        return !activeSwatch;
    return activeSwatch && *activeSwatch == chip.swatch;
}

ListColourCard::ListColourCard(const QString& listTitle, Tone remindersColor, std::optional<MirnListSwatch> activeSwatch,
                               std::set<MirnListSwatch> takenSwatches, QWidget* parent)
    : QWidget(parent), listTitle_(listTitle), remindersColor_(remindersColor), activeSwatch_(activeSwatch),
      taken_(std::move(takenSwatches))
{
    setObjectName(QStringLiteral("listColourCard"));
    setAccessibleName(QStringLiteral("Color for ") + listTitle_);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // The size depends on the number of chips, so the list has to exist before sizeHint is read.
    refreshChips();
    setFixedSize(sizeHint());
}

std::vector<ListColourChip> ListColourCard::chips() const
{
    return chips_;
}

void ListColourCard::refreshChips()
{
    chips_ = ListColourCardModel::chips(remindersColor_.resolve(isDark(this)), isDark(this));
    for (const ListColourChip& chip : chips_) {
        const bool active = ListColourCardModel::isActive(chip, activeSwatch_);
        circle(chip).setState(active, hovered_ && *hovered_ == chip, true);
    }
}

RaisedCircleState& ListColourCard::circle(const ListColourChip& chip)
{
    // operator[] adds a null entry for a chip met for the first time, which the check below fills.
    // The card is the state's parent and frees it; entries stay even when a palette change drops
    // their chip.
    RaisedCircleState*& state = circles_[chip];
    if (!state) {
        state = new RaisedCircleState(this);
        connect(state, &RaisedCircleState::changed, this, qOverload<>(&QWidget::update));
    }
    return *state;
}

QRectF ListColourCard::cardRect() const
{
    return {kCardShadowRoom, kCardShadowRoom, static_cast<qreal>(ListColourCardModel::cardWidth(chips_.size())),
            ListColourCardModel::cardHeight};
}

QRectF ListColourCard::chipFrame(std::size_t index) const
{
    // The first chip starts at x 10 + 19 = 29 and y 10 + 11 = 21, the third at x 29 + 44 = 73.
    const QRectF card = cardRect();
    return {card.left() + kLeading + static_cast<qreal>(index) * kChip, card.top() + kTop, kChip, kChip};
}

QSize ListColourCard::sizeHint() const
{
    // Five chips make a card 136 wide and a widget of 156 × 64.
    return {ListColourCardModel::cardWidth(chips_.size()) + 2 * kCardShadowRoom,
            ListColourCardModel::cardHeight + 2 * kCardShadowRoom};
}

std::optional<std::size_t> ListColourCard::chipAt(const QPointF& point) const
{
    // Each chip answers within a circle 4 points larger than its frame.
    for (std::size_t index = 0; index < chips_.size(); ++index) {
        const QRectF frame = chipFrame(index);
        const QPointF offset = point - frame.center();
        // The reach is 11 + 4 = 15 while centres lie 22 apart, so neighbouring circles overlap and
        // the lower index wins there.
        if (std::hypot(offset.x(), offset.y()) <= frame.width() / 2 + 4)
            return index;
    }
    return std::nullopt;
}

// activeSwatch_ does not change here, so the card goes on showing the choice it was built with. A
// taken swatch can be picked like any other.
void ListColourCard::choose(const ListColourChip& chip)
{
    if (chip.kind == ListColourChip::Kind::remindersColor)
        Q_EMIT clearedToReminders();
    else
        Q_EMIT picked(chip.swatch);
}

void ListColourCard::setHovered(std::optional<ListColourChip> chip)
{
    if (chip == hovered_)
        return;
    const std::optional<ListColourChip> before = hovered_;
    // Set before the loop, because the loop tests both chips against it: the old one must come out
    // as not hovered and the new one as hovered.
    hovered_ = chip;
    const bool reduce = MirnMotion::reduceMotion();
    for (const std::optional<ListColourChip>& changed : {before, chip}) {
        if (changed)
            circle(*changed).setState(ListColourCardModel::isActive(*changed, activeSwatch_), hovered_ && *hovered_ == *changed,
                                      reduce);
    }
    update();
}

void ListColourCard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first show sets the focus; a card hidden and shown again keeps its place.
    if (!focusSet_) {
        focusSet_ = true;
        focused_ = ListColourCardModel::initialFocus(activeSwatch_);
    }
}

void ListColourCard::changeEvent(QEvent* event)
{
    // Light and dark can offer different swatches, so the list may change in length and the fixed
    // size with it. Focus may then name a chip that is gone.
    if (event->type() == QEvent::PaletteChange) {
        refreshChips();
        setFixedSize(sizeHint());
    }
    QWidget::changeEvent(event);
}

void ListColourCard::keyPressEvent(QKeyEvent* event)
{
    using Direction = ListColourCardModel::Direction;
    switch (event->key()) {
    case Qt::Key_Up: focused_ = ListColourCardModel::moveFocus(chips_, focused_, Direction::up); break;
    case Qt::Key_Down: focused_ = ListColourCardModel::moveFocus(chips_, focused_, Direction::down); break;
    case Qt::Key_Left: focused_ = ListColourCardModel::moveFocus(chips_, focused_, Direction::left); break;
    case Qt::Key_Right: focused_ = ListColourCardModel::moveFocus(chips_, focused_, Direction::right); break;
    case Qt::Key_Escape: Q_EMIT closeRequested(); return;
    case Qt::Key_Space:
    case Qt::Key_Return:
        // The focused chip may not be on the card, either because the active swatch had no chip or
        // after a palette change; nothing is chosen then.
        if (focused_ && std::find(chips_.begin(), chips_.end(), *focused_) != chips_.end())
            choose(*focused_);
        return;
    default: QWidget::keyPressEvent(event); return;
    }
    update();
}

void ListColourCard::mouseMoveEvent(QMouseEvent* event)
{
    const std::optional<std::size_t> index = chipAt(event->position());
    if (index)
        setHovered(chips_[*index]);
    else
        setHovered(std::nullopt);
}

void ListColourCard::leaveEvent(QEvent*)
{
    setHovered(std::nullopt);
}

void ListColourCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The place of release decides, not that of the press, so dragging off the chips before
    // letting go chooses nothing.
    if (const std::optional<std::size_t> index = chipAt(event->position()))
        choose(chips_[*index]);
}

void ListColourCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDark(this);
    const QRectF card = cardRect();
    QPainterPath shape;
    shape.addRoundedRect(card, kCardRadius, kCardRadius);
    // The shadow has to fit the margin of kCardShadowRoom, since the widget clips what falls
    // outside.
    paintSoftShadow(painter, shape, MirnPalette::popoverShadow.resolve(dark), 8, QPointF(0, 2));
    painter.fillPath(shape, MirnPalette::card.resolve(dark));
    painter.strokePath(shape, QPen(MirnPalette::rule.resolve(dark), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));

    for (std::size_t index = 0; index < chips_.size(); ++index) {
        const ListColourChip& chip = chips_[index];
        const QRectF frame = chipFrame(index);
        const QRectF disc = frame.adjusted(4, 4, -4, -4);
        const bool isSwatch = chip.kind == ListColourChip::Kind::swatch;
        const QColor fill = isSwatch ? MirnPalette::swatch(chip.swatch).resolve(dark) : remindersColor_.resolve(dark);
        // isSwatch is tested first because a reminders chip carries the default rose in its swatch
        // field; without the test a taken rose would put a dot on that chip too.
        const QColor dot = isSwatch && taken_.count(chip.swatch) ? MirnPalette::card.resolve(dark) : QColor();
        RaisedCircleState& state = circle(chip);
        paintRaisedDisc(painter, disc, fill, dot, state.look(), state.isRaisedOrLifted(), dark);
        if (hasFocus() && focused_ && *focused_ == chip) {
            painter.setPen(QPen(MirnPalette::gold.resolve(dark), 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(frame.adjusted(0.5, 0.5, -0.5, -0.5));
        }
    }
}

// The marker chip.

ReminderMarkerChip::Metrics ReminderMarkerChip::Metrics::of(Density density)
{
    // Values go in the order of the fields: spacing, horizontal padding, vertical padding, ring,
    // title size.
    if (density == Density::compact)
        return {6, 9, 5, 10, 11};
    return {8, 12, 7, 12, 13};
}

ReminderMarkerChip::ReminderMarkerChip(const QString& title, Tone listColor, Density density, QWidget* parent)
    : QWidget(parent), title_(title), listColor_(listColor), previousColor_(listColor), density_(density),
      colourProgress_(new MotionValue(1, this))
{
    setObjectName(QStringLiteral("reminderMarkerChip"));
    setAccessibleName(title_);
    connect(colourProgress_, &MotionValue::valueChanged, this, qOverload<>(&QWidget::update));
    // A layout may make the chip narrower than its hint, where the title is elided, but not wider.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QFont ReminderMarkerChip::titleFont() const
{
    return MirnFont::serif(Metrics::of(density_).titleSize);
}

void ReminderMarkerChip::setListColor(Tone listColor)
{
    if (listColor == listColor_)
        return;
    // The old colour has to be saved before it is overwritten, and progress goes back to 0 so that
    // the fade starts from it.
    previousColor_ = listColor_;
    listColor_ = listColor;
    colourProgress_->setValue(0);
    colourProgress_->animateTo(1, MirnMotion::gentle());
}

QSize ReminderMarkerChip::sizeHint() const
{
    const Metrics m = Metrics::of(density_);
    const QFontMetricsF metrics(titleFont());
    const qreal content = std::max<qreal>(m.ring, metrics.height());
    // A regular chip with a title 60.3 wide needs 24 + 12 + 8 + 60.3 = 104.3, rounded up to 105 so
    // the title is not cut by a fraction.
    return {static_cast<int>(std::ceil(2 * m.horizontalPadding + m.ring + m.spacing + metrics.horizontalAdvance(title_))),
            static_cast<int>(std::ceil(2 * m.verticalPadding + content))};
}

QRectF ReminderMarkerChip::ringRect() const
{
    const Metrics m = Metrics::of(density_);
    return {static_cast<qreal>(m.horizontalPadding), (height() - m.ring) / 2.0, static_cast<qreal>(m.ring),
            static_cast<qreal>(m.ring)};
}

QRectF ReminderMarkerChip::titleRect() const
{
    const Metrics m = Metrics::of(density_);
    // In a regular chip the title starts at 12 + 12 + 8 = 32, and at width 105 it gets 105 − 32 −
    // 12 = 61. In a chip too narrow for its paddings the width stays at 0.
    const qreal left = m.horizontalPadding + m.ring + m.spacing;
    return {left, static_cast<qreal>(m.verticalPadding), std::max<qreal>(0, width() - left - m.horizontalPadding),
            static_cast<qreal>(height() - 2 * m.verticalPadding)};
}

QString ReminderMarkerChip::shownTitle() const
{
    // One line; a title too long for the chip is cut with an ellipsis.
    return QFontMetricsF(titleFont()).elidedText(title_, Qt::ElideRight, titleRect().width());
}

void ReminderMarkerChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDark(this);
    paintChipStyle(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), withOpacity(MirnPalette::card.resolve(dark), 0.94),
                   withOpacity(MirnPalette::wash.resolve(dark), 0.95), 1);
    const QRectF ring = ringRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(MirnPalette::card.resolve(dark), 0.96));
    painter.drawEllipse(ring);
    // Both tones are resolved at paint time, so a fade follows a change between light and dark.
    const QColor colour = blend(previousColor_.resolve(dark), listColor_.resolve(dark), colourProgress_->value());
    // Stroked inside its edge.
    painter.setPen(QPen(withOpacity(colour, 0.72), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(ring.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.setFont(titleFont());
    painter.setPen(MirnPalette::inkSecondary.resolve(dark));
    painter.drawText(titleRect(), Qt::AlignLeft | Qt::AlignVCenter, shownTitle());
}

void ReminderMarkerChip::mouseReleaseEvent(QMouseEvent* event)
{
    // The ring answers within a circle 3 points larger than itself; the title is not the button.
    const QRectF ring = ringRect();
    // The reach from the ring's centre is 6 + 3 = 9 in a regular chip and 5 + 3 = 8 in a compact
    // one.
    const QPointF offset = event->position() - ring.center();
    if (event->button() == Qt::LeftButton && std::hypot(offset.x(), offset.y()) <= ring.width() / 2 + 3)
        Q_EMIT ringClicked();
}

}  // namespace mirn
