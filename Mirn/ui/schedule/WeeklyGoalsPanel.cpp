/*
 * Shows the week's goals with their progress above a form that sets another one, and provides the
 * button that opens this panel. A click on "end" or "Set goal" only calls MirnArch; the list
 * catches up through MirnArch's signals, which queue refresh() to read the progress again and
 * rebuild the rows if they differ. The form's state lives in goalType_, target_, scopes_, scope_
 * and scopesOpen_: the handlers change those and then call showForm(), which copies them into the
 * widgets. list_ has to exist before refresh() runs, and the form's widgets before showForm()
 * does.
 */
#include "ui/schedule/WeeklyGoalsPanel.h"

#include "calendar/CalendarManager.h"
#include "model/Enumerations.h"
#include "model/WeeklyGoal.h"
#include "practices/WeeklyGoals.h"
#include "state/MirnArch.h"
#include "ui/kit/EmptyState.h"
#include "ui/kit/InkLabel.h"
#include "ui/kit/PanelPresenter.h"
#include "ui/kit/Tokens.h"
#include "ui/study/InkTextButton.h"
#include "ui/study/PracticeOptionRow.h"
#include "ui/study/StudyRule.h"

#include <QEvent>
#include <QPalette>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace mirn {

namespace {

// How far a goal has come: a thin gold line over a washed track.
class GoalProgressBar final : public QWidget {
public:
    // Progress beyond the target is cut to a full bar here, so callers may pass the plain
    // quotient, such as 1.4 for 7 hours of 5.
    GoalProgressBar(double fraction, QWidget* parent) : QWidget(parent), fraction_(std::clamp(fraction, 0.0, 1.0))
    {
        setFixedHeight(4);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF track(0, 0, width(), height());
        painter.setPen(Qt::NoPen);
        // The inks are looked up for this widget on each paint, so a repaint is enough to follow a
        // change of colour scheme.
        painter.setBrush(MirnPalette::wash.in(this));
        painter.drawRoundedRect(track, 2, 2);
        // With nothing done the bare track stays; without this return the minimum width below
        // would draw a gold dot.
        if (fraction_ <= 0)
            return;
        painter.setBrush(MirnPalette::gold.in(this));
        // Four pixels is the least width that holds both rounded ends of radius 2, and it keeps a
        // small start visible. In the panel the track is 380 − 2 × 24 = 332 wide, so 0.3 draws
        // 99.6 pixels, while 0.005 would give 1.66 and is raised to 4.
        painter.drawRoundedRect(QRectF(0, 0, std::max(4.0, track.width() * fraction_), track.height()), 2, 2);
    }

private:
    double fraction_;
};

QFont goalsSectionFont()
{
    QFont font = MirnFont::sans(11, QFont::Medium);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.3);
    return font;
}

// Builds one goal's widget and takes over the caller's "end" button by reparenting it, so deleting
// the row deletes the button too. The caller connects the button and puts the returned widget into
// a layout.
QWidget* goalRow(const WeeklyGoalsPanel::Row& row, InkTextButton* end, QWidget* parent)
{
    auto* widget = new QWidget(parent);
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(6);
    auto* line = new QHBoxLayout;
    line->setSpacing(12);
    auto* title = new InkLabel(row.title, MirnPalette::ink, MirnFont::sans(14), widget);
    // A long title wraps within the stretch it is given, while "end" stays level with its first
    // line through the top alignment.
    title->setWordWrap(true);
    line->addWidget(title, 1);
    end->setParent(widget);
    line->addWidget(end, 0, Qt::AlignTop);
    column->addLayout(line);
    column->addWidget(new GoalProgressBar(row.fraction, widget));
    const QString progress = row.reached ? row.progress + QStringLiteral(" · reached") : row.progress;
    column->addWidget(new InkLabel(progress, MirnPalette::inkMuted, MirnFont::sans(12), widget));
    return widget;
}

}  // namespace

