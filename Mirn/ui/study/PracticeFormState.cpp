/*
 * Turns a practice into editable form fields, derives what the form shows from them, and turns
 * them back into a practice. initial() fills the fields, the small mutators change them on a
 * press, and finished() builds the Habit to store. The derived answers are computed afresh on each
 * call, so nothing has to be invalidated when the name changes. Two flags decide whether the icon
 * and the areas still follow the name or belong to the person.
 */
#include "ui/study/PracticeFormState.h"

#include <cmath>
#include <limits>

namespace mirn {

namespace {

// Narrower than trimmed(), which also strips line breaks and other white space. For text of
// nothing but blanks, start reaches end, the second loop does not run and the result is empty.
QString trimSpacesAndTabs(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == QLatin1Char(' ') || text[start] == QLatin1Char('\t')))
        ++start;
    while (end > start && (text[end - 1] == QLatin1Char(' ') || text[end - 1] == QLatin1Char('\t')))
        --end;
    return text.mid(start, end - start);
}

// Minutes of a stored time goal: whole minutes, never below the form's floor; a value out of range
// (the form never stores one) starts at the floor.
int storedGoalMinutes(double seconds)
{
    const double minutes = std::trunc(seconds / 60.0);
    // Has to come before the cast, because converting a NaN or a double outside the range of int
    // is undefined behaviour.
    if (!std::isfinite(minutes) || minutes > std::numeric_limits<int>::max() || minutes < 0)
        return PracticeFormState::kMinimumMinutes;
    // 5400 seconds give 90 minutes and 600 seconds give 10, raised to 30. Values between steps
    // stay as they are, so 2700 seconds show as 45.
    return std::max(PracticeFormState::kMinimumMinutes, static_cast<int>(minutes));
}

}  // namespace

// A new practice keeps the defaults of the struct apart from its name; an existing one overwrites
// them from the stored habit.
PracticeFormState PracticeFormState::initial(const std::optional<Habit>& habit, const QString& initialName)
{
    PracticeFormState state;
    state.habit = habit;
    if (!habit) {
        state.name = initialName;
        return state;
    }
    state.name = habit->name;
    state.icon = habit->icon;
    // A stored practice counts as settled by the person: with both flags set, renaming it changes
    // neither its icon nor its areas.
    state.userOverrodeIcon = true;
    state.userOverrodeDomains = true;
    state.primaryDomain = habit->primaryDomain;
    state.secondaryDomainRaw = habit->secondaryDomain ? toRaw(*habit->secondaryDomain) : QStringLiteral("none");
    state.goalPeriod = habit->goal.period() == HabitPeriod::monthly ? QStringLiteral("monthly") : QStringLiteral("weekly");
    if (const auto* duration = std::get_if<HabitGoal::Duration>(&habit->goal.value)) {
        state.goalKind = QStringLiteral("duration");
        state.goalDurationMinutes = storedGoalMinutes(duration->seconds);
        // The kind not in use gets its default, so that switching the goal kind in the form has a
        // sensible value to show.
        state.goalFrequencyCount = 3;
    } else {
        const auto& frequency = std::get<HabitGoal::Frequency>(habit->goal.value);
        state.goalKind = QStringLiteral("frequency");
        // Clamped while still 64 bits wide, since narrowing first could turn a huge count into an
        // arbitrary one. The lower bound here is 0, not kMinimumCount.
        state.goalFrequencyCount = static_cast<int>(std::clamp<qint64>(frequency.count, 0, std::numeric_limits<int>::max()));
        state.goalDurationMinutes = 180;
    }
    state.cadence = habit->cadence;
    state.isPaced = habit->isPaced;
    return state;
}

QString PracticeFormState::trimmedName() const
{
    return name.trimmed();
}

bool PracticeFormState::canSave() const
{
    return !trimSpacesAndTabs(name).isEmpty() && !Habit::looksLikeChore(name);
}

// The sources are tried in order: the person's choice, the classifier's answer, then the inference
// from name and icon. An empty name has no area, whatever the other fields hold.
std::optional<PracticeDomain> PracticeFormState::resolvedPrimaryDomain() const
{
    const QString trimmed = trimmedName();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (userOverrodeDomains)
        return primaryDomain;
    // An answer about an earlier name is passed over here, so it need not be cleared while the
    // person types.
    if (modelAnswer && modelAnswer->name == trimmed)
        return modelAnswer->domain;
    // An icon already held wins over a fresh suggestion, so it can steer the inferred area. With
    // neither, an empty custom icon stands in.
    const std::optional<HabitIcon> iconForInference = icon ? icon : HabitIcon::suggested(trimmed);
    if (!iconForInference)
        return inferPracticeDomains(trimmed, HabitIcon::custom({})).primary;
    return inferPracticeDomains(trimmed, *iconForInference).primary;
}

std::optional<PracticeDomain> PracticeFormState::displayedDomain() const
{
    if (trimmedName().isEmpty())
        return std::nullopt;
    return resolvedPrimaryDomain().value_or(PracticeDomain::attention);
}

std::optional<PracticeDomain> PracticeFormState::resolvedSecondaryDomain() const
{
    std::optional<PracticeDomain> found;
    if (userOverrodeDomains) {
        found = fromRaw<PracticeDomain>(secondaryDomainRaw);
    } else {
        const std::optional<HabitIcon> iconForInference = icon ? icon : HabitIcon::suggested(name);
        // The classifier supplies no secondary area, so this one is inferred even when the primary
        // came from its answer. The two can therefore coincide, which the check below turns into
        // none.
        found = inferPracticeDomains(name, iconForInference.value_or(HabitIcon::custom({}))).secondary;
    }
    if (found && found == resolvedPrimaryDomain())
        return std::nullopt;
    return found;
}

