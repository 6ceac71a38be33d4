/*
 * Builds a real main window over a test's central state, then drives it with synthetic clicks,
 * manual clock steps and explicit turns of the event loop. The constructor fixes the order:
 * defaults and preferences first, then the object store, then the window, which is composed from
 * references to all of them; the destructor takes them down by hand in reverse. Clicks and clock
 * steps end in settle(), so a test can look at the result straight away, while work done on other
 * threads needs settleUntil().
 */
#include "support/MainWindowHarness.h"

#include "app/AppearanceMode.h"
#include "letters/NotificationScheduler.h"
#include "model/MirnSchemaV7.h"
#include "support/TestSupport.h"
#include "ui/kit/Motion.h"
#include "ui/shell/ContentView.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/MainWindowComposition.h"
#include "ui/shell/MirnTabBar.h"
#include "ui/shell/RailLayout.h"
#include "ui/shell/RootContentView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QMouseEvent>

#include <stdexcept>

namespace mirn::test {

namespace {

// A free function, as is startOf, because both run while the base class is being constructed,
// before any member of the harness exists.
CentralStateHarness::Options harnessOptions(const MainWindowHarness::Setup& setup)
{
    CentralStateHarness::Options options;
    options.defaultsSuite = QStringLiteral("main-window-tests");
    options.remindersStatus = setup.remindersStatus;
    options.recordBreadcrumbs = true;
    options.compositionWorker = setup.compositionWorker;
    options.storeRoot = setup.calendarsFolder;
    options.defaultsFile = setup.defaultsFile;
    return options;
}

platform::Date startOf(const MainWindowHarness::Setup& setup)
{
    return setup.now ? *setup.now : dateIn(setup.zone, 2025, 3, 5, 10);
}

}  // namespace

MainWindowHarness::MainWindowHarness() : MainWindowHarness(Setup{}) {}

// The base comes first, so its folder and clock are ready when the letterbox is built from them.
MainWindowHarness::MainWindowHarness(const Setup& setup)
    : CentralStateHarness(setup.zone, startOf(setup), harnessOptions(setup)),
      letterbox(folder.path() + QStringLiteral("/letterbox.json"), clock)
{
    MirnMotion::setAnimationsEnabled(false);
    QDir(folder.path()).mkpath(QStringLiteral("calendars"));
    // Written before the preferences manager below is replaced and before the window is composed,
    // so both find these values in place.
    for (auto kept = setup.storedDefaults.cbegin(); kept != setup.storedDefaults.cend(); ++kept)
        defaults.set(kept.key(), kept.value());
    // Replaces the manager the base made. This has to come before the shell context is filled,
    // since the context refers to the manager object itself.
    if (setup.preferencesReachTheApp) {
        PreferenceServices services;
        services.energyProfile = &profile;
        services.setWeekendSchedulingEnabled = [this](bool enabled) { state->setWeekendSchedulingEnabled(enabled); };
        services.updatePlanningReminder = [](const UserPreferences& value) {
            NotificationScheduler::shared().updateBlueprintReminder(value);
        };
        services.setFocusSignalAutomation = [](bool) {};
        preferences = std::make_unique<MirnPreferencesManager>(defaults, clock, [this] { return calendar(); }, services, notifications);
    }
    // The whole value is read, changed in one field and written back, so the other preferences
    // keep what they held.
    UserPreferences value = preferences->preferences();
    value.hasCompletedOnboarding = setup.onboardingComplete;
    preferences->update(value);

    platform::ModelConfiguration configuration{setup.modelFile};
    configuration.isStoredInMemoryOnly = setup.modelFile.isEmpty();
    container = platform::ModelContainer::open(MirnSchemaV7::schema(), configuration);

    // The context refers to the harness's own objects, so they must outlive the window.
    ShellContext context{*state, *preferences, *calendarManager, panels, defaults, notifications, clock, &container->mainContext()};
    context.letterbox = &letterbox;
    window_ = MainWindowComposition::compose(context, nullptr, commandServices());
}

// Panels are dismissed while their window still exists, and settle() then runs the deletions this
// leaves pending. The state is reset by hand because members of this class are destroyed before
// those of the base: left alone, the container would go first.
MainWindowHarness::~MainWindowHarness()
{
    panels.dismissAll();
    window_.reset();
    MainWindowComposition::release(*state);
    settle();
    // The central state goes before the object store it reads.
    state.reset();
    // The switch is global, so it is turned on again for whatever runs next in the process.
    MirnMotion::setAnimationsEnabled(true);
}

ContentView& MainWindowHarness::content() const
{
    return *window_->rootContent()->contentView();
}

void MainWindowHarness::show()
{
    window_->show();
    settle();
}

void MainWindowHarness::step(double seconds)
{
    clock.advance(seconds);
    settle();
}

void MainWindowHarness::settle()
{
    // processEvents() leaves deferred deletions queued when no event loop is running, so they are
    // sent explicitly. Handling one event may post another or delete a widget later; the repeats
    // pick up such follow-ups, but only three rounds deep.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Measures real time, not the harness clock, which stands still here. The condition is tested
// before any event is run, so one that already holds returns at once.
bool MainWindowHarness::settleUntil(const std::function<bool()>& done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > 5000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Keeps the loop from spinning while it waits and leaves worker threads time to finish.
        QThread::msleep(2);
    }
    return true;
}

platform::StoreCalendar MainWindowHarness::addList(const QString& title, platform::CalendarColor color)
{
    platform::StoreCalendar list;
    list.title = title;
    list.color = color;
    list.allowsEvents = false;
    list.allowsReminders = true;
    store->saveCalendar(list);
    // Makes the calendar manager take up the list just saved.
    calendarManager->refreshAuthorization();
    return list;
}

QString MainWindowHarness::addTask(const platform::StoreCalendar& list, const QString& title, std::optional<platform::Date> due,
                                   bool timed)
{
    platform::Reminder reminder;
    reminder.calendar = list;
    reminder.title = title;
    if (due) {
        // With a due date of 5 March 10:00, a timed task keeps 10:00; an untimed one loses hour
        // and minute and is due on 5 March as a day. Without a due date the components stay unset.
        platform::DueDateComponents components = platform::DueDateComponents::minuteOf(*due, calendar());
        if (!timed) {
            components.components.hour.reset();
            components.components.minute.reset();
        }
        reminder.dueDateComponents = components;
    }
    store->saveReminder(reminder);
    return reminder.calendarItemIdentifier;
}

void MainWindowHarness::clickTab(const QString& name)
{
    // An unknown name throws, so a misspelt tab stops the test instead of clicking nothing.
    const std::optional<AppTab> tab = fromRaw<AppTab>(name);
    if (!tab)
        throw std::invalid_argument("no tab is called " + name.toStdString());
    clickTab(*tab);
}

void MainWindowHarness::clickTab(AppTab tab)
{
    // The item's position is computed from the current height of whichever rail is chosen.
    MirnTabBar* rail = content().overlayRail() ? content().overlayRail() : content().rail();
    const RailLayout layout(rail->height());
    // The settings item is the gear.
    const QPoint point = layout.item(tab).center().toPoint();
    QMouseEvent press(QEvent::MouseButtonPress, point, rail->mapToGlobal(point), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(rail, &press);
    // On release the left button is what changed, but no button is held any more, hence NoButton
    // for the state.
    QMouseEvent release(QEvent::MouseButtonRelease, point, rail->mapToGlobal(point), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(rail, &release);
    settle();
}

// The events go straight to the widget, without hit testing, so it receives them even when
// something covers it. If the click deletes the widget, settle() carries that out, and the
// reference is dead afterwards.
void MainWindowHarness::click(QWidget& widget)
{
    const QPoint point = widget.rect().center();
    QMouseEvent press(QEvent::MouseButtonPress, point, widget.mapToGlobal(point), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, point, widget.mapToGlobal(point), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &release);
    settle();
}

// The main window comes first, shown or not, so a search prefers it; other top-level widgets count
// only while visible.
std::vector<QWidget*> MainWindowHarness::roots() const
{
    // Panels live inside the window; top-level sheets and dialogs it opens are looked at too.
    std::vector<QWidget*> result{window_.get()};
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top != window_.get() && top->isVisible())
            result.push_back(top);
    }
    return result;
}

void MainWindowHarness::screenshot(const QString& name)
{
    const QString target = qEnvironmentVariable("MIRN_SCREENSHOTS");
    if (target.isEmpty() || !QDir().mkpath(target))
        return;
    for (AppearanceMode mode : {AppearanceMode::light, AppearanceMode::dark}) {
        setApplicationAppearance(mode);
        settle();
        // The three texts are filled in together, so a percent sign and digit inside the name are
        // not taken for a placeholder.
        window_->grab().save(QStringLiteral("%1/%2-%3.png").arg(target, name, toRaw(mode)));
    }
    // The appearance belongs to the whole application, so it goes back to following the system.
    setApplicationAppearance(AppearanceMode::system);
    settle();
}

// Keeps the commands away from the desktop: links are only recorded, mail is reported unavailable,
// and the export dialog answers with no location, as if cancelled.
MirnCommands::Services MainWindowHarness::commandServices()
{
    MirnCommands::Services services;
    services.notifications = &notifications;
    services.clock = &clock;
    services.supportAddress = QStringLiteral("support@example.org");
    services.openUrl = [this](const QUrl& url) { opened_.push_back(url); };
    services.canSendMail = [] { return false; };
    services.chooseExportLocation = [](QWidget*, const QString&) { return std::optional<QString>(); };
    services.readLogEntries = [](platform::Date) { return std::vector<DiagnosticsExporter::LogEntry>(); };
    services.logFolder = folder.path() + QStringLiteral("/Logs");
    services.timeZone = QTimeZone(QByteArray(zone));
    return services;
}

}  // namespace mirn::test
