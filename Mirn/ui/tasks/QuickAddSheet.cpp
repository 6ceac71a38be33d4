/*
 * Builds the panel for typing a new task and keeps its controls in step with what the text is read
 * to mean. A title change waits out a short delay, is parsed, and after a second delay is
 * accepted, which may rewrite the title, open the date panel and ask a fallback classifier for
 * fields still open. A generation counter ties these delayed steps to the text they began with.
 * Choices made by hand are kept apart from parsed values and win over them, both on screen and in
 * add(). Handlers change members and then call refresh(), the one place that writes the state into
 * the widgets.
 */
#include "ui/tasks/QuickAddSheet.h"

#include "calendar/CalendarManager.h"
#include "model/MirnPreferencesManager.h"
#include "platform/DefaultsStore.h"
#include "state/MirnArch.h"
#include "ui/kit/BlockModifiers.h"
#include "ui/kit/DurationField.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Tokens.h"
#include "ui/tasks/ActiveFieldEditor.h"
#include "ui/tasks/GrowingTextField.h"
#include "ui/tasks/ListSelectorRow.h"
#include "ui/tasks/QuickAddReveal.h"
#include "ui/tasks/TasksQuickAddLine.h"

#include <QDateTimeEdit>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace mirn {

namespace {

constexpr int kFailureFadeMs = 200;

// The two grey bars that stand in for the length while the first reading is under way.
class QuickAddSheetPlaceholderBars final : public QWidget {
public:
    // The width is the first bar, the gap and the second bar: 44 + 8 + 38 = 90, which is why the
    // second bar is drawn from x = 52.
    explicit QuickAddSheetPlaceholderBars(QWidget* parent) : QWidget(parent) { setFixedSize(44 + 8 + 38, 22); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(128, 128, 128, 26));
        painter.drawRoundedRect(QRectF(0, (height() - 13) / 2.0, 44, 13), 4, 4);
        painter.drawRoundedRect(QRectF(52, 0, 38, 22), 11, 11);
    }
};

// Puts a clock time on the given day. The weekday and week fields are dropped so that the date is
// built from year, month and day alone and not from a second, possibly competing, description of
// it. If no date can be formed, the day comes back unchanged.
platform::Date sheetWallClock(const platform::Calendar& calendar, platform::Date day, int hour, int minute)
{
    platform::DateComponents parts = calendar.components(day);
    parts.hour = hour;
    parts.minute = minute;
    parts.second = 0;
    parts.weekday.reset();
    parts.weekOfYear.reset();
    parts.yearForWeekOfYear.reset();
    return calendar.date(parts).value_or(day);
}

// Carries the calendar's wall-clock fields over into Qt's type as they are; seconds are dropped.
// It relies on the calendar filling all five fields, as they are dereferenced unchecked.
QDateTime sheetPickerValue(const platform::Calendar& calendar, platform::Date date)
{
    const platform::DateComponents parts = calendar.components(date);
    return QDateTime(QDate(*parts.year, *parts.month, *parts.day), QTime(*parts.hour, *parts.minute));
}

// The way back from the picker: the fields shown are read in the app's calendar, with seconds set
// to 0. A default Date results if they form no date.
platform::Date sheetPickedDate(const platform::Calendar& calendar, const QDateTime& value)
{
    platform::DateComponents parts;
    parts.year = value.date().year();
    parts.month = value.date().month();
    parts.day = value.date().day();
    parts.hour = value.time().hour();
    parts.minute = value.time().minute();
    parts.second = 0;
    return calendar.date(parts).value_or(platform::Date());
}

}  // namespace

