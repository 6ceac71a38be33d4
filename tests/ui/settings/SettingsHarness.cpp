#include "SettingsHarness.h"

#include "app/AppearanceMode.h"
#include "model/MirnSchemaV7.h"
#include "ui/kit/AppTab.h"
#include "ui/shell/ContentView.h"
#include "ui/shell/MirnTabBar.h"
#include "ui/shell/RailLayout.h"
#include "ui/shell/RootContentView.h"
#include "ui/shell/TabScreens.h"

#include <QApplication>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include "ui/kit/GridPointerEvents.h"

namespace mirn::test {

namespace {

CentralStateHarness::Options settingsOptions()
{
    CentralStateHarness::Options options;
    options.defaultsSuite = QStringLiteral("settings-tests");
    return options;
}

}  // namespace

SettingsHarness::SettingsHarness() : CentralStateHarness(kSettingsZone, dateIn(kSettingsZone, 2025, 3, 5, 10), settingsOptions())
{
    platform::ModelConfiguration configuration;
    configuration.isStoredInMemoryOnly = true;
    container = platform::ModelContainer::open(MirnSchemaV7::schema(), configuration);

    PreferenceServices services;
    services.energyProfile = &profile;
    services.setWeekendSchedulingEnabled = [this](bool enabled) { state->setWeekendSchedulingEnabled(enabled); };
    services.updatePlanningReminder = [](const UserPreferences& value) { NotificationScheduler::shared().updateBlueprintReminder(value); };
    services.setFocusSignalAutomation = [](bool) {};
    preferences = std::make_unique<MirnPreferencesManager>(defaults, clock, [] { return calendarOf(kSettingsZone); }, services,
                                                           notifications);
    UserPreferences value = preferences->preferences();
    value.hasCompletedOnboarding = true;
    preferences->update(value);
}

SettingsHarness::~SettingsHarness()
{
    window.reset();
    setApplicationAppearance(AppearanceMode::system);
}

ShellContext SettingsHarness::context()
{
    ShellContext context{*state, *preferences, *calendarManager, panels, defaults, notifications, clock, &container->mainContext()};
    context.makeScreen = [context](AppTab tab, QWidget* parent) { return makeTabScreen(context, tab, parent); };
    return context;
}

SettingsView* SettingsHarness::openSettings()
{
    MirnCommands::Services commands;
    commands.notifications = &notifications;
    commands.clock = &clock;
    commands.supportAddress = QStringLiteral("support@example.org");
    commands.openUrl = [this](const QUrl& url) { opened.push_back(url); };
    commands.chooseExportLocation = [](QWidget*, const QString&) { return std::optional<QString>(); };
    commands.readLogEntries = [](platform::Date) { return std::vector<DiagnosticsExporter::LogEntry>(); };
    commands.timeZone = QTimeZone(QByteArray(kSettingsZone));
    window = std::make_unique<MainWindow>(context(), nullptr, std::move(commands));
    window->show();
    window->resize(MainWindow::kMinimumContentWidth, MainWindow::kMinimumContentHeight);
    state->setHasCompletedFirstLoad(true);
    clock.advance(0.9);
    ContentView* content = window->rootContent()->contentView();
    const RailLayout layout(content->rail()->height());
    content->rail()->clickAt(layout.item(AppTab::settings).center());
    settings = qobject_cast<SettingsView*>(content->screen());
    if (settings) {
        // Links and folders go to the test, never to the desktop.
        settings->services().openUrl = [this](const QUrl& url) { opened.push_back(url); };
        settings->services().revealFile = [this](const QString& path) { opened.push_back(QUrl::fromLocalFile(path)); };
    }
    return settings;
}

void SettingsHarness::settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QWidget* SettingsHarness::openPane(SettingsPane pane)
{
    SettingsExpandableRow* row = settings->paneRow(pane);
    mirn::test::clickAt(row->header(), QPoint(row->header()->width() / 2, row->header()->height() / 2));
    settle();
    // The opened pane at the top of the page, as a person scrolls to read it.
    settings->scrollArea()->verticalScrollBar()->setValue(row->mapTo(settings->scrollArea()->widget(), QPoint(0, 0)).y() - 12);
    return row->page();
}

void SettingsHarness::regenerate()
{
    const auto wait = [](const bool& done) {
        QElapsedTimer waited;
        waited.start();
        while (!done && waited.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    calendarManager->setIsRemindersAuthorized(true);
    // Past the pause that folds a request into the run just ended.
    clock.advance(2.0);
    bool fetched = false;
    state->fetchUnifiedTasks([&fetched] { fetched = true; });
    wait(fetched);
    bool done = false;
    state->forceRegenerateSchedule([&done] { done = true; });
    wait(done);
}

void SettingsHarness::screenshots(const QString& name)
{
    const QString folder = qEnvironmentVariable("MIRN_SCREENSHOTS");
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return;
    QWidget* content = window->rootContent();
    for (AppearanceMode mode : {AppearanceMode::light, AppearanceMode::dark}) {
        setApplicationAppearance(mode);
        QCoreApplication::processEvents();
        content->grab().save(QStringLiteral("%1/Settings-%2-%3.png").arg(folder, name, toRaw(mode)));
    }
    setApplicationAppearance(AppearanceMode::system);
}

platform::StoreCalendar SettingsHarness::addTaskList(const QString& title)
{
    platform::StoreCalendar list;
    list.title = title;
    list.allowsEvents = false;
    list.allowsReminders = true;
    store->saveCalendar(list);
    return list;
}

void SettingsHarness::addTask(const platform::StoreCalendar& list, const QString& title)
{
    platform::Reminder reminder;
    reminder.calendar = list;
    reminder.title = title;
    store->saveReminder(reminder);
}

}  // namespace mirn::test
