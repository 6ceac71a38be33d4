/*
 * Draws a list's three states as a row of marks with labels and lets the person choose one by
 * mouse, keyboard or assistive technology. All three routes end in select(), which shows the
 * choice at once as pending, starts the slide and hands the choice to the pick callback from the
 * event loop; setState() later brings in the stored state. Painting, clicks, tooltips and the size
 * share the geometry of optionRect(). The accessible element serves either the control itself or a
 * whole row that speaks for it, and reaches the choice through the same static name and value
 * functions.
 */
#include "ui/tasks/ReminderListStateControl.h"

#include "ui/kit/Motion.h"
#include "ui/kit/Tokens.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QToolTip>

namespace mirn {

namespace {

// This order is the order on screen, of the arrow keys and of the spoken actions. sizeHint()
// relies on `off` being last, since it takes that option's right edge as the full width.
constexpr ReminderListState kListStateOptions[] = {ReminderListState::work, ReminderListState::justReminders,
                                                   ReminderListState::off};

// Measuring and painting both use this font; with different ones the labels would no longer fit
// the rectangles that optionRect() computes.
QFont listStateFont()
{
    return MirnFont::sans(12);
}

const char* const kSpeaksForListStateRow = "mirnSpeaksForListState";

// What assistive technology finds for a list's state: the control itself, or the row that speaks
// for it (see speakForRow).
class ReminderListStateAccessible final : public QAccessibleWidget {
public:
    ReminderListStateAccessible(QWidget* widget, ReminderListStateControl* control, bool asRow);

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;

    static QAccessibleInterface* factory(const QString& className, QObject* object);

private:
    ReminderListStateControl* control() const;

    // Guarded, because a row's element can outlive the control it speaks for; each use checks for
    // null.
    QPointer<ReminderListStateControl> control_;
    bool asRow_;
};


// The static local runs its initialiser once per process, so the factory is registered a single
// time however many controls are built.
void installListStateAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(&ReminderListStateAccessible::factory);
        return true;
    }();
    (void)installed;
}

}  // namespace