// Creates the widgets, then the connections, then the shimmers, and calls refresh() last because
// it touches all of them. The reading gets a function rather than a calendar value, so it asks for
// the calendar whenever it needs one; services_ must be declared before reading_ for this
// initialiser to work.
QuickAddSheet::QuickAddSheet(Services services, std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent)
    , services_(services)
    , dismiss_(std::move(dismiss))
    , reading_(services_.clock, [&arch = services_.arch] { return arch.calendar(); })
{
    setObjectName(QStringLiteral("quickAddSheet"));
    const platform::Calendar calendar = services_.arch.calendar();
    // A day without a time is held as the start of that day, the same form removeTime() produces.
    selectedDate_ = calendar.startOfDay(services_.clock.now());
    // Loaded once here; add() sets both this copy and the stored value after a successful capture
    // that had the tip showing.
    timeTipSeen_ = services_.defaults.boolean(QString::fromLatin1(TasksQuickAddLine::kTimeTipSeenKey));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* entry = new QWidget(this);
    auto* entryColumn = new QVBoxLayout(entry);
    entryColumn->setContentsMargins(24, 32, 24, 24);
    entryColumn->setSpacing(0);
    titleField_ = new GrowingTextField(3, false, entry);
    titleField_->setObjectName(QStringLiteral("quickAddSheetTitle"));
    titleField_->setFont(MirnFont::sans(20, QFont::Medium));
    titleField_->setPlaceholderText(QStringLiteral("What needs doing?"));
    entryColumn->addWidget(titleField_);

    addNoteButton_ = new QPushButton(QStringLiteral("add a note..."), entry);
    addNoteButton_->setObjectName(QStringLiteral("quickAddSheetAddNote"));
    addNoteButton_->setFlat(true);
    addNoteButton_->setFont(MirnFont::sans(14));
    addNoteButton_->setStyleSheet(QStringLiteral("text-align: left; padding: 0; margin-top: 10px;"));
    entryColumn->addWidget(addNoteButton_, 0, Qt::AlignLeft);
    notesField_ = new GrowingTextField(4, true, entry);
    notesField_->setObjectName(QStringLiteral("quickAddSheetNotes"));
    notesField_->setFont(MirnFont::sans(14));
    notesField_->setPlaceholderText(QStringLiteral("add a note..."));
    notesField_->setTopGap(10);
    notesField_->hide();
    entryColumn->addWidget(notesField_);

    dateButton_ = new QPushButton(entry);
    dateButton_->setObjectName(QStringLiteral("quickAddSheetDate"));
    dateButton_->setFlat(true);
    dateButton_->setFont(MirnFont::sans(14));
    dateButton_->setStyleSheet(QStringLiteral("text-align: left; padding: 0; margin-top: 8px;"));
    entryColumn->addWidget(dateButton_, 0, Qt::AlignLeft);

    datePanel_ = new QWidget(entry);
    datePanel_->setObjectName(QStringLiteral("quickAddSheetDatePanel"));
    auto* panelColumn = new QVBoxLayout(datePanel_);
    panelColumn->setContentsMargins(0, 10, 0, 0);
    panelColumn->setSpacing(6);
    auto* pickerRow = new QHBoxLayout();
    pickerRow->setSpacing(8);
    datePicker_ = new QDateTimeEdit(datePanel_);
    datePicker_->setObjectName(QStringLiteral("quickAddSheetDatePicker"));
    datePicker_->setCalendarPopup(true);
    datePicker_->setMinimumWidth(200);
    pickerRow->addWidget(datePicker_);
    pickerRow->addStretch(1);
    auto* clear = new QPushButton(QStringLiteral("Clear"), datePanel_);
    clear->setObjectName(QStringLiteral("quickAddSheetClearDate"));
    clear->setFlat(true);
    clear->setFont(MirnFont::sans(12));
    pickerRow->addWidget(clear);
    auto* close = new QPushButton(QStringLiteral("\u2715"), datePanel_);
    close->setObjectName(QStringLiteral("quickAddSheetCloseDate"));
    close->setFlat(true);
    close->setFont(MirnFont::sans(15));
    pickerRow->addWidget(close);
    panelColumn->addLayout(pickerRow);
    timeToggle_ = new QPushButton(datePanel_);
    timeToggle_->setObjectName(QStringLiteral("quickAddSheetTimeToggle"));
    timeToggle_->setFlat(true);
    timeToggle_->setFont(MirnFont::sans(11));
    timeToggle_->setStyleSheet(QStringLiteral("text-align: left; padding: 0;"));
    panelColumn->addWidget(timeToggle_, 0, Qt::AlignLeft);
    datePanel_->hide();
    entryColumn->addWidget(datePanel_);

    timeTip_ = new QLabel(QStringLiteral("A tip: \"by 3pm\" means finish before then. \"at 3pm\" means around that time."), entry);
    timeTip_->setObjectName(QStringLiteral("quickAddSheetTimeTip"));
    {
        QFont italic = MirnFont::sans(11);
        italic.setItalic(true);
        timeTip_->setFont(italic);
    }
    timeTip_->setContentsMargins(0, 10, 0, 0);
    entryColumn->addWidget(timeTip_);
    column->addWidget(entry);

    auto* divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("quickAddSheetDivider"));
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    column->addWidget(divider);

    failureLabel_ = new QLabel(this);
    failureLabel_->setObjectName(QStringLiteral("quickAddSheetFailure"));
    failureLabel_->setFont(MirnFont::sans(12));
    failureLabel_->setContentsMargins(20, 10, 20, 0);
    column->addWidget(failureLabel_);

    auto* bar = new QWidget(this);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(20, 14, 20, 14);
    barRow->setSpacing(10);
    listRow_ = new ListSelectorRow(true, bar);
    barRow->addWidget(listRow_);
    barRow->addStretch(1);
    lengthField_ = new DurationField(30, bar);
    lengthField_->setObjectName(QStringLiteral("quickAddSheetLength"));
    lengthField_->setTextFont(MirnFont::sans(12, QFont::Medium));
    lengthField_->setUnderlined(false);
    barRow->addWidget(lengthField_);
    placeholderBars_ = new QuickAddSheetPlaceholderBars(bar);
    barRow->addWidget(placeholderBars_);
    addButton_ = new QPushButton(QStringLiteral("Add"), bar);
    addButton_->setObjectName(QStringLiteral("quickAddSheetAdd"));
    addButton_->setFont(MirnFont::sans(14, QFont::DemiBold));
    addButton_->setCursor(Qt::PointingHandCursor);
    barRow->addWidget(addButton_);
    column->addWidget(bar);

    connect(titleField_, &GrowingTextField::textChangedTo, this, [this](const QString& text) {
        // Text changes raised while refresh() is writing to the widgets are not the person's
        // typing. title_ has to be stored before titleChanged(), which reads it.
        if (refreshing_)
            return;
        title_ = text;
        titleChanged();
        refresh();
    });
    connect(notesField_, &GrowingTextField::textChangedTo, this, [this](const QString& text) {
        // Notes are passed to the parser together with the title, so changing them goes through
        // the same scheduling.
        notes_ = text;
        scheduleReading();
        refresh();
    });
    connect(addNoteButton_, &QPushButton::clicked, this, &QuickAddSheet::showNotesField);
    connect(dateButton_, &QPushButton::clicked, this, &QuickAddSheet::openDatePanel);
    connect(clear, &QPushButton::clicked, this, &QuickAddSheet::clearDate);
    connect(close, &QPushButton::clicked, this, &QuickAddSheet::closeDatePanel);
    connect(timeToggle_, &QPushButton::clicked, this, [this] {
        if (selectedDateHasTime())
            removeTime();
        else
            addDefaultTime();
    });
    connect(datePicker_, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& value) {
        // refresh() sets the picker's value too; without this check that would count as a date
        // picked by hand and block later parsed dates.
        if (!refreshing_)
            pickDate(sheetPickedDate(services_.arch.calendar(), value));
    });
    connect(listRow_, &ListSelectorRow::listChosen, this, &QuickAddSheet::chooseList);
    connect(lengthField_, &DurationField::committed, this, [this] { setLengthByHand(lengthField_->minutes()); });
    connect(addButton_, &QPushButton::clicked, this, &QuickAddSheet::add);
    // Return and the keypad's Enter are separate keys, so each gets its shortcut. The context lets
    // them work while the focus is in a child such as the notes field.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | key), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (canAdd())
                add();
        });
    }
    // List changes can alter the offered lists, and preferences hold the colour overrides used for
    // them, so both redraw the sheet.
    connect(&services_.calendarManager, &CalendarManager::userListsChanged, this, &QuickAddSheet::refresh);
    connect(&services_.preferences, &MirnPreferencesManager::preferencesChanged, this, &QuickAddSheet::refresh);

    // The reading shimmer runs over the title and the length while a reading is under way; the bars
    // that stand in for a first reading always shimmer while they show.
    const double shimmerStart = FrameClock::shared().now();
    // All three overlays get the same start time. The first two begin inactive; refresh() switches
    // them as readings come and go.
    titleShimmer_ = new NLPShimmerOverlay(titleField_, false, shimmerStart);
    lengthShimmer_ = new NLPShimmerOverlay(lengthField_, false, shimmerStart);
    barsShimmer_ = new NLPShimmerOverlay(placeholderBars_, !MirnMotion::reduceMotion(), shimmerStart);

    setFixedWidth(kPanelWidth);
    refresh();
    // The caret starts in the title.
    QTimer::singleShot(0, titleField_, [field = titleField_] { field->setFocus(Qt::OtherFocusReason); });
}

