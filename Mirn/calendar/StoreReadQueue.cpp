/*
 * Reads reminders, calendars and events out of the store's item files, and offers two ways to run
 * such jobs, on a worker thread or on the calling one. Each read takes the hold of a shared files
 * object for the whole call, scans the tree into folders and items, and filters them into values
 * the caller owns. Readings of the tree's stat data go another way: they walk the disk without
 * that hold and yield entries sorted by name, an order their comparison depends on.
 */
#include "calendar/StoreReadQueue.h"

#include "platform/EventStore.h"
#include "platform/VdirStore.h"

#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirn {

using platform::CalendarEvent;
using platform::EntityType;
using platform::Reminder;
using platform::StoreCalendar;
using platform::VdirStore;

namespace {

class ThreadPoolReadExecutor final : public StoreReadExecutor {
public:
    ThreadPoolReadExecutor() { pool_.setMaxThreadCount(1); }
    // The pool's destructor waits for a read under way; its result is dropped with its watcher.
    ~ThreadPoolReadExecutor() override = default;

    void run(std::function<void()> job, QObject* context, std::function<void()> deliver) override
    {
        // As a child of `context` the watcher dies with it, and `deliver` then never runs. The
        // connection is made before the future is set, so that a job that ends at once cannot
        // finish unnoticed.
        auto* watcher = new QFutureWatcher<void>(context);
        QObject::connect(watcher, &QFutureWatcher<void>::finished, context, [watcher, deliver = std::move(deliver)] {
            watcher->deleteLater();
            deliver();
        });
        watcher->setFuture(QtConcurrent::run(&pool_, std::move(job)));
    }

private:
    QThreadPool pool_;
};

class CallingThreadReadExecutor final : public StoreReadExecutor {
public:
    void run(std::function<void()> job, QObject* context, std::function<void()> deliver) override
    {
        // `job` may destroy `context`; the pointer then reads null and `deliver` is dropped, as it
        // is for a null `context`.
        const QPointer<QObject> guard(context);
        job();
        if (guard)
            deliver();
    }
};

bool inScopeOf(const StoreCalendar& calendar, const std::optional<QStringList>& identifiers)
{
    // No list puts every calendar in scope; an empty list puts none.
    return !identifiers || identifiers->contains(calendar.calendarIdentifier);
}

}  // namespace

std::shared_ptr<StoreReadExecutor> StoreReadExecutor::background()
{
    return std::make_shared<ThreadPoolReadExecutor>();
}

std::shared_ptr<StoreReadExecutor> StoreReadExecutor::callingThread()
{
    return std::make_shared<CallingThreadReadExecutor>();
}

StoreFileReader::StoreFileReader(const platform::EventStore& store)
    : rootPath_(store.rootPath()), files_(store.sharedFiles())
{
}

StoreFileReader::StoreFileReader(const QString& rootPath)
    : files_(std::make_shared<platform::EventStoreFiles>(rootPath, nullptr))
{
    rootPath_ = files_->rootPath();
}

StoreFileReader::~StoreFileReader() = default;

void StoreFileReader::readAhead(const QTimeZone& zone)
{
    const std::unique_lock held = files_->hold();
    files_->readAhead(zone);
}

