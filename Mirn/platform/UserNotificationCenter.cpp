/*
 * Keeps a list of pending notifications, each with a due time and a clock timer, and presents them
 * when they fall due. add works out the due time with NotificationTrigger::nextDate and arm starts
 * the timer; fire then either moves a repeating entry to its next date and arms it again or drops
 * it, and hands the request to the presenter. Entries are found by identifier, which add keeps
 * unique. The default presenter sends the notification to the desktop's service over the session
 * bus.
 */
#include "platform/UserNotificationCenter.h"

#include "platform/Logger.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QVariantMap>
#include <algorithm>

namespace mirn::platform {

namespace {

const Logger& userNotificationCenterLog()
{
    static const Logger instance(QStringLiteral("Notifications"));
    return instance;
}

// Asked once per process; a service that does not answer in time is taken to show plain text.
bool serviceReadsBodyMarkup(QDBusConnection& bus)
{
    static const bool readsMarkup = [&bus] {
        const QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("GetCapabilities"));
        // Blocks the calling thread for up to a second, the first time only. A timeout or an error
        // comes back as a message of another type and so counts as no markup.
        const QDBusMessage reply = bus.call(call, QDBus::Block, 1000);
        return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
            && reply.arguments().constFirst().toStringList().contains(QStringLiteral("body-markup"));
    }();
    return readsMarkup;
}

}  // namespace

NotificationTrigger NotificationTrigger::calendar(DateComponents components, bool repeats)
{
    NotificationTrigger trigger;
    trigger.kind = Kind::calendar;
    trigger.dateComponents = components;
    trigger.repeats = repeats;
    return trigger;
}

NotificationTrigger NotificationTrigger::timeInterval(TimeInterval seconds, bool repeats)
{
    NotificationTrigger trigger;
    trigger.kind = Kind::timeInterval;
    trigger.interval = seconds;
    trigger.repeats = repeats;
    return trigger;
}

// Returns a moment strictly later than the given one, or nothing when there is none. fire relies
// on the strictness: asked again from the due date itself, a daily trigger moves on to the next
// day instead of repeating the same moment.
std::optional<Date> NotificationTrigger::nextDate(Date after, const Calendar& calendar) const
{
    if (kind == Kind::timeInterval) {
        // Written as a negation so that NaN is refused along with zero and negative intervals.
        if (!(interval > 0.0))
            return std::nullopt;
        return after + interval;
    }
    const DateComponents& c = dateComponents;
    // A full date names a single moment, so once it has passed there is no next one, even for a
    // trigger marked as repeating.
    if (c.year && c.month && c.day) {
        const std::optional<Date> date = calendar.date(c);
        if (date && *date > after)
            return date;
        return std::nullopt;
    }
    // No day named: the next time the clock shows the hour and minute.
    const int hour = c.hour.value_or(0);
    const int minute = c.minute.value_or(0);
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return std::nullopt;
    const Date today = calendar.startOfDay(after);
    // For 09:30 asked at 10:00, today's candidate has passed and offset 1 gives tomorrow. The
    // further day helps when the calendar yields no such time on one of the days.
    for (int offset = 0; offset <= 2; ++offset) {
        const std::optional<Date> candidate = calendar.dateBySettingTime(hour, minute, c.second.value_or(0),
                                                                         calendar.addingDays(offset, today));
        if (candidate && *candidate > after)
            return candidate;
    }
    return std::nullopt;
}

DesktopNotificationCenter::DesktopNotificationCenter(Clock& clock, std::function<Calendar()> calendar, Presenter presenter,
                                                     NotificationAuthorizationStatus status, QObject* parent)
    : UserNotificationCenter(parent), clock_(clock), calendar_(std::move(calendar)),
      presenter_(presenter ? std::move(presenter) : Presenter(&DesktopNotificationCenter::presentOnDesktop)), status_(status)
{
}

// The timers' callbacks use this object, so none may stay scheduled.
DesktopNotificationCenter::~DesktopNotificationCenter()
{
    for (const Pending& pending : pending_)
        clock_.cancel(pending.timer);
}

// Allocated once and never deleted, so it stays usable while other static objects are destroyed at
// exit.
DesktopNotificationCenter& DesktopNotificationCenter::shared()
{
    static DesktopNotificationCenter* const instance =
        new DesktopNotificationCenter(Clock::system(), &Calendar::current, &DesktopNotificationCenter::presentOnDesktop);
    return *instance;
}

