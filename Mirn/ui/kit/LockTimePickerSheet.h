#pragma once

#include "platform/Calendar.h"
#include "platform/Date.h"

#include <QDialog>
#include <functional>

class QTimeEdit;

namespace mirn {

// A small modal sheet that asks for one clock time to lock to and hands it to its caller: "Lock" calls
// `onLock` with the selection, then closes; "Cancel" only closes. The picker edits the hour and minute
// of the selection, which starts as the time the sheet is opened with; its day and seconds stay.
class LockTimePickerSheet final : public QDialog {
    Q_OBJECT
public:
    LockTimePickerSheet(platform::Date initialTime, std::function<void(platform::Date)> onLock,
                        platform::Calendar calendar = platform::Calendar::current(), QWidget* parent = nullptr);

    static constexpr int kWidth = 320;

    platform::Date selectedTime() const { return selectedTime_; }
    // Sets the hour (0…23) and minute (0…59) of the selection, as the picker does; other values are
    // held to those bounds.
    void setHourAndMinute(int hour, int minute);

    void lock();
    void cancel();

private:
    void pickerChanged();

    std::function<void(platform::Date)> onLock_;
    platform::Calendar calendar_;
    platform::Date selectedTime_;
    QTimeEdit* picker_ = nullptr;
};

}  // namespace mirn
