/*
 * Chooses the permission notice from plain values, opens the address a notice points to and keeps
 * a text's last two words together. The functions are independent and hold no state.
 */
#include "ui/kit/PermissionBannerLogic.h"

#include "platform/Logger.h"

#include <QDesktopServices>
#include <QUrl>

namespace mirn {

PermissionBannerLogic::ReminderPermissionSurface PermissionBannerLogic::reminderSurface(
    platform::AuthorizationStatus remindersStatus, bool hasCompletedOnboarding, bool remindersEverGranted)
{
    using platform::AuthorizationStatus;
    if (remindersStatus == AuthorizationStatus::fullAccess)
        return ReminderPermissionSurface::none();
    // Tested before the earlier grant, so a person still in onboarding sees nothing even if access
    // was once granted and is now missing.
    if (!hasCompletedOnboarding)
        return ReminderPermissionSurface::none();
    if (remindersEverGranted)
        return ReminderPermissionSurface::quietLine();
    return ReminderPermissionSurface::blockingFirstRunAsk(remindersStatus == AuthorizationStatus::notDetermined
                                                              ? ReminderAccessAction::requestSystemPrompt
                                                              : ReminderAccessAction::openSystemSettings);
}

void PermissionBannerLogic::openSettings(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    // A bare path can parse as a valid relative URL, so the scheme is required as well.
    if (!url.isValid() || url.scheme().isEmpty())
        return;
    if (!QDesktopServices::openUrl(url))
        platform::Logger(QStringLiteral("Permissions")).error("could not open %{private}s", url.toString());
}

QString PermissionBannerLogic::withoutWidow(const QString& text)
{
    const qsizetype space = text.lastIndexOf(QLatin1Char(' '));
    if (space < 0)
        return text;
    QString result = text;
    // One character replaces another, so the length stays the same.
    result[space] = QChar(0x00A0);
    return result;
}

}  // namespace mirn
