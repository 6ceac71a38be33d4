#include "ui/settings/SettingsServices.h"

#include "app/MirnApp.h"
#include "diagnostics/CrashCaptureManager.h"
#include "diagnostics/DataExporter.h"
#include "platform/BundleInfo.h"
#include "platform/UserNotificationCenter.h"
#include "state/MirnArch.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace mirn {

SettingsServices SettingsServices::live(MirnArch& arch, MirnPreferencesManager& preferences, CalendarManager& calendarManager,
                                        PanelPresenter& panels, platform::DefaultsStore& defaults, platform::Clock& clock,
                                        platform::ModelContext* modelContext)
{
    SettingsServices services{arch, preferences, calendarManager, panels, defaults, clock, modelContext};
    services.notificationCenter = &platform::DesktopNotificationCenter::shared();
    services.calendar = [&arch] { return arch.calendar(); };
    services.openUrl = [](const QUrl& url) {
        if (!QDesktopServices::openUrl(url))
            DataExporter::logger().error("could not open %{private}s", url.toString());
    };
    services.chooseDataExportLocation = [](QWidget* window, const QString& proposedName) -> std::optional<QString> {
        QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (folder.isEmpty())
            folder = QDir::homePath();
        const QString path = QFileDialog::getSaveFileName(window, QString::fromLatin1(DataExporter::kSavePanelTitle),
                                                          QDir(folder).filePath(proposedName), QStringLiteral("JSON (*.json)"));
        if (path.isEmpty())
            return std::nullopt;
        return path;
    };
    // File managers take a folder, not a selection, through the desktop's link handler.
    services.revealFile = [open = services.openUrl](const QString& path) {
        open(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
    };
    services.incidentCount = [] { return CrashCaptureManager::shared().allIncidents().size(); };
    services.revealIncidents = [open = services.openUrl] {
        const auto& folder = CrashCaptureManager::shared().directory();
        if (folder)
            open(QUrl::fromLocalFile(*folder));
    };
    services.bundleInfo = platform::BundleInfo::main().infoDictionary();
    services.supportAddress = QString::fromLatin1(MirnApp::kSupportAddress);
    return services;
}

}  // namespace mirn
