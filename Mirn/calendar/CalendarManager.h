#pragma once

#include "calendar/CalendarEventSnapshot.h"
#include "calendar/CalendarKinds.h"
#include "calendar/FocusEvents.h"
#include "calendar/StoreReadQueue.h"
#include "model/DateInterval.h"
#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "platform/Date.h"
#include "platform/DefaultsStore.h"
#include "platform/EventStore.h"
#include "platform/EventStoreItems.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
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
    // Under a test host the manager starts nothing and observes nothing on its own.
    bool testHost = false;
    // Whether the application is the active one; access requests wait up to 2 s for it.
    std::function<bool()> applicationIsActive;
    std::function<platform::Calendar()> calendar;
    // The person's calendar selection (the preferences' selectedCalendarIDs).
    std::function<QStringList()> selectedCalendarIDs;
    // Where reads of reminders and event snapshots run: on the calling thread when none; the program
    // reads on a worker thread.
    std::shared_ptr<StoreReadExecutor> reads;

    // The system clock and zone, the application's state, the selection as stored in `defaults`, and
    // reads on a worker thread.
    static CalendarManagerEnvironment current(platform::DefaultsStore& defaults);
};

// The program's one gateway to the reminders and calendar store: it owns the store, publishes whether
// full access to events and to reminders is granted, asks for it, re-reads it when the application
// becomes active or the store changes, keeps the program's own calendar ("Mirn"), reads the events of
// the person's calendars, and tells of outside changes of the store (`calendarDidChange`).
// Main thread only.
class CalendarManager final : public QObject, public LaunchAccessRequesting {
    Q_OBJECT
public:
    using Environment = CalendarManagerEnvironment;

    static constexpr const char* kRemindersAccessEverGrantedKey = "mirn.remindersAccessEverGranted";
    static constexpr const char* kCalendarIDKey = "mirn.calendarID";
    static constexpr const char* kFocusCalendarTitle = "Mirn";
    static constexpr const char* kLegacyFocusCalendarTitle = "Mirn Focus";
    static constexpr const char* kJustCompletedRemindersKey = "mirn.justCompletedReminders";

    // A reminder the program itself completed, and the start of the local day it did so.
    struct CompletionStamp {
        QString reminderID;
        platform::Date completedDay;

        bool operator==(const CompletionStamp&) const = default;
        bool operator<(const CompletionStamp& other) const
        {
            return reminderID != other.reminderID ? reminderID < other.reminderID : completedDay < other.completedDay;
        }
    };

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
    // The program's own calendar: the stored identifier, or one of its two titles.
    bool isOwnCalendar(const platform::StoreCalendar& calendar) const;
    // The own calendar for the seal: the one already known, else found (and normalized) among
    // `calendars` or created; none when it cannot be had.
    std::optional<platform::StoreCalendar> focusCalendarForSeal(const std::vector<platform::StoreCalendar>& calendars);
    // The events of the calendar that start on the date's day, in the store's order.
    std::vector<MirnFocusEventSnapshot> focusEvents(const platform::StoreCalendar& calendar, platform::Date day) const;
    // An event the program made: its link names a task, or its notes are the focus notes.
    static bool isMirnFocusEvent(const platform::CalendarEvent& event);

    // ---- Outside changes ----
    // Starts telling of the store's outside changes through `calendarDidChange`; once. The program's
    // own writes coming back are not outside changes (the store tells them by identity).
    void registerStoreChangeObserver();
    void handleStoreChange();

    // ---- Events ----
    // The event calendars to read: the selection (given, else the person's), never the own calendar.
    std::vector<platform::StoreCalendar> calendarsToRead(const std::optional<std::set<QString>>& selected = std::nullopt) const;
    // The events overlapping the interval in the calendars to read; none without events access.
    std::vector<platform::CalendarEvent> fetchEvents(const DateInterval& interval,
                                                     const std::optional<std::set<QString>>& selected = std::nullopt) const;

    // The predicate of `fetchEvents` unexecuted; none without events access or calendars to read.
    std::optional<platform::EventPredicate> eventsPredicate(const DateInterval& interval,
                                                            const std::optional<std::set<QString>>& selected = std::nullopt) const;
    // Runs the predicate away from the main thread and hands the snapshots, in the store's order, to
    // `done` on the main thread. Never fails; `done` is dropped when the manager goes first.
    void fetchEventSnapshots(const platform::EventPredicate& predicate,
                             std::function<void(std::vector<CalendarEventSnapshot>)> done);
    // The same read handing back the events themselves (plain values), for planners that want them.
    void fetchEventValues(const platform::EventPredicate& predicate, std::function<void(std::vector<platform::CalendarEvent>)> done);

    // ---- Calendar selections ----
    // The event calendars to offer (never the own calendar), by kind then title; empty without
    // events access. A stored selection pre-selects exactly its calendars, else the suggested ones.
    std::vector<CalendarSelection> calendarSelections() const;

    // ---- Reminders, lists, smart counts and completion stamps ----
    // The last read whose two reads both succeeded; empty until then.
    const std::vector<platform::Reminder>& reminders() const { return reminders_; }
    void setReminders(const std::vector<platform::Reminder>& value);
    // The open reminders of the last read, handed over once, each a shared object of the taker's own:
    // the copies the reading thread made of them, or copies made now when there are none (taken
    // already, or the list was set since).
    std::vector<std::shared_ptr<platform::Reminder>> takeIncompleteReminders();
    // The reminder lists by title.
    const std::vector<platform::StoreCalendar>& userLists() const { return userLists_; }
    void setUserLists(const std::vector<platform::StoreCalendar>& value);
    // "Today", "Scheduled", "All" and "Flagged".
    const std::map<QString, int>& smartCounts() const { return smartCounts_; }
    void setSmartCounts(const std::map<QString, int>& value);
    const std::set<CompletionStamp>& justCompletedToday() const { return justCompletedToday_; }
    void setJustCompletedToday(const std::set<CompletionStamp>& value);

