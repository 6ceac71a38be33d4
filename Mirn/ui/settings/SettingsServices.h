#pragma once

#include "platform/Calendar.h"

#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <cstddef>
#include <functional>
#include <optional>

class QWidget;

namespace mirn::platform {
class Clock;
class DefaultsStore;
class ModelContext;
class UserNotificationCenter;
}  // namespace mirn::platform

namespace mirn {

class CalendarManager;
class MirnArch;
class MirnPreferencesManager;
class PanelPresenter;

// What the Settings screen and its pages work with, handed in by the composition root.
struct SettingsServices {
    MirnArch& arch;
    MirnPreferencesManager& preferences;
    CalendarManager& calendarManager;
    PanelPresenter& panels;
    platform::DefaultsStore& defaults;
    platform::Clock& clock;
    // The object store's main context, for the data export; none without a store.
    platform::ModelContext* modelContext = nullptr;
    // The program's notifications: permission and pending requests.
    platform::UserNotificationCenter* notificationCenter = nullptr;
    std::function<platform::Calendar()> calendar{};
    // Hands a link or a folder to the desktop.
    std::function<void(const QUrl&)> openUrl{};
    // The Help menu's two commands.
    std::function<void()> contactSupport{};
    std::function<void()> exportDiagnostics{};
    // Starts the guided tour over from its first stop; none hides the row that offers it.
    std::function<void()> restartTour{};
    // Asks where the data export goes; none when the person cancels.
    std::function<std::optional<QString>(QWidget* window, const QString& proposedName)> chooseDataExportLocation{};
    // Shows a written file in the desktop's file manager.
    std::function<void(const QString& path)> revealFile{};
    // The crash incidents recorded so far, and the local file that lists them.
    std::function<std::size_t()> incidentCount{};
    std::function<void()> revealIncidents{};
    QVariantMap bundleInfo{};
    QString supportAddress{};

    // The process's own: the desktop's notifications, a save dialog, the file manager, crash capture
    // and the bundle's info.
    static SettingsServices live(MirnArch& arch, MirnPreferencesManager& preferences, CalendarManager& calendarManager,
                                 PanelPresenter& panels, platform::DefaultsStore& defaults, platform::Clock& clock,
                                 platform::ModelContext* modelContext);
};

}  // namespace mirn
