/*
 * Builds the widgets that onboarding steps are put together from: title blocks, a selection mark,
 * an empty-state card, a permission row, a calendar row and time buttons. Cards, rows and buttons
 * paint their own background through paintRowFill, with colours looked up at paint time. In the
 * permission row, setState gives one MotionValue its target, the value's signals run applyGrant,
 * and applyGrant derives the slot width, the button's opacity and the check mark's look from it.
 * The calendar row holds its own copy of the selection and reports a press through a callback.
 */
#include "ui/onboarding/OnboardingComponents.h"

#include "ui/kit/InkLabel.h"
#include "ui/kit/KitChrome.h"
#include "ui/kit/Motion.h"
#include "ui/settings/SettingsRows.h"

#include <QHBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace mirn {

namespace OnboardingParts {

QWidget* header(const QString& title, const QString& subtitle, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(42, 0, 42, 0);
    column->setSpacing(8);
    auto* heading = new InkLabel(title, MirnPalette::ink, MirnFont::serif(27), box);
    // question() gives its heading the same object name, so a lookup by name finds the title
    // whichever builder made the step.
    heading->setObjectName(QStringLiteral("stepTitle"));
    // wrapCentred hands back the label by reference, so its address is what the layout takes.
    column->addWidget(&heading->wrapCentred(536), 0, Qt::AlignHCenter);
    auto* line = new InkLabel(subtitle, MirnPalette::inkSecondary, MirnFont::sans(14), box);
    column->addWidget(&line->wrapCentred(440), 0, Qt::AlignHCenter);
    return box;
}

QWidget* question(const QString& title, const std::optional<QString>& subtitle, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* heading = new InkLabel(title, MirnPalette::ink, MirnFont::serif(30), box);
    heading->setObjectName(QStringLiteral("stepTitle"));
    heading->setWordWrap(true);
    column->addWidget(heading);
    // Without a subtitle no label is made at all, so no empty line or spacing is left under the
    // question.
    if (subtitle) {
        auto* line = new InkLabel(*subtitle, MirnPalette::inkSecondary, MirnFont::sans(14), box);
        line->setWordWrap(true);
        column->addWidget(line);
    }
    return box;
}

// Fills the shape first and strokes it second, so the hairline lies on top of the fill. The
// painter keeps the antialiasing and pen set here, so a caller that draws on must set its own pen.
// Its brush should be unset on entry, since drawPath would fill the shape with it again.
void paintRowFill(QPainter& painter, const QWidget*, QRectF rect, double radius, QColor fill, QColor border)
{
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // A pen 1 wide is centred on its path, so the half-pixel inset makes the border cover exactly
    // the outermost pixel, from 0 to 1, instead of being cut in half by the widget's edge.
    shape.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(shape, fill);
    painter.setPen(QPen(border, 1));
    painter.drawPath(shape);
}

}  // namespace OnboardingParts

// ---- Selection indicator

SelectionIndicator::SelectionIndicator(QWidget* parent) : QWidget(parent)
{
    // The tick in paintEvent uses fixed coordinates made for this 18 by 18 square, so the two must
    // change together.
    setFixedSize(18, 18);
    // Mouse events go to the widget underneath, so a press on the mark counts as a press on the
    // row that holds it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SelectionIndicator::setSelected(bool selected)
{
    // An unchanged state asks for no repaint.
    if (selected_ == selected)
        return;
    selected_ = selected;
    update();
}

void SelectionIndicator::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset is half the 1.5 pen width, so the outer edge of the stroke just touches the
    // widget's bounds and is not clipped.
    const QRectF circle = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    if (selected_) {
        p.setBrush(MirnPalette::gold.in(this));
        p.setPen(QPen(MirnPalette::gold.in(this), 1.5));
        p.drawEllipse(circle);
        p.setPen(QPen(MirnPalette::inkFixed.in(this), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(5.5, 9.3), QPointF(8, 11.8), QPointF(12.5, 6.6)}));
    } else {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(MirnPalette::inkMuted.in(this, 0.65), 1.5));
        p.drawEllipse(circle);
    }
}

// ---- Empty state

