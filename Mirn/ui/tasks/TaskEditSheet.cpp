/*
 * Draws one task as an editable sentence, with its title, logged time, notes and list around it,
 * and sends edits out by two paths. Title, due date and the need to replan go through pendingEdit,
 * which compares the fields with the values kept at opening, into the commit; done, hideEvent and
 * lengthFinished ask that commit to write. Notes, length estimate, time meaning, list and logged
 * time take effect at once through the record, the central state or a callback. Edit methods must
 * set their fields before calling refresh or pushPending, because both derive everything from
 * those fields.
 */
#include "ui/tasks/TaskEditSheet.h"

#include "calendar/CalendarManager.h"
#include "model/MirnPreferencesManager.h"
#include "model/TaskMeta.h"
#include "platform/EventStoreItems.h"
#include "platform/ModelContext.h"
#include "reading/QuickAddStickyResolver.h"
#include "state/MirnArch.h"
#include "ui/kit/DoneMark.h"
#include "ui/kit/DurationField.h"
#include "ui/kit/Motion.h"
#include "ui/kit/PanelPresenter.h"
#include "ui/kit/Tokens.h"
#include "ui/tasks/GrowingTextField.h"
#include "ui/tasks/ListSelectorRow.h"
#include "ui/tasks/QuickAddReveal.h"
#include "ui/tasks/TaskRowEditor.h"

#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace mirn {

namespace {

QPushButton* editSheetTextButton(const QString& text, int size, QWidget* parent, const char* name)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(MirnFont::serif(size));
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; }"));
    return button;
}

// The fixed English locale keeps the clock text the same whatever the system language: 17:00 reads
// "5:00 PM". Hour and minute are dereferenced unchecked, so the calendar has to fill both.
QString editSheetClockText(platform::Date date, const platform::Calendar& calendar)
{
    const platform::DateComponents parts = calendar.components(date);
    static const QLocale posix(QLocale::English, QLocale::UnitedStates);
    return posix.toString(QTime(*parts.hour, *parts.minute), QStringLiteral("h:mm AP"));
}

// Only year, month and day are carried over, so seconds or other parts of the given moment do not
// leak into the result. If the calendar cannot build the date, the given day comes back unchanged.
platform::Date editSheetAtFive(const platform::Calendar& calendar, platform::Date day)
{
    platform::DateComponents parts;
    const platform::DateComponents all = calendar.components(day);
    parts.year = all.year;
    parts.month = all.month;
    parts.day = all.day;
    parts.hour = 17;
    parts.minute = 0;
    return calendar.date(parts).value_or(day);
}

// Halves round away from zero: 89 seconds give 1 minute, 90 give 2, and 29 give 0.
int editSheetRoundedMinutes(double seconds)
{
    return static_cast<int>(std::lround(seconds / 60.0));
}

}  // namespace

