#include "ui/kit/PermissionBannerLogic.h"

namespace mirn {

PermissionBannerLogic::ReminderPermissionSurface PermissionBannerLogic::reminderSurface(
    platform::AuthorizationStatus remindersStatus, bool hasCompletedOnboarding, bool remindersEverGranted)
{
    using platform::AuthorizationStatus;
    if (remindersStatus == AuthorizationStatus::fullAccess)
        return ReminderPermissionSurface::none();
    if (!hasCompletedOnboarding)
        return ReminderPermissionSurface::none();
    if (remindersEverGranted)
        return ReminderPermissionSurface::quietLine();
    return ReminderPermissionSurface::blockingFirstRunAsk(remindersStatus == AuthorizationStatus::notDetermined
                                                              ? ReminderAccessAction::requestSystemPrompt
                                                              : ReminderAccessAction::openSystemSettings);
}

}  // namespace mirn