QuickAddSheet::~QuickAddSheet()
{
    // A delayed read still waiting would otherwise run for a sheet that is being destroyed.
    if (nlpWorkItem_)
        services_.clock.cancel(*nlpWorkItem_);
}

// ---- Derived values

std::vector<ReminderListOption> QuickAddSheet::writableLists() const
{
    // Built afresh on each call from the current lists and colour overrides, so the result is a
    // snapshot rather than something to hold on to.
    return MirnArch::writableListOptions(MirnArch::reminderListOptions(services_.calendarManager.userLists(),
                                                                       services_.preferences.preferences().listColorOverrides));
}

std::vector<ListToken::Candidate> QuickAddSheet::listCandidates() const
{
    std::vector<ListToken::Candidate> candidates;
    for (const ReminderListOption& option : writableLists())
        candidates.push_back({option.id, option.title});
    return candidates;
}

// A title of spaces alone does not count. No finished reading is needed: add() parses the text
// itself.
bool QuickAddSheet::canAdd() const
{
    return !title_.trimmed().isEmpty();
}

// A date set or cleared by hand comes first, then the remembered explicit date, then the latest
// reading. Cleared returns none straight away, so a date in the text cannot come back through the
// later steps.
std::optional<platform::Date> QuickAddSheet::effectiveDueDate() const
{
    switch (dateOverride_.kind) {
    case QuickAddDateOverride::Kind::set:
        return dateOverride_.date;
    case QuickAddDateOverride::Kind::cleared:
        return std::nullopt;
    case QuickAddDateOverride::Kind::unchanged:
        break;
    }
    if (stickyExplicitDate_)
        return stickyExplicitDate_;
    return parseResult_ ? parseResult_->resolvedDueDate : std::nullopt;
}

