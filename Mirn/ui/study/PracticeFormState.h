#pragma once

#include "model/Habit.h"
#include "model/PracticeDomain.h"
#include "model/PursuitCadence.h"
#include "platform/Date.h"

#include <QString>
#include <optional>

namespace mirn {

// What the practice edit form holds while the person names and shapes a practice, and what it derives
// from that; the form's widgets only show it and forward presses. Plain value, tested without a window.
struct PracticeFormState {
    std::optional<Habit> habit;  // the practice being edited; none for a new one
    QString name;
    std::optional<HabitIcon> icon;
    bool userOverrodeIcon = false;
    PracticeDomain primaryDomain = PracticeDomain::attention;
    QString secondaryDomainRaw = QStringLiteral("none");
    QString goalKind = QStringLiteral("duration");  // or "frequency"
    QString goalPeriod = QStringLiteral("weekly");   // or "monthly"
    int goalDurationMinutes = 180;
    int goalFrequencyCount = 3;
    PursuitCadence cadence = PursuitCadence::fewTimesAWeek;
    bool isPaced = true;
    bool userOverrodeDomains = false;
    std::optional<QString> expandedRow;  // "domain", "week" or "spread"
    std::optional<PracticeModelAnswer> modelAnswer;

    static constexpr int kMinimumMinutes = 30;
    static constexpr int kMaximumMinutes = 600;
    static constexpr int kMinuteStep = 30;
    static constexpr int kMinimumCount = 1;
    static constexpr int kMaximumCount = 14;

    // The starting state for a practice (edit) or none (new, named `initialName`).
    static PracticeFormState initial(const std::optional<Habit>& habit, const QString& initialName);

    QString trimmedName() const;
    // A name (blank only of spaces and tabs does not count) that does not read as a one-off chore.
    bool canSave() const;
    std::optional<PracticeDomain> resolvedPrimaryDomain() const;
    // None while the name is empty; otherwise the area, attention when none is found.
    std::optional<PracticeDomain> displayedDomain() const;
    std::optional<PracticeDomain> resolvedSecondaryDomain() const;
    HabitIcon resolvedIcon() const;
    QString emblemInitial() const;
    // The name the on-device model is asked about: only while a new practice's areas follow its name.
    QString domainInferenceName() const;
    // The hint under the name: a chore (saving blocked), schoolwork (a question), or none.
    std::optional<QString> taskHint() const;

    // "3h", "1h 30m", "45m" for a time goal; "1 session", "3 sessions" for a count goal.
    QString goalSummary() const;
    static QString minutesText(int minutes);
    QString paceLabel() const { return isPaced ? QStringLiteral("into my day") : QStringLiteral("left to me"); }

    // The controls' changes.
    void toggleRow(const QString& row);
    void stepDown();
    void stepUp();
    void toggleGoalKind();
    void chooseDomain(PracticeDomain domain);
    void chooseCadence(PursuitCadence value);
    void togglePace() { isPaced = !isPaced; }
    // The icon the name suggests, kept when the name suggests none; nothing once the icon is the person's.
    void applyIconSuggestion(const QString& forName);

    // The practice to store: a new one (fresh identifier, created `now`) or the edited copy.
    Habit finished(platform::Date now) const;
};

}  // namespace mirn
