/*
 * Builds the goal, spread and pace rows of the practice form over a PracticeFormState held by
 * reference, which must outlive the widget. Each control's click runs through change(), which
 * edits the state, rolls the visible amounts, calls refresh() and then emits stateChanged().
 * refresh() copies the texts, the open row and the chosen options from the state into the widgets
 * and does not emit stateChanged(), so code that changes the state elsewhere can call it directly.
 */
#include "ui/study/PracticeGoalRows.h"

#include "ui/kit/InkLabel.h"
#include "ui/kit/Motion.h"
#include "ui/kit/RollingText.h"
#include "ui/kit/Tokens.h"
#include "ui/study/InkTextButton.h"
#include "ui/study/PracticeFormState.h"
#include "ui/study/PracticeOptionRow.h"
#include "ui/study/StudyRule.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace mirn {

namespace {

// The order of the spread rows on screen. refresh() pairs entry i with spreadRows_[i], so the rows
// must be created from this array, in this order.
constexpr PursuitCadence kSpreadOrder[] = {PursuitCadence::mostDays, PursuitCadence::fewTimesAWeek, PursuitCadence::weekly,
                                           PursuitCadence::whenThereIsRoom};

// A full-width row that is one button: title, value, and a gold chevron turned down while open.
class GoalRowButton final : public QWidget {
public:
    // The open state is not stored here: isOpen is asked at each paint, so the row needs an
    // update() when the state changes.
    GoalRowButton(std::function<void()> onPress, std::function<bool()> isOpen, bool chevron, QWidget* parent)
        : QWidget(parent), onPress_(std::move(onPress)), isOpen_(std::move(isOpen)), chevron_(chevron)
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Only a left-button release inside the row counts, so a press dragged off it does
        // nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            onPress_();
    }
    void paintEvent(QPaintEvent*) override
    {
        if (!chevron_)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(MirnPalette::gold.in(this), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The chevron's centre lies 16 pixels in from the right edge, within the 30-pixel margin
        // that makeRow() keeps free of the value.
        const QPointF c(width() - 12 - 4, height() / 2.0);
        painter.translate(c);
        // The origin is now the chevron's centre, so a quarter turn swings its tip from (2, 0) to
        // (0, 2), pointing down, without moving it sideways.
        if (isOpen_())
            painter.rotate(90);
        painter.drawPolyline(QPolygonF{QPointF(-2, -4), QPointF(2, 0), QPointF(-2, 4)});
    }

private:
    std::function<void()> onPress_;
    std::function<bool()> isOpen_;
    bool chevron_;
};

}  // namespace

