#pragma once

#include "model/CalendarSelection.h"

#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

class QVBoxLayout;

namespace mirn {

class CalendarSelectionRow;

// Which event calendars the planner reads as busy time: one row per calendar to tick, or a card
// when there is none. The rows keep their places while ticked; the selections live with the flow.
class CalendarSelectionStep final : public QWidget {
    Q_OBJECT
public:
    using Toggle = std::function<void(const QString& calendarID, bool selected)>;

    CalendarSelectionStep(Toggle toggle, QWidget* parent = nullptr);

    // New selections from the flow: rows of calendars that went are dropped, new ones appended.
    void setSelections(const std::vector<CalendarSelection>& selections);
    const QStringList& order() const { return order_; }
    CalendarSelectionRow* row(const QString& calendarID) const;

    // The selected calendars' ids, then the others', each in list order.
    static QStringList defaultOrder(const std::vector<CalendarSelection>& selections);
    // The ids of the order still present, in place, then the new ones in their default order.
    static QStringList reconcileOrder(const QStringList& order, const std::vector<CalendarSelection>& selections);

private:
    Toggle toggle_;
    QStringList order_;
    QStringList shownIDs_;
    QWidget* empty_ = nullptr;
    QWidget* scroll_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    std::vector<CalendarSelectionRow*> rowWidgets_;
};

}  // namespace mirn