// The slide value starts at 1.0, its resting end, so a new control paints its state without any
// movement. Each change of the value only asks for a repaint.
ReminderListStateControl::ReminderListStateControl(ReminderListState state, std::function<void(ReminderListState)> pick,
                                                   QWidget* parent)
    : QWidget(parent), state_(state), pick_(std::move(pick)), slideFrom_(state), slide_(new MotionValue(1.0, this))
{
    connect(slide_, &MotionValue::valueChanged, this, qOverload<>(&QWidget::update));
    setObjectName(QStringLiteral("reminderListStateControl"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    installListStateAccessibility();
}

void ReminderListStateControl::speakForRow(QWidget* row)
{
    if (!row)
        return;
    // Stored as a QObject pointer because the accessibility factory reads the property back as
    // that type and then casts it.
    row->setProperty(kSpeaksForListStateRow, QVariant::fromValue(static_cast<QObject*>(this)));
    // An element made for the row before it spoke for the list (on a change of its name) is dropped,
    // so that the next look finds the list's element.
    if (QAccessibleInterface* earlier = QAccessible::queryAccessibleInterface(row);
        earlier && !dynamic_cast<ReminderListStateAccessible*>(earlier))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(earlier));
}

// The words a screen reader gives are the ones the lists page shows.
QString ReminderListStateControl::spokenValue(ReminderListState option)
{
    return displayLabel(option);
}

QString ReminderListStateControl::actionName(ReminderListState option)
{
    return choiceLabel(option);
}

// Reverses actionName() by comparing against each option's name, so the names have to differ from
// one another. A name that belongs to no option gives nullopt, which doAction() takes as the sign
// to let the base class handle it.
std::optional<ReminderListState> ReminderListStateControl::optionForAction(const QString& name)
{
    for (ReminderListState o : kListStateOptions) {
        if (actionName(o) == name)
            return o;
    }
    return std::nullopt;
}

// Moves from the option now shown and stops at the ends instead of wrapping: with the last option
// shown (index 2), Right gives min(2, 3) = 2, and select() then returns without doing anything.
// The key still counts as handled there; keys outside the switch go on to the base class.
void ReminderListStateControl::keyPressEvent(QKeyEvent* event)
{
    const auto count = static_cast<int>(std::size(kListStateOptions));
    int at = 0;
    for (int i = 0; i < count; ++i) {
        if (kListStateOptions[i] == shown())
            at = i;
    }
    int next = at;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        next = std::max(0, at - 1);
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        next = std::min(count - 1, at + 1);
        break;
    case Qt::Key_Home:
        next = 0;
        break;
    case Qt::Key_End:
        next = count - 1;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    select(kListStateOptions[next]);
}

void ReminderListStateControl::setState(ReminderListState state)
{
    if (state == state_)
        return;
    state_ = state;
    // The stored state has caught up with the choice made here, so the pending value is no longer
    // needed.
    if (pending_ && *pending_ == state)
        pending_.reset();
    update();
}

// Choosing the option already shown does nothing, so neither the animation nor the callback runs
// for it. slideFrom_ has to be taken before pending_ changes, or the slide would lose its starting
// point.
void ReminderListStateControl::select(ReminderListState option)
{
    if (option == shown())
        return;
    // The dot slides to the new option (under reduce motion it fades across, a little quicker).
    slideFrom_ = shown();
    slideTravels_ = !MirnMotion::reduceMotion();
    pending_ = option;
    QAccessibleValueChangeEvent changed(this, spokenValue(option));
    QAccessible::updateAccessibility(&changed);
    // Back to 0 first, so that a choice made in the middle of a slide starts a full new one.
    slide_->setValue(0.0);
    slide_->animateTo(1.0, Animation::timed(TimedCurve::Ease::easeOut, slideTravels_ ? 0.16 : 0.12));
    update();
    QPointer<ReminderListStateControl> self(this);
    // Deferred until the current mouse, key or accessibility call has returned, so a callback that
    // rebuilds the row does not delete this control while its handler is still running.
    QTimer::singleShot(0, this, [self, option] {
        if (self && self->pick_)
            self->pick_(option);
    });
}

QString ReminderListStateControl::help(ReminderListState option)
{
    switch (option) {
    case ReminderListState::work:
        return QStringLiteral("Mirn plans this list into your week");
    case ReminderListState::justReminders:
        return QStringLiteral("A mark on its day, never scheduled");
    case ReminderListState::off:
        return QStringLiteral("Mirn leaves this list alone");
    }
    return {};
}

// Lays the options out from left to right: 6 of padding, the 7 wide mark, a gap of 4, the label
// and 6 more, with 14 between options. A label 30 wide makes its option 53 wide, and the next one
// starts at x = 67. The 14 between belongs to no option, so clicks there choose nothing.
QRectF ReminderListStateControl::optionRect(ReminderListState option) const
{
    const QFontMetricsF metrics(listStateFont());
    double x = 0;
    for (ReminderListState o : kListStateOptions) {
        const double w = 6 + 7 + 4 + metrics.horizontalAdvance(displayLabel(o)) + 6;
        if (o == option)
            return QRectF(x, 0, w, 40);
        x += w + 14;
    }
    return {};
}

// The mark is centred in the height of 40, so it runs from y = 16.5 to 23.5.
QRectF ReminderListStateControl::markRect(ReminderListState option) const
{
    const QRectF frame = optionRect(option);
    return QRectF(frame.left() + 6, frame.center().y() - 3.5, 7, 7);
}

bool ReminderListStateControl::isSliding() const
{
    return slide_->isAnimating();
}

// Gives the dot's centre on the straight line between the old and the new mark, or nullopt at rest
// and under reduce motion, when paintEvent() fills the marks in place. With centres at x = 9.5 and
// 76.5, a slide value of 0.5 puts the dot at 43.
std::optional<QPointF> ReminderListStateControl::travellingMark() const
{
    if (!slide_->isAnimating() || !slideTravels_ || slideFrom_ == shown())
        return std::nullopt;
    const double t = std::clamp(slide_->value(), 0.0, 1.0);
    const QPointF from = markRect(slideFrom_).center();
    return from + (markRect(shown()).center() - from) * t;
}

QSize ReminderListStateControl::sizeHint() const
{
    // Rounded up so that a fractional label width does not cut off the last option.
    return QSize(static_cast<int>(std::ceil(optionRect(ReminderListState::off).right())), 40);
}

void ReminderListStateControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(listStateFont());
    const QFontMetricsF metrics(painter.font());
    const bool sliding = slide_->isAnimating() && slideFrom_ != shown();
    const double t = sliding ? std::clamp(slide_->value(), 0.0, 1.0) : 1.0;
    const QColor gold = MirnPalette::gold.in(this);
    const QColor ink = MirnPalette::ink.in(this);
    const QColor muted = MirnPalette::inkMuted.in(this);
    // Blends channel by channel, alpha included: f = 0 gives the first colour and f = 1 the
    // second.
    const auto mix = [](const QColor& a, const QColor& b, double f) {
        return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * f),
                                static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * f),
                                static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * f),
                                static_cast<float>(a.alphaF() + (b.alphaF() - a.alphaF()) * f));
    };
    for (ReminderListState o : kListStateOptions) {
        const QRectF frame = optionRect(o);
        const QRectF mark = markRect(o);
        // How selected the option looks: the new one comes in as the old one goes.
        const double on = o == shown() ? t : (sliding && o == slideFrom_ ? 1.0 - t : 0.0);
        // The empty ring stays under a partly selected mark, so the mark keeps its outline during
        // the change. The half pixel inset keeps the 1 wide line inside the mark.
        if (on < 1.0) {
            painter.setPen(QPen(MirnPalette::rule.in(this), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(mark.adjusted(0.5, 0.5, -0.5, -0.5));
        }
        // Left out while the dot travels, as the moving dot drawn after the loop stands for the
        // selection; the label colours still blend.
        if (on > 0.0 && (!sliding || !slideTravels_)) {
            QColor fill = gold;
            fill.setAlphaF(static_cast<float>(fill.alphaF() * on));
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawEllipse(mark);
        }
        painter.setPen(mix(muted, ink, on));
        // drawText() takes the baseline, so half of ascent minus descent is added to centre the
        // text: with 11 and 3 the baseline lies at 24 and the text spans 13 to 27, around the
        // middle at 20.
        painter.drawText(QPointF(mark.right() + 4, frame.center().y() + (metrics.ascent() - metrics.descent()) / 2),
                         displayLabel(o));
    }
    if (const std::optional<QPointF> travelling = travellingMark()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(gold);
        painter.drawEllipse(*travelling, 3.5, 3.5);
    }
    // With the keyboard focus, a thin gold ring round the chosen option.
    if (hasFocus()) {
        painter.setPen(QPen(MirnPalette::gold.in(this, 0.6), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(optionRect(shown()).adjusted(0.5, 8.5, -0.5, -8.5), 6, 6);
    }
}

void ReminderListStateControl::mouseReleaseEvent(QMouseEvent* event)
{
    for (ReminderListState o : kListStateOptions) {
        if (optionRect(o).contains(event->position())) {
            select(o);
            return;
        }
    }
}

bool ReminderListStateControl::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        for (ReminderListState o : kListStateOptions) {
            if (optionRect(o).contains(help->pos())) {
                QToolTip::showText(help->globalPos(), ReminderListStateControl::help(o), this);
                return true;
            }
        }
        // Between the options there is nothing to explain, so a tooltip left from a neighbour is
        // taken away.
        QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

namespace {

// A row is announced as a list item, the control on its own as a combo box; both carry the state
// as their value.
ReminderListStateAccessible::ReminderListStateAccessible(QWidget* widget, ReminderListStateControl* control, bool asRow)
    : QAccessibleWidget(widget, asRow ? QAccessible::ListItem : QAccessible::ComboBox), control_(control), asRow_(asRow)
{
}

// The control is tried first, then any widget that speakForRow() has marked. Null for everything
// else lets Qt go on to its other factories, which matters because this one is asked about
// unrelated objects too.
QAccessibleInterface* ReminderListStateAccessible::factory(const QString&, QObject* object)
{
    if (auto* control = qobject_cast<ReminderListStateControl*>(object))
        return new ReminderListStateAccessible(control, control, false);
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    const QVariant speaks = widget->property(kSpeaksForListStateRow);
    if (auto* control = qobject_cast<ReminderListStateControl*>(speaks.value<QObject*>()))
        return new ReminderListStateAccessible(widget, control, true);
    return nullptr;
}

ReminderListStateControl* ReminderListStateAccessible::control() const
{
    return control_.data();
}

QString ReminderListStateAccessible::text(QAccessible::Text t) const
{
    ReminderListStateControl* control = this->control();
    if (t == QAccessible::Value)
        return control ? ReminderListStateControl::spokenValue(control->shown()) : QString();
    // Walks up the parents and takes the nearest one that has an accessible name; if none has, the
    // base class answers below.
    if (t == QAccessible::Name && !asRow_ && widget()->accessibleName().isEmpty()) {
        // The row's title names the control when the control has no name of its own.
        for (QWidget* up = widget()->parentWidget(); up; up = up->parentWidget()) {
            if (!up->accessibleName().isEmpty())
                return up->accessibleName();
        }
    }
    if (t == QAccessible::Description && control)
        return ReminderListStateControl::help(control->shown());
    return QAccessibleWidget::text(t);
}

QAccessible::State ReminderListStateAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    // The keyboard focus belongs to the control, so the row's element must not claim it.
    if (asRow_) {
        state.focusable = false;
        state.focused = false;
    }
    return state;
}

// Reported as a leaf: the widgets inside are not offered separately, and child() and
// indexOfChild() agree with that.
int ReminderListStateAccessible::childCount() const
{
    return 0;
}

QAccessibleInterface* ReminderListStateAccessible::child(int) const
{
    return nullptr;
}

int ReminderListStateAccessible::indexOfChild(const QAccessibleInterface*) const
{
    return -1;
}

// One action per option, so a state can be set directly without stepping through the others. Only
// the control's own element adds the focus action, in line with state().
QStringList ReminderListStateAccessible::actionNames() const
{
    QStringList names;
    for (ReminderListState o : kListStateOptions)
        names << ReminderListStateControl::actionName(o);
    if (!asRow_)
        names << QAccessibleActionInterface::setFocusAction();
    return names;
}

void ReminderListStateAccessible::doAction(const QString& actionName)
{
    ReminderListStateControl* control = this->control();
    if (!control)
        return;
    // Options go through select(), just as a click does; other names, such as the focus action,
    // fall through to the base class.
    if (const std::optional<ReminderListState> option = ReminderListStateControl::optionForAction(actionName)) {
        control->select(*option);
        return;
    }
    QAccessibleWidget::doAction(actionName);
}

QStringList ReminderListStateAccessible::keyBindingsForAction(const QString&) const
{
    return {};
}

}  // namespace

}  // namespace mirn