TaskEditSheet::TaskEditSheet(Services services, Opening opening, QWidget* parent)
    : QWidget(parent), services_(services), opening_(std::move(opening))
{
    setObjectName(QStringLiteral("taskEditSheet"));
    MirnArch& arch = services_.arch;
    const platform::Calendar calendar = arch.calendar();
    // Read from opening_, since the opening parameter has been moved from by now.
    TaskMeta* meta = opening_.meta.get();
    const platform::Reminder* reminder = opening_.reminder.get();

    reminderTitle_ = reminder ? reminder->title : QString();
    openedTitle_ = reminderTitle_;
    const SpeedHint hint = arch.speedHint(reminderTitle_, meta);
    // The floor of 5 is applied before the opened value is stored. A hint of 3 minutes therefore
    // opens as 5 against 5 and does not count as an edit.
    durationMinutes_ = std::max(5, hint.minutes);
    openedDurationMinutes_ = durationMinutes_;
    durationWhisper_ = hint.hint;
    const std::optional<platform::Date> due = reminder ? arch.reminderDueDate(*reminder) : std::nullopt;
    hasDueDate_ = due.has_value();
    // Without a due date, dueDate_ still gets a usable value, the start of today, which addDate
    // later switches on. openedDueDate_ stays empty, so dueDateChanged can tell "no date" from
    // "today".
    dueDate_ = due.value_or(calendar.startOfDay(services_.clock.now()));
    openedDueDate_ = due;
    if (reminder && reminder->calendar && !reminder->calendar->calendarIdentifier.isEmpty())
        selectedListId_ = reminder->calendar->calendarIdentifier;
    if (meta) {
        seenSeconds_ = std::max(0.0, meta->loggedSecondsSeen());
        const double logged = meta->loggedSeconds();
        // Time below half a minute would round to 0 and look like nothing logged, so any positive
        // amount shows at least 1 minute: 10 seconds show 1, 100 seconds show 2. The exact seconds
        // are kept separately for the done mark.
        loggedMinutes_ = logged <= 0.0 ? 0 : std::max(1, editSheetRoundedMinutes(logged));
        loggedSecondsCommitted_ = std::max(0.0, logged);
        openedRaw_ = meta->timeSemanticUserRaw();
    }
    // Taken after opening_ is in place, because isDoneBy reads the record and the reminder. It is
    // the baseline for both pendingEdit and toggleTimeSemantic.
    openedIsDoneBy_ = isDoneBy();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    warning_ = new QLabel(this);
    warning_->setObjectName(QStringLiteral("taskEditEdgeWarning"));
    warning_->setFont(MirnFont::serif(12, QFont::Normal, true));
    warning_->setContentsMargins(24, 20, 24, 0);
    warning_->setWordWrap(true);
    column->addWidget(warning_);

    // The title has two faces in one stack, a button to read and a field to edit; refresh picks
    // the face from editingTitle_.
    titleFaces_ = new QStackedWidget(this);
    titleFaces_->setContentsMargins(24, 28, 24, 0);
    titleButton_ = editSheetTextButton(reminderTitle_, 18, titleFaces_, "taskEditTitleButton");
    titleField_ = new GrowingTextField(3, false, titleFaces_);
    titleField_->setText(reminderTitle_);
    titleField_->setObjectName(QStringLiteral("taskEditTitle"));
    titleField_->setFont(MirnFont::serif(18));
    titleField_->setPlaceholderText(QStringLiteral("Task title"));
    titleFaces_->addWidget(titleButton_);
    titleFaces_->addWidget(titleField_);
    column->addWidget(titleFaces_);

    auto* sentence = new QWidget(this);
    sentence->setObjectName(QStringLiteral("taskEditSentence"));
    auto* sentenceRow = new QHBoxLayout(sentence);
    sentenceRow->setContentsMargins(24, 18, 24, 0);
    sentenceRow->setSpacing(0);
    lengthField_ = new DurationField(durationMinutes_, sentence);
    lengthField_->setObjectName(QStringLiteral("taskEditLength"));
    lengthField_->setTextFont(MirnFont::serif(17));
    lengthField_->setTone(MirnPalette::gold);
    lengthField_->setUnderlined(false);
    sentenceRow->addWidget(lengthField_);
    connector_ = new QLabel(sentence);
    connector_->setFont(MirnFont::serif(17));
    sentenceRow->addWidget(connector_);
    dayButton_ = editSheetTextButton(QString(), 17, sentence, "taskEditDay");
    sentenceRow->addWidget(dayButton_);
    semanticButton_ = editSheetTextButton(QString(), 17, sentence, "taskEditSemantic");
    {
        QFont underlined = semanticButton_->font();
        underlined.setUnderline(true);
        semanticButton_->setFont(underlined);
    }
    sentenceRow->addWidget(semanticButton_);
    timeButton_ = editSheetTextButton(QString(), 17, sentence, "taskEditTime");
    sentenceRow->addWidget(timeButton_);
    period_ = new QLabel(QStringLiteral("."), sentence);
    period_->setFont(MirnFont::serif(17));
    sentenceRow->addWidget(period_);
    addDateButton_ = editSheetTextButton(QStringLiteral(" add a date"), 13, sentence, "taskEditAddDate");
    sentenceRow->addWidget(addDateButton_);
    sentenceRow->addStretch(1);
    column->addWidget(sentence);
    // The time switch sits under the sentence, where a narrow panel never cuts it off.
    timeToggle_ = editSheetTextButton(QString(), 12, this, "taskEditTimeToggle");
    auto* toggleRow = new QHBoxLayout();
    toggleRow->setContentsMargins(24, 2, 24, 0);
    toggleRow->addWidget(timeToggle_);
    toggleRow->addStretch(1);
    column->addLayout(toggleRow);

    whisper_ = new QLabel(this);
    whisper_->setObjectName(QStringLiteral("taskEditWhisper"));
    whisper_->setFont(MirnFont::serif(12, QFont::Normal, true));
    whisper_->setContentsMargins(24, 4, 24, 0);
    column->addWidget(whisper_);

    loggedBox_ = new QWidget(this);
    auto* loggedColumn = new QVBoxLayout(loggedBox_);
    loggedColumn->setContentsMargins(24, 10, 24, 0);
    loggedColumn->setSpacing(6);
    loggedLine_ = new QWidget(loggedBox_);
    auto* loggedRow = new QHBoxLayout(loggedLine_);
    loggedRow->setContentsMargins(0, 0, 0, 0);
    loggedRow->setSpacing(0);
    // The starting value is only a placeholder of at least 5; the refresh that ends the
    // constructor puts loggedMinutes_ in.
    loggedField_ = new DurationField(std::max(loggedMinutes_, 5), loggedLine_);
    loggedField_->setObjectName(QStringLiteral("taskEditLogged"));
    loggedField_->setTextFont(MirnFont::serif(15));
    loggedField_->setTone(MirnPalette::gold);
    loggedRow->addWidget(loggedField_);
    loggedSuffix_ = new QLabel(QStringLiteral(" done so far."), loggedLine_);
    loggedSuffix_->setFont(MirnFont::serif(15));
    loggedRow->addWidget(loggedSuffix_);
    loggedRow->addSpacing(8);
    addTimeButton_ = editSheetTextButton(QStringLiteral("add time"), 12, loggedLine_, "taskEditAddTime");
    loggedRow->addWidget(addTimeButton_);
    addedField_ = new DurationField(5, loggedLine_);
    addedField_->setObjectName(QStringLiteral("taskEditAdded"));
    addedField_->setTextFont(MirnFont::serif(13));
    addedField_->setTone(MirnPalette::gold);
    loggedRow->addWidget(addedField_);
    loggedRow->addStretch(1);
    loggedColumn->addWidget(loggedLine_);
    logTimeButton_ = editSheetTextButton(QStringLiteral("log time done"), 13, loggedBox_, "taskEditLogTime");
    loggedColumn->addWidget(logTimeButton_, 0, Qt::AlignLeft);
    doneMark_ = new DoneMark(loggedSecondsCommitted_, seenSeconds_, durationMinutes_, MirnPalette::rule, loggedBox_);
    doneMark_->setFixedWidth(180);
    loggedColumn->addWidget(doneMark_, 0, Qt::AlignLeft);
    column->addWidget(loggedBox_);

    auto* notesBox = new QWidget(this);
    auto* notesColumn = new QVBoxLayout(notesBox);
    notesColumn->setContentsMargins(24, 18, 24, 22);
    addNoteButton_ = editSheetTextButton(QStringLiteral("add a note"), 13, notesBox, "taskEditAddNote");
    notesColumn->addWidget(addNoteButton_, 0, Qt::AlignLeft);
    notesField_ = new GrowingTextField(4, true, notesBox);
    notesField_->setObjectName(QStringLiteral("taskEditNotes"));
    notesField_->setFont(MirnFont::serif(14));
    notesField_->setPlaceholderText(QStringLiteral("add a note"));
    // Filled before the signals are connected below, so loading the stored notes does not write
    // them back to the record.
    notesField_->setText(meta ? meta->notes() : QString());
    notesColumn->addWidget(notesField_);
    column->addWidget(notesBox);

    auto* footer = new QWidget(this);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(20, 14, 20, 14);
    footerRow->setSpacing(10);
    listRow_ = new ListSelectorRow(true, footer);
    footerRow->addWidget(listRow_);
    footerRow->addStretch(1);
    doneButton_ = editSheetTextButton(QStringLiteral("Done"), 14, footer, "taskEditDone");
    footerRow->addWidget(doneButton_);
    column->addWidget(footer);

    connect(titleButton_, &QPushButton::clicked, this, [this] {
        editingTitle_ = true;
        refresh();
        titleField_->setFocus(Qt::MouseFocusReason);
    });
    connect(titleField_, &GrowingTextField::textChangedTo, this, &TaskEditSheet::setTitle);
    // The two signals do different work: committed stores the new length in the fields and the
    // record, while finished asks the commit for an interim write.
    connect(lengthField_, &DurationField::committed, this, [this] { setLength(lengthField_->minutes()); });
    connect(lengthField_, &DurationField::finished, this, &TaskEditSheet::lengthFinished);
    connect(dayButton_, &QPushButton::clicked, this, &TaskEditSheet::openDatePopup);
    connect(timeButton_, &QPushButton::clicked, this, &TaskEditSheet::openDatePopup);
    connect(semanticButton_, &QPushButton::clicked, this, &TaskEditSheet::toggleTimeSemantic);
    connect(addDateButton_, &QPushButton::clicked, this, &TaskEditSheet::addDate);
    connect(timeToggle_, &QPushButton::clicked, this, &TaskEditSheet::toggleTime);
    connect(logTimeButton_, &QPushButton::clicked, this, &TaskEditSheet::startLoggingTime);
    connect(loggedField_, &DurationField::committed, this, [this] { logTotalMinutes(loggedField_->minutes()); });
    // The flag is set and refresh run first, because addedField_ is hidden until
    // isAddingLoggedTime_ is true and should be visible when editing begins.
    connect(addTimeButton_, &QPushButton::clicked, this, [this] {
        isAddingLoggedTime_ = true;
        refresh();
        addedField_->beginEditing();
    });
    connect(addedField_, &DurationField::committed, this, [this] { addLoggedMinutes(addedField_->minutes()); });
    connect(addNoteButton_, &QPushButton::clicked, this, [this] {
        showNotes_ = true;
        refresh();
        notesField_->setFocus(Qt::MouseFocusReason);
    });
    // Notes go straight to the record and are no part of Pending, so an edit of the notes alone
    // leaves the pending edit untouched.
    connect(notesField_, &GrowingTextField::textChangedTo, this, [this](const QString& text) {
        if (opening_.meta)
            opening_.meta->setNotes(text);
    });
    // The choice is stored before the move, so the row shows the chosen list even where moveToList
    // returns without moving anything.
    connect(listRow_, &ListSelectorRow::listChosen, this, [this](const QString& id) {
        selectedListId_ = id;
        moveToList(id);
        refresh();
    });
    connect(doneButton_, &QPushButton::clicked, this, &TaskEditSheet::done);
    // Return and the keypad's Enter are separate keys in Qt, so each needs its own shortcut. The
    // context lets them fire while the focus is in one of the sheet's fields.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | key), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, &TaskEditSheet::done);
    }

    setFixedWidth(kPanelWidth);
    refresh();
    // Gives the commit the opened values. With loadChanged set, the edit already counts as touched
    // here, before the person changes anything.
    pushPending();
}

