#include "ui/tasks/ReminderListStateControl.h"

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
    : QWidget(parent), state_(state), pick_(std::move(pick))
{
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
    pending_ = option;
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
    for (ReminderListState o : kListStateOptions) {
        const QRectF frame = optionRect(o);
        const bool selected = o == shown();
        const QRectF mark(frame.left() + 6, frame.center().y() - 3.5, 7, 7);
        if (selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(MirnPalette::gold.in(this));
            painter.drawEllipse(mark);
        } else {
            painter.setPen(QPen(MirnPalette::rule.in(this), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(mark.adjusted(0.5, 0.5, -0.5, -0.5));
        }
        painter.setPen((selected ? MirnPalette::ink : MirnPalette::inkMuted).in(this));
        painter.drawText(QPointF(mark.right() + 4, frame.center().y() + (metrics.ascent() - metrics.descent()) / 2),
                         displayLabel(o));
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
