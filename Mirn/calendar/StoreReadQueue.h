#pragma once

#include "platform/EventStoreItems.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimeZone>
#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace mirn {

namespace platform {
class EventStore;
class EventStoreFiles;
}  // namespace platform

// Where the calendar manager's reads of the store run. `run` does `job` (possibly on another thread)
// and then `deliver` on the thread of `context`; `deliver` is dropped when `context` is gone first.
class StoreReadExecutor {
public:
    virtual ~StoreReadExecutor() = default;
    virtual void run(std::function<void()> job, QObject* context, std::function<void()> deliver) = 0;

    // One worker thread, so reads never overlap and keep their order; the program's choice.
    static std::shared_ptr<StoreReadExecutor> background();
    // On the calling thread, before `run` returns.
    static std::shared_ptr<StoreReadExecutor> callingThread();
};

// A read-only handle on the files of the reminders and calendar store, for reads away from the main
// thread: the main thread's store object is for the main thread only. It reads the store's own parsed
// files (held for each read, so a read waits for the store's and the store's for it), or a cache of its
// own over a tree alone; either way a read after a change re-reads only the files that changed. Access
// checks are the caller's.
class StoreFileReader {
public:
    // Over the store's files.
    explicit StoreFileReader(const platform::EventStore& store);
    // Over the tree at `rootPath`, with a cache of its own.
    explicit StoreFileReader(const QString& rootPath);
    ~StoreFileReader();
    StoreFileReader(const StoreFileReader&) = delete;
    StoreFileReader& operator=(const StoreFileReader&) = delete;

    // Reads every item file of the tree and makes its reminders into the cache, so that a later read
    // only compares stamps and copies what did not change.
    void readAhead(const QTimeZone& zone);
    // Floating times and all-day dates are read in `zone`. None when a list in scope cannot be read.
    std::optional<std::vector<platform::Reminder>> reminders(const platform::ReminderPredicate& predicate, const QTimeZone& zone);
    std::vector<platform::StoreCalendar> calendars(platform::EntityType type, const QTimeZone& zone);
    // The occurrences overlapping the predicate's range, by start.
    std::vector<platform::CalendarEvent> events(const platform::EventPredicate& predicate, const QTimeZone& zone);

    // Every folder and item file of the tree, with its size and its modification and change times:
    // where two readings agree, nothing there was added, removed or rewritten in between. Held by
    // path within the tree, in one block of text: a tree of thousands of files costs a few dozen
    // bytes a file, and two readings compare exactly, path by path.
    class TreeStamps {
    public:
        // The paths (the root, "/", the path within the tree) added, removed or stamped otherwise
        // since `before`.
        QStringList differingFrom(const TreeStamps& before) const;
        std::size_t size() const { return entries_.size(); }

    private:
        friend class StoreFileReader;
        struct Entry {
            quint32 at = 0;  // in `names_`
            quint32 length = 0;
            qint64 size = 0;
            qint64 modified = 0;
            qint64 changed = 0;
            qint32 modifiedNs = 0;
            qint32 changedNs = 0;
            bool sameStamps(const Entry& other) const
            {
                return size == other.size && modified == other.modified && changed == other.changed
                    && modifiedNs == other.modifiedNs && changedNs == other.changedNs;
            }
        };
        std::string_view name(const Entry& entry) const { return {names_.constData() + entry.at, entry.length}; }
        QString path(std::string_view name) const;
        QString prefix_;  // the root and "/"
        QByteArray names_;  // the paths within the tree, as the file system spells them
        std::vector<Entry> entries_;  // by name
    };
    TreeStamps treeStamps() const;

private:
    QString rootPath_;
    std::shared_ptr<platform::EventStoreFiles> files_;
};

}  // namespace mirn
