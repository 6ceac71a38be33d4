#pragma once

#include "diagnostics/DiagnosticsExporter.h"

#include <QObject>
#include <QString>
#include <QTimeZone>
#include <QUrl>
#include <functional>
#include <optional>

class QAction;
class QMenuBar;
class QWidget;

namespace mirn::platform {
class Clock;
class NotificationCenter;
class Updater;
}  // namespace mirn::platform

namespace mirn {

// The window's menu commands: "Check for Updates...", "Settings..." (the platform's preferences
// shortcut, Ctrl+, here), "Contact Support" and "Export Diagnostics...".
class MirnCommands final : public QObject {
    Q_OBJECT
public:
    struct Services {
        platform::NotificationCenter* notifications = nullptr;
        // None: "Check for Updates..." is shown disabled.
        platform::Updater* updater = nullptr;
        platform::Clock* clock = nullptr;
        QString supportAddress;
        // Hands a link or a folder to the desktop.
        std::function<void(const QUrl&)> openUrl;
        // Whether the desktop has a mail program for "mailto:" links; taken as yes when none.
        std::function<bool()> canSendMail;
        // Shows the support address for the person to copy, when no mail program can take it.
        std::function<void(const QString& address)> showSupportAddress;
        // Asks where the export goes; none when the person cancels.
        std::function<std::optional<QString>(QWidget* window, const QString& suggestedName)> chooseExportLocation;
        DiagnosticsExporter::EntryReader readLogEntries;
        QString logFolder;
        QTimeZone timeZone;

        // The default notification center, the system clock, the desktop, a save dialog, and the log
        // store in the Application Support folder.
        static Services live(platform::Updater* updater);
    };

    // `window` parents the save dialog.
    MirnCommands(Services services, QWidget* window);

    QAction* checkForUpdatesAction() const { return checkForUpdates_; }
    QAction* settingsAction() const { return settings_; }
    QAction* contactSupportAction() const { return contactSupport_; }
    QAction* exportDiagnosticsAction() const { return exportDiagnostics_; }
    QAction* quitAction() const { return quit_; }

    // The application menu (updates, settings, quit) and the help menu (support, diagnostics).
    void installMenus(QMenuBar* menuBar);

    // Opens a mail to the support address; without a mail program (or a link that cannot be formed)
    // shows the address to copy instead, so the command never does nothing.
    void contactSupport();
    Services& services() { return services_; }
    // Asks where to save; nothing is read or written when the person cancels. Then the log of the
    // last 24 hours before the moment of the command goes there, and its folder is opened.
    void exportDiagnostics();

private:
    Services services_;
    QWidget* window_;
    QAction* checkForUpdates_ = nullptr;
    QAction* settings_ = nullptr;
    QAction* contactSupport_ = nullptr;
    QAction* exportDiagnostics_ = nullptr;
    QAction* quit_ = nullptr;
};

}  // namespace mirn
