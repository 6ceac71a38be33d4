#pragma once

#include "platform/Clock.h"
#include "platform/Date.h"
#include "platform/DefaultsStoreJournal.h"
#include "platform/Timing.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QWaitCondition>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace mirn::platform {

// A persistent map from text keys to property-list values: Booleans, integers, doubles, texts, data,
// dates, arrays and dictionaries. Each value keeps its kind (a stored Boolean is not an integer, an
// integer is not a double). One suite per file "<suite>.json" in the defaults folder; a suite without a
// file lives in memory only. A file that cannot be read or decoded, or one far larger than any suite
// Mirn writes, is logged, the suite starts empty, and the file is moved aside to "<file>.corrupt-<time>"
// before the next write replaces it. A link in the file's place is replaced by the file, never written
// through to what it points at (which is read, and left as it is).
//
// Every change is seen at once by every reader and is in the suite's journal beside the file before it
// returns, so a killed process loses none of the changes it made. The file is rewritten atomically on
// the store's writer thread, started at once for each change, and changes that come while a write is
// under way go together into the one write that follows it; once a write has landed, the journal of the
// changes it holds is removed. The next store over the file reads the file, then the journal.
// `saveUnsavedChanges()` (and the store's destruction) waits for that write and writes what is left on
// the calling thread; the quit's `keepForExit()` leaves what the journal holds to the next launch.
//
// The changes of one `Group` (one change of the person's, stored under several keys) are kept together:
// they go to the journal as one record when the group closes, a kill keeps all of them or none, and no
// write of the file holds some of them without the rest.
//
// A change that neither the journal nor the file takes (a full disk, a folder that refuses writes) is
// kept in memory, where every read sees it, and the whole suite is written again with the next change,
// by a retry that waits twice as long after each failure, and at `saveUnsavedChanges()`. `writeFailed`
// says once that changes are held only in memory, `writesCaughtUp` when they are on disk again. A file
// that refuses its write while the journal holds every change is retried the same way, without a word:
// nothing is lost.
//
class DefaultsStore : public QObject {
    Q_OBJECT
public:
    // A store backed by `filePath`; an empty path keeps the suite in memory.
    explicit DefaultsStore(QString suiteName, QString filePath = {}, QObject* parent = nullptr);
    // Waits for the write under way and writes what is not in the file yet.
    ~DefaultsStore() override;

    const QString& suiteName() const { return suiteName_; }
    const QString& filePath() const { return filePath_; }

    // Typed reads. Each gives none (or the zero value) when nothing of that kind is stored.
    std::optional<QVariant> object(const QString& key) const;
    std::optional<QByteArray> data(const QString& key) const;
    std::optional<QString> string(const QString& key) const;
    std::optional<QStringList> stringArray(const QString& key) const;
    std::optional<QVariantList> array(const QString& key) const;
    std::optional<QVariantMap> dictionary(const QString& key) const;
    std::optional<Date> date(const QString& key) const;
    // A Boolean unchanged, a number as true when not zero, the texts "YES"/"true"/"1" (any case) as
    // true; false otherwise and when nothing is stored.
    bool boolean(const QString& key) const;
    // The integer reading (a double truncated, a Boolean as 0/1, a numeric text parsed); 0 otherwise.
    qint64 integer(const QString& key) const;
    // The number reading (integers widened, Booleans 0/1, numeric text parsed); 0 otherwise.
    double doubleValue(const QString& key) const;

    // Also takes int, uint, float and QStringList (stored as integer, double and array). An invalid
    // QVariant removes the key; a value of any other kind is logged and not stored.
    void set(const QString& key, const QVariant& value);
    void setBool(const QString& key, bool value) { set(key, QVariant(value)); }
    void setInteger(const QString& key, qint64 value) { set(key, QVariant(static_cast<qlonglong>(value))); }
    void setDouble(const QString& key, double value) { set(key, QVariant(value)); }
    void setString(const QString& key, const QString& value) { set(key, QVariant(value)); }
    void setData(const QString& key, const QByteArray& value) { set(key, QVariant(value)); }
    void setDate(const QString& key, Date value);
    // Sets the value at once for every reader but writes the suite only once no such change has come
    // for `kHeldWriteDelay` (or with the next change written at once, or at `saveUnsavedChanges()`):
    // for a value that changes at every keystroke, where a write of the whole suite with each one kept
    // the disk busy.
    void setHeld(const QString& key, const QVariant& value);
    static constexpr TimeInterval kHeldWriteDelay = 1.0;
    void remove(const QString& key);
    // Removes every key of the suite (and its file).
    void removePersistentDomain();
    QStringList keys() const;