// Asks nobody: an undetermined status becomes authorized on the spot, while a denied one stays
// denied. The completion runs before this returns.
void DesktopNotificationCenter::requestAuthorization(std::function<void(bool, std::optional<QString>)> completion)
{
    if (status_ == NotificationAuthorizationStatus::notDetermined)
        status_ = NotificationAuthorizationStatus::authorized;
    const bool granted = status_ == NotificationAuthorizationStatus::authorized || status_ == NotificationAuthorizationStatus::provisional;
    if (completion)
        completion(granted, std::nullopt);
}

void DesktopNotificationCenter::getAuthorizationStatus(std::function<void(NotificationAuthorizationStatus)> completion)
{
    if (completion)
        completion(status_);
}

void DesktopNotificationCenter::add(const NotificationRequest& request, ErrorHandler completion)
{
    // Adding under an identifier in use replaces the earlier request. It is gone even when the new
    // trigger never fires and the completion gets an error.
    removePendingRequests({request.identifier});
    const Date now = clock_.now();
    const std::optional<Date> due = request.trigger.nextDate(now, calendar_());
    if (!due) {
        if (completion)
            completion(QStringLiteral("the trigger of \"%1\" never fires").arg(request.identifier));
        return;
    }
    Pending pending{request, *due, 0};
    pending_.push_back(std::move(pending));
    // The entry must already be in the list, because arm looks it up to read the due time and
    // store the timer id over the 0.
    arm(request.identifier);
    if (completion)
        completion(std::nullopt);
}

void DesktopNotificationCenter::removePendingRequests(const QStringList& identifiers)
{
    std::erase_if(pending_, [this, &identifiers](const Pending& pending) {
        if (!identifiers.contains(pending.request.identifier))
            return false;
        // The timer is cancelled while its id is still at hand, before the entry is erased.
        clock_.cancel(pending.timer);
        return true;
    });
}

void DesktopNotificationCenter::getPendingRequests(std::function<void(std::vector<NotificationRequest>)> completion)
{
    std::vector<NotificationRequest> requests;
    requests.reserve(pending_.size());
    for (const Pending& pending : pending_)
        requests.push_back(pending.request);
    if (completion)
        completion(std::move(requests));
}

void DesktopNotificationCenter::arm(const QString& identifier)
{
    const auto it = std::find_if(pending_.begin(), pending_.end(),
                                 [&identifier](const Pending& pending) { return pending.request.identifier == identifier; });
    if (it == pending_.end())
        return;
    // A due time already past gives a delay of 0, not a negative one.
    const TimeInterval delay = std::max(0.0, it->due - clock_.now());
    // The callback carries the identifier, not an iterator, because changes to the vector before
    // it runs can invalidate iterators.
    it->timer = clock_.scheduleAfter(delay, this, [this, identifier] { fire(identifier); });
}

void DesktopNotificationCenter::fire(const QString& identifier)
{
    const auto it = std::find_if(pending_.begin(), pending_.end(),
                                 [&identifier](const Pending& pending) { return pending.request.identifier == identifier; });
    if (it == pending_.end())
        return;
    // Copied because the entry may be erased below while the presenter still needs the request.
    const NotificationRequest request = it->request;
    std::optional<Date> next;
    // Counted from the due time, not from now, so late timers do not add up: due at 100 with an
    // interval of 60 and fired at 103, the next is due at 160, after 57 seconds.
    if (request.trigger.repeats)
        next = request.trigger.nextDate(it->due, calendar_());
    if (next) {
        it->due = *next;
        arm(identifier);
    } else {
        pending_.erase(it);
    }
    // Comes last, when the list is settled, so a presenter may add or remove requests, this one
    // included.
    presenter_(request);
}

void DesktopNotificationCenter::presentOnDesktop(const NotificationRequest& request)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        userNotificationCenterLog().notice("present: no session bus, notification dropped id=%{public}s", request.identifier);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                                      QStringLiteral("/org/freedesktop/Notifications"),
                                                      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // The order and the D-Bus types must match the Notify method, hence the explicit uint and int.
    // The 0 means that no earlier notification is replaced, and -1 leaves the display time to the
    // service.
    call << QStringLiteral("Mirn") << uint(0) << QString() << request.title
         << desktopBody(request.body, serviceReadsBodyMarkup(bus)) << QStringList() << QVariantMap() << int(-1);
    // The reply is not waited for, so a slow service does not hold up the caller here.
    bus.asyncCall(call);
}

// A service that reads markup would take a less-than sign in the body for a tag, so it is escaped;
// one that shows plain text would display the escape itself, so the body goes unchanged.
QString DesktopNotificationCenter::desktopBody(const QString& body, bool serviceReadsMarkup)
{
    return serviceReadsMarkup ? body.toHtmlEscaped() : body;
}

}  // namespace mirn::platform
