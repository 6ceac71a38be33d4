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

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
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
        painter.setBrush(MirnPalette::wash.in(this));
        painter.drawRoundedRect(track, 2, 2);
        if (fraction_ <= 0)
            return;
        painter.setBrush(MirnPalette::gold.in(this));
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

QWidget* goalRow(const WeeklyGoalsPanel::Row& row, InkTextButton* end, QWidget* parent)
{
    auto* widget = new QWidget(parent);
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(6);
    auto* line = new QHBoxLayout;
    line->setSpacing(12);
    auto* title = new InkLabel(row.title, MirnPalette::ink, MirnFont::sans(14), widget);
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
    const QUuid id = panel.id;
    panels.present(std::move(panel));
    return id;
}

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
        connect(&arch_, signal, this, [this] {
            if (refreshQueued_)
                return;
            refreshQueued_ = true;
            QTimer::singleShot(0, this, [this] {
                refreshQueued_ = false;
                refresh();
            });
        });
    }
    connect(&calendarManager_, &CalendarManager::userListsChanged, this, &WeeklyGoalsPanel::fillScopes);
    refresh();
}

QWidget* WeeklyGoalsPanel::makeForm()
{
    auto* form = new QWidget(this);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(new InkLabel(tr("SET A GOAL FOR THE WEEK"), MirnPalette::inkSecondary, goalsSectionFont(), form));

    auto* fields = new QFormLayout;
    fields->setHorizontalSpacing(14);
    fields->setVerticalSpacing(8);
    fields->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    const auto label = [form](const QString& text) { return new InkLabel(text, MirnPalette::inkSecondary, MirnFont::sans(13), form); };

    kind_ = new QComboBox(form);
    kind_->setObjectName(QStringLiteral("weeklyGoalKind"));
    kind_->addItem(tr("Hours of focused work"), QString::fromLatin1(kGoalTypeHours));
    kind_->addItem(tr("Tasks completed"), QString::fromLatin1(kGoalTypeTasks));
    fields->addRow(label(tr("Measure")), kind_);

    target_ = new QDoubleSpinBox(form);
    target_->setObjectName(QStringLiteral("weeklyGoalTarget"));
    fields->addRow(label(tr("Target")), target_);

    scope_ = new QComboBox(form);
    scope_->setObjectName(QStringLiteral("weeklyGoalScope"));
    fields->addRow(label(tr("Counts")), scope_);

    title_ = new QLineEdit(form);
    title_->setObjectName(QStringLiteral("weeklyGoalTitle"));
    title_->setPlaceholderText(tr("Optional"));
    fields->addRow(label(tr("Title")), title_);
    column->addLayout(fields);

    // The panel's other actions are gold ink words; a stock push button stood out in both schemes.
    set_ = new InkTextButton(tr("Set goal"), MirnPalette::goldInk, MirnFont::sans(13, QFont::Medium), form);
    set_->setObjectName(QStringLiteral("setWeeklyGoal"));
    column->addWidget(set_, 0, Qt::AlignRight);

    connect(kind_, &QComboBox::currentIndexChanged, this, &WeeklyGoalsPanel::kindChanged);
    connect(set_, &QPushButton::clicked, this, &WeeklyGoalsPanel::setGoal);
    connect(title_, &QLineEdit::returnPressed, this, &WeeklyGoalsPanel::setGoal);
    kindChanged();
    fillScopes();
    return form;
}

void WeeklyGoalsPanel::fillScopes()
{
    const QVariant kept = scope_->currentData();
    scope_->clear();
    scope_->addItem(tr("All work"), QStringList());
    for (const platform::StoreCalendar& list : calendarManager_.userLists())
        scope_->addItem(tr("List: %1").arg(list.title), QStringList{QStringLiteral("list"), list.calendarIdentifier});
    for (const auto& entry : RawValues<TaskCategory>::table) {
        const QString text = QString::fromUtf8(entry.second.data(), static_cast<qsizetype>(entry.second.size()));
        scope_->addItem(tr("Category: %1").arg(categoryDisplayName(text)), QStringList{QStringLiteral("category"), text});
    }
    scope_->setCurrentIndex(std::max(0, scope_->findData(kept)));
}

void WeeklyGoalsPanel::kindChanged()
{
    // Hours in half hours, tasks one by one.
    if (kind_->currentData().toString() == QLatin1String(kGoalTypeHours)) {
        target_->setDecimals(1);
        target_->setRange(0.5, 100);
        target_->setSingleStep(0.5);
        target_->setSuffix(tr(" h"));
        target_->setValue(5);
    } else {
        target_->setDecimals(0);
        target_->setRange(1, 500);
        target_->setSingleStep(1);
        target_->setSuffix(tr(" tasks"));
        target_->setValue(10);
    }
}

void WeeklyGoalsPanel::setGoal()
{
    const QStringList scope = scope_->currentData().toStringList();
    std::optional<QString> listID;
    std::optional<QString> category;
    if (scope.size() == 2 && scope.front() == QLatin1String("list"))
        listID = scope.back();
    else if (scope.size() == 2)
        category = scope.back();
    QString title = title_->text().trimmed();
    // A list goal without a title is named after the list the person chose.
    if (title.isEmpty() && listID) {
        for (const platform::StoreCalendar& list : calendarManager_.userLists())
            if (list.calendarIdentifier == *listID)
                title = list.title;
    }
    arch_.addWeeklyGoal(title, kind_->currentData().toString(), target_->value(), listID, category);
    title_->clear();
}

QString WeeklyGoalsPanel::progressText(const WeeklyGoal& goal, double value)
{
    if (goal.isHoursGoal())
        return goalAmountText(value) + QStringLiteral(" of ") + goalAmountText(goal.targetValue());
    const qint64 target = std::llround(goal.targetValue());
    return QStringLiteral("%1 of %2 %3").arg(std::llround(value)).arg(target).arg(target == 1 ? tr("task") : tr("tasks"));
}

void WeeklyGoalsPanel::refresh()
{
    std::vector<Row> rows;
    for (const GoalProgress& progress : arch_.weeklyGoalProgress()) {
        const WeeklyGoal& goal = *progress.goal;
        const double target = goal.targetValue();
        rows.push_back({goal.id(), goal.title(), progressText(goal, progress.currentValue),
                        target > 0 ? progress.currentValue / target : 1.0, progress.currentValue >= target});
    }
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
        const QString id = row.id;
        connect(end, &QPushButton::clicked, this, [this, id] { arch_.endWeeklyGoal(id); });
        list_->addWidget(goalRow(row, end, this));
    }
}

}  // namespace mirn