EmptyOnboardingState::EmptyOnboardingState(const QString& icon, const QString& title, const QString& message, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("emptyState"));
    setMaximumWidth(420);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(10);
    column->addWidget(new SettingsIcon(icon, this), 0, Qt::AlignHCenter);
    title_ = new InkLabel(title, MirnPalette::ink, MirnFont::sans(15, QFont::DemiBold), this);
    // 372 is the maximum width of 420 less the two side margins of 24.
    column->addWidget(&title_->wrapCentred(372), 0, Qt::AlignHCenter);
    message_ = new InkLabel(message, MirnPalette::inkSecondary, MirnFont::sans(12), this);
    column->addWidget(&message_->wrapCentred(300), 0, Qt::AlignHCenter);
}

QString EmptyOnboardingState::title() const
{
    return title_->text();
}

QString EmptyOnboardingState::message() const
{
    return message_->text();
}

void EmptyOnboardingState::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    OnboardingParts::paintRowFill(p, this, QRectF(rect()), 10, MirnPalette::onboardingCard.in(this, 0.72),
                                  MirnPalette::wash.in(this));
}

// ---- Permission row

namespace {

// The check mark of a granted row. It holds no logic of its own: the row pushes scale and opacity
// into it at each step of the motion.
class GrantedMark final : public QWidget {
public:
    explicit GrantedMark(QWidget* parent) : QWidget(parent) { setFixedSize(24, 24); }
    // Grows from nothing about its centre as it fades in.
    void setPresence(double scale, double opacity)
    {
        // The row calls this on every pass, also when nothing moved, so equal values are dropped
        // before they cost a repaint.
        if (scale == scale_ && opacity == opacity_)
            return;
        scale_ = scale;
        opacity_ = opacity;
        update();
    }
    double scale() const { return scale_; }
    double opacity() const { return opacity_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        PermissionActionRow::paintCheckMark(p, MirnPalette::gold.in(this), MirnPalette::buttonLabel.in(this), scale_, opacity_);
    }

private:
    double scale_ = 1;
    double opacity_ = 1;
};

// The trailing slot of a permission row: the button and the check mark share it, right-aligned, so
// that as the slot narrows the button stays where it stood while it gives way.
class PermissionTrailingSlot final : public QWidget {
public:
    using QWidget::QWidget;
    // Both pointers are filled in by the row after construction, so resizeEvent must cope with
    // null. The widgets they point to are children of this slot.
    QWidget* button = nullptr;
    QWidget* check = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // The button keeps its full width and goes by the slot's right edge, so its x turns
        // negative as the slot narrows. With a 160-wide button in a slot of 24, x is -136 and the
        // left part is clipped.
        if (button)
            button->setGeometry(width() - button->width(), (height() - button->sizeHint().height()) / 2, button->width(),
                                button->sizeHint().height());
        if (check)
            check->move(width() - check->width(), (height() - check->height()) / 2);
    }
};

// The symbol on a tile of its own tint.
class PermissionIconTile final : public QWidget {
public:
    PermissionIconTile(const QString& icon, QWidget* parent) : QWidget(parent)
    {
        setFixedSize(42, 42);
        auto* centre = new QHBoxLayout(this);
        centre->setContentsMargins(0, 0, 0, 0);
        centre->addWidget(new SettingsIcon(icon, this), 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(tile, MirnPalette::gold.in(this, 0.12));
    }
};

}  // namespace

PermissionActionRow::PermissionActionRow(const QString& icon, const QString& title, QWidget* parent)
    : QWidget(parent), title_(title)
{
    // The name is built from the title, so rows under one parent need different titles to be told
    // apart by name.
    setObjectName(QStringLiteral("permission-") + title);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(14);
    row->addWidget(new PermissionIconTile(icon, this));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(new InkLabel(title, MirnPalette::ink, MirnFont::sans(15, QFont::DemiBold), this));
    status_ = new SettingsText(QString(), MirnPalette::inkSecondary, MirnFont::sans(12), std::nullopt, this);
    status_->setObjectName(QStringLiteral("status"));
    texts->addWidget(status_);
    row->addLayout(texts, 1);
    auto* trailing = new PermissionTrailingSlot(this);
    trailing_ = trailing;
    // The check and the button are placed by the slot's resizeEvent, not by a layout, so they can
    // overlap while one replaces the other.
    check_ = new GrantedMark(trailing);
    button_ = new QPushButton(trailing);
    button_->setFixedWidth(160);
    KitChrome::styleButton(button_);
    trailing->button = button_;
    trailing->check = check_;
    // The height is read once, after styling, and is at least the check mark's 24. Swapping button
    // and check therefore does not change the slot's height.
    trailing_->setFixedHeight(std::max(24, button_->sizeHint().height()));
    row->addWidget(trailing_);
    // The value starts at 0, the form with the button. It runs to 1 for the granted form.
    grant_ = new MotionValue(0, this);
    // applyGrant looks at isAnimating as well as at the value, so it is also run when the motion
    // finishes.
    connect(grant_, &MotionValue::valueChanged, this, &PermissionActionRow::applyGrant);
    connect(grant_, &MotionValue::finished, this, &PermissionActionRow::applyGrant);
    connect(button_, &QPushButton::clicked, this, [this] {
        // The action may rebuild this row.
        const auto action = action_;
        // The local copy stays alive while it runs, even if it calls setState and so overwrites
        // action_. Nothing here touches the row after the call. With an empty action the press
        // does nothing.
        if (action)
            action();
    });
}

