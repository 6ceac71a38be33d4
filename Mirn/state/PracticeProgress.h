#pragma once

#include "model/Habit.h"
#include "model/IntentBlock.h"
#include "model/WeeklyGoal.h"
#include "platform/Calendar.h"
#include "platform/Date.h"
#include "state/Orderings.h"

#include <QCollator>
#include <QLocale>
#include <QString>
#include <concepts>
#include <memory>
#include <vector>

// How far each practice is behind its goal, and the fixed orders of the practice-side lists.
namespace mirn {

// The share of the goal of the period around `at` still open: 1 when nothing is done yet, 0 when the
// goal is met or has no amount (a count below 1, or seconds that are not a positive finite number).
// Always within 0...1.
double remainingGoalFraction(const Habit& habit, platform::Date at, const platform::Calendar& calendar);

// Habit.behindGoalOrder: the practice with more of its goal open first; fractions within 0.0001 of
// each other order by name in the localized standard comparison (case and width ignored, digit runs
// by value, then a definite order between names that differ only in case or width). Not transitive
// near the tolerance by design: sort with stableSort(), or with sort() here.
class BehindGoalOrder {
public:
    BehindGoalOrder(platform::Date now, platform::Calendar calendar, const QLocale& locale = QLocale());

    bool operator()(const Habit& a, const Habit& b) const;
    bool before(double fractionA, const QString& nameA, double fractionB, const QString& nameB) const;
    // The practices in this order, each fraction taken once.
    void sort(std::vector<Habit>& habits) const;

private:
    int compareNames(const QString& a, const QString& b) const;

    platform::Date now_;
    platform::Calendar calendar_;
    QCollator names_;        // case and width ignored, digit runs by value
    QCollator namesExact_;   // tells names apart that differ only in case or width
};

// WeeklyGoal.titleOrder: titles in the locale's case-insensitive order; titles equal apart from case
// keep their input order.
class WeeklyGoalTitleOrder {
public:
    explicit WeeklyGoalTitleOrder(const QLocale& locale = QLocale());

    bool operator()(const QString& a, const QString& b) const;
    bool operator()(const WeeklyGoal& a, const WeeklyGoal& b) const { return (*this)(a.title(), b.title()); }
    bool operator()(const std::shared_ptr<WeeklyGoal>& a, const std::shared_ptr<WeeklyGoal>& b) const
    {
        return (*this)(a->title(), b->title());
    }

private:
    QCollator titles_;
};

// IntentBlock.creationOrder: the older intent first.
inline bool creationOrder(const IntentBlock& a, const IntentBlock& b)
{
    return ordering::ascendingKey(a.createdAt(), b.createdAt());
}

inline bool creationOrder(const std::shared_ptr<IntentBlock>& a, const std::shared_ptr<IntentBlock>& b)
{
    return creationOrder(*a, *b);
}

template <class Span>
concept LoggedSpanFields = requires(const Span& span) {
    { span.startedAt } -> std::convertible_to<platform::Date>;
};

// LoggedSessionSpan.startOrder: the earlier span first.
template <LoggedSpanFields Span>
bool startOrder(const Span& a, const Span& b)
{
    return ordering::ascendingKey(a.startedAt, b.startedAt);
}

}  // namespace mirn
