/*
 * Turns D-Bus signals about sleep and the screen saver into Qt signals, and asks the desktop for
 * idle time on request. For sleep it holds a delay lock: taken once the signal is connected, let
 * go after willSleep has been emitted, and asked for again after didWake. Screen saver reports
 * pass through one remembered state that filters repeats. Idle time comes from a replaceable
 * reader function, and an instance without one answers none.
 */
#include "platform/SessionEvents.h"

#include "platform/Logger.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <cmath>

namespace mirn::platform {

namespace {

const Logger& sessionEventsLog()
{
    static const Logger instance(QStringLiteral("Session"));
    return instance;
}

const QString kLogin1Service = QStringLiteral("org.freedesktop.login1");
const QString kLogin1Path = QStringLiteral("/org/freedesktop/login1");
const QString kLogin1Manager = QStringLiteral("org.freedesktop.login1.Manager");
// An idle query must never hold up the main thread for long.
constexpr int kIdleQueryTimeoutMs = 250;

// An absent service, an error and a timeout all give none, which lets the caller try the next
// source.
std::optional<TimeInterval> idleFromMutter(QDBusConnection& bus)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.gnome.Mutter.IdleMonitor"), QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"),
        QStringLiteral("org.gnome.Mutter.IdleMonitor"), QStringLiteral("GetIdletime"));
    const QDBusReply<qulonglong> reply = bus.call(call, QDBus::Block, kIdleQueryTimeoutMs);
    if (!reply.isValid())
        return std::nullopt;
    // Milliseconds to seconds; the floating divisor keeps the fraction, so 1500 gives 1.5.
    return static_cast<TimeInterval>(reply.value()) / 1000.0;
}

std::optional<TimeInterval> idleFromScreenSaver(QDBusConnection& bus)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("GetSessionIdleTime"));
    // The type must match what the service sends: a reply holding an integer of another width is
    // invalid and reads as none.
    const QDBusReply<uint> reply = bus.call(call, QDBus::Block, kIdleQueryTimeoutMs);
    if (!reply.isValid())
        return std::nullopt;
    return static_cast<TimeInterval>(reply.value()) / 1000.0;
}

}  // namespace

SessionEvents::SessionEvents(QObject* parent) : QObject(parent) {}

SessionEvents::~SessionEvents() = default;

SessionEvents* SessionEvents::forDesktop(QObject* parent)
{
    auto* events = new SessionEvents(parent);
    events->connectSystemBus();
    events->connectSessionBus();
    // The two queries block in turn, so a reading can take up to about 500 ms when neither service
    // answers in time.
    events->setIdleReader([]() -> std::optional<TimeInterval> {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return std::nullopt;
        if (auto seconds = idleFromMutter(bus))
            return seconds;
        return idleFromScreenSaver(bus);
    });
    return events;
}

void SessionEvents::connectSystemBus()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    // The bus names only string slots.
    if (!bus.isConnected()
        || !bus.connect(kLogin1Service, kLogin1Path, kLogin1Manager, QStringLiteral("PrepareForSleep"), this,
                        SLOT(handlePrepareForSleep(bool)))) {
        sessionEventsLog().notice("session events: system bus unreachable, sleep and wake are not observed");
        return;
    }
    // Set only once the signal is connected: without it nothing would release a delay lock before
    // sleep, so takeSleepDelayLock refuses to take one.
    listensToSleep_ = true;
    takeSleepDelayLock();
}

void SessionEvents::connectSessionBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        sessionEventsLog().notice("session events: session bus unreachable, screen lock is not observed");
        return;
    }
    // Any sender and any path: screen savers differ in where they announce.
    bus.connect(QString(), QString(), QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("ActiveChanged"),
                this, SLOT(handleScreenSaverActiveChanged(bool)));
    bus.connect(QString(), QString(), QStringLiteral("org.gnome.ScreenSaver"), QStringLiteral("ActiveChanged"), this,
                SLOT(handleScreenSaverActiveChanged(bool)));
}

void SessionEvents::takeSleepDelayLock()
{
    if (!listensToSleep_ || sleepDelayLock_.isValid())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kLogin1Service, kLogin1Path, kLogin1Manager, QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("Mirn") << QStringLiteral("Pause the focus timer before sleep")
         << QStringLiteral("delay");
    // The descriptor is the lock: logind counts it as held until every copy is closed. This call
    // may block for up to a second.
    const QDBusReply<QDBusUnixFileDescriptor> reply = QDBusConnection::systemBus().call(call, QDBus::Block, 1000);
    if (reply.isValid())
        sleepDelayLock_ = reply.value();
    else
        sessionEventsLog().notice("session events: no sleep delay lock: %{public}s", reply.error().message());
}

void SessionEvents::handlePrepareForSleep(bool sleeping)
{
    if (sleeping) {
        // Directly connected slots finish before the emit returns, so their work is done while the
        // lock still delays the sleep.
        Q_EMIT willSleep();
        // Handled: the machine may sleep now.
        sleepDelayLock_ = QDBusUnixFileDescriptor();
    } else {
        Q_EMIT didWake();
        // The released lock cannot be used again, so the next sleep needs a new one.
        takeSleepDelayLock();
    }
}

void SessionEvents::handleScreenSaverActiveChanged(bool active)
{
    if (active == screenLocked_)
        return;
    // Stored before the signals, so a slot that asks isScreenLocked sees the new state.
    screenLocked_ = active;
    if (active)
        Q_EMIT screenLocked();
    else
        Q_EMIT screenUnlocked();
}

std::optional<TimeInterval> SessionEvents::secondsSinceLastInput() const
{
    if (!idleReader_)
        return std::nullopt;
    const std::optional<TimeInterval> seconds = idleReader_();
    if (!seconds || !std::isfinite(*seconds))
        return std::nullopt;
    return seconds;
}

}  // namespace mirn::platform
