#pragma once

#include "platform/Calendar.h"
#include "platform/Date.h"
#include "platform/PersistentModel.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace mirn {

// A target for one week (entity "WeeklyGoal"), in hours of completed work when `goalTypeRaw` is
// exactly "hours", else in completed tasks. `id` is unique; no property declares a default.
class WeeklyGoal final : public platform::PersistentModel {
public:
    static const platform::EntityDescription& entityDescription();

    // A new active goal with a new upper-case UUID text as `id`, `currentValue` 0, no practice link
    // and `createdDate` now.
    WeeklyGoal(const QString& title, const QString& goalTypeRaw, double targetValue, platform::Date weekStartDate,
               const std::optional<QString>& linkedListId, const std::optional<QString>& linkedCategoryRaw,
               platform::Date now = platform::Date::now());
    explicit WeeklyGoal(platform::Materialized materialized) : PersistentModel(std::move(materialized)) {}

    struct Keys {
        static constexpr platform::Key<WeeklyGoal, QString> id{0};
        static constexpr platform::Key<WeeklyGoal, platform::Date> weekStartDate{1};
        static constexpr platform::Key<WeeklyGoal, QString> title{2};
        static constexpr platform::Key<WeeklyGoal, double> targetValue{3};
        static constexpr platform::Key<WeeklyGoal, double> currentValue{4};
        static constexpr platform::Key<WeeklyGoal, QString> goalTypeRaw{5};
        static constexpr platform::Key<WeeklyGoal, std::optional<QString>> linkedListId{6};
        static constexpr platform::Key<WeeklyGoal, std::optional<QString>> linkedCategoryRaw{7};
        static constexpr platform::Key<WeeklyGoal, std::optional<QString>> linkedPracticeId{8};
        static constexpr platform::Key<WeeklyGoal, std::optional<platform::Date>> createdDate{9};
        static constexpr platform::Key<WeeklyGoal, bool> isActive{10};
    };

    QString id() const { return get(Keys::id); }
    void setId(const QString& value) { set(Keys::id, value); }
    platform::Date weekStartDate() const { return get(Keys::weekStartDate); }
    void setWeekStartDate(platform::Date value) { set(Keys::weekStartDate, value); }
    QString title() const { return get(Keys::title); }
    void setTitle(const QString& value) { set(Keys::title, value); }
    double targetValue() const { return get(Keys::targetValue); }
    void setTargetValue(double value) { set(Keys::targetValue, value); }
    double currentValue() const { return get(Keys::currentValue); }
    void setCurrentValue(double value) { set(Keys::currentValue, value); }
    QString goalTypeRaw() const { return get(Keys::goalTypeRaw); }
    void setGoalTypeRaw(const QString& value) { set(Keys::goalTypeRaw, value); }
    std::optional<QString> linkedListId() const { return get(Keys::linkedListId); }
    void setLinkedListId(const std::optional<QString>& value) { set(Keys::linkedListId, value); }
    std::optional<QString> linkedCategoryRaw() const { return get(Keys::linkedCategoryRaw); }
    void setLinkedCategoryRaw(const std::optional<QString>& value) { set(Keys::linkedCategoryRaw, value); }
    std::optional<QString> linkedPracticeId() const { return get(Keys::linkedPracticeId); }
    void setLinkedPracticeId(const std::optional<QString>& value) { set(Keys::linkedPracticeId, value); }
    std::optional<platform::Date> createdDate() const { return get(Keys::createdDate); }
    void setCreatedDate(const std::optional<platform::Date>& value) { set(Keys::createdDate, value); }
    bool isActive() const { return get(Keys::isActive); }
    void setIsActive(bool value) { set(Keys::isActive, value); }

    // The start of the calendar week that contains `moment`.
    static platform::Date weekStart(platform::Date moment, const platform::Calendar& calendar);

    bool isHoursGoal() const { return goalTypeRaw() == QLatin1String("hours"); }

    // The goal's progress this week over completed work. `Entry` has `date` (Date), `listId` and
    // `taskCategoryRaw` (optional texts) and `durationSeconds` (optional double). Work counts from
    // the start of the week containing `now` and not before `createdDate` (or `weekStartDate`), for
    // seven days, and only when it matches the goal's link: the list when `linkedListId` is set,
    // else the category when `linkedCategoryRaw` is set; an absent value never matches a link.
    template <class Entry>
    double measuredValue(const std::vector<Entry>& completed, platform::Date now, const platform::Calendar& calendar) const
    {
        const platform::Date start = weekStart(now, calendar);
        const platform::Date floor = createdDate().value_or(weekStartDate());
        const auto listLink = linkedListId();
        const auto categoryLink = linkedCategoryRaw();
        const bool hours = isHoursGoal();
        double total = 0.0;
        for (const Entry& entry : completed) {
            if (entry.date < start || entry.date < floor || calendar.daysBetween(start, entry.date) >= 7)
                continue;
            if (listLink ? entry.listId != listLink : (categoryLink && entry.taskCategoryRaw != categoryLink))
                continue;
            total += hours ? entry.durationSeconds.value_or(0.0) / 3600.0 : 1.0;
        }
        return total;
    }

    // How the goal is named: the linked list's name ("Practice" when no stored list has that id or
    // the store cannot be read), else the category in words ("deep_focus" gives "Deep Focus"), else
    // "Focused time" for an hours goal and "Practice" for a counted one.
    QString label(platform::ModelContext* context) const;
};

// An active goal with the progress measured for it this week.
struct GoalProgress {
    std::shared_ptr<WeeklyGoal> goal;
    double currentValue = 0.0;
};

}  // namespace mirn
