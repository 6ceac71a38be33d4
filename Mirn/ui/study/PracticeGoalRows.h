#pragma once

#include <QWidget>
#include <functional>
#include <vector>

class QLabel;

namespace mirn {

class RollingText;

class InkTextButton;
class PracticeOptionRow;
struct PracticeFormState;

// The middle of the practice form: "Each week" (the goal, opening to a stepper and a kind switch),
// "Spread" (opening to the four cadences) and "Pace" (a toggle). Reads and changes the form's state;
// only one row of the form is open at a time.
class PracticeGoalRows final : public QWidget {
    Q_OBJECT
public:
    PracticeGoalRows(PracticeFormState& state, QWidget* parent = nullptr);

    // Shows the state again after a change from anywhere.
    void refresh();

Q_SIGNALS:
    // A control changed the state.
    void stateChanged();

private:
    // A row that opens in place, `value` shown at its trailing edge.
    QWidget* makeRow(const QString& objectName, const QString& title, QWidget* value, bool chevron);
    // Runs the edit and shows its result; the stepper's amount rolls to it, down when `countsDown`.
    void change(const std::function<void()>& edit, bool countsDown = false);

    PracticeFormState& state_;
    RollingText* goalValue_ = nullptr;
    QLabel* spreadValue_ = nullptr;
    QWidget* goalEditor_ = nullptr;
    RollingText* stepperAmount_ = nullptr;
    InkTextButton* kindSwitch_ = nullptr;
    QWidget* spreadList_ = nullptr;
    std::vector<PracticeOptionRow*> spreadRows_;
    InkTextButton* paceValue_ = nullptr;
};

}  // namespace mirn
