/*
 * Drives the main window and its menu commands without a network, a file dialog or a browser. The
 * fixture hands the commands a set of services whose functions record what they are asked to do,
 * and whose answers a test sets through the fixture's fields. Some tests compose a full window
 * over the harness state; the command tests use a bare one with no content. Triggering a menu
 * action then leads through the commands to those recorded calls, which the tests check together
 * with any file written.
 */
#include "ShellHarness.h"

#include "app/LaunchSequence.h"
#include "platform/Updater.h"
#include "ui/kit/AppTab.h"
#include "ui/kit/Motion.h"
#include "ui/onboarding/OnboardingView.h"
#include "ui/shell/ContentView.h"
#include "ui/shell/LaunchGate.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/MirnScene.h"
#include "ui/shell/RootContentView.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QMenuBar>
#include <QTemporaryDir>

#include <stdexcept>

namespace mirn {
namespace {

using Entry = DiagnosticsExporter::LogEntry;

class MainWindowTest : public ::testing::Test {
protected:
    MainWindowTest() { MirnMotion::setAnimationsEnabled(false); }
    ~MainWindowTest() override { MirnMotion::setAnimationsEnabled(true); }

    // The functions keep a pointer to the fixture and read its fields when called, so a test can
    // change an answer after its window has been built.
    MirnCommands::Services commandServices()
    {
        MirnCommands::Services s;
        s.notifications = &harness.notifications;
        s.clock = &harness.clock;
        s.supportAddress = QStringLiteral("support@example.org");
        s.openUrl = [this](const QUrl& url) { opened.push_back(url); };
        s.chooseExportLocation = [this](QWidget*, const QString& suggested) {
            suggestedNames.push_back(suggested);
            // An empty path plays the part of a cancelled dialog.
            return chosenPath;
        };
        s.readLogEntries = [this](platform::Date now) {
            // Counted before the throw, so a failed read is counted as well.
            ++reads;
            if (logUnreadable)
                throw std::runtime_error("permission denied");
            // The one entry lies a minute before the time passed in, so its stamp in the export
            // can be worked out from the clock.
            return std::vector<Entry>{{now - 60, 3, QStringLiteral("Scheduling"), QStringLiteral("regenerate: passes=1")}};
        };
        s.logFolder = QStringLiteral("/home/someone/.local/share/Mirn/Logs");
        // A fixed zone keeps file names and stamps the same on every machine.
        s.timeZone = QTimeZone(QByteArray(test::kShellZone));
        return s;
    }

    test::ShellHarness harness;
    std::vector<QUrl> opened;
    std::vector<QString> suggestedNames;
    std::optional<QString> chosenPath;
    bool logUnreadable = false;
    int reads = 0;
};

TEST_F(MainWindowTest, OpensAtItsDefaultSizeAndRendersHeadless)
{
    // Set before the window is composed, so that it starts with the main content and not with
    // onboarding.
    harness.setOnboardingComplete(true);
    const auto composed = harness.composeWindow(commandServices());
    MainWindow& window = *composed;
    window.show();
    ASSERT_NE(window.rootContent(), nullptr);
    EXPECT_EQ(window.centralWidget()->size(), QSize(MainWindow::kDefaultWidth, MainWindow::kDefaultHeight));
    EXPECT_EQ(window.centralWidget()->minimumSize(), QSize(900, 600));
    EXPECT_EQ(window.rootContent()->size(), window.centralWidget()->size());

    // The splash, then the main content once the first load is in and 0.9 s have passed.
    test::saveScreenshots(window, QStringLiteral("MainWindow-launch"));
    harness.state->setHasCompletedFirstLoad(true);
    // The splash goes when the load is in and its minimum time is over. The clock is manual, so
    // that time passes at once.
    harness.clock.advance(0.9);
    EXPECT_FALSE(window.rootContent()->launchGate()->showsSplash());
    EXPECT_FALSE(window.grab().toImage().isNull());
    test::saveScreenshots(window, QStringLiteral("MainWindow-now"));

    // The state changes under a window that is already open, and the screenshot below is taken
    // from that same window.
    harness.setOnboardingComplete(false);
    test::saveScreenshots(window, QStringLiteral("MainWindow-onboarding"));
}

TEST_F(MainWindowTest, SettingsCommandPostsOnceAndOpensTheSettingsTab)
{
    harness.setOnboardingComplete(true);
    const auto composed = harness.composeWindow(commandServices());
    MainWindow& window = *composed;
    int posted = 0;
    // The observer sits on the notification centre that the commands were given, so it counts what
    // the action really posts.
    harness.notifications.addObserver(QString::fromLatin1(kOpenSettingsNotification), nullptr,
                                      [&posted](const platform::Notification&) { ++posted; });
    QAction* settings = window.commands().settingsAction();
    EXPECT_EQ(settings->text(), QStringLiteral("Settings..."));
    EXPECT_TRUE(settings->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Comma)));
    settings->trigger();
    EXPECT_EQ(posted, 1);
    // The same trigger has also reached the content view, which answers by changing its tab.
    EXPECT_EQ(window.rootContent()->contentView()->selectedTab(), AppTab::settings);

    // The menus hold the four commands where a person looks for them.
    QStringList titles;
    for (QAction* menu : window.menuBar()->actions()) {
        for (QAction* item : menu->menu()->actions()) {
            // Separators have no title and are left out; the rest is gathered in menu order, so
            // the comparison fixes the order too.
            if (!item->isSeparator())
                titles << menu->text() + QStringLiteral(" > ") + item->text();
        }
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Mirn > Check for Updates..."), QStringLiteral("Mirn > Settings..."),
                                   QStringLiteral("Mirn > Quit Mirn"), QStringLiteral("Help > Contact Support"),
                                   QStringLiteral("Help > Export Diagnostics...")}));
}

