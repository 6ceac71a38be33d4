#pragma once

#include "platform/Date.h"

#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <functional>
#include <optional>

namespace mirn::platform {

// The desktop session around the program: the machine about to sleep and back awake, the screen
// locked and unlocked, and how long the person has not touched keyboard or mouse. A plain instance
// hears nothing (tests emit its signals); `forDesktop` listens where the session offers it.
class SessionEvents : public QObject {
    Q_OBJECT
public:
    // Seconds since the last keyboard or mouse input; none when the session cannot tell.
    using IdleReader = std::function<std::optional<TimeInterval>()>;

    explicit SessionEvents(QObject* parent = nullptr);
    ~SessionEvents() override;

    // Listens to org.freedesktop.login1.Manager PrepareForSleep on the system bus (holding a delay
    // lock, so that the program hears of the sleep before it happens) and to the ActiveChanged of
    // org.freedesktop.ScreenSaver and org.gnome.ScreenSaver on the session bus; reads idle time from
    // the desktop's idle monitor. A bus that cannot be reached is logged once and left out.
    static SessionEvents* forDesktop(QObject* parent);

    // A reading that is not finite, or none, is none.
    std::optional<TimeInterval> secondsSinceLastInput() const;
    void setIdleReader(IdleReader reader) { idleReader_ = std::move(reader); }

    bool isScreenLocked() const { return screenLocked_; }

public Q_SLOTS:
    // The bus signals land here: true before sleep, false after waking.
    void handlePrepareForSleep(bool sleeping);
    // Several screen savers may report one lock: only a change of state is passed on.
    void handleScreenSaverActiveChanged(bool active);

Q_SIGNALS:
    void willSleep();
    void didWake();
    void screenLocked();
    void screenUnlocked();

private:
    void connectSystemBus();
    void connectSessionBus();
    void takeSleepDelayLock();

    IdleReader idleReader_;
    bool screenLocked_ = false;
    bool listensToSleep_ = false;
    QDBusUnixFileDescriptor sleepDelayLock_;
};

}  // namespace mirn::platform