PracticeGoalRows::PracticeGoalRows(PracticeFormState& state, QWidget* parent) : QWidget(parent), state_(state)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(13, 0, 13, 0);
    column->setSpacing(0);

    // The goal's value rolls to each new amount, as the stepper's does.
    goalValue_ = new RollingText(QString(), MirnPalette::inkSecondary, MirnFont::sans(14), this);
    goalValue_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Room above and below its line for the roll, which carries the old and new values 0.6 lines
    // each way: the row's value is never cut at its own line.
    goalValue_->setMinimumHeight(static_cast<int>(std::ceil(QFontMetricsF(goalValue_->font()).height() * 2.2)));
    column->addWidget(makeRow(QStringLiteral("practiceGoalRow"), QStringLiteral("Each week"), goalValue_, true));
    goalEditor_ = new QWidget(this);
    goalEditor_->setObjectName(QStringLiteral("practiceGoalEditor"));
    auto* editor = new QVBoxLayout(goalEditor_);
    editor->setContentsMargins(12, 2, 12, 14);
    editor->setSpacing(12);
    auto* stepper = new QHBoxLayout;
    stepper->setSpacing(18);
    stepper->addStretch(1);
    auto* minus = new StepperButton(StepperButton::Symbol::minus, goalEditor_);
    minus->setObjectName(QStringLiteral("practiceGoalMinus"));
    // Passes true for countsDown, so the amounts roll downwards; the other controls leave it
    // false.
    connect(minus, &QAbstractButton::clicked, this, [this] { change([this] { state_.stepDown(); }, true); });
    stepper->addWidget(minus);
    // Its digits of one width; a change rolls in the way the amount went.
    stepperAmount_ = new RollingText(QString(), MirnPalette::ink, MirnFont::sans(22), goalEditor_);
    stepperAmount_->setTabularDigits(true);
    stepperAmount_->setObjectName(QStringLiteral("practiceGoalAmount"));
    stepperAmount_->setAlignment(Qt::AlignCenter);
    // Keeps the two buttons from shifting while the amount is narrower than this.
    stepperAmount_->setMinimumWidth(104);
    stepper->addWidget(stepperAmount_);
    auto* plus = new StepperButton(StepperButton::Symbol::plus, goalEditor_);
    plus->setObjectName(QStringLiteral("practiceGoalPlus"));
    connect(plus, &QAbstractButton::clicked, this, [this] { change([this] { state_.stepUp(); }); });
    stepper->addWidget(plus);
    stepper->addStretch(1);
    editor->addLayout(stepper);
    kindSwitch_ = new InkTextButton(QString(), MirnPalette::inkMuted, MirnFont::sans(12), goalEditor_);
    kindSwitch_->setObjectName(QStringLiteral("practiceGoalKindSwitch"));
    connect(kindSwitch_, &QPushButton::clicked, this, [this] { change([this] { state_.toggleGoalKind(); }); });
    editor->addWidget(kindSwitch_, 0, Qt::AlignHCenter);
    column->addWidget(goalEditor_);
    column->addWidget(new StudyRule(MirnPalette::wash, 1, 0, this));

    spreadValue_ = new InkLabel(QString(), MirnPalette::inkSecondary, MirnFont::sans(14), this);
    column->addWidget(makeRow(QStringLiteral("practiceSpreadRow"), QStringLiteral("Spread"), spreadValue_, true));
    spreadList_ = new QWidget(this);
    spreadList_->setObjectName(QStringLiteral("practiceSpreadList"));
    auto* spread = new QVBoxLayout(spreadList_);
    spread->setContentsMargins(12, 0, 12, 14);
    spread->setSpacing(0);
    for (const PursuitCadence cadence : kSpreadOrder) {
        auto* row = new PracticeOptionRow(displayLabel(cadence), false, spreadList_);
        row->setObjectName(QStringLiteral("practiceSpread-") + toRaw(cadence));
        // The cadence is captured by value, because the loop variable is gone by the time of a
        // click.
        connect(row, &QAbstractButton::clicked, this, [this, cadence] { change([this, cadence] { state_.chooseCadence(cadence); }); });
        spread->addWidget(row);
        spreadRows_.push_back(row);
    }
    column->addWidget(spreadList_);
    column->addWidget(new StudyRule(MirnPalette::wash, 1, 0, this));

    auto* pace = new QWidget(this);
    pace->setObjectName(QStringLiteral("practicePaceRow"));
    auto* paceLine = new QHBoxLayout(pace);
    paceLine->setContentsMargins(12, 9, 12, 9);
    paceLine->setSpacing(0);
    paceLine->addWidget(new InkLabel(QStringLiteral("Pace"), MirnPalette::inkSecondary, MirnFont::sans(13)));
    paceLine->addStretch(1);
    paceValue_ = new InkTextButton(QString(), MirnPalette::goldInk, MirnFont::sans(14), pace);
    paceValue_->setObjectName(QStringLiteral("practicePaceToggle"));
    paceValue_->setUnderline(MirnPalette::goldInk);
    paceValue_->setAccessibleName(QStringLiteral("Pace"));
    // A click flips the button's own checked state before the handler runs; refresh() then sets it
    // from isPaced, so the form's state decides.
    paceValue_->setCheckable(true);
    connect(paceValue_, &QPushButton::clicked, this, [this] { change([this] { state_.togglePace(); }); });
    paceLine->addWidget(paceValue_);
    column->addWidget(pace);
    // Comes last because it uses the child widgets made above, whose texts are still empty until
    // now.
    refresh();
}

