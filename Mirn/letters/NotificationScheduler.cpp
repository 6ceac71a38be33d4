#include "letters/NotificationScheduler.h"

#include "platform/Logger.h"

#include <QPointer>

namespace mirn {

namespace {

const platform::Logger& logger()
{
    static const platform::Logger instance(QStringLiteral("Notifications"));
    return instance;
}

}  // namespace

NotificationScheduler::NotificationScheduler(platform::UserNotificationCenter& center, QObject* parent)
    : QObject(parent), center_(center)
{
}

NotificationScheduler& NotificationScheduler::shared()
{
    static NotificationScheduler* const instance = new NotificationScheduler(platform::DesktopNotificationCenter::shared());
    return *instance;
}

void NotificationScheduler::updateBlueprintReminder(const UserPreferences& preferences)
{
    const QString identifier = QString::fromLatin1(kBlueprintReminderID);
    center_.removePendingRequests({identifier});
    if (!preferences.planningReminderEnabled)
        return;

    const int hour = preferences.planningReminderTime.hour.value_or(20);
    const int minute = preferences.planningReminderTime.minute.value_or(30);
    QPointer<platform::UserNotificationCenter> center(&center_);
    center_.getAuthorizationStatus([center, identifier, hour, minute](platform::NotificationAuthorizationStatus status) {
        if (!center)
            return;
        if (status != platform::NotificationAuthorizationStatus::authorized
            && status != platform::NotificationAuthorizationStatus::provisional)
            return;
        platform::DateComponents time;
        time.hour = hour;
        time.minute = minute;
        platform::NotificationRequest request{identifier, QStringLiteral("Tomorrow is ready"),
                                              QStringLiteral("Take a look in your calendar when you have a minute."),
                                              platform::NotificationTrigger::calendar(time, true)};
        center->add(request, [hour, minute](std::optional<QString> error) {
            if (error) {
                logger().error("blueprint reminder error: %{public}s", *error);
                return;
            }
            logger().debug("blueprint reminder scheduled (%ld:%ld daily)", hour, minute);
        });
    });
}

}  // namespace mirn
