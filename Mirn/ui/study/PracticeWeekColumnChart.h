#pragma once

#include "platform/Calendar.h"
#include "platform/Date.h"

#include <QString>
#include <QWidget>
#include <map>
#include <vector>

namespace mirn {

class MotionValue;

// One day of a ledger row's week chart: its bar and texts.
struct PracticeDayColumn {
    platform::Date day;
    double duration = 0;  // seconds
    double referenceDuration = 1;
    double maxColumnHeight = 40;
    double labelGap = 5;
    double labelHeight = 12;

    // Any practice shows at least 5 points; a day above the reference is drawn at full height.
    double barHeight() const;
    // The duration, or "No session" on an idle day.
    QString helpText() const;
    // "Tuesday, 45m" or "Tuesday, no session".
    QString accessibilityLabel(const platform::Calendar& calendar) const;
};

// The seven days of a practice's shown week: a gold bar per day with its time above and the weekday
// below; an idle day shows a short flat tick. Bars settle with a spring after a short pause.
class PracticeWeekColumnChart final : public QWidget {
    Q_OBJECT
public:
    PracticeWeekColumnChart(std::vector<platform::Date> weekDays, std::map<platform::Date, double> dailyDurations,
                            double referenceDuration, platform::Calendar calendar, QWidget* parent = nullptr);

    void setValues(std::vector<platform::Date> weekDays, std::map<platform::Date, double> dailyDurations,
                   double referenceDuration);
    // The columns as drawn from the current values (their final state).
    std::vector<PracticeDayColumn> columns() const;
    // The column rectangle of day `index`.
    QRectF columnRect(int index) const;

    QSize sizeHint() const override { return {280, 57 + 5 + 14}; }
    QSize minimumSizeHint() const override { return {140, 57 + 5 + 14}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void syncBars(bool animate);
    // One element per day for assistive technology, over its column, read as its label.
    void syncAccessibleColumns();

    std::vector<platform::Date> weekDays_;
    std::map<platform::Date, double> dailyDurations_;
    double referenceDuration_;
    platform::Calendar calendar_;
    std::vector<MotionValue*> bars_;
    std::vector<QWidget*> accessibleColumns_;
};

}  // namespace mirn