bool QuickAddSheet::selectedDateHasTime() const
{
    return QuickAddStickyResolver::hasClockTime(selectedDate_, services_.arch.calendar());
}

// Shown for a time given without "by" or "at" wording as the parser classifies it, until the tip
// has been marked as seen.
bool QuickAddSheet::showTimeTip() const
{
    return parseResult_ && parseResult_->resolvedDuePhrasing == DuePhrasing::bare && !timeTipSeen_;
}

// Hand-set length, then remembered explicit length, then an estimate from the reading, then 30.
// With 45 set by hand and 20 remembered, the result is 45. Presence decides, not the value, so a
// stored 0 would count too.
int QuickAddSheet::effectiveMinutes() const
{
    if (durationOverride_)
        return *durationOverride_;
    if (stickyExplicitMinutes_)
        return *stickyExplicitMinutes_;
    if (parseResult_)
        return services_.arch.estimateDuration(*parseResult_);
    return 30;
}

QString QuickAddSheet::dateLabel() const
{
    const std::optional<platform::Date> due = effectiveDueDate();
    if (!due)
        return QStringLiteral("add a date...");
    const platform::Calendar calendar = services_.arch.calendar();
    const QDateTime shown = sheetPickerValue(calendar, *due);
    const QLocale locale;
    QString text = locale.toString(shown.date(), QStringLiteral("MMM d, yyyy"));
    // The time is added only when the date has one, so an all-day date does not show a made-up
    // midnight.
    if (QuickAddStickyResolver::hasClockTime(due, calendar))
        text += QStringLiteral(", ") + locale.toString(shown.time(), QLocale::ShortFormat);
    return text;
}

// ---- Title, list and the reading cycle

void QuickAddSheet::titleChanged()
{
    // Any change to the title takes away the notice of a failed add. The typed list is
    // synchronised first because scheduleReading() can return early on several paths.
    failureNotice_.reset();
    syncTypedList();
    scheduleReading();
}

// Adopts a list named in the title once. The remembered id keeps further typing from undoing a
// menu choice: if the title names Work and the person then picks Home, Home stays while Work is
// still in the text, and naming a different list switches again. An empty title forgets the
// remembered id but keeps the selected list.
void QuickAddSheet::syncTypedList()
{
    const std::optional<ListToken::Match> typed = QuickAddReading::namedList(title_, listCandidates());
    if (title_.trimmed().isEmpty()) {
        stickyTypedListId_.reset();
        return;
    }
    if (!typed || (stickyTypedListId_ && *stickyTypedListId_ == typed->listId))
        return;
    selectedListId_ = typed->listId;
    stickyTypedListId_ = typed->listId;
}

// Restarts the wait on each change, so a burst of typing leads to one reading after the last key.
void QuickAddSheet::scheduleReading()
{
    // The sheet's own title rewrite arrives here as a text change. Going on would drop the
    // fallback just asked for and read the cleaned text as if it had been typed.
    if (isApplyingCleanTitle_)
        return;
    if (nlpWorkItem_) {
        services_.clock.cancel(*nlpWorkItem_);
        nlpWorkItem_.reset();
    }
    isProcessingNLP_ = false;
    reading_.dropFallback();
    const QString trimmed = title_.trimmed();
    // An emptied title starts over: parsed and remembered values go, and so do the date and length
    // set by hand. The selected list and the notes stay.
    if (trimmed.isEmpty()) {
        parseResult_.reset();
        rawTitleForParsing_.clear();
        stickyExplicitMinutes_.reset();
        stickyExplicitDate_.reset();
        stickyTypedListId_.reset();
        dateOverride_ = QuickAddDateOverride::unchanged();
        durationOverride_.reset();
        return;
    }
    // The words naming the list are taken out before parsing. If nothing else was typed, there is
    // nothing to read yet.
    const std::optional<ListToken::Match> named = QuickAddReading::namedList(trimmed, listCandidates());
    const QString text = named ? named->text : trimmed;
    if (text.isEmpty())
        return;
    // The accepted reading already covers this text, so it is not parsed again. If the title still
    // holds a list name around the clean text, the call rewrites it; if it equals the clean title,
    // as when only the notes changed, nothing happens.
    if (parseResult_ && parseResult_->cleanTitle == text) {
        applyCleanTitle(parseResult_->cleanTitle, trimmed, true, nlpGeneration_);
        return;
    }
    // The stored raw line belongs to an earlier text, and add() would otherwise capture that one.
    rawTitleForParsing_.clear();
    // Raising the counter makes results still on their way for older text fail their generation
    // check.
    const int generation = ++nlpGeneration_;
    nlpWorkItem_ = services_.clock.scheduleAfter(kReadDelaySeconds, this, [this, text, trimmed, generation] {
        // The timer has fired, so its handle is dropped before reading; a later cancel must not be
        // aimed at it.
        nlpWorkItem_.reset();
        runReading(text, trimmed, generation);
    });
}