TaskEditSheet::~TaskEditSheet() = default;

// ---- Derived values

bool TaskEditSheet::hasTime() const
{
    // Looks at dueDate_ alone, which keeps a value even when no date is switched on; callers that
    // care must check hasDueDate_ as well.
    return QuickAddStickyResolver::hasClockTime(dueDate_, services_.arch.calendar());
}

// Three sources in rising order of strength: "done by" as the default, then the contract of the
// task's anchor, then the meaning stored on the record. A stored value other than the two known
// words is passed over, and the anchor's answer stands.
bool TaskEditSheet::isDoneBy() const
{
    bool doneBy = true;
    if (opening_.reminder) {
        if (const std::optional<TaskAnchor> anchor = services_.arch.taskAnchor(*opening_.reminder, opening_.meta.get()))
            doneBy = anchor->contract == TaskAnchor::TimeContract::doneBy;
    }
    const std::optional<QString> raw = opening_.meta ? opening_.meta->timeSemanticUserRaw() : std::nullopt;
    if (raw == QStringLiteral("done_around"))
        return false;
    if (raw == QStringLiteral("done_by"))
        return true;
    return doneBy;
}

// Comparing optionals covers adding, removing and moving the date in one test. A task opened
// without a date, given one and then cleared counts as unchanged again.
bool TaskEditSheet::dueDateChanged() const
{
    const std::optional<platform::Date> current = hasDueDate_ ? std::optional<platform::Date>(dueDate_) : std::nullopt;
    return current != openedDueDate_;
}

