#pragma once

#include "platform/Date.h"

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

namespace mirn::platform {

// A persistent map from text keys to property-list values: Booleans, integers, doubles, texts, data,
// dates, arrays and dictionaries. Each value keeps its kind (a stored Boolean is not an integer, an
// integer is not a double). One suite per file "<suite>.json" in the defaults folder, rewritten
// atomically on every change; a suite without a file lives in memory only. A file that cannot be
// read or decoded is logged, the suite starts empty, and the file is moved aside to
// "<file>.corrupt-<time>" before the next write replaces it.
//
// Values are QVariants of these kinds: bool, qlonglong, double, QString, QByteArray, Date (as
// QVariant::fromValue<Date>), QVariantList, QVariantMap (nested values of the same kinds).
class DefaultsStore : public QObject {
    Q_OBJECT
public:
    // A store backed by `filePath`; an empty path keeps the suite in memory.
    explicit DefaultsStore(QString suiteName, QString filePath = {}, QObject* parent = nullptr);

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
    void remove(const QString& key);
    // Removes every key of the suite (and its file).
    void removePersistentDomain();
    QStringList keys() const;

    // The files of suites that could not be read since the last call (each file once per load), for
    // the window to tell the person; taken once.
    static QStringList takeUnreadableFiles();

    // The kind-keeping file format, exposed for tests and the stale-suite clean-up.
    static QByteArray encodeSuite(const QVariantMap& values);
    static std::optional<QVariantMap> decodeSuite(const QByteArray& data, QString* error = nullptr);

Q_SIGNALS:
    // Emitted after a key was set or removed (empty key after removePersistentDomain).
    void valueChanged(const QString& key);

private:
    void load();
    void persistLocked();
    bool setAsideUnreadableFileLocked();
    void noteUnreadableFile();

    QString suiteName_;
    QString filePath_;
    mutable QMutex mutex_;
    QVariantMap values_;
    // The file on disk could not be read; it is kept until it has been moved aside.
    bool unreadableFileOnDisk_ = false;
};

}  // namespace mirn::platform

Q_DECLARE_METATYPE(mirn::platform::Date)
