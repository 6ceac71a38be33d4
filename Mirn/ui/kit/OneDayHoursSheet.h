#pragma once

#include "model/DayAvailability.h"
#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "platform/Date.h"
#include "platform/DefaultsStore.h"

#include <QWidget>
#include <functional>

class QDoubleSpinBox;
class QPushButton;

namespace mirn {

class MirnPreferencesManager;

// Edits one date's hours without touching the week: when the day starts, ends and winds down. "Keep"
// stores the date's own hours (or drops them when they equal the weekday's usual ones), "Back to usual"
// drops them, "Cancel" closes. Shown as a 340-point panel; it closes its panel through `panelDismiss`.
class OneDayHoursSheet final : public QWidget {
    Q_OBJECT
public:
    struct Services {
        MirnPreferencesManager* preferences = nullptr;
        const platform::DefaultsStore* defaults = nullptr;  // where the week and the exceptions are stored
        platform::Clock* clock = nullptr;
        std::function<platform::Calendar()> calendar;
    };

    OneDayHoursSheet(platform::Date date, Services services, QWidget* parent = nullptr);

    static constexpr int kPanelWidth = 340;

    // "9:00", "23:30", "0:00 (next day)".
    static QString timeText(double hours);
    // Hours to whole minutes, halves away from zero.
    static qint64 minutes(double hours);

    double startHour() const;
    double endHour() const;
    double edgeHour() const;
    void setStartHour(double hours);
    void setEndHour(double hours);
    void setEdgeHour(double hours);
    bool isLoaded() const { return loaded_; }

    // Reads the date's hours once (the planner's view of the day); later calls do nothing.
    void load();
    // The weekday's usual entry, whatever the date's own hours.
    DayAvailability usualDay() const;
    bool hasException() const;

    void keep();
    void backToUsual();
    void cancel();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void dismiss();
    void refreshBackToUsual();

    platform::Date date_;
    Services services_;
    bool loaded_ = false;
    QDoubleSpinBox* start_ = nullptr;
    QDoubleSpinBox* end_ = nullptr;
    QDoubleSpinBox* edge_ = nullptr;
    QPushButton* backToUsual_ = nullptr;
};

}  // namespace mirn
