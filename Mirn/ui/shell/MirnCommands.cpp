/*
 * Creates the window's menu actions and carries out their commands through a set of services, so
 * the desktop, the clock and the save dialog can be replaced from outside. The live set supplies
 * the real ones, the constructor rejects a set lacking what the handlers call unconditionally, and
 * installMenus places the finished actions in the menu bar. Settings only posts a notification and
 * update checks go to the updater, while support and export are handled here.
 */
#include "ui/shell/MirnCommands.h"

#include "app/MirnApp.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/Updater.h"
#include "ui/kit/AppTab.h"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenuBar>
#include <QProcess>
#include <QStandardPaths>

#include <stdexcept>

namespace mirn {

// showSupportAddress is left unset; the main window fills it in with a notice panel.
MirnCommands::Services MirnCommands::Services::live(platform::Updater* updater)
{
    Services services;
    services.notifications = &platform::NotificationCenter::defaultCenter();
    services.updater = updater;
    services.clock = &platform::Clock::system();
    services.supportAddress = QString::fromLatin1(MirnApp::kSupportAddress);
    services.openUrl = [](const QUrl& url) {
        // A failure is only logged, so callers of openUrl do not learn of it.
        if (!QDesktopServices::openUrl(url))
            DiagnosticsExporter::logger().error("could not open %{private}s", url.toString());
    };
    services.canSendMail = [] {
        // The desktop's handler for mail links; xdg-open would otherwise fail without a word.
        QProcess query;
        query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                                 QStringLiteral("x-scheme-handler/mailto")});
        // Blocks for at most two seconds. A query that cannot start, times out, crashes or exits
        // with an error counts as no mail program, and the kill ends one still running before the
        // QProcess is destroyed.
        if (!query.waitForFinished(2000) || query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) {
            query.kill();
            return false;
        }
        // A zero exit code is not enough: empty output names no handler.
        return !query.readAllStandardOutput().trimmed().isEmpty();
    };
    services.chooseExportLocation = [](QWidget* window, const QString& suggestedName) -> std::optional<QString> {
        QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // With an empty folder the suggested name would be a relative path, resolved against the
        // working directory.
        if (folder.isEmpty())
            folder = QDir::homePath();
        const QString path = QFileDialog::getSaveFileName(window, QString::fromLatin1(DiagnosticsExporter::kSavePanelTitle),
                                                          QDir(folder).filePath(suggestedName),
                                                          QStringLiteral("Plain text (*.txt)"));
        // The dialog returns an empty string on cancel, which exportDiagnostics expects as no
        // value.
        if (path.isEmpty())
            return std::nullopt;
        return path;
    };
    services.logFolder = DiagnosticsExporter::logFolder();
    // Captures a copy of the folder, since the local services object is gone when the reader runs.
    // logFolder must therefore be set first.
    services.readLogEntries = [folder = services.logFolder](platform::Date now) {
        return DiagnosticsExporter::readEntries(now, platform::LogStore(folder));
    };
    services.timeZone = QTimeZone::systemTimeZone();
    return services;
}

MirnCommands::MirnCommands(Services services, QWidget* window)
    : QObject(window), services_(std::move(services)), window_(window)
{
    // The handlers below call these without testing them, so code that changes the set through
    // services() must keep them filled.
    if (!services_.notifications || !services_.clock || !services_.openUrl || !services_.chooseExportLocation
        || !services_.readLogEntries)
        throw std::invalid_argument("MirnCommands needs every service its commands use");

    checkForUpdates_ = new QAction(QStringLiteral("Check for Updates..."), this);
    // On macOS Qt uses menu roles to move such items into the application menu; elsewhere they
    // stay where installMenus puts them.
    checkForUpdates_->setMenuRole(QAction::ApplicationSpecificRole);
    checkForUpdates_->setEnabled(services_.updater != nullptr);
    connect(checkForUpdates_, &QAction::triggered, this, [this] {
        if (services_.updater)
            services_.updater->checkForUpdates();
    });

    settings_ = new QAction(QStringLiteral("Settings..."), this);
    settings_->setMenuRole(QAction::PreferencesRole);
    // A platform may have no preferences binding, or already use Ctrl+comma, so it is appended
    // only when missing and is not listed twice.
    QList<QKeySequence> shortcuts = QKeySequence::keyBindings(QKeySequence::Preferences);
    const QKeySequence controlComma(Qt::CTRL | Qt::Key_Comma);
    if (!shortcuts.contains(controlComma))
        shortcuts.append(controlComma);
    settings_->setShortcuts(shortcuts);
    connect(settings_, &QAction::triggered, this,
            [this] { services_.notifications->post(QString::fromLatin1(kOpenSettingsNotification)); });

    contactSupport_ = new QAction(QStringLiteral("Contact Support"), this);
    connect(contactSupport_, &QAction::triggered, this, &MirnCommands::contactSupport);

    exportDiagnostics_ = new QAction(QStringLiteral("Export Diagnostics..."), this);
    connect(exportDiagnostics_, &QAction::triggered, this, &MirnCommands::exportDiagnostics);

    quit_ = new QAction(QStringLiteral("Quit Mirn"), this);
    quit_->setMenuRole(QAction::QuitRole);
    quit_->setShortcuts(QKeySequence::Quit);
    connect(quit_, &QAction::triggered, this, [] { QCoreApplication::quit(); });
}

// The menus only refer to the actions, which stay owned by this object.
void MirnCommands::installMenus(QMenuBar* menuBar)
{
    QMenu* application = menuBar->addMenu(QStringLiteral("Mirn"));
    application->addAction(checkForUpdates_);
    application->addSeparator();
    application->addAction(settings_);
    application->addSeparator();
    application->addAction(quit_);
    QMenu* help = menuBar->addMenu(QStringLiteral("Help"));
    help->addAction(contactSupport_);
    help->addAction(exportDiagnostics_);
}

void MirnCommands::contactSupport()
{
    const QUrl mail = DiagnosticsExporter::supportMailURL(services_.supportAddress);
    // Asked at each command, so a mail program set up while the window is open is noticed. The
    // live check can hold up the interface while it waits.
    const bool canMail = !services_.canSendMail || services_.canSendMail();
    if (mail.isValid() && canMail) {
        services_.openUrl(mail);
        return;
    }
    DiagnosticsExporter::logger().notice("contact support: no mail program; showing the address");
    if (services_.showSupportAddress)
        services_.showSupportAddress(services_.supportAddress);
}

void MirnCommands::exportDiagnostics()
{
    // One moment serves both the file name and the text: with the dialog open from 10:00 to 10:05,
    // both work from 10:00.
    const platform::Date now = services_.clock->now();
    const std::optional<QString> path =
        services_.chooseExportLocation(window_, DiagnosticsExporter::fileName(now, services_.timeZone));
    if (!path)
        return;
    // The log is read only now that the dialog has closed; the window still ends at the command.
    const QString text = DiagnosticsExporter::exportText(now, services_.readLogEntries, services_.timeZone,
                                                         services_.logFolder, services_.supportAddress);
    // Opens the containing folder, not the file: saving /home/me/log.txt opens /home/me. After a
    // failed write nothing is opened.
    if (DiagnosticsExporter::write(*path, text))
        services_.openUrl(QUrl::fromLocalFile(QFileInfo(*path).absolutePath()));
}

}  // namespace mirn
