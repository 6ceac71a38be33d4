/*
 * Builds the bundle of references and callbacks that the settings pages work through, using the
 * process's shared notification centre, Qt's desktop services and save dialog, the session bus and
 * crash capture. Each callback runs when a page calls it, so building the bundle opens no dialog
 * or window. Failures to open something end in the log and are not reported to the caller. The
 * callbacks for support, diagnostics and the tour stay empty here.
 */
#include "ui/settings/SettingsServices.h"

#include "app/MirnApp.h"
#include "diagnostics/CrashCaptureManager.h"
#include "diagnostics/DataExporter.h"
#include "platform/BundleInfo.h"
#include "platform/UserNotificationCenter.h"
#include "state/MirnArch.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace mirn {

// The bundle holds references, and its calendar callback captures arch by reference, so these
// objects must outlive the bundle and its copies.
SettingsServices SettingsServices::live(MirnArch& arch, MirnPreferencesManager& preferences, CalendarManager& calendarManager,
                                        PanelPresenter& panels, platform::DefaultsStore& defaults, platform::Clock& clock,
                                        platform::ModelContext* modelContext)
{
    // The braces fill the first seven members in declaration order, so reordering those in the
    // struct means changing this line too.
    SettingsServices services{arch, preferences, calendarManager, panels, defaults, clock, modelContext};
    services.notificationCenter = &platform::DesktopNotificationCenter::shared();
    services.calendar = [&arch] { return arch.calendar(); };
    services.openUrl = [](const QUrl& url) {
        if (!QDesktopServices::openUrl(url))
            DataExporter::logger().error("could not open %{private}s", url.toString());
    };
    services.chooseDataExportLocation = [](QWidget* window, const QString& proposedName) -> std::optional<QString> {
        const QString path = QFileDialog::getSaveFileName(window, QString::fromLatin1(DataExporter::kSavePanelTitle),
                                                          DataExporter::proposedPath(proposedName), QStringLiteral("JSON (*.json)"));
        // The dialog returns an empty string on cancel, which becomes nullopt here.
        if (path.isEmpty())
            return std::nullopt;
        return path;
    };
    // The file selected in the desktop's file manager where one answers on the session bus, else
    // its folder opened through the desktop's link handler.
    services.revealFile = [](const QString& path) {
        const QString service = QStringLiteral("org.freedesktop.FileManager1");
        QDBusConnection bus = QDBusConnection::sessionBus();
        QDBusConnectionInterface* registry = bus.isConnected() ? bus.interface() : nullptr;
        // A file manager that is not running still counts when the bus can start it by name. A
        // failed query yields false or an empty list, which leads to the folder fallback.
        if (registry && (registry->isServiceRegistered(service).value()
                         || registry->activatableServiceNames().value().contains(service))) {
            QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"), service,
                                                               QStringLiteral("ShowItems"));
            call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
            // True means the message was queued; no reply is awaited.
            if (bus.send(call))
                return;
        }
        // Showing the file is a courtesy: the page already says where it went.
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath())))
            DataExporter::logger().info("no file manager to show the saved file in");
    };
    services.incidentCount = [] { return CrashCaptureManager::shared().allIncidents().size(); };
    // Copies both callbacks, so they must be assigned above this point, and replacing revealFile
    // or openUrl later does not change this one.
    services.revealIncidents = [reveal = services.revealFile, open = services.openUrl] {
        const CrashCaptureManager& capture = CrashCaptureManager::shared();
        // Falls back from the incident file to its folder, and does nothing when neither is known.
        if (const auto file = capture.incidentsURL(); file && QFileInfo::exists(*file))
            reveal(*file);
        else if (capture.directory())
            open(QUrl::fromLocalFile(*capture.directory()));
    };
    services.bundleInfo = platform::BundleInfo::main().infoDictionary();
    services.supportAddress = QString::fromLatin1(MirnApp::kSupportAddress);
    return services;
}

}  // namespace mirn
