#pragma once

#include <QString>
#include <QUuid>
#include <QWidget>

#include <optional>
#include <vector>

class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace mirn {

class CalendarManager;
class MirnArch;
class PanelPresenter;
class WeeklyGoal;

// The week's goals, opened from the Schedule page's "Week goals" button: each active goal with how far
// this week's completed work has taken it and "end", which retires it; under them a form that sets a
// goal for the week, in hours of focused work or in tasks completed, for all work or for one list or
// one task category.
class WeeklyGoalsPanel final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPanelWidth = 380;
    static constexpr const char* kGoalTypeHours = "hours";
    static constexpr const char* kGoalTypeTasks = "tasks";

    // Opens the panel beside the anchor of that name; its id.
    static QUuid present(PanelPresenter& panels, MirnArch& arch, CalendarManager& calendarManager, const QString& anchorName);
    // The Schedule masthead's button that opens the panel; its frame is the panel's anchor.
    static QPushButton* makeOpener(PanelPresenter& panels, MirnArch& arch, CalendarManager& calendarManager, QWidget* parent);

    WeeklyGoalsPanel(MirnArch& arch, CalendarManager& calendarManager, QWidget* parent = nullptr);

    // "1h 30m of 5h" for an hours goal, "3 of 10 tasks" for a counted one.
    static QString progressText(const WeeklyGoal& goal, double value);

    // One goal as the panel shows it.
    struct Row {
        QString id;
        QString title;
        QString progress;
        double fraction = 0;  // 0…1 of the target
        bool reached = false;
        bool operator==(const Row&) const = default;
    };
    const std::vector<Row>& rows() const { return rows_; }
    // A goal's "end" button is named "endWeeklyGoal:" followed by the goal's id.

    QComboBox* kindBox() const { return kind_; }
    QDoubleSpinBox* targetBox() const { return target_; }
    QComboBox* scopeBox() const { return scope_; }
    QLineEdit* titleField() const { return title_; }
    QPushButton* setButton() const { return set_; }

private:
    QWidget* makeForm();
    void fillScopes();
    void kindChanged();
    void setGoal();
    void refresh();

    MirnArch& arch_;
    CalendarManager& calendarManager_;
    std::vector<Row> rows_;
    QVBoxLayout* list_ = nullptr;
    QComboBox* kind_ = nullptr;
    QDoubleSpinBox* target_ = nullptr;
    QComboBox* scope_ = nullptr;
    QLineEdit* title_ = nullptr;
    QPushButton* set_ = nullptr;
    bool refreshQueued_ = false;
};

}  // namespace mirn
