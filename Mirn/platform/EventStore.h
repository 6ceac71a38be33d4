#pragma once

#include "platform/Clock.h"
#include "platform/EventStoreItems.h"
#include "platform/FolderWatch.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimeZone>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace mirn::platform {

class Debouncer;
class VdirStore;
struct VdirStoreWatchTargets;

// The answer to a request for full access: the status it leaves, or the error the request failed with.
struct EventStoreAccessAnswer {
    AuthorizationStatus status = AuthorizationStatus::fullAccess;
    std::optional<QString> error;
};
using EventStoreAccessPrompt = std::function<EventStoreAccessAnswer(EntityType type, AuthorizationStatus current)>;

struct EventStoreOptions {
    Clock* clock = nullptr;  // the system clock when none
    // The zone of floating times and all-day dates; the system zone when empty.
    std::function<QTimeZone()> timeZone;
    AuthorizationStatus eventsStatus = AuthorizationStatus::fullAccess;
    AuthorizationStatus remindersStatus = AuthorizationStatus::fullAccess;
    // Without one, a request grants full access unless access was restricted or denied.
    EventStoreAccessPrompt accessPrompt;
    TimeInterval changeCoalescing = 0.3;
    // Each folder is watched, which sees every file in it; the files of a folder the system gives no
    // watch for (its budget of watches is shared with every other program) are compared by size and
    // modification time every `unwatchedCheckInterval` seconds instead.
    TimeInterval unwatchedCheckInterval = 15.0;
    // Where the listing of what to watch and the periodic comparison run: `job` away from the store's
    // thread (it touches no object of that thread), then `deliver` on it. A worker thread of the
    // store's own when none; a folder of thousands of files keeps the window waiting otherwise.
    std::function<void(std::function<void()> job, std::function<void()> deliver)> watchWork;
    // Reads the whole tree once on the store's worker as soon as it is made (the program's store), and
    // with reminders access makes each reminder from its file: a read asked for before that is done
    // waits for it, `whenReadAhead` without blocking.
    bool readAhead = false;
    // Both on the calling thread before returning: for tests that step a manual clock.
    static std::function<void(std::function<void()>, std::function<void()>)> watchWorkOnCallingThread();
};

// The store's parsed files and the lock that guards them, shared by the store and the readers that
// read the same tree on other threads (StoreFileReader): the process keeps one parsed copy of it.
class EventStoreFiles {
public:
    EventStoreFiles(QString rootPath, std::function<QTimeZone()> floatingZone);
    ~EventStoreFiles();
    EventStoreFiles(const EventStoreFiles&) = delete;
    EventStoreFiles& operator=(const EventStoreFiles&) = delete;

    // Waits for whoever holds the files; a reset asked for meanwhile makes the holder's next scan
    // compare every file.
    std::unique_lock<std::mutex> hold();
    // The same without waiting: not held when another thread holds them.
    std::unique_lock<std::mutex> tryHold();
    // With the files held.
    VdirStore& files() { return *files_; }
    const QString& rootPath() const;
    // A copy of the root, from any thread without holding the files.
    QString currentRoot() const;
    // With the files not held: reads the tree at `rootPath` from now on, nothing kept of the old one.
    void reroot(QString rootPath);
    // The next holder compares every file, from any thread.
    void compareEverythingNext() { compareEverythingPending_.store(true); }
    // With the files held: scans in `zone` and makes each reminder of a readable list from its file,
    // so that a later read copies what was made. Stops at a file that changed while it was read.
    void readAhead(const QTimeZone& zone);

private:
    std::function<QTimeZone()> floatingZone_;
    std::unique_ptr<VdirStore> files_;
    std::mutex mutex_;
    mutable std::mutex rootMutex_;
    QString root_;
    std::atomic<bool> compareEverythingPending_{false};
};

// The reminders and calendar store: reminder lists and event calendars as folders of iCalendar files
// under one root (a vdir tree, see VdirStore for the layout and its rules), with access per entity type,
// predicates, writes that commit at once, and a change signal.
//
// Access: the files are the person's own, so on Linux both kinds of access are full and a request
// grants at once. The statuses and the answer to a request can be set, so that every access state can
// be run. Without full access to a kind, reads of it give nothing and writes of it fail.
//
// Change notification: each folder of the tree is watched; a change made by any program, this one
// included, emits `changed` once the changes have settled for `changeCoalescing` seconds, and
// `changedOutside` too when a change among them is not this program's own write (told by identity:
// the entry is no longer as the store's write left it, see VdirStore::isOwnWrite). A folder the
// system gives no watch for has its files compared now and then instead.
//
// Writes throw EventStoreError; `conflict` means the item changed elsewhere since it was read (a field
// both changed, or the file changed while being written) and nothing was written.
//
// Main thread only.
class EventStore : public QObject {
    Q_OBJECT
public:
    using AccessAnswer = EventStoreAccessAnswer;
    using AccessPrompt = EventStoreAccessPrompt;
    using Options = EventStoreOptions;

    explicit EventStore(QString rootPath, Options options = {}, QObject* parent = nullptr);
    ~EventStore() override;

    // The store of the process over Paths::calendarsRoot(chosenFolder), the folder the person chose as
    // the first call names it (the tree is read ahead from the start, so it is the one to read); under
    // a test host over a folder of its own that goes away with the process.
    static EventStore& shared(const QString& chosenFolder = {});

    const QString& rootPath() const;
    // Reads the tree at `rootPath` from now on: the old tree is no longer watched, what was read of it
    // is dropped, and `changed` follows so that readers read the new one. Nothing when it is the same.
    void reroot(const QString& rootPath);