// Parses at once but holds the result back for the accept delay, during which isProcessingNLP_
// keeps the shimmer or placeholder bars showing. The second timer's handle is not kept;
// acceptReading() sorts out stale results by generation instead.
void QuickAddSheet::runReading(const QString& text, const QString& rawText, int generation)
{
    isProcessingNLP_ = true;
    const std::optional<QString> notes = notes_.isEmpty() ? std::nullopt : std::optional<QString>(notes_);
    const TaskParseResult result = reading_.read(text, notes).result;
    services_.clock.scheduleAfter(kAcceptDelaySeconds, this, [this, result, text, rawText, generation] {
        acceptReading(result, text, rawText, generation);
    });
    refresh();
}

// Takes over a parse that still belongs to the current text: first the length, then the date, then
// the fallback request and the title rewrite.
void QuickAddSheet::acceptReading(const TaskParseResult& result, const QString& text, const QString& rawText, int generation)
{
    if (generation != nlpGeneration_)
        return;
    // A length set by hand leaves no room for a remembered one. Otherwise a length stated in the
    // text is remembered as the middle of its range, rounded down: 30 to 60 gives 45, 20 to 25
    // gives 22. A reading without a stated length leaves the remembered value, so it survives the
    // title rewrite.
    if (durationOverride_)
        stickyExplicitMinutes_.reset();
    else if (result.durationSource == DurationSource::explicit_)
        stickyExplicitMinutes_ = (result.estimatedDurationRange.lowerBound + result.estimatedDurationRange.upperBound) / 2;
    parseResult_ = result;
    isProcessingNLP_ = false;

    // Kept from before the decision so that a newly stated date can be told from one already
    // remembered.
    const std::optional<platform::Date> stickyBefore = stickyExplicitDate_;
    const QuickAddStickyResolver::DateDecision decision = QuickAddStickyResolver::decideDate(result, stickyExplicitDate_);
    stickyExplicitDate_ = decision.nextStickyDate;
    if (dateOverride_.kind == QuickAddDateOverride::Kind::unchanged && decision.effectiveDate) {
        // With the panel open, the picker moves only for a new remembered date, so rereading the
        // same text does not disturb it. With the panel closed, any effective date fills the
        // picker and opens it.
        if (showDatePicker_) {
            if (decision.nextStickyDate && decision.nextStickyDate != stickyBefore)
                selectedDate_ = *decision.effectiveDate;
        } else {
            selectedDate_ = *decision.effectiveDate;
            showDatePicker_ = true;
        }
    }
    startFallbackReading(result, text, generation);
    applyCleanTitle(result.cleanTitle, rawText, true, generation);
    refresh();
}

// Replaces the title with its cleaned form. It does nothing for stale generations, an empty clean
// title, or a title that already matches, so the caret and focus are not disturbed without need.
void QuickAddSheet::applyCleanTitle(const std::optional<QString>& cleanTitle, const QString& rawText, bool force, int generation)
{
    if (generation != nlpGeneration_ || !cleanTitle || cleanTitle->isEmpty() || title_.trimmed() == *cleanTitle)
        return;
    // The line as typed is kept because it still has the words the cleaning removed, such as a day
    // or a length; add() parses that line rather than the shortened one.
    if (force || rawTitleForParsing_.isEmpty())
        rawTitleForParsing_ = rawText;
    // Must be set before setText(), whose change signal leads into scheduleReading(). It is
    // cleared on the next pass of the event loop, after that signal has been handled.
    isApplyingCleanTitle_ = true;
    // The rewrite runs the title change (notice cleared, typed list synchronised) but reads nothing.
    titleField_->setText(*cleanTitle);
    titleField_->setFocus(Qt::OtherFocusReason);
    QTimer::singleShot(0, this, [this] {
        isApplyingCleanTitle_ = false;
        moveCaretToEndIfAllSelected(title_);
    });
}