// The two flags differ only in the title. Renaming a task gives untouched false and needsReplan
// false, so it is written without a replan; changing 30 minutes to 45 gives untouched false and
// needsReplan true. A new field that affects planning has to enter both expressions.
TaskEditCommit::Pending TaskEditSheet::pendingEdit() const
{
    TaskEditCommit::Pending pending;
    const bool semanticChanged = isDoneBy() != openedIsDoneBy_;
    pending.needsReplan = durationMinutes_ != openedDurationMinutes_ || dueDateChanged() || opening_.loadChanged || semanticChanged;
    pending.title = reminderTitle_;
    pending.dueDate = hasDueDate_ ? std::optional<platform::Date>(dueDate_) : std::nullopt;
    pending.untouched = reminderTitle_ == openedTitle_ && !dueDateChanged() && durationMinutes_ == openedDurationMinutes_
        && !opening_.loadChanged && !semanticChanged;
    return pending;
}

std::vector<ReminderListOption> TaskEditSheet::listOptions() const
{
    const std::vector<ReminderListOption> all = MirnArch::reminderListOptions(services_.calendarManager.userLists(),
                                                                              services_.preferences.preferences().listColorOverrides);
    std::vector<ReminderListOption> options = MirnArch::writableListOptions(all);
    // The task's own list stays choosable (shown) even when it is read-only.
    const QString own = opening_.reminder && opening_.reminder->calendar ? opening_.reminder->calendar->calendarIdentifier : QString();
    // The lambda holds own by reference and is used only inside this function, while own is alive.
    const auto has = [&own](const ReminderListOption& option) { return option.id == own; };
    // The own list is looked up in the unfiltered options and goes to the end. If it is not among
    // the user's lists at all, nothing is added.
    if (!own.isEmpty() && std::none_of(options.begin(), options.end(), has)) {
        const auto found = std::find_if(all.begin(), all.end(), has);
        if (found != all.end())
            options.push_back(*found);
    }
    return options;
}

