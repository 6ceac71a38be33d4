#pragma once

#include "model/DateInterval.h"
#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "platform/Date.h"
#include "platform/DefaultsStore.h"
#include "platform/EventStore.h"
#include "platform/EventStoreItems.h"
#include "platform/NotificationCenter.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace mirn {

// How the launch and foreground paths ask for access to reminders and events.
class LaunchAccessRequesting {
public:
    virtual ~LaunchAccessRequesting() = default;
    // Asks for what is still undecided, else re-reads the access state; `done` runs when it is over.
    // Never fails.
    virtual void requestLaunchAccess(std::function<void()> done = {}) = 0;
};

// What the manager takes from its surroundings; `current` gives the program's own.
struct CalendarManagerEnvironment {
    platform::Clock* clock = nullptr;                        // the system clock when none
    platform::NotificationCenter* notifications = nullptr;  // the default center when none
    // Under a test host the manager starts nothing and observes nothing on its own.
    bool testHost = false;
    // Whether the application is the active one; access requests wait up to 2 s for it.
    std::function<bool()> applicationIsActive;
    std::function<platform::Calendar()> calendar;
    // The person's calendar selection (the preferences' selectedCalendarIDs).
    std::function<QStringList()> selectedCalendarIDs;

    // The system clock and zone, the default notification center, the application's state, and the
    // selection as stored in `defaults`.
    static CalendarManagerEnvironment current(platform::DefaultsStore& defaults);
};

// The program's one gateway to the reminders and calendar store: it owns the store, publishes whether
// full access to events and to reminders is granted, asks for it, re-reads it when the application
// becomes active or the store changes, keeps the program's own calendar ("Mirn"), reads the events of
// the person's calendars, and turns outside changes of the store into "com.mirn.calendarDidChange".
// Main thread only.
class CalendarManager final : public QObject, public LaunchAccessRequesting {
    Q_OBJECT
public:
    using Environment = CalendarManagerEnvironment;

    static constexpr const char* kRemindersAccessEverGrantedKey = "mirn.remindersAccessEverGranted";
    static constexpr const char* kCalendarIDKey = "mirn.calendarID";
    static constexpr const char* kCalendarDidChangeNotification = "com.mirn.calendarDidChange";
    static constexpr const char* kFocusCalendarTitle = "Mirn";
    static constexpr const char* kLegacyFocusCalendarTitle = "Mirn Focus";
    // A store change this soon after the program's own write is that write coming back.
    static constexpr platform::TimeInterval selfWriteSuppressionWindow = 0.75;

    // Red 0.914, green 0.863, blue 0.745 (#E9DCBE).
    static const platform::CalendarColor& focusCalendarColor();

    CalendarManager(platform::EventStore& store, platform::DefaultsStore& defaults, Environment environment,
                    QObject* parent = nullptr);
    ~CalendarManager() override;

    // The manager of the process, over the shared store and the process's defaults; created on first use.
    static CalendarManager& shared();

    platform::EventStore& store() const { return store_; }

    // Full access to both events and reminders.
    bool isAuthorized() const { return isAuthorized_; }
    void setIsAuthorized(bool value);
    bool isCalendarAuthorized() const { return isCalendarAuthorized_; }
    void setIsCalendarAuthorized(bool value);
    bool isRemindersAuthorized() const { return isRemindersAuthorized_; }
    void setIsRemindersAuthorized(bool value);
    // Reminders access was granted at some time on this installation; only ever becomes true.
    bool remindersEverGranted() const { return remindersEverGranted_; }
    void setRemindersEverGranted(bool value);

    // The program's last own write to the store; writers set it after a pass that changed something.
    std::optional<platform::Date> lastSelfWriteAt() const { return lastSelfWriteAt_; }
    void setLastSelfWriteAt(platform::Date date) { lastSelfWriteAt_ = date; }

    // The program's own calendar once found or created.
    const std::optional<platform::StoreCalendar>& mirnFocusCalendar() const { return mirnFocusCalendar_; }

    // ---- Access: none of these fails; the published flags carry the outcome ----
    // Asks for both kinds when either is undecided, else only refreshes.
    void requestAccessIfNeeded(std::function<void()> done = {});
    void requestRemindersAccess(std::function<void()> done = {});
    void requestCalendarAccess(std::function<void()> done = {});
    // Asks for each kind that is not at full access.
    void requestAccess(std::function<void()> done = {});
    void requestLaunchAccess(std::function<void()> done = {}) override;
    // Re-reads both statuses and publishes what changed.
    void refreshAuthorization();
    void recheckAuthorizationAfterStoreChange();
    void noteRemindersGranted(bool granted);
    void handleApplicationDidBecomeActive();

    // ---- The program's own calendar ----
    // Finds (and normalizes) or creates the own calendar; searches again on every call.
    void ensureFocusCalendar();
    // By the stored identifier, else by one of the two titles; in the given order.
    std::optional<platform::StoreCalendar> findFocusCalendar(const std::vector<platform::StoreCalendar>& calendars) const;
    // Stores the identifier and restores title and colour; true when it saved a change.
    bool normalizeFocusCalendar(platform::StoreCalendar& calendar);

    // ---- Outside changes ----
    // Starts turning store changes into "com.mirn.calendarDidChange"; once.
    void registerStoreChangeObserver();
    void handleStoreChange();

    // ---- Events ----
    // The event calendars to read: the selection (given, else the person's), never the own calendar.
    std::vector<platform::StoreCalendar> calendarsToRead(const std::optional<std::set<QString>>& selected = std::nullopt) const;
    // The events overlapping the interval in the calendars to read; none without events access.
    std::vector<platform::CalendarEvent> fetchEvents(const DateInterval& interval,
                                                     const std::optional<std::set<QString>>& selected = std::nullopt) const;

    // ---- Housekeeping of the own calendar at launch ----
    // Removes its events of the 60 days before today (needs full access to both kinds).
    void cleanup();
    // Removes later copies of events with equal title, start and end from today over `days` days.
    void dedupe(int days);

Q_SIGNALS:
    void isAuthorizedChanged();
    void isCalendarAuthorizedChanged();
    void isRemindersAuthorizedChanged();
    void remindersEverGrantedChanged();

private:
    void waitUntilActive(int sleeps, std::function<void()> then);
    std::vector<platform::CalendarEvent> ownCalendarEvents(platform::Date start, platform::Date end) const;
    // Removes each event, logging a failure with `failureLine`; gives (removed, failed).
    std::pair<long, long> removeOwnEvents(const std::vector<platform::CalendarEvent>& events, const char* failureLine);

    platform::EventStore& store_;
    platform::DefaultsStore& defaults_;
    Environment environment_;
    platform::Clock& clock_;
    platform::NotificationCenter& notifications_;

    bool isAuthorized_ = false;
    bool isCalendarAuthorized_ = false;
    bool isRemindersAuthorized_ = false;
    bool remindersEverGranted_ = false;
    std::optional<platform::StoreCalendar> mirnFocusCalendar_;
    bool storeChangeObserverRegistered_ = false;
    std::optional<platform::Date> lastSelfWriteAt_;
};

}  // namespace mirn
