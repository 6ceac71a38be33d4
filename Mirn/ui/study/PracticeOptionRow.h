#pragma once

#include <QAbstractButton>

namespace mirn {

class MotionValue;

// One checkable line of the practice form's lists (areas, spread): the label, and a gold check mark
// when chosen; the whole row takes clicks and warms under the pointer.
class PracticeOptionRow final : public QAbstractButton {
    Q_OBJECT
public:
    PracticeOptionRow(const QString& label, bool checked, QWidget* parent = nullptr);

    bool isChosen() const { return chosen_; }
    void setChosen(bool chosen);
    bool isHovering() const { return hovering_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool chosen_;
    bool hovering_ = false;
    MotionValue* highlight_;
    MotionValue* mark_;
};

// The minus and plus of the goal stepper: a symbol in a 34 × 34 ring that shrinks to 94 % while held.
class StepperButton final : public QAbstractButton {
    Q_OBJECT
public:
    enum class Symbol { minus, plus };
    StepperButton(Symbol symbol, QWidget* parent = nullptr);

    // The label's scale now (0.94 while pressed, 1 at rest; between while it eases).
    double labelScale() const;
    QSize sizeHint() const override { return {34, 34}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Symbol symbol_;
    MotionValue* scale_;
};

}  // namespace mirn
