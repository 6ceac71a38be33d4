#include "platform/EventStore.h"

#include "platform/ICalendarItem.h"
#include "platform/Logger.h"
#include "platform/Paths.h"
#include "platform/TestHost.h"
#include "platform/Timing.h"
#include "platform/VdirStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QSet>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <string_view>
#include <mutex>
#include <utility>

#include <sys/stat.h>

namespace mirn::platform {

namespace {

// Item files compared by one slice of the whole comparison.
constexpr qsizetype kComparisonSliceFiles = 2000;
// A wait for the worker's hold on the files this long is logged.
constexpr qint64 kReportedWaitMs = 20;

const Logger& eventStoreLog()
{
    static const Logger instance(QStringLiteral("EventStore"));
    return instance;
}

// Size, modification time and inode of a file; a file that is gone reads as size -1.
struct WatchedFileState {
    qint64 size = -1;
    qint64 modifiedNs = 0;
    quint64 inode = 0;
    bool operator==(const WatchedFileState&) const = default;
};

WatchedFileState watchedFileStateOf(const char* path)
{
    struct stat info {};
    if (::stat(path, &info) != 0)
        return {};
    return {static_cast<qint64>(info.st_size),
            static_cast<qint64>(info.st_mtim.tv_sec) * 1000000000 + static_cast<qint64>(info.st_mtim.tv_nsec),
            static_cast<quint64>(info.st_ino)};
}

bool inScope(const StoreCalendar& calendar, const std::optional<QStringList>& identifiers)
{
    return !identifiers || identifiers->contains(calendar.calendarIdentifier);
}

// The same folders with the same calendars and the same items, as the store lists them: an unchanged
// folder's items are shared between its listings.
bool sameListing(const VdirStore::Snapshot& a, const VdirStore::Snapshot& b)
{
    return std::equal(a.folders.begin(), a.folders.end(), b.folders.begin(), b.folders.end(),
                      [](const VdirStore::Folder& x, const VdirStore::Folder& y) {
                          return x.path == y.path && x.listable == y.listable && x.calendar == y.calendar
                              && x.reminders.sameAs(y.reminders) && x.events.sameAs(y.events);
                      });
}

QString kindName(EntityType type)
{
    return type == EntityType::event ? QStringLiteral("events") : QStringLiteral("reminders");
}

}  // namespace

// By path as the file system spells it, in one block of text: a large tree keeps thousands of them
// for as long as the program runs.
struct EventStore::UnwatchedFiles {
    struct File {
        quint32 at = 0;  // in `paths`, followed by a zero
        quint32 length = 0;
        WatchedFileState state;
    };
    QByteArray paths;
    std::vector<File> files;  // by path

