/*
 * Shows and edits the details of one task row: its notes beside or above a column with length,
 * effort, due date and list. The row's TaskRowEditor holds the edited values; controls write to it
 * and then redraw from it, so the widgets keep no second copy to reconcile. Most edits end in
 * refresh, which copies the editor's state into the widgets and then calls relayout, which places
 * them and emits heightChanged. While refresh runs, refreshing_ is set so that values written by
 * the code are not taken for user input. The due popover is built on first use and from then on
 * follows every refresh.
 */
#include "ui/tasks/TaskRowDetailView.h"

#include "calendar/CalendarManager.h"
#include "model/TaskMeta.h"
#include "reading/DurationText.h"
#include "state/MirnArch.h"
#include "ui/kit/DoneMark.h"
#include "ui/kit/DurationField.h"
#include "ui/kit/InkLabel.h"
#include "ui/kit/Motion.h"
#include "ui/kit/RuledNoteEditor.h"
#include "ui/kit/Tokens.h"
#include "ui/tasks/TaskRowDetailLayout.h"
#include "ui/tasks/TaskRowView.h"
#include "ui/tasks/TasksGlyphs.h"

#include <QDateTimeEdit>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace mirn {

namespace {

QFont detailSerif(int size, QFont::Weight weight = QFont::Normal, bool italic = false)
{
    return MirnFont::serif(size, weight, italic);
}

// Looks the tone up on the parent where there is one, and sets both text roles, since labels draw
// with WindowText and buttons with ButtonText. The result is a fixed colour, so it has to be set
// again when the palette changes.
void setInk(QWidget* widget, Tone tone)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, tone.in(widget->parentWidget() ? widget->parentWidget() : widget));
    palette.setColor(QPalette::ButtonText, tone.in(widget->parentWidget() ? widget->parentWidget() : widget));
    widget->setPalette(palette);
}

// The three effort words; the chosen one is underlined in gold.
class TaskEffortWords final : public QWidget {
public:
    TaskEffortWords(std::function<std::optional<double>()> load, std::function<void(double)> choose, QWidget* parent)
        : QWidget(parent), load_(std::move(load)), choose_(std::move(choose))
    {
        setObjectName(QStringLiteral("effortChoices"));
        setCursor(Qt::PointingHandCursor);
    }

    // Walks the words from the left until it reaches the index, measuring each in the weight it is
    // drawn with, so choosing another word can shift the ones after it. A word 20 wide is raised
    // to 28 and padded to 34, and the next one starts at 42. An index past the end gives an empty
    // rectangle.
    QRectF wordRect(std::size_t index) const
    {
        double x = 0;
        for (std::size_t i = 0; i < TaskRowEditor::kEffortChoices.size(); ++i) {
            const bool selected = TaskRowEditor::effortSelected(load_(), TaskRowEditor::kEffortChoices[i].load);
            const QFontMetricsF metrics(font(selected));
            const double w = std::max(28.0, metrics.horizontalAdvance(QString::fromLatin1(TaskRowEditor::kEffortChoices[i].word))) + 6;
            if (i == index)
                return QRectF(x, 0, w, 28);
            x += w + 8;
        }
        return {};
    }
    // Index 2 is the last of the three words, so its right edge is the width of the whole row. A
    // change in the number of choices has to be matched here.
    QSize sizeHint() const override { return QSize(static_cast<int>(wordRect(2).right()) + 2, 28); }

protected:
    // Shared by wordRect and paintEvent so that the measured frames fit the drawn words. Within
    // this class it hides QWidget::font().
    static QFont font(bool selected) { return detailSerif(17, selected ? QFont::DemiBold : QFont::Normal); }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        for (std::size_t i = 0; i < TaskRowEditor::kEffortChoices.size(); ++i) {
            const bool selected = TaskRowEditor::effortSelected(load_(), TaskRowEditor::kEffortChoices[i].load);
            // Takes the 6 of padding from wordRect off again, 3 on each side, so the text starts
            // inside its click area.
            const QRectF frame = wordRect(i).adjusted(3, 0, -3, 0);
            const QString word = QString::fromLatin1(TaskRowEditor::kEffortChoices[i].word);
            painter.setFont(font(selected));
            painter.setPen((selected ? MirnPalette::ink : MirnPalette::inkMuted).in(this));
            const QFontMetricsF metrics(painter.font());
            // Centres the text by its ascent and descent: in a frame 28 high with ascent 16 and
            // descent 4, the baseline is 14 + 6 = 20 and the glyphs span 4 to 24.
            const double baseline = frame.center().y() + (metrics.ascent() - metrics.descent()) / 2;
            painter.drawText(QPointF(frame.left(), baseline), word);
            if (selected)
                painter.fillRect(QRectF(frame.left(), baseline + 4, metrics.horizontalAdvance(word), 1.5), MirnPalette::gold.in(this));
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Hits are tested against the padded frames. A release in the 8 wide gap between two
        // words, or outside them, chooses nothing.
        for (std::size_t i = 0; i < TaskRowEditor::kEffortChoices.size(); ++i) {
            if (wordRect(i).contains(event->position())) {
                choose_(TaskRowEditor::kEffortChoices[i].load);
                update();
                return;
            }
        }
    }

private:
    std::function<std::optional<double>()> load_;
    std::function<void(double)> choose_;
};

