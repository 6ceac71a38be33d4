#pragma once

#include "model/ReminderListState.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace mirn {

class MotionValue;

// The three-way control of a reminder list's state: "Work", "Just reminders", "Off", the chosen one
// marked by a gold dot. A tap shows the new choice at once and reports it on the next turn; the
// control keeps showing it until the committed state catches up. It takes the keyboard focus: the
// arrow keys step between the choices, Home and End take the first and the last.
class ReminderListStateControl final : public QWidget {
    Q_OBJECT
public:
    ReminderListStateControl(ReminderListState state, std::function<void(ReminderListState)> pick, QWidget* parent = nullptr);

    ReminderListState state() const { return state_; }
    // The committed state; equal to the pending choice, it clears that choice.
    void setState(ReminderListState state);
    std::optional<ReminderListState> pending() const { return pending_; }
    ReminderListState shown() const { return pending_.value_or(state_); }
    void select(ReminderListState option);
    // The words assistive technology reads for a state ("Work", "Just reminders", "Off") and the
    // action that chooses it ("Let Mirn schedule this list", ...).
    static QString spokenValue(ReminderListState option);
    static QString actionName(ReminderListState option);
    static std::optional<ReminderListState> optionForAction(const QString& name);
    // Lets `row`, which holds this control, speak as one element for the list: named by the row's
    // accessible name, valued by the shown state, with the three actions; its children stay unheard.
    void speakForRow(QWidget* row);

    static QString help(ReminderListState option);
    QRectF optionRect(ReminderListState option) const;
    QRectF markRect(ReminderListState option) const;
    // Mid-slide, the centre of the one gold dot on its way between two options; none at rest and
    // under reduce motion (the dot then fades across instead).
    std::optional<QPointF> travellingMark() const;
    bool isSliding() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    ReminderListState state_;
    std::function<void(ReminderListState)> pick_;
    std::optional<ReminderListState> pending_;
    ReminderListState slideFrom_;
    bool slideTravels_ = true;
    MotionValue* slide_;
};


}  // namespace mirn
