#pragma once

#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "platform/Date.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace mirn::platform {

enum class NotificationAuthorizationStatus { notDetermined, denied, authorized, provisional, ephemeral };

// When a notification fires: at a calendar date (every day at the hour and minute when the components
// name no day and the trigger repeats), or a number of seconds after it was added.
struct NotificationTrigger {
    enum class Kind { calendar, timeInterval };

    Kind kind = Kind::calendar;
    DateComponents dateComponents;  // calendar triggers
    TimeInterval interval = 0.0;    // time-interval triggers
    bool repeats = false;

    static NotificationTrigger calendar(DateComponents components, bool repeats);
    static NotificationTrigger timeInterval(TimeInterval seconds, bool repeats);

    // The first firing after `after`; none when the trigger can no longer fire.
    std::optional<Date> nextDate(Date after, const Calendar& calendar) const;

    bool operator==(const NotificationTrigger&) const = default;
};

// A notification waiting to fire; the identifier replaces any earlier request with the same one.
// Every notification plays the desktop's default sound.
struct NotificationRequest {
    QString identifier;
    QString title;
    QString body;
    NotificationTrigger trigger;

    bool operator==(const NotificationRequest&) const = default;
};

// The program's local notifications: permission, and requests that wait until they are due.
// Answers come through the completion handlers, on the main thread.
class UserNotificationCenter : public QObject {
    Q_OBJECT
public:
    using ErrorHandler = std::function<void(std::optional<QString> error)>;

    explicit UserNotificationCenter(QObject* parent = nullptr) : QObject(parent) {}

    virtual void requestAuthorization(std::function<void(bool granted, std::optional<QString> error)> completion) = 0;
    virtual void getAuthorizationStatus(std::function<void(NotificationAuthorizationStatus)> completion) = 0;
    virtual void add(const NotificationRequest& request, ErrorHandler completion = {}) = 0;
    virtual void removePendingRequests(const QStringList& identifiers) = 0;
    virtual void getPendingRequests(std::function<void(std::vector<NotificationRequest>)> completion) = 0;
};

// Keeps the pending requests of this run and hands each to the desktop's notification service
// (org.freedesktop.Notifications on the session bus) when it is due; a repeating request is armed
// again. Permission is granted when asked for: the desktop has no per-program permission of its own.
class DesktopNotificationCenter final : public UserNotificationCenter {
    Q_OBJECT
public:
    // Shows one notification; the default one sends it over D-Bus, or logs and drops it without a
    // session bus.
    using Presenter = std::function<void(const NotificationRequest&)>;

    DesktopNotificationCenter(Clock& clock, std::function<Calendar()> calendar, Presenter presenter = {},
                              NotificationAuthorizationStatus status = NotificationAuthorizationStatus::notDetermined,
                              QObject* parent = nullptr);
    ~DesktopNotificationCenter() override;

    // The center of the process, on the system clock and the person's calendar.
    static DesktopNotificationCenter& shared();

    void requestAuthorization(std::function<void(bool granted, std::optional<QString> error)> completion) override;
    void getAuthorizationStatus(std::function<void(NotificationAuthorizationStatus)> completion) override;
    void add(const NotificationRequest& request, ErrorHandler completion = {}) override;
    void removePendingRequests(const QStringList& identifiers) override;
    void getPendingRequests(std::function<void(std::vector<NotificationRequest>)> completion) override;

    // Sends one notification through org.freedesktop.Notifications.
    static void presentOnDesktop(const NotificationRequest& request);
    // The body as the notification service should get it: a service that reads markup in bodies
    // gets the text escaped, so that a task title such as "a < b & c" shows as written.
    static QString desktopBody(const QString& body, bool serviceReadsMarkup);

private:
    struct Pending {
        NotificationRequest request;
        Date due;
        Clock::TimerId timer = 0;
    };
    void arm(const QString& identifier);
    void fire(const QString& identifier);

    Clock& clock_;
    std::function<Calendar()> calendar_;
    Presenter presenter_;
    NotificationAuthorizationStatus status_;
    std::vector<Pending> pending_;  // in the order they were added
};

}  // namespace mirn::platform
