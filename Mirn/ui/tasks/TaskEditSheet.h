#pragma once

#include "platform/Clock.h"
#include "platform/Date.h"
#include "state/ScheduleRecords.h"
#include "ui/tasks/TaskEditCommit.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace mirn {

class CalendarManager;
class DoneMark;
class DurationField;
class GrowingTextField;
class ListSelectorRow;
class MirnArch;
class MirnPreferencesManager;
class TaskMeta;
namespace platform {
struct Reminder;
}

// The small editor of one task opened from the week grid: its title, a sentence of length, day, time
// and done-by/done-around whose parts are tappable, the time logged, notes and the list. Title and due
// date wait in the task edit commit and reach the reminder once when the panel closes; length, notes
// and the time meaning go straight into the task's record; a list choice moves the reminder at once.
class TaskEditSheet final : public QWidget {
    Q_OBJECT
public:
    struct Services {
        MirnArch& arch;
        CalendarManager& calendarManager;
        MirnPreferencesManager& preferences;
        platform::Clock& clock;
    };

    struct Opening {
        std::shared_ptr<TaskMeta> meta;
        std::shared_ptr<platform::Reminder> reminder;  // none: opened without a task
        bool isPastEdge = false;
        std::optional<platform::Date> edgeTime;
        std::shared_ptr<TaskEditCommit> commit;
        std::function<void()> onRequestClose;
        std::function<void(double totalLoggedSeconds)> onLogTime;
        // For openers without a commit: the edit on Done (needsReplan, title, due date).
        std::function<void(bool, const QString&, std::optional<platform::Date>)> onDismiss;
        bool loadChanged = false;
    };

    static constexpr int kPanelWidth = 340;

    TaskEditSheet(Services services, Opening opening, QWidget* parent = nullptr);
    ~TaskEditSheet() override;

    // ---- State, for the opener and tests.
    const QString& reminderTitle() const { return reminderTitle_; }
    int durationMinutes() const { return durationMinutes_; }
    bool hasDueDate() const { return hasDueDate_; }
    platform::Date dueDate() const { return dueDate_; }
    bool hasTime() const;
    bool isDoneBy() const;
    bool dueDateChanged() const;
    TaskEditCommit::Pending pendingEdit() const;
    std::vector<ReminderListOption> listOptions() const;
    const std::optional<QString>& durationWhisper() const { return durationWhisper_; }
    int loggedMinutes() const { return loggedMinutes_; }
    // The sentence as it reads ("45 min, due Friday by 5:00 PM.").
    QString sentenceText() const;
    static std::optional<QString> dayEdgeWarning(bool isPastEdge, const std::optional<platform::Date>& edgeTime);

    GrowingTextField* titleField() const { return titleField_; }
    GrowingTextField* notesField() const { return notesField_; }
    DurationField* lengthField() const { return lengthField_; }
    ListSelectorRow* listRow() const { return listRow_; }

    // ---- What the controls do.
    void setTitle(const QString& title);
    void setLength(int minutes);
    void lengthFinished();
    void pickDueDate(platform::Date date);
    void clearDate();
    void addDate();
    void toggleTime();
    void toggleTimeSemantic();
    void moveToList(const QString& listID);
    void startLoggingTime();
    void logTotalMinutes(int minutes);
    void addLoggedMinutes(int minutes);
    void done();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void pushPending();
    void refresh();
    void openDatePopup();
    void playLoggedGrowth();

    Services services_;
    Opening opening_;
    QString reminderTitle_;
    std::optional<QString> selectedListId_;
    int durationMinutes_ = 5;
    bool hasDueDate_ = false;
    platform::Date dueDate_;
    bool showNotes_ = false;
    bool editingTitle_ = false;
    std::optional<QString> durationWhisper_;
    double seenSeconds_ = 0.0;
    int loggedMinutes_ = 0;
    double loggedSecondsCommitted_ = 0.0;
    bool isEditingLoggedTime_ = false;
    bool isAddingLoggedTime_ = false;
    QString openedTitle_;
    std::optional<platform::Date> openedDueDate_;
    int openedDurationMinutes_ = 5;
    bool openedIsDoneBy_ = true;
    std::optional<QString> openedRaw_;
    bool refreshing_ = false;
    bool playedGrowth_ = false;

    QLabel* warning_ = nullptr;
    QStackedWidget* titleFaces_ = nullptr;
    QPushButton* titleButton_ = nullptr;
    GrowingTextField* titleField_ = nullptr;
    DurationField* lengthField_ = nullptr;
    QLabel* connector_ = nullptr;
    QPushButton* dayButton_ = nullptr;
    QPushButton* semanticButton_ = nullptr;
    QPushButton* timeButton_ = nullptr;
    QLabel* period_ = nullptr;
    QPushButton* addDateButton_ = nullptr;
    QPushButton* timeToggle_ = nullptr;
    QLabel* whisper_ = nullptr;
    QWidget* loggedLine_ = nullptr;
    DurationField* loggedField_ = nullptr;
    QLabel* loggedSuffix_ = nullptr;
    QPushButton* addTimeButton_ = nullptr;
    DurationField* addedField_ = nullptr;
    QPushButton* logTimeButton_ = nullptr;
    DoneMark* doneMark_ = nullptr;
    QWidget* loggedBox_ = nullptr;
    QPushButton* addNoteButton_ = nullptr;
    GrowingTextField* notesField_ = nullptr;
    ListSelectorRow* listRow_ = nullptr;
    QPushButton* doneButton_ = nullptr;
};

}  // namespace mirn
