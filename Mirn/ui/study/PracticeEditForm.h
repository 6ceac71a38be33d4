#pragma once

#include "model/Habit.h"
#include "ui/study/PracticeFormState.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QTimer;

namespace mirn {

class BackgroundTaskClassifier;
class InkTextButton;
class MirnArch;
class PracticeEmblem;
class PracticeGoalRows;
class PracticeOptionRow;

namespace platform {
class Clock;
}

// The form that creates or edits one practice: the emblem as a live preview, the name, a hint when the
// name reads as a task, the area (guessed from the name until the person picks one), the goal, spread
// and pace rows, and "Add practice" / "Save" (and "Archive practice" when editing). It writes nothing
// itself: save hands the practice to `onDone`; archive archives it through the central state and hands
// back none.
class PracticeEditForm final : public QWidget {
    Q_OBJECT
public:
    PracticeEditForm(MirnArch& arch, platform::Clock& clock, const std::optional<Habit>& habit, const QString& initialName,
                     std::function<void(std::optional<Habit>)> onDone, QWidget* parent = nullptr);
    ~PracticeEditForm() override;

    const PracticeFormState& state() const { return state_; }
    QLineEdit* nameField() const { return nameField_; }

    void save();
    void archive();

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void applyFieldInk();
    void nameEdited(const QString& text);
    void askModel();

    MirnArch& arch_;
    platform::Clock& clock_;
    std::function<void(std::optional<Habit>)> onDone_;
    PracticeFormState state_;
    PracticeEmblem* emblem_ = nullptr;
    QLineEdit* nameField_ = nullptr;
    QLabel* hint_ = nullptr;
    InkTextButton* domainButton_ = nullptr;
    QWidget* domainList_ = nullptr;
    std::vector<PracticeOptionRow*> domainRows_;
    PracticeGoalRows* goalRows_ = nullptr;
    InkTextButton* saveButton_ = nullptr;
    QTimer* iconTimer_ = nullptr;
    QTimer* modelTimer_ = nullptr;
    // Answers for an older name are dropped; bumped whenever the asked name changes.
    int modelGeneration_ = 0;
};

}  // namespace mirn
