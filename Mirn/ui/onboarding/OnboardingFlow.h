#pragma once

#include "ui/kit/AppTab.h"

#include <QObject>
#include <optional>
#include <vector>

namespace mirn::platform {
class DefaultsStore;
class NotificationCenter;
}  // namespace mirn::platform

namespace mirn {

class MirnPreferencesManager;

// The steps of the first-run flow, in order; the raw value is the step's position.
enum class OnboardingStep {
    welcome = 0,
    howMirnHelps = 1,
    permissions = 2,
    calendarSelection = 3,
    dailyRhythm = 4,
    chronotypeQuiz = 5,
    chooseHours = 6,
    firstList = 7,
    ready = 8,
};
inline constexpr int kOnboardingStepCount = 9;
std::optional<OnboardingStep> onboardingStepFromRaw(int raw);

// The first-run flow without its window: which step is on screen, how Back and Continue move, the
// progress, and completion, which stores one complete preferences value, leaves the tab to open next
// and announces "mirn.onboarding.didComplete". Main thread only.
//
// Only the steps that exist as screens are walked (`walkedSteps`); the questions of the others keep
// what is stored until they are asked.
class OnboardingFlow final : public QObject {
    Q_OBJECT
public:
    OnboardingFlow(MirnPreferencesManager& preferences, platform::DefaultsStore& defaults,
                   platform::NotificationCenter& notifications, QObject* parent = nullptr);

    static const std::vector<OnboardingStep>& walkedSteps();

    OnboardingStep step() const { return step_; }
    // The direction of the last move; chooses the side a new step enters from.
    bool goingForward() const { return goingForward_; }
    // "Back" and "Continue" are drawn on every step but the first and the last, which bring their own.
    bool showsNavigation() const;
    // (position of the step + 1) / 9: 1/9 on the welcome, 1 on the last step.
    double progressFraction() const;

    void go(OnboardingStep target);
    void goBack();
    void goForward();

    // Completion, once: stores the preferences (announced as "mirn.preferences.didChange"), writes
    // the destination's raw value and, for Tasks, the quick-add focus flag, then posts
    // "mirn.onboarding.didComplete". A second call does nothing.
    void finish(AppTab destination);
    bool isFinished() const { return finished_; }

Q_SIGNALS:
    void stepChanged();

private:
    MirnPreferencesManager& preferences_;
    platform::DefaultsStore& defaults_;
    platform::NotificationCenter& notifications_;
    OnboardingStep step_ = OnboardingStep::welcome;
    bool goingForward_ = true;
    bool finished_ = false;
};

}  // namespace mirn
