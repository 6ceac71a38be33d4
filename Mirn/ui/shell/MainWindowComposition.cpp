#include "ui/shell/MainWindowComposition.h"

#include "app/StoreDamageNotices.h"
#include "model/MirnPreferencesManager.h"
#include "platform/DefaultsStore.h"
#include "state/MirnArch.h"
#include "state/ReminderListColouring.h"
#include "ui/kit/CalendarFolderAccess.h"
#include "ui/kit/Tokens.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/MirnScene.h"
#include "ui/shell/TabScreens.h"
#include "ui/tasks/TasksListVisibility.h"

#include <QPointer>

namespace mirn {

namespace {

// The person hears once that changes are held only in memory, and again when they are on disk.
void tellUnsavedPreferences(MirnArch& arch, platform::DefaultsStore& defaults, QObject* owner)
{
    const auto tellNotSaved = [&arch, &defaults](const QString& reason) {
        arch.showUnsavedChangesToast(QString::fromLatin1(MirnArch::kPreferencesHeldInMemoryMessage)
                                         .arg(reason, MainWindow::whenPreferencesCanBeSaved(defaults.lastWriteRefusal())));
    };
    QObject::connect(&defaults, &platform::DefaultsStore::writeFailed, owner, tellNotSaved);
    QObject::connect(&defaults, &platform::DefaultsStore::writesCaughtUp, owner, [&arch] {
        arch.showWriteFailureToast(QString::fromLatin1(MirnArch::kPreferencesSavedAgainMessage), true);
    });
    // Changes that failed before the window was made.
    if (defaults.hasUnsavedChanges())
        tellNotSaved(defaults.lastWriteError());
}

// Preferences are one keeper of unsaved changes the close asks about: nothing beside them keeps what
// their file refuses, so a quit loses it.
void askForUnsavedPreferences(MirnArch& arch, platform::DefaultsStore& defaults, const MainWindow& window)
{
    arch.addUnsavedChangesSource([&defaults, alive = QPointer<const MainWindow>(&window)] {
        if (!alive || defaults.keepForExit())
            return UnsavedChanges{};
        return UnsavedChanges{UnsavedChanges::Keeping::lost, defaults.lastWriteError(),
                              MainWindow::whenPreferencesCanBeSaved(defaults.lastWriteRefusal())};
    });
}

}  // namespace

std::unique_ptr<MainWindow> MainWindowComposition::compose(ShellContext context, StartUpWork* startUp,
                                                           MirnCommands::Services commands)
{
    MirnArch& arch = context.arch;
    // The folder the person chose last time, before anything reads the tasks.
    CalendarFolderAccess::applyRememberedFolder(context.calendarManager.store(), context.defaults);
    // A list switched on or off in another program is kept as the person's list choice.
    arch.storeChangeSeams.setListState = [prefs = &context.preferences](ReminderListState state, const QString& listID) {
        prefs->setListState(state, listID);
    };
    // Letters the central state writes land where the drawer reads them.
    if (context.letterbox)
        arch.letterbox = context.letterbox;
    colourLists();
    context.cornerCardActions = MirnScene::cornerCardActions(arch);
    context.makeScreen = [context](AppTab tab, QWidget* parent) { return makeTabScreen(context, tab, parent); };
    auto window = std::make_unique<MainWindow>(context, startUp, std::move(commands));
    tellUnsavedPreferences(arch, context.defaults, window.get());
    askForUnsavedPreferences(arch, context.defaults, *window);
    MirnScene::showStoreDamageNotices(arch, StoreDamageNotices::shared(), window.get());
    return window;
}

void MainWindowComposition::colourLists()
{
    ReminderListColouring::set(
        [](const std::vector<platform::StoreCalendar>& lists, const std::map<QString, QString>& overrides, bool dark) {
            std::map<QString, QColor> colours;
            for (const auto& [id, tone] : TasksListVisibility::listTones(lists, overrides))
                colours.emplace(id, tone.resolve(dark));
            return colours;
        },
        [] { return isDark(nullptr); });
}

void MainWindowComposition::release(MirnArch& arch)
{
    arch.storeChangeSeams.setListState = nullptr;
    arch.letterbox = nullptr;
    ReminderListColouring::set(nullptr, nullptr);
}

}  // namespace mirn
