#pragma once

#include "model/Habit.h"

#include <QWidget>
#include <functional>
#include <vector>

class QMenu;

namespace mirn {

class HabitStore;
class InkLabel;
class InkTextButton;

namespace platform {
class Clock;
}

// "You returned to <practice> for <30m>.": records a session done away from the timer. The duration is
// a menu; "Log this" stores the session (ending now) and closes the panel, or says why it could not and
// stays open; "Edit practice" closes
// the panel and hands over to the row's edit action 0.3 s later.
class PracticeManualLogSheet final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPanelWidth = 380;

    PracticeManualLogSheet(HabitStore& store, platform::Clock& clock, Habit habit, std::function<void()> onEdit,
                           QWidget* parent = nullptr);

    int manualMinutes() const { return manualMinutes_; }
    void setManualMinutes(int minutes);
    const std::vector<int>& durationOptions() const { return durationOptions_; }
    QMenu* durationMenu() const { return menu_; }

    // Where a session of `duration` logged at `now` ends: now, or the start of the oldest logged session
    // it would overlap, moved again until it overlaps none.
    static platform::Date manualSessionEnd(const std::vector<HabitSession>& logged, platform::Date now, double duration);

    void logThis();
    void editPractice();
    void closePanel();

private:
    HabitStore& store_;
    platform::Clock& clock_;
    Habit habit_;
    std::function<void()> onEdit_;
    int manualMinutes_ = 30;
    std::vector<int> durationOptions_{15, 30, 45, 60, 90, 120, 180, 240};
    InkTextButton* durationButton_ = nullptr;
    InkLabel* failure_ = nullptr;
    QMenu* menu_ = nullptr;
};

}  // namespace mirn
