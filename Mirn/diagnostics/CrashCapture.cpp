/*
 * Turns the crash capture records into JSON bytes and back. Encoding builds Qt JSON values, with
 * moments reduced to UTC text, and passes the serialized text through one last step that escapes
 * slashes. Decoding parses the bytes and reads each object by key through a reader that can name
 * the place of an error; a JSON decoding error leaves as this namespace's own `DecodingError`. No
 * record is kept between calls, so what ties the two directions together is the shared set of keys
 * and the time format.
 */
#include "diagnostics/CrashCapture.h"

#include "platform/Json.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace mirn::CrashCapture {

namespace json = platform::json;
using platform::Date;

namespace {

// Both directions use these keys, so changing one orphans files already on disk: a renamed
// required key makes them undecodable, a renamed optional one silently reads as absent.
const QString kAppVersion = QStringLiteral("appVersion");
const QString kBuildNumber = QStringLiteral("buildNumber");
const QString kOsVersion = QStringLiteral("osVersion");
const QString kLaunchTime = QStringLiteral("launchTime");
const QString kTimestamp = QStringLiteral("timestamp");
const QString kMessage = QStringLiteral("message");
const QString kDetectedAt = QStringLiteral("detectedAt");
const QString kReason = QStringLiteral("reason");
const QString kPreviousLaunchTime = QStringLiteral("previousLaunchTime");
const QString kRanForSeconds = QStringLiteral("ranForSeconds");
const QString kBreadcrumbTail = QStringLiteral("breadcrumbTail");
const QString kMatchingCrashReportPath = QStringLiteral("matchingCrashReportPath");

// QJsonObject keeps its keys sorted and writes "/" as it is; the files escape it.
QByteArray finish(const QJsonValue& value)
{
    QByteArray text = json::serialize(value);
    // In JSON text a slash stands only inside strings, so replacing it everywhere leaves the
    // structure alone: "/a/b" becomes "\/a\/b".
    text.replace("/", "\\/");
    return text;
}

Date readTime(const json::ObjectReader& reader, const QString& key)
{
    const QString text = reader.decodeString(key);
    const std::optional<Date> date = parseTimeText(text);
    if (!date)
        throw json::DecodingError(reader.pathOf(key), QStringLiteral("expected a date in the form 2001-01-01T00:00:00Z"));
    return *date;
}

// Only a missing key gives none; a key with a malformed time still throws.
std::optional<Date> readTimeIfPresent(const json::ObjectReader& reader, const QString& key)
{
    if (!reader.contains(key))
        return std::nullopt;
    return readTime(reader, key);
}

template <class T, class Decode>
T decoding(const QByteArray& data, Decode decode)
{
    try {
        // Parsing and decoding share one try, so broken JSON and a wrong shape reach the caller as
        // the same error type.
        return decode(json::parse(data));
    } catch (const json::DecodingError& error) {
        throw DecodingError(error.description());
    }
}

QJsonObject incidentObject(const Incident& incident)
{
    QJsonObject object;
    object.insert(kDetectedAt, timeText(incident.detectedAt));
    object.insert(kReason, incident.reason);
    if (incident.previousLaunchTime)
        object.insert(kPreviousLaunchTime, timeText(*incident.previousLaunchTime));
    if (incident.ranForSeconds)
        object.insert(kRanForSeconds, json::fromDouble(*incident.ranForSeconds));
    if (incident.appVersion)
        object.insert(kAppVersion, *incident.appVersion);
    if (incident.buildNumber)
        object.insert(kBuildNumber, *incident.buildNumber);
    if (incident.osVersion)
        object.insert(kOsVersion, *incident.osVersion);
    // Written even when empty, since `readIncident` reads this key without first asking whether it
    // is there.
    QJsonArray tail;
    for (const QString& message : incident.breadcrumbTail)
        tail.append(message);
    object.insert(kBreadcrumbTail, tail);
    if (incident.matchingCrashReportPath)
        object.insert(kMatchingCrashReportPath, *incident.matchingCrashReportPath);
    return object;
}

Incident readIncident(const json::ObjectReader& reader)
{
    Incident incident;
    incident.detectedAt = readTime(reader, kDetectedAt);
    incident.reason = reader.decodeString(kReason);
    incident.previousLaunchTime = readTimeIfPresent(reader, kPreviousLaunchTime);
    incident.ranForSeconds = reader.decodeDoubleIfPresent(kRanForSeconds);
    // Refuses a number too large for a double, which would otherwise sit in the record as
    // infinity.
    if (incident.ranForSeconds && !std::isfinite(*incident.ranForSeconds))
        throw json::DecodingError(reader.pathOf(kRanForSeconds), QStringLiteral("the number does not fit a double"));
    incident.appVersion = reader.decodeStringIfPresent(kAppVersion);
    incident.buildNumber = reader.decodeStringIfPresent(kBuildNumber);
    incident.osVersion = reader.decodeStringIfPresent(kOsVersion);
    for (const QString& message : reader.decodeStringList(kBreadcrumbTail))
        incident.breadcrumbTail.push_back(message);
    incident.matchingCrashReportPath = reader.decodeStringIfPresent(kMatchingCrashReportPath);
    return incident;
}

}  // namespace

