#pragma once

#include "model/Habit.h"

#include <QWidget>
#include <optional>

class QVBoxLayout;

namespace mirn {

class HabitStore;
class MirnArch;
class PracticeEditForm;

namespace platform {
class Clock;
}

// The practice list panel: the active practices (a click edits one), an empty state, the form for a
// new or an existing practice, and under the list the collapsible archived group with "Restore".
// A practice handed back by a form is saved to the store and the plan is made again.
class HabitManagementSheet final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPanelWidth = 340;

    HabitManagementSheet(HabitStore& store, MirnArch& arch, platform::Clock& clock, bool startsNew,
                         std::optional<Habit> editingHabit = std::nullopt, QWidget* parent = nullptr);

    const std::optional<Habit>& editingHabit() const { return editingHabit_; }
    bool showingNewForm() const { return showingNewForm_; }
    bool showingArchived() const { return showingArchived_; }
    // The form shown now; null on the list.
    PracticeEditForm* form() const { return form_; }

    void showNewForm();
    void edit(const Habit& practice);
    void back();
    void setShowingArchived(bool showing);
    void restore(const Habit& practice);

private:
    void rebuild();
    void finish(const std::optional<Habit>& practice);
    QWidget* makeHeader();
    QWidget* makeList();
    QWidget* makeEmptyState();
    QWidget* makeArchivedGroup();

    HabitStore& store_;
    MirnArch& arch_;
    platform::Clock& clock_;
    std::optional<Habit> editingHabit_;
    bool showingNewForm_;
    bool showingArchived_ = false;
    QVBoxLayout* column_ = nullptr;
    QWidget* content_ = nullptr;
    PracticeEditForm* form_ = nullptr;
};

}  // namespace mirn