// Hands the presenter a function that builds the panel rather than a finished widget. That
// function keeps plain pointers to both managers, so they must outlive the panel. It ignores the
// dismiss function it is given, because the panel asks for one itself when "done" is clicked.
QUuid WeeklyGoalsPanel::present(PanelPresenter& panels, MirnArch& arch, CalendarManager& calendarManager,
                                const QString& anchorName)
{
    PanelPresenter::Panel panel;
    panel.id = QUuid::createUuid();
    panel.width = kPanelWidth;
    panel.placement = MirnPanelPlacement::anchored(anchorName);
    MirnArch* state = &arch;
    CalendarManager* lists = &calendarManager;
    panel.content = [state, lists](std::function<void()>) -> QWidget* { return new WeeklyGoalsPanel(*state, *lists); };
    // Read before the move, since panel must not be relied on afterwards.
    const QUuid id = panel.id;
    panels.present(std::move(panel));
    return id;
}

// One string serves as the button's object name, as its reported anchor and as the name present()
// looks for, which is what ties the panel's position to this button. The click handler holds
// pointers to the presenter and both managers, so these must live as long as the button does.
QPushButton* WeeklyGoalsPanel::makeOpener(PanelPresenter& panels, MirnArch& arch, CalendarManager& calendarManager,
                                          QWidget* parent)
{
    const QString anchor = QStringLiteral("weeklyGoalsButton");
    auto* button = new InkTextButton(tr("Week goals"), MirnPalette::goldInk, MirnFont::sans(13, QFont::Medium), parent);
    button->setObjectName(anchor);
    reportPanelAnchor(button, MirnPanelAnchor{anchor});
    PanelPresenter* presenter = &panels;
    MirnArch* state = &arch;
    CalendarManager* lists = &calendarManager;
    connect(button, &QPushButton::clicked, button,
            [presenter, state, lists, anchor] { present(*presenter, *state, *lists, anchor); });
    return button;
}