// Asks the classifier only if the setting is on, it is available and at least one field is still
// undecided. A length, day, time or list that the text or the person has settled does not count as
// open.
void QuickAddSheet::startFallbackReading(const TaskParseResult& result, const QString& text, int generation)
{
    if (!services_.defaults.boolean(QString::fromLatin1(TasksQuickAddLine::kFallbackEnabledKey)))
        return;
    // A classifier given with the services takes precedence over the app's own.
    BackgroundTaskClassifier& classifier = services_.classifier ? *services_.classifier : services_.arch.foundationClassifier();
    if (!classifier.isAvailable())
        return;
    const platform::Calendar calendar = services_.arch.calendar();
    const bool unchangedDate = dateOverride_.kind == QuickAddDateOverride::Kind::unchanged;
    const bool lengthOpen = !durationOverride_ && !stickyExplicitMinutes_ && result.durationSource != DurationSource::explicit_;
    const bool dayOpen = unchangedDate && !stickyExplicitDate_ && result.dueDateSource != DateSource::regex;
    // A day may be settled while its time is not: a date with neither a phrasing nor a clock time
    // leaves the time open even when dayOpen is false.
    const bool timeOpen = unchangedDate && !result.resolvedDuePhrasing
        && !QuickAddStickyResolver::hasClockTime(result.resolvedDueDate, calendar);
    const bool listOpen = !selectedListId_;
    if (!lengthOpen && !dayOpen && !timeOpen && !listOpen)
        return;
    const platform::Date now = services_.clock.now();
    const std::vector<ListToken::Candidate> candidates = listCandidates();
    // The answer may come after the sheet is gone, so the callback checks a guarded pointer. The
    // text, time and candidates are copied so that the answer is judged against what was asked,
    // not against later values.
    QPointer<QuickAddSheet> self(this);
    QuickAddReading::askFallback(classifier, text, now, candidates, [self, text, now, candidates, generation](const FallbackParseDraft& answer) {
        if (!self || generation != self->nlpGeneration_ || !self->parseResult_)
            return;
        self->applyFallbackAnswer(answer, text, now, candidates);
    });
}

// Fills gaps from the fallback's answer. The open fields are worked out again here because the
// person may have set a length, date or list while the answer was under way.
void QuickAddSheet::applyFallbackAnswer(const FallbackParseDraft& answer, const QString& text, platform::Date now,
                                        const std::vector<ListToken::Candidate>& candidates)
{
    QuickAddStickyResolver::FallbackOpenFields open;
    open.length = !durationOverride_ && !stickyExplicitMinutes_;
    open.date = dateOverride_.kind == QuickAddDateOverride::Kind::unchanged;
    open.list = !selectedListId_;
    open.stickyDate = stickyExplicitDate_;
    if (!reading_.takeFallback(answer, text, now, open, candidates))
        return;
    parseResult_ = reading_.reading();
    // The list was passed as open only if none was selected, so this is meant for a sheet without
    // a choice. The fill is dereferenced only after takeFallback() has returned true.
    if (const std::optional<QString>& listId = reading_.fallbackFill()->listId)
        selectedListId_ = listId;
    // An open picker is left as it is; a closed one opens with the date that was filled in.
    if (dateOverride_.kind == QuickAddDateOverride::Kind::unchanged && parseResult_->resolvedDueDate && !showDatePicker_) {
        selectedDate_ = *parseResult_->resolvedDueDate;
        showDatePicker_ = true;
    }
    refresh();
}

// ---- Controls

void QuickAddSheet::chooseList(const QString& listID)
{
    selectedListId_ = listID;
    refresh();
}

// Records a hand-set length and forgets the one from the text. While the override stands,
// acceptReading() does not remember a new one either.
void QuickAddSheet::setLengthByHand(int minutes)
{
    durationOverride_ = minutes;
    stickyExplicitMinutes_.reset();
    refresh();
}

// Opening the panel without a due date sets today as a date chosen by hand, so the task is due
// today even if the person changes nothing. An existing due date is left alone.
void QuickAddSheet::openDatePanel()
{
    if (!effectiveDueDate()) {
        selectedDate_ = services_.arch.calendar().startOfDay(services_.clock.now());
        dateOverride_ = QuickAddDateOverride::setTo(selectedDate_);
    }
    showDatePicker_ = true;
    refresh();
}

// Folds the panel away and keeps the date, which the date button then shows; clearDate() is the
// way to remove it.
void QuickAddSheet::closeDatePanel()
{
    showDatePicker_ = false;
    refresh();
}

// Every hand-made date change from the picker or the time toggle comes through here, so the
// picker's value and the override stay equal.
void QuickAddSheet::pickDate(platform::Date date)
{
    selectedDate_ = date;
    dateOverride_ = QuickAddDateOverride::setTo(date);
    refresh();
}

void QuickAddSheet::removeTime()
{
    pickDate(services_.arch.calendar().startOfDay(selectedDate_));
}

// Gives the selected day 17:00 as its first time, which the picker can then change.
void QuickAddSheet::addDefaultTime()
{
    pickDate(sheetWallClock(services_.arch.calendar(), selectedDate_, 17, 0));
}