// Falls back from the held icon to the name's suggestion and then to the reading icon, so a
// practice can be stored before any suggestion was applied.
HabitIcon PracticeFormState::resolvedIcon() const
{
    if (icon)
        return *icon;
    return HabitIcon::suggested(name).value_or(HabitIcon::of(HabitIcon::Kind::reading));
}

QString PracticeFormState::emblemInitial() const
{
    const QString trimmed = trimmedName();
    return trimmed.isEmpty() ? QStringLiteral("?") : trimmed.left(1).toUpper();
}

// An empty result means that there is nothing to ask. The edit form also compares this value
// before and after an edit to tell whether a new question is due.
QString PracticeFormState::domainInferenceName() const
{
    return !habit && !userOverrodeDomains ? trimmedName() : QString();
}

std::optional<QString> PracticeFormState::taskHint() const
{
    // Tested first, so a name that matches both checks gets the hint that explains why canSave()
    // refuses it.
    if (Habit::looksLikeChore(name))
        return QStringLiteral("This looks more like a task than a practice. Add it as a task instead?");
    if (Habit::looksLikeSchoolwork(name))
        return QStringLiteral("Is this a practice you want to return to, or just a task to finish?");
    return std::nullopt;
}

QString PracticeFormState::minutesText(int minutes)
{
    if (minutes < 60)
        return QString::number(minutes) + QLatin1Char('m');
    // 200 minutes give 3 hours and a rest of 20, shown as "3h 20m"; a rest of 0 drops the second
    // part.
    const int hours = minutes / 60;
    const int rest = minutes % 60;
    return rest == 0 ? QString::number(hours) + QLatin1Char('h') : QStringLiteral("%1h %2m").arg(hours).arg(rest);
}

QString PracticeFormState::goalSummary() const
{
    if (goalKind == QLatin1String("duration"))
        return minutesText(goalDurationMinutes);
    return goalFrequencyCount == 1 ? QStringLiteral("1 session") : QString::number(goalFrequencyCount) + QStringLiteral(" sessions");
}

void PracticeFormState::toggleRow(const QString& row)
{
    // There is a single expandedRow, so opening one row closes whichever was open, and pressing
    // the open row closes it.
    if (expandedRow == row)
        expandedRow.reset();
    else
        expandedRow = row;
}

void PracticeFormState::stepDown()
{
    if (goalKind == QLatin1String("duration"))
        goalDurationMinutes = std::max(kMinimumMinutes, goalDurationMinutes - kMinuteStep);
    else
        goalFrequencyCount = std::max(kMinimumCount, goalFrequencyCount - 1);
}

void PracticeFormState::stepUp()
{
    if (goalKind == QLatin1String("duration"))
        goalDurationMinutes = std::min(kMaximumMinutes, goalDurationMinutes + kMinuteStep);
    else
        goalFrequencyCount = std::min(kMaximumCount, goalFrequencyCount + 1);
}

void PracticeFormState::toggleGoalKind()
{
    // Only the kind changes. Minutes and count are both kept, so switching back restores the
    // earlier value.
    goalKind = goalKind == QLatin1String("duration") ? QStringLiteral("frequency") : QStringLiteral("duration");
}

void PracticeFormState::chooseDomain(PracticeDomain domain)
{
    // Picking an area drops the secondary one and sets the flag that stops inference and
    // classifier answers from replacing the choice.
    primaryDomain = domain;
    secondaryDomainRaw = QStringLiteral("none");
    userOverrodeDomains = true;
    expandedRow.reset();
}

void PracticeFormState::chooseCadence(PursuitCadence value)
{
    cadence = value;
    expandedRow.reset();
}

void PracticeFormState::applyIconSuggestion(const QString& forName)
{
    if (userOverrodeIcon)
        return;
    if (auto suggested = HabitIcon::suggested(forName))
        icon = suggested;
}

Habit PracticeFormState::finished(platform::Date now) const
{
    const HabitPeriod period = goalPeriod == QLatin1String("monthly") ? HabitPeriod::monthly : HabitPeriod::weekly;
    // The form counts minutes and the goal stores seconds, so 180 becomes 10800. The factor 60.0
    // makes the product a double.
    const HabitGoal goal = goalKind == QLatin1String("duration") ? HabitGoal::duration(goalDurationMinutes * 60.0, period)
                                                                  : HabitGoal::frequency(goalFrequencyCount, period);
    // Taken from displayedDomain(), so the stored area is the one the form was showing, including
    // its fallback to attention.
    const PracticeDomain primary = displayedDomain().value_or(PracticeDomain::attention);
    std::optional<PracticeDomain> secondary = resolvedSecondaryDomain();
    // Not the same check as in resolvedSecondaryDomain(), which compares with the area before the
    // fallback. If no primary was found and the secondary is attention, only this line notices
    // that they are equal.
    if (secondary == primary)
        secondary.reset();
    Habit result;
    if (habit) {
        // Starting from a copy keeps what the form does not edit, such as the identifier, the
        // creation time and the archived flag; `now` is used for new practices only.
        result = *habit;
    } else {
        result.id = QUuid::createUuid();
        result.createdAt = now;
        result.isArchived = false;
    }
    result.name = name;
    result.goal = goal;
    result.icon = resolvedIcon();
    result.primaryDomain = primary;
    result.secondaryDomain = secondary;
    result.cadence = cadence;
    result.isPaced = isPaced;
    return result;
}

}  // namespace mirn