// Needs both the flag and the time; with either missing there is no warning, and refresh hides the
// label.
std::optional<QString> TaskEditSheet::dayEdgeWarning(bool isPastEdge, const std::optional<platform::Date>& edgeTime)
{
    if (!isPastEdge || !edgeTime)
        return std::nullopt;
    const QTime time = edgeTime->toQDateTime().toLocalTime().time();
    return QStringLiteral("This sits after your day ends at ") + QLocale().toString(time, QLocale::ShortFormat) + QStringLiteral(".");
}

// Reads the texts that refresh last put on the widgets, so it is only as current as the last
// refresh. With a due date the closing full stop comes from the day or time button's own text,
// which is why none is added here.
QString TaskEditSheet::sentenceText() const
{
    QString text = lengthField_->displayText();
    if (!hasDueDate_)
        return text + QStringLiteral(".");
    return text + connector_->text() + dayButton_->text() + semanticButton_->text() + timeButton_->text();
}

// ---- Edits

void TaskEditSheet::setTitle(const QString& title)
{
    // The field is not redrawn while typing; titleButton_ picks the new title up at the next
    // refresh.
    reminderTitle_ = title;
    pushPending();
}

// Keeps the length between 5 and 3000 minutes, so 2 becomes 5 and 4000 becomes 3000. The record
// gets it at once, in seconds (45 minutes are stored as 2700) and marked as set by the user; the
// commit only learns that a replan is needed.
void TaskEditSheet::setLength(int minutes)
{
    durationMinutes_ = std::clamp(minutes, 5, 3000);
    if (opening_.meta) {
        opening_.meta->setEstimatedDuration(durationMinutes_ * 60.0);
        opening_.meta->setDurationUserSet(true);
    }
    // Without a hint text, the refresh below hides the whisper line.
    durationWhisper_.reset();
    // The done mark measures the logged time against the new length.
    if (auto* box = qobject_cast<QVBoxLayout*>(loggedBox_->layout())) {
        // The mark is replaced by a new one built with the new length. Its index is read before
        // the insertion, so the new mark takes the old one's place, and doneMark_ must point to
        // the new mark before refresh uses it.
        const int index = box->indexOf(doneMark_);
        auto* mark = new DoneMark(loggedSecondsCommitted_, seenSeconds_, durationMinutes_, MirnPalette::rule, loggedBox_);
        mark->setFixedWidth(180);
        box->insertWidget(index, mark, 0, Qt::AlignLeft);
        doneMark_->deleteLater();
        doneMark_ = mark;
    }
    refresh();
    pushPending();
}

void TaskEditSheet::lengthFinished()
{
    if (!opening_.commit)
        return;
    // The pending edit is rebuilt first, so the interim write carries the current fields. The
    // commit stays open, and closing the panel can still write later changes.
    opening_.commit->setPending(pendingEdit());
    opening_.commit->writeInterim();
}

void TaskEditSheet::pickDueDate(platform::Date date)
{
    // Only the value changes; hasDueDate_ is left as it is, so a picked date reaches Pending only
    // while a date is switched on.
    dueDate_ = date;
    refresh();
    pushPending();
}

void TaskEditSheet::clearDate()
{
    // dueDate_ keeps its value, so adding a date again brings back the same day and time.
    hasDueDate_ = false;
    refresh();
    pushPending();
}

void TaskEditSheet::addDate()
{
    // Switches on whatever dueDate_ holds: the date cleared earlier, or the start of today if the
    // task opened without one.
    hasDueDate_ = true;
    refresh();
    pushPending();
}

void TaskEditSheet::toggleTime()
{
    const platform::Calendar calendar = services_.arch.calendar();
    // Removing the time moves the date to the start of its day, and adding one sets 17:00. The
    // earlier time is not remembered: 14:30 goes to no time, then to 17:00.
    dueDate_ = hasTime() ? calendar.startOfDay(dueDate_) : editSheetAtFive(calendar, dueDate_);
    refresh();
    pushPending();
}