    // While one lives, the changes made on its thread are kept together (groups nest: the outermost
    // one keeps them; one thread at a time opens them). Every reader sees each change at once; a
    // change made on another thread meanwhile is journaled alone.
    class Group {
    public:
        explicit Group(DefaultsStore& store) : store_(store) { store_.openGroup(); }
        ~Group() { store_.closeGroup(); }
        Group(const Group&) = delete;
        Group& operator=(const Group&) = delete;

    private:
        DefaultsStore& store_;
    };

    // Changes held only in memory: neither the journal nor the file took them.
    bool hasUnsavedChanges() const;
    // What stopped the last write.
    enum class WriteRefusal {
        none,
        noRoom,             // the disk (or the person's quota) is full
        folderNotWritable,  // the folder, or the file system it is on, refuses writes
        other,
    };
    WriteRefusal lastWriteRefusal() const;
    // Why the last write failed, in the person's words ("the disk is full", "the folder “…” can't be
    // written", else the system's words); empty before any failure.
    QString lastWriteError() const;
    // Changes neither the journal nor the file holds (none when every change is kept), and when the
    // first of them was made: what a session that ended now would lose.
    struct Unwritten {
        qint64 changes = 0;
        Date since;
    };
    std::optional<Unwritten> unwritten() const;
    // Waits for the write under way and writes what is not in the file yet (after a failed write, or by
    // `setHeld`) on the calling thread; whether every change is kept (in the file, or in the journal
    // where the file refused the write), so that the next store over the file reads it.
    bool saveUnsavedChanges();
    // For the end of the process: every change kept at the least cost. What the journal holds is left
    // to the next launch (neither the write under way nor the file is waited for); what it refused goes
    // to it now, or, when it refuses again, into the file as `saveUnsavedChanges()` writes it. Whether
    // every change is kept.
    bool keepForExit();
    // Whether the writer thread has a write of this suite under way or following.
    bool isWriting() const;
    // For tests of refused writes: while not 0, every write (of the journal too, unless `fileOnly`)
    // fails with this system error (errno) before the file is touched, as a full disk or a read-only
    // folder fails it; `fileOnly` as a disk that takes a small append and refuses the whole file.
    void injectWriteFailure(int systemError, bool fileOnly = false);
    // The clock the retries and held writes wait on (the system clock unless set). The first retry
    // comes 2 s after a failed write, each further one waits twice as long as the last, at most 5 min.
    void setRetryClock(Clock& clock);
    // Whether a retry is waiting.
    bool retryIsArmed() const { return retryTask_.has_value(); }

    // A suite file larger than this is damaged input: no suite Mirn writes comes near it.
    static constexpr qint64 kLargestSuiteBytes = 16 * 1024 * 1024;

    // The files of suites that could not be read since the last call (each file once per load), for
    // the window to tell the person; taken once.
    static QStringList takeUnreadableFiles();

    // The kind-keeping file format, exposed for tests and the stale-suite clean-up.
    static QByteArray encodeSuite(const QVariantMap& values);
    static std::optional<QVariantMap> decodeSuite(const QByteArray& data, QString* error = nullptr);

Q_SIGNALS:
    // Emitted after a key was set or removed (empty key after removePersistentDomain).
    void valueChanged(const QString& key);
    // A write failed with changes not yet on disk; not again until they have been written.
    void writeFailed(const QString& reason);
    // Changes that were held only in memory are on disk now.
    void writesCaughtUp();

private:
    // What a write, or a change the journal refused, did to the changes held only in memory.
    enum class WriteTurn {
        none,
        landed,    // a write holds every change kept so far
        failed,    // the first change held only in memory
        refused,   // the file refused a write (what it refused is in the journal or held in memory)
        caughtUp,  // the changes held only in memory are written
    };
    // A change neither the journal nor the file has taken.
    struct Unkept {
        quint64 generation = 0;
        Date when;
        QString key;
    };
    // A change made in a group, for the journal once the group closes.
    struct GroupedChange {
        quint64 generation = 0;
        QString key;
        QJsonObject record;
    };
    struct WriteOutcome {
        bool written = false;
        WriteRefusal refusal = WriteRefusal::none;
        QString reason;
    };

