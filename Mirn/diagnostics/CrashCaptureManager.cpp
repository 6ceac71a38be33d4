/*
 * Detects that the previous run ended without a clean exit and records it as an incident. The sign
 * is a marker file: a session start writes it and a clean exit removes it, so one found at the
 * next start means the last run broke off. `beginSession` must come before the new run's
 * breadcrumbs, as it reads the old files, builds the incident from them and then starts afresh.
 * Breadcrumbs and incidents are held in memory and written out whole. In a test host, or without a
 * directory, the session methods do nothing.
 */
#include "diagnostics/CrashCaptureManager.h"
#include "platform/PrivateFiles.h"
#include "platform/RegularFile.h"

#include "platform/BundleInfo.h"
#include "platform/Json.h"
#include "platform/Logger.h"
#include "platform/Paths.h"
#include "platform/TestHost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cmath>

namespace mirn {

using platform::Date;
using namespace CrashCapture;

namespace {

const platform::Logger& crashCaptureManagerLog()
{
    static const platform::Logger instance(QStringLiteral("CrashCapture"));
    return instance;
}

// None when the file cannot be read from disk (above all, when there is none); a FIFO or another
// non-file in its place is never waited on.
std::optional<QByteArray> readFile(const QString& path)
{
    platform::RegularFile::Read read = platform::RegularFile::readAll(path);
    if (!read.isRead())
        return std::nullopt;
    return std::move(read.bytes);
}

// A missing, unreadable or undecodable file counts as an empty list, so old damage cannot stop a
// launch.
template <class T, class Decode>
std::vector<T> readList(const std::optional<QString>& path, Decode decode)
{
    if (!path)
        return {};
    const std::optional<QByteArray> bytes = readFile(*path);
    if (!bytes)
        return {};
    try {
        return decode(*bytes);
    } catch (const DecodingError&) {
        return {};
    }
}

std::optional<QString> inDirectory(const std::optional<QString>& directory, const char* name)
{
    if (!directory)
        return std::nullopt;
    return QDir(*directory).filePath(QLatin1String(name));
}

QString versionText(const QVariantMap& info, const QString& key)
{
    const auto it = info.constFind(key);
    if (it == info.constEnd() || it->typeId() != QMetaType::QString)
        return QLatin1String(CrashCaptureManager::kUnknownVersion);
    return it->toString();
}

QString stateHome()
{
    const QString value = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative value counts as unset, as the XDG base directory rules ask.
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::cleanPath(QDir::homePath() + QStringLiteral("/.local/state"));
}

}  // namespace

CrashCaptureManager::Setup CrashCaptureManager::Setup::forProcess()
{
    Setup setup;
    setup.isTestHost = platform::isTestHost();
    setup.directory = platform::Paths::applicationSupport() + QLatin1Char('/') + QLatin1String(kFolderName);
    setup.crashReportsFolder = stateHome() + QStringLiteral("/DiagnosticReports");
    setup.info = platform::BundleInfo::main().infoDictionary();
    setup.osVersion = QSysInfo::prettyProductName();
    return setup;
}

CrashCaptureManager& CrashCaptureManager::shared()
{
    static CrashCaptureManager instance(Setup::forProcess());
    return instance;
}

CrashCaptureManager::CrashCaptureManager(Setup setup) : setup_(std::move(setup))
{
}

std::optional<QString> CrashCaptureManager::sessionURL() const
{
    return inDirectory(setup_.directory, kMarkerFileName);
}

std::optional<QString> CrashCaptureManager::breadcrumbsURL() const
{
    return inDirectory(setup_.directory, kBreadcrumbsFileName);
}

std::optional<QString> CrashCaptureManager::incidentsURL() const
{
    return inDirectory(setup_.directory, kIncidentsFileName);
}

QString CrashCaptureManager::currentAppVersion() const
{
    return versionText(setup_.info, QStringLiteral("CFBundleShortVersionString"));
}

QString CrashCaptureManager::currentBuildNumber() const
{
    return versionText(setup_.info, QStringLiteral("CFBundleVersion"));
}

// Encoding and file failures both end as text in `error` and go to the log; the caller is not told
// and carries on.
template <class T>
void CrashCaptureManager::write(const QString& path, const T& value, DiskWait diskWait) const
{
    QString error;
    try {
        const QByteArray bytes = encode(value);
        error = diskWait == DiskWait::wait ? platform::PrivateFiles::writeWhole(path, bytes)
                                           : platform::PrivateFiles::writeWholeUnsynced(path, bytes);
    } catch (const platform::json::EncodingError& encoding) {
        error = encoding.description();
    }
    if (!error.isEmpty())
        crashCaptureManagerLog().error("CrashCapture write failed for %{public}s: %{public}s", QFileInfo(path).fileName(), error);
}

void CrashCaptureManager::beginSession(Date now)
{
    if (setup_.isTestHost || !setup_.directory)
        return;
    platform::PrivateFiles::makeFolder(*setup_.directory);

    // The old files are read before anything is written, as the steps below overwrite them.
    const std::vector<Breadcrumb> previous = readList<Breadcrumb>(breadcrumbsURL(), &decodeBreadcrumbs);
    const MarkerOutcome outcome = readMarker();
    allIncidents_ = readList<Incident>(incidentsURL(), &decodeIncidents);

    if (outcome.kind != MarkerOutcome::Kind::none) {
        const std::optional<QString> report = findMatchingCrashReport(outcome, now);
        if (std::optional<Incident> incident = makeIncident(outcome, previous, now, report)) {
            incidentThisLaunch_ = incident;
            allIncidents_ = appendKeepingLast(std::move(allIncidents_), *incident, kIncidentsKept);
            // The incident is saved while the old marker is still on disk: a launch that dies
            // before this point leaves the marker for the next one to find.
            write(*incidentsURL(), allIncidents_);
            crashCaptureManagerLog().notice("recorded incident: %{public}s", incident->reason);
        }
    }

    breadcrumbs_.clear();
    // Emptied on disk too, or a crash before the first breadcrumb would give the next incident the
    // tail of an older run.
    write(*breadcrumbsURL(), breadcrumbs_);

    SessionMarker marker;
    marker.appVersion = currentAppVersion();
    marker.buildNumber = currentBuildNumber();
    marker.osVersion = setup_.osVersion;
    marker.launchTime = now;
    write(*sessionURL(), marker);
}

void CrashCaptureManager::recordBreadcrumb(const QString& message, Date moment)
{
    if (setup_.isTestHost || !setup_.directory)
        return;
    // The whole list is rewritten for each breadcrumb, its length bounded by `kBreadcrumbsKept`.
    // The write does not wait for the disk, which keeps frequent calls cheap.
    breadcrumbs_ = appendKeepingLast(std::move(breadcrumbs_), Breadcrumb{moment, message}, kBreadcrumbsKept);
    write(*breadcrumbsURL(), breadcrumbs_, DiskWait::none);
}

void CrashCaptureManager::markCleanExit()
{
    if (setup_.isTestHost || !setup_.directory)
        return;
    // With the marker gone `readMarker` finds none at the next launch; the breadcrumbs stay until
    // `beginSession` clears them.
    QFile::remove(*sessionURL());
}

// Separates three cases: no file means nothing to report, a decodable one an open run, and one
// that is undecodable or not a regular file a corrupt marker. A regular file that cannot be read
// counts as none.
MarkerOutcome CrashCaptureManager::readMarker() const
{
    const std::optional<QByteArray> bytes = readFile(*sessionURL());
    if (!bytes) {
        // Damaged as an undecodable marker is.
        if (platform::RegularFile::isPresentButNotRegular(*sessionURL()))
            return MarkerOutcome::corrupt(platform::RegularFile::notRegularText(*sessionURL()));
        return {};
    }
    try {
        return MarkerOutcome::open(decodeSessionMarker(*bytes));
    } catch (const DecodingError& error) {
        return MarkerOutcome::corrupt(error.description());
    }
}

std::optional<Incident> CrashCaptureManager::makeIncident(const MarkerOutcome& outcome,
                                                          const std::vector<Breadcrumb>& previous, Date now,
                                                          const std::optional<QString>& crashReportPath)
{
    if (outcome.kind == MarkerOutcome::Kind::none)
        return std::nullopt;

    Incident incident;
    incident.detectedAt = now;
    // Guards the unsigned subtraction, which would wrap with fewer breadcrumbs than the tail
    // holds. With five breadcrumbs and a tail of three, for example, the start is 2 and the last
    // three remain.
    const std::size_t tailStart = previous.size() > kBreadcrumbTailLength ? previous.size() - kBreadcrumbTailLength : 0;
    for (std::size_t i = tailStart; i < previous.size(); ++i)
        incident.breadcrumbTail.push_back(previous[i].message);

    if (outcome.kind == MarkerOutcome::Kind::corrupt) {
        // Nothing is known of an unreadable marker's run, so launch time, length and versions stay
        // unset.
        incident.reason = QStringLiteral("previous session marker was unreadable (") + outcome.description
            + QLatin1Char(')');
        return incident;
    }

    const SessionMarker& marker = outcome.marker;
    // The last breadcrumb is the latest moment the run is known to have been alive. Launched at
    // 10:00:00 with a last breadcrumb at 10:05:30, it ran for 330 seconds. Without breadcrumbs the
    // span reaches to this launch, which is only an upper bound.
    const Date end = previous.empty() ? now : previous.back().timestamp;
    const double span = end - marker.launchTime;
    incident.reason = QStringLiteral("previous run did not exit cleanly");
    incident.previousLaunchTime = marker.launchTime;
    // A clock set back (or a span that is no number) must not give a negative run.
    incident.ranForSeconds = span >= 0 ? span : 0.0;
    incident.appVersion = marker.appVersion;
    incident.buildNumber = marker.buildNumber;
    incident.osVersion = marker.osVersion;
    incident.matchingCrashReportPath = crashReportPath;
    return incident;
}

std::optional<QString> CrashCaptureManager::findMatchingCrashReport(const MarkerOutcome& outcome, Date now) const
{
    if (outcome.kind != MarkerOutcome::Kind::open || !setup_.crashReportsFolder)
        return std::nullopt;
    const Date launch = outcome.marker.launchTime;

    // Hidden files are left out; the name order makes "first listed" the same on every file system.
    const QFileInfoList entries =
        QDir(*setup_.crashReportsFolder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    std::optional<QString> chosen;
    Date chosenDate;
    for (const QFileInfo& entry : entries) {
        if (!entry.fileName().startsWith(QLatin1String(kReportPrefix))
            || entry.suffix() != QLatin1String(kReportExtension))
            continue;
        const Date modified = modificationDate(entry.filePath());
        // Both ends of the window count. The marker stores whole seconds, so a launch at
        // 10:00:00.7 opens the window at 10:00:00 and a report from that same second is not
        // missed.
        if (modified < launch || modified > now)
            continue;
        // The newest report wins; the strict comparison leaves a tie with the name listed first.
        if (!chosen || chosenDate < modified) {
            chosen = entry.filePath();
            chosenDate = modified;
        }
    }
    return chosen;
}

Date CrashCaptureManager::modificationDate(const QString& path)
{
    const QDateTime modified = QFileInfo(path).fileTime(QFileDevice::FileModificationTime);
    // An unreadable time becomes one far in the past, so the window check in
    // `findMatchingCrashReport` drops the file.
    if (!modified.isValid())
        return Date::distantPast();
    return Date::fromQDateTime(modified);
}

}  // namespace mirn
