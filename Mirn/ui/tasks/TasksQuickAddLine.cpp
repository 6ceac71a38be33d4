/*
 * Turns a typed line into one or more captured tasks and shows, while typing goes on, what was
 * understood. An accepted change of text saves the draft, applies a list named in it and schedules
 * a reading. That reading runs after one delay, is accepted after a second if nothing newer has
 * replaced it, and may then be completed by a fallback classifier. A generation counter, raised by
 * new readings, submitting and clearing, discards results that arrive too late. The small child
 * widgets paint the marks and the read-back sentence from shared state, and refreshChrome derives
 * the rest of the look, so it must follow a change of that state.
 */
#include "ui/tasks/TasksQuickAddLine.h"

#include "calendar/CalendarManager.h"
#include "model/MirnPreferencesManager.h"
#include "platform/DefaultsStore.h"
#include "reading/FastParser.h"
#include "reading/QuickAddReadBack.h"
#include "state/MirnArch.h"
#include "ui/tasks/ActiveFieldEditor.h"
#include "ui/kit/FrameSchedule.h"
#include "ui/kit/KeyHandlers.h"
#include "ui/kit/Motion.h"
#include "ui/kit/PanelPresenter.h"
#include "ui/kit/Tokens.h"
#include "ui/tasks/ListSelectorRow.h"
#include "ui/tasks/QuickAddReveal.h"
#include "ui/tour/TourController.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace mirn {

namespace {

constexpr int kQuickAddLineFontSize = 13;
constexpr int kQuickAddLineRowHeight = 40;
// The notice rows arrive and leave with the line's short spring; the tip fades with the reading row.
constexpr int kQuickAddLineNoticeMs = 280;
constexpr int kQuickAddLineTipMs = 200;

// Gives the file one meaning of an empty line: text that is only white space shows no submit
// arrow, starts no reading and is not submitted.
QString quickAddLineTrimmed(const QString& text)
{
    return text.trimmed();
}

QFont quickAddLineFieldFont()
{
    return MirnFont::sans(kQuickAddLineFontSize);
}

// Changes one role in a copy of the label's palette, so its other colours stay as they were.
void quickAddLineTint(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// The line's field; it lends out where it draws its caret, so the underlines follow a scrolled text.
class TasksQuickAddLineField final : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    // QLineEdit keeps cursorRect protected, so this subclass is what lets underlineSpan ask for
    // the caret's place.
    QRect caretBox() const { return cursorRect(); }
};

// The submit arrow: it grows to 1.12 under the pointer (ease-out 0.12 s), draws at 0.55 while pressed,
// and comes and goes scaling from 0.85 with a fade (the fade alone under reduce motion). Its motion
// values tick only while they move.
class TasksQuickAddSubmitButton final : public QToolButton {
public:
    // Both values start at 1.0, which is the resting look: full size and full opacity. The button
    // owns them as their parent.
    explicit TasksQuickAddSubmitButton(QWidget* parent)
        : QToolButton(parent), hover_(new MotionValue(1.0, this)), presence_(new MotionValue(1.0, this))
    {
        setAttribute(Qt::WA_Hover);
        connect(hover_, &MotionValue::valueChanged, this, qOverload<>(&QWidget::update));
        connect(presence_, &MotionValue::valueChanged, this, qOverload<>(&QWidget::update));
        // The end of a fade-out hides the button, but the end of a fade-in must not. Testing
        // wanted_ here also covers a fade-out that was turned round halfway, which then finishes
        // with the button wanted.
        connect(presence_, &MotionValue::finished, this, [this] {
            if (!wanted_)
                hide();
        });
    }

    // The two motions multiply. At rest the scale is 1.0; fully hovered it is 1.12; fully hovered
    // with presence at 0 it is 1.12 times 0.85, or 0.952. Under reduce motion the scale stays 1.0
    // and paintEvent's opacity alone shows the change.
    double drawnScale() const
    {
        return MirnMotion::reduceMotion() ? 1.0 : hover_->value() * (0.85 + 0.15 * presence_->value());
    }

    // Shows or hides the button; the first call and switched-off animations land at once.
    void setPresent(bool present, bool animate)
    {
        // wanted_ starts as true, so without decided_ a first call with true would stop here and
        // never settle the starting state.
        if (decided_ && present == wanted_)
            return;
        wanted_ = present;
        if (!decided_ || !animate) {
            decided_ = true;
            presence_->setValue(present ? 1.0 : 0.0);
            setVisible(present);
            return;
        }
        // A button still fading out is not hidden yet, so it turns round from its present value
        // instead of jumping back to 0. isHidden tells of an explicit hide, so this also holds
        // while a parent is off screen.
        if (present) {
            if (isHidden())
                presence_->setValue(0.0);
            show();
        }
        presence_->animateTo(present ? 1.0 : 0.0, Animation::timed(TimedCurve::Ease::easeOut, 0.22));
    }

protected:
    void enterEvent(QEnterEvent* event) override
    {
        QToolButton::enterEvent(event);
        // Under reduce motion the arrow keeps its size; it still fades in and out.
        hover_->animateTo(MirnMotion::reduceMotion() ? 1.0 : 1.12, MirnMotion::quick());
    }
    void leaveEvent(QEvent* event) override
    {
        QToolButton::leaveEvent(event);
        hover_->animateTo(1.0, MirnMotion::quick());
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // Press and fade combine by multiplication: pressed halfway through a fade, the arrow is
        // drawn at 0.5 times 0.55, or 0.275.
        painter.setOpacity(presence_->value() * (isDown() ? 0.55 : 1.0));
        const QPointF centre = QRectF(rect()).center();
        // Scaling works about the painter's origin, so the origin moves to the middle of the
        // button and back again. Without the pair of moves the arrow would drift towards or away
        // from the top left corner as it grows.
        painter.translate(centre);
        painter.scale(drawnScale(), drawnScale());
        painter.translate(-centre);
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    MotionValue* hover_;
    MotionValue* presence_;
    bool wanted_ = true;
    bool decided_ = false;
};

}  // namespace

// ---- The drawn parts

// The field row: its children plus the field's underline, gold and thicker while the field has focus.
class TasksQuickAddLine::FieldRow final : public QWidget {
public:
    FieldRow(TasksQuickAddLine* line, QWidget* parent) : QWidget(parent), line_(line) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The row is created before the field it holds, hence the null check.
        const bool focused = line_->field_ && line_->field_->hasFocus();
        // The line is measured up from the bottom edge. In a row 40 high it covers 38.5 to 40 with
        // focus and 39 to 40 without, so gaining focus thickens it upwards and moves nothing else.
        const double thickness = focused ? 1.5 : 1.0;
        const QColor colour = focused ? MirnPalette::gold.in(line_) : MirnPalette::rule.in(line_);
        painter.fillRect(QRectF(0, height() - thickness, width(), thickness), colour);
    }

private:
    TasksQuickAddLine* line_;
};