    AuthorizationStatus authorizationStatus(EntityType type) const;
    void setAuthorizationStatus(EntityType type, AuthorizationStatus status);
    void setAccessPrompt(AccessPrompt prompt);
    // Calls back before returning: there is nobody to wait for.
    void requestFullAccess(EntityType type, const std::function<void(bool granted, std::optional<QString> error)>& completion);

    // Calendars in folder-name order.
    std::vector<StoreCalendar> calendars(EntityType type) const;
    std::optional<StoreCalendar> calendar(const QString& identifier) const;
    // Creates the calendar when it has no identifier yet (and gives it one), else changes its title,
    // colour and kinds. Throws EventStoreError.
    void saveCalendar(StoreCalendar& calendar);

    // None when a reminder list in the predicate's scope could not be read.
    std::optional<std::vector<Reminder>> fetchReminders(const ReminderPredicate& predicate) const;
    std::optional<Reminder> reminder(const QString& calendarItemIdentifier) const;
    // Creates or updates the reminder (moving it when its list changed) and updates the value to what
    // was written. A stored repeating reminder saved completed moves on to its next occurrence and stays
    // open (completed when its rules end); the value then shows the occurrence done, and the next read
    // the reminder open with its later due date. Throws EventStoreError.
    void saveReminder(Reminder& reminder);
    void removeReminder(const Reminder& reminder);

    std::vector<CalendarEvent> events(const EventPredicate& predicate) const;
    // The event as stored (the first occurrence of a repeating one).
    std::optional<CalendarEvent> event(const QString& eventIdentifier) const;
    using QObject::event;  // the overload above is not QObject's event handler; clang warns when it hides it
    // Creates or updates an event that does not repeat. Throws EventStoreError.
    void saveEvent(CalendarEvent& event);
    // One occurrence of a repeating event (by its occurrence date), else the event. Throws EventStoreError.
    void removeEvent(const CalendarEvent& event);

    // The next read compares every file with what was read of it (done ahead on the worker, when the
    // store has one), so that it sees every change made since; nothing more while a read ahead is
    // under way, which sees them already.
    void reset();

    // The files, for a reader on another thread that holds them for each read.
    const std::shared_ptr<EventStoreFiles>& sharedFiles() const { return shared_; }

    // Runs `then` once the read ahead is over (at once when there is none under way); dropped when
    // `context` goes first.
    void whenReadAhead(QObject* context, std::function<void()> then);

    // The item files reads refused since the last call for being larger than any calendar item, each
    // once while the tree is the same; their items are not shown and the files are left alone.
    std::vector<RefusedItemFile> takeRefusedItemFiles();
    // The largest item file that is read.
    static qint64 maxItemFileBytes();

Q_SIGNALS:
    void changed();
    // The same settled changes, when any of them was not this program's own write coming back: another
    // program's change, or one that cannot be told apart from one (a folder without a watch, a watch
    // that ran over, another tree).
    void changedOutside();

private:
    bool hasAccess(EntityType type) const;
    void requireAccess(EntityType type, bool writing) const;
    // Watches the root and its folders, and lists the files of any folder that could not be watched
    // away from this thread.
    void watchTree();
    void applyWatchTargets(const VdirStoreWatchTargets& targets);
    // `watchTree` at the next turn of the event loop, once however often asked until then.
    void requestWatchTree();
    void noteWatchChange(const QString& folder, const QString& name);
    // A change to be told once the changes settle; `outside` when it is not only own writes coming back.
    void settleChange(bool outside);
    void noteFileChange();
    void scheduleUnwatchedCheck();
    void checkUnwatched();
    // The files, held against the worker while it reads ahead.
    std::unique_lock<std::mutex> holdFiles() const;
    // Every folder's calendar, as the files are now.
    std::vector<StoreCalendar> scannedCalendars() const;
    QTimeZone floatingZone() const;
    // Reads the tree on the worker now; `whenReadAhead` waiters run once no such read is left.
    void readAhead();
    // Every file compared on the worker now and then, a slice at a time, for what the watch cannot see
    // (a file changed through a hard link, a network folder): a read on the store's thread trusts the
    // watch and never compares them itself. A change found so is told as any other.
    void scheduleWholeComparison();
    static constexpr TimeInterval kWholeComparisonInterval = 10.0;
    static constexpr qsizetype kLargeTreeFiles = 4000;

    Clock& clock_;
    Options options_;
    std::shared_ptr<EventStoreFiles> shared_;
    VdirStore* files_ = nullptr;  // the shared files', used with them held
    Clock::TimerId wholeComparisonTimer_ = 0;
    int readsAhead_ = 0;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> readAheadWaiters_;
    FolderWatch watch_;
    std::unique_ptr<Debouncer> settle_;
    bool outsideNoted_ = false;  // among the changes now settling
    bool watchTreeRequested_ = false;
    bool reportedRefusedWatch_ = false;
    bool listing_ = false;        // a listing is under way
    bool listingAgain_ = false;   // and another was asked for meanwhile
    bool comparing_ = false;
    bool hasUnwatched_ = false;
    bool largeTree_ = false;
    // The files of folders without a watch and their state when last looked at: touched by the watch work
    // alone, one job at a time.
    struct UnwatchedFiles;
    std::shared_ptr<UnwatchedFiles> unwatched_;
    Clock::TimerId unwatchedTimer_ = 0;
    // The default worker, when the options name none.
    struct WatchWorker;
    std::unique_ptr<WatchWorker> worker_;
};

}  // namespace mirn::platform
