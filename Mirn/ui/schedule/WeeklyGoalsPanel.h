#pragma once

#include <QString>
#include <QUuid>
#include <QWidget>

#include <optional>
#include <vector>

class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace mirn {

class CalendarManager;
class InkLabel;
class InkTextButton;
class MirnArch;
class PanelPresenter;
class PracticeOptionRow;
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

    // The form, drawn in the kit's ink like the practice form: the measure as two checkable rows
    // ("weeklyGoalKind:hours", "weeklyGoalKind:tasks"), the target on a minus and plus stepper
    // ("weeklyGoalMinus", "weeklyGoalPlus"), what counts behind a row that opens its choices
    // ("weeklyGoalScope", each choice "weeklyGoalScope:" and its text), and a bare title line.
    const QString& goalType() const { return goalType_; }
    double target() const { return target_; }
    QString scopeText() const;
    QLineEdit* titleField() const { return title_; }
    QPushButton* setButton() const { return set_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    // One thing the goal can count: all work, a list or a category.
    struct Scope {
        QString text;
        std::optional<QString> listID;
        std::optional<QString> category;
    };
    QWidget* makeForm();
    QWidget* fieldRow(const QString& label, QWidget* field, QWidget* parent);
    void fillScopes();
    void chooseKind(const QString& goalType);
    void stepTarget(int direction);
    void chooseScope(std::size_t index);
    void showForm();
    void applyFieldInk();
    void setGoal();
    void refresh();

    MirnArch& arch_;
    CalendarManager& calendarManager_;
    std::vector<Row> rows_;
    QVBoxLayout* list_ = nullptr;
    QString goalType_;
    double target_ = 5;
    std::vector<Scope> scopes_;
    std::size_t scope_ = 0;
    bool scopesOpen_ = false;
    std::vector<std::pair<QString, PracticeOptionRow*>> kindRows_;
    InkLabel* amount_ = nullptr;
    InkTextButton* scopeButton_ = nullptr;
    QWidget* scopeList_ = nullptr;
    QVBoxLayout* scopeRows_ = nullptr;
    QLineEdit* title_ = nullptr;
    QPushButton* set_ = nullptr;
    bool refreshQueued_ = false;
};

}  // namespace mirn
