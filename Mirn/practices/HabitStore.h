#pragma once

#include "model/Habit.h"
#include "platform/Date.h"

#include <QObject>
#include <QString>
#include <QUuid>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace mirn::platform {
class Clock;
class DatabaseQueue;
class FileManager;
class SqliteConnection;
}  // namespace mirn::platform

namespace mirn {

class HabitStoreWriter;

// The two ways the practices database can be missing.
enum class HabitStorePersistenceError { applicationSupportDirectoryUnavailable, databaseUnavailable };

// The sentence that is logged and published for the error.
QString localizedDescription(HabitStorePersistenceError error);

// The surfaces that show the forest and keep a last-seen mark each.
enum class ForestSurface { vignette, map };

// One row of the table `habits`, field for column.
struct HabitRow {
    QString id;
    QString name;
    QString goalKind;
    QString goalPeriod;
    double goalValue = 0.0;
    QString iconType;
    std::optional<QString> iconCustomSymbol;
    std::optional<QString> primaryDomain;
    std::optional<QString> secondaryDomain;
    platform::Date createdAt;
    std::optional<QString> cadence;
    std::optional<bool> isPaced;
    bool isArchived = false;

    bool operator==(const HabitRow&) const = default;

    static HabitRow from(const Habit& habit);
    // The practice with the sessions filed under the row's exact `id` text (oldest first). Unreadable
    // values fall back to defaults; an identifier that is no UUID gets a fresh one.
    Habit toHabit(const std::map<QString, std::vector<HabitSession>>& sessionsByHabitID) const;
};

// One row of the table `habit_sessions`.
struct HabitSessionRow {
    QString id;
    QString habitId;
    platform::Date startedAt;
    double duration = 0.0;
    std::optional<QString> note;

    bool operator==(const HabitSessionRow&) const = default;

    static HabitSessionRow from(const HabitSession& session);
    HabitSession toSession() const;
};

// The practices, their logged sessions and the forest's own values, in the SQLite file
// "Mirn/habits.sqlite" of the Application Support folder, reached through one database queue. The
// database is opened, backed up and migrated once, when the store is made, and its first load is read
// on a thread of its own (a long practice log takes a while); a store that could not
// open it runs without practices and says so in `storeUnavailable` and `lastPersistenceError`. The
// practices and sessions are written synchronously, ahead of any forest value still queued (so the
// caller waits at most for the one being written and learns at once whether its write held); a write
// publishes the one practice or session it changed rather than loading the whole file again. The forest's values are read with the first load,
// answered from memory and written on the store's writer thread, which the quit waits for. The published lists are replaced whole by each load and only on the main
// thread (`reload()` moves its publish there when called elsewhere).
class HabitStore final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kFolderName = "Mirn";
    static constexpr const char* kFileName = "habits.sqlite";
    static constexpr const char* kBackupsFolderName = "Backups";
    static constexpr int kBackupsKept = 3;

    // Opens the database in `files`' Application Support folder and publishes the first load. Under a
    // test host the file is still opened, but no backup set is made and none is pruned.
    HabitStore(platform::FileManager& files, platform::Clock& clock, bool testHost, QObject* parent = nullptr);
    ~HabitStore() override;
    HabitStore(const HabitStore&) = delete;
    HabitStore& operator=(const HabitStore&) = delete;

    // The store of the process, made on first use (once, whichever thread comes first).
    static HabitStore& shared();
    // At the end of the quit, once nothing writes any more: the shared store, when one was made, writes
    // what is queued and lets go of its file.
    static void closeSharedFileForExit();
    // Writes what the writer holds and closes the file; every later read or write fails quietly.
    void closeFileForExit();

    // ---- Published state
    // Each waits for the opening load if it is still under way (on the main thread only).
    const std::vector<Habit>& habits() const
    {
        settleOpeningLoad();
        return habits_;
    }
    const std::vector<Habit>& archivedHabits() const
    {
        settleOpeningLoad();
        return archivedHabits_;
    }
    bool storeUnavailable() const
    {
        settleOpeningLoad();
        return storeUnavailable_;
    }
    const std::optional<QString>& lastPersistenceError() const
    {
        settleOpeningLoad();
        return lastPersistenceError_;
    }
    const std::optional<HabitSession>& lastLoggedSession() const { return lastLoggedSession_; }
    // The serialized connection; null when the database could not be opened.
    platform::DatabaseQueue* dbQueue() const { return dbQueue_.get(); }
    // The full path of the database file, empty when it could not be formed.
    const QString& databasePath() const { return databasePath_; }

    // ---- Practices and sessions