// May be called any number of times. The first call puts the row straight into its form, and later
// ones move it there if the granted state differs from the present target.
void PermissionActionRow::setState(const QString& status, bool granted, const QString& buttonTitle, const QString& help,
                               std::function<void()> action)
{
    status_->setText(status);
    granted_ = granted;
    // The row is as tall as its status needs beside the tile and the check or the button.
    const int rowWidth = width() > 0 ? width() : maximumWidth();
    // The text column gets the row width less the side margins (28), the tile (42), the two gaps
    // (28) and the trailing slot. A row 500 wide leaves 242 beside the button and 378 beside the
    // check. The floor of 80 keeps the measure sensible for very narrow rows, and a row with
    // neither a width nor a maximum width is not measured.
    if (rowWidth < QWIDGETSIZE_MAX)
        status_->setMinimumHeight(status_->heightForWidth(std::max(rowWidth - 28 - 42 - 28 - (granted ? 24 : 160), 80)));
    check_->setAccessibleName(title_ + QStringLiteral(" permission granted"));
    // Later calls compare with the target rather than the current value, so repeating the same
    // state halfway through a motion does not restart it.
    if (!hasState_ || !MirnMotion::animationsEnabled()) {
        grant_->setValue(granted ? 1 : 0);
    } else if (grant_->target() != (granted ? 1 : 0)) {
        // The change springs (response 0.35, damping 0.85); under reduce motion the check mark only
        // fades in (ease-out 0.16 s) and the button goes at once.
        grant_->animateTo(granted ? 1 : 0, MirnMotion::reduceMotion() ? Animation::timed(TimedCurve::Ease::easeOut, 0.16)
                                                                     : MirnMotion::spring());
    }
    hasState_ = true;
    // Run directly because the pass also depends on granted_, which may have changed before the
    // value has moved.
    applyGrant();
    button_->setText(buttonTitle);
    button_->setToolTip(help);
    action_ = std::move(action);
}

// Turns the value of grant_ into what is seen: the slot's width, the button's visibility and
// opacity, and the check mark's scale and opacity. It can run at any time and sets everything
// afresh, so no pass relies on the one before.
void PermissionActionRow::applyGrant()
{
    // The spring can run a little past its end, so g may leave the range 0 to 1. Widths and
    // opacities are clamped for that reason.
    const double g = grant_->value();
    const bool reduced = MirnMotion::reduceMotion();
    const bool moving = grant_->isAnimating();
    // The slot narrows from the button's width to the check mark's as the row turns granted.
    const double shown = reduced && moving ? (granted_ ? 1.0 : 0.0) : std::clamp(g, 0.0, 1.0);
    // With a check mark 24 wide, a share of 0 gives 160, 0.5 gives 92 and 1 gives 24.
    trailing_->setFixedWidth(qRound(160 + (check_->width() - 160) * shown));
    const double buttonOpacity = reduced && moving ? (granted_ ? 0.0 : 1.0) : std::clamp(1 - g, 0.0, 1.0);
    button_->setVisible(buttonOpacity > 0);
    // This follows the state and not the motion: once granted, the button takes no press even
    // while it is still fading out.
    button_->setEnabled(!granted_);
    // At either end the effect is removed, which also deletes it, so a resting button is drawn
    // directly. buttonOpacity() relies on this and reads a visible button without an effect as 1.
    if (buttonOpacity >= 1 || buttonOpacity <= 0) {
        button_->setGraphicsEffect(nullptr);
    } else {
        // One effect is kept for the whole fade and only its opacity changes from step to step.
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(button_->graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(button_);
            button_->setGraphicsEffect(effect);
        }
        effect->setOpacity(buttonOpacity);
    }
    // The cast holds because the constructor makes check_ a GrantedMark. The header declares it as
    // a plain QWidget since the class is local to this file.
    auto* check = static_cast<GrantedMark*>(check_);
    check->setVisible(g > 0);
    // The scale takes the unclamped value, so an overshoot to 1.03 draws the mark slightly too
    // large for a moment while its opacity stays at 1. Under reduce motion the mark has full size
    // throughout.
    check->setPresence(reduced ? 1.0 : std::max(g, 0.00001), std::clamp(g, 0.0, 1.0));
}

