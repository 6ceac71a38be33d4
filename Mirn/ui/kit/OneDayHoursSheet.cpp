/*
 * Lets the user give one date its own start, end and wind-down hours, leaving the usual week
 * alone. The steppers hold hours as decimals, while the stored day counts minutes, and minutes()
 * converts on the way out. The first show loads the date's current hours through load(); keep()
 * then writes an exception for the date, and backToUsual() clears it. Those two and cancel() all
 * end in dismiss(). Preferences are read through a snapshot built anew for each question, so the
 * sheet keeps no copy that could go stale.
 */
#include "ui/kit/OneDayHoursSheet.h"

#include "model/AvailabilityGap.h"
#include "model/MirnPreferencesManager.h"
#include "model/SchedulingPreferencesSnapshot.h"
#include "ui/kit/InkLabel.h"
#include "ui/kit/PanelPresenter.h"
#include "ui/kit/Tokens.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <cmath>
#include <stdexcept>

namespace mirn {

namespace {

// A half-hour stepper that shows its value as a clock time; it is stepped, never typed into.
class HourStepper final : public QDoubleSpinBox {
public:
    HourStepper(double minimum, double maximum, QWidget* parent) : QDoubleSpinBox(parent)
    {
        setRange(minimum, maximum);
        setSingleStep(0.5);
        setDecimals(1);
        setFont(MirnFont::serif(13));
        // A read-only line edit blocks typing but leaves the arrows and keys that step the value
        // working.
        lineEdit()->setReadOnly(true);
        setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setMinimumWidth(150);
    }

protected:
    QString textFromValue(double value) const override { return OneDayHoursSheet::timeText(value); }
    // The text shown, such as "1:30 (next day)", is not a number to parse back, so the current
    // value stands and validate accepts whatever is displayed.
    double valueFromText(const QString&) const override { return value(); }
    QValidator::State validate(QString&, int&) const override { return QValidator::Acceptable; }
};

QWidget* hourRow(const QString& label, QDoubleSpinBox* stepper, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* text = new InkLabel(label, MirnPalette::ink, MirnFont::sans(13), row);
    text->setFixedWidth(96);
    layout->addWidget(text);
    layout->addWidget(stepper);
    layout->addStretch(1);
    return row;
}

}  // namespace

OneDayHoursSheet::OneDayHoursSheet(platform::Date date, Services services, QWidget* parent)
    : QWidget(parent), date_(date), services_(std::move(services))
{
    // Checking here makes a missing service fail at construction; the methods below use all four
    // without testing them again.
    if (!services_.preferences || !services_.defaults || !services_.clock || !services_.calendar)
        throw std::invalid_argument("OneDayHoursSheet needs the preferences, their store, a clock and a calendar");
    setObjectName(QStringLiteral("oneDayHoursSheet"));
    setFixedWidth(kPanelWidth);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(18);

    auto* heading = new QVBoxLayout;
    heading->setSpacing(4);
    // The heading names the day in the calendar's time zone, which may differ from the machine's.
    const QDateTime local = date_.toQDateTime().toTimeZone(services_.calendar().timeZone());
    heading->addWidget(new InkLabel(QLocale().toString(local.date(), QStringLiteral("dddd d MMMM")), MirnPalette::ink,
                                    MirnFont::serif(17), this));
    heading->addWidget(new InkLabel(QStringLiteral("Just this day. Your usual hours are untouched."),
                                    MirnPalette::inkSecondary, MirnFont::sans(12), this));
    column->addLayout(heading);

    start_ = new HourStepper(0, 23.5, this);
    // Hours above 24 run into the next day: the limit of 30 is 6:00 the following morning.
    end_ = new HourStepper(0.5, 30, this);
    edge_ = new HourStepper(0.5, 30, this);
    start_->setObjectName(QStringLiteral("startHour"));
    end_->setObjectName(QStringLiteral("endHour"));
    edge_->setObjectName(QStringLiteral("edgeHour"));
    // These values stand only until load() replaces them at the first show.
    start_->setValue(9.0);
    end_->setValue(19.0);
    edge_->setValue(17.0);
    column->addWidget(hourRow(QStringLiteral("Start"), start_, this));
    column->addWidget(hourRow(QStringLiteral("End"), end_, this));
    column->addWidget(hourRow(QStringLiteral("Wind down at"), edge_, this));

    auto* buttons = new QHBoxLayout;
    backToUsual_ = new QPushButton(QStringLiteral("Back to usual"), this);
    backToUsual_->setObjectName(QStringLiteral("backToUsual"));
    auto* cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancel"));
    auto* keepButton = new QPushButton(QStringLiteral("Keep"), this);
    keepButton->setObjectName(QStringLiteral("keep"));
    keepButton->setDefault(true);
    buttons->addWidget(backToUsual_);
    buttons->addStretch(1);
    buttons->addWidget(cancelButton);
    buttons->addWidget(keepButton);
    column->addLayout(buttons);
    connect(backToUsual_, &QPushButton::clicked, this, &OneDayHoursSheet::backToUsual);
    connect(cancelButton, &QPushButton::clicked, this, &OneDayHoursSheet::cancel);
    connect(keepButton, &QPushButton::clicked, this, &OneDayHoursSheet::keep);

    // Return keeps, wherever the focus is inside the sheet.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        // This context limits the keys to the sheet and its children, so Return elsewhere in the
        // window is not caught.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, &OneDayHoursSheet::keep);
    }
    refreshBackToUsual();
}

