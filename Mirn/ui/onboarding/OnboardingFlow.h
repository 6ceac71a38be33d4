#pragma once

#include "model/CalendarSelection.h"
#include "model/RMEQ.h"
#include "model/WeeklyAvailability.h"
#include "platform/Calendar.h"
#include "platform/EventStoreItems.h"
#include "platform/UserNotificationCenter.h"
#include "ui/kit/AppTab.h"

#include <QObject>
#include <functional>
#include <optional>
#include <vector>

namespace mirn::platform {
class DefaultsStore;
class NotificationCenter;
}  // namespace mirn::platform

namespace mirn {

class CalendarManager;
class MirnPreferencesManager;
class NotificationScheduler;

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
inline constexpr int kQuizQuestionCount = 5;
std::optional<OnboardingStep> onboardingStepFromRaw(int raw);

// What the flow reads and asks outside itself. The calendar manager and the notification scheduler may
// be absent (a flow without them offers no calendars and never has notifications).
struct OnboardingEnvironment {
    CalendarManager* calendarManager = nullptr;
    // Asks for permission once the application is active, and reads the center's answers.
    NotificationScheduler* notificationScheduler = nullptr;
    // Whether the desktop's notification service answers on the session bus.
    std::function<bool()> notificationServiceAvailable{};
    std::function<platform::Calendar()> calendar{};
};

// The first-run flow without its window: which step and quiz question are on screen, every answer,
// how Back and Continue move, the progress, the week offered for painting, and completion, which
// stores one complete preferences value, leaves the tab to open next and announces
// "mirn.onboarding.didComplete". Main thread only.
class OnboardingFlow final : public QObject {
    Q_OBJECT
public:
    OnboardingFlow(MirnPreferencesManager& preferences, platform::DefaultsStore& defaults,
                   platform::NotificationCenter& notifications, OnboardingEnvironment environment = {},
                   QObject* parent = nullptr);

    OnboardingStep step() const { return step_; }
    // The quiz question on screen, 0 to 4.
    int question() const { return question_; }
    // The direction of the last move; chooses the side a new step enters from.
    bool goingForward() const { return goingForward_; }
    // "Back" and "Continue" are drawn on every step but the first and the last, which bring their own.
    bool showsNavigation() const;
    // (position of the step + 1) / 9, the quiz counting a fifth of a step per question.
    double progressFraction() const;
    // Continue is held back only on the folder step, until tasks and calendars can both be read.
    bool canContinue() const;
    bool canLeavePermissions() const;

    void go(OnboardingStep target);
    void goBack();
    void goForward();
    // Return on a quiz page: the same as Continue.
    void quizContinue() { goForward(); }

    // ---- Answers
    const std::vector<CalendarSelection>& calendarSelections() const { return calendarSelections_; }
    void setCalendarSelected(const QString& calendarID, bool selected);
    // The stored selection offered again, or nothing without calendar access.
    void reloadCalendarSelections();

    const platform::DateComponents& wakeTime() const { return wakeTime_; }
    const platform::DateComponents& bedTime() const { return bedTime_; }
    void setWakeTime(const platform::DateComponents& time);
    void setBedTime(const platform::DateComponents& time);

    const RMEQ::Answers& answers() const { return answers_; }
    void setAnswers(const RMEQ::Answers& answers);
    int chronotypeScore() const { return answers_.total(); }
    Chronotype chronotype() const { return answers_.chronotype(); }

    // The week the hours step starts from: the stored one, else one made from the answers.
    WeeklyAvailability initialWeek() const;
    static WeeklyAvailability weekFromAnswers(const platform::DateComponents& wake, const platform::DateComponents& bed,
                                              Chronotype chronotype, bool weekendScheduling,
                                              const std::set<int>& weekendDays);

    // ---- Access
    // "Reminders access allowed" / "Calendar access allowed", "Off in System Settings" once a
    // decision is recorded, else "Not requested"; worded for this desktop by the view.
    static QString accessStatusText(bool authorized, platform::AuthorizationStatus status, const QString& allowedText);
    static bool needsSettings(platform::AuthorizationStatus status);
    bool notificationsEnabled() const { return notificationsEnabled_; }
    bool notificationsDenied() const { return notificationsDenied_; }
    bool notificationServiceMissing() const { return notificationServiceMissing_; }
    const QString& notificationStatusText() const { return notificationStatusText_; }
    void applyNotificationStatus(platform::NotificationAuthorizationStatus status);
    void refreshNotificationStatus();
    void requestNotifications();
    // Everything the flow shows about access, read again (on appear and when the program becomes active).
    void refreshAccess();

    // Completion, once: stores the preferences (announced as "mirn.preferences.didChange"), writes
    // the destination's raw value and, for Tasks, the quick-add focus flag, then posts
    // "mirn.onboarding.didComplete". A second call does nothing.
    void finish(AppTab destination);
    bool isFinished() const { return finished_; }

Q_SIGNALS:
    void stepChanged();
    void questionChanged();
    void answersChanged();
    void accessChanged();

private:
    void pageQuiz(bool forward);

    MirnPreferencesManager& preferences_;
    platform::DefaultsStore& defaults_;
    platform::NotificationCenter& notifications_;
    OnboardingEnvironment environment_;
    OnboardingStep step_ = OnboardingStep::welcome;
    int question_ = 0;
    bool goingForward_ = true;
    bool finished_ = false;
    std::vector<CalendarSelection> calendarSelections_;
    // Counts the reloads of the selections: one that waited for the store's first read is dropped
    // when a later one was asked for meanwhile.
    quint64 selectionsReloads_ = 0;
    platform::DateComponents wakeTime_;
    platform::DateComponents bedTime_;
    RMEQ::Answers answers_;
    bool notificationsEnabled_ = false;
    bool notificationsDenied_ = false;
    bool notificationServiceMissing_ = false;
    QString notificationStatusText_ = QStringLiteral("Not requested");
};

}  // namespace mirn