void PermissionActionRow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A hidden step runs no motion: the row lands in its form.
    if (grant_->isAnimating()) {
        // The row goes to where it was heading: hidden at 0.4 on its way to granted, it comes back
        // with the check mark complete and the button gone.
        grant_->setValue(grant_->target());
        applyGrant();
    }
}

// The raw value, which may briefly pass 0 or 1 while the spring settles.
double PermissionActionRow::grantedShare() const
{
    return grant_->value();
}

double PermissionActionRow::checkScale() const
{
    return static_cast<GrantedMark*>(check_)->scale();
}

double PermissionActionRow::checkOpacity() const
{
    // A hidden mark keeps its last opacity, so visibility is asked first. It is judged relative to
    // this row, so the answer also holds while the row itself is not on screen.
    return check_->isVisibleTo(const_cast<PermissionActionRow*>(this)) ? static_cast<GrantedMark*>(check_)->opacity() : 0.0;
}

double PermissionActionRow::buttonOpacity() const
{
    if (!button_->isVisibleTo(const_cast<PermissionActionRow*>(this)))
        return 0;
    const auto* effect = qobject_cast<QGraphicsOpacityEffect*>(button_->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

// Draws in a fixed 24 by 24 square at the painter's origin. Static and with colours passed in, so
// it needs no row. Nothing is drawn at a scale or opacity of 0 or less, and the painter is given
// back as it came.
void PermissionActionRow::paintCheckMark(QPainter& p, const QColor& fill, const QColor& tick, double scale, double opacity)
{
    if (opacity <= 0 || scale <= 0)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(std::min(1.0, opacity));
    // Moving the centre to the origin, scaling and moving back keeps the point (12, 12) in place.
    // At scale 0.5 the disc's left edge goes from 1.5 to 6.75.
    p.translate(12, 12);
    p.scale(std::max(scale, 0.00001), std::max(scale, 0.00001));
    p.translate(-12, -12);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    // The margin of 1.5 around the disc gives the overshoot room: the edge of the square is
    // reached at a scale of about 1.14.
    p.drawEllipse(QRectF(1.5, 1.5, 21, 21));
    p.setPen(QPen(tick, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(7.5, 12.3), QPointF(10.8, 15.5), QPointF(16.5, 8.8)}));
    p.restore();
}

int PermissionActionRow::trailingWidth() const
{
    return trailing_->width();
}

QString PermissionActionRow::status() const
{
    return status_->text();
}

void PermissionActionRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    OnboardingParts::paintRowFill(p, this, QRectF(rect()), 10, MirnPalette::onboardingCard.in(this, 0.86),
                                  MirnPalette::wash.in(this));
}

// ---- Calendar row

CalendarSelectionRow::CalendarSelectionRow(CalendarSelection selection, std::function<void(bool)> toggled, QWidget* parent)
    : QAbstractButton(parent), selection_(std::move(selection)), toggled_(std::move(toggled))
{
    setObjectName(QStringLiteral("calendar-") + selection_.calendarID);
    setCursor(Qt::PointingHandCursor);
    // paintEvent draws selection_.title itself. The text is kept equal to it for what
    // QAbstractButton does with its text, such as naming the control for assistive tools.
    setText(selection_.title);
    setFont(MirnFont::sans(15, QFont::Medium));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(15, 13, 15, 13);
    // The layout places just the mark, at the right. The bar and title are painted at fixed
    // positions on the left.
    row->addStretch(1);
    indicator_ = new SelectionIndicator(this);
    indicator_->setSelected(selection_.isSelected);
    row->addWidget(indicator_, 0, Qt::AlignVCenter);
    // The button is not checkable: the selected state lives in selection_ and is flipped here. The
    // callback comes last, when row and mark already show the new state.
    connect(this, &QAbstractButton::clicked, this, [this] {
        selection_.isSelected = !selection_.isSelected;
        indicator_->setSelected(selection_.isSelected);
        update();
        if (toggled_)
            toggled_(selection_.isSelected);
    });
}