// Kept as UTF-8 in the base class; `description()` turns it back with the same encoding.
DecodingError::DecodingError(const QString& description) : std::runtime_error(description.toStdString())
{
}

QString timeText(Date date)
{
    // Floor, not a plain cast, so that moments before 1970 also go to the earlier second: -0.5
    // becomes -1, written 1969-12-31T23:59:59Z, where a cast would give 0. A moment with a
    // fraction therefore does not compare equal after a round trip.
    const double seconds = std::floor(date.timeIntervalSince1970());
    const QDateTime moment = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(seconds), QTimeZone::utc());
    return moment.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

std::optional<Date> parseTimeText(const QString& text)
{
    static const QRegularExpression form(
        QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})Z$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate day(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
    // The pattern checks digits only; the calendar is checked here. "2025-02-30T00:00:00Z" matches
    // the pattern and is still refused, as are month 13 and hour 24.
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    return Date::fromTimeIntervalSince1970(
        static_cast<double>(QDateTime(day, time, QTimeZone::utc()).toSecsSinceEpoch()));
}

QByteArray encode(const SessionMarker& marker)
{
    QJsonObject object;
    object.insert(kAppVersion, marker.appVersion);
    object.insert(kBuildNumber, marker.buildNumber);
    object.insert(kLaunchTime, timeText(marker.launchTime));
    object.insert(kOsVersion, marker.osVersion);
    return finish(object);
}

QByteArray encode(const std::vector<Breadcrumb>& breadcrumbs)
{
    QJsonArray array;
    for (const Breadcrumb& breadcrumb : breadcrumbs) {
        QJsonObject object;
        object.insert(kMessage, breadcrumb.message);
        object.insert(kTimestamp, timeText(breadcrumb.timestamp));
        array.append(object);
    }
    // An empty list gives an empty array, which `decodeBreadcrumbs` reads back as an empty list.
    return finish(array);
}

QByteArray encode(const std::vector<Incident>& incidents)
{
    QJsonArray array;
    for (const Incident& incident : incidents)
        array.append(incidentObject(incident));
    return finish(array);
}

SessionMarker decodeSessionMarker(const QByteArray& data)
{
    return decoding<SessionMarker>(data, [](const QJsonValue& value) {
        const auto reader = json::ObjectReader::of(value);
        SessionMarker marker;
        marker.appVersion = reader.decodeString(kAppVersion);
        marker.buildNumber = reader.decodeString(kBuildNumber);
        marker.osVersion = reader.decodeString(kOsVersion);
        marker.launchTime = readTime(reader, kLaunchTime);
        return marker;
    });
}

std::vector<Breadcrumb> decodeBreadcrumbs(const QByteArray& data)
{
    return decoding<std::vector<Breadcrumb>>(data, [](const QJsonValue& value) {
        const QJsonArray array = json::toArray(value, {});
        std::vector<Breadcrumb> breadcrumbs;
        for (qsizetype i = 0; i < array.size(); ++i) {
            // The index becomes part of the error's path, so a bad third element is reported under
            // [2].
            const auto reader = json::ObjectReader::of(array.at(i), QStringLiteral("[%1]").arg(i));
            breadcrumbs.push_back({readTime(reader, kTimestamp), reader.decodeString(kMessage)});
        }
        return breadcrumbs;
    });
}

std::vector<Incident> decodeIncidents(const QByteArray& data)
{
    return decoding<std::vector<Incident>>(data, [](const QJsonValue& value) {
        const QJsonArray array = json::toArray(value, {});
        std::vector<Incident> incidents;
        // Records are added in file order, and one that throws abandons those read before it.
        for (qsizetype i = 0; i < array.size(); ++i)
            incidents.push_back(readIncident(json::ObjectReader::of(array.at(i), QStringLiteral("[%1]").arg(i))));
        return incidents;
    });
}

}  // namespace mirn::CrashCapture