// The due chip: "add date", or the day word, and for a timed anchored task "by"/"at" and the time.
class TaskDueChipWidget final : public QWidget {
public:
    enum class Part { openPopover, toggleMeaning };
    // One run of text with its own ink and click action. Runs are compared by text alone when the
    // chip decides what to fade.
    struct Segment {
        QString text;
        Tone ink;
        Part part;
        bool underlined = false;
    };

    TaskDueChipWidget(std::function<std::vector<Segment>()> segments, std::function<void(Part)> act, QWidget* parent)
        : QWidget(parent), segments_(std::move(segments)), act_(std::move(act))
    {
        setObjectName(QStringLiteral("dueChip"));
        setCursor(Qt::PointingHandCursor);
        // Each animation step repaints the chip, which is what makes the fade visible.
        connect(swap_, &MotionValue::valueChanged, this, qOverload<>(&QWidget::update));
    }

    // Builds the segments afresh on every call and sets them end to end, so painting, hit testing
    // and the size hint agree on the current state. Only the meaning word has a minimum width, to
    // stay easy to hit: text widths of 50, 17 and 60 give frames at 0–50, 50–78 and 78–138.
    std::vector<std::pair<QRectF, Segment>> layoutSegments() const
    {
        std::vector<std::pair<QRectF, Segment>> laid;
        const QFontMetricsF metrics(detailSerif(17));
        double x = 0;
        for (const Segment& segment : segments_()) {
            double w = metrics.horizontalAdvance(segment.text);
            if (segment.part == Part::toggleMeaning)
                w = std::max(28.0, w);
            laid.emplace_back(QRectF(x, 0, w, 28), segment);
            x += w;
        }
        return laid;
    }
    QString text() const
    {
        QString all;
        for (const Segment& segment : segments_())
            all += segment.text;
        return all;
    }
    QSize sizeHint() const override
    {
        const auto laid = layoutSegments();
        // The last frame's right edge is the full width, rounded up with 2 spare so the final
        // glyph is not cut. No segments at all still gives a 28 by 28 chip.
        return QSize(laid.empty() ? 28 : static_cast<int>(std::ceil(laid.back().first.right())) + 2, 28);
    }
    // Runs a part's action directly, without a mouse event or a position.
    void clickPart(Part part) { act_(part); }

