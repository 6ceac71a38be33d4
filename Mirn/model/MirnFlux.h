#pragma once

#include "platform/NotificationCenter.h"
#include "platform/Workspace.h"

#include <QObject>
#include <QString>
#include <optional>

namespace mirn {

// Watches which application the person brings to the front and whether the program may watch it.
// Every activation is re-announced in the process as "com.mirn.foregroundAppChanged" with
// userInfo "bundleId" (empty text for an application without an identifier), for the focus signal.
// Observation starts only when asked, and only a trusted process is asked to (see the start-up work).
class MirnFlux final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kForegroundAppChangedNotification = "com.mirn.foregroundAppChanged";

    // Asks once, without a prompt, whether the process is trusted; does not start observing.
    explicit MirnFlux(platform::Workspace& workspace,
                      platform::NotificationCenter& notifications = platform::NotificationCenter::defaultCenter(),
                      QObject* parent = nullptr);
    ~MirnFlux() override;

    const std::optional<QString>& foregroundApp() const { return foregroundApp_; }
    bool isTrusted() const { return isTrusted_; }
    bool isObserving() const { return foregroundObserver_.has_value(); }

    // Answers at once; `isTrusted` takes the answer on the next turn of the event loop.
    bool checkAccessibility(bool prompt);
    // Registers one activation observer; a second call does nothing.
    void startObserving();

Q_SIGNALS:
    void foregroundAppChanged();
    void isTrustedChanged();

private:
    void handleActivation(const std::optional<platform::RunningApplication>& application);
    void setForegroundApp(const std::optional<QString>& app);
    void setTrusted(bool trusted);

    platform::Workspace& workspace_;
    platform::NotificationCenter& notifications_;
    std::optional<QString> foregroundApp_;
    bool isTrusted_ = false;
    std::optional<platform::Workspace::ObserverId> foregroundObserver_;
};

// The start-up step of the main window: with the focus signal on, ask (without a prompt) whether the
// process is trusted and start observing only when it is. Without trust nothing observes until the
// next start.
void startForegroundObservationIfAllowed(MirnFlux& flux, bool focusSignalEnabled);

}  // namespace mirn
