#pragma once

#include "platform/Clock.h"
#include "platform/Date.h"
#include "platform/Timing.h"

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <memory>
#include <optional>

namespace mirn::platform {

// A persistent map from text keys to property-list values: Booleans, integers, doubles, texts, data,
// dates, arrays and dictionaries. Each value keeps its kind (a stored Boolean is not an integer, an
// integer is not a double). One suite per file "<suite>.json" in the defaults folder, rewritten
// atomically on every change; a suite without a file lives in memory only. A file that cannot be
// read or decoded is logged, the suite starts empty, and the file is moved aside to
// "<file>.corrupt-<time>" before the next write replaces it.
//
// A change that cannot be written (a full disk) is kept in memory, where every read sees it, and the
// whole suite is written again with the next change, by a retry that waits twice as long after each
// failure, and at `saveUnsavedChanges()` (the quit). `writeFailed` says once that changes are held
// only in memory, `writesCaughtUp` when they are on disk again.
//
// Values are QVariants of these kinds: bool, qlonglong, double, QString, QByteArray, Date (as
// QVariant::fromValue<Date>), QVariantList, QVariantMap (nested values of the same kinds).
class DefaultsStore : public QObject {
    Q_OBJECT
public:
    // A store backed by `filePath`; an empty path keeps the suite in memory.
    explicit DefaultsStore(QString suiteName, QString filePath = {}, QObject* parent = nullptr);
    // Writes a held change.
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
    // for a value that changes at every keystroke, where a write of the whole suite with each one held
    // the window up.
    void setHeld(const QString& key, const QVariant& value);
    static constexpr TimeInterval kHeldWriteDelay = 1.0;
    void remove(const QString& key);
    // Removes every key of the suite (and its file).
    void removePersistentDomain();
    QStringList keys() const;

    // Changes held only in memory because their write failed.
    bool hasUnsavedChanges() const;
    // Why the last write failed (the system's words); empty before any failure.
    QString lastWriteError() const;
    // Writes what is held only in memory (after a failed write, or by `setHeld`); whether the file now
    // holds every change.
    bool saveUnsavedChanges();
    // The clock the retries and held writes wait on (the system clock unless set). The first retry
    // comes 2 s after a failed write, each further one waits twice as long as the last, at most 5 min.
    void setRetryClock(Clock& clock);
    // Whether a retry is waiting.
    bool retryIsArmed() const { return retryTask_.has_value(); }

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
    // What a write did to the changes held only in memory.
    enum class WriteTurn { none, failed, stillFailing, caughtUp };

    void load();
    bool persistLocked();
    WriteTurn writeLocked();
    // Stores the value in memory and writes the suite now or, `held`, once the held write's wait is over.
    void change(const QString& key, const QVariant& value, bool held);
    void writeHeldChange();
    void announce(WriteTurn turn);
    void armRetry();
    bool setAsideUnreadableFileLocked();
    void noteUnreadableFile();

    QString suiteName_;
    QString filePath_;
    mutable QMutex mutex_;
    QVariantMap values_;
    // The file on disk could not be read; it is kept until it has been moved aside.
    bool unreadableFileOnDisk_ = false;
    bool unsavedChanges_ = false;
    QString lastWriteError_;
    // The retry lives on the store's thread.
    Clock* retryClock_ = &Clock::system();
    std::optional<Clock::TimerId> retryTask_;
    static constexpr TimeInterval kFirstRetry = 2.0;
    static constexpr TimeInterval kLongestRetry = 300.0;
    TimeInterval nextRetry_ = 0.0;
    // A change made by `setHeld` that no write has taken yet, and the wait for its write.
    bool heldChange_ = false;
    std::unique_ptr<Debouncer> heldWrite_;
};

}  // namespace mirn::platform

Q_DECLARE_METATYPE(mirn::platform::Date)