    // The item files the reads left unread so far for being larger than any task or event can be,
    // each once; `itemFilesRefused` tells of those a read newly found.
    const std::vector<platform::RefusedItemFile>& refusedItemFiles() const { return refusedItemFiles_; }

    std::vector<platform::Reminder> incompleteReminders() const;
    std::vector<platform::Reminder> completedReminders() const;
    // The reminder of the last read with that identifier.
    const platform::Reminder* reminder(const QString& calendarItemIdentifier) const;

    // Reads every reminder and those completed in the last year away from the main thread, then
    // publishes the reminders, lists and counts. Overlapping calls are numbered and only the newest
    // publishes, so an older read never brings back what a newer one saw changed; `done` runs once
    // that newest read is over. Without reminders access, or when a read fails, nothing changes.
    void fetchReminders(std::function<void()> done = {});
    // The program removed this reminder: a read begun before the removal does not bring it back.
    void noteReminderRemoved(const QString& calendarItemIdentifier);
    void refreshUserLists();
    void refreshSmartCounts();
    // Records that the program completed the reminder on the day of `completedAt`; stamps of earlier
    // days go.
    void recordJustCompleted(const QString& reminderID, platform::Date completedAt);
    void saveJustCompleted();
    std::set<CompletionStamp> loadJustCompleted() const;

    // ---- Housekeeping of the own calendar at launch ----
    // Both read the own calendar as the other event reads do (on the read worker in the program, so
    // that the main thread never waits there for another thread's hold of the files), then remove
    // here; `done` runs once the removals are over, at once when there is nothing to do, and never
    // when the manager is gone first.
    // Removes its events of the 60 days before today (needs full access to both kinds).
    void cleanup(std::function<void()> done = {});
    // Removes later copies of events with equal title, start and end from today over `days` days.
    void dedupe(int days, std::function<void()> done = {});
    // Removes the own calendar's focus events of a task that is gone, past ones included, so that other
    // calendar programs stop showing it.
    void removeFocusEvents(const QString& taskID);
    // Removes the own calendar's focus events from today on whose task is not among `liveTaskIDs`
    // (events of the person's own, without a task link, stay).
    void removeOrphanFocusEvents(const QSet<QString>& liveTaskIDs);

Q_SIGNALS:
    void isAuthorizedChanged();
    void isCalendarAuthorizedChanged();
    void isRemindersAuthorizedChanged();
    void remindersEverGrantedChanged();
    void remindersChanged();
    void userListsChanged();
    void smartCountsChanged();
    void justCompletedTodayChanged();
    void itemFilesRefused(const std::vector<platform::RefusedItemFile>& files);
    // Reminders or events changed outside the program (its own writes coming back are not told).
    void calendarDidChange();

private:
    void waitUntilActive(int sleeps, std::function<void()> then);
    // After a read: takes the files the store newly refused and tells of them.
    void tellRefusedItemFiles();
    std::vector<platform::CalendarEvent> ownCalendarEvents(platform::Date start, platform::Date end) const;
    // The same range of the own calendar through the store reads, handed to `then` here.
    void readOwnCalendarEvents(platform::Date start, platform::Date end,
                               std::function<void(std::vector<platform::CalendarEvent>)> then);
    // Drops (and counts in the log) the events in the own calendar that the program did not make.
    static std::vector<platform::CalendarEvent> mirnFocusEventsOf(std::vector<platform::CalendarEvent> events);
    // Removes each event, logging a failure with `failureLine`; gives (removed, failed).
    // Removes the own calendar's focus events from `fromDay` days after today on whose task `gone` names.
    void removeFocusEventsWhere(const std::function<bool(const QString&)>& gone, int fromDay, const char* summaryLine);
    static constexpr int kFocusEventHorizonDays = 400;
    std::pair<long, long> removeOwnEvents(const std::vector<platform::CalendarEvent>& events, const char* failureLine);
    QTimeZone readZone() const;

    platform::EventStore& store_;
    platform::DefaultsStore& defaults_;
    Environment environment_;
    platform::Clock& clock_;

    bool isAuthorized_ = false;
    bool isCalendarAuthorized_ = false;
    bool isRemindersAuthorized_ = false;
    bool remindersEverGranted_ = false;
    std::optional<platform::StoreCalendar> mirnFocusCalendar_;
    bool storeChangeObserverRegistered_ = false;

    std::shared_ptr<StoreReadExecutor> reads_;
    std::shared_ptr<StoreFileReader> reader_;

    std::vector<platform::Reminder> reminders_;
    std::vector<platform::RefusedItemFile> refusedItemFiles_;
    std::optional<std::vector<std::shared_ptr<platform::Reminder>>> openOfLastRead_;
    std::vector<platform::StoreCalendar> userLists_;
    std::map<QString, int> smartCounts_;
    std::set<CompletionStamp> justCompletedToday_;
    quint64 reminderFetchGeneration_ = 0;
    std::vector<std::function<void()>> reminderFetchWaiters_;
    // Reminders the program removed, each with the newest read begun before its removal.
    std::map<QString, quint64> removedDuringReads_;
};

}  // namespace mirn