    std::string_view pathOf(const File& file) const { return {paths.constData() + file.at, file.length}; }
    const char* cPathOf(const File& file) const { return paths.constData() + file.at; }
    std::vector<File>::iterator find(std::string_view path)
    {
        const auto at = std::lower_bound(files.begin(), files.end(), path,
                                         [this](const File& file, std::string_view wanted) { return pathOf(file) < wanted; });
        return at != files.end() && pathOf(*at) == path ? at : files.end();
    }
    void add(const QByteArray& path, WatchedFileState state)
    {
        File file{static_cast<quint32>(paths.size()), static_cast<quint32>(path.size()), state};
        paths.append(path).append('\0');
        const auto at = std::lower_bound(files.begin(), files.end(), pathOf(file),
                                         [this](const File& known, std::string_view wanted) { return pathOf(known) < wanted; });
        files.insert(at, file);
    }
};

// One thread, so that the watch work keeps its order and never overlaps.
struct EventStore::WatchWorker {
    QThreadPool pool;
    WatchWorker() { pool.setMaxThreadCount(1); }
    // The pool's destructor waits for a job under way; what it delivers is dropped with its watcher.
};

std::function<void(std::function<void()>, std::function<void()>)> EventStoreOptions::watchWorkOnCallingThread()
{
    return [](std::function<void()> job, std::function<void()> deliver) {
        job();
        deliver();
    };
}

EventStore::EventStore(QString rootPath, Options options, QObject* parent)
    : QObject(parent),
      clock_(options.clock ? *options.clock : Clock::system()),
      options_(std::move(options)),
      shared_(std::make_shared<EventStoreFiles>(std::move(rootPath), options_.timeZone)),
      files_(&shared_->files()),
      unwatched_(std::make_shared<UnwatchedFiles>())
{
    if (!options_.watchWork) {
        worker_ = std::make_unique<WatchWorker>();
        options_.watchWork = [this](std::function<void()> job, std::function<void()> deliver) {
            auto* watcher = new QFutureWatcher<void>(this);
            connect(watcher, &QFutureWatcher<void>::finished, this, [watcher, deliver = std::move(deliver)] {
                watcher->deleteLater();
                deliver();
            });
            watcher->setFuture(QtConcurrent::run(&worker_->pool, std::move(job)));
        };
    }
    settle_ = std::make_unique<Debouncer>(clock_, options_.changeCoalescing, [this] {
        const bool outside = std::exchange(outsideNoted_, false);
        Q_EMIT changed();
        if (outside)
            Q_EMIT changedOutside();
    }, this);
    connect(&watch_, &FolderWatch::changed, this, &EventStore::noteWatchChange);
    connect(&watch_, &FolderWatch::overflowed, this, [this] {
        files_->noteChange();
        requestWatchTree();
        settleChange(true);
    });
    // The first read of a large tree is done ahead on the worker while the window is being made; a
    // read asked for meanwhile waits for it rather than doing it again.
    if (options_.readAhead)
        readAhead();
    watchTree();
    // With a worker of its own, every file is compared there now and then (once the listing found
    // any); a read on this thread trusts the watch meanwhile rather than comparing thousands itself.
    if (worker_)
        files_->leavePeriodicComparisonToOwner(true);
}

EventStore::~EventStore() = default;

void EventStore::whenReadAhead(QObject* context, std::function<void()> then)
{
    if (readsAhead_ == 0) {
        then();
        return;
    }
    readAheadWaiters_.emplace_back(context, std::move(then));
}

EventStoreFiles::EventStoreFiles(QString rootPath, std::function<QTimeZone()> floatingZone)
    : floatingZone_(std::move(floatingZone)), files_(std::make_unique<VdirStore>(std::move(rootPath), floatingZone_))
{
    root_ = files_->rootPath();
}

QString EventStoreFiles::currentRoot() const
{
    const std::lock_guard guard(rootMutex_);
    return root_;
}

void EventStoreFiles::reroot(QString rootPath)
{
    // A read under way on another thread finishes on the old tree first; the next one reads the new.
    auto fresh = std::make_unique<VdirStore>(std::move(rootPath), floatingZone_);
    const std::unique_lock held(mutex_);
    fresh->leavePeriodicComparisonToOwner(files_->periodicComparisonLeftToOwner());
    compareEverythingPending_.store(false);
    files_ = std::move(fresh);
    const std::lock_guard guard(rootMutex_);
    root_ = files_->rootPath();
}

EventStoreFiles::~EventStoreFiles() = default;

const QString& EventStoreFiles::rootPath() const
{
    return files_->rootPath();
}

std::unique_lock<std::mutex> EventStoreFiles::hold()
{
    std::unique_lock held(mutex_);
    if (compareEverythingPending_.exchange(false))
        files_->compareEverythingNext();
    return held;
}

std::unique_lock<std::mutex> EventStoreFiles::tryHold()
{
    std::unique_lock held(mutex_, std::try_to_lock);
    if (held.owns_lock() && compareEverythingPending_.exchange(false))
        files_->compareEverythingNext();
    return held;
}

void EventStoreFiles::readAhead(const QTimeZone& zone)
{
    for (const VdirStore::Folder& folder : files_->scan(zone, false).folders) {
        if (!folder.calendar.allowsReminders || !folder.listable)
            continue;
        for (const VdirStore::Item& item : folder.reminders) {
            try {
                (void)files_->reminder(folder, item);
            } catch (const EventStoreError&) {
                return;  // a file changed while it was read: the next read reads it again
            }
        }
    }
}

std::unique_lock<std::mutex> EventStore::holdFiles() const
{
    std::unique_lock held = shared_->tryHold();
    if (held.owns_lock())
        return held;
    // The worker (or a reader on another thread) is reading or comparing the tree: told when the
    // window had to wait for it long.
    QElapsedTimer waited;
    waited.start();
    held = shared_->hold();
    if (const qint64 ms = waited.elapsed(); ms >= kReportedWaitMs)
        eventStoreLog().notice("files: a read waited %{public}ld ms for the worker", ms);
    return held;
}

QTimeZone EventStore::floatingZone() const
{
    return options_.timeZone ? options_.timeZone() : QTimeZone::systemTimeZone();
}

void EventStore::scheduleWholeComparison()
{
    if (wholeComparisonTimer_ != 0 || !worker_)
        return;
    wholeComparisonTimer_ = clock_.scheduleAfter(kWholeComparisonInterval, this, [this] {
        wholeComparisonTimer_ = 0;
        // A slice at a time, the files let go between slices: a read on this thread waits for one
        // slice at most, never for the whole tree.
        auto slice = std::make_shared<std::function<void()>>();
        *slice = [this, self = std::weak_ptr<std::function<void()>>(slice)] {
            auto done = std::make_shared<bool>(false);
            auto found = std::make_shared<bool>(false);
            options_.watchWork([shared = shared_, zone = floatingZone(), done, found] {
                QElapsedTimer spent;
                VdirStore::ComparisonSlice slice;
                {
                    const std::unique_lock held = shared->hold();
                    spent.start();
                    slice = shared->files().comparisonSlice(kComparisonSliceFiles);
                }
                qint64 heldMs = spent.elapsed();
                // The files' stamps are looked at with the files let go: under load thousands of
                // them took a read on the window's thread hundreds of milliseconds to wait for.
                slice.look();
                const std::unique_lock held = shared->hold();
                spent.restart();
                // What the watch saw is taken first, so that a difference is the comparison's own find.
                // After a reroot the slice names files of the old tree, which the new one does not know.
                VdirStore& files = shared->files();
                const VdirStore::Snapshot before = files.scan(zone, false);
                *done = files.compareSlice(zone, std::move(slice));
                *found = !sameListing(before, files.scan(zone, false));
                heldMs = std::max(heldMs, spent.elapsed());
                if (heldMs >= kReportedWaitMs)
                    eventStoreLog().info("files: a slice of the whole comparison held the files %{public}ld ms", heldMs);
            }, [this, done, found, next = self.lock()] {
                // Nobody heard of a change the watch could not see: readers are told to read again.
                if (*found) {
                    files_->noteChange();
                    settleChange(true);
                }
                if (!*done)
                    (*next)();
                else if (hasUnwatched_ || largeTree_ || files_->periodicComparisonLeftToOwner())
                    scheduleWholeComparison();
            });
        };
        (*slice)();
    });
}

EventStore& EventStore::shared(const QString& chosenFolder)
{
    static EventStore* const instance = [&chosenFolder] {
        QString root = Paths::calendarsRoot(chosenFolder);
        if (isTestHost()) {
            static QTemporaryDir folder;
            root = folder.path() + QStringLiteral("/calendars");
        }
        EventStoreOptions options;
        options.readAhead = true;
        // Lives until the process ends.
        return new EventStore(root, std::move(options));
    }();
    return *instance;
}

const QString& EventStore::rootPath() const
{
    return files_->rootPath();
}

void EventStore::reroot(const QString& rootPath)
{
    if (QDir::cleanPath(rootPath) == files_->rootPath())
        return;
    for (Clock::TimerId* timer : {&unwatchedTimer_, &wholeComparisonTimer_}) {
        if (*timer != 0)
            clock_.cancel(std::exchange(*timer, 0));
    }
    // Work still under way on the old tree lands in state nobody reads any more.
    unwatched_ = std::make_shared<UnwatchedFiles>();
    hasUnwatched_ = false;
    largeTree_ = false;
    reportedRefusedWatch_ = false;
    if (listing_)
        listingAgain_ = true;
    shared_->reroot(rootPath);
    files_ = &shared_->files();
    eventStoreLog().info("files: reading another folder");
    // Lets go of the old folders' watches as it watches the new ones.
    watchTree();
    settleChange(true);
}

AuthorizationStatus EventStore::authorizationStatus(EntityType type) const
{
    return type == EntityType::event ? options_.eventsStatus : options_.remindersStatus;
}

void EventStore::setAuthorizationStatus(EntityType type, AuthorizationStatus status)
{
    (type == EntityType::event ? options_.eventsStatus : options_.remindersStatus) = status;
}

void EventStore::setAccessPrompt(AccessPrompt prompt)
{
    options_.accessPrompt = std::move(prompt);
}

void EventStore::requestFullAccess(EntityType type, const std::function<void(bool, std::optional<QString>)>& completion)
{
    AuthorizationStatus& status = type == EntityType::event ? options_.eventsStatus : options_.remindersStatus;
    AccessAnswer answer;
    if (options_.accessPrompt)
        answer = options_.accessPrompt(type, status);
    else if (status == AuthorizationStatus::restricted || status == AuthorizationStatus::denied)
        answer.status = status;
    if (answer.error) {
        if (completion)
            completion(false, answer.error);
        return;
    }
    status = answer.status;
    if (completion)
        completion(status == AuthorizationStatus::fullAccess, std::nullopt);
}

bool EventStore::hasAccess(EntityType type) const
{
    return authorizationStatus(type) == AuthorizationStatus::fullAccess;
}

void EventStore::requireAccess(EntityType type, bool writing) const
{
    const AuthorizationStatus status = authorizationStatus(type);
    const bool allowed = status == AuthorizationStatus::fullAccess
        || (writing && type == EntityType::event && status == AuthorizationStatus::writeOnly);
    if (!allowed)
        throw EventStoreError(EventStoreError::Code::accessDenied, QStringLiteral("no access to %1").arg(kindName(type)));
}

std::vector<StoreCalendar> EventStore::scannedCalendars() const
{
    // While another thread reads the items, the calendars its scan found stand when no change was
    // seen since: the folders are not worth waiting for that read.
    std::unique_lock held = shared_->tryHold();
    if (!held.owns_lock()) {
        // A folder without a watch is looked at by each scan instead: nothing stands for it.
        if (std::optional<std::vector<StoreCalendar>> known = hasUnwatched_ ? std::nullopt : files_->calendarsIfUnchanged())
            return std::move(*known);
        held = holdFiles();
    }
    std::vector<StoreCalendar> found;
    for (const VdirStore::Folder& folder : files_->scan().folders)
        found.push_back(folder.calendar);
    return found;
}

std::vector<StoreCalendar> EventStore::calendars(EntityType type) const
{
    std::vector<StoreCalendar> found;
    if (!hasAccess(type))
        return found;
    for (StoreCalendar& calendar : scannedCalendars()) {
        if (calendar.allows(type))
            found.push_back(std::move(calendar));
    }
    return found;
}

std::optional<StoreCalendar> EventStore::calendar(const QString& identifier) const
{
    for (const StoreCalendar& calendar : scannedCalendars()) {
        if (calendar.calendarIdentifier == identifier
            && ((calendar.allowsEvents && hasAccess(EntityType::event)) || (calendar.allowsReminders && hasAccess(EntityType::reminder))))
            return calendar;
    }
    return std::nullopt;
}

void EventStore::saveCalendar(StoreCalendar& calendar)
{
    if (calendar.allowsEvents)
        requireAccess(EntityType::event, true);
    if (calendar.allowsReminders)
        requireAccess(EntityType::reminder, true);
    {
        const std::unique_lock held = holdFiles();
        files_->saveCalendar(calendar);
    }
    requestWatchTree();
}

std::optional<std::vector<Reminder>> EventStore::fetchReminders(const ReminderPredicate& predicate) const
{
    const std::unique_lock held = holdFiles();
    std::vector<Reminder> found;
    if (!hasAccess(EntityType::reminder))
        return found;
    const QTimeZone zone = options_.timeZone ? options_.timeZone() : QTimeZone::systemTimeZone();
    auto inRange = [&predicate](const std::optional<Date>& date) {
        if (!predicate.start && !predicate.end)
            return true;
        return date && (!predicate.start || *date >= *predicate.start) && (!predicate.end || *date < *predicate.end);
    };
    const VdirStore::Snapshot snapshot = files_->scan();
    std::size_t count = 0;
    for (const VdirStore::Folder& folder : snapshot.folders)
        count += folder.reminders.size();
    found.reserve(count);  // a reminder is dear to copy when the vector grows
    for (const VdirStore::Folder& folder : snapshot.folders) {
        if (!folder.calendar.allowsReminders || !inScope(folder.calendar, predicate.calendarIdentifiers))
            continue;
        if (!folder.listable) {
            eventStoreLog().error("fetchReminders: list folder unreadable list=%{public}s", folder.calendar.calendarIdentifier);
            return std::nullopt;
        }
        for (const VdirStore::Item& item : folder.reminders) {
            Reminder reminder;
            try {
                reminder = files_->reminder(folder, item);
            } catch (const EventStoreError& error) {
                // A file changed while it was read: this read fails, the next sees the change.
                eventStoreLog().notice("fetchReminders: %{public}s", error.message());
                return std::nullopt;
            }
            bool keep = true;
            switch (predicate.kind) {
            case ReminderPredicate::Kind::all:
                break;
            case ReminderPredicate::Kind::incomplete:
                keep = !reminder.isCompleted
                    && inRange(reminder.dueDateComponents ? reminder.dueDateComponents->date(zone) : std::nullopt);
                break;
            case ReminderPredicate::Kind::completed:
                keep = reminder.isCompleted && inRange(reminder.completionDate);
                break;
            }
            if (keep)
                found.push_back(std::move(reminder));
        }
    }
    return found;
}

std::optional<Reminder> EventStore::reminder(const QString& calendarItemIdentifier) const
{
    const std::unique_lock held = holdFiles();
    if (!hasAccess(EntityType::reminder))
        return std::nullopt;
    // Twice at most: a file that changed while it was read is read again by a scan that looks at
    // every file.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt > 0)
            files_->compareEverythingNext();
        bool changed = false;
        for (const VdirStore::Folder& folder : files_->scan().folders) {
            if (!files_->mayHold(folder, calendarItemIdentifier))
                continue;
            for (const VdirStore::Item& item : folder.reminders) {
                if (item.identifier != calendarItemIdentifier)
                    continue;
                try {
                    return files_->reminder(folder, item);
                } catch (const EventStoreError&) {
                    changed = true;
                }
            }
        }
        if (!changed)
            break;
    }
    return std::nullopt;
}