// Cleared is a choice of its own, not a return to unchanged: dates in later readings stay ignored
// until a date is picked, the panel is opened again or the title is emptied.
void QuickAddSheet::clearDate()
{
    dateOverride_ = QuickAddDateOverride::cleared();
    stickyExplicitDate_.reset();
    showDatePicker_ = false;
    refresh();
}

void QuickAddSheet::showNotesField()
{
    showNotes_ = true;
    // Refreshing first makes the notes field visible before it is given the focus.
    refresh();
    notesField_->setFocus(Qt::OtherFocusReason);
}

// ---- Adding

void QuickAddSheet::add()
{
    const QString trimmed = title_.trimmed();
    if (trimmed.isEmpty())
        return;
    // Stops the waiting read, and the counter below invalidates a parse or fallback answer already
    // under way, so neither can change the sheet during or after the capture.
    if (nlpWorkItem_) {
        services_.clock.cancel(*nlpWorkItem_);
        nlpWorkItem_.reset();
    }
    ++nlpGeneration_;

    QString text = trimmed;
    // A list still named in the title was typed after the last rewrite, or before any reading
    // finished, so it decides the list. The older raw line and reading are dropped, and the
    // current text without the list name is captured.
    if (const std::optional<ListToken::Match> named = QuickAddReading::namedList(trimmed, listCandidates())) {
        selectedListId_ = named->listId;
        text = named->text;
        rawTitleForParsing_.clear();
        parseResult_.reset();
    }
    // After a rewrite the field holds the shortened title, so the capture goes back to the typed
    // line. If a line with a day and a length was shortened to its first words, parsing the field
    // alone would lose both.
    if (!rawTitleForParsing_.isEmpty()) {
        // The line as typed still holds the list token that chose the list; it is no part of the title.
        const std::optional<ListToken::Match> rawNamed = QuickAddReading::namedList(rawTitleForParsing_, listCandidates());
        text = rawNamed && !rawNamed->text.isEmpty() ? rawNamed->text : rawTitleForParsing_;
    }
    const platform::Calendar calendar = services_.arch.calendar();
    const std::optional<QString> notes = notes_.isEmpty() ? std::nullopt : std::optional<QString>(notes_);
    TaskParseResult result = reading_.forCapture(text, notes, selectedListId_);
    // The same order as effectiveMinutes(). The range collapses to the single value, 45 becoming
    // 45 to 45, and is marked explicit so that it counts as stated rather than estimated.
    if (const std::optional<int> minutes = durationOverride_ ? durationOverride_ : stickyExplicitMinutes_) {
        result.estimatedDurationRange = {*minutes, *minutes};
        result.durationSource = DurationSource::explicit_;
    }
    // Lays the date choice over the fresh parse, as effectiveDueDate() does for the label: set
    // replaces it, cleared removes it, and unchanged lets a remembered date stand in.
    switch (dateOverride_.kind) {
    case QuickAddDateOverride::Kind::set:
        result.resolvedDueDate = dateOverride_.date;
        result.dueDateSource = DateSource::userOverride;
        // A clock time picked by hand is kept: the capture keeps a time only with a phrasing.
        if (!result.resolvedDuePhrasing && QuickAddStickyResolver::hasClockTime(dateOverride_.date, calendar))
            result.resolvedDuePhrasing = DuePhrasing::bare;
        break;
    case QuickAddDateOverride::Kind::cleared:
        result.resolvedDueDate.reset();
        result.dueDateSource = DateSource::none;
        // The day pin goes as well, so that no trace of a day in the text remains on a task whose
        // date was cleared.
        result.dueDayPinned = false;
        break;
    case QuickAddDateOverride::Kind::unchanged:
        if (stickyExplicitDate_) {
            result.resolvedDueDate = stickyExplicitDate_;
            result.dueDateSource = DateSource::regex;
        }
        break;
    }
    // Stored before the capture, so the destination is remembered even if the capture then fails.
    if (selectedListId_)
        services_.arch.setLastCaptureDestination(selectedListId_);
    if (services_.arch.captureTask(result)) {
        // Evaluated after the capture, so the tip counts as seen once a task was really added with
        // it showing, not merely because it appeared.
        if (showTimeTip()) {
            services_.defaults.setBool(QString::fromLatin1(TasksQuickAddLine::kTimeTipSeenKey), true);
            timeTipSeen_ = true;
        }
        reading_.dropFallback();
        // The last step on success; the method returns straight after, so no member is touched
        // once the owner has been told to close the sheet.
        if (dismiss_)
            dismiss_();
        return;
    }
    // On failure the sheet stays open with its text, and the wording depends on whether access to
    // reminders is granted.
    failureNotice_ = services_.calendarManager.isRemindersAuthorized() ? QStringLiteral("Could not add that. Try again.")
                                                                        : QStringLiteral("Could not add that. Reminders access is off.");
    refresh();
}