WeeklyGoalsPanel::WeeklyGoalsPanel(MirnArch& arch, CalendarManager& calendarManager, QWidget* parent)
    : QWidget(parent), arch_(arch), calendarManager_(calendarManager)
{
    setObjectName(QStringLiteral("weeklyGoalsPanel"));
    setFixedWidth(kPanelWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(24, 20, 24, 14);
    headerRow->addWidget(new InkLabel(tr("This week"), MirnPalette::ink, MirnFont::serif(24), header), 0, Qt::AlignTop);
    headerRow->addStretch(1);
    auto* done = new InkTextButton(tr("done"), MirnPalette::gold, MirnFont::sans(13), header);
    done->setObjectName(QStringLiteral("weeklyGoalsDone"));
    // panelDismiss is asked at the moment of the click, not during construction, when the panel
    // made by present() has no parent yet.
    connect(done, &QPushButton::clicked, this, [this] { panelDismiss(this)(); });
    headerRow->addWidget(done, 0, Qt::AlignTop);
    layout->addWidget(header);
    layout->addWidget(new MirnSheetRule(this));

    auto* body = new QVBoxLayout;
    body->setContentsMargins(24, 10, 24, 22);
    body->setSpacing(0);
    list_ = new QVBoxLayout;
    list_->setSpacing(0);
    body->addLayout(list_);
    body->addSpacing(18);
    body->addWidget(makeForm());
    layout->addLayout(body);

    // Goals change by their own operations and progress with the completed history; both announce
    // themselves before or as they change, so the list is read once the turn is over.
    for (auto signal : {&MirnArch::objectWillChange, &MirnArch::completedHistoryChanged, &MirnArch::calendarDayKeyChanged}) {
        // One operation can raise several signals; refreshQueued_ folds them into a single refresh
        // on the next turn of the event loop. That delay also lets an "end" button finish its
        // click before its row is deleted. With the panel as context object, a queued refresh is
        // dropped if the panel is destroyed first.
        connect(&arch_, signal, this, [this] {
            if (refreshQueued_)
                return;
            refreshQueued_ = true;
            QTimer::singleShot(0, this, [this] {
                // Cleared before refresh() runs, so a signal raised during the refresh queues
                // another one instead of being lost.
                refreshQueued_ = false;
                refresh();
            });
        });
    }
    // Not deferred like the goal list: the choices are rebuilt as soon as the signal arrives. The
    // scope rows' own clicks go to chooseScope(), which rebuilds nothing, so no row is deleted by
    // its own click.
    connect(&calendarManager_, &CalendarManager::userListsChanged, this, &WeeklyGoalsPanel::fillScopes);
    refresh();
}

// Lays a label and a field side by side and reparents the field into the new row. The label's
// fixed 64 pixels line the fields up; with the spacing of 14 they begin at 78, a number the scope
// list's left margin repeats.
QWidget* WeeklyGoalsPanel::fieldRow(const QString& label, QWidget* field, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(14);
    auto* name = new InkLabel(label, MirnPalette::inkSecondary, MirnFont::sans(13), row);
    name->setFixedWidth(64);
    line->addWidget(name, 0, Qt::AlignVCenter);
    field->setParent(row);
    line->addWidget(field, 1);
    return row;
}

// Creates the widgets first and fills them last, because the calls at the end write to nearly all
// of them. The returned form is a child of the panel.
QWidget* WeeklyGoalsPanel::makeForm()
{
    auto* form = new QWidget(this);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(new InkLabel(tr("SET A GOAL FOR THE WEEK"), MirnPalette::inkSecondary, goalsSectionFont(), form));

    // The measure: two checkable rows, as the practice form lists its choices.
    auto* kinds = new QWidget(form);
    auto* kindColumn = new QVBoxLayout(kinds);
    kindColumn->setContentsMargins(0, 0, 0, 0);
    kindColumn->setSpacing(0);
    for (const auto& [type, text] : {std::pair{kGoalTypeHours, tr("Hours of focused work")}, std::pair{kGoalTypeTasks, tr("Tasks completed")}}) {
        auto* row = new PracticeOptionRow(text, false, kinds);
        const QString goalType = QString::fromLatin1(type);
        row->setObjectName(QStringLiteral("weeklyGoalKind:") + goalType);
        connect(row, &QAbstractButton::clicked, this, [this, goalType] { chooseKind(goalType); });
        kindColumn->addWidget(row);
        // Kept with its type so that showForm() can mark the chosen measure and unmark the other.
        kindRows_.emplace_back(goalType, row);
    }
    column->addWidget(fieldRow(tr("Measure"), kinds, form));

    // The target on the stepper the practice goal uses.
    auto* stepper = new QWidget(form);
    auto* steps = new QHBoxLayout(stepper);
    steps->setContentsMargins(0, 0, 0, 0);
    steps->setSpacing(14);
    auto* minus = new StepperButton(StepperButton::Symbol::minus, stepper);
    minus->setObjectName(QStringLiteral("weeklyGoalMinus"));
    minus->setAccessibleName(tr("Less"));
    connect(minus, &QAbstractButton::clicked, this, [this] { stepTarget(-1); });
    steps->addWidget(minus);
    amount_ = new InkLabel(QString(), MirnPalette::ink, MirnFont::sans(18), stepper);
    amount_->setObjectName(QStringLiteral("weeklyGoalAmount"));
    amount_->setAlignment(Qt::AlignCenter);
    amount_->setMinimumWidth(96);
    steps->addWidget(amount_);
    auto* plus = new StepperButton(StepperButton::Symbol::plus, stepper);
    plus->setObjectName(QStringLiteral("weeklyGoalPlus"));
    plus->setAccessibleName(tr("More"));
    connect(plus, &QAbstractButton::clicked, this, [this] { stepTarget(1); });
    steps->addWidget(plus);
    steps->addStretch(1);
    column->addWidget(fieldRow(tr("Target"), stepper, form));

    // What counts: the choice in gold ink, opening the list of choices beneath it.
    scopeButton_ = new InkTextButton(QString(), MirnPalette::goldInk, MirnFont::sans(14), form);
    scopeButton_->setObjectName(QStringLiteral("weeklyGoalScope"));
    scopeButton_->setUnderline(MirnPalette::goldInk);
    // Only opens or closes the list of choices; the chosen scope changes in chooseScope(), which
    // also closes the list.
    connect(scopeButton_, &QPushButton::clicked, this, [this] {
        scopesOpen_ = !scopesOpen_;
        showForm();
    });
    auto* scopeHolder = new QWidget(form);
    auto* scopeLine = new QHBoxLayout(scopeHolder);
    scopeLine->setContentsMargins(8, 0, 0, 0);
    scopeLine->addWidget(scopeButton_);
    scopeLine->addStretch(1);
    column->addWidget(fieldRow(tr("Counts"), scopeHolder, form));
    scopeList_ = new QWidget(form);
    scopeRows_ = new QVBoxLayout(scopeList_);
    // 64 for the label plus 14 of spacing puts the choices directly under the field column built
    // by fieldRow(). Change the three numbers together.
    scopeRows_->setContentsMargins(78, 0, 0, 4);
    scopeRows_->setSpacing(0);
    column->addWidget(scopeList_);

    // The title: a bare line on a hairline, as the practice form's name.
    auto* titleBox = new QWidget(form);
    auto* titleColumn = new QVBoxLayout(titleBox);
    titleColumn->setContentsMargins(8, 0, 0, 0);
    titleColumn->setSpacing(3);
    title_ = new QLineEdit(titleBox);
    title_->setObjectName(QStringLiteral("weeklyGoalTitle"));
    title_->setPlaceholderText(tr("Optional"));
    title_->setFrame(false);
    title_->setFont(MirnFont::sans(14));
    titleColumn->addWidget(title_);
    titleColumn->addWidget(new StudyRule(MirnPalette::rule, 1, 0, titleBox));
    column->addWidget(fieldRow(tr("Title"), titleBox, form));

    // The panel's other actions are gold ink words; a stock push button stood out in both schemes.
    set_ = new InkTextButton(tr("Set goal"), MirnPalette::goldInk, MirnFont::sans(13, QFont::Medium), form);
    set_->setObjectName(QStringLiteral("setWeeklyGoal"));
    column->addWidget(set_, 0, Qt::AlignRight);

    connect(set_, &QPushButton::clicked, this, &WeeklyGoalsPanel::setGoal);
    connect(title_, &QLineEdit::returnPressed, this, &WeeklyGoalsPanel::setGoal);
    applyFieldInk();
    // goalType_ is still empty here, so this call passes the "same kind" test and sets the
    // starting target of 5. scopes_ is empty as well, which scopeText() answers with an empty text
    // until fillScopes() runs on the next line.
    chooseKind(QString::fromLatin1(kGoalTypeHours));
    fillScopes();
    return form;
}

void WeeklyGoalsPanel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A palette change may arrive before makeForm() has created the title line, when title_ is
    // still null.
    if (event->type() == QEvent::PaletteChange && title_)
        applyFieldInk();
}