    // Called after the row's due state may have changed: words that changed cross-fade, over
    // ease-out 0.15 s when a date came or went, else the ease-in-out 0.25 s of the meaning word.
    void noteChange(bool hasDate)
    {
        const bool hadDate = shownHasDate_;
        shownHasDate_ = hasDate;
        // Compares the new words with those last shown, position by position. This has to run
        // after the editor has changed, because the segments are read from it here.
        auto laid = layoutSegments();
        const bool same = laid.size() == shown_.size()
                          && std::equal(laid.begin(), laid.end(), shown_.begin(), [](const auto& a, const auto& b) {
                                 return a.second.text == b.second.text;
                             });
        if (same)
            return;
        // The first call finds shown_ empty and only records the words, so the chip does not fade
        // in when it is built. A hidden chip also takes its new words without animation.
        if (!shown_.empty() && isVisible()) {
            previous_ = shown_;
            // The value has to go back to 0 before it is animated, as it rests at 1 after the
            // previous swap and would otherwise have nowhere to go.
            swap_->setValue(0.0);
            swap_->animateTo(1.0, hadDate != hasDate ? Animation::timed(TimedCurve::Ease::easeOut, 0.15) : MirnMotion::gentle());
        }
        shown_ = std::move(laid);
    }
    // 0 just swapped … 1 the new words fully in.
    double swapLevel() const { return std::clamp(swap_->value(), 0.0, 1.0); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(detailSerif(17));
        const QFontMetricsF metrics(painter.font());
        // Without a running animation the new words are drawn in full, so what is left in
        // previous_ from an earlier swap is not painted.
        const double t = swap_->isAnimating() ? swapLevel() : 1.0;
        const auto laid = layoutSegments();
        // Tells whether the same text stands at the same position in the other set. An index
        // beyond that set counts as changed, which covers swaps between one segment and three.
        auto unchanged = [](const std::vector<std::pair<QRectF, Segment>>& in, std::size_t i, const QString& text) {
            return i < in.size() && in[i].second.text == text;
        };
        auto draw = [&](const QRectF& frame, const Segment& segment, double opacity) {
            if (opacity <= 0.001)
                return;
            painter.setOpacity(opacity);
            const double baseline = frame.center().y() + (metrics.ascent() - metrics.descent()) / 2;
            painter.setPen(segment.ink.in(this));
            painter.drawText(QPointF(frame.left(), baseline), segment.text);
            // The underline follows the width of the text, not of the frame, which may have been
            // widened to 28.
            if (segment.underlined)
                painter.fillRect(QRectF(frame.left(), baseline + 4, metrics.horizontalAdvance(segment.text), 1), segment.ink.in(this));
        };
        // Old words go first, fading out, and words that stay are left out here so they are not
        // drawn twice. When "by" turns into "at" and t is 0.25, "by" is drawn at 0.75 and "at" at
        // 0.25, while the day and the time remain solid.
        if (t < 1.0) {
            for (std::size_t i = 0; i < previous_.size(); ++i) {
                if (!unchanged(laid, i, previous_[i].second.text))
                    draw(previous_[i].first, previous_[i].second, 1.0 - t);
            }
        }
        for (std::size_t i = 0; i < laid.size(); ++i)
            draw(laid[i].first, laid[i].second, t < 1.0 && !unchanged(previous_, i, laid[i].second.text) ? t : 1.0);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The loop runs over its own freshly laid list, so the action may change the due state
        // while an entry is in use. It returns straight after, because the remaining frames may no
        // longer match.
        for (const auto& entry : layoutSegments()) {
            if (entry.first.contains(event->position())) {
                act_(entry.second.part);
                return;
            }
        }
    }

private:
    std::function<std::vector<Segment>()> segments_;
    std::function<void(Part)> act_;
    std::vector<std::pair<QRectF, Segment>> shown_;
    std::vector<std::pair<QRectF, Segment>> previous_;
    MotionValue* swap_ = new MotionValue(1.0, this);
    bool shownHasDate_ = false;
};

// The list's dot, in the row's list colour as it fades to a new list's.
class TaskListDotWidget final : public QWidget {
public:
    // Keeps a reference to the row and asks it for the colour at each paint, so the row has to
    // outlive the dot.
    TaskListDotWidget(const TaskRowView& row, QWidget* parent) : QWidget(parent), row_(row) { setFixedSize(6, 6); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(row_.shownListColor(this));
        painter.drawEllipse(rect());
    }

private:
    const TaskRowView& row_;
};

// The fixed caption width lines up the content of all rows at x = 80, 64 for the caption and 16
// for the gap, which leaves 180 of the 260 wide column. Adding the content to the layout makes the
// new line its parent, whatever parent it was created with.
QWidget* captionedLine(const QString& caption, QWidget* content, QWidget* parent)
{
    auto* line = new QWidget(parent);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    auto* label = new InkLabel(caption, MirnPalette::inkSecondary, detailSerif(17), line);
    label->setFixedWidth(64);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(label, 0, Qt::AlignTop);
    layout->addWidget(content, 1, Qt::AlignLeft | Qt::AlignTop);
    return line;
}

}  // namespace