    void load();
    void replayJournal();
    void applyJournalRecord(const QByteArray& record);
    void openGroup();
    void closeGroup();
    // Appends the changes as one record; what the journal refused is held in memory. `mutex_` held.
    WriteTurn journalLocked(const std::vector<GroupedChange>& changes);
    // 0 once the journal holds the record, else the system's error. `mutex_` held.
    int appendToJournalLocked(const QJsonObject& record);
    // A record of each key's value as it stands now (its removal when it has none). `mutex_` held.
    std::vector<QJsonObject> currentValueRecordsLocked(const QStringList& keys) const;
    // Tells the turn (and those not yet told) now on the store's thread, or later from another.
    void tellNow(WriteTurn turn);
    // Writes the suite as it stands now, unless the file already holds it; serialised by `writeMutex_`.
    // Any thread.
    WriteTurn writePending();
    WriteOutcome persist(const QVariantMap& values);
    WriteOutcome refused(int systemError, const QString& systemWords) const;
    // Starts a write on the writer thread (or folds the change into the one that follows the write under
    // way). Any thread.
    void requestWrite();
    void startWrite(std::function<void()> done);
    // Stores the value in memory and writes the suite now or, `held`, once the held write's wait is over.
    void change(const QString& key, const QVariant& value, bool held);
    // Marks a change in memory and appends `record` to the journal (or to the open group's changes);
    // `mutex_` held.
    WriteTurn noteChangeLocked(const QString& key, const QJsonObject& record);
    // Tells the turn later, on the store's thread.
    void tellLater(WriteTurn turn);
    // Tells, in order, what the writes did to the changes held only in memory. The store's thread.
    void tellTurns();
    void announce(WriteTurn turn);
    void armRetry();
    void resetRetry();
    void waitForWriter() const;
    bool setAsideUnreadableFileLocked();
    void noteUnreadableFile();

    QString suiteName_;
    QString filePath_;
    mutable QMutex mutex_;
    QVariantMap values_;
    // Each change counts one up; the file holds the suite as it was at `writtenGeneration_`.
    quint64 changeGeneration_ = 0;
    quint64 writtenGeneration_ = 0;
    // The changes since `writtenGeneration_` the journal has not taken, oldest first.
    std::vector<Unkept> unkept_;
    DefaultsStoreJournal journal_;
    // The open groups (on `groupThread_`) and the changes made in them, oldest first.
    int groupDepth_ = 0;
    const QThread* groupThread_ = nullptr;
    std::vector<GroupedChange> grouped_;
    // A write found a group open and waits for it to close.
    bool writeHeldByGroup_ = false;
    WriteRefusal lastWriteRefusal_ = WriteRefusal::none;
    QString lastWriteError_;
    std::atomic<int> injectedFailure_ = 0;
    std::atomic<bool> injectedFailureFileOnly_ = false;
    // Turns of writes done and not yet told, oldest first.
    std::vector<WriteTurn> untoldTurns_;
    // Writes handed to the writer thread and not finished.
    int writesOut_ = 0;
    mutable QWaitCondition writesFinished_;
    // One write of the file at a time; taken before `mutex_`.
    QMutex writeMutex_;
    // The file on disk could not be read; it is kept until it has been moved aside. Under `writeMutex_`.
    bool unreadableFileOnDisk_ = false;
    // The writes of this suite, one under way at a time; the store's thread.
    std::unique_ptr<CoalescingRunner> writer_;
    // The retry lives on the store's thread.
    Clock* retryClock_ = &Clock::system();
    std::optional<Clock::TimerId> retryTask_;
    static constexpr TimeInterval kFirstRetry = 2.0;
    static constexpr TimeInterval kLongestRetry = 300.0;
    TimeInterval nextRetry_ = 0.0;
    // The wait for the write of a change made by `setHeld`.
    std::unique_ptr<Debouncer> heldWrite_;
};

}  // namespace mirn::platform

Q_DECLARE_METATYPE(mirn::platform::Date)