// Changes the record directly, so it needs one. For example, a task opened as "done by" with
// nothing stored gets "done_around" on the first click; the second click stores nothing again, and
// isDoneBy falls back to the anchor.
void TaskEditSheet::toggleTimeSemantic()
{
    if (!opening_.meta)
        return;
    const bool doneBy = !isDoneBy();
    // Back at the opened meaning, exactly what was stored before comes back (none included).
    const std::optional<QString> raw =
        doneBy == openedIsDoneBy_ ? openedRaw_ : std::optional<QString>(doneBy ? QStringLiteral("done_by") : QStringLiteral("done_around"));
    opening_.meta->setTimeSemanticUserRaw(raw);
    if (platform::ModelContext* context = services_.arch.modelContext()) {
        // A failed save must not skip the refresh and pushPending below, since the meaning has
        // already changed in memory.
        try {
            context->save();
        } catch (...) {
            // The record keeps the new meaning in memory; the context saves it later.
        }
    }
    refresh();
    // Pending does not carry the meaning itself, but a changed meaning sets needsReplan in it.
    pushPending();
}

// Moves the task at once, outside the pending edit. The id is matched against the user's lists
// because moveTask takes the list itself; an empty, unknown or already current id does nothing.
void TaskEditSheet::moveToList(const QString& listID)
{
    if (!opening_.reminder || listID.isEmpty())
        return;
    if (opening_.reminder->calendar && opening_.reminder->calendar->calendarIdentifier == listID)
        return;
    for (const platform::StoreCalendar& list : services_.calendarManager.userLists()) {
        if (list.calendarIdentifier == listID) {
            services_.arch.moveTask(*opening_.reminder, list);
            return;
        }
    }
}

void TaskEditSheet::startLoggingTime()
{
    // Set before refresh, because the logged line is hidden while nothing is logged and has to be
    // visible when its field starts editing.
    isEditingLoggedTime_ = true;
    refresh();
    loggedField_->beginEditing();
}

// Takes the new total, not an addition, and reports that total to onLogTime in seconds: 90 minutes
// give 5400. The flag is cleared before refresh, so a total of 0 hides the line and brings "log
// time done" back.
void TaskEditSheet::logTotalMinutes(int minutes)
{
    loggedMinutes_ = std::clamp(minutes, 0, 3000);
    loggedSecondsCommitted_ = loggedMinutes_ * 60.0;
    if (opening_.onLogTime)
        opening_.onLogTime(loggedSecondsCommitted_);
    isEditingLoggedTime_ = false;
    refresh();
}

// An amount below 1 just closes the field and logs nothing. Otherwise it is added to the whole
// minutes shown and capped: 2990 plus 15 gives 3000.
void TaskEditSheet::addLoggedMinutes(int minutes)
{
    isAddingLoggedTime_ = false;
    if (minutes < 1) {
        refresh();
        return;
    }
    addedField_->finishEditing();
    logTotalMinutes(std::min(loggedMinutes_ + minutes, 3000));
}

// The commit gets the current edit before the panel closes, because closing can reach hideEvent,
// which flushes. If that has written, the flush below finds hasWritten_ set and does nothing; if
// the edit has not been written yet, the flush does it. onDismiss serves only sheets opened
// without a commit, and then only for a touched edit.
void TaskEditSheet::done()
{
    const TaskEditCommit::Pending pending = pendingEdit();
    if (opening_.commit)
        opening_.commit->setPending(pending);
    if (opening_.onRequestClose)
        opening_.onRequestClose();
    else
        panelDismiss(this)();
    if (opening_.commit)
        opening_.commit->flush();
    else if (!pending.untouched && opening_.onDismiss)
        opening_.onDismiss(pending.needsReplan, pending.title, pending.dueDate);
}

// Only replaces the commit's copy and writes nothing to the reminder. Without a commit there is
// nothing to keep current, as done builds its own pending edit.
void TaskEditSheet::pushPending()
{
    if (opening_.commit)
        opening_.commit->setPending(pendingEdit());
}