TEST_F(MainWindowTest, CheckForUpdatesAsksTheUpdaterAsThePersonsOwnCheck)
{
    // A feed address that is not a web address fails at once, without the network.
    class Delegate final : public platform::UpdaterDelegate {
    public:
        QString feedAddress() const override { return QStringLiteral("not a feed"); }
        std::vector<QMap<QString, QString>> feedParameters(bool) override { return {}; }
    } delegate;
    platform::Updater updater(delegate, harness.defaults, harness.clock, {}, false);
    std::vector<bool> userInitiated;
    QObject::connect(&updater, &platform::Updater::checkFinished,
                     [&userInitiated](const platform::UpdateCheckResult& result) { userInitiated.push_back(result.userInitiated); });

    MirnCommands::Services services = commandServices();
    // No updater has been set in the services yet, so this window's action must be disabled.
    EXPECT_FALSE(MainWindow(std::nullopt, nullptr, services).commands().checkForUpdatesAction()->isEnabled());
    services.updater = &updater;
    // A second window is built because the first was made before the updater was set.
    MainWindow window(std::nullopt, nullptr, services);
    ASSERT_TRUE(window.commands().checkForUpdatesAction()->isEnabled());
    window.commands().checkForUpdatesAction()->trigger();
    // No event loop runs between the trigger and this check, so the failed check has to report its
    // result within the call. One entry, true, means one check and that it was marked as the
    // person's own.
    EXPECT_EQ(userInitiated, std::vector<bool>{true});
}

TEST_F(MainWindowTest, ContactSupportOpensAMailToTheSupportAddress)
{
    // A window without a state has no content to show, but its menu commands work all the same.
    MainWindow window(std::nullopt, nullptr, commandServices());
    window.commands().contactSupportAction()->trigger();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toString(), QStringLiteral("mailto:support@example.org"));
}

TEST_F(MainWindowTest, ExportDiagnosticsWritesWhereThePersonChoseAndOnlyThen)
{
    QTemporaryDir folder;
    MainWindow window(std::nullopt, nullptr, commandServices());
    // Set after the window was built: the export takes its time from the clock when it is
    // triggered.
    harness.clock.setNow(test::dateIn(test::kShellZone, 2026, 3, 5, 9, 7, 30));

    window.commands().exportDiagnosticsAction()->trigger();  // cancelled
    // 09:07:30 becomes 0907 in the name: the seconds are dropped and there is no colon.
    EXPECT_EQ(suggestedNames, std::vector<QString>{QStringLiteral("Mirn Diagnostics 2026-03-05 0907.txt")});
    // The place is asked for first and the log read afterwards, so cancelling costs no read and
    // opens nothing.
    EXPECT_EQ(reads, 0);
    EXPECT_TRUE(opened.empty());

    chosenPath = folder.filePath(QStringLiteral("diagnostics.txt"));
    window.commands().exportDiagnosticsAction()->trigger();
    const auto contents = [this] {
        QFile file(*chosenPath);
        // A file that cannot be opened gives an empty string, so the comparison fails with a
        // readable message.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    // The whole file is compared, line breaks included. The entry is stamped 09:06:30, a minute
    // before the clock's 09:07:30, and its level 3 is written as notice.
    EXPECT_EQ(contents(),
              QStringLiteral("Mirn Diagnostics Export\nGenerated: 2026-03-05 09:07:30\n"
                             "Window: last 24 hours, subsystem co.quorix.Mirn\n"
                             "Privacy: task titles and notes are logged as private and are redacted before export. "
                             "No task content is included in this file.\n"
                             "2026-03-05 09:06:30 [notice] Scheduling: regenerate: passes=1"));
    ASSERT_EQ(opened.size(), 1u);
    // The folder that holds the file is opened, not the file itself.
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(folder.path()));

    // A log that cannot be read still gives a file: the header and how to collect the log by hand.
    logUnreadable = true;
    // The path is unchanged, so this export replaces the earlier file, and the text read back is
    // the new one.
    window.commands().exportDiagnosticsAction()->trigger();
    const QString fallback = contents();
    EXPECT_TRUE(fallback.startsWith(QStringLiteral("Mirn Diagnostics Export\n")));
    // The command starts from the same 24 hour window: a day before 2026-03-05 09:07:30 is
    // 2026-03-04 09:07:30.
    EXPECT_TRUE(fallback.contains(QStringLiteral("find '/home/someone/.local/share/Mirn/Logs' -name 'mirn-*.jsonl' "
                                                 "-newermt \"2026-03-04 09:07:30\" -exec cat {} +")))
        << fallback.toStdString();
    EXPECT_TRUE(fallback.endsWith(QStringLiteral("Then send the output to support@example.org.")));
}

TEST(MirnSceneTest, UnderATestHostTheWindowHoldsNothingOfTheProgram)
{
    LaunchedApp launched;
    // The flag has to be set before the scene is built, as the scene decides from it what its
    // window will hold.
    launched.isRunningTests = true;
    MirnScene scene(launched);
    EXPECT_EQ(scene.mainWindow().rootContent(), nullptr);
    // The window still gets a central widget, one pixel in size, so callers do not meet a null
    // pointer there; the root content is what they must expect to be null.
    EXPECT_EQ(scene.mainWindow().centralWidget()->size(), QSize(1, 1));
    EXPECT_TRUE(scene.mainWindow().findChildren<OnboardingView*>().isEmpty());
}

}  // namespace
}  // namespace mirn
