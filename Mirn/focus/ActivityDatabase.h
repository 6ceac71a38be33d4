#pragma once

#include "focus/TimerEvent.h"
#include "platform/Date.h"

#include <QString>

#include <memory>

namespace mirn::platform {
class Clock;
class DatabaseQueue;
class FileManager;
}  // namespace mirn::platform

namespace mirn {

// The log of focus-timer actions: one `timer_events` row per start, pause, resume, reset, away,
// completion and automatic start or stop, in its own SQLite file "activity.sqlite". Append-only for
// the program; each launch prunes the rows older than 30 days. A failure here never stops a timer
// operation: without a database every call quietly does nothing. Safe to use from any thread; the
// one database queue orders the calls.
class ActivityDatabase {
public:
    static constexpr platform::TimeInterval kRetention = 2'592'000.0;  // 30 days
    static constexpr const char* kFolderName = "Mirn";
    static constexpr const char* kFileName = "activity.sqlite";
    static constexpr const char* kBackupsFolderName = "Backups";
    static constexpr int kBackupsKept = 3;

    enum class Storage {
        inMemory,            // a private database for the life of the object (the test host)
        applicationSupport,  // "Mirn/activity.sqlite" in the file manager's Application Support folder,
                             // backed up at each launch into "Mirn/Backups" and set aside there when damaged
    };

    // The one instance of the process, created on first use from whichever thread comes first:
    // in memory under a test host, else the file, with the system clock.
    static ActivityDatabase& shared();
    // At the end of the quit: the shared database, when one was made, lets go of its file.
    static void closeSharedFileForExit();

    // Opens the database and brings its schema up to date. Never throws; failures are logged and
    // leave `dbQueue()` absent (nothing could be opened) or present but not migrated.
    ActivityDatabase(Storage storage, platform::FileManager& files, platform::Clock& clock);
    ~ActivityDatabase();
    ActivityDatabase(const ActivityDatabase&) = delete;
    ActivityDatabase& operator=(const ActivityDatabase&) = delete;

    // The serialized connection; null when the database could not be opened.
    platform::DatabaseQueue* dbQueue() const { return dbQueue_.get(); }

    // Inserts the event as a new row in one write and returns when it is written. The event's `id`
    // is ignored (the database assigns one). A failed write is dropped without a word.
    void append(const TimerEvent& event);
    // Deletes the rows stamped more than `kRetention` before the clock's now; a row exactly at the
    // cut-off stays. Logs the outcome; never throws.
    void pruneOldEvents();
    // Lets go of the file; a later append is dropped as a failed one is.
    void closeFileForExit();

private:
    void open(Storage storage, platform::FileManager& files);
    // Before the file is opened: a damaged one is set aside (and the newest whole backup put in its
    // place), a whole one is backed up, and old backups are pruned. False when the damaged file could
    // not be moved: it is then left unopened.
    bool keepWholeFile(const QString& path, const QString& backups, platform::FileManager& files);

    platform::Clock& clock_;
    std::unique_ptr<platform::DatabaseQueue> dbQueue_;
};

}  // namespace mirn
