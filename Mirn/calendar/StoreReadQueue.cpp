#include "calendar/StoreReadQueue.h"

#include "platform/VdirStore.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFutureWatcher>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

#include <sys/stat.h>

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
        const QPointer<QObject> guard(context);
        job();
        if (guard)
            deliver();
    }
};

bool inScopeOf(const StoreCalendar& calendar, const std::optional<QStringList>& identifiers)
{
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

StoreFileReader::StoreFileReader(const QString& rootPath)
    : rootPath_(rootPath), files_(std::make_unique<VdirStore>(rootPath, [this] { return zone_; }))
{
}

StoreFileReader::~StoreFileReader() = default;

void StoreFileReader::readAhead(const QTimeZone& zone)
{
    const std::lock_guard lock(mutex_);
    zone_ = zone;
    // Each reminder is made from its file now too: the store keeps what it made for as long as the
    // file and the zone stay, so the launch's read copies it.
    for (const VdirStore::Folder& folder : files_->scan().folders) {
        if (!folder.calendar.allowsReminders || !folder.listable)
            continue;
        for (const VdirStore::Item& item : folder.reminders) {
            try {
                (void)files_->reminder(folder, item);
            } catch (const platform::EventStoreError&) {
                return;  // a file changed while it was read: the next read reads it again
            }
        }
    }
}

std::optional<std::vector<Reminder>> StoreFileReader::reminders(const platform::ReminderPredicate& predicate, const QTimeZone& zone)
{
    const std::lock_guard lock(mutex_);
    zone_ = zone;
    auto inRange = [&predicate](const std::optional<platform::Date>& date) {
        if (!predicate.start && !predicate.end)
            return true;
        return date && (!predicate.start || *date >= *predicate.start) && (!predicate.end || *date < *predicate.end);
    };
    std::vector<Reminder> found;
    const VdirStore::Snapshot snapshot = files_->scan();
    if (predicate.kind == platform::ReminderPredicate::Kind::all) {
        // Grown by doubling, a large list kept up to half its room unused for as long as it lived.
        std::size_t count = 0;
        for (const VdirStore::Folder& folder : snapshot.folders)
            count += folder.reminders.size();
        found.reserve(count);
    }
    for (const VdirStore::Folder& folder : snapshot.folders) {
        if (!folder.calendar.allowsReminders || !inScopeOf(folder.calendar, predicate.calendarIdentifiers))
            continue;
        if (!folder.listable)
            return std::nullopt;
        for (const VdirStore::Item& item : folder.reminders) {
            Reminder reminder;
            try {
                reminder = files_->reminder(folder, item);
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
    const std::lock_guard lock(mutex_);
    zone_ = zone;
    std::vector<StoreCalendar> found;
    for (const VdirStore::Folder& folder : files_->scan().folders) {
        if (folder.calendar.allows(type))
            found.push_back(folder.calendar);
    }
    return found;
}

std::vector<CalendarEvent> StoreFileReader::events(const platform::EventPredicate& predicate, const QTimeZone& zone)
{
    const std::lock_guard lock(mutex_);
    zone_ = zone;
    std::vector<CalendarEvent> found;
    for (const VdirStore::Folder& folder : files_->scan().folders) {
        if (!folder.calendar.allowsEvents || !inScopeOf(folder.calendar, predicate.calendarIdentifiers))
            continue;
        for (const VdirStore::Item& item : folder.events) {
            std::vector<CalendarEvent> occurrences = files_->occurrences(folder, item, predicate.start, predicate.end);
            found.insert(found.end(), std::make_move_iterator(occurrences.begin()), std::make_move_iterator(occurrences.end()));
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const CalendarEvent& a, const CalendarEvent& b) { return a.startDate < b.startDate; });
    return found;
}

StoreFileReader::TreeStamps StoreFileReader::treeStamps() const
{
    TreeStamps stamps;
    // Raw stat times: a QDateTime per file would convert through the local zone every time.
    auto add = [&stamps](const QString& path) {
        struct stat facts {};
        if (::stat(QFile::encodeName(path).constData(), &facts) != 0)
            return;
        stamps.insert(path, {static_cast<qint64>(facts.st_size), static_cast<qint64>(facts.st_mtim.tv_sec),
                             static_cast<qint64>(facts.st_mtim.tv_nsec), static_cast<qint64>(facts.st_ctim.tv_sec),
                             static_cast<qint64>(facts.st_ctim.tv_nsec)});
    };
    // Hidden entries are not part of the tree (temporary files of writes in progress among them).
    QDirIterator folders(rootPath_, QDir::Dirs | QDir::NoDotAndDotDot);
    while (folders.hasNext()) {
        const QString folder = folders.next();
        add(folder);
        QDirIterator entries(folder, QDir::Files | QDir::NoDotAndDotDot);
        while (entries.hasNext())
            add(entries.next());
    }
    return stamps;
}

}  // namespace mirn
