#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace mirn::platform {
class FileManager;
}

namespace mirn {

// The trimmed, non-empty text under `key` of a bundle's info dictionary; none for a missing key, a
// value that is not text, or only whitespace.
std::optional<QString> infoString(const QVariantMap& info, const QString& key);

// -1, 0 or 1 as the dotted version x is older than, equal to or newer than y. Pieces that both read
// as integers compare as numbers ("1.10" > "1.9"), others as text; a missing piece counts as "0".
int compareDottedVersions(const QString& x, const QString& y);

// The build that wrote some persistent data.
struct ScheduleWriterStamp {
    QString marketingVersion;
    QString buildNumber;
    qint64 ordinal = 0;  // rises with every build; 0 when the build carries none
    std::optional<QString> channel;

    // The running build, from its info dictionary.
    static ScheduleWriterStamp current(const QVariantMap& info);
    // Whether this stamp was written by a newer build than `other`: by ordinal when both carry one on
    // the same channel, else by marketing version and then build number.
    bool isNewer(const ScheduleWriterStamp& other) const;

    QJsonObject toJson() const;
    // Throws platform::json::DecodingError when a required key is missing or of the wrong kind.
    static ScheduleWriterStamp fromJson(const QJsonObject& object);

    bool operator==(const ScheduleWriterStamp&) const = default;
};

// What lies beside the object store in "default.store.writer": the schema version and the build
// that last opened the store for writing.
struct StoreWriterStamp {
    qint64 schemaVersion = 0;
    ScheduleWriterStamp app;

    // The leading number of a schema's version identifier ("7.0.0" gives 7); 0 when there is none.
    static qint64 schemaVersionOf(const QString& versionIdentifier);

    QByteArray encoded() const;
    // None when the data is not a stamp (not JSON, a required key missing or of the wrong kind).
    static std::optional<StoreWriterStamp> decode(const QByteArray& data);

    // The stamp file beside a store file.
    static QString filePath(const QString& storePath);
    // None when the file is missing, unreadable or not a stamp.
    static std::optional<StoreWriterStamp> read(const QString& stampPath, const platform::FileManager& files);
    // Replaces the file atomically; false when it could not be written.
    bool write(const QString& stampPath, platform::FileManager& files) const;

    bool operator==(const StoreWriterStamp&) const = default;
};

}  // namespace mirn
