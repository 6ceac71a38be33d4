#pragma once

#include "platform/Clock.h"
#include "platform/Date.h"
#include "reading/ListToken.h"
#include "reading/QuickAddJSONImport.h"
#include "reading/QuickAddReading.h"
#include "reading/QuickAddStickyResolver.h"
#include "reading/TaskParseResult.h"
#include "state/ScheduleRecords.h"
#include "ui/tasks/TasksQuickAddLineMarks.h"

#include <QWidget>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace mirn {

class TourController;

class BackgroundTaskClassifier;
class CalendarManager;
class FrameSchedule;
class ListSelectorRow;
class MirnArch;
class MirnPreferencesManager;
namespace platform {
class DefaultsStore;
}

// The one-line task entry at the top of the Tasks page. The line reads what is typed 0.8 s after the
// last change and shows the reading 0.6 s after the parse (a generation counter drops every reading
// that a newer change, an Escape or a submit overtook), underlines what it understood and says it
// back; Return captures the line (or every task of a pasted JSON list) into the chosen list. The
// unsent text and the last destination outlive the line in the defaults store.
class TasksQuickAddLine final : public QWidget {
    Q_OBJECT
public:
    struct Services {
        MirnArch& arch;
        CalendarManager& calendarManager;
        MirnPreferencesManager& preferences;
        platform::DefaultsStore& defaults;
        platform::Clock& clock;
        // The on-device model's client; none: the central state's one.
        BackgroundTaskClassifier* classifier = nullptr;
    };

    // The stops of the guided tour, as far as the line takes part in them.
    enum class TourStop { addLine, chips, schedule, now, practices };

    static constexpr const char* kDraftKey = "mirn.tasksQuickAddDraft.v1";
    static constexpr const char* kTimeTipSeenKey = "mirn.quickAddTimeTipSeen.v1";
    static constexpr const char* kFocusAfterOnboardingKey = "mirn.focusQuickAddAfterOnboarding";
    static constexpr const char* kFallbackEnabledKey = "quickAddFallbackParserEnabled";
    static constexpr const char* kTourExampleLine = "Physics problem set friday 2 hours";
    static constexpr double kReadDelaySeconds = 0.8;
    static constexpr double kAcceptDelaySeconds = 0.6;
    static constexpr double kNoticeSeconds = 4.0;

    explicit TasksQuickAddLine(Services services, QWidget* parent = nullptr);
    ~TasksQuickAddLine() override;

    // ---- What the page, the tour and tests see of the line.
    QLineEdit* field() const { return field_; }
    ListSelectorRow* listMenu() const { return listMenu_; }
    QString text() const;
    const std::optional<QString>& chosenListId() const { return quickAddListId_; }
    bool listChosenByHand() const { return quickListChosenByHand_; }
    const std::optional<TaskParseResult>& reading() const { return quickParseResult_; }
    bool isReading() const { return quickNLPWorking_; }
    int generation() const { return quickNLPGen_; }
    const std::optional<std::vector<QuickAddJSONImport::Draft>>& pastedDrafts() const { return quickImportDrafts_; }
    const std::optional<QuickAddStickyResolver::FallbackFill>& fallbackFill() const { return reading_.fallbackFill(); }
    const TasksQuickAddLineMarks& recognition() const { return marks_; }
    std::optional<QString> failureNotice() const { return addLineFailureNotice_; }
    struct HiddenCaptureNotice {
        QString listID;
        QString listName;
        bool operator==(const HiddenCaptureNotice&) const = default;
    };
    const std::optional<HiddenCaptureNotice>& hiddenCaptureNotice() const { return hiddenCaptureNotice_; }
    bool showsTimeTip() const;
    // The underline of a mark: x and width in the field's coordinates; none when it is not drawn.
    std::optional<std::pair<double, double>> underlineSpan(const QuickAddRecognition::Span& span) const;

    // The writable reminder lists offered, in order, and their (id, title) pairs.
    std::vector<ReminderListOption> writableLists() const;
    std::vector<ListToken::Candidate> listCandidates() const;

    // Reduce motion (the kit's one switch is read when the line is built).
    void setReduceMotion(bool reduceMotion);

