#pragma once

#include "model/Habit.h"
#include "platform/Calendar.h"
#include "platform/Date.h"

#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QLabel;

namespace mirn {

class HabitStore;
class MirnArch;
class MotionValue;
class PanelPresenter;
class PracticeWeekColumnChart;
class RollingText;

namespace platform {
class Clock;
}

// One practice's row of the week ledger: name and areas, the week chart, the week's time against the
// goal, "Start" (a session now, through the central state) and "Log past" (a panel to record one done
// away from the timer). A click elsewhere on the row edits the practice.
class PracticeLedgerEntry final : public QWidget {
    Q_OBJECT
public:
    struct Services {
        HabitStore& store;
        MirnArch& arch;
        PanelPresenter& panels;
        platform::Clock& clock;
        platform::Calendar calendar;
    };

    PracticeLedgerEntry(Services services, Habit habit, std::vector<platform::Date> weekDays, std::function<void()> onEdit,
                        QWidget* parent = nullptr);

    const Habit& habit() const { return habit_; }
    // The row's "Log past" anchor, its own among the rows.
    QString logPastAnchorName() const;
    const std::optional<QUuid>& manualLogPanelID() const { return manualLogPanelID_; }

    QString weekHoursText() const;
    QString goalLine() const;
    // The week time was `previous` when the row was last built for this week: the figure rolls on
    // from it to today's.
    void rollWeekHoursFrom(const QString& previous);
    RollingText* weekHours() const { return hours_; }
    PracticeWeekColumnChart* chart() const { return chart_; }

    void start();
    void setShowingManualLog(bool showing);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Services services_;
    Habit habit_;
    std::vector<platform::Date> weekDays_;
    std::function<void()> onEdit_;
    bool showingManualLog_ = false;
    std::optional<QUuid> manualLogPanelID_;
    MotionValue* hover_;
    PracticeWeekColumnChart* chart_ = nullptr;
    RollingText* hours_ = nullptr;
};

}  // namespace mirn
