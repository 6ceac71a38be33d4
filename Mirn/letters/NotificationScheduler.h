#pragma once

#include "model/ScheduledBlock.h"
#include "model/UserPreferences.h"
#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "platform/Date.h"
#include "platform/UserNotificationCenter.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace mirn {

// Owns every local notification of the program: the evening planning reminder, the morning letter,
// the task starts of a locked-in day and the focus timer's reminders. It keeps no state of its own:
// the pending requests of the center are the state. Main thread only.
class NotificationScheduler final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kBlueprintReminderID = "mirn.blueprint.reminder";
    static constexpr const char* kDailyLetterID = "mirn.dailyLetter.morning";
    static constexpr const char* kTaskStartPrefix = "mirn.task.";
    static constexpr const char* kTimerReminderPrefix = "mirn.timer.reminder.";

    // What the scheduler reads outside the center; each missing one is the program's own.
    struct Environment {
        platform::Clock* clock = nullptr;                // the system clock
        std::function<platform::Calendar()> calendar;    // the person's current calendar
        std::function<UserPreferences()> preferences;    // the stored preferences, loaded at each call
        std::function<bool()> isApplicationActive;       // the Qt application's state
    };

    explicit NotificationScheduler(platform::UserNotificationCenter& center, QObject* parent = nullptr);
    NotificationScheduler(platform::UserNotificationCenter& center, Environment environment, QObject* parent = nullptr);

    // The one scheduler of the process, over the desktop's notification center.
    static NotificationScheduler& shared();

    platform::UserNotificationCenter& center() const { return center_; }

    // Asks for permission to notify; the answer goes to `handleAuthorization`.
    void requestPermission();
    // Waits until the application is active (two seconds at most), asks, and hands `done` whether
    // permission was granted.
    void requestPermissionAsync(std::function<void(bool granted)> done);
    // Up to 20 looks 100 ms apart; `done` runs as soon as the application is active, else after the last.
    void waitUntilAppIsActive(std::function<void()> done);
    // The answer to a permission request: on a grant the planning reminder is armed again from the
    // stored preferences; a refusal or an error is logged.
    void handleAuthorization(bool granted, const std::optional<QString>& error);

    // Removes the planning reminder and, when the preferences have it on and notifications are allowed,
    // adds it again to fire every day at the planning reminder time (20:30 where the time names none).
    void updateBlueprintReminder(const UserPreferences& preferences);

    // Replaces the morning letter: once, at the next wake time after `now` (8:00 without one), with
    // the line as its body. Without a line, or with task-start notifications off, none is left.
    void armDailyLetter(const std::optional<QString>& line, const UserPreferences& preferences, platform::Date now);

    // Replaces the task-start notifications of `day` with one per work block still ahead, or only
    // removes them when task-start notifications are off (read from the stored preferences).
    void scheduleTaskStarts(const std::vector<ScheduledBlockRef>& blocks, platform::Date day,
                            const std::set<QString>& doneByTaskIDs);
    // The same replacement over pending requests the caller already has, whatever the preference.
    void scheduleTaskStarts(platform::Date day, const std::vector<ScheduledBlockRef>& blocks,
                            const std::set<QString>& doneByTaskIDs, const std::vector<platform::NotificationRequest>& pending);
    // Removes the task-start notifications of `day` among the given pending requests.
    void removeTaskStarts(platform::Date day, const std::vector<platform::NotificationRequest>& pending);
    // Whether the given pending requests hold a task-start notification of `day`.
    bool holdsTaskStarts(platform::Date day, const std::vector<platform::NotificationRequest>& pending) const;

    // Adds one timer reminder a second from now, when timer reminders are on.
    void scheduleTimerReminder(const QString& title, const QString& body);

    // "mirn.task." + the day key + "." + the task.
    QString taskStartIdentifier(platform::Date day, const QString& taskID) const;
    // The request a block's start would get, or none for a block that gets no notification.
    std::optional<platform::NotificationRequest> taskStartRequest(const ScheduledBlock& block, platform::Date day,
                                                                  const std::set<QString>& doneByTaskIDs,
                                                                  platform::Date now) const;

private:
    UserPreferences loadPreferences() const;
    // "mirn.task." + the day key: what every task-start identifier of the day begins with.
    QString taskStartDayPrefix(platform::Date day) const;
    void addTaskStarts(platform::Date day, const std::vector<ScheduledBlockRef>& blocks, const std::set<QString>& doneByTaskIDs);
    void waitStep(int looksLeft, std::function<void()> done);

    platform::UserNotificationCenter& center_;
    Environment environment_;
};

}  // namespace mirn