void EventStore::saveReminder(Reminder& reminder)
{
    requireAccess(EntityType::reminder, true);
    {
        const std::unique_lock held = holdFiles();
        files_->saveReminder(reminder, clock_.now());
    }
}

void EventStore::removeReminder(const Reminder& reminder)
{
    requireAccess(EntityType::reminder, true);
    {
        const std::unique_lock held = holdFiles();
        files_->removeReminder(reminder.calendarItemIdentifier);
    }
}

std::vector<CalendarEvent> EventStore::events(const EventPredicate& predicate) const
{
    const std::unique_lock held = holdFiles();
    std::vector<CalendarEvent> found;
    if (!hasAccess(EntityType::event))
        return found;
    ical::ExpansionBudget budget;
    const VdirStore::Snapshot snapshot = files_->scan();
    const auto wanted = [&](const VdirStore::Folder& folder) {
        return folder.calendar.allowsEvents && inScope(folder.calendar, predicate.calendarIdentifiers);
    };
    std::size_t expected = 0;
    for (const VdirStore::Folder& folder : snapshot.folders)
        expected += wanted(folder) ? folder.events.size() : 0;
    found.reserve(expected);  // an event is dear to move when the vector grows
    for (const VdirStore::Folder& folder : snapshot.folders) {
        if (!wanted(folder))
            continue;
        for (const VdirStore::Item& item : folder.events)
            files_->appendOccurrences(folder, item, predicate.start, predicate.end, found, &budget);
    }
    if (budget.exhausted)
        eventStoreLog().notice("events: some repeating events were cut short to bound the read");
    // By start, ties in the order read. Sorted through indexes and then put in place cycle by cycle:
    // an event is dear to move.
    std::vector<std::pair<Date, std::size_t>> order;
    order.reserve(found.size());
    for (std::size_t i = 0; i < found.size(); ++i)
        order.emplace_back(found[i].startDate, i);
    std::sort(order.begin(), order.end());
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i].second == i)
            continue;
        CalendarEvent held = std::move(found[i]);
        std::size_t at = i;
        while (order[at].second != i) {
            const std::size_t from = order[at].second;
            found[at] = std::move(found[from]);
            order[at].second = at;
            at = from;
        }
        found[at] = std::move(held);
        order[at].second = at;
    }
    return found;
}