QWidget* PracticeGoalRows::makeRow(const QString& objectName, const QString& title, QWidget* value, bool chevron)
{
    // The object name picks the key: "practiceGoalRow" gives "week", any other name gives
    // "spread". refresh() compares expandedRow with the same two keys to show the editors.
    const QString row = objectName == QLatin1String("practiceGoalRow") ? QStringLiteral("week") : QStringLiteral("spread");
    auto* button = new GoalRowButton([this, row] { change([this, row] { state_.toggleRow(row); }); },
                                     [this, row] { return state_.expandedRow == row; }, chevron, this);
    button->setObjectName(objectName);
    auto* line = new QHBoxLayout(button);
    line->setContentsMargins(12, 9, 12 + 18, 9);
    line->setSpacing(0);
    line->addWidget(new InkLabel(title, MirnPalette::inkSecondary, MirnFont::sans(13)));
    line->addStretch(1);
    value->setParent(button);
    value->setObjectName(objectName + QStringLiteral("Value"));
    line->addWidget(value);
    return button;
}

// The order matters. The edit comes first, since the roll reads the new goalSummary(); the roll
// comes before refresh(), whose setText() would otherwise put the new amount in at once.
void PracticeGoalRows::change(const std::function<void()>& edit, bool countsDown)
{
    edit();
    // The stepper's changes run on its spring (response 0.22, damping 0.85); the row's value above
    // rolls with the amount.
    for (RollingText* amount : {stepperAmount_, goalValue_}) {
        // A hidden or still empty amount is not rolled and gets its text from refresh(). When this
        // edit has just opened the goal row, the stepper's amount is still hidden here.
        if (amount->isVisible() && !amount->text().isEmpty())
            amount->rollTo(state_.goalSummary(), Animation::spring(0.22, 0.85), countsDown);
    }
    refresh();
    // Sent after refresh(), so listeners find the rows already showing the new state.
    Q_EMIT stateChanged();
}

void PracticeGoalRows::refresh()
{
    // Sets the text only where it differs, so an edit that leaves the goal alone, such as a new
    // spread, does not touch the amount.
    if (goalValue_->text() != state_.goalSummary())
        goalValue_->setText(state_.goalSummary());
    if (stepperAmount_->text() != state_.goalSummary())
        stepperAmount_->setText(state_.goalSummary());
    // The text names the kind a click would change to, not the current one.
    kindSwitch_->setText(state_.goalKind == QLatin1String("duration") ? QStringLiteral("count sessions instead")
                                                                        : QStringLiteral("track time instead"));
    // The two texts differ in length, so the layout has to ask for the size again.
    kindSwitch_->updateGeometry();
    // expandedRow holds a single key, so at most one of the two editors shows; any other value
    // closes both.
    goalEditor_->setVisible(state_.expandedRow == QStringLiteral("week"));
    spreadValue_->setText(displayLabel(state_.cadence));
    spreadList_->setVisible(state_.expandedRow == QStringLiteral("spread"));
    for (std::size_t i = 0; i < spreadRows_.size(); ++i)
        spreadRows_[i]->setChosen(kSpreadOrder[i] == state_.cadence);
    paceValue_->setText(state_.paceLabel());
    // setChecked() does not emit clicked, so this cannot lead back into change().
    paceValue_->setChecked(state_.isPaced);
    paceValue_->updateGeometry();
    update();
    // The row buttons are direct children and read their open state only while painting, so they
    // are repainted here to turn their chevrons.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        child->update();
}

}  // namespace mirn
