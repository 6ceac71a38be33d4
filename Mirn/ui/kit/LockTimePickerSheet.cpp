/*
 * Keeps one point in time in step with an hour-and-minute field inside a modal dialog. A change of
 * the field, by hand or through setHourAndMinute, comes back through the timeChanged signal to
 * pickerChanged, which rebuilds selectedTime_ in the calendar's time zone. lock passes that value
 * on and accepts the dialog, while cancel rejects it and leaves the callback uncalled.
 */
#include "ui/kit/LockTimePickerSheet.h"

#include "ui/kit/InkLabel.h"
#include "ui/kit/Tokens.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace mirn {

LockTimePickerSheet::LockTimePickerSheet(platform::Date initialTime, std::function<void(platform::Date)> onLock,
                                         platform::Calendar calendar, QWidget* parent)
    : QDialog(parent), onLock_(std::move(onLock)), calendar_(std::move(calendar)), selectedTime_(initialTime)
{
    setObjectName(QStringLiteral("lockTimePickerSheet"));
    setModal(true);
    setFixedWidth(kWidth);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(24);
    column->addWidget(new InkLabel(QStringLiteral("Lock to time"), MirnPalette::ink, MirnFont::sans(15, QFont::DemiBold), this),
                      0, Qt::AlignHCenter);

    picker_ = new QTimeEdit(this);
    picker_->setObjectName(QStringLiteral("selectTime"));
    picker_->setAccessibleName(QStringLiteral("Select time"));
    picker_->setDisplayFormat(QStringLiteral("HH:mm"));
    picker_->setTimeRange(QTime(0, 0), QTime(23, 59));
    // With wrapping on, stepping the hour up from 23 goes round to 0 instead of stopping.
    picker_->setWrapping(true);
    picker_->setFont(MirnFont::serif(28));
    picker_->setAlignment(Qt::AlignCenter);
    const QDateTime local = selectedTime_.toQDateTime().toTimeZone(calendar_.timeZone());
    picker_->setTime(QTime(local.time().hour(), local.time().minute()));
    column->addWidget(picker_, 0, Qt::AlignHCenter);
    // Connected after the first setTime, so filling the field on opening does not run
    // pickerChanged.
    connect(picker_, &QTimeEdit::timeChanged, this, &LockTimePickerSheet::pickerChanged);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto* cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancel"));
    auto* lockButton = new QPushButton(QStringLiteral("Lock"), this);
    lockButton->setObjectName(QStringLiteral("lock"));
    // Neither button answers Return.
    for (QPushButton* button : {cancelButton, lockButton}) {
        // Push buttons in a dialog start out auto-default, so clearing the default flag alone
        // would still let Return press one.
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    buttons->addStretch(1);
    buttons->addWidget(cancelButton);
    buttons->addWidget(lockButton);
    buttons->addStretch(1);
    column->addLayout(buttons);
    connect(cancelButton, &QPushButton::clicked, this, &LockTimePickerSheet::cancel);
    connect(lockButton, &QPushButton::clicked, this, &LockTimePickerSheet::lock);
}

void LockTimePickerSheet::setHourAndMinute(int hour, int minute)
{
    // An hour of 24 would make an invalid QTime, which the field ignores; clamped, 24 and 75
    // become 23:59.
    picker_->setTime(QTime(std::clamp(hour, 0, 23), std::clamp(minute, 0, 59)));
}

void LockTimePickerSheet::pickerChanged()
{
    const QDateTime local = selectedTime_.toQDateTime().toTimeZone(calendar_.timeZone());
    const QTime picked = picker_->time();
    // The parts the field does not show come from the current selection: 14:20:35.250 with 09:05
    // picked becomes 09:05:35.250 on the same day in the calendar's zone.
    const QDateTime changed(local.date(), QTime(picked.hour(), picked.minute(), local.time().second(), local.time().msec()),
                            calendar_.timeZone());
    selectedTime_ = platform::Date::fromQDateTime(changed);
}

void LockTimePickerSheet::lock()
{
    // The caller acts on the time before the sheet starts to close.
    if (onLock_)
        onLock_(selectedTime_);
    // Reached with an empty callback too, so the sheet still closes as accepted.
    accept();
}

void LockTimePickerSheet::cancel()
{
    reject();
}

}  // namespace mirn
