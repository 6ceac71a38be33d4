/*
 * Turns preferences, the day's blocks and a line of text into requests to a notification center,
 * and clears the earlier requests they replace. The planning reminder and the morning letter have
 * fixed identifiers, so each is removed by name and added again. Task starts carry the day in
 * their identifier, so the center is first asked for its pending requests and those of that day
 * are picked out by prefix. Permission, status and pending requests come back through callbacks,
 * which may outlive the objects involved and therefore go through guarded pointers. A granted
 * permission leads straight back to arming the planning reminder.
 */
#include "letters/NotificationScheduler.h"

#include "model/ClockText.h"
#include "model/MirnDefaults.h"
#include "platform/Logger.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace mirn {

namespace {

// Built at the first call rather than at program start, so it does not depend on the order in
// which static objects are initialized.
const platform::Logger& notificationSchedulerLog()
{
    static const platform::Logger instance(QStringLiteral("Notifications"));
    return instance;
}

// Twenty looks with a 0.1 s wait after each one that fails: the looks fall at 0.0 to 1.9 s, and
// the waiting gives up at about 2.0 s.
constexpr int kActiveLooks = 20;
constexpr platform::TimeInterval kActiveLookSpacing = 0.1;

// The cast also gives null when no application object exists yet, which counts as active, so a
// wait in such a process ends at once.
bool qtApplicationIsActive()
{
    const auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // Without a graphical application there is nothing to become active.
    if (!application)
        return true;
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

// Keeps the date down to the minute and leaves the rest unset, so a trigger for 09:15:40 names
// 09:15. The year, month and day tie it to one date, unlike the planning reminder, which sets only
// a time of day.
platform::DateComponents minuteComponents(const platform::Calendar& calendar, platform::Date date)
{
    const platform::DateComponents all = calendar.components(date);
    platform::DateComponents components;
    components.year = all.year;
    components.month = all.month;
    components.day = all.day;
    components.hour = all.hour;
    components.minute = all.minute;
    return components;
}

}  // namespace

NotificationScheduler::NotificationScheduler(platform::UserNotificationCenter& center, QObject* parent)
    : NotificationScheduler(center, Environment{}, parent)
{
}

// Fills each empty slot of the environment, since the methods below use all four without checking.
// The clock is held as a plain pointer and the center as a reference, so neither is owned here.
// The calendar is a function asked anew at each use, not a calendar kept from construction.
NotificationScheduler::NotificationScheduler(platform::UserNotificationCenter& center, Environment environment, QObject* parent)
    : QObject(parent), center_(center), environment_(std::move(environment))
{
    if (!environment_.clock)
        environment_.clock = &platform::Clock::system();
    if (!environment_.calendar)
        environment_.calendar = &platform::Calendar::current;
    if (!environment_.preferences)
        environment_.preferences = [] { return UserPreferences::load(MirnDefaults::store()); };
    if (!environment_.isApplicationActive)
        environment_.isApplicationActive = &qtApplicationIsActive;
}

NotificationScheduler& NotificationScheduler::shared()
{
    // Created at the first call and not deleted, so its destructor does not run during process
    // exit.
    static NotificationScheduler* const instance = new NotificationScheduler(platform::DesktopNotificationCenter::shared());
    return *instance;
}

UserPreferences NotificationScheduler::loadPreferences() const
{
    return environment_.preferences();
}

void NotificationScheduler::requestPermission()
{
    // The answer can come long after the call; if the scheduler is gone by then, it is dropped.
    QPointer<NotificationScheduler> self(this);
    center_.requestAuthorization([self](bool granted, std::optional<QString> error) {
        if (self)
            self->handleAuthorization(granted, error);
    });
}

// The request is made even if the application has not become active by the end of the wait. `done`
// runs after `handleAuthorization`, and still runs when the scheduler is gone. A grant passed to
// it does not mean the planning reminder is already pending, because that is added in a later
// callback.
void NotificationScheduler::requestPermissionAsync(std::function<void(bool granted)> done)
{
    waitUntilAppIsActive([this, done = std::move(done)] {
        QPointer<NotificationScheduler> self(this);
        center_.requestAuthorization([self, done](bool granted, std::optional<QString> error) {
            if (self)
                self->handleAuthorization(granted, error);
            if (done)
                done(granted);
        });
    });
}

void NotificationScheduler::waitUntilAppIsActive(std::function<void()> done)
{
    waitStep(kActiveLooks, std::move(done));
}

// One look, then a timer for the next with the count lowered by one. At zero the count is tested
// first, so `done` runs without another look. When the application is already active, `done` runs
// inside the first call, before `waitUntilAppIsActive` returns.
void NotificationScheduler::waitStep(int looksLeft, std::function<void()> done)
{
    if (looksLeft <= 0 || environment_.isApplicationActive()) {
        if (done)
            done();
        return;
    }
    // The lambda is mutable so that `done` can be moved on from step to step instead of copied.
    environment_.clock->scheduleAfter(kActiveLookSpacing, this, [this, looksLeft, done = std::move(done)]() mutable {
        waitStep(looksLeft - 1, std::move(done));
    });
}

// The grant is tested first, so an error that comes along with a grant is not logged. Without a
// grant, an error is told apart from a plain refusal, which is logged as a notice.
void NotificationScheduler::handleAuthorization(bool granted, const std::optional<QString>& error)
{
    if (granted) {
        notificationSchedulerLog().debug("notification permission granted");
        updateBlueprintReminder(loadPreferences());
        return;
    }
    if (error) {
        notificationSchedulerLog().error("notification permission error: %{public}s", *error);
        return;
    }
    notificationSchedulerLog().notice("notification permission denied, notifications disabled");
}

void NotificationScheduler::updateBlueprintReminder(const UserPreferences& preferences)
{
    const QString identifier = QString::fromLatin1(kBlueprintReminderID);
    // Removal comes before the preference is tested, so switching the reminder off also clears the
    // one already pending.
    center_.removePendingRequests({identifier});
    if (!preferences.planningReminderEnabled)
        return;

    // Hour and minute fall back separately: a time with hour 19 and no minute gives 19:30.
    const int hour = preferences.planningReminderTime.hour.value_or(20);
    const int minute = preferences.planningReminderTime.minute.value_or(30);
    // Only the center is guarded, since the callback uses nothing of the scheduler: the hour,
    // minute and identifier are copied in, and the reminder is still added if the scheduler has
    // gone meanwhile.
    QPointer<platform::UserNotificationCenter> center(&center_);
    center_.getAuthorizationStatus([center, identifier, hour, minute](platform::NotificationAuthorizationStatus status) {
        if (!center)
            return;
        if (status != platform::NotificationAuthorizationStatus::authorized
            && status != platform::NotificationAuthorizationStatus::provisional)
            return;
        // With only hour and minute set, the repeating trigger matches once every day.
        platform::DateComponents time;
        time.hour = hour;
        time.minute = minute;
        platform::NotificationRequest request{identifier, QStringLiteral("Tomorrow is ready"),
                                              QStringLiteral("Take a look in your calendar when you have a minute."),
                                              platform::NotificationTrigger::calendar(time, true)};
        center->add(request, [hour, minute](std::optional<QString> error) {
            if (error) {
                notificationSchedulerLog().error("blueprint reminder error: %{public}s", *error);
                return;
            }
            notificationSchedulerLog().debug("blueprint reminder scheduled (%ld:%ld daily)", hour, minute);
        });
    });
}

// The old letter is removed first, so each early return leaves none pending. `now` comes from the
// caller, not from the environment's clock.
void NotificationScheduler::armDailyLetter(const std::optional<QString>& line, const UserPreferences& preferences,
                                           platform::Date now)
{
    const QString identifier = QString::fromLatin1(kDailyLetterID);
    center_.removePendingRequests({identifier});
    // The morning letter goes with the task-start setting.
    if (!line || !preferences.taskStartNotificationsEnabled)
        return;

    const platform::Calendar calendar = environment_.calendar();
    const platform::DateComponents today = calendar.components(now);
    platform::DateComponents wake;
    wake.year = today.year;
    wake.month = today.month;
    wake.day = today.day;
    wake.hour = preferences.wakeTime.hour.value_or(8);
    wake.minute = preferences.wakeTime.minute.value_or(0);
    const std::optional<platform::Date> wakeToday = calendar.date(wake);
    if (!wakeToday)
        return;
    // The comparison is strict. With a wake time of 8:00, a call at 7:10 aims at today, while one
    // at exactly 8:00 aims at tomorrow.
    const platform::Date target = *wakeToday > now ? *wakeToday : calendar.addingDays(1, *wakeToday);

    platform::NotificationRequest request{identifier, QStringLiteral("Mirn"), *line,
                                          platform::NotificationTrigger::calendar(minuteComponents(calendar, target), false)};
    const QString targetText = target.isoText();
    center_.add(request, [targetText](std::optional<QString> error) {
        if (error) {
            notificationSchedulerLog().error("daily letter notification error: %{public}s", *error);
            return;
        }
        notificationSchedulerLog().debug("daily letter notification armed for %s", targetText);
    });
}

// Must go on beginning with what `taskStartDayPrefix` gives, because removal finds a day's
// requests by that prefix alone.
QString NotificationScheduler::taskStartIdentifier(platform::Date day, const QString& taskID) const
{
    return QString::fromLatin1(kTaskStartPrefix) + environment_.calendar().dayKey(day) + QLatin1Char('.') + taskID;
}

std::optional<platform::NotificationRequest> NotificationScheduler::taskStartRequest(const ScheduledBlock& block,
                                                                                     platform::Date day,
                                                                                     const std::set<QString>& doneByTaskIDs,
                                                                                     platform::Date now) const
{
    // A block that does not say whether it is breathing room counts as not being it.
    if (block.isBreak || block.isBreathingRoom.value_or(false) || block.isCalendarEvent)
        return std::nullopt;
    // A block starting exactly at `now` gets no notification; its start must be strictly later.
    if (!(block.scheduledTime() > now))
        return std::nullopt;

    const platform::Calendar calendar = environment_.calendar();
    const bool titled = block.taskTitle && !block.taskTitle->isEmpty();
    const QString title = titled ? QStringLiteral("Time for: ") + *block.taskTitle : QStringLiteral("Task starting");
    // Whole minutes, cut and not rounded: 1,530 s is 25.5 minutes and reads as 25. The finite
    // check comes before the cast because converting an infinite or NaN value to an integer is
    // undefined.
    const double wholeMinutes = std::trunc(block.duration() / 60.0);
    const QString minutes = std::isfinite(wholeMinutes) ? QString::number(static_cast<qint64>(wholeMinutes)) : QStringLiteral("0");

    std::optional<platform::DateComponents> finish;
    // A finish time needs both the task in the set and a due date. Due at 17:00 gives one, and so
    // does 00:30, since either part being nonzero is enough.
    if (doneByTaskIDs.contains(block.taskID()) && block.dueDate) {
        const platform::DateComponents due = calendar.components(*block.dueDate);
        // Midnight stands for a due date without a time of day.
        if (due.hour.value_or(0) != 0 || due.minute.value_or(0) != 0)
            finish = due;
    }

    QString body;
    // Active recovery wins over a finish time, so such a block does not mention its due time.
    if (block.isActiveRecovery)
        body = QStringLiteral("A short break before your next session.");
    else if (finish)
        body = QStringLiteral("Finish by ") + clockText(*finish) + QStringLiteral(". You have ") + minutes
            + QStringLiteral(" min scheduled.");
    else
        body = QStringLiteral("You have ") + minutes + QStringLiteral(" min scheduled.");

    // The identifier takes `day` while the trigger takes the block's own time. A block that starts
    // past midnight is thus still filed under, and later removed with, the day it was planned for.
    return platform::NotificationRequest{taskStartIdentifier(day, block.taskID()), title, body,
                                         platform::NotificationTrigger::calendar(
                                             minuteComponents(calendar, block.scheduledTime()), false)};
}

void NotificationScheduler::scheduleTaskStarts(const std::vector<ScheduledBlockRef>& blocks, platform::Date day,
                                               const std::set<QString>& doneByTaskIDs)
{
    // Read before the center is asked, so the setting at the time of the call decides, even if it
    // changes before the answer. The blocks and the set are copied into the callback for the same
    // reason: the caller's may be gone by then.
    const bool enabled = loadPreferences().taskStartNotificationsEnabled;
    QPointer<NotificationScheduler> self(this);
    center_.getPendingRequests([self, enabled, blocks, day, doneByTaskIDs](std::vector<platform::NotificationRequest> pending) {
        if (!self)
            return;
        if (enabled)
            self->scheduleTaskStarts(day, blocks, doneByTaskIDs, pending);
        else
            self->removeTaskStarts(day, pending);
    });
}

void NotificationScheduler::scheduleTaskStarts(platform::Date day, const std::vector<ScheduledBlockRef>& blocks,
                                               const std::set<QString>& doneByTaskIDs,
                                               const std::vector<platform::NotificationRequest>& pending)
{
    // Removal has to come first: a task planned again for the same day gets the same identifier as
    // its old request, so removing afterwards would take the new one away.
    removeTaskStarts(day, pending);
    addTaskStarts(day, blocks, doneByTaskIDs);
}

// Ends with the day key and no dot, so telling days apart relies on no day key being the beginning
// of another.
QString NotificationScheduler::taskStartDayPrefix(platform::Date day) const
{
    return QString::fromLatin1(kTaskStartPrefix) + environment_.calendar().dayKey(day);
}

// Looks only at the list handed in and does not ask the center, so the answer is as fresh as that
// list.
bool NotificationScheduler::holdsTaskStarts(platform::Date day, const std::vector<platform::NotificationRequest>& pending) const
{
    const QString prefix = taskStartDayPrefix(day);
    return std::any_of(pending.begin(), pending.end(),
                       [&prefix](const platform::NotificationRequest& request) { return request.identifier.startsWith(prefix); });
}

void NotificationScheduler::removeTaskStarts(platform::Date day, const std::vector<platform::NotificationRequest>& pending)
{
    const QString prefix = taskStartDayPrefix(day);
    QStringList identifiers;
    for (const platform::NotificationRequest& request : pending) {
        if (request.identifier.startsWith(prefix))
            identifiers.append(request.identifier);
    }
    // With nothing to remove, the center is not called.
    if (!identifiers.isEmpty())
        center_.removePendingRequests(identifiers);
}

void NotificationScheduler::addTaskStarts(platform::Date day, const std::vector<ScheduledBlockRef>& blocks,
                                          const std::set<QString>& doneByTaskIDs)
{
    // Read once, so that every block of the run is measured against the same moment.
    const platform::Date now = environment_.clock->now();
    qint64 kept = 0;
    for (const ScheduledBlockRef& block : blocks) {
        if (!block)
            continue;
        const std::optional<platform::NotificationRequest> request = taskStartRequest(*block, day, doneByTaskIDs, now);
        if (!request)
            continue;
        // Counts requests handed to the center, not those it accepted; a failure arrives in the
        // callback and does not lower the count.
        ++kept;
        // Copied for the callback, as `request` ends with this pass of the loop.
        const QString title = request->title;
        center_.add(*request, [title](std::optional<QString> error) {
            if (error)
                notificationSchedulerLog().error("task notification '%{private}s' error: %{public}s", title, *error);
        });
    }
    notificationSchedulerLog().debug("scheduled %ld task-start notifications for %{public}s", kept, environment_.calendar().dayKey(day));
}

void NotificationScheduler::scheduleTimerReminder(const QString& title, const QString& body)
{
    if (!loadPreferences().timerReminderNotificationsEnabled)
        return;
    // Whole seconds make the identifier, so reminders from different seconds stay apart and a new
    // one leaves earlier ones in place. Calls at 1000.2 and 1000.9 both end in 1000.
    const double seconds = std::trunc(environment_.clock->now().timeIntervalSince1970());
    const QString identifier = QString::fromLatin1(kTimerReminderPrefix) + QString::number(static_cast<qint64>(seconds));
    platform::NotificationRequest request{identifier, title, body, platform::NotificationTrigger::timeInterval(1.0, false)};
    center_.add(request, [](std::optional<QString> error) {
        if (error)
            notificationSchedulerLog().error("timer reminder error: %{public}s", *error);
    });
}

}  // namespace mirn