void WeeklyGoalsPanel::applyFieldInk()
{
    // The line's text and hint follow the scheme like every other ink.
    const QString style = QStringLiteral("QLineEdit { background: transparent; border: none; padding: 2px 0; color: %1; }")
                              .arg(MirnPalette::ink.in(this).name());
    // Skips restyling the line when the ink's colour has not changed.
    if (title_->styleSheet() != style)
        title_->setStyleSheet(style);
    QPalette palette = title_->palette();
    // The style sheet names only the text colour, so the hint gets its own through the palette
    // role.
    palette.setColor(QPalette::PlaceholderText, MirnPalette::inkMuted.in(this));
    title_->setPalette(palette);
}

// Rebuilds the choices and their rows together, in the same order, and keeps the current choice
// where it still exists. "All work" always comes first, so scopes_ is never empty once this has
// run.
void WeeklyGoalsPanel::fillScopes()
{
    // A copy, because scopes_ is cleared next. The empty Scope used on the first run has neither
    // list nor category and so matches "All work".
    const Scope kept = scopes_.empty() ? Scope{} : scopes_[scope_];
    scopes_.clear();
    scopes_.push_back({tr("All work"), std::nullopt, std::nullopt});
    for (const platform::StoreCalendar& list : calendarManager_.userLists())
        scopes_.push_back({tr("List: %1").arg(list.title), list.calendarIdentifier, std::nullopt});
    for (const auto& entry : RawValues<TaskCategory>::table) {
        const QString text = QString::fromUtf8(entry.second.data(), static_cast<qsizetype>(entry.second.size()));
        // The raw category text is what setGoal() hands on; the display name appears only in the
        // label.
        scopes_.push_back({tr("Category: %1").arg(categoryDisplayName(text)), std::nullopt, text});
    }
    // The choice is found again by identifier, not by position or label, so it survives a renamed
    // or moved list. With lists A and B and B chosen, scope_ is 2; once A is gone, B is found at
    // 1. If B itself is gone, scope_ stays 0, "All work".
    scope_ = 0;
    for (std::size_t i = 0; i < scopes_.size(); ++i) {
        if (scopes_[i].listID == kept.listID && scopes_[i].category == kept.category)
            scope_ = i;
    }
    // takeAt() hands over the layout item but not its widget, so both are deleted here.
    while (QLayoutItem* item = scopeRows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (std::size_t i = 0; i < scopes_.size(); ++i) {
        auto* row = new PracticeOptionRow(scopes_[i].text, i == scope_, scopeList_);
        row->setObjectName(QStringLiteral("weeklyGoalScope:") + scopes_[i].text);
        connect(row, &QAbstractButton::clicked, this, [this, i] { chooseScope(i); });
        scopeRows_->addWidget(row);
    }
    showForm();
}

void WeeklyGoalsPanel::chooseKind(const QString& goalType)
{
    // Choosing the current measure again keeps a target already stepped to. A real change resets
    // it: from 7.5 hours to tasks gives 10, and back to hours gives 5, not 7.5.
    if (goalType == goalType_)
        return;
    goalType_ = goalType;
    // Hours in half hours from five, tasks one by one from ten.
    target_ = goalType_ == QLatin1String(kGoalTypeHours) ? 5 : 10;
    showForm();
}

void WeeklyGoalsPanel::stepTarget(int direction)
{
    const bool hours = goalType_ == QLatin1String(kGoalTypeHours);
    const double step = hours ? 0.5 : 1;
    // The clamp keeps a target above zero: 0.5 hours stepped down gives 0 and returns to 0.5, and
    // one task stays at one. The upper ends are 100 hours and 500 tasks. Steps of 0.5 are exact in
    // a double, so repeated clicks add no rounding error.
    target_ = std::clamp(target_ + direction * step, hours ? 0.5 : 1.0, hours ? 100.0 : 500.0);
    showForm();
}

void WeeklyGoalsPanel::chooseScope(std::size_t index)
{
    scope_ = std::min(index, scopes_.size() - 1);
    scopesOpen_ = false;
    showForm();
}

QString WeeklyGoalsPanel::scopeText() const
{
    return scopes_.empty() ? QString() : scopes_[scope_].text;
}

void WeeklyGoalsPanel::showForm()
{
    for (const auto& [type, row] : kindRows_)
        row->setChosen(type == goalType_);
    const bool hours = goalType_ == QLatin1String(kGoalTypeHours);
    const qint64 count = std::llround(target_);
    amount_->setText(hours ? goalAmountText(target_) : QStringLiteral("%1 %2").arg(count).arg(count == 1 ? tr("task") : tr("tasks")));
    if (!scopeButton_)
        return;
    scopeButton_->setText(scopeText());
    scopeButton_->updateGeometry();
    // Position i in the layout is position i in scopes_, as fillScopes() adds the rows in that
    // order.
    for (int i = 0; i < scopeRows_->count(); ++i) {
        if (auto* row = qobject_cast<PracticeOptionRow*>(scopeRows_->itemAt(i)->widget()))
            row->setChosen(static_cast<std::size_t>(i) == scope_);
    }
    scopeList_->setVisible(scopesOpen_);
}

// Runs for the button and for Return in the title line. Only the title is cleared afterwards;
// measure, target and scope stay as they were for the next goal.
void WeeklyGoalsPanel::setGoal()
{
    const Scope& scope = scopes_[scope_];
    QString title = title_->text().trimmed();
    // A list goal without a title is named after the list the person chose.
    if (title.isEmpty() && scope.listID) {
        // Looks the title up in the lists because the scope's own text carries the "List: "
        // prefix. If the list is no longer found, the title stays empty, as it does for all work
        // or a category.
        for (const platform::StoreCalendar& list : calendarManager_.userLists())
            if (list.calendarIdentifier == *scope.listID)
                title = list.title;
    }
    arch_.addWeeklyGoal(title, goalType_, target_, scope.listID, scope.category);
    title_->clear();
}

QString WeeklyGoalsPanel::progressText(const WeeklyGoal& goal, double value)
{
    if (goal.isHoursGoal())
        return goalAmountText(value) + QStringLiteral(" of ") + goalAmountText(goal.targetValue());
    const qint64 target = std::llround(goal.targetValue());
    // The noun follows the target, not the count: 0 of 1 is "0 of 1 task".
    return QStringLiteral("%1 of %2 %3").arg(std::llround(value)).arg(target).arg(target == 1 ? tr("task") : tr("tasks"));
}

void WeeklyGoalsPanel::refresh()
{
    std::vector<Row> rows;
    for (const GoalProgress& progress : arch_.weeklyGoalProgress()) {
        const WeeklyGoal& goal = *progress.goal;
        const double target = goal.targetValue();
        // 1.5 hours of 5 gives 0.3. A target of zero or less counts as full, which avoids the
        // division.
        rows.push_back({goal.id(), goal.title(), progressText(goal, progress.currentValue),
                        target > 0 ? progress.currentValue / target : 1.0, progress.currentValue >= target});
    }
    // Unchanged rows keep their widgets. The count test matters on the first run without goals:
    // both vectors are empty and equal, but the "No goal" label has yet to be added.
    if (rows == rows_ && list_->count() > 0)
        return;
    rows_ = std::move(rows);
    while (QLayoutItem* item = list_->takeAt(0)) {
        delete item->widget();  // refreshes come in their own turn, never from a row's own click
        delete item;
    }
    if (rows_.empty()) {
        auto* none = new InkLabel(tr("No goal for this week yet."), MirnPalette::inkMuted, MirnFont::sans(13), this);
        none->setObjectName(QStringLiteral("noWeeklyGoal"));
        list_->addWidget(none);
        return;
    }
    for (const Row& row : rows_) {
        auto* end = new InkTextButton(tr("end"), MirnPalette::gold, MirnFont::sans(12), this);
        end->setObjectName(QStringLiteral("endWeeklyGoal:") + row.id);
        // The handler needs its own copy, since row refers into rows_, which a later refresh
        // replaces.
        const QString id = row.id;
        connect(end, &QPushButton::clicked, this, [this, id] { arch_.endWeeklyGoal(id); });
        list_->addWidget(goalRow(row, end, this));
    }
}

}  // namespace mirn