// Builds all the controls once and fills them through refresh at the very end, since refresh
// touches the notes, length, effort, due and list widgets and needs them to exist. The callbacks
// reach the editor through row_, so the row has to outlive this view.
TaskRowDetailView::TaskRowDetailView(MirnArch& arch, TaskRowView& row, QWidget* parent)
    : QWidget(parent), arch_(arch), row_(row)
{
    setObjectName(QStringLiteral("taskRowDetail"));
    TaskRowEditor& editor = row_.editor();

    RuledNoteMetrics metrics;
    metrics.pitch = 40;
    metrics.firstRuleY = 28;
    metrics.minimumRules = 4;
    metrics.fontSize = 15;
    notes_ = new RuledNoteEditor(metrics, this);
    notes_->setObjectName(QStringLiteral("taskNotes"));
    notes_->setPlaceholder(QStringLiteral("add a note\u2026"));
    // An edit goes into the editor's field directly, so it has to be marked dirty by hand here.
    // The relayout follows because the text may now need a different height.
    connect(notes_, &RuledNoteEditor::noteEdited, this, [this](const QString& note) {
        if (refreshing_)
            return;
        row_.editor().editNotes = note;
        row_.editor().markDirty();
        relayout();
    });

    column_ = new QWidget(this);
    column_->setFixedWidth(static_cast<int>(TaskRowDetailLayout::kFieldsWidth));
    auto* lines = new QVBoxLayout(column_);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(12);

    // Length: the minutes, the logged-time mark under them, the logged time in words and the hint.
    auto* lengthBox = new QWidget(column_);
    auto* lengthLayout = new QVBoxLayout(lengthBox);
    lengthLayout->setContentsMargins(0, 0, 0, 0);
    lengthLayout->setSpacing(5);
    length_ = new DurationField(editor.editDurationMinutes, lengthBox);
    length_->setObjectName(QStringLiteral("taskLength"));
    length_->setTextFont(detailSerif(17, QFont::DemiBold));
    length_->setTone(MirnPalette::ink);
    length_->setUnderlined(false);
    length_->setMinHitHeight(28);
    length_->setTabularDigits(true);
    // Both length signals go to the editor first and then show what it kept, which also brings its
    // hint up to date. Only the length line is refreshed, not the whole view.
    connect(length_, &DurationField::committed, this, [this] {
        row_.editor().durationCommitted(length_->minutes());
        refreshLength();
    });
    connect(length_, &DurationField::finished, this, [this] {
        row_.editor().durationFinished();
        refreshLength();
    });
    lengthLayout->addWidget(length_, 0, Qt::AlignLeft);
    doneText_ = new InkLabel(QString(), MirnPalette::inkMuted, detailSerif(12), lengthBox);
    lengthLayout->addWidget(doneText_);
    whisper_ = new InkLabel(QString(), MirnPalette::gold, detailSerif(11, QFont::Normal, true), lengthBox);
    whisper_->setWordWrap(true);
    lengthLayout->addWidget(whisper_);
    lines->addWidget(captionedLine(QStringLiteral("Length"), lengthBox, column_));

    // The words hold no selection of their own: they ask the editor for the load at each paint and
    // hand it the chosen value.
    effort_ = new TaskEffortWords([this] { return row_.editor().editLoad; },
                                  [this](double value) {
                                      row_.editor().chooseEffort(value);
                                      effort_->update();
                                  },
                                  column_);
    lines->addWidget(captionedLine(QStringLiteral("Effort"), effort_, column_));

    // Describes the chip from the editor's current state each time it is asked. The result is one
    // segment, "add date" or the day, or three when the reminder has a time of day and the task
    // has an anchor.
    due_ = new TaskDueChipWidget(
        [this] {
            std::vector<TaskDueChipWidget::Segment> segments;
            TaskRowEditor& e = row_.editor();
            if (!e.editHasDueDate) {
                segments.push_back({QStringLiteral("add date"), MirnPalette::inkMuted, TaskDueChipWidget::Part::openPopover});
                return segments;
            }
            const platform::Calendar calendar = arch_.calendar();
            const QString day = TaskRowEditor::relativeDayLabel(e.editDueDate, arch_.clock().now(), calendar);
            const std::optional<TaskAnchor> anchor = e.anchor();
            if (e.reminderHasTimeOfDay() && anchor) {
                const bool doneBy = anchor->contract == TaskAnchor::TimeContract::doneBy;
                // The time is shown in the calendar's time zone, the same one the popover's picker
                // uses, so both read alike.
                const QString time = QLocale().toString(e.editDueDate.toQDateTime().toTimeZone(calendar.timeZone()),
                                                        QStringLiteral("h:mm AP"));
                // The spaces belong to the day and the time, so the underline of the meaning word
                // covers only the word itself.
                segments.push_back({day + QLatin1Char(' '), MirnPalette::ink, TaskDueChipWidget::Part::openPopover});
                segments.push_back({doneBy ? QStringLiteral("by") : QStringLiteral("at"), MirnPalette::goldInk,
                                  TaskDueChipWidget::Part::toggleMeaning, true});
                segments.push_back({QLatin1Char(' ') + time, MirnPalette::ink, TaskDueChipWidget::Part::openPopover});
            } else {
                segments.push_back({day, MirnPalette::ink, TaskDueChipWidget::Part::openPopover});
            }
            return segments;
        },
        [this](TaskDueChipWidget::Part part) {
            if (part == TaskDueChipWidget::Part::toggleMeaning) {
                row_.editor().toggleTimeMeaning();
                refresh();
            } else {
                openDuePopover();
            }
        },
        column_);
    lines->addWidget(captionedLine(QStringLiteral("Due"), due_, column_));

    auto* listBox = new QWidget(column_);
    auto* listLayout = new QHBoxLayout(listBox);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(7);
    auto* dot = new TaskListDotWidget(row_, listBox);
    listDot_ = dot;
    // Repaints the dot for the row's changes only while its colour is fading; refresh repaints it
    // in other cases. The dot is the connection's context, so the connection ends with it.
    connect(&row_, &TaskRowView::changed, dot, [dot, row = &row_] {
        if (row->isListColorFading())
            dot->update();
    });
    listLayout->addWidget(dot, 0, Qt::AlignVCenter);
    listButton_ = new QToolButton(listBox);
    listButton_->setObjectName(QStringLiteral("listMenuButton"));
    listButton_->setAutoRaise(true);
    listButton_->setPopupMode(QToolButton::InstantPopup);
    listButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // A button with text beside its icon draws the icon first; the right-to-left direction puts
    // the chevron after the list's name.
    listButton_->setLayoutDirection(Qt::RightToLeft);
    listButton_->setFont(detailSerif(17));
    listButton_->setMinimumHeight(28);
    // Hides the menu arrow that Qt would add, as the button has its own chevron icon.
    listButton_->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"
                                              "QToolButton::menu-indicator { image: none; width: 0; }"));
    listButton_->setMenu(new QMenu(listButton_));
    // Filling the menu just before it opens keeps the lists and the check mark current without
    // tracking changes to them.
    connect(listButton_->menu(), &QMenu::aboutToShow, this, &TaskRowDetailView::rebuildListMenu);
    listLayout->addWidget(listButton_, 0, Qt::AlignVCenter);
    listLayout->addStretch(1);
    lines->addWidget(captionedLine(QStringLiteral("List"), listBox, column_));
    lines->addStretch(1);

    refresh();
}

