#include "ui/tasks/ReminderListStateControl.h"

#include "ui/kit/Motion.h"
#include "ui/kit/Tokens.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QToolTip>

namespace mirn {

namespace {

constexpr ReminderListState kListStateOptions[] = {ReminderListState::work, ReminderListState::justReminders,
                                                   ReminderListState::off};

QFont listStateFont()
{
    return MirnFont::sans(12);
}

}  // namespace

ReminderListStateControl::ReminderListStateControl(ReminderListState state, std::function<void(ReminderListState)> pick,
                                                   QWidget* parent)
    : QWidget(parent), state_(state), pick_(std::move(pick)), slideFrom_(state), slide_(new MotionValue(1.0, this))
{
    connect(slide_, &MotionValue::valueChanged, this, qOverload<>(&QWidget::update));
    setObjectName(QStringLiteral("reminderListStateControl"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ReminderListStateControl::setState(ReminderListState state)
{
    if (state == state_)
        return;
    state_ = state;
    if (pending_ && *pending_ == state)
        pending_.reset();
    update();
}

void ReminderListStateControl::select(ReminderListState option)
{
    if (option == shown())
        return;
    // The dot slides to the new option (under reduce motion it fades across, a little quicker).
    slideFrom_ = shown();
    slideTravels_ = !MirnMotion::reduceMotion();
    pending_ = option;
    slide_->setValue(0.0);
    slide_->animateTo(1.0, Animation::timed(TimedCurve::Ease::easeOut, slideTravels_ ? 0.16 : 0.12));
    update();
    QPointer<ReminderListStateControl> self(this);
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

QRectF ReminderListStateControl::markRect(ReminderListState option) const
{
    const QRectF frame = optionRect(option);
    return QRectF(frame.left() + 6, frame.center().y() - 3.5, 7, 7);
}

bool ReminderListStateControl::isSliding() const
{
    return slide_->isAnimating();
}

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
        if (on < 1.0) {
            painter.setPen(QPen(MirnPalette::rule.in(this), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(mark.adjusted(0.5, 0.5, -0.5, -0.5));
        }
        if (on > 0.0 && (!sliding || !slideTravels_)) {
            QColor fill = gold;
            fill.setAlphaF(static_cast<float>(fill.alphaF() * on));
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawEllipse(mark);
        }
        painter.setPen(mix(muted, ink, on));
        painter.drawText(QPointF(mark.right() + 4, frame.center().y() + (metrics.ascent() - metrics.descent()) / 2),
                         displayLabel(o));
    }
    if (const std::optional<QPointF> travelling = travellingMark()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(gold);
        painter.drawEllipse(*travelling, 3.5, 3.5);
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
        QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

}  // namespace mirn