// Collects the matching reminders folder by folder, in scan order. One unlistable folder in scope
// or one failed item makes the whole result none, so a caller cannot mistake a partial list for a
// full one.
std::optional<std::vector<Reminder>> StoreFileReader::reminders(const platform::ReminderPredicate& predicate, const QTimeZone& zone)
{
    const std::unique_lock held = files_->hold();
    VdirStore& files = files_->files();
    // The range is half-open: with a start of 1 May and an end of 8 May, 1 May is in and 8 May is
    // out. Without bounds even an undated reminder passes; with either bound it does not.
    auto inRange = [&predicate](const std::optional<platform::Date>& date) {
        if (!predicate.start && !predicate.end)
            return true;
        return date && (!predicate.start || *date >= *predicate.start) && (!predicate.end || *date < *predicate.end);
    };
    std::vector<Reminder> found;
    const VdirStore::Snapshot snapshot = files.scan(zone, false);
    if (predicate.kind == platform::ReminderPredicate::Kind::all) {
        // Grown by doubling, a large list kept up to half its room unused for as long as it lived.
        std::size_t count = 0;
        for (const VdirStore::Folder& folder : snapshot.folders)
            count += folder.reminders.size();
        found.reserve(count);
    }
    for (const VdirStore::Folder& folder : snapshot.folders) {
        // Scope comes before the listing check, so an unreadable folder nobody asked for does not
        // spoil the answer.
        if (!folder.calendar.allowsReminders || !inScopeOf(folder.calendar, predicate.calendarIdentifiers))
            continue;
        if (!folder.listable)
            return std::nullopt;
        for (const VdirStore::Item& item : folder.reminders) {
            Reminder reminder;
            try {
                reminder = files.reminder(folder, item);
            } catch (const platform::EventStoreError&) {
                return std::nullopt;  // a file changed while it was read: the next read sees it
            }
            bool keep = true;
            switch (predicate.kind) {
            case platform::ReminderPredicate::Kind::all:
                break;
            case platform::ReminderPredicate::Kind::incomplete:
                keep = !reminder.isCompleted
                    && inRange(reminder.dueDateComponents ? reminder.dueDateComponents->date(zone) : std::nullopt);
                break;
            case platform::ReminderPredicate::Kind::completed:
                keep = reminder.isCompleted && inRange(reminder.completionDate);
                break;
            }
            if (keep)
                found.push_back(std::move(reminder));
        }
    }
    return found;
}

std::vector<StoreCalendar> StoreFileReader::calendars(EntityType type, const QTimeZone& zone)
{
    const std::unique_lock held = files_->hold();
    std::vector<StoreCalendar> found;
    for (const VdirStore::Folder& folder : files_->files().scan(zone, false).folders) {
        if (folder.calendar.allows(type))
            found.push_back(folder.calendar);
    }
    return found;
}

std::vector<CalendarEvent> StoreFileReader::events(const platform::EventPredicate& predicate, const QTimeZone& zone)
{
    const std::unique_lock held = files_->hold();
    VdirStore& files = files_->files();
    std::vector<CalendarEvent> found;
    for (const VdirStore::Folder& folder : files.scan(zone, false).folders) {
        if (!folder.calendar.allowsEvents || !inScopeOf(folder.calendar, predicate.calendarIdentifiers))
            continue;
        for (const VdirStore::Item& item : folder.events) {
            std::vector<CalendarEvent> occurrences = files.occurrences(folder, item, predicate.start, predicate.end);
            found.insert(found.end(), std::make_move_iterator(occurrences.begin()), std::make_move_iterator(occurrences.end()));
        }
    }
    // Occurrences arrive grouped by folder and item; the stable sort keeps that order among equal
    // start times.
    std::stable_sort(found.begin(), found.end(),
                     [](const CalendarEvent& a, const CalendarEvent& b) { return a.startDate < b.startDate; });
    return found;
}

QString StoreFileReader::TreeStamps::path(std::string_view name) const
{
    return prefix_ + QFile::decodeName(QByteArray(name.data(), static_cast<qsizetype>(name.size())));
}

// Merges two name-sorted lists by stepping past the smaller name. With a, b, d before and a, c, d
// now: a is compared, b is found only before and so removed, c is found only now and so added, and
// d is compared.
QStringList StoreFileReader::TreeStamps::differingFrom(const TreeStamps& before) const
{
    QStringList differing;
    auto now = entries_.cbegin();
    auto was = before.entries_.cbegin();
    // Both by name: one walk along the two.
    while (now != entries_.cend() || was != before.entries_.cend()) {
        if (was == before.entries_.cend() || (now != entries_.cend() && name(*now) < before.name(*was))) {
            differing.push_back(path(name(*now++)));
        } else if (now == entries_.cend() || before.name(*was) < name(*now)) {
            // A removed entry's offset points into the text of `before`, whose root may have been
            // another, so both name and prefix come from there.
            differing.push_back(before.path(before.name(*was++)));
        } else {
            if (!now->sameStamps(*was))
                differing.push_back(path(name(*now)));
            ++now;
            ++was;
        }
    }
    return differing;
}

