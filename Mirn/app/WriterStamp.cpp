/*
 * Builds, orders and stores the stamp that tells which build wrote some data. The running build's
 * stamp comes from an info dictionary, with fallbacks for absent entries, and two stamps are
 * ranked by ordinal or else by their dotted versions. A store's stamp joins such a build stamp to
 * a schema version and travels as JSON to and from a file. File and decoding errors on that way
 * end as an empty result or false, not as an exception for the caller.
 */
#include "app/WriterStamp.h"

#include "platform/FileManager.h"
#include "platform/Json.h"

#include <QJsonValue>
#include <QStringList>

#include <algorithm>

namespace mirn {

namespace {

// An optional sign and ASCII digits whose value fits a signed 64-bit integer.
std::optional<qint64> parseInt64(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (!text.isEmpty() && (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-'))) {
        negative = text[0] == QLatin1Char('-');
        i = 1;
    }
    // Catches a lone sign as well as an empty text; without this both would read as 0.
    if (i == text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // Accumulate towards the sign so that the most negative value fits too.
        if (__builtin_mul_overflow(value, 10, &value))
            return std::nullopt;
        if (negative ? __builtin_sub_overflow(value, digit, &value) : __builtin_add_overflow(value, digit, &value))
            return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<QString> infoString(const QVariantMap& info, const QString& key)
{
    const auto it = info.constFind(key);
    if (it == info.constEnd() || it->typeId() != QMetaType::QString)
        return std::nullopt;
    const QString text = it->toString().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

int compareDottedVersions(const QString& x, const QString& y)
{
    // Empty pieces keep their place, so "1..2" has three pieces and its 2 meets the third piece of
    // the other version.
    const QStringList xs = x.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    const QStringList ys = y.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    const qsizetype count = std::max(xs.size(), ys.size());
    for (qsizetype i = 0; i < count; ++i) {
        const QString a = i < xs.size() ? xs[i] : QStringLiteral("0");
        const QString b = i < ys.size() ? ys[i] : QStringLiteral("0");
        // An empty piece is not a missing one: it goes on to the text comparison, where it sorts
        // before "0", so "1." is older than "1".
        const auto na = a.isEmpty() ? std::nullopt : parseInt64(a);
        const auto nb = b.isEmpty() ? std::nullopt : parseInt64(b);
        // One piece that is no number is enough to compare both as text: "10" is older than "9b",
        // because '1' sorts before '9'.
        if (na && nb) {
            // By value, so "01" and "1" tie and the next piece decides.
            if (*na != *nb)
                return *na < *nb ? -1 : 1;
            continue;
        }
        // Canonically equivalent texts are equal; otherwise Unicode scalar order.
        const QList<uint> sa = a.normalized(QString::NormalizationForm_C).toUcs4();
        const QList<uint> sb = b.normalized(QString::NormalizationForm_C).toUcs4();
        if (sa != sb)
            return std::lexicographical_compare(sa.begin(), sa.end(), sb.begin(), sb.end()) ? -1 : 1;
    }
    return 0;
}

ScheduleWriterStamp ScheduleWriterStamp::current(const QVariantMap& info)
{
    ScheduleWriterStamp stamp;
    stamp.marketingVersion = infoString(info, QStringLiteral("CFBundleShortVersionString")).value_or(QStringLiteral("0"));
    stamp.buildNumber = infoString(info, QStringLiteral("CFBundleVersion")).value_or(QStringLiteral("0"));
    // An ordinal that is missing or does not parse stays 0, which isNewer treats as having none.
    if (const auto ordinalText = infoString(info, QStringLiteral("MirnBuildOrdinal")))
        stamp.ordinal = parseInt64(*ordinalText).value_or(0);
    stamp.channel = QStringLiteral("release");
    return stamp;
}

bool ScheduleWriterStamp::isNewer(const ScheduleWriterStamp& other) const
{
    // With ordinals 12 and 9 on the same channel the first is newer even at version 1.0 against
    // 2.0. Equal ordinals, or a stamp without a channel, leave the decision to the versions.
    if (channel && other.channel && *channel == *other.channel && ordinal > 0 && other.ordinal > 0
        && ordinal != other.ordinal)
        return ordinal > other.ordinal;
    int c = compareDottedVersions(marketingVersion, other.marketingVersion);
    if (c == 0)
        c = compareDottedVersions(buildNumber, other.buildNumber);
    // Equal versions give 0, so of two equal stamps neither is newer.
    return c == 1;
}

// The keys must stay the same as in fromJson, or stamps already written can no longer be read.
QJsonObject ScheduleWriterStamp::toJson() const
{
    platform::json::ObjectWriter writer;
    writer.set(QStringLiteral("marketingVersion"), marketingVersion);
    writer.set(QStringLiteral("buildNumber"), buildNumber);
    writer.set(QStringLiteral("ordinal"), ordinal);
    writer.setIfPresent(QStringLiteral("channel"), channel);
    return writer.object();
}

ScheduleWriterStamp ScheduleWriterStamp::fromJson(const QJsonObject& object)
{
    const platform::json::ObjectReader reader(object);
    ScheduleWriterStamp stamp;
    stamp.marketingVersion = reader.decodeString(QStringLiteral("marketingVersion"));
    stamp.buildNumber = reader.decodeString(QStringLiteral("buildNumber"));
    stamp.ordinal = reader.decodeInt(QStringLiteral("ordinal"));
    stamp.channel = reader.decodeStringIfPresent(QStringLiteral("channel"));
    return stamp;
}

qint64 StoreWriterStamp::schemaVersionOf(const QString& versionIdentifier)
{
    // Empty pieces are dropped, so ".7.0" still gives 7, while "v7.0" gives 0 because "v7" is no
    // integer.
    const QStringList pieces = versionIdentifier.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return 0;
    return parseInt64(pieces.first()).value_or(0);
}

QByteArray StoreWriterStamp::encoded() const
{
    platform::json::ObjectWriter writer;
    writer.set(QStringLiteral("schemaVersion"), schemaVersion);
    writer.set(QStringLiteral("app"), QJsonValue(app.toJson()));
    return platform::json::serialize(QJsonValue(writer.object()));
}

std::optional<StoreWriterStamp> StoreWriterStamp::decode(const QByteArray& data)
{
    // A decoding error at any step discards the whole stamp, so the caller never gets one that is
    // half filled.
    try {
        const auto reader = platform::json::ObjectReader::of(platform::json::parse(data));
        StoreWriterStamp stamp;
        stamp.schemaVersion = reader.decodeInt(QStringLiteral("schemaVersion"));
        stamp.app = ScheduleWriterStamp::fromJson(reader.nested(QStringLiteral("app")).object());
        return stamp;
    } catch (const platform::json::DecodingError&) {
        return std::nullopt;
    }
}

QString StoreWriterStamp::filePath(const QString& storePath)
{
    return storePath + QStringLiteral(".writer");
}

std::optional<StoreWriterStamp> StoreWriterStamp::read(const QString& stampPath, const platform::FileManager& files)
{
    // decode turns its own decoding errors into none, so only file errors are left to catch here.
    try {
        return decode(files.readContents(stampPath));
    } catch (const platform::FileError&) {
        return std::nullopt;
    }
}

bool StoreWriterStamp::write(const QString& stampPath, platform::FileManager& files) const
{
    try {
        // The stamp is encoded before the file call begins, so an encoding error leaves an
        // existing stamp file as it was.
        files.writeAtomically(stampPath, encoded());
        return true;
    } catch (const platform::FileError&) {
        return false;
    } catch (const platform::json::EncodingError&) {
        return false;
    }
}

}  // namespace mirn
