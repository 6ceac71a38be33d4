#include "ui/onboarding/OnboardingFlow.h"

#include "model/MirnPreferencesManager.h"
#include "model/WeeklyAvailability.h"
#include "platform/DefaultsStore.h"
#include "platform/NotificationCenter.h"

#include <algorithm>

namespace mirn {

std::optional<OnboardingStep> onboardingStepFromRaw(int raw)
{
    if (raw < 0 || raw >= kOnboardingStepCount)
        return std::nullopt;
    return static_cast<OnboardingStep>(raw);
}

OnboardingFlow::OnboardingFlow(MirnPreferencesManager& preferences, platform::DefaultsStore& defaults,
                               platform::NotificationCenter& notifications, QObject* parent)
    : QObject(parent), preferences_(preferences), defaults_(defaults), notifications_(notifications)
{
}

const std::vector<OnboardingStep>& OnboardingFlow::walkedSteps()
{
    static const std::vector<OnboardingStep> steps{OnboardingStep::welcome, OnboardingStep::howMirnHelps,
                                                   OnboardingStep::ready};
    return steps;
}

bool OnboardingFlow::showsNavigation() const
{
    return step_ != OnboardingStep::welcome && step_ != OnboardingStep::ready;
}

double OnboardingFlow::progressFraction() const
{
    return (static_cast<int>(step_) + 1.0) / kOnboardingStepCount;
}

void OnboardingFlow::go(OnboardingStep target)
{
    goingForward_ = static_cast<int>(step_) < static_cast<int>(target);
    if (target == step_)
        return;
    step_ = target;
    Q_EMIT stepChanged();
}

void OnboardingFlow::goBack()
{
    const auto& steps = walkedSteps();
    const auto earlier = std::find_if(steps.rbegin(), steps.rend(), [this](OnboardingStep candidate) {
        return static_cast<int>(candidate) < static_cast<int>(step_);
    });
    go(earlier == steps.rend() ? OnboardingStep::welcome : *earlier);
}

void OnboardingFlow::goForward()
{
    const auto& steps = walkedSteps();
    const auto later = std::find_if(steps.begin(), steps.end(), [this](OnboardingStep candidate) {
        return static_cast<int>(candidate) > static_cast<int>(step_);
    });
    go(later == steps.end() ? OnboardingStep::ready : *later);
}

void OnboardingFlow::finish(AppTab destination)
{
    // A second press while the flow fades out would write the destination again after the main
    // window has used and removed it, and the next launch would open on it once more.
    if (finished_)
        return;
    finished_ = true;

    const UserPreferences current = preferences_.preferences();
    UserPreferences completed;
    completed.hasCompletedOnboarding = true;
    completed.wakeTime = current.wakeTime;
    completed.bedTime = current.bedTime;
    // The calendar and rhythm questions are not asked here yet: their stored answers stand.
    completed.chronotype = current.chronotype;
    completed.chronotypeManuallyOverridden = false;
    completed.weekendSchedulingEnabled =
        WeeklyAvailability::loadStored(defaults_).has_value() ? current.weekendSchedulingEnabled : true;
    completed.selectedCalendarIDs = current.selectedCalendarIDs;
    completed.justReminderListIDs = current.justReminderListIDs;
    completed.hiddenTasksPageListIDs = current.hiddenTasksPageListIDs;
    completed.listColorOverrides = current.listColorOverrides;
    completed.recurringCommitmentIDs = {};
    // Notification permission is never asked in this flow, so every notification switch starts off.
    completed.planningReminderEnabled = false;
    completed.planningReminderTime = timeOfDay(20, 30);
    completed.taskStartNotificationsEnabled = false;
    completed.timerReminderNotificationsEnabled = false;
    completed.budgetWarningNotificationsEnabled = false;
    completed.focusSignalEnabled = false;
    completed.autoDecideEveningOnOpen = true;
    completed.isStudent = current.isStudent;
    completed.assistantPosture = AssistantPosture::suggest;
    preferences_.update(completed);

    defaults_.setString(QString::fromLatin1(kPostOnboardingDestinationKey), toRaw(destination));
    if (destination == AppTab::tasks)
        defaults_.setBool(QString::fromLatin1(kFocusQuickAddAfterOnboardingKey), true);
    notifications_.post(QString::fromLatin1(kOnboardingDidCompleteNotification));
}

}  // namespace mirn
