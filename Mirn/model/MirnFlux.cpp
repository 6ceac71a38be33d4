/*
 * Turns the workspace's activation callbacks into a remembered foreground application, a Qt signal
 * and an in-process notification. The signals fire only when a value changes, while the
 * notification goes out for each activation that names an application, even the same one again.
 * Trust is read at construction and refreshed through `checkAccessibility`; the start-up function
 * begins observing only after a positive answer.
 */
#include "model/MirnFlux.h"

#include "platform/Logger.h"
#include "platform/Timing.h"

#include <QPointer>
#include <QVariantMap>

namespace mirn {

namespace {

const platform::Logger& mirnFluxLog()
{
    static const platform::Logger instance(QStringLiteral("App"));
    return instance;
}

}  // namespace

MirnFlux::MirnFlux(platform::Workspace& workspace, platform::NotificationCenter& notifications, QObject* parent)
    : QObject(parent), workspace_(workspace), notifications_(notifications)
{
    isTrusted_ = workspace_.isAccessibilityTrusted(false);
}

MirnFlux::~MirnFlux()
{
    if (foregroundObserver_)
        workspace_.removeActivationObserver(*foregroundObserver_);
}

bool MirnFlux::checkAccessibility(bool prompt)
{
    const bool trusted = workspace_.isAccessibilityTrusted(prompt);
    // The update is posted, so right after this call `isTrusted()` may still give the old answer.
    // Callers that must decide at once use the return value, as the start-up function does.
    platform::postTo(this, [this, trusted] { setTrusted(trusted); });
    return trusted;
}

void MirnFlux::startObserving()
{
    if (foregroundObserver_)
        return;
    foregroundObserver_ = workspace_.addActivationObserver(
        this, [this](const std::optional<platform::RunningApplication>& application) { handleActivation(application); });
    mirnFluxLog().debug("foreground observation started");
}

void MirnFlux::handleActivation(const std::optional<platform::RunningApplication>& application)
{
    if (!application)
        return;
    // Stored before the notification is posted, so a receiver that asks `foregroundApp()` already
    // gets the new application.
    setForegroundApp(application->bundleIdentifier);
    QVariantMap userInfo;
    userInfo.insert(QStringLiteral("bundleId"), application->bundleIdentifier.value_or(QString()));
    notifications_.post(QString::fromLatin1(kForegroundAppChangedNotification), nullptr, userInfo);
}

void MirnFlux::setForegroundApp(const std::optional<QString>& app)
{
    if (app == foregroundApp_)
        return;
    foregroundApp_ = app;
    Q_EMIT foregroundAppChanged();
}

void MirnFlux::setTrusted(bool trusted)
{
    if (trusted == isTrusted_)
        return;
    isTrusted_ = trusted;
    Q_EMIT isTrustedChanged();
}

void startForegroundObservationIfAllowed(MirnFlux& flux, bool focusSignalEnabled)
{
    if (!focusSignalEnabled)
        return;
    mirnFluxLog().debug("requesting Accessibility permissions");
    if (flux.checkAccessibility(false))
        flux.startObserving();
}

}  // namespace mirn