// The underlines under the recognised words, over the field; takes no clicks.
class TasksQuickAddLine::MarksLayer final : public QWidget {
public:
    MarksLayer(TasksQuickAddLine* line, QWidget* parent) : QWidget(parent), line_(line)
    {
        // The layer lies over the whole field. Without this attribute it would swallow the clicks
        // meant for placing the caret or selecting text.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const platform::Date now = line_->services_.clock.now();
        // Idle, everything is drawn in its final state: landed, revealed, retracted.
        const platform::Date at = line_->marks_.isAnimating(now) ? now : platform::Date::distantFuture();
        QPainter painter(this);
        const QColor colour = MirnPalette::accent.in(line_);
        const double fieldHeight = line_->field_->height();
        for (const TasksQuickAddLineMarks::RecognitionMark& mark : line_->marks_.marks()) {
            // The place is worked out anew at each paint because the field may have scrolled
            // sideways since the last one. A mark that is out of view gives no span and is
            // skipped.
            const std::optional<std::pair<double, double>> span = line_->underlineSpan(mark.span);
            if (!span)
                continue;
            const TasksQuickAddLineMarks::Appearance look = TasksQuickAddLineMarks::markAppearance(mark, at, line_->reduceMotion_);
            if (look.opacity <= 0.0 || look.widthFraction <= 0.0)
                continue;
            // The underline starts 1 px below the field and is 1.5 px thick, so it ends 2.5 px
            // below it. The layer is made 4 px taller than the field to leave room for that. The
            // width fraction grows the line from its left end.
            painter.fillRect(QRectF(span->first, fieldHeight + 1.0, span->second * look.widthFraction, 1.5),
                             withOpacity(colour, look.opacity));
        }
    }

private:
    TasksQuickAddLine* line_;
};

