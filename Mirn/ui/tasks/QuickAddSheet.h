#pragma once

#include "platform/Clock.h"
#include "platform/Date.h"
#include "reading/ListToken.h"
#include "reading/QuickAddReading.h"
#include "reading/QuickAddStickyResolver.h"
#include "reading/TaskParseResult.h"
#include "state/ScheduleRecords.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

class QDateTimeEdit;
class QLabel;
class QPushButton;

namespace mirn {

class BackgroundTaskClassifier;
class CalendarManager;
class DurationField;
class GrowingTextField;
class ListSelectorRow;
class MirnArch;
class MirnPreferencesManager;
class NLPShimmerOverlay;
struct FallbackParseDraft;
namespace platform {
class DefaultsStore;
}

// The person's own decision about the quick-add sheet's due date: a date chosen, no decision (the
// reading decides), or the date removed.
struct QuickAddDateOverride {
    enum class Kind { set, unchanged, cleared };
    Kind kind = Kind::unchanged;
    platform::Date date;  // only for `set`

    static QuickAddDateOverride setTo(platform::Date date) { return {Kind::set, date}; }
    static QuickAddDateOverride unchanged() { return {}; }
    static QuickAddDateOverride cleared() { return {Kind::cleared, {}}; }
    bool operator==(const QuickAddDateOverride& other) const
    {
        return kind == other.kind && (kind != Kind::set || date == other.date);
    }
};

// The floating panel in which one new task is typed from anywhere in the window: a title read in the
// background (0.8 s after the last change, accepted 0.6 s after the parse, older readings dropped by
// generation), an optional note, the list, the due date and the length, each correctable by hand;
// Add (or Ctrl+Return) captures it and closes the panel, a failure keeps everything and says why.
class QuickAddSheet final : public QWidget {
    Q_OBJECT
public:
    struct Services {
        MirnArch& arch;
        CalendarManager& calendarManager;
        MirnPreferencesManager& preferences;
        platform::DefaultsStore& defaults;
        platform::Clock& clock;
        BackgroundTaskClassifier* classifier = nullptr;  // none: the central state's one
    };

    static constexpr double kReadDelaySeconds = 0.8;
    static constexpr double kAcceptDelaySeconds = 0.6;
    static constexpr int kPanelWidth = 520;

    // `dismiss` closes the panel the sheet is shown in.
    QuickAddSheet(Services services, std::function<void()> dismiss, QWidget* parent = nullptr);
    ~QuickAddSheet() override;

    // ---- For the shell and for tests.
    GrowingTextField* titleField() const { return titleField_; }
    GrowingTextField* notesField() const { return notesField_; }
    ListSelectorRow* listRow() const { return listRow_; }
    DurationField* lengthField() const { return lengthField_; }
    QPushButton* addButton() const { return addButton_; }
    NLPShimmerOverlay* titleShimmer() const { return titleShimmer_; }
    const std::optional<TaskParseResult>& parseResult() const { return parseResult_; }
    bool isProcessing() const { return isProcessingNLP_; }
    const std::optional<QString>& selectedListId() const { return selectedListId_; }
    const std::optional<QString>& failureNotice() const { return failureNotice_; }
    const std::optional<int>& stickyExplicitMinutes() const { return stickyExplicitMinutes_; }
    const std::optional<platform::Date>& stickyExplicitDate() const { return stickyExplicitDate_; }
    const QString& rawTitleForParsing() const { return rawTitleForParsing_; }
    const QuickAddDateOverride& dateOverride() const { return dateOverride_; }
    bool showsDatePanel() const { return showDatePicker_; }
    platform::Date selectedDate() const { return selectedDate_; }
    int generation() const { return nlpGeneration_; }

    std::vector<ReminderListOption> writableLists() const;
    std::vector<ListToken::Candidate> listCandidates() const;
    bool canAdd() const;
    std::optional<platform::Date> effectiveDueDate() const;
    bool selectedDateHasTime() const;
    bool showTimeTip() const;
    int effectiveMinutes() const;
    // "add a date..." without a date; else the date (and its time when it has one), abbreviated.
    QString dateLabel() const;

    // ---- What the controls do.
    void add();
    void chooseList(const QString& listID);
    void setLengthByHand(int minutes);
    void openDatePanel();
    void closeDatePanel();
    void pickDate(platform::Date date);
    void removeTime();
    void addDefaultTime();
    void clearDate();
    void showNotesField();

protected:
    void changeEvent(QEvent* event) override;

private:
    void titleChanged();
    void syncTypedList();
    void scheduleReading();
    void runReading(const QString& text, const QString& rawText, int generation);
    void acceptReading(const TaskParseResult& result, const QString& text, const QString& rawText, int generation);
    void applyCleanTitle(const std::optional<QString>& cleanTitle, const QString& rawText, bool force, int generation);
    void startFallbackReading(const TaskParseResult& result, const QString& text, int generation);
    void applyFallbackAnswer(const FallbackParseDraft& answer, const QString& text, platform::Date now,
                             const std::vector<ListToken::Candidate>& candidates);
    void refresh();

    Services services_;
    std::function<void()> dismiss_;

    QuickAddReading reading_;
    QString title_;
    QString notes_;
    bool showNotes_ = false;
    std::optional<QString> selectedListId_;
    bool isProcessingNLP_ = false;
    std::optional<TaskParseResult> parseResult_;
    std::optional<int> durationOverride_;
    std::optional<int> stickyExplicitMinutes_;
    std::optional<platform::Date> stickyExplicitDate_;
    std::optional<QString> stickyTypedListId_;
    bool showDatePicker_ = false;
    platform::Date selectedDate_;
    QuickAddDateOverride dateOverride_;
    bool isApplyingCleanTitle_ = false;
    QString rawTitleForParsing_;
    std::optional<platform::Clock::TimerId> nlpWorkItem_;
    int nlpGeneration_ = 0;
    bool timeTipSeen_ = false;
    std::optional<QString> failureNotice_;
    bool refreshing_ = false;

    GrowingTextField* titleField_ = nullptr;
    QPushButton* addNoteButton_ = nullptr;
    GrowingTextField* notesField_ = nullptr;
    QPushButton* dateButton_ = nullptr;
    QWidget* datePanel_ = nullptr;
    QDateTimeEdit* datePicker_ = nullptr;
    QPushButton* timeToggle_ = nullptr;
    QLabel* timeTip_ = nullptr;
    QLabel* failureLabel_ = nullptr;
    ListSelectorRow* listRow_ = nullptr;
    DurationField* lengthField_ = nullptr;
    QWidget* placeholderBars_ = nullptr;
    QPushButton* addButton_ = nullptr;
    NLPShimmerOverlay* titleShimmer_ = nullptr;
    NLPShimmerOverlay* lengthShimmer_ = nullptr;
    NLPShimmerOverlay* barsShimmer_ = nullptr;
};

}  // namespace mirn