    // Applies the migrations the file has not seen yet; throws the access layer's error.
    void migrate();
    // Every practice, archived ones too, oldest `createdAt` first; none when the database cannot be read.
    std::optional<std::vector<Habit>> loadAll();
    // Splits the practices into `habits` and `archivedHabits`, keeping their order.
    void publish(const std::vector<Habit>& practices);
    // The same, taking the practices over rather than copying their logs.
    void publish(std::vector<Habit>&& practices);
    // Loads and publishes; a failed load keeps the lists as they are.
    void reload();
    // Inserts or updates the practice's row (its sessions are not written), then publishes it. False when
    // nothing was written (the failure is in `lastPersistenceError`).
    bool save(const Habit& habit);
    // True when no session with the identifier is stored, false when one is, none when unknown.
    std::optional<bool> isNewSession(const QUuid& sessionID);
    // Inserts or replaces the session by its identifier, publishes it in its practice's log and, with
    // `announce`, as `lastLoggedSession`. False when nothing was written.
    bool logSession(const HabitSession& session, bool announce);
    // From the published lists: the active practice with the identifier, else the archived one.
    std::optional<Habit> habit(const QUuid& id) const;
    // Logs "<label>: <description>", publishes it as the last error and, with `unavailable`, marks the
    // store unavailable.
    void recordFailure(const QString& label, const QString& errorDescription, bool unavailable);
    // The same for a write that failed: a file's refusal is published in the person's words.
    void recordWriteFailure(const QString& label, const std::exception& error);

    // ---- Forest values (quiet: a missing database or a failed statement gives the default). Each
    // read sees every earlier write at once; the writes reach the file on the writer thread.

    std::map<QUuid, QString> woodNames();
    // Names the practice's wood; a renaming keeps the first naming date. Announces a change.
    void setWoodName(const QString& name, const QUuid& habitID);
    // The forest's world seed, 1 ... 2^64 - 1, drawn and stored when the store opens; 1 without a database.
    std::uint64_t forestSeed();
    std::optional<std::pair<platform::Date, QUuid>> lastSeen(ForestSurface surface);
    void setLastSeen(platform::Date date, const QUuid& sessionID, ForestSurface surface);
    // The stored count; when there is none, `count` is stored and given back.
    qint64 overlooksSeen(qint64 count);
    void setOverlooksSeen(qint64 count);
    std::optional<QString> metaValue(const QString& key);
    void setMetaValue(const QString& value, const QString& key);
    // Returns once every forest value written so far is in the file.
    void waitForForestWrites();

Q_SIGNALS:
    // Sent before any published property changes, and when a wood is named.
    void objectWillChange();
    void habitsChanged();
    void archivedHabitsChanged();
    void storeUnavailableChanged();
    void lastPersistenceErrorChanged();
    void lastLoggedSessionChanged();

private:
    // What a load read: the practices, or why there are none.
    struct LoadResult {
        std::optional<std::vector<Habit>> practices;
        QString error;
    };
    static LoadResult readAll(platform::DatabaseQueue& queue);
    // Draws a seed and stores it unless one is stored; gives the draw.
    static std::uint64_t storeForestSeed(platform::DatabaseQueue& queue);
    // The forest's values as the file holds them; none where a read fails.
    struct ForestValues {
        std::map<QString, QString> meta;
        std::map<QUuid, QString> woods;
    };
    static ForestValues readForestValues(platform::DatabaseQueue& queue);
    // Waits for the opening's read of the forest's values.
    void awaitForestValues() const;
    // Writes on the writer thread.
    void writeLater(std::function<void(platform::SqliteConnection&)> statement);
    void open(platform::FileManager& files, bool testHost);
    // Publishes the opening load, waiting for it when it is still being read.
    void settleOpeningLoad() const;
    // The active and the archived practices in one list, as a load gives them before the split.
    std::vector<Habit> publishedPractices() const;
    // Publishes what a successful write changed without reading the whole file again.
    void publishSaved(const HabitRow& written);
    void publishLogged(const HabitSessionRow& written);
    void setStoreUnavailable(bool value);
    void setLastPersistenceError(const QString& value);

    platform::Clock& clock_;
    std::vector<Habit> habits_;
    std::vector<Habit> archivedHabits_;
    bool storeUnavailable_ = false;
    std::optional<QString> lastPersistenceError_;
    std::optional<HabitSession> lastLoggedSession_;
    std::unique_ptr<platform::DatabaseQueue> dbQueue_;
    QString databasePath_;
    // The first load, read off the main thread while the launch goes on; published by the first
    // reader or when it is done, whichever comes first.
    mutable std::future<LoadResult> openingLoad_;
    // Done once the opening has stored the forest's seed (a synced write, kept off the main thread)
    // and read the forest's values into `forest_`.
    std::shared_future<void> forestLoaded_;
    mutable std::mutex forestMutex_;
    ForestValues forest_;
    // Made with the queue; its thread starts with the first write.
    std::unique_ptr<HabitStoreWriter> writer_;
};

}  // namespace mirn