// Nothing to release by hand: the controls, the mark and the popover all sit in the widget tree
// below this view and go with it.
TaskRowDetailView::~TaskRowDetailView() = default;

// Fills the menu before returning it, since it is otherwise filled only when it opens and a caller
// could get an empty or outdated one.
QMenu* TaskRowDetailView::listMenu() const
{
    const_cast<TaskRowDetailView*>(this)->rebuildListMenu();
    return listButton_->menu();
}

void TaskRowDetailView::rebuildListMenu()
{
    QMenu* menu = listButton_->menu();
    // Clearing also deletes the old actions, which the menu owns, so pointers to them must not be
    // kept across a rebuild.
    menu->clear();
    const auto& current = row_.inputs().task.reminder()->calendar;
    for (const platform::StoreCalendar& list : arch_.calendarManager().userLists()) {
        QAction* action = menu->addAction(list.title);
        action->setCheckable(true);
        action->setChecked(current && current->calendarIdentifier == list.calendarIdentifier);
        // The list is captured by value: the loop's reference ends with the loop, while the action
        // may be triggered much later.
        connect(action, &QAction::triggered, this, [this, list] {
            row_.editor().moveTo(list);
            refresh();
        });
    }
}

// Updates the length field, the logged-time mark under it, the "done" text and the hint. It runs
// alone after a length edit and as part of refresh, and does not lay out the view.
void TaskRowDetailView::refreshLength()
{
    const TaskRowEditor& editor = row_.editor();
    // A field being typed in is left alone, so a refresh from elsewhere cannot replace a
    // half-entered number.
    if (!length_->isEditing())
        length_->setMinutes(editor.editDurationMinutes);
    // A task may have no record yet; it then counts as nothing logged.
    const TaskMeta* meta = row_.inputs().task.meta().get();
    const double logged = meta ? meta->loggedSeconds() : 0.0;
    const double seen = meta ? meta->loggedSecondsSeen() : 0.0;
    // The mark takes its values when it is constructed, so each call replaces it. The pointer is
    // cleared first because a length under one minute gets no new mark, and relayout tests the
    // pointer before moving it.
    delete doneMark_;
    doneMark_ = nullptr;
    if (editor.editDurationMinutes >= 1) {
        doneMark_ = new DoneMark(logged, seen, editor.editDurationMinutes, MirnPalette::divider, length_->parentWidget());
        // The mark lies on top of the length field, so it must let clicks through for the field to
        // stay editable.
        doneMark_->setAttribute(Qt::WA_TransparentForMouseEvents);
        doneMark_->setFixedWidth(110);
        // The mark is in no layout and is placed by hand: subtracting its height puts its lower
        // edge 8 below the field's bottom, however tall it is. Relayout repeats this sum, so the
        // two have to stay the same.
        doneMark_->move(length_->geometry().bottomLeft() + QPoint(0, 8 - DoneMark::kHeight));
        // A child created after its parent is on screen stays hidden until it is shown.
        doneMark_->show();
        doneMark_->raise();
    }
    if (meta && logged > 0) {
        // Rounds to whole minutes but never down to zero: 20 seconds read as 1 minute, and 150
        // seconds, being 2.5 minutes, as 3.
        const int minutes = std::max(1, static_cast<int>(std::lround(logged / 60.0)));
        doneText_->setText(minutesLabel(minutes) + QStringLiteral(" done"));
        doneText_->show();
    } else {
        doneText_->hide();
    }
    whisper_->setVisible(editor.durationWhisper.has_value());
    whisper_->setText(editor.durationWhisper.value_or(QString()));
}

