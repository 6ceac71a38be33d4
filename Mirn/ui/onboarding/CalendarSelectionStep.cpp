/*
 * Shows a tickable row for each calendar, or an empty state when there are none. Ticks go out
 * through the toggle callback, and new values come in through setSelections, which updates rows in
 * place while the ids are unchanged and otherwise rebuilds them all in a reconciled order.
 */
#include "ui/onboarding/CalendarSelectionStep.h"

#include "ui/onboarding/OnboardingComponents.h"

#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

namespace mirn {

CalendarSelectionStep::CalendarSelectionStep(Toggle toggle, QWidget* parent) : QWidget(parent), toggle_(std::move(toggle))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(OnboardingParts::question(QStringLiteral("Which calendars should Mirn import?"), std::nullopt, this));
    empty_ = new EmptyOnboardingState(QStringLiteral("calendar"), QStringLiteral("No calendars available"),
                                      QStringLiteral("Mirn can still plan tasks, but it will not know when you are busy."), this);
    column->addWidget(empty_, 0, Qt::AlignHCenter);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bars are hidden, but a list taller than the 340-pixel limit can still be scrolled with
    // the wheel.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMaximumHeight(340);
    scroll->viewport()->setAutoFillBackground(false);
    list_ = new QWidget(scroll);
    rows_ = new QVBoxLayout(list_);
    rows_->setContentsMargins(0, 2, 0, 2);
    rows_->setSpacing(9);
    scroll->setWidget(list_);
    // This has to follow setWidget, which turns background filling on for the widget it is given.
    list_->setAutoFillBackground(false);
    scroll_ = scroll;
    column->addWidget(scroll_);
}

QStringList CalendarSelectionStep::defaultOrder(const std::vector<CalendarSelection>& selections)
{
    QStringList order;
    // Two passes keep the list order within each group: A off, B on, C off, D on gives B, D, A, C.
    for (bool selected : {true, false}) {
        for (const CalendarSelection& selection : selections) {
            if (selection.isSelected == selected)
                order.append(selection.calendarID);
        }
    }
    return order;
}

QStringList CalendarSelectionStep::reconcileOrder(const QStringList& order, const std::vector<CalendarSelection>& selections)
{
    QSet<QString> present;
    for (const CalendarSelection& selection : selections)
        present.insert(selection.calendarID);
    QStringList kept;
    // With the order C, A, X and the calendars A, B, C, X is dropped and B appended, giving C, A,
    // B. Repeated ids are kept once.
    for (const QString& id : order) {
        if (present.contains(id) && !kept.contains(id))
            kept.append(id);
    }
    for (const QString& id : defaultOrder(selections)) {
        if (!kept.contains(id))
            kept.append(id);
    }
    return kept;
}

CalendarSelectionRow* CalendarSelectionStep::row(const QString& calendarID) const
{
    for (CalendarSelectionRow* row : rowWidgets_) {
        if (row->selection().calendarID == calendarID)
            return row;
    }
    return nullptr;
}

void CalendarSelectionStep::setSelections(const std::vector<CalendarSelection>& selections)
{
    QStringList ids;
    for (const CalendarSelection& selection : selections)
        ids.append(selection.calendarID);
    empty_->setVisible(selections.empty());
    scroll_->setVisible(!selections.empty());
    // A tick changes no id: the rows only take the new values.
    if (ids == shownIDs_) {
        for (const CalendarSelection& selection : selections) {
            if (CalendarSelectionRow* shown = row(selection.calendarID))
                shown->setSelection(selection);
        }
        return;
    }
    shownIDs_ = ids;
    // order_ still holds the previous order here, which is how surviving calendars keep their
    // places.
    order_ = reconcileOrder(order_, selections);
    // Deleting a row also takes it out of its parent and layout, so rows_ is empty before the new
    // ones are added.
    for (CalendarSelectionRow* old : rowWidgets_)
        delete old;
    rowWidgets_.clear();
    for (const QString& id : order_) {
        // The search cannot fail, because reconcileOrder returns no id that is missing from
        // selections.
        const auto found = std::find_if(selections.begin(), selections.end(),
                                        [&id](const CalendarSelection& s) { return s.calendarID == id; });
        // The id is captured by value, so the callback does not depend on order_, which later
        // calls replace. An empty toggle_ is skipped because calling an empty std::function
        // throws.
        auto* row = new CalendarSelectionRow(*found, [this, id](bool on) {
            if (toggle_)
                toggle_(id, on);
        }, list_);
        rows_->addWidget(row);
        rowWidgets_.push_back(row);
    }
}

}  // namespace mirn
