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
#include <vector>

namespace mirn {

namespace platform {
class VdirStore;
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
// thread: the main thread's store object is for the main thread only. It keeps its own cache of parsed
// files, so a read after a change re-reads only the files that changed. Reads are serialized; access
// checks are the caller's.
class StoreFileReader {
public:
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

    // Every folder and item file of the tree by path, with its size and its modification and change
    // times: where two readings agree, nothing there was added, removed or rewritten in between.
    using TreeStamps = QHash<QString, std::array<qint64, 5>>;
    TreeStamps treeStamps() const;

private:
    QString rootPath_;
    std::mutex mutex_;
    QTimeZone zone_;
    std::unique_ptr<platform::VdirStore> files_;
};

}  // namespace mirn