// Copies the editor's state into every control. It is called after edits that can affect more than
// one of them and may be called at any time once construction has built the widgets.
void TaskRowDetailView::refresh()
{
    refreshing_ = true;
    const TaskRowEditor& editor = row_.editor();
    // The note is written only when it differs, so a refresh during editing does not set the same
    // text again.
    if (notes_->note() != editor.editNotes)
        notes_->setNote(editor.editNotes);
    refreshLength();
    effort_->update();
    // This has to follow the change in the editor, as the chip compares its words with the ones it
    // showed before. The new words may differ in width, hence the geometry update after it.
    static_cast<TaskDueChipWidget*>(due_)->noteChange(editor.editHasDueDate);
    due_->updateGeometry();
    due_->update();
    const auto& list = row_.inputs().task.reminder()->calendar;
    listButton_->setText(list ? list->title : QStringLiteral("Reminder"));
    listButton_->setIcon(TasksGlyphs::icon(TasksGlyphs::Glyph::chevronDown, MirnPalette::inkMuted.in(this), 10));
    setInk(listButton_, MirnPalette::inkSecondary);
    listDot_->update();
    refreshDuePopover();
    // The flag is lowered before relayout, which only moves widgets and announces the height.
    refreshing_ = false;
    relayout();
}

double TaskRowDetailView::dueSwapLevel() const
{
    return static_cast<const TaskDueChipWidget*>(due_)->swapLevel();
}