void TaskEditSheet::openDatePopup()
{
    if (!opening_.reminder && !hasDueDate_)
        return;
    auto* popup = new QWidget(this, Qt::Popup);
    // The popup frees itself on closing, so each opening builds a new one from the current date.
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setObjectName(QStringLiteral("taskEditDatePopover"));
    auto* box = new QVBoxLayout(popup);
    box->setContentsMargins(14, 14, 14, 14);
    box->setSpacing(10);
    auto* picker = new QDateTimeEdit(popup);
    picker->setObjectName(QStringLiteral("taskEditDatePicker"));
    // Must come before the loop below, as Qt provides calendarWidget only when the calendar popup
    // is switched on.
    picker->setCalendarPopup(true);
    // The picker takes the sheet's gold as its accent: the selected section and the chosen day.
    for (QWidget* tinted : {static_cast<QWidget*>(picker), static_cast<QWidget*>(picker->calendarWidget())}) {
        QPalette palette = tinted->palette();
        palette.setColor(QPalette::Highlight, MirnPalette::gold.in(this));
        palette.setColor(QPalette::HighlightedText, MirnPalette::inkFixed.in(this));
        tinted->setPalette(palette);
    }
    const platform::Calendar calendar = services_.arch.calendar();
    const platform::DateComponents parts = calendar.components(dueDate_);
    // The format follows the time at the moment of opening. A date without a time hides the clock
    // part, but the picker still holds midnight, so choosing another day keeps it without a time.
    picker->setDisplayFormat(hasTime() ? QStringLiteral("MMM d, yyyy  h:mm AP") : QStringLiteral("MMM d, yyyy"));
    // Set before dateTimeChanged is connected, so opening the popup does not count as picking a
    // date.
    picker->setDateTime(QDateTime(QDate(*parts.year, *parts.month, *parts.day), QTime(*parts.hour, *parts.minute)));
    box->addWidget(picker);
    auto* clear = editSheetTextButton(QStringLiteral("clear date"), 11, popup, "taskEditClearDate");
    box->addWidget(clear);
    connect(picker, &QDateTimeEdit::dateTimeChanged, this, [this, calendar](const QDateTime& value) {
        platform::DateComponents picked;
        picked.year = value.date().year();
        picked.month = value.date().month();
        picked.day = value.date().day();
        picked.hour = value.time().hour();
        picked.minute = value.time().minute();
        // When the calendar has no date for the picked parts, the previous due date stays.
        if (const std::optional<platform::Date> date = calendar.date(picked))
            pickDueDate(*date);
    });
    connect(clear, &QPushButton::clicked, popup, [this, popup] {
        clearDate();
        popup->close();
    });
    popup->move(mapToGlobal(dayButton_->geometry().bottomLeft() + QPoint(0, 40)));
    popup->show();
}

// ---- Closing and drawing

void TaskEditSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The growth can play on the first showing only; the flag is set even when there was nothing
    // to play.
    if (!playedGrowth_ && loggedSecondsCommitted_ > 0.0)
        playLoggedGrowth();
    playedGrowth_ = true;
}

void TaskEditSheet::playLoggedGrowth()
{
    // Time logged since the person last looked grows into place from what they saw.
    if (MirnMotion::reduceMotion() || seenSeconds_ <= 0.0 || loggedSecondsCommitted_ <= seenSeconds_)
        return;
    // Only the displayed minutes step back; the committed seconds stay, so the done mark keeps its
    // full value. With 1200 seconds seen and 1800 logged, the field shows 20 and then 30 after
    // 0.28 seconds.
    const int target = loggedMinutes_;
    loggedMinutes_ = std::max(0, static_cast<int>(seenSeconds_ / 60.0));
    refresh();
    // The callback runs later, when the sheet may be gone; the guarded pointer turns null in that
    // case.
    QPointer<TaskEditSheet> self(this);
    services_.clock.scheduleAfter(0.28, this, [self, target] {
        if (!self)
            return;
        self->loggedMinutes_ = target;
        self->refresh();
    });
}

void TaskEditSheet::hideEvent(QHideEvent* event)
{
    // Nothing is rebuilt here: the flush writes the pending edit that the last edit method pushed,
    // which is why each change to a pending field has to end in pushPending.
    QWidget::hideEvent(event);
    // Leaving the screen, by whatever way the panel closed, writes the pending edit once.
    if (opening_.commit)
        opening_.commit->flush();
}

void TaskEditSheet::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The colours are resolved against this widget when refresh runs, so a new palette needs
    // another pass to reach the tinted parts.
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