// The read-back sentence under the field: the current line rising into place, the leaving one fading.
class TasksQuickAddLine::ReadingRow final : public QWidget {
public:
    ReadingRow(TasksQuickAddLine* line, QWidget* parent) : QWidget(parent), line_(line)
    {
        setObjectName(QStringLiteral("quickAddReadingRow"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // Makes room for two lines while an old sentence fades under a new one, and for at least one
    // line otherwise. The extra 8 is the gap above the text, where painting starts. With a line
    // height of 20 the row asks for 28 or 48. Since the answer depends on the marks, the layout
    // must be told through updateGeometry when they change.
    QSize sizeHint() const override
    {
        const int lines = (line_->marks_.reading() ? 1 : 0) + (line_->marks_.leavingReading() ? 1 : 0);
        return {200, std::max(1, lines) * lineHeight() + 8};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const platform::Date now = line_->services_.clock.now();
        const platform::Date at = line_->marks_.isAnimating(now) ? now : platform::Date::distantFuture();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setPen(MirnPalette::inkMuted.in(line_));
        QFont plus = MirnFont::sans(12, QFont::DemiBold);
        painter.setFont(plus);
        painter.drawText(QRect(0, 8, kTextLeft, lineHeight()), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("+"));
        painter.setFont(font());
        const QColor ink = MirnPalette::inkSecondary.in(line_);
        int y = 8;
        if (const auto& current = line_->marks_.reading()) {
            // Progress drives both the fade and the climb. At 0.25 the sentence stands 3 px below
            // its place at a quarter of its opacity, or at 0.1 when it is also dimmed. Under
            // reduce motion it fades in place.
            const double progress = TasksQuickAddLineMarks::revealProgress(*current, at);
            const double opacity = progress * (current->dimmed ? 0.4 : 1.0);
            const double rise = line_->reduceMotion_ ? 0.0 : (1.0 - progress) * 4.0;
            painter.setPen(withOpacity(ink, opacity));
            painter.drawText(QRectF(kTextLeft, y + rise, width() - kTextLeft, lineHeight()), Qt::AlignLeft | Qt::AlignVCenter,
                             current->text);
            // The leaving sentence moves down one line only if a current one was drawn above it;
            // alone, it keeps the first line.
            y += lineHeight();
        }
        if (const auto& leaving = line_->marks_.leavingReading()) {
            const double opacity = TasksQuickAddLineMarks::leaveOpacity(*leaving, at) * (leaving->dimmed ? 0.4 : 1.0);
            if (opacity > 0.0) {
                painter.setPen(withOpacity(ink, opacity));
                painter.drawText(QRectF(kTextLeft, y, width() - kTextLeft, lineHeight()), Qt::AlignLeft | Qt::AlignVCenter,
                                 leaving->text);
            }
        }
    }

private:
    static constexpr int kTextLeft = 24;
    int lineHeight() const { return QFontMetrics(font()).height() + 2; }
    TasksQuickAddLine* line_;
};

// ---- The line

TasksQuickAddLine::TasksQuickAddLine(Services services, QWidget* parent)
    : QWidget(parent)
    , services_(services)
    , reduceMotion_(MirnMotion::reduceMotion())
    , reading_(services_.clock, [&arch = services_.arch] { return arch.calendar(); })
{
    // The reading was handed a function that asks for the calendar at each use, not a copy taken
    // now, so it follows a calendar that changes later. Its initialiser also uses services_, which
    // therefore has to be initialised before it. From here on, widgets are built first, signals
    // are connected next, and the first refreshes come last.
    setObjectName(QStringLiteral("tasksQuickAddLine"));
    platform::DefaultsStore& defaults = services_.defaults;
    quickAddText_ = defaults.string(QString::fromLatin1(kDraftKey)).value_or(QString());
    quickAddListId_ = defaults.string(QString::fromLatin1(MirnArch::kLastCaptureDestinationKey));
    quickTimeTipSeen_ = defaults.boolean(QString::fromLatin1(kTimeTipSeenKey));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(134, 14, 34, 16);
    column->setSpacing(0);

    fieldRow_ = new FieldRow(this, this);
    fieldRow_->setObjectName(QStringLiteral("quickAddFieldRow"));
    fieldRow_->setFixedHeight(kQuickAddLineRowHeight);
    auto* row = new QHBoxLayout(fieldRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* plus = new QLabel(QStringLiteral("+"), fieldRow_);
    plus->setObjectName(QStringLiteral("quickAddPlus"));
    plus->setFont(MirnFont::sans(14, QFont::DemiBold));
    row->addWidget(plus);
    field_ = new TasksQuickAddLineField(fieldRow_);
    field_->setObjectName(QStringLiteral("quickAddField"));
    field_->setFrame(false);
    field_->setFont(quickAddLineFieldFont());
    field_->setPlaceholderText(QStringLiteral("Add a task\u2026 \"Review deck tomorrow at 3pm, high priority\""));
    // The row paints its own underline to show focus, so the ring macOS would draw round the field
    // is turned off.
    field_->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The saved draft goes in before textChanged is connected, so restoring it neither writes it
    // back nor starts a reading. readRestoredDraft catches up on the reading at the first show.
    field_->setText(quickAddText_);
    field_->installEventFilter(this);
    row->addWidget(field_, 1);
    listMenu_ = new ListSelectorRow(false, fieldRow_);
    row->addWidget(listMenu_);
    submitButton_ = new TasksQuickAddSubmitButton(fieldRow_);
    submitButton_->setObjectName(QStringLiteral("quickAddSubmit"));
    submitButton_->setText(QStringLiteral("\u2191"));
    submitButton_->setFont(MirnFont::sans(12, QFont::DemiBold));
    submitButton_->setFixedSize(28, 28);
    submitButton_->setAutoRaise(true);
    submitButton_->setCursor(Qt::PointingHandCursor);
    submitButton_->setToolTip(QStringLiteral("Add task"));
    submitButton_->setAccessibleName(QStringLiteral("Add task"));
    row->addWidget(submitButton_);
    // The layer is a child of the row but not part of its layout, so its geometry has to be set by
    // hand, in refreshChrome and in eventFilter.
    marksLayer_ = new MarksLayer(this, fieldRow_);
    column->addWidget(fieldRow_);
    reportPanelAnchor(fieldRow_, MirnPanelAnchor{QStringLiteral("tourAddLine")});

    hiddenNoticeRow_ = new QWidget(this);
    hiddenNoticeRow_->setObjectName(QStringLiteral("quickAddHiddenNotice"));
    auto* hiddenRow = new QHBoxLayout(hiddenNoticeRow_);
    hiddenRow->setContentsMargins(0, 10, 0, 0);
    hiddenRow->setSpacing(6);
    hiddenNoticeText_ = new QLabel(hiddenNoticeRow_);
    hiddenNoticeText_->setFont(MirnFont::sans(12));
    hiddenRow->addWidget(hiddenNoticeText_);
    auto* turnOn = new QPushButton(QStringLiteral("Turn it on."), hiddenNoticeRow_);
    turnOn->setObjectName(QStringLiteral("quickAddTurnListOn"));
    turnOn->setFlat(true);
    turnOn->setCursor(Qt::PointingHandCursor);
    turnOn->setFont(MirnFont::sans(12, QFont::Medium));
    hiddenRow->addWidget(turnOn);
    hiddenRow->addStretch(1);
    column->addWidget(hiddenNoticeRow_);

    failureLabel_ = new QLabel(this);
    failureLabel_->setObjectName(QStringLiteral("quickAddFailureNotice"));
    failureLabel_->setFont(MirnFont::sans(12));
    failureLabel_->setContentsMargins(0, 10, 0, 0);
    column->addWidget(failureLabel_);

    pastedListLabel_ = new QLabel(this);
    pastedListLabel_->setObjectName(QStringLiteral("quickAddPastedList"));
    pastedListLabel_->setFont(MirnFont::serif(12, QFont::Normal, true));
    pastedListLabel_->setContentsMargins(0, 10, 0, 0);
    column->addWidget(pastedListLabel_);

    readingRow_ = new ReadingRow(this, this);
    readingRow_->setFont(MirnFont::serif(14));
    column->addWidget(readingRow_);

    timeTip_ = new QLabel(QStringLiteral("A tip: \"by 3pm\" means finish before then. \"at 3pm\" means around that time."), this);
    timeTip_->setObjectName(QStringLiteral("quickAddTimeTip"));
    {
        QFont italic = MirnFont::sans(11);
        italic.setItalic(true);
        timeTip_->setFont(italic);
    }
    timeTip_->setContentsMargins(0, 6, 0, 0);
    column->addWidget(timeTip_);

    frames_ = new FrameSchedule(this);
    // A tick during an animation repaints just these two parts; layout, palettes and notices are
    // left to refreshChrome.
    connect(frames_, &FrameSchedule::ticked, this, [this] {
        marksLayer_->update();
        readingRow_->update();
    });

    connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (settingText_)
            return;
        // The old text is kept because the marks are carried from one text to the other.
        // quickAddText_ must already hold the new text when handleTextChange runs, since the token
        // and reading steps take their text from it and not from an argument.
        const QString old = quickAddText_;
        quickAddText_ = text;
        saveDraft(text);
        handleTextChange(old, text);
        refreshChrome();
    });
    connect(field_, &QLineEdit::returnPressed, this, &TasksQuickAddLine::submitLine);
    connect(submitButton_, &QToolButton::clicked, this, &TasksQuickAddLine::submitLine);
    connect(listMenu_, &ListSelectorRow::listChosen, this, &TasksQuickAddLine::chooseList);
    // The notice is looked at again at the click because the row can still be sliding away after
    // its notice has expired.
    connect(turnOn, &QPushButton::clicked, this, [this] {
        if (hiddenCaptureNotice_)
            turnListOn(hiddenCaptureNotice_->listID);
    });
    onEscapeKey(this, [this] {
        if (!field_->hasFocus())
            return false;
        clearLine();
        return true;
    });
    // Answers true only when it has submitted something, that is, with the focus in the field and
    // real text in it.
    onReturnKey(this, [this] {
        if (!field_->hasFocus() || quickAddLineTrimmed(quickAddText_).isEmpty())
            return false;
        submitLine();
        return true;
    });
    connect(&services_.calendarManager, &CalendarManager::userListsChanged, this, &TasksQuickAddLine::refreshLists);
    connect(&services_.preferences, &MirnPreferencesManager::preferencesChanged, this, &TasksQuickAddLine::refreshLists);

    // The menu gets its options before the first refresh draws it. Joining the tour comes last
    // because it can set the text and take the focus at once, which needs the widgets and
    // connections above to be in place.
    refreshLists();
    refreshChrome();
    if (TourController* tour = TourController::shared())
        joinTour(*tour);
}

TasksQuickAddLine::~TasksQuickAddLine()
{
    // Pending work ends with the line: a reading, a notice expiry or a settle never reaches a dead view.
    for (const std::optional<platform::Clock::TimerId>& item : {quickNLPWorkItem_, hiddenCaptureNoticeWorkItem_, addLineFailureNoticeWorkItem_}) {
        if (item)
            services_.clock.cancel(*item);
    }
}

QString TasksQuickAddLine::text() const
{
    return quickAddText_;
}

// Affects the marks and the read-back sentence, and whether new animation frames are started. The
// submit arrow asks MirnMotion itself and does not follow this value.
void TasksQuickAddLine::setReduceMotion(bool reduceMotion)
{
    reduceMotion_ = reduceMotion;
    update();
}

// Built from the current lists and colours at each call with nothing cached, so the menu and the
// matching of typed names work from the same state.
std::vector<ReminderListOption> TasksQuickAddLine::writableLists() const
{
    return MirnArch::writableListOptions(MirnArch::reminderListOptions(services_.calendarManager.userLists(),
                                                                       services_.preferences.preferences().listColorOverrides));
}

// Uses the same options the menu offers, so a name typed in the line cannot pick a list that the
// menu leaves out.
std::vector<ListToken::Candidate> TasksQuickAddLine::listCandidates() const
{
    std::vector<ListToken::Candidate> candidates;
    for (const ReminderListOption& option : writableLists())
        candidates.push_back({option.id, option.title});
    return candidates;
}

void TasksQuickAddLine::refreshLists()
{
    listMenu_->setOptions(writableLists());
    listMenu_->setFallback(services_.arch.defaultCaptureListOption());
    listMenu_->setSelectedListId(quickAddListId_);
}

// The tip belongs to a due time read with bare phrasing. It can return on later lines until a task
// with such a time has been captured, since submitLine marks it as seen at that point and not when
// it is shown.
bool TasksQuickAddLine::showsTimeTip() const
{
    return !quickImportDrafts_ && quickParseResult_ && quickParseResult_->resolvedDuePhrasing == DuePhrasing::bare
        && !quickTimeTipSeen_;
}

// Either one is enough: a length stated in the line without a day counts, and so does a due date
// without a length.
bool TasksQuickAddLine::hasReadDetail() const
{
    return quickParseResult_ && (quickParseResult_->durationSource == DurationSource::explicit_ || quickParseResult_->resolvedDueDate);
}

// Brings the look in line with the fields and may be called as often as needed. Methods that
// change the fields call it once they are done, because the fields do not announce their own
// changes. It also tells the tour where the read words are and whether there are any.
void TasksQuickAddLine::refreshChrome()
{
    const bool hasText = !quickAddLineTrimmed(quickAddText_).isEmpty();
    // The constructor stores exactly this subclass in submitButton_, and the cast relies on that.
    static_cast<TasksQuickAddSubmitButton*>(submitButton_)->setPresent(hasText, MirnMotion::animationsEnabled());
    listMenu_->setSelectedListId(quickAddListId_);

    // The "+", the send arrow and the turn-on link are read like words: the gold ink, not the gold.
    const QColor gold = MirnPalette::textForm(MirnPalette::gold).in(this);
    const QColor secondary = MirnPalette::inkSecondary.in(this);
    QPalette fieldPalette = field_->palette();
    fieldPalette.setColor(QPalette::Text, MirnPalette::ink.in(this));
    fieldPalette.setColor(QPalette::Base, Qt::transparent);
    fieldPalette.setColor(QPalette::PlaceholderText, MirnPalette::inkMuted.in(this));
    field_->setPalette(fieldPalette);
    for (QLabel* label : fieldRow_->findChildren<QLabel*>(QStringLiteral("quickAddPlus")))
        quickAddLineTint(label, gold);
    QPalette submitPalette = submitButton_->palette();
    submitPalette.setColor(QPalette::ButtonText, gold);
    submitButton_->setPalette(submitPalette);

    revealWidget(hiddenNoticeRow_, hiddenCaptureNotice_.has_value(), kQuickAddLineNoticeMs, RevealEdge::top);
    // The words are replaced only while there is a notice. When it expires the row keeps its last
    // text, so it does not go blank while it slides away. The failure and pasted-list rows work in
    // the same way.
    if (hiddenCaptureNotice_) {
        hiddenNoticeText_->setText(QStringLiteral("Added to ") + hiddenCaptureNotice_->listName
                                   + QStringLiteral(", which is off, so Mirn will not plan it."));
        quickAddLineTint(hiddenNoticeText_, secondary);
        if (auto* turnOn = hiddenNoticeRow_->findChild<QPushButton*>(QStringLiteral("quickAddTurnListOn"))) {
            QPalette palette = turnOn->palette();
            palette.setColor(QPalette::ButtonText, gold);
            turnOn->setPalette(palette);
        }
    }
    revealWidget(failureLabel_, addLineFailureNotice_.has_value(), kQuickAddLineNoticeMs, RevealEdge::top);
    if (addLineFailureNotice_)
        failureLabel_->setText(*addLineFailureNotice_);
    quickAddLineTint(failureLabel_, secondary);

    revealWidget(pastedListLabel_, quickImportDrafts_.has_value(), kQuickAddLineNoticeMs, RevealEdge::top);
    if (quickImportDrafts_) {
        const std::size_t count = quickImportDrafts_->size();
        pastedListLabel_->setText(count == 1 ? QStringLiteral("a pasted list: 1 task. press return to add it")
                                             : QStringLiteral("a pasted list: %1 tasks. press return to add them all").arg(count));
        quickAddLineTint(pastedListLabel_, secondary);
    }
    // A sentence that is only fading out still keeps the row shown; hiding the row at once would
    // cut the fade short. A pasted list hides the row in either case.
    const bool readingShown = !quickImportDrafts_ && (marks_.reading() || marks_.leavingReading());
    readingRow_->setVisible(readingShown);
    // The number of sentences can go from one to two without the row being shown or hidden, so the
    // layout has to be asked to read sizeHint again.
    readingRow_->updateGeometry();
    if (readingShown && marks_.reading()) {
        // The tour points at the words the line read (the day and the length, underlined) on the
        // filled line; the sentence under it is still blank while it waits, so it stays out.
        QWidget* top = window();
        QRectF box(fieldRow_->mapTo(top, QPoint(0, 0)), fieldRow_->size());
        std::optional<std::pair<double, double>> read;
        // Joins the visible marks into one stretch from the leftmost start to the rightmost end.
        // Marks at 40 with width 60 and at 120 with width 30 give 40 to 150. With 2 px added on
        // each side, the frame starts at 38 in the field and is 114 wide. If no mark is in view,
        // the frame stays round the whole row.
        for (const TasksQuickAddLineMarks::RecognitionMark& mark : marks_.marks()) {
            if (const auto span = underlineSpan(mark.span))
                read = {std::min(read ? read->first : span->first, span->first),
                        std::max(read ? read->second : 0.0, span->first + span->second)};
        }
        if (read) {
            const qreal left = field_->mapTo(top, QPoint(0, 0)).x() + read->first - 2;
            box = QRectF(left, box.top(), read->second - read->first + 4, box.height());
        }
        // The constructor also comes through here, before the row has a real place on screen. The
        // rectangle is stored once the row is visible, and showEvent refreshes again for that
        // reason.
        if (fieldRow_->isVisible())
            MirnPanelAnchorStore::shared().setRect(box, MirnPanelAnchor{QStringLiteral("tourAddChips")});
    } else {
        MirnPanelAnchorStore::shared().removeRect(MirnPanelAnchor{QStringLiteral("tourAddChips")});
    }
    revealWidget(timeTip_, showsTimeTip(), kQuickAddLineTipMs);
    quickAddLineTint(timeTip_, MirnPalette::inkMuted.in(this));

    // Keeps the layer's origin on the field's, so positions from underlineSpan can be painted
    // unchanged, and adds the 4 px below that the underlines need. eventFilter sets the same
    // geometry and must stay in step with this line.
    marksLayer_->setGeometry(field_->geometry().adjusted(0, 0, 0, 4));
    marksLayer_->raise();
    marksLayer_->update();
    readingRow_->update();
    fieldRow_->update();
    reportChipsResolved(false);
}

// Emits on a change only, unless `always` is set. The constructor refreshes once before the tour
// is connected, so the first show repeats the state for a listener that joined in between.
void TasksQuickAddLine::reportChipsResolved(bool always)
{
    const bool resolved = hasReadDetail();
    if (resolved == lastChipsResolved_ && !always)
        return;
    lastChipsResolved_ = resolved;
    Q_EMIT chipsResolvedChanged(resolved);
}

std::optional<std::pair<double, double>> TasksQuickAddLine::underlineSpan(const QuickAddRecognition::Span& span) const
{
    const QString& text = quickAddText_;
    const qsizetype length = text.size();
    // The span may have been made for a longer text than the field holds now, so it is cut to fit.
    // In a text of 10 characters, a span at 8 with length 5 keeps 2 characters, and a span at 12
    // keeps none and gives no underline.
    const qsizetype start = std::min(span.location, length);
    const qsizetype count = std::min(length - start, span.length);
    if (start < 0 || count <= 0)
        return std::nullopt;
    const QFontMetricsF metrics(field_->font());
    // The text's own origin in the field, taken from where the field draws its caret (this follows
    // a field scrolled sideways).
    const qsizetype caret = field_->cursorPosition();
    // Works back from the caret to where the text begins. With the caret box at 95 and 80 px of
    // text before the caret, the text starts at 20. In a scrolled field this start can be
    // negative, which is what moves the underlines along with the words.
    const double origin = static_cast<const TasksQuickAddLineField*>(field_)->caretBox().left() + 5.0 - metrics.horizontalAdvance(text.left(caret));
    const double x = origin + metrics.horizontalAdvance(text.left(start));
    // The width is the difference between two stretches measured from the start of the text, so
    // spacing between the span and the characters before it is counted as the field draws it.
    const double w = std::max(0.0, origin + metrics.horizontalAdvance(text.left(start + count)) - x);
    // A span that crosses either edge of the field by more than 1 px is left out whole instead of
    // being cut at the edge.
    if (x + w > field_->width() + 1.0 || x < -1.0)
        return std::nullopt;
    return std::make_pair(x, w);
}

// ---- Typing

void TasksQuickAddLine::setText(const QString& text)
{
    // Setting an equal text would send no signal, so nothing would run anyway. For a different
    // text the signal is handled before setText returns: the draft, the marks and the pending
    // reading are then already up to date.
    if (field_->text() == text)
        return;
    field_->setText(text);  // runs the change handling through the field's signal
}

// The steps depend on their order. The marks are moved first, while the old text is still known,
// so the underlines stay with their words until the delayed reading replaces them. The list token
// comes next, and the reading is scheduled last. The tour hears of a text only after it has been
// accepted.
void TasksQuickAddLine::handleTextChange(const QString& oldText, const QString& newText)
{
    // At the tour's add-line stop the line takes nothing but the tour's example line.
    if (tourStop_ == TourStop::addLine && !newText.isEmpty() && newText != QString::fromLatin1(kTourExampleLine)) {
        // This re-enters the method with an empty text, which passes the test above and does the
        // clearing and the signal. The outer call therefore has nothing left to do.
        setText(QString());
        return;
    }
    carryMarksThroughEdit(oldText, newText);
    applyTypedListToken();
    scheduleLiveReading();
    Q_EMIT tourTextChanged(quickAddText_);
}

void TasksQuickAddLine::applyTypedListToken()
{
    const std::optional<ListToken::Match> typed = QuickAddReading::namedList(quickAddText_, listCandidates());
    if (quickAddLineTrimmed(quickAddText_).isEmpty()) {
        quickStickyTypedListId_.reset();
    } else if (typed && (!quickStickyTypedListId_ || typed->listId != *quickStickyTypedListId_)) {
        // A token takes effect when it first appears or when it names another list, not at each
        // keystroke. If the line names list A and the menu is then set to B, typing on leaves B
        // selected, because A is still the remembered token.
        quickAddListId_ = typed->listId;
        quickStickyTypedListId_ = typed->listId;
    }
    // A typed list counts as chosen by hand just like one from the menu, so a fallback answer may
    // not replace it. Deleting the token from a line that still has words does not undo this.
    if (quickStickyTypedListId_)
        quickListChosenByHand_ = true;
}

// Runs at each accepted change and sorts the text into one of three cases: an empty line, which
// clears what was read; a pasted list, which is parsed at once; or ordinary words, which are read
// after a pause. Cancelling the waiting reading first means that only the latest text gets read.
void TasksQuickAddLine::scheduleLiveReading()
{
    if (quickNLPWorkItem_) {
        services_.clock.cancel(*quickNLPWorkItem_);
        quickNLPWorkItem_.reset();
    }
    quickNLPWorking_ = false;
    reading_.dropFallback();
    const QString trimmed = quickAddLineTrimmed(quickAddText_);
    if (trimmed.isEmpty()) {
        quickParseResult_.reset();
        quickStickyTypedListId_.reset();
        quickListChosenByHand_ = false;
        quickImportDrafts_.reset();
        clearRecognition();
        return;
    }
    // The whole line has to parse as a list. The single-task reading is then dropped, so the tip,
    // the sentence and the underlines go away and only the count of pasted tasks is shown.
    if (std::optional<std::vector<QuickAddJSONImport::Draft>> drafts = QuickAddJSONImport::parse(trimmed, services_.arch.calendar())) {
        quickImportDrafts_ = std::move(drafts);
        quickParseResult_.reset();
        clearRecognition();
        return;
    }
    quickImportDrafts_.reset();
    const std::optional<ListToken::Match> named = QuickAddReading::namedList(trimmed, listCandidates());
    const QString remaining = named ? named->text : trimmed;
    if (remaining.isEmpty())
        return;
    // The marks are still made anew, since their positions may have shifted. The generation stays
    // as it is, so a fallback answer under way for these same words remains wanted.
    if (quickParseResult_ && remaining == quickLastParsedPreview_) {
        // Only the list token or white space changed: the held reading still stands.
        refreshRecognition(*quickParseResult_);
        return;
    }
    // The number travels with the reading through both delays and the fallback call. Each of them
    // ends by comparing it with the current one, so a result that has been overtaken is dropped.
    const int generation = ++quickNLPGen_;
    quickNLPWorkItem_ = services_.clock.scheduleAfter(kReadDelaySeconds, this, [this, remaining, generation] {
        quickNLPWorkItem_.reset();
        runLiveReading(remaining, generation);
    });
}

// The text is read at once, but the result is held back for a second delay. Typing that schedules
// another reading in that time raises the generation, and this result is then ignored.
void TasksQuickAddLine::runLiveReading(const QString& text, int generation)
{
    quickNLPWorking_ = true;
    const TaskParseResult result = reading_.read(text, std::nullopt).result;
    // Not cancellable: only the generation decides whether the result is still wanted.
    services_.clock.scheduleAfter(kAcceptDelaySeconds, this,
                                  [this, result, text, generation] { acceptLiveReading(result, text, generation); });
}

void TasksQuickAddLine::acceptLiveReading(const TaskParseResult& result, const QString& text, int generation)
{
    if (generation != quickNLPGen_)
        return;
    quickParseResult_ = result;
    quickNLPWorking_ = false;
    // Stores the text as it was read, without the list token. scheduleLiveReading compares with it
    // to skip a reading that would give the same result.
    quickLastParsedPreview_ = text;
    refreshRecognition(result);
    startFallbackReading(result, text, generation);
    // Waits for the next turn of the event loop. Since `this` is the context object, Qt drops the
    // call if the line is destroyed before then.
    QTimer::singleShot(0, this, [this] {
        field_->setFocus(Qt::OtherFocusReason);
        keepCaretAtEndSoon();
    });
    refreshChrome();
}

// ---- Marks and the read-back line

void TasksQuickAddLine::refreshRecognition(const TaskParseResult& parse)
{
    // Takes details from the reading, but passes on only those that a marked word or the fallback
    // accounts for. A due date that neither supports is left out of the sentence. The task itself
    // is not changed here.
    const platform::Date now = services_.clock.now();
    const platform::Calendar calendar = services_.arch.calendar();
    // Uses the untrimmed text with its list token, because the spans are positions in exactly what
    // the field shows.
    const std::vector<QuickAddRecognition::Span> spans = reading_.marks(quickAddText_, listCandidates());
    const auto any = [&spans](QuickAddRecognition::Kind kind) {
        return std::any_of(spans.begin(), spans.end(), [kind](const QuickAddRecognition::Span& span) { return span.kind == kind; });
    };
    const bool hasDate = any(QuickAddRecognition::Kind::date);
    const bool hasTime = any(QuickAddRecognition::Kind::time);
    const bool hasRecurrence = any(QuickAddRecognition::Kind::recurrence);
    const std::optional<QuickAddStickyResolver::FallbackFill>& fill = reading_.fallbackFill();
    const bool fallbackGivesWhen = fill && (fill->dueDate || fill->timeOfDayMinutes);

    QuickAddRecognition::Reading reading;
    if (hasRecurrence)
        reading.recurrence = parse.recurrence;
    // Day and time are decided separately. A marked date alone gives the day. A marked time alone
    // gives both, so the sentence can say which day is meant. A marked time together with a
    // recurrence gives the time without a day, as the recurrence already says when.
    if (const std::optional<platform::Date> due = parse.resolvedDueDate) {
        if (hasTime || (fallbackGivesWhen && QuickAddStickyResolver::hasClockTime(due, calendar))) {
            reading.time = due;
            reading.phrasing = parse.resolvedDuePhrasing;
        }
        if (hasDate || fallbackGivesWhen || (hasTime && !reading.recurrence))
            reading.day = due;
    }
    // The sentence needs a single number, so a range is shown by its middle: 30 to 60 minutes
    // reads as 45. A length stated in the line wins over one from the fallback.
    if (parse.durationSource == DurationSource::explicit_)
        reading.minutes = (parse.estimatedDurationRange.lowerBound + parse.estimatedDurationRange.upperBound) / 2;
    else if (fill && fill->durationMinutes)
        reading.minutes = fill->durationMinutes;

    const std::optional<QString> sentence = QuickAddRecognition::readBack(reading, now, calendar);
    // The marks answer with the moment at which they need settling, if there is one. The refresh
    // after it is needed because the sentence, and with it the height of the row, may have
    // changed.
    scheduleSettle(marks_.refresh(spans, sentence, now));
    refreshChrome();
}

// Forgetting the last read text matters as much as clearing the marks: the same words typed again
// then get a full reading instead of passing as already read.
void TasksQuickAddLine::clearRecognition()
{
    marks_.clear();
    quickLastParsedPreview_.clear();
}

void TasksQuickAddLine::carryMarksThroughEdit(const QString& oldText, const QString& newText)
{
    scheduleSettle(marks_.carry(oldText, newText, services_.clock.now()));
}

void TasksQuickAddLine::scheduleSettle(std::optional<platform::Date> due)
{
    if (!due)
        return;
    const platform::Date now = services_.clock.now();
    // The settle is never cancelled: one that fires before a later horizon does nothing.
    services_.clock.scheduleAfter(*due - now, this, [this] {
        // Settling can drop a sentence that has finished fading, which changes how much room the
        // row needs. A repaint would not be enough, hence the full refresh.
        marks_.settle(services_.clock.now());
        refreshChrome();
    });
    // Frames run just until the last animation ends. Under reduce motion none are started, and the
    // changes show with the ordinary repaints.
    const double span = marks_.animatingUntil() - now;
    if (span > 0.0 && !reduceMotion_)
        frames_->start(span);
}

// ---- The model's fallback reading

void TasksQuickAddLine::startFallbackReading(const TaskParseResult& result, const QString& text, int generation)
{
    // The fallback is asked only if it is switched on in the defaults, a classifier is available,
    // and the rules have left something open.
    if (!services_.defaults.boolean(QString::fromLatin1(kFallbackEnabledKey)))
        return;
    // A classifier handed in with the services takes the place of the shared one.
    BackgroundTaskClassifier& classifier = services_.classifier ? *services_.classifier : services_.arch.foundationClassifier();
    if (!classifier.isAvailable())
        return;
    const platform::Calendar calendar = services_.arch.calendar();
    const bool explicitLength = result.durationSource == DurationSource::explicit_;
    const bool ruled = result.dueDateSource == DateSource::regex;
    const bool settled = explicitLength && ruled && quickListChosenByHand_;
    // With a phrasing, the line is complete once length, date and list are settled. Without one, a
    // time of day is needed as well. A line with a stated length, a date found by rule and a
    // chosen list, but no phrasing and no time, is therefore still sent to the fallback.
    if (result.resolvedDuePhrasing ? settled : settled && QuickAddStickyResolver::hasClockTime(result.resolvedDueDate, calendar))
        return;
    // This moment is kept and used again when the answer is applied, so the question and its
    // answer share one idea of now however long the answer takes.
    const platform::Date now = services_.clock.now();
    const std::vector<ListToken::Candidate> candidates = listCandidates();
    QPointer<TasksQuickAddLine> self(this);
    // The answer may come after the line has gone, has been submitted or has moved on to other
    // words. The guarded pointer covers the first case, and the generation and the held reading
    // cover the others.
    QuickAddReading::askFallback(classifier, text, now, candidates, [self, text, now, candidates, generation](const FallbackParseDraft& answer) {
        if (!self || generation != self->quickNLPGen_ || !self->quickParseResult_)
            return;
        self->applyFallbackAnswer(answer, text, now, candidates);
    });
}

void TasksQuickAddLine::applyFallbackAnswer(const FallbackParseDraft& answer, const QString& text, platform::Date now,
                                            const std::vector<ListToken::Candidate>& candidates)
{
    QuickAddStickyResolver::FallbackOpenFields open;
    // The list is open to the fallback only while it is neither typed nor picked from the menu.
    open.list = !quickListChosenByHand_;
    // A refused answer changes nothing. Once it is taken, a fill is expected to exist, which is
    // why the list below is read from it without a check.
    if (!reading_.takeFallback(answer, text, now, open, candidates))
        return;
    quickParseResult_ = reading_.reading();
    // quickListChosenByHand_ stays unset, so a list picked this way can still be replaced by a
    // later answer.
    if (const std::optional<QString>& listId = reading_.fallbackFill()->listId)
        quickAddListId_ = listId;
    refreshRecognition(*quickParseResult_);
}

// ---- Submitting

std::optional<TasksQuickAddLine::TourCandidate> TasksQuickAddLine::tourCandidate(const TaskParseResult& result) const
{
    const QString example = QStringLiteral("physics problem set");
    // Outside the tour, or for a line with another title, there is no candidate and submitting
    // creates a task as usual. The titles are compared in normalised form.
    if (!tourStop_ || TourTaskIdentity::normalized(result.cleanTitle) != example)
        return std::nullopt;
    // The tour's own choice: the newest work task of that title and due day.
    const platform::Calendar calendar = services_.arch.calendar();
    const std::vector<TourTaskIdentity::Candidate> candidates =
        TourTaskIdentity::candidates(services_.arch.unifiedTasks(), services_.preferences.nonWorkListIDs(), calendar);
    const TourTaskIdentity wanted{std::nullopt, result.cleanTitle, result.resolvedDueDate};
    const std::optional<TourTaskIdentity::Candidate> found = wanted.existingExample(candidates, calendar);
    if (!found)
        return std::nullopt;
    return TourCandidate{found->id, found->title, found->dueDate};
}

// Settles the destination list first, then takes one of two ways: each draft of a pasted list is
// captured in turn, or the line is captured as one task. A failure leaves the text in the field
// for another try. Success ends in resetAfterSuccess.
void TasksQuickAddLine::submitLine()
{
    const QString trimmed = quickAddLineTrimmed(quickAddText_);
    if (trimmed.isEmpty())
        return;
    // Live readings and fallback answers still under way are dropped from here on, so they cannot
    // fill a line that has been submitted.
    ++quickNLPGen_;

    QString toCapture = trimmed;
    // A list named in the text decides the destination, and its words are cut so that they do not
    // end up in the title.
    if (const std::optional<ListToken::Match> named = QuickAddReading::namedList(trimmed, listCandidates())) {
        quickAddListId_ = named->listId;
        toCapture = named->text;
    }
    std::optional<QString> dest = quickAddListId_;
    if (!dest)
        dest = services_.defaults.string(QString::fromLatin1(MirnArch::kLastCaptureDestinationKey));
    // The choice is remembered before anything is captured, so it is kept even if the capture then
    // fails.
    if (dest)
        services_.arch.setLastCaptureDestination(dest);

    const platform::Calendar calendar = services_.arch.calendar();
    // The drafts held from typing were parsed with any list token still in the line. The text
    // without the token may parse where the whole line did not, hence the second try.
    std::optional<std::vector<QuickAddJSONImport::Draft>> drafts = quickImportDrafts_;
    if (!drafts)
        drafts = QuickAddJSONImport::parse(toCapture, calendar);

    if (drafts) {
        bool anyFailed = false;
        for (const QuickAddJSONImport::Draft& draft : *drafts) {
            QString line = draft.title;
            // The phrase is joined to the title so that the parser reads it like typed text: the
            // title "Essay" with the phrase "friday" becomes "Essay due friday".
            if (draft.trailingDuePhrase)
                line += QStringLiteral(" due ") + *draft.trailingDuePhrase;
            const FastParser parser(nullptr, nullptr, nullptr, services_.clock, calendar);
            TaskParseResult result = parser.parse(line, draft.notes, std::nullopt, dest);
            // A date given outright replaces whatever the parser made of the words, and is marked
            // as an override.
            if (draft.due) {
                result.resolvedDueDate = draft.due;
                result.dueDateSource = DateSource::userOverride;
                // A pasted due time is kept: the capture keeps a time only with a phrasing.
                if (!result.resolvedDuePhrasing && QuickAddStickyResolver::hasClockTime(draft.due, calendar))
                    result.resolvedDuePhrasing = DuePhrasing::bare;
            }
            // One exact length becomes a range with equal ends, so 45 minutes is stored as 45 to
            // 45 and counts as stated by the person.
            if (draft.minutes) {
                result.estimatedDurationRange = {*draft.minutes, *draft.minutes};
                result.durationSource = DurationSource::explicit_;
            }
            // Every draft is tried, also after one failed.
            if (!services_.arch.captureTask(result))
                anyFailed = true;
        }
        if (anyFailed) {
            showAddFailure();
            refreshChrome();
            return;
        }
        // This only records the notice; the refresh at the end of resetAfterSuccess is what shows
        // it.
        noticeHiddenCapture(dest);
        resetAfterSuccess(true);
        return;
    }

    // The text is read again here with its destination, so pressing return before the live reading
    // has been accepted loses nothing.
    TaskParseResult result = reading_.forCapture(toCapture, std::nullopt, dest);

    const std::optional<TourCandidate> candidate = tourCandidate(result);
    if (!candidate) {
        if (!services_.arch.captureTask(result)) {
            showAddFailure();
            refreshChrome();
            return;
        }
        Q_EMIT tourTaskAdded(services_.arch.lastCreatedTaskID, result.cleanTitle, result.resolvedDueDate);
        // Written only after a capture that worked. The stored mark keeps the tip away in later
        // sessions, and the member does so for the rest of this one.
        if (result.resolvedDuePhrasing == DuePhrasing::bare && !quickTimeTipSeen_) {
            services_.defaults.setBool(QString::fromLatin1(kTimeTipSeenKey), true);
            quickTimeTipSeen_ = true;
        }
    } else {
        // The tour's example task exists already: no second reminder, today is replanned for it.
        services_.arch.replan(ReplanTrigger::newTaskAdded(candidate->id), true, true);
        Q_EMIT tourTaskAdded(candidate->id, candidate->title, candidate->due);
    }
    noticeHiddenCapture(dest);
    resetAfterSuccess(false);
}

// Prepares the line for the next task. The chosen list is kept, so several tasks can go to the
// same list one after another, but it no longer counts as chosen by hand.
void TasksQuickAddLine::resetAfterSuccess(bool pastedList)
{
    quickParseResult_.reset();
    quickNLPWorking_ = false;
    if (pastedList)
        quickImportDrafts_.reset();
    // Emptying the field also runs the change handling, which removes the saved draft and reports
    // the empty text to the tour.
    setText(QString());
    clearRecognition();
    quickStickyTypedListId_.reset();
    reading_.clear();
    quickListChosenByHand_ = false;
    if (quickNLPWorkItem_) {
        services_.clock.cancel(*quickNLPWorkItem_);
        quickNLPWorkItem_.reset();
    }
    if (pastedList)
        ++quickNLPGen_;
    refreshChrome();
}

// Escape throws the line away and gives up the focus, whereas submitting asks for no change of
// focus. The chosen list stays selected here too.
void TasksQuickAddLine::clearLine()
{
    if (quickNLPWorkItem_) {
        services_.clock.cancel(*quickNLPWorkItem_);
        quickNLPWorkItem_.reset();
    }
    // Cancelling stops a reading that has not begun. One that is waiting to be accepted, or is out
    // with the fallback, can only be stopped by raising the generation.
    ++quickNLPGen_;
    quickParseResult_.reset();
    quickNLPWorking_ = false;
    quickImportDrafts_.reset();
    setText(QString());
    clearRecognition();
    quickStickyTypedListId_.reset();
    reading_.clear();
    quickListChosenByHand_ = false;
    field_->clearFocus();
    refreshChrome();
}

void TasksQuickAddLine::chooseList(const QString& listID)
{
    quickAddListId_ = listID;
    // Keeps a later fallback answer from changing the list that was just picked.
    quickListChosenByHand_ = true;
    refreshChrome();
}

// ---- Notices

void TasksQuickAddLine::showAddFailure()
{
    addLineFailureNotice_ = services_.calendarManager.isRemindersAuthorized() ? QStringLiteral("Could not add that. Try again.")
                                                                               : QStringLiteral("Could not add that. Reminders access is off.");
    // The earlier expiry is cancelled so that a second failure stays up for its full time instead
    // of vanishing when the first one would have ended.
    if (addLineFailureNoticeWorkItem_)
        services_.clock.cancel(*addLineFailureNoticeWorkItem_);
    addLineFailureNoticeWorkItem_ = services_.clock.scheduleAfter(kNoticeSeconds, this, [this] {
        addLineFailureNoticeWorkItem_.reset();
        addLineFailureNotice_.reset();
        refreshChrome();
    });
}

void TasksQuickAddLine::noticeHiddenCapture(const std::optional<QString>& listID)
{
    // Tells the person that the task went to a list hidden on the Tasks page, where it would
    // otherwise seem to be lost. During the tour nothing is said.
    if (tourStop_)
        return;
    std::optional<QString> id = listID;
    // Without a chosen list the notice is based on the default capture list. If there is no
    // default either, there is nothing to report.
    if (!id) {
        if (const std::optional<ReminderListOption> fallback = services_.arch.defaultCaptureListOption())
            id = fallback->id;
    }
    if (!id)
        return;
    std::optional<QString> name;
    for (const platform::StoreCalendar& list : services_.calendarManager.userLists()) {
        if (list.calendarIdentifier == *id) {
            name = list.title;
            break;
        }
    }
    // Both must hold: the list is among the current ones, so that it can be named, and it is
    // hidden on the page.
    if (!name || !services_.preferences.preferences().hiddenTasksPageListIDs.contains(*id))
        return;
    if (hiddenCaptureNoticeWorkItem_)
        services_.clock.cancel(*hiddenCaptureNoticeWorkItem_);
    hiddenCaptureNotice_ = HiddenCaptureNotice{*id, *name};
    hiddenCaptureNoticeWorkItem_ = services_.clock.scheduleAfter(kNoticeSeconds, this, [this] {
        // The timer has fired, so its id is forgotten. The destructor and turnListOn cancel any id
        // they find here, and this one is spent.
        hiddenCaptureNoticeWorkItem_.reset();
        hiddenCaptureNotice_.reset();
        refreshChrome();
    });
}

void TasksQuickAddLine::turnListOn(const QString& listID)
{
    if (hiddenCaptureNoticeWorkItem_) {
        services_.clock.cancel(*hiddenCaptureNoticeWorkItem_);
        hiddenCaptureNoticeWorkItem_.reset();
    }
    // Not awaited; the notice goes whatever the outcome.
    services_.arch.applyReminderListChange(ReminderListState::work, listID);
    // listID may refer to the string inside this notice, as it does when the link is clicked, so
    // the notice must not be reset before the list change above has used it.
    hiddenCaptureNotice_.reset();
    refreshChrome();
}

// ---- Draft, focus and the tour

void TasksQuickAddLine::saveDraft(const QString& text)
{
    // An empty line removes the key instead of storing an empty text, so a cleared line is not
    // brought back as a draft.
    const QString key = QString::fromLatin1(kDraftKey);
    // Written once the typing pauses: a write of the whole defaults file at every keystroke held the
    // window up.
    if (text.isEmpty())
        services_.defaults.remove(key);
    else
        services_.defaults.setHeld(key, text);
}

void TasksQuickAddLine::readRestoredDraft()
{
    // Does nothing for a blank draft or for a line that already has a reading. Otherwise it takes
    // the same steps as typing, except that there are no marks to carry and the tour is not told.
    if (quickAddLineTrimmed(quickAddText_).isEmpty() || quickParseResult_)
        return;
    applyTypedListToken();
    scheduleLiveReading();
    refreshChrome();
}

void TasksQuickAddLine::focusAfterOnboardingIfAsked()
{
    const QString key = QString::fromLatin1(kFocusAfterOnboardingKey);
    if (!services_.defaults.boolean(key))
        return;
    // The request holds for one time only, so it is removed as soon as it is acted on.
    services_.defaults.remove(key);
    field_->setFocus(Qt::OtherFocusReason);
}

void TasksQuickAddLine::keepCaretAtEndSoon()
{
    // The text is remembered so that a key pressed in the meantime leaves the caret where the
    // typing put it.
    const QString captured = quickAddText_;
    QTimer::singleShot(0, this, [this, captured] {
        // A field that selected its whole text on gaining focus gets a caret at the end instead.
        if (field_->text() != captured || !field_->hasFocus())
            return;
        moveCaretToEndIfAllSelected(captured);
    });
}

void TasksQuickAddLine::setTourStop(std::optional<TourStop> stop)
{
    // The stop takes effect elsewhere: handleTextChange limits what may be typed, tourCandidate
    // looks for an existing example, and notices about hidden lists are held back. Text already in
    // the field is not touched.
    tourStop_ = stop;
    if (stop == TourStop::addLine)
        field_->setFocus(Qt::OtherFocusReason);
}

void TasksQuickAddLine::submitForTour()
{
    submitLine();
}

void TasksQuickAddLine::joinTour(TourController& tour)
{
    const auto stopOf = [](std::optional<mirn::TourStop> stop) -> std::optional<TourStop> {
        if (!stop)
            return std::nullopt;
        // The tour's own enum runs one ahead of the line's, so its value 1 becomes 0 here. The two
        // must keep the same order, or the line would follow the wrong stop.
        return static_cast<TourStop>(static_cast<int>(*stop) - 1);
    };
    QPointer<TourController> held(&tour);
    connect(this, &TasksQuickAddLine::tourTextChanged, &tour, &TourController::addLineTextChanged);
    connect(this, &TasksQuickAddLine::chipsResolvedChanged, &tour, &TourController::setChipsResolved);
    connect(this, &TasksQuickAddLine::tourTaskAdded, &tour,
            [held](const std::optional<QString>& id, const QString& title, const std::optional<platform::Date>& due) {
                if (held)
                    held->taskAdded(id, title, due);
            });
    const auto followStop = [this, held, stopOf] {
        // Compared first because the tour can report a change while its stop stays the same, and
        // setting the stop again could pull the focus back into the field.
        if (held && stopOf(held->stop()) != tourStop_)
            setTourStop(stopOf(held->stop()));
    };
    const auto takePending = [this, held] {
        if (!held || !held->pendingExampleLine())
            return;
        // The line is copied and the request cleared before the text is set, so a signal sent
        // along the way finds nothing pending and the example is not taken twice.
        const QString line = *held->pendingExampleLine();
        held->clearPendingExampleLine();
        takeTourExampleLine(line);
    };
    connect(&tour, &TourController::changed, this, followStop);
    connect(&tour, &TourController::pendingExampleLineChanged, this, takePending);
    connect(&tour, &TourController::pendingSubmitChanged, this, [this, held] {
        if (held && held->pendingSubmit())
            submitForTour();
    });
    // Signals sent before this line was connected were missed, so the tour's present stop and any
    // waiting example are picked up once by hand. The stop comes first, so its rule for typed text
    // already applies when the example arrives.
    followStop();
    takePending();
}

void TasksQuickAddLine::takeTourExampleLine(const QString& line)
{
    // Goes in as if typed, so it is saved, read and underlined in the usual way.
    setText(line);
    field_->setFocus(Qt::OtherFocusReason);
}

void TasksQuickAddLine::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (shownOnce_) {
        // Back on screen, the read words are framed for the tour again.
        refreshChrome();
        return;
    }
    // Reported even if unchanged, so that a listener starts from a known state. The focus and the
    // restored draft are also dealt with on the first show only.
    reportChipsResolved(true);
    shownOnce_ = true;
    focusAfterOnboardingIfAsked();
    readRestoredDraft();
}

void TasksQuickAddLine::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Off screen (another tab shown), there is nothing for the tour to frame here.
    MirnPanelAnchorStore::shared().removeRect(MirnPanelAnchor{QStringLiteral("tourAddChips")});
}

void TasksQuickAddLine::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The colours are worked out for the current palette and have to be set again when it changes.
    // refreshChrome sets palettes on child widgets and not on the line itself, so this does not
    // call itself in a loop.
    if (event->type() == QEvent::PaletteChange)
        refreshChrome();
}

// Only watches: the event is passed on, so the field still handles it as usual. The row is
// repainted on both focus events because it, and not the field, draws the gold underline.
bool TasksQuickAddLine::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == field_) {
        switch (event->type()) {
        case QEvent::FocusIn:
            keepCaretAtEndSoon();
            fieldRow_->update();
            break;
        case QEvent::FocusOut:
            fieldRow_->update();
            break;
        case QEvent::Resize:
        case QEvent::Move:
            // The layout can move or resize the field without a refresh, and the underlines would
            // then stay behind at the old place.
            marksLayer_->setGeometry(field_->geometry().adjusted(0, 0, 0, 4));
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace mirn
