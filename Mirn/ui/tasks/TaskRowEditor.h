#pragma once

#include "platform/Calendar.h"
#include "platform/Date.h"
#include "platform/EventStoreItems.h"
#include "reading/TaskAnchor.h"
#include "scheduling/UnifiedTask.h"

#include <QLocale>
#include <QString>

#include <array>
#include <optional>

namespace mirn {

class MirnArch;

// One effort word of a task row and the load it stands for.
struct TaskEffortChoice {
    const char* word;
    double load;
};

// The edit state of one task row and every write the row makes, apart from the widgets: title, notes
// and length wait in the edit state and are written by one flush; effort, due date and list are written
// at once. Every write goes through the central state's commit point.
class TaskRowEditor {
public:
    static constexpr std::array<TaskEffortChoice, 3> kEffortChoices{{{"low", 0.15}, {"medium", 0.5}, {"high", 0.85}}};

    TaskRowEditor(MirnArch& arch, UnifiedTask task);

    const UnifiedTask& task() const { return task_; }
    // The row was handed a fresher copy of its task.
    void setTask(UnifiedTask task) { task_ = std::move(task); }

    // ---- Edit state
    QString editTitle;
    int editDurationMinutes = 30;
    int openedDurationMinutes = 30;
    bool editHasDueDate = false;
    platform::Date editDueDate;
    QString editNotes;
    std::optional<double> editLoad;
    bool isDirty = false;
    bool durationEdited = false;
    std::optional<QString> durationWhisper;
    bool isCompleting = false;

    // Fills the edit state from the task (each time the row expands).
    void loadEditState();
    void markDirty() { isDirty = true; }
    // Writes the pending title, notes, length and due date; clears the dirty flag in every case.
    void commitPendingEdits();
    // The trimmed edited title when it is not empty and differs from the trimmed current one.
    static std::optional<QString> reclassifiableTitle(const QString& current, const QString& edited);

    // Flush triggers: each writes only when dirty and not completing.
    void collapsed();
    void detailDisappeared();
    void commitPendingEditsReceived();
    // The length field stored a new number of minutes / ended its editing.
    void durationCommitted(int minutes);
    void durationFinished();

    // ---- Effort
    static bool effortSelected(std::optional<double> load, double value);
    // Sets the shown load to the choice's value and writes it when it differs from the stored load.
    void chooseEffort(double value);

    // ---- Due date
    std::optional<platform::Date> reminderDueDate() const;
    bool reminderHasTimeOfDay() const;
    bool editDueDateHasTime() const;
    std::optional<TaskAnchor> anchor() const;
    // "add date" gives the task the date the row holds.
    void openDueDate();
    void addTime();
    void removeTime();
    void clearDueDate();
    // A date picked in the popover.
    void pickDueDate(platform::Date date);
    void toggleTimeMeaning();
    // The one write path of a due date: nothing when it equals the stored one to the minute.
    void commitDueDate(std::optional<platform::Date> date);
    // "today", "tomorrow", the weekday for 2 to 6 days ahead, else "MMM d".
    static QString relativeDayLabel(platform::Date date, platform::Date now, const platform::Calendar& calendar,
                                    const QLocale& locale = QLocale());

    // ---- List
    // Moves the task to another list (nothing when it is already there).
    void moveTo(const platform::StoreCalendar& list);

private:
    platform::Calendar calendar() const;
    void saveContext();
    static void applyDue(platform::Reminder& reminder, std::optional<platform::Date> date, const platform::Calendar& calendar);

    MirnArch& arch_;
    UnifiedTask task_;
};

}  // namespace mirn