// Replaces the selection from outside without calling toggled_, so a caller can bring the row up
// to date without getting its own change reported back.
void CalendarSelectionRow::setSelection(const CalendarSelection& selection)
{
    selection_ = selection;
    indicator_->setSelected(selection_.isSelected);
    setText(selection_.title);
    update();
}

QColor CalendarSelectionRow::barColour(const std::optional<QString>& hex)
{
    // QColor would also accept names and other lengths, such as "red" or "#3A7". The pattern
    // admits six digits after the hash, and everything else gets the fallback.
    static const QRegularExpression sixDigits(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    if (hex && sixDigits.match(*hex).hasMatch())
        return QColor(*hex);
    // fromRgb ignores the alpha byte, so the constant gives an opaque colour though it has none
    // set.
    return QColor::fromRgb(kFallbackColour);
}

QSize CalendarSelectionRow::sizeHint() const
{
    return {460, 56};
}

void CalendarSelectionRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const bool selected = selection_.isSelected;
    OnboardingParts::paintRowFill(p, this, QRectF(rect()), 8,
                                  selected ? MirnPalette::choiceFill.in(this) : MirnPalette::onboardingCard.in(this, 0.88),
                                  selected ? MirnPalette::inkMuted.in(this, 0.28) : MirnPalette::wash.in(this));
    const double middle = height() / 2.0;
    QPainterPath bar;
    bar.addRoundedRect(QRectF(15, middle - 15, 5, 30), 3, 3);
    p.fillPath(bar, barColour(selection_.colorHex));
    p.setFont(font());
    p.setPen(MirnPalette::ink.in(this));
    // Starts 13 to the right of the bar, which ends at 20, and leaves room for a gap of 8, the
    // 18-wide mark and the margin of 15. At a width of 460 the title gets 386, and longer ones are
    // elided to that.
    const QRectF textRect(33, 0, width() - 33 - 15 - 18 - 8, height());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(font()).elidedText(selection_.title, Qt::ElideRight, static_cast<int>(textRect.width())));
}

// ---- Time buttons

TimeChoiceButton::TimeChoiceButton(Kind kind, const QString& text, QWidget* parent) : QAbstractButton(parent), kind_(kind)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFont(kind == Kind::preset ? MirnFont::sans(12, QFont::DemiBold) : MirnFont::sans(15, QFont::DemiBold));
}

void TimeChoiceButton::setSelected(bool selected)
{
    selected_ = selected;
    update();
}

// A preset grows with its text, by 11 on each side and 7 above and below: text 40 wide and 15 high
// gives 62 by 29.
QSize TimeChoiceButton::sizeHint() const
{
    if (kind_ == Kind::nudge)
        return {38, 38};
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 22, metrics.height() + 14};
}

void TimeChoiceButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // A press makes the card fill more transparent. A selected preset does not use this value and
    // stays solid gold.
    const double fillOpacity = isDown() ? 0.65 : 0.82;
    if (kind_ == Kind::preset && selected_)
        OnboardingParts::paintRowFill(p, this, QRectF(rect()), 8, MirnPalette::gold.in(this), MirnPalette::gold.in(this));
    else
        OnboardingParts::paintRowFill(p, this, QRectF(rect()), 8, MirnPalette::onboardingCard.in(this, fillOpacity),
                                      MirnPalette::wash.in(this));
    QColor ink = MirnPalette::ink.in(this);
    if (kind_ == Kind::preset)
        ink = selected_ ? MirnPalette::inkFixed.in(this) : MirnPalette::inkSecondary.in(this);
    if (kind_ == Kind::nudge) {
        // The minus and plus drawn as strokes, so they sit in the middle whatever the font.
        p.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap));
        const QPointF c = QRectF(rect()).center();
        // The horizontal stroke is shared by both signs. The upright one is added when the text is
        // exactly "+", so any other text on a nudge button shows a minus.
        p.drawLine(c - QPointF(5.5, 0), c + QPointF(5.5, 0));
        if (text() == QLatin1String("+"))
            p.drawLine(c - QPointF(0, 5.5), c + QPointF(0, 5.5));
        return;
    }
    p.setFont(font());
    p.setPen(ink);
    p.drawText(rect(), Qt::AlignCenter, text());
}

}  // namespace mirn