// ---- Drawing the state

void QuickAddSheet::refresh()
{
    // Setting widget values can raise signals that lead back here. A nested call is dropped, not
    // queued, and the title and picker handlers check the same flag, so members should be changed
    // before refresh() is called.
    if (refreshing_)
        return;
    refreshing_ = true;
    const platform::Calendar calendar = services_.arch.calendar();
    const QColor muted = MirnPalette::inkMuted.in(this);
    const QColor secondary = MirnPalette::inkSecondary.in(this);
    const QColor gold = MirnPalette::gold.in(this);

    tintWidget(titleField_, QPalette::Text, MirnPalette::ink.in(this));
    tintWidget(titleField_, QPalette::Base, Qt::transparent);
    tintWidget(notesField_, QPalette::Text, secondary);
    tintWidget(notesField_, QPalette::Base, Qt::transparent);
    tintWidget(notesField_, QPalette::PlaceholderText, muted);
    tintWidget(titleField_, QPalette::PlaceholderText, muted);
    addNoteButton_->setVisible(!showNotes_);
    notesField_->setVisible(showNotes_);
    tintWidget(addNoteButton_, QPalette::ButtonText, muted);

    // The date button and the date panel take turns: the button shows while the panel is closed.
    // revealWidget() ignores repeated calls with the same value, so calling it on each refresh
    // starts no new fade.
    revealWidget(dateButton_, !showDatePicker_, MirnMotion::gentleMs);
    dateButton_->setText(dateLabel());
    tintWidget(dateButton_, QPalette::ButtonText, muted);
    revealWidget(datePanel_, showDatePicker_, MirnMotion::gentleMs, RevealEdge::bottom);
    // The format follows the selected date, so the time section appears in the picker only when
    // there is a time to edit.
    datePicker_->setDisplayFormat(selectedDateHasTime() ? QStringLiteral("MMM d, yyyy  h:mm AP") : QStringLiteral("MMM d, yyyy"));
    datePicker_->setDateTime(sheetPickerValue(calendar, selectedDate_));
    timeToggle_->setText(selectedDateHasTime() ? QStringLiteral("remove the time") : QStringLiteral("add a time"));
    for (QPushButton* button : datePanel_->findChildren<QPushButton*>())
        tintWidget(button, QPalette::ButtonText, muted);

    revealWidget(timeTip_, showTimeTip(), MirnMotion::gentleMs);
    tintWidget(timeTip_, QPalette::WindowText, muted);
    // The divider is a local of the constructor, so it is found again by its object name.
    if (auto* divider = findChild<QFrame*>(QStringLiteral("quickAddSheetDivider")))
        tintWidget(divider, QPalette::Window, MirnPalette::divider.in(this));
    revealWidget(failureLabel_, failureNotice_.has_value(), kFailureFadeMs);
    // The text is left as it was when the notice goes, so the label does not turn blank while it
    // fades out.
    if (failureNotice_)
        failureLabel_->setText(*failureNotice_);
    tintWidget(failureLabel_, QPalette::WindowText, secondary);

    // The row compares each value with the one it holds, so unchanged values cost no menu rebuild.
    listRow_->setOptions(writableLists());
    listRow_->setFallback(services_.arch.defaultCaptureListOption());
    listRow_->setSelectedListId(selectedListId_);
    lengthField_->setVisible(parseResult_.has_value());
    // A length being typed is not overwritten by a reading that arrives in the meantime.
    if (parseResult_ && !lengthField_->isEditing())
        lengthField_->setMinutes(effectiveMinutes());
    lengthField_->setTone(durationOverride_ ? MirnPalette::gold : MirnPalette::inkMuted);
    // The bars stand in until a first reading is accepted; during later ones the length field
    // stays visible and carries the shimmer instead.
    placeholderBars_->setVisible(!parseResult_ && isProcessingNLP_);
    revealWidget(addButton_, canAdd(), MirnMotion::gentleMs);
    // A moving band is motion: under reduce motion the reading shows by the bars and the length alone.
    const bool shimmers = !MirnMotion::reduceMotion();
    titleShimmer_->setActive(shimmers && isProcessingNLP_ && !title_.isEmpty());
    lengthShimmer_->setActive(shimmers && isProcessingNLP_);
    barsShimmer_->setActive(shimmers);
    // The colours are written into the style sheet as fixed names, so they have to be set again
    // whenever the palette changes.
    addButton_->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 15px; padding: 8px 18px; }")
                                  .arg(MirnPalette::inkFixed.in(this).name(), gold.name()));
    refreshing_ = false;
}

// Looks the colours up again after a palette change, since the tints were set on the children as
// plain values.
void QuickAddSheet::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

}  // namespace mirn
