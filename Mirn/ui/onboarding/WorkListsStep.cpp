/*
 * Lays out the onboarding page on which lists are set to work, just reminders or off. The
 * constructor builds the fixed frame once: a question, a scroll area for the rows and a note below
 * it. `showLists` then fills the frame and may be called again at any time; it throws the old rows
 * away and decides which of the empty state, the scroll area and the note can be seen. A choice
 * leaves through the row's control and the `pick_` callback with the list's id, and the row's own
 * fill and title ink follow only when `showLists` runs again.
 */
#include "ui/onboarding/WorkListsStep.h"

#include "ui/kit/InkLabel.h"
#include "ui/onboarding/OnboardingComponents.h"
#include "ui/tasks/ReminderListStateControl.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace mirn {

namespace {

// One list: its dot, its title, and the three-way control; the row fill follows the state.
class WorkListRow final : public QWidget {
public:
    // The state is read once, for the title's ink, the fill and the control. Nothing updates them
    // later, so a new state needs a new row.
    WorkListRow(const ReminderListOption& option, ReminderListState state, std::function<void(ReminderListState)> pick,
                QWidget* parent)
        : QWidget(parent), colour_(option.color), state_(state)
    {
        setObjectName(QStringLiteral("list-") + option.id);
        setAccessibleName(option.title);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(15, 6, 15, 6);
        row->setSpacing(13);
        // Holds a 10 by 10 place in the layout so that the title starts clear of the dot.
        auto* dot = new QWidget(this);  // the dot is painted in its place
        dot->setFixedSize(10, 10);
        row->addWidget(dot, 0, Qt::AlignVCenter);
        auto* title = new InkLabel(option.title, state == ReminderListState::off ? MirnPalette::inkMuted : MirnPalette::ink,
                                   MirnFont::sans(15, QFont::Medium), this);
        title->setWordWrap(true);
        row->addWidget(title, 1);
        row->addSpacing(8);
        control_ = new ReminderListStateControl(state, std::move(pick), this);
        control_->setAccessibleName(option.title);
        control_->speakForRow(this);
        row->addWidget(control_, 0, Qt::AlignVCenter);
    }
    ReminderListStateControl* control() const { return control_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const bool work = state_ == ReminderListState::work;
        OnboardingParts::paintRowFill(p, this, QRectF(rect()), 8,
                                      work ? MirnPalette::choiceFill.in(this) : MirnPalette::onboardingCard.in(this, 0.88),
                                      work ? MirnPalette::inkMuted.in(this, 0.28) : MirnPalette::wash.in(this));
        p.setPen(Qt::NoPen);
        p.setBrush(colour_);
        // The 15 here is the layout's left margin and the 10 the size of the placeholder, so they
        // must change together. In a row 44 high the dot runs from 17 to 27.
        p.drawEllipse(QRectF(15, height() / 2.0 - 5, 10, 10));
    }

private:
    QColor colour_;
    ReminderListState state_;
    ReminderListStateControl* control_ = nullptr;
};

}  // namespace

WorkListsStep::WorkListsStep(Pick pick, QWidget* parent) : QWidget(parent), pick_(std::move(pick))
{
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(16);
    column_->addWidget(OnboardingParts::question(
        QStringLiteral("Which lists should Mirn plan?"),
        QStringLiteral("Mirn plans the tasks in your work lists into your week. A list for things like groceries or "
                       "birthdays can stay as just reminders, so each one shows up on its day without Mirn setting time "
                       "aside for it. If you turn a list off, Mirn leaves it alone."),
        this));
    // The resizable inner widget takes the viewport's width, so long titles wrap instead of
    // running off sideways. Beyond a height of 340 the rows scroll.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMaximumHeight(340);
    scroll->viewport()->setAutoFillBackground(false);
    list_ = new QWidget(scroll);
    rows_ = new QVBoxLayout(list_);
    rows_->setContentsMargins(0, 2, 0, 2);
    rows_->setSpacing(9);
    scroll->setWidget(list_);
    // `QScrollArea::setWidget` turns the background fill on for the widget it is given, so this
    // has to come after that call.
    list_->setAutoFillBackground(false);
    scroll_ = scroll;
    column_->addWidget(scroll_);
    allOff_ = new InkLabel(QStringLiteral("Everything is off, so Mirn has nothing to plan yet. Turn a list back to work "
                                          "whenever you like."),
                           MirnPalette::inkMuted, MirnFont::sans(12), this);
    allOff_->setObjectName(QStringLiteral("everythingOff"));
    allOff_->setWordWrap(true);
    column_->addWidget(allOff_);
}

