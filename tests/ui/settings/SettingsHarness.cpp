#include "SettingsHarness.h"

#include "app/AppearanceMode.h"
#include "ui/kit/AppTab.h"
#include "ui/shell/ContentView.h"

#include "ui/kit/GridPointerEvents.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>

namespace mirn::test {

namespace {

MainWindowHarness::Setup settingsSetup()
{
    MainWindowHarness::Setup setup;
    setup.zone = kSettingsZone;
    setup.preferencesReachTheApp = true;
    return setup;
}

}  // namespace

SettingsHarness::SettingsHarness() : MainWindowHarness(settingsSetup()) {}

SettingsHarness::~SettingsHarness()
{
    setApplicationAppearance(AppearanceMode::system);
}

SettingsView* SettingsHarness::openSettings()
{
    show();
    window().resize(MainWindow::kMinimumContentWidth, MainWindow::kMinimumContentHeight);
    step(0.9);  // the splash's least time on screen
    clickTab(AppTab::settings);
    settings = qobject_cast<SettingsView*>(content().screen());
    if (settings) {
        // Links and folders go to the test, never to the desktop.
        settings->services().openUrl = [this](const QUrl& url) { opened.push_back(url); };
        settings->services().revealFile = [this](const QString& path) { opened.push_back(QUrl::fromLocalFile(path)); };
    }
    return settings;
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
    screenshot(QStringLiteral("Settings-") + name);
}

}  // namespace mirn::test