    // ---- Operations (Return, the submit button and Escape call them).
    void submitLine();
    void clearLine();
    // The list menu's choice: taken as chosen by hand.
    void chooseList(const QString& listID);
    void turnListOn(const QString& listID);

    // ---- Tour and onboarding hooks, driven by the guided tour.
    void setTourStop(std::optional<TourStop> stop);
    std::optional<TourStop> tourStop() const { return tourStop_; }
    void submitForTour();
    void takeTourExampleLine(const QString& line);
    // Follows the running tour: reports to it and obeys its example line and submit requests.
    void joinTour(TourController& tour);
    // The accepted reading holds an explicit length or a due date.
    bool hasReadDetail() const;

Q_SIGNALS:
    // Every change of the text (the tour's addLineTextChanged).
    void tourTextChanged(const QString& text);
    // One line was added (the tour's taskAdded).
    void tourTaskAdded(const std::optional<QString>& taskID, const QString& title, const std::optional<platform::Date>& due);
    void chipsResolvedChanged(bool resolved);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    class MarksLayer;
    class ReadingRow;
    class FieldRow;

    void handleTextChange(const QString& oldText, const QString& newText);
    void applyTypedListToken();
    void scheduleLiveReading();
    void runLiveReading(const QString& text, int generation);
    void acceptLiveReading(const TaskParseResult& result, const QString& text, int generation);
    void refreshRecognition(const TaskParseResult& parse);
    void clearRecognition();
    void carryMarksThroughEdit(const QString& oldText, const QString& newText);
    void scheduleSettle(std::optional<platform::Date> due);
    void startFallbackReading(const TaskParseResult& result, const QString& text, int generation);
    void applyFallbackAnswer(const FallbackParseDraft& answer, const QString& text, platform::Date now,
                             const std::vector<ListToken::Candidate>& candidates);
    void showAddFailure();
    void noticeHiddenCapture(const std::optional<QString>& listID);
    void resetAfterSuccess(bool pastedList);
    void saveDraft(const QString& text);
    void readRestoredDraft();
    void focusAfterOnboardingIfAsked();
    void keepCaretAtEndSoon();
    void reportChipsResolved(bool always);
    void setText(const QString& text);
    void refreshLists();
    void refreshChrome();
    // The tour's example task when it exists already (same title, same due day, a work list).
    struct TourCandidate {
        QString id;
        QString title;
        std::optional<platform::Date> due;
    };
    std::optional<TourCandidate> tourCandidate(const TaskParseResult& result) const;

    Services services_;
    bool reduceMotion_ = false;

    QString quickAddText_;
    QuickAddReading reading_;
    std::optional<QString> quickAddListId_;
    std::optional<TaskParseResult> quickParseResult_;
    bool quickNLPWorking_ = false;
    std::optional<platform::Clock::TimerId> quickNLPWorkItem_;
    int quickNLPGen_ = 0;
    QString quickLastParsedPreview_;
    std::optional<QString> quickStickyTypedListId_;
    bool quickTimeTipSeen_ = false;
    std::optional<std::vector<QuickAddJSONImport::Draft>> quickImportDrafts_;
    bool quickListChosenByHand_ = false;
    TasksQuickAddLineMarks marks_;
    std::optional<HiddenCaptureNotice> hiddenCaptureNotice_;
    std::optional<platform::Clock::TimerId> hiddenCaptureNoticeWorkItem_;
    std::optional<QString> addLineFailureNotice_;
    std::optional<platform::Clock::TimerId> addLineFailureNoticeWorkItem_;
    std::optional<TourStop> tourStop_;
    bool lastChipsResolved_ = false;
    bool shownOnce_ = false;
    bool settingText_ = false;

    FieldRow* fieldRow_ = nullptr;
    QLineEdit* field_ = nullptr;
    MarksLayer* marksLayer_ = nullptr;
    ListSelectorRow* listMenu_ = nullptr;
    QToolButton* submitButton_ = nullptr;
    QWidget* hiddenNoticeRow_ = nullptr;
    QLabel* hiddenNoticeText_ = nullptr;
    QLabel* failureLabel_ = nullptr;
    QLabel* pastedListLabel_ = nullptr;
    ReadingRow* readingRow_ = nullptr;
    QLabel* timeTip_ = nullptr;
    FrameSchedule* frames_ = nullptr;
};

}  // namespace mirn