std::optional<CalendarEvent> EventStore::event(const QString& eventIdentifier) const
{
    const std::unique_lock held = holdFiles();
    if (!hasAccess(EntityType::event))
        return std::nullopt;
    for (const VdirStore::Folder& folder : files_->scan().folders) {
        if (!files_->mayHold(folder, eventIdentifier))
            continue;
        for (const VdirStore::Item& item : folder.events) {
            if (item.identifier == eventIdentifier)
                return files_->event(folder, item);
        }
    }
    return std::nullopt;
}

void EventStore::saveEvent(CalendarEvent& event)
{
    requireAccess(EntityType::event, true);
    {
        const std::unique_lock held = holdFiles();
        files_->saveEvent(event, clock_.now());
    }
}

void EventStore::removeEvent(const CalendarEvent& event)
{
    requireAccess(EntityType::event, true);
    {
        const std::unique_lock held = holdFiles();
        files_->removeEvent(event);
    }
}

void EventStore::reset()
{
    files_->noteChange();
    {
        // While the worker reads the tree the next read is told instead (on this thread or another,
        // whichever holds the files first), rather than this thread waiting for the read.
        const std::unique_lock held = shared_->tryHold();
        if (held.owns_lock())
            files_->compareEverythingNext();
        else
            shared_->compareEverythingNext();
    }
    // Compared on the worker, unless a read on this thread gets there first.
    if (worker_)
        readAhead();
}