QString OneDayHoursSheet::timeText(double hours)
{
    // For 25.5 hours m is 1530 and h is 25 % 24 = 1, giving "1:30 (next day)"; exactly 24 hours
    // gives "0:00 (next day)".
    const qint64 m = minutes(hours);
    const qint64 h = (m / 60) % 24;
    QString text = QStringLiteral("%1:%2").arg(h).arg(m % 60, 2, 10, QLatin1Char('0'));
    if (m >= 1440)
        text += QStringLiteral(" (next day)");
    return text;
}

qint64 OneDayHoursSheet::minutes(double hours)
{
    // Rounding matters because the cast alone would cut a product just under a whole minute down
    // to the minute before.
    return static_cast<qint64>(std::round(hours * 60));
}

double OneDayHoursSheet::startHour() const { return start_->value(); }
double OneDayHoursSheet::endHour() const { return end_->value(); }
double OneDayHoursSheet::edgeHour() const { return edge_->value(); }
// The spin box holds a value to its range, so 25 becomes 23.5 here. Hours set before the first
// show are overwritten by load().
void OneDayHoursSheet::setStartHour(double hours) { start_->setValue(hours); }
void OneDayHoursSheet::setEndHour(double hours) { end_->setValue(hours); }
void OneDayHoursSheet::setEdgeHour(double hours) { edge_->setValue(hours); }

namespace {

SchedulingPreferencesSnapshot snapshotFor(const OneDayHoursSheet::Services& services)
{
    return services.preferences->preferences().schedulingSnapshot(services.preferences->profileManager().endOfWorkHour(),
                                                                 services.clock->now(), services.calendar(),
                                                                 *services.defaults);
}

}  // namespace

void OneDayHoursSheet::load()
{
    // Show events can come more than once; loading only at the first keeps hours the user has
    // already stepped.
    if (loaded_)
        return;
    loaded_ = true;
    const SchedulingPreferencesSnapshot snapshot = snapshotFor(services_);
    const DayAvailability day = snapshot.availability.day(date_, snapshot.availabilityExceptions, services_.calendar());
    start_->setValue(day.startMinute / 60.0);
    end_->setValue(day.endMinute / 60.0);
    // The stored wind-down time counts only if the breaks leave some free time in the day.
    // Otherwise, or when none is stored, it falls to the end: a day ending at minute 1140 shows
    // 19:00.
    const bool free = !AvailabilityGap::freeIntervals(day.gaps, day.startMinute, day.endMinute).empty();
    const qint64 edge = free ? day.edgeMinute.value_or(day.endMinute) : day.endMinute;
    edge_->setValue(edge / 60.0);
    refreshBackToUsual();
}

DayAvailability OneDayHoursSheet::usualDay() const
{
    const SchedulingPreferencesSnapshot snapshot = snapshotFor(services_);
    const int weekday = services_.calendar().weekday(date_);
    // This turns a weekday counted from 1 into an index from 0, so 1 gives 0 and 7 gives 6. The
    // added 7 keeps the result from going negative: 0 gives 6.
    const std::size_t index = static_cast<std::size_t>(((weekday - 1) % 7 + 7) % 7);
    // With no entry for the weekday a default day is returned, so keep() takes its breaks from
    // that.
    if (index >= snapshot.availability.days.size())
        return {};
    return snapshot.availability.days[index];
}

bool OneDayHoursSheet::hasException() const
{
    const SchedulingPreferencesSnapshot snapshot = snapshotFor(services_);
    return snapshot.availabilityExceptions.days.count(services_.calendar().dayKey(date_)) > 0;
}

void OneDayHoursSheet::keep()
{
    const qint64 start = minutes(start_->value());
    // An end before the start is raised to it: start 22:00 and end 19:00 give 1320 for both, a day
    // of no length.
    const qint64 end = std::max(start, minutes(end_->value()));
    DayAvailability day;
    day.startMinute = start;
    day.endMinute = end;
    day.edgeMinute = minutes(edge_->value());
    // The date carries the weekday's usual breaks, whatever an earlier exception held.
    day.gaps = AvailabilityGap::normalized(usualDay().gaps);
    services_.preferences->setAvailabilityException(day, date_, services_.calendar());
    dismiss();
}

void OneDayHoursSheet::backToUsual()
{
    services_.preferences->clearAvailabilityException(date_, services_.calendar());
    dismiss();
}

void OneDayHoursSheet::cancel()
{
    dismiss();
}

void OneDayHoursSheet::dismiss()
{
    // panelDismiss returns a callable, looked up at the moment of closing and run at once.
    panelDismiss(this)();
}

void OneDayHoursSheet::refreshBackToUsual()
{
    // The button shows only while the date has an exception to clear.
    backToUsual_->setVisible(hasException());
}

void OneDayHoursSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Loading here means the hours are read when the sheet first appears, not when it is built.
    load();
}

}  // namespace mirn