void TaskRowDetailView::openDuePopover()
{
    // The editor is told first, so that the refresh below fills the popover from the state this
    // leaves.
    row_.editor().openDueDate();
    if (!popover_) {
        auto* popover = new QFrame(this, Qt::Popup);
        popover->setObjectName(QStringLiteral("duePopover"));
        auto* layout = new QVBoxLayout(popover);
        layout->setContentsMargins(14, 14, 14, 14);
        layout->setSpacing(10);
        auto* picker = new QDateTimeEdit(popover);
        picker->setObjectName(QStringLiteral("duePicker"));
        picker->setCalendarPopup(true);
        layout->addWidget(picker);
        auto* timeButton = new QPushButton(popover);
        timeButton->setObjectName(QStringLiteral("dueTimeButton"));
        timeButton->setFlat(true);
        layout->addWidget(timeButton, 0, Qt::AlignLeft);
        auto* clear = new QPushButton(QStringLiteral("clear date"), popover);
        clear->setObjectName(QStringLiteral("dueClearButton"));
        clear->setFlat(true);
        clear->setIcon(TasksGlyphs::icon(TasksGlyphs::Glyph::xmark, MirnPalette::inkMuted.in(this), 9));
        layout->addWidget(clear, 0, Qt::AlignLeft);
        connect(picker, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& value) {
            // Setting the picker in refreshDuePopover emits this signal too. Without the check,
            // each refresh would count as a date picked by the user and start another refresh.
            if (refreshing_)
                return;
            row_.editor().pickDueDate(platform::Date::fromQDateTime(value));
            refresh();
        });
        connect(timeButton, &QPushButton::clicked, this, [this] {
            // Tests the same condition that chooses the button's text in refreshDuePopover, so the
            // action matches the words on it.
            if (row_.editor().editDueDateHasTime())
                row_.editor().removeTime();
            else
                row_.editor().addTime();
            refresh();
        });
        connect(clear, &QPushButton::clicked, this, [this] {
            row_.editor().clearDueDate();
            popover_->hide();
            refresh();
        });
        popover_ = popover;
    }
    // Refreshing comes before sizing because it sets the picker's format and the time button's
    // text, and both affect how large the popover must be. It also needs popover_ to be assigned
    // already.
    refresh();
    popover_->adjustSize();
    popover_->move(due_->mapToGlobal(QPoint(0, due_->height() + 4)));
    popover_->show();
}

// Does nothing until the popover has been opened once. It finds the controls by the object names
// given in openDuePopover and uses them unchecked, so a name has to be changed in both places. Its
// caller, refresh, holds refreshing_ while the picker is set.
void TaskRowDetailView::refreshDuePopover()
{
    if (!popover_)
        return;
    const TaskRowEditor& editor = row_.editor();
    auto* picker = popover_->findChild<QDateTimeEdit*>(QStringLiteral("duePicker"));
    auto* timeButton = popover_->findChild<QPushButton*>(QStringLiteral("dueTimeButton"));
    const bool hasTime = editor.editDueDateHasTime();
    picker->setDisplayFormat(hasTime ? QStringLiteral("MMM d, yyyy h:mm AP") : QStringLiteral("MMM d, yyyy"));
    picker->setDateTime(editor.editDueDate.toQDateTime().toTimeZone(arch_.calendar().timeZone()));
    timeButton->setText(hasTime ? QStringLiteral("remove the time") : QStringLiteral("add a time"));
}

// Runs the same placement as relayout for a width the view does not have yet, without moving
// anything. The height is rounded up so that a fraction does not cut off the last line.
int TaskRowDetailView::heightForWidth(int width) const
{
    const double fields = column_->sizeHint().height();
    const auto placement = TaskRowDetailLayout::place(
        width, [this](double w) { return notes_->heightForWidthF(static_cast<int>(w)); }, fields);
    return static_cast<int>(std::ceil(placement.size.height()));
}

QSize TaskRowDetailView::sizeHint() const
{
    // At 700 the view is in its wide form, with notes 392 wide and the fields from 440 to 700, so
    // the height is that of the taller of the two.
    return QSize(700, heightForWidth(700));
}

// Places both parts for the current width, using the column's preferred height rather than its
// present one. It emits heightChanged each time, without comparing with the height before.
void TaskRowDetailView::relayout()
{
    const double fields = column_->sizeHint().height();
    const auto placement = TaskRowDetailLayout::place(
        width(), [this](double w) { return notes_->heightForWidthF(static_cast<int>(w)); }, fields);
    notes_->setGeometry(placement.notes.toAlignedRect());
    column_->setGeometry(placement.fields.toAlignedRect());
    // Placing the column can move the length field, and the mark, being outside the layouts, has
    // to be moved after it.
    if (doneMark_)
        doneMark_->move(length_->geometry().bottomLeft() + QPoint(0, 8 - DoneMark::kHeight));
    emit heightChanged();
}

void TaskRowDetailView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void TaskRowDetailView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The button's ink was stored as a fixed colour, so a new palette calls for looking it up
    // again. The flag keeps a palette event that arrives during this from starting it over.
    if (event->type() == QEvent::PaletteChange && !refreshing_) {
        refreshing_ = true;
        setInk(listButton_, MirnPalette::inkSecondary);
        refreshing_ = false;
    }
}

}  // namespace mirn