// Walks two levels, the folders under the root and the regular files in each. A root that cannot
// be opened gives an empty reading, and a tree that changes meanwhile may be caught half way.
StoreFileReader::TreeStamps StoreFileReader::treeStamps() const
{
    TreeStamps stamps;
    // The store's root, which a folder chosen meanwhile moves.
    const QString root = files_->currentRoot();
    stamps.prefix_ = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    // Raw stat times: a QDateTime per file would convert through the local zone every time.
    auto add = [&stamps](const QByteArray& name, const struct stat& facts) {
        TreeStamps::Entry entry;
        // Taken before the name is appended, this is where it will start: after "home" (4 bytes)
        // and "home/a.ics" (10 bytes) the next name starts at 14. Offsets stay valid when the text
        // grows and moves; pointers would not.
        entry.at = static_cast<quint32>(stamps.names_.size());
        entry.length = static_cast<quint32>(name.size());
        entry.size = static_cast<qint64>(facts.st_size);
        entry.modified = static_cast<qint64>(facts.st_mtim.tv_sec);
        entry.modifiedNs = static_cast<qint32>(facts.st_mtim.tv_nsec);
        entry.changed = static_cast<qint64>(facts.st_ctim.tv_sec);
        entry.changedNs = static_cast<qint32>(facts.st_ctim.tv_nsec);
        stamps.names_.append(name);
        stamps.entries_.push_back(entry);
    };
    // The entries of a folder that are not hidden (temporary files of writes in progress among the
    // hidden ones), with what stat says of each through links; none when it cannot be listed.
    auto eachEntry = [](int folderFd, const std::function<void(const char* name, const struct stat& facts)>& take) {
        // On success the listing owns the descriptor; on failure it is still ours to close.
        DIR* const listing = ::fdopendir(folderFd);
        if (!listing) {
            ::close(folderFd);
            return;
        }
        while (const dirent* entry = ::readdir(listing)) {
            if (entry->d_name[0] == '.')
                continue;
            struct stat facts {};
            // An entry that vanished since it was listed, or a link to nothing, is left out.
            if (::fstatat(folderFd, entry->d_name, &facts, 0) == 0)
                take(entry->d_name, facts);
        }
        ::closedir(listing);  // closes `folderFd`
    };
    const int rootFd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0)
        return stamps;
    eachEntry(rootFd, [&](const char* folderName, const struct stat& folderFacts) {
        if (!S_ISDIR(folderFacts.st_mode))
            return;
        const QByteArray folder(folderName);
        // Entered before the folder is opened, so a folder that cannot be listed still appears
        // with its own stamps.
        add(folder, folderFacts);
        const int folderFd = ::openat(rootFd, folderName, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folderFd < 0)
            return;
        eachEntry(folderFd, [&](const char* fileName, const struct stat& fileFacts) {
            if (S_ISREG(fileFacts.st_mode))
                add(folder + '/' + fileName, fileFacts);
        });
    });
    // The walk does not give byte order: it lists "home/a" right after "home", yet "home-x" sorts
    // between them because "-" comes before "/". Only the entries move; the text they point into
    // stays put.
    std::sort(stamps.entries_.begin(), stamps.entries_.end(),
              [&stamps](const TreeStamps::Entry& a, const TreeStamps::Entry& b) { return stamps.name(a) < stamps.name(b); });
    stamps.names_.squeeze();
    stamps.entries_.shrink_to_fit();
    return stamps;
}

}  // namespace mirn
