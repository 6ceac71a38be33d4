/*
 * Works out how much of a practice's goal is still open and sorts practices by it, falling back on
 * names when the fractions are close. One comparison rule, before(), serves both the call
 * operator, which works out both fractions on each call, and sort(), which works them out
 * beforehand. The time and calendar are fixed at construction, so an order object kept for long
 * goes on judging by its old time. Weekly goal titles get a simpler collation without numeric
 * mode.
 */
#include "state/PracticeProgress.h"

#include <algorithm>
#include <cmath>
#include <variant>

namespace mirn {

namespace {

// The C locale collates by UTF-16 units and ignores digit runs and width; the root collation order,
// which English uses unchanged, stands in for it.
QLocale collationLocale(const QLocale& locale)
{
    if (locale.language() == QLocale::C)
        return QLocale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

QCollator collator(const QLocale& locale, Qt::CaseSensitivity caseSensitivity, bool numeric)
{
    QCollator result(collationLocale(locale));
    result.setCaseSensitivity(caseSensitivity);
    result.setNumericMode(numeric);
    result.setIgnorePunctuation(false);
    return result;
}

constexpr double kFractionTolerance = 0.0001;

}  // namespace

double remainingGoalFraction(const Habit& habit, platform::Date at, const platform::Calendar& calendar)
{
    double amount = 0.0;
    if (const auto* frequency = std::get_if<HabitGoal::Frequency>(&habit.goal.value)) {
        if (frequency->count < 1)
            return 0.0;
        amount = static_cast<double>(frequency->count);
    } else {
        amount = std::get<HabitGoal::Duration>(habit.goal.value).seconds;
        // Written as a negation so that NaN fails it too; the division below then has a positive
        // finite divisor.
        if (!(amount > 0.0) || !std::isfinite(amount))
            return 0.0;
    }
    // With a count of 4 and 1 remaining, the fraction is 0.25.
    const double fraction = habit.remainingInPeriod(at, calendar) / amount;
    // NaN must be caught here, because clamp would pass it through.
    if (std::isnan(fraction))
        return 0.0;
    // Negative session lengths could leave more than the goal open.
    return std::clamp(fraction, 0.0, 1.0);
}

BehindGoalOrder::BehindGoalOrder(platform::Date now, platform::Calendar calendar, const QLocale& locale)
    : now_(now), calendar_(std::move(calendar)), names_(collator(locale, Qt::CaseInsensitive, true)),
      namesExact_(collator(locale, Qt::CaseSensitive, true))
{
}

int BehindGoalOrder::compareNames(const QString& a, const QString& b) const
{
    if (const int order = names_.compare(a, b); order != 0)
        return order;
    if (const int order = namesExact_.compare(a, b); order != 0)
        return order;
    // Names the collation cannot tell apart still get one order, so the input order never decides.
    return textOrder(a, b) ? -1 : (textOrder(b, a) ? 1 : a.compare(b));
}

bool BehindGoalOrder::before(double fractionA, const QString& nameA, double fractionB, const QString& nameB) const
{
    // Fractions 0.50000, 0.50008 and 0.50016 show the lack of transitivity: each neighbouring pair
    // differs by 0.00008 and goes by name, but the outer two differ by 0.00016 and go by fraction.
    if (std::fabs(fractionA - fractionB) > kFractionTolerance)
        return fractionA > fractionB;
    return compareNames(nameA, nameB) < 0;
}

bool BehindGoalOrder::operator()(const Habit& a, const Habit& b) const
{
    return before(remainingGoalFraction(a, now_, calendar_), a.name, remainingGoalFraction(b, now_, calendar_), b.name);
}

void BehindGoalOrder::sort(std::vector<Habit>& habits) const
{
    struct Keyed {
        double fraction;
        Habit habit;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(habits.size());
    for (Habit& habit : habits) {
        // Read the fraction before the move on the next line empties the habit.
        const double fraction = remainingGoalFraction(habit, now_, calendar_);
        keyed.push_back(Keyed{fraction, std::move(habit)});
    }
    stableSort(keyed, [this](const Keyed& a, const Keyed& b) { return before(a.fraction, a.habit.name, b.fraction, b.habit.name); });
    habits.clear();
    for (Keyed& item : keyed)
        habits.push_back(std::move(item.habit));
}

WeeklyGoalTitleOrder::WeeklyGoalTitleOrder(const QLocale& locale) : titles_(collator(locale, Qt::CaseInsensitive, false)) {}

bool WeeklyGoalTitleOrder::operator()(const QString& a, const QString& b) const
{
    return titles_.compare(a, b) < 0;
}

}  // namespace mirn