void EventStore::readAhead()
{
    ++readsAhead_;
    // With reminders access each reminder is made now too: the launch's read of them copies it.
    const bool reminders = hasAccess(EntityType::reminder);
    options_.watchWork([shared = shared_, zone = floatingZone(), reminders] {
        const std::unique_lock held = shared->hold();
        if (reminders)
            shared->readAhead(zone);
        else
            shared->files().scan(zone, false);
    }, [this] {
        if (--readsAhead_ > 0)
            return;
        for (auto& [context, then] : std::exchange(readAheadWaiters_, {})) {
            if (context)
                then();
        }
    });
}

std::vector<RefusedItemFile> EventStore::takeRefusedItemFiles()
{
    // Kept on their own lock: no need to wait for a read of the tree on the worker.
    return files_->takeRefusedFiles();
}

qint64 EventStore::maxItemFileBytes()
{
    return VdirStore::maxItemFileBytes();
}

void EventStore::settleChange(bool outside)
{
    outsideNoted_ = outsideNoted_ || outside;
    settle_->trigger();
}

void EventStore::noteWatchChange(const QString& folder, const QString& name)
{
    files_->noteChange();
    // A folder added, removed or renamed in the root, or a folder itself replaced or gone, changes
    // what is watched; a file changed in a folder does not.
    if (folder == files_->rootPath() || name.isEmpty())
        requestWatchTree();
    // Looked at now, while the entry is as the change left it: still as this program's write left it,
    // it is that write coming back.
    settleChange(name.isEmpty() || !files_->isOwnWrite(folder + QLatin1Char('/') + name));
}

