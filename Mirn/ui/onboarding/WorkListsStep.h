#pragma once

#include "model/ReminderListState.h"
#include "state/ScheduleRecords.h"

#include <QWidget>
#include <functional>
#include <vector>

class QVBoxLayout;

namespace mirn {

class EmptyOnboardingState;
class InkLabel;
class ReminderListStateControl;

// Each task list set to work, just reminders or off, with the tasks page's three-way control; every
// choice goes at once to the central state. The step keeps no copy: `show` gives it what to draw.
class WorkListsStep final : public QWidget {
    Q_OBJECT
public:
    using Pick = std::function<void(ReminderListState state, const QString& listID)>;

    WorkListsStep(Pick pick, QWidget* parent = nullptr);

    void showLists(const std::vector<ReminderListOption>& options, const ReminderListSets& sets, bool remindersAuthorized);
    // True when every list is off (and so for none).
    static bool everythingOff(const std::vector<ReminderListOption>& options, const ReminderListSets& sets);

    ReminderListStateControl* control(const QString& listID) const;
    EmptyOnboardingState* emptyState() const { return empty_; }
    bool showsEverythingOff() const;

private:
    Pick pick_;
    std::vector<ReminderListOption> shownOptions_;
    QWidget* scroll_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    EmptyOnboardingState* empty_ = nullptr;
    InkLabel* allOff_ = nullptr;
    std::vector<std::pair<QString, ReminderListStateControl*>> controls_;
    std::vector<QWidget*> rowWidgets_;
};

}  // namespace mirn
