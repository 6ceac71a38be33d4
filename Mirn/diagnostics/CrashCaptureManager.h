#pragma once

#include "diagnostics/CrashCapture.h"
#include "platform/Date.h"

#include <QString>
#include <QVariantMap>
#include <cstddef>
#include <optional>
#include <vector>

namespace mirn {

// Notices at the next launch that a run ended without a clean exit and keeps a short local record
// of it in the "CrashCapture" folder: the marker of the run in progress, the run's breadcrumbs and
// the incidents found so far. Nothing leaves the machine. Main thread only; never throws.
class CrashCaptureManager {
public:
    static constexpr const char* kFolderName = "CrashCapture";
    static constexpr const char* kMarkerFileName = "session.json";
    static constexpr const char* kBreadcrumbsFileName = "breadcrumbs.json";
    static constexpr const char* kIncidentsFileName = "incidents.json";
    static constexpr std::size_t kBreadcrumbsKept = 50;
    static constexpr std::size_t kIncidentsKept = 20;
    static constexpr std::size_t kBreadcrumbTailLength = 10;
    static constexpr const char* kReportPrefix = "Mirn-";
    static constexpr const char* kReportExtension = "ips";
    static constexpr const char* kUnknownVersion = "unknown";

    // What a manager is fixed to at creation.
    struct Setup {
        bool isTestHost = false;
        // The crash-capture folder; none when there is no Application Support folder.
        std::optional<QString> directory;
        // Where a crash reporter leaves "Mirn-*.ips" reports; none when there is none.
        std::optional<QString> crashReportsFolder;
        QVariantMap info;  // the bundle's info dictionary, for this run's versions
        QString osVersion;

        // This process: <Application Support>/CrashCapture, reports in
        // $XDG_STATE_HOME/DiagnosticReports (the per-user folder for logs, like the reports
        // folder under the user's Logs elsewhere).
        static Setup forProcess();
    };

    // The one instance of the process, created on first use from Setup::forProcess().
    static CrashCaptureManager& shared();

    explicit CrashCaptureManager(Setup setup);

    // Judges the previous run from what it left, records an incident when it did not end cleanly,
    // and starts this run's breadcrumbs and marker. Does nothing under a test host.
    void beginSession(platform::Date now);
    // Appends a breadcrumb (keeping the last 50) and rewrites the breadcrumb file before returning,
    // without waiting for the disk.
    void recordBreadcrumb(const QString& message, platform::Date moment);
    // Removes the marker, so that the next launch sees a clean exit.
    void markCleanExit();

    const std::optional<CrashCapture::Incident>& incidentThisLaunch() const { return incidentThisLaunch_; }
    const std::vector<CrashCapture::Incident>& allIncidents() const { return allIncidents_; }
    const std::vector<CrashCapture::Breadcrumb>& breadcrumbs() const { return breadcrumbs_; }
    bool isTestHost() const { return setup_.isTestHost; }
    const std::optional<QString>& directory() const { return setup_.directory; }

    std::optional<QString> sessionURL() const;
    std::optional<QString> breadcrumbsURL() const;
    std::optional<QString> incidentsURL() const;

    // The version texts of this run: the info values "CFBundleShortVersionString" and
    // "CFBundleVersion", "unknown" when missing or not text.
    QString currentAppVersion() const;
    QString currentBuildNumber() const;

    // The incident for what the previous run left; none for a clean exit.
    static std::optional<CrashCapture::Incident> makeIncident(const CrashCapture::MarkerOutcome& outcome,
                                                              const std::vector<CrashCapture::Breadcrumb>& previous,
                                                              platform::Date now,
                                                              const std::optional<QString>& crashReportPath);
    // The newest "Mirn-*.ips" report modified between the open marker's launch and now (both
    // included); of equal dates the first listed (by name) wins.
    std::optional<QString> findMatchingCrashReport(const CrashCapture::MarkerOutcome& outcome,
                                                   platform::Date now) const;
    // The file's content modification date; the distant past when it cannot be read.
    static platform::Date modificationDate(const QString& path);

    template <class T>
    static std::vector<T> appendKeepingLast(std::vector<T> list, T element, std::size_t limit)
    {
        list.push_back(std::move(element));
        if (list.size() > limit)
            list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(list.size() - limit));
        return list;
    }

private:
    CrashCapture::MarkerOutcome readMarker() const;
    // Whether a write waits for the disk to hold it. A crumb, rewritten on the main thread as the person
    // works, need only outlive the program: a wait on a busy disk would hold up the window.
    enum class DiskWait { wait, none };
    // Encodes and atomically rewrites the file; a failure is logged and changes nothing in memory.
    template <class T>
    void write(const QString& path, const T& value, DiskWait diskWait = DiskWait::wait) const;

    Setup setup_;
    std::optional<CrashCapture::Incident> incidentThisLaunch_;
    std::vector<CrashCapture::Incident> allIncidents_;
    std::vector<CrashCapture::Breadcrumb> breadcrumbs_;
};

}  // namespace mirn
