#pragma once

#include "model/UserPreferences.h"
#include "platform/UserNotificationCenter.h"

#include <QObject>

namespace mirn {

// Owns the program's local notifications. So far it keeps the evening planning reminder, armed from
// the preferences each time they are applied.
class NotificationScheduler final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kBlueprintReminderID = "mirn.blueprint.reminder";

    explicit NotificationScheduler(platform::UserNotificationCenter& center, QObject* parent = nullptr);

    // The one scheduler of the process, over the desktop's notification center.
    static NotificationScheduler& shared();

    // Removes the planning reminder and, when the preferences have it on and notifications are allowed,
    // adds it again to fire every day at the planning reminder time (20:30 where the time names none).
    void updateBlueprintReminder(const UserPreferences& preferences);

private:
    platform::UserNotificationCenter& center_;
};

}  // namespace mirn