// Redraws everything from the fields and stores no edit. The flag makes a call that arrives during
// a redraw return at once, so an early return added further down would have to reset it or the
// sheet would stop updating.
void TaskEditSheet::refresh()
{
    if (refreshing_)
        return;
    refreshing_ = true;
    const platform::Calendar calendar = services_.arch.calendar();
    const QColor ink = MirnPalette::editorInk.in(this);
    const QColor secondary = MirnPalette::editorInkSecondary.in(this);
    const QColor muted = MirnPalette::editorInkMuted.in(this);
    // Words in gold take the gold ink.
    const QColor gold = MirnPalette::goldInk.in(this);
    const bool withTask = opening_.reminder != nullptr;
    // Both tests are needed, as dueDate_ can still hold a clock time after the date has been
    // cleared.
    const bool timed = hasDueDate_ && hasTime();

    const std::optional<QString> warning = dayEdgeWarning(opening_.isPastEdge, opening_.edgeTime);
    warning_->setVisible(warning.has_value());
    warning_->setText(warning.value_or(QString()));
    tintWidget(warning_, QPalette::WindowText, MirnPalette::editorInkFaint.in(this));

    titleFaces_->setCurrentWidget(editingTitle_ ? static_cast<QWidget*>(titleField_) : titleButton_);
    titleButton_->setText(reminderTitle_);
    tintWidget(titleButton_, QPalette::ButtonText, secondary);
    tintWidget(titleField_, QPalette::Text, ink);
    tintWidget(titleField_, QPalette::Base, Qt::transparent);

    // While the person is typing, the field's own content is left alone; otherwise a redraw would
    // overwrite it.
    if (!lengthField_->isEditing())
        lengthField_->setMinutes(durationMinutes_);
    // The length reads as a word of the sentence: as wide as its label, no wider, so the comma
    // follows it without a gap; only the editor needs room for its caret.
    lengthField_->setFixedWidth(lengthField_->label()->sizeHint().width() + (lengthField_->isEditing() ? 6 : 0));
    loggedField_->setFixedWidth(loggedField_->label()->sizeHint().width() + 6);
    connector_->setVisible(hasDueDate_);
    // The parts from here down form one sentence. With a task and a time of 17:00 it reads ",
    // due", the day, "by 5:00 PM." or, for the other meaning, a comma, the day, "at 5:00 PM.".
    // Without a time, or without a task, it ends after the day as ", due", the day and a full
    // stop. Exactly one part carries the full stop, so these conditions must change together.
    connector_->setText(withTask && timed && !isDoneBy() ? QStringLiteral(", ") : QStringLiteral(", due "));
    dayButton_->setVisible(hasDueDate_);
    const QString day = TaskRowEditor::relativeDayLabel(dueDate_, services_.clock.now(), calendar);
    dayButton_->setText(day + (withTask && timed ? QStringLiteral(" ") : QStringLiteral(".")));
    semanticButton_->setVisible(hasDueDate_ && withTask);
    semanticButton_->setText(timed ? (isDoneBy() ? QStringLiteral("by") : QStringLiteral("at")) : QString());
    semanticButton_->setEnabled(timed);
    timeButton_->setVisible(hasDueDate_);
    timeButton_->setText(withTask && timed ? QStringLiteral(" ") + editSheetClockText(dueDate_, calendar) + QStringLiteral(".") : QString());
    timeButton_->setEnabled(withTask && timed);
    period_->setVisible(!hasDueDate_);
    addDateButton_->setVisible(!hasDueDate_);
    revealWidget(timeToggle_, hasDueDate_, MirnMotion::gentleMs);
    timeToggle_->setText(hasTime() ? QStringLiteral("remove the time") : QStringLiteral("add a time"));
    for (QWidget* part : std::initializer_list<QWidget*>{connector_, period_})
        tintWidget(part, QPalette::WindowText, ink);
    for (QPushButton* part : {dayButton_, timeButton_})
        tintWidget(part, QPalette::ButtonText, ink);
    tintWidget(semanticButton_, QPalette::ButtonText, gold);
    for (QPushButton* part : {addDateButton_, timeToggle_, addTimeButton_, logTimeButton_, addNoteButton_})
        tintWidget(part, QPalette::ButtonText, muted);

    whisper_->setVisible(durationWhisper_.has_value());
    whisper_->setText(durationWhisper_.value_or(QString()));
    tintWidget(whisper_, QPalette::WindowText, gold);

    // Tests the exact seconds rather than the shown minutes, and also holds during editing, so the
    // line can appear before any time is logged.
    const bool loggedShown = loggedSecondsCommitted_ > 0.0 || isEditingLoggedTime_;
    loggedLine_->setVisible(loggedShown);
    logTimeButton_->setVisible(!loggedShown);
    if (!loggedField_->isEditing())
        loggedField_->setMinutes(loggedMinutes_);
    tintWidget(loggedSuffix_, QPalette::WindowText, secondary);
    addedField_->setVisible(isAddingLoggedTime_);
    addTimeButton_->setVisible(!isAddingLoggedTime_);
    doneMark_->setLoggedSeconds(loggedSecondsCommitted_);

    addNoteButton_->setVisible(!showNotes_);
    revealWidget(notesField_, showNotes_, MirnMotion::gentleMs, RevealEdge::bottom);
    tintWidget(notesField_, QPalette::Text, secondary);
    tintWidget(notesField_, QPalette::Base, Qt::transparent);
    tintWidget(notesField_, QPalette::PlaceholderText, muted);

    // The options are read afresh on each redraw, so changes to the user's lists or their colours
    // show up at the next refresh.
    listRow_->setOptions(listOptions());
    listRow_->setFallback(services_.arch.defaultCaptureListOption());
    listRow_->setSelectedListId(selectedListId_);
    tintWidget(doneButton_, QPalette::ButtonText, gold);
    refreshing_ = false;
}

}  // namespace mirn
