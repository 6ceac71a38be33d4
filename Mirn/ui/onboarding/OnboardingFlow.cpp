/*
 * Holds the state of the onboarding and moves it from step to step, without any widgets. goForward
 * and goBack lead through go, or through pageQuiz while the quiz is open, and changes are
 * announced by signals for step, question, answers and access. Calendar access decides which
 * calendars can be chosen, and the notification status read last decides which notifications are
 * turned on. finish then writes all answers into the preferences, stores where the main window
 * should open and posts the completion notification, once per flow.
 */
#include "ui/onboarding/OnboardingFlow.h"

#include "calendar/CalendarManager.h"
#include "model/AvailabilityGap.h"
#include "model/MirnPreferencesManager.h"
#include "platform/DefaultsStore.h"
#include "platform/EventStore.h"
#include "letters/NotificationScheduler.h"
#include "platform/NotificationCenter.h"

#include <QPointer>
#include <algorithm>

namespace mirn {

// Guards the cast, since a stored or passed number may lie outside the enum. Steps are numbered
// from 0, so kOnboardingStepCount itself is already rejected.
std::optional<OnboardingStep> onboardingStepFromRaw(int raw)
{
    if (raw < 0 || raw >= kOnboardingStepCount)
        return std::nullopt;
    return static_cast<OnboardingStep>(raw);
}

// Keeps references to the preferences, defaults and notifications, so these must outlive the flow.
OnboardingFlow::OnboardingFlow(MirnPreferencesManager& preferences, platform::DefaultsStore& defaults,
                               platform::NotificationCenter& notifications, OnboardingEnvironment environment,
                               QObject* parent)
    : QObject(parent), preferences_(preferences), defaults_(defaults), notifications_(notifications),
      environment_(std::move(environment))
{
    const UserPreferences stored = preferences_.preferences();
    // A missing hour and a missing minute are filled separately: a stored hour of 6 without a
    // minute becomes 6:00, and nothing stored becomes 8:00.
    wakeTime_ = timeOfDay(stored.wakeTime.hour.value_or(8), stored.wakeTime.minute.value_or(0));
    bedTime_ = timeOfDay(stored.bedTime.hour.value_or(22), stored.bedTime.minute.value_or(0));
    // The manager is optional. Without one the calendar list stays empty and the permissions step
    // cannot be left forwards.
    if (environment_.calendarManager) {
        connect(environment_.calendarManager, &CalendarManager::isCalendarAuthorizedChanged, this, [this] {
            reloadCalendarSelections();
            Q_EMIT accessChanged();
        });
        connect(environment_.calendarManager, &CalendarManager::isRemindersAuthorizedChanged, this,
                &OnboardingFlow::accessChanged);
    }
    reloadCalendarSelections();
}

bool OnboardingFlow::showsNavigation() const
{
    return step_ != OnboardingStep::welcome && step_ != OnboardingStep::ready;
}

double OnboardingFlow::progressFraction() const
{
    // Within the quiz each question adds its share of one step, counted as soon as it is shown.
    // Other steps count as done on arrival, so the last step gives exactly 1. The 1.0 keeps the
    // division from being done in integers.
    const double done = step_ == OnboardingStep::chronotypeQuiz ? (question_ + 1.0) / kQuizQuestionCount : 1.0;
    return (static_cast<int>(step_) + done) / kOnboardingStepCount;
}

bool OnboardingFlow::canLeavePermissions() const
{
    const CalendarManager* manager = environment_.calendarManager;
    return manager && manager->isRemindersAuthorized() && manager->isCalendarAuthorized();
}

bool OnboardingFlow::canContinue() const
{
    return step_ != OnboardingStep::permissions || canLeavePermissions();
}

// Sets direction, question and step before the signal goes out, so a listener sees them agree.
// Going to the present step emits nothing.
void OnboardingFlow::go(OnboardingStep target)
{
    goingForward_ = static_cast<int>(step_) < static_cast<int>(target);
    // Entering the quiz from an earlier step opens its first question, and coming back from a
    // later step opens its last, so paging continues in the same direction.
    if (target == OnboardingStep::chronotypeQuiz)
        question_ = goingForward_ ? 0 : kQuizQuestionCount - 1;
    if (target == step_)
        return;
    step_ = target;
    Q_EMIT stepChanged();
}

// Moves by one question. Past either end it leaves the quiz through go, which emits stepChanged in
// place of questionChanged.
void OnboardingFlow::pageQuiz(bool forward)
{
    goingForward_ = forward;
    if (forward && question_ == kQuizQuestionCount - 1) {
        go(OnboardingStep::chooseHours);
        return;
    }
    if (!forward && question_ == 0) {
        go(OnboardingStep::dailyRhythm);
        return;
    }
    question_ += forward ? 1 : -1;
    Q_EMIT questionChanged();
}

void OnboardingFlow::goBack()
{
    if (step_ == OnboardingStep::chronotypeQuiz) {
        pageQuiz(false);
        return;
    }
    // Held at 0, so going back on the first step ends in go with the same step and changes
    // nothing.
    go(static_cast<OnboardingStep>(std::max(static_cast<int>(step_) - 1, 0)));
}

void OnboardingFlow::goForward()
{
    // Blocks forward moves alone: goBack works on the permissions step even while access is
    // missing.
    if (!canContinue())
        return;
    if (step_ == OnboardingStep::chronotypeQuiz) {
        pageQuiz(true);
        return;
    }
    go(static_cast<OnboardingStep>(std::min(static_cast<int>(step_) + 1, kOnboardingStepCount - 1)));
}

// ---- Answers

void OnboardingFlow::setCalendarSelected(const QString& calendarID, bool selected)
{
    const auto found = std::find_if(calendarSelections_.begin(), calendarSelections_.end(),
                                    [&calendarID](const CalendarSelection& s) { return s.calendarID == calendarID; });
    // An unknown ID or an unchanged state sends no signal, so a view that answers answersChanged
    // by setting the same value again does not loop.
    if (found == calendarSelections_.end() || found->isSelected == selected)
        return;
    found->isSelected = selected;
    Q_EMIT answersChanged();
}

void OnboardingFlow::reloadCalendarSelections()
{
    CalendarManager* manager = environment_.calendarManager;
    // Every call takes a new number, and a waiting callback with an older one gives up. If reload
    // 3 is waiting and access is withdrawn, reload 4 clears the list at once and the late callback
    // of 3 cannot fill it again.
    const quint64 reload = ++selectionsReloads_;
    if (!manager || !manager->isCalendarAuthorized()) {
        calendarSelections_.clear();
        Q_EMIT answersChanged();
        return;
    }
    // At launch the store is still reading the whole tree on its worker: the list comes once that read
    // is over instead of the first screen waiting for it (the list is shown a few steps later).
    manager->store().whenReadAhead(this, [this, manager, reload] {
        if (reload != selectionsReloads_)
            return;
        // Access is asked again because it may have changed while the read was going on.
        calendarSelections_ = manager->isCalendarAuthorized() ? manager->calendarSelections() : std::vector<CalendarSelection>{};
        Q_EMIT answersChanged();
    });
}

void OnboardingFlow::setWakeTime(const platform::DateComponents& time)
{
    // Missing parts are filled one by one, so an hour of 6 without a minute becomes 6:30.
    wakeTime_ = timeOfDay(time.hour.value_or(7), time.minute.value_or(30));
    Q_EMIT answersChanged();
}

void OnboardingFlow::setBedTime(const platform::DateComponents& time)
{
    bedTime_ = timeOfDay(time.hour.value_or(7), time.minute.value_or(30));
    Q_EMIT answersChanged();
}

void OnboardingFlow::setAnswers(const RMEQ::Answers& answers)
{
    answers_ = answers;
    Q_EMIT answersChanged();
}

// A week already stored wins over the answers. Otherwise one is worked out from the times and
// chronotype given so far, and nothing is saved here.
WeeklyAvailability OnboardingFlow::initialWeek() const
{
    if (auto stored = WeeklyAvailability::loadStored(defaults_))
        return *stored;
    const platform::Calendar calendar = environment_.calendar ? environment_.calendar() : platform::Calendar();
    return weekFromAnswers(wakeTime_, bedTime_, chronotype(), WeeklyAvailability::storedWeekendSchedulingEnabled(defaults_),
                           weekendWeekdays(calendar));
}

// Gives all seven days the same span, in minutes from the midnight that starts the day. A bedtime
// after midnight runs past 1440: waking at 8:00 with bed at 1:00 gives a start of 480, an end of
// 1500 and an edge of 1380.
WeeklyAvailability OnboardingFlow::weekFromAnswers(const platform::DateComponents& wake, const platform::DateComponents& bed,
                                                   Chronotype chronotype, bool weekendScheduling,
                                                   const std::set<int>& weekendDays)
{
    // The chronotype matters here just when the wake time has no hour.
    int fallbackWake = 8;
    if (chronotype == Chronotype::lion)
        fallbackWake = 6;
    else if (chronotype == Chronotype::wolf)
        fallbackWake = 10;
    const int wakeHour = wake.hour.value_or(fallbackWake);
    int bedHour = 0;
    // Without a bed hour 22 is assumed, moved to the next day (46) when waking is at 22 or later.
    // With one, the hours alone are compared, so equal hours mean the next day: waking at 8:00
    // with bed at 8:30 ends at 32:30.
    if (!bed.hour)
        bedHour = wakeHour > 21 ? 46 : 22;
    else
        bedHour = wakeHour >= *bed.hour ? *bed.hour + 24 : *bed.hour;
    const qint64 start = wakeHour * 60 + wake.minute.value_or(0);
    // For ordinary clock times the bed hour is already later than the wake hour. The max keeps the
    // span from turning negative if the parts are out of range.
    const qint64 end = std::max<qint64>(start, bedHour * 60 + bed.minute.value_or(0));
    // Two hours before the bed hour, with its minutes left out: bed at 22:30 gives 20:00, which is
    // 1200.
    const qint64 edge = (bedHour - 2) * 60;

    WeeklyAvailability week;
    for (int weekday = 1; weekday <= 7; ++weekday) {
        DayAvailability& day = week.days[static_cast<std::size_t>(WeeklyAvailability::index(weekday))];
        day.startMinute = start;
        day.endMinute = end;
        // With weekend scheduling off, a weekend day keeps its start and end but is covered by one
        // gap from end to end and has no edge, so no free time is left in it.
        if (weekendDays.count(weekday) && !weekendScheduling) {
            day.edgeMinute = std::nullopt;
            day.gaps = AvailabilityGap::normalized({AvailabilityGap{start, end}});
        } else {
            day.edgeMinute = edge;
        }
    }
    return week;
}

// ---- Access

QString OnboardingFlow::accessStatusText(bool authorized, platform::AuthorizationStatus status, const QString& allowedText)
{
    if (authorized)
        return allowedText;
    if (needsSettings(status))
        return QStringLiteral("Off in System Settings");
    return QStringLiteral("Not requested");
}

// True for every status other than notDetermined, granted ones included, so callers check for
// access first, as accessStatusText does.
bool OnboardingFlow::needsSettings(platform::AuthorizationStatus status)
{
    return status != platform::AuthorizationStatus::notDetermined;
}

void OnboardingFlow::applyNotificationStatus(platform::NotificationAuthorizationStatus status)
{
    using Status = platform::NotificationAuthorizationStatus;
    // If no check for the service was supplied, the service counts as present.
    notificationServiceMissing_ = environment_.notificationServiceAvailable && !environment_.notificationServiceAvailable();
    // Without a service nothing can be shown, whatever was granted.
    notificationsEnabled_ = !notificationServiceMissing_ && (status == Status::authorized || status == Status::provisional);
    notificationsDenied_ = status == Status::denied;
    // The order matters: a missing service is reported even when permission was also denied.
    if (notificationServiceMissing_)
        notificationStatusText_ = QStringLiteral("No notification service is running on this desktop");
    else if (notificationsEnabled_)
        notificationStatusText_ = QStringLiteral("Notifications allowed");
    else if (notificationsDenied_)
        notificationStatusText_ = QStringLiteral("Off in your desktop's settings");
    else
        notificationStatusText_ = QStringLiteral("Not requested");
    Q_EMIT accessChanged();
}

void OnboardingFlow::refreshNotificationStatus()
{
    // With no scheduler to ask, the state is set as not requested, so the text and flags are still
    // filled in.
    if (!environment_.notificationScheduler) {
        applyNotificationStatus(platform::NotificationAuthorizationStatus::notDetermined);
        return;
    }
    // The answer may come after the flow is gone, and the guarded pointer then reads null.
    QPointer<OnboardingFlow> guard(this);
    environment_.notificationScheduler->center().getAuthorizationStatus([guard](platform::NotificationAuthorizationStatus status) {
        if (guard)
            guard->applyNotificationStatus(status);
    });
}

void OnboardingFlow::requestNotifications()
{
    if (!environment_.notificationScheduler)
        return;
    QPointer<OnboardingFlow> guard(this);
    // The answer itself is not used: the settings read afterwards decide.
    environment_.notificationScheduler->requestPermissionAsync([guard](bool) {
        if (guard)
            guard->refreshNotificationStatus();
    });
}

// Calendar and reminder access is read again first. The notification status may arrive later and
// then sends its own accessChanged.
void OnboardingFlow::refreshAccess()
{
    QPointer<OnboardingFlow> guard(this);
    if (environment_.calendarManager)
        environment_.calendarManager->refreshAuthorization();
    // Refreshing can emit signals, and a listener may delete the flow in response, so it is
    // checked before any member is used again.
    if (!guard)
        return;
    refreshNotificationStatus();
    Q_EMIT accessChanged();
}

// ---- Completion

void OnboardingFlow::finish(AppTab destination)
{
    // A second press while the flow fades out would write the destination again after the main
    // window has used and removed it, and the next launch would open on it once more.
    if (finished_)
        return;
    finished_ = true;

    QStringList selectedCalendars;
    for (const CalendarSelection& selection : calendarSelections_) {
        if (selection.isSelected)
            selectedCalendars.append(selection.calendarID);
    }
    const UserPreferences current = preferences_.preferences();
    // Starts from default preferences and not from the current ones. A field that must survive
    // onboarding has to be copied over by name below, as the list choices and isStudent are.
    UserPreferences completed;
    completed.hasCompletedOnboarding = true;
    completed.wakeTime = wakeTime_;
    completed.bedTime = bedTime_;
    completed.chronotype = chronotype();
    completed.chronotypeManuallyOverridden = false;
    // With no stored week, weekends are switched on. If there is one, the present setting is kept
    // so that it still fits that week.
    completed.weekendSchedulingEnabled =
        WeeklyAvailability::loadStored(defaults_).has_value() ? current.weekendSchedulingEnabled : true;
    completed.selectedCalendarIDs = selectedCalendars;
    completed.justReminderListIDs = current.justReminderListIDs;
    completed.hiddenTasksPageListIDs = current.hiddenTasksPageListIDs;
    completed.listColorOverrides = current.listColorOverrides;
    completed.recurringCommitmentIDs = {};
    // The notification switches follow the status read last, so they stay off if permission was
    // refused or no service is running.
    completed.planningReminderEnabled = notificationsEnabled_;
    completed.planningReminderTime = timeOfDay(20, 30);
    completed.taskStartNotificationsEnabled = notificationsEnabled_;
    completed.timerReminderNotificationsEnabled = notificationsEnabled_;
    completed.budgetWarningNotificationsEnabled = notificationsEnabled_;
    completed.focusSignalEnabled = false;
    completed.autoDecideEveningOnOpen = true;
    completed.isStudent = current.isStudent;
    completed.assistantPosture = AssistantPosture::suggest;
    preferences_.update(completed);

    // Preferences and destination are written before the notification is posted, so whoever
    // receives it can read both at once.
    defaults_.setString(QString::fromLatin1(kPostOnboardingDestinationKey), toRaw(destination));
    if (destination == AppTab::tasks)
        defaults_.setBool(QString::fromLatin1(kFocusQuickAddAfterOnboardingKey), true);
    notifications_.post(QString::fromLatin1(kOnboardingDidCompleteNotification));
}

}  // namespace mirn
