#pragma once

#include "calendar/CalendarEventSnapshot.h"
#include "platform/Calendar.h"
#include "platform/Date.h"

#include <QHash>
#include <QObject>
#include <QRectF>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace mirn {

// The calendar events of recently shown days (at most 60, least recently used dropped first), so a
// column scrolled back into view draws its events without asking the store again.
class WeekDayEventCache final : public QObject {
    Q_OBJECT
public:
    static constexpr int capacity = 60;

    explicit WeekDayEventCache(std::function<platform::Calendar()> calendar, QObject* parent = nullptr);

    int generation() const { return generation_; }
    // The events kept for the day of `date`; a hit makes that day the most recent.
    std::optional<std::vector<CalendarEventSnapshot>> events(platform::Date date);
    // Keeps the day's events (replacing earlier ones) as the most recent day, then trims.
    void store(platform::Date date, std::vector<CalendarEventSnapshot> events);
    void touch(platform::Date dayStart);
    void trim();
    // Forgets every day and bumps the generation, so that columns load their events again.
    void removeAll();

    const std::vector<platform::Date>& order() const { return order_; }

Q_SIGNALS:
    void generationChanged();

private:
    std::function<platform::Calendar()> calendar_;
    int generation_ = 0;
    std::map<platform::Date, std::vector<CalendarEventSnapshot>> storage_;
    std::vector<platform::Date> order_;
};

// The inputs a column's card layout depends on; equal keys give equal layouts.
struct DayLayoutKey {
    struct BlockKey {
        QString taskID;
        platform::Date scheduledTime;
        double duration = 0;
        std::optional<platform::Date> dueDate;
        bool isUrgentOverride = false;
        std::optional<QString> portionLabel;
        std::optional<double> declaredTotalDuration;
        std::optional<double> pressureScore;

        bool operator==(const BlockKey&) const = default;
    };

    double dayWidth = 0;
    double hourHeight = 0;
    int startHour = 0;
    std::vector<BlockKey> blocks;

    bool operator==(const DayLayoutKey&) const = default;
};

// One column's last card layout and the key it was made for.
struct DayLayoutCache {
    std::optional<DayLayoutKey> key;
    QHash<QString, QRectF> frames;  // render id → card rectangle
};

// One layout cache per day offset, at most 60, least recently used dropped first.
class WeekDayLayoutCacheStore {
public:
    static constexpr int capacity = 60;

    // The offset's cache, made empty when missing; the offset becomes the most recent.
    DayLayoutCache& cache(int dayOffset);
    void touch(int dayOffset);
    void trim();

    bool contains(int dayOffset) const { return caches_.contains(dayOffset); }
    size_t size() const { return caches_.size(); }

private:
    std::map<int, std::unique_ptr<DayLayoutCache>> caches_;
    std::vector<int> order_;
};

}  // namespace mirn