bool WorkListsStep::everythingOff(const std::vector<ReminderListOption>& options, const ReminderListSets& sets)
{
    return std::all_of(options.begin(), options.end(),
                       [&sets](const ReminderListOption& o) { return sets.state(o.id) == ReminderListState::off; });
}

// Gives null for an id that is not shown. The pointer is good until the next `showLists`, which
// replaces the controls.
ReminderListStateControl* WorkListsStep::control(const QString& listID) const
{
    for (const auto& [id, control] : controls_) {
        if (id == listID)
            return control;
    }
    return nullptr;
}

bool WorkListsStep::showsEverythingOff() const
{
    // Asks for the note's own hidden flag, not `isVisible`, which would also be false while the
    // page around it is not on screen.
    return !allOff_->isHidden();
}

void WorkListsStep::showLists(const std::vector<ReminderListOption>& options, const ReminderListSets& sets, bool remindersAuthorized)
{
    // Deletion waits for the event loop, so the old empty state is hidden now, and the pointer is
    // cleared so that `emptyState` does not hand out a widget about to go.
    if (empty_) {
        empty_->deleteLater();
        empty_->hide();
        empty_ = nullptr;
    }
    if (options.empty()) {
        empty_ = remindersAuthorized
            ? new EmptyOnboardingState(QStringLiteral("list.bullet"), QStringLiteral("No lists yet"),
                                       QStringLiteral("Mirn reads these from the task lists in your calendars folder. Make a "
                                                      "list there and it shows up here, or leave this and set it in Settings."),
                                       this)
            : new EmptyOnboardingState(QStringLiteral("list.bullet"), QStringLiteral("Mirn can't see your lists"),
                                       QStringLiteral("Mirn reads these from the task lists in your calendars folder, and it "
                                                      "can't read that folder yet. You can set your lists in Settings once it can."),
                                       this);
        // Index 1 puts it right after the question, ahead of the scroll area.
        column_->insertWidget(1, empty_, 0, Qt::AlignHCenter);
    }
    scroll_->setVisible(!options.empty());
    // `everythingOff` is true for no lists at all, so the empty check keeps this note from joining
    // the empty state.
    allOff_->setVisible(!options.empty() && everythingOff(options, sets));

    // The rows are made again: a control shows its choice at once, and the committed state follows.
    for (QWidget* row : rowWidgets_) {
        // A pick may lead back here while the control that sent it is still running, so rows are
        // hidden at once and deleted later.
        row->hide();
        row->deleteLater();
    }
    rowWidgets_.clear();
    // These pointers belong to the rows just discarded, so both vectors are emptied together.
    controls_.clear();
    for (const ReminderListOption& option : options) {
        const QString id = option.id;
        // The id is captured by value because `option` refers to the caller's vector, which may be
        // gone by the time of a click.
        auto* row = new WorkListRow(option, sets.state(id), [this, id](ReminderListState state) {
            if (pick_)
                pick_(state, id);
        }, list_);
        rows_->addWidget(row);
        rowWidgets_.push_back(row);
        controls_.emplace_back(id, row->control());
    }
    shownOptions_ = options;
}

}  // namespace mirn
