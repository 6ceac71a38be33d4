#pragma once

#include "platform/Date.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <stdexcept>
#include <vector>

// The records of crash capture and the one JSON form of its three files: keys sorted, compact,
// every "/" written as "\/", moments as UTC text to the whole second ("2025-01-02T03:04:05Z").
namespace mirn::CrashCapture {

// A run in progress ("session.json").
struct SessionMarker {
    QString appVersion;
    QString buildNumber;
    QString osVersion;
    platform::Date launchTime;

    bool operator==(const SessionMarker&) const = default;
};

// One line about a step of the run.
struct Breadcrumb {
    platform::Date timestamp;
    QString message;

    bool operator==(const Breadcrumb&) const = default;
};

// One run that did not end cleanly.
struct Incident {
    platform::Date detectedAt;
    QString reason;
    std::optional<platform::Date> previousLaunchTime;
    std::optional<double> ranForSeconds;
    std::optional<QString> appVersion;
    std::optional<QString> buildNumber;
    std::optional<QString> osVersion;
    std::vector<QString> breadcrumbTail;  // oldest first
    std::optional<QString> matchingCrashReportPath;

    bool operator==(const Incident&) const = default;
};

// What a launch finds of the previous run's marker.
struct MarkerOutcome {
    enum class Kind { none, open, corrupt };

    Kind kind = Kind::none;
    SessionMarker marker;  // when open
    QString description;   // when corrupt: why the marker could not be read

    static MarkerOutcome open(SessionMarker marker) { return {Kind::open, std::move(marker), {}}; }
    static MarkerOutcome corrupt(QString description) { return {Kind::corrupt, {}, std::move(description)}; }

    bool operator==(const MarkerOutcome&) const = default;
};

class DecodingError : public std::runtime_error {
public:
    explicit DecodingError(const QString& description);
    QString description() const { return QString::fromUtf8(what()); }
};

// "yyyy-MM-ddTHH:mm:ssZ" in UTC, the fraction of a second dropped.
QString timeText(platform::Date date);
// Only that exact form reads back; anything else gives none.
std::optional<platform::Date> parseTimeText(const QString& text);

QByteArray encode(const SessionMarker& marker);
QByteArray encode(const std::vector<Breadcrumb>& breadcrumbs);
QByteArray encode(const std::vector<Incident>& incidents);

// Each throws DecodingError when the bytes are not JSON, a required key is missing, or a value is of
// the wrong kind; a list fails as a whole when one element does.
SessionMarker decodeSessionMarker(const QByteArray& data);
std::vector<Breadcrumb> decodeBreadcrumbs(const QByteArray& data);
std::vector<Incident> decodeIncidents(const QByteArray& data);

}  // namespace mirn::CrashCapture