void EventStore::noteFileChange()
{
    files_->noteChange();
    requestWatchTree();
    settleChange(true);
}

void EventStore::requestWatchTree()
{
    // A burst of changes lists the tree once, not once each.
    if (watchTreeRequested_)
        return;
    watchTreeRequested_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            watchTreeRequested_ = false;
            watchTree();
        },
        Qt::QueuedConnection);
}

void EventStore::watchTree()
{
    if (listing_) {
        listingAgain_ = true;
        return;
    }
    // The folders are watched here and now, before anything is listed, so that nothing done in
    // between goes unseen: a few folders, each watched by one call.
    const QString& root = files_->rootPath();
    QStringList folders;
    if (QFileInfo(root).isDir()) {
        folders.push_back(root);
        for (const QString& name : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
            folders.push_back(root + QLatin1Char('/') + name);
    }
    for (const QString& watched : watch_.folders()) {
        if (!folders.contains(watched))
            watch_.unwatch(watched);
    }
    QSet<QString> refused;
    for (const QString& folder : std::as_const(folders)) {
        if (!watch_.watch(folder))
            refused.insert(folder);
    }
    listing_ = true;
    auto targets = std::make_shared<VdirStore::WatchTargets>();
    const std::shared_ptr<UnwatchedFiles> unwatched = unwatched_;
    options_.watchWork(
        [root, refused, targets, unwatched] {
            *targets = VdirStore::listWatchTargets(root, refused);
            // Files of unwatched folders keep the state they were last seen in; new ones are seen now.
            // The listing's own paths go: what is kept is the compact copy.
            UnwatchedFiles now;
            now.files.reserve(static_cast<std::size_t>(targets->unwatched.size()));
            for (const QString& path : std::as_const(targets->unwatched)) {
                const QByteArray encoded = QFile::encodeName(path);
                const auto known = unwatched->find({encoded.constData(), static_cast<std::size_t>(encoded.size())});
                UnwatchedFiles::File file{static_cast<quint32>(now.paths.size()), static_cast<quint32>(encoded.size()),
                                          known != unwatched->files.end() ? known->state : watchedFileStateOf(encoded.constData())};
                now.paths.append(encoded).append('\0');
                now.files.push_back(file);
            }
            std::sort(now.files.begin(), now.files.end(), [&now](const UnwatchedFiles::File& a, const UnwatchedFiles::File& b) {
                return now.pathOf(a) < now.pathOf(b);
            });
            now.paths.squeeze();
            *unwatched = std::move(now);
        },
        [this, targets, refused] {
            listing_ = false;
            if (!refused.isEmpty() && !reportedRefusedWatch_) {
                reportedRefusedWatch_ = true;
                eventStoreLog().notice("watch: could not watch some folders, comparing their files every %{public}d s count=%{public}ld",
                                       static_cast<int>(options_.unwatchedCheckInterval), static_cast<long>(refused.size()));
            }
            applyWatchTargets(*targets);
            if (std::exchange(listingAgain_, false))
                watchTree();
        });
}

void EventStore::applyWatchTargets(const VdirStore::WatchTargets& targets)
{
    hasUnwatched_ = !targets.unwatched.isEmpty();
    largeTree_ = targets.itemFiles > kLargeTreeFiles;
    if (hasUnwatched_)
        scheduleUnwatchedCheck();
    if (hasUnwatched_ || largeTree_ || (targets.itemFiles > 0 && files_->periodicComparisonLeftToOwner()))
        scheduleWholeComparison();
}

void EventStore::scheduleUnwatchedCheck()
{
    if (unwatchedTimer_ != 0)
        return;
    unwatchedTimer_ = clock_.scheduleAfter(options_.unwatchedCheckInterval, this, [this] {
        unwatchedTimer_ = 0;
        checkUnwatched();
    });
}

void EventStore::checkUnwatched()
{
    if (comparing_)
        return;
    comparing_ = true;
    auto changed = std::make_shared<bool>(false);
    options_.watchWork(
        [unwatched = unwatched_, changed] {
            for (UnwatchedFiles::File& file : unwatched->files) {
                const WatchedFileState now = watchedFileStateOf(unwatched->cPathOf(file));
                if (!(now == file.state)) {
                    file.state = now;
                    *changed = true;
                }
            }
        },
        [this, changed] {
            comparing_ = false;
            if (*changed)
                noteFileChange();  // watches the tree again, which schedules the next check
            else if (hasUnwatched_)
                scheduleUnwatchedCheck();
        });
}

}  // namespace mirn::platform
