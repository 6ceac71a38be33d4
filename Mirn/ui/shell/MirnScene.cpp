/*
 * Creates the objects the main window depends on, gathers them with the shared instances into a
 * context, and has the composition build the window from it. Preferences, window watcher and
 * start-up work come first because the context and the window refer to them. A test run stops at
 * an empty window and leaves preferences_ null, which the destructor uses to tell whether there is
 * anything to release.
 */
#include "ui/shell/MirnScene.h"

#include "app/LaunchSequence.h"
#include "app/StoreDamageNotices.h"
#include "calendar/CalendarManager.h"
#include "letters/LetterboxStore.h"
#include "letters/NotificationScheduler.h"
#include "model/MirnDefaults.h"
#include "model/MirnFlux.h"
#include "model/MirnPreferencesManager.h"
#include "platform/Clock.h"
#include "platform/ModelContainer.h"
#include "platform/NotificationCenter.h"
#include "platform/Updater.h"
#include "platform/Workspace.h"
#include "practices/HabitStore.h"
#include "rhythm/EnergyProfileManager.h"
#include "rhythm/FocusSignalManager.h"
#include "state/FocusSignalAutomation.h"
#include "state/MirnArch.h"
#include "ui/kit/PanelPresenter.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/MainWindowComposition.h"
#include "ui/shell/StartUpWork.h"
#include "ui/shell/UpdateResultDialog.h"

#include <QApplication>

namespace mirn {

MirnScene::MirnScene(LaunchedApp& launched, QObject* parent) : QObject(parent)
{
    MirnCommands::Services commands = MirnCommands::Services::live(launched.updaterController.get());
    if (launched.updaterController) {
        // A check the person asked for always answers; a background one only tells of an update.
        connect(launched.updaterController.get(), &platform::Updater::checkFinished, this,
                [this](const platform::UpdateCheckResult& result) {
                    // Looked up when the result arrives, because window_ is not yet made when this
                    // connection is. The main window stands in when no window of the program is
                    // active.
                    QWidget* parent = QApplication::activeWindow();
                    UpdateResultDialog::showFor(result, parent ? parent : window_.get());
                });
    }

    if (launched.isRunningTests) {
        window_ = std::make_unique<MainWindow>(std::nullopt, nullptr, std::move(commands));
        return;
    }

    platform::DefaultsStore& defaults = MirnDefaults::store();
    // The functions set here capture nothing and look up the shared objects at each call, so they
    // do not depend on this scene's lifetime.
    PreferenceServices services;
    services.energyProfile = &EnergyProfileManager::shared();
    services.setWeekendSchedulingEnabled = [](bool enabled) { MirnArch::shared().setWeekendSchedulingEnabled(enabled); };
    services.updatePlanningReminder = [](const UserPreferences& preferences) {
        NotificationScheduler::shared().updateBlueprintReminder(preferences);
    };
    services.setFocusSignalAutomation = [](bool enabled) { FocusSignalManager::shared().setAutomationEnabled(enabled); };
    preferences_ = std::make_unique<MirnPreferencesManager>(defaults, platform::Clock::system(), &platform::Calendar::current,
                                                            std::move(services));
    windowWatcher_ = std::make_unique<MirnFlux>(platform::Workspace::shared());
    new FocusSignalAutomation(MirnArch::shared(), FocusSignalManager::shared(), platform::NotificationCenter::defaultCenter(), this);

    PanelPresenter& panels = PanelPresenter::shared();
    platform::ModelContext* modelContext =
        launched.sharedModelContainer ? &launched.sharedModelContainer->mainContext() : nullptr;
    // Members are destroyed in reverse order of declaration, so the window goes first, then this
    // work, then the watcher and preferences they were given.
    startUp_ = std::make_unique<StartUpWork>(StartUpWork::live(defaults, *windowWatcher_, panels, modelContext));

    ShellContext context{MirnArch::shared(), *preferences_, CalendarManager::shared(), panels, defaults,
                         platform::NotificationCenter::defaultCenter(), platform::Clock::system(), modelContext};
    // Must be set before compose, which takes the context by value and connects the central state
    // to the letterbox only when there is one.
    context.letterbox = &LetterboxStore::shared();
    // The practices database opens (and is backed up) at launch, not when a screen first reads it.
    MirnArch::shared().setHabitStore(&HabitStore::shared());
    window_ = MainWindowComposition::compose(context, startUp_.get(), std::move(commands));
}

MirnScene::~MirnScene()
{
    // Runs while the members still exist: the list-state seam holds a pointer to preferences_ and
    // must be gone before they are.
    if (preferences_)
        MainWindowComposition::release(MirnArch::shared());
}

void MirnScene::showMainWindow()
{
    window_->bringForward();
}

void MirnScene::showStoreDamageNotices(MirnArch& arch, StoreDamageNotices& notices, QObject* owner)
{
    // Everything taken at once is joined into one toast, so two notices appear together with a
    // space between. An empty take shows nothing.
    auto show = [&arch, &notices] {
        const QStringList found = notices.take();
        if (!found.isEmpty())
            arch.showWriteFailureToast(found.join(QLatin1Char(' ')), true);
    };
    // Connected first, then called once by hand for damage reported before this point. The
    // connection ends with the owner.
    QObject::connect(&notices, &StoreDamageNotices::reported, owner, show);
    show();
}

ShellContext::CornerCardActions MirnScene::cornerCardActions(MirnArch& arch)
{
    // Each action holds a reference to arch, which must outlive every copy of the context carrying
    // them.
    ShellContext::CornerCardActions actions;
    actions.undoLastMove = [&arch] { arch.undoLastMove(); };
    actions.putBackDueTodayTask = [&arch] { arch.putBackDueTodayTask(); };
    actions.acceptDueTodayDragOffer = [&arch] { arch.acceptDueTodayDragOffer(); };
    actions.acceptCompletionPullOffer = [&arch] { arch.acceptCompletionPullOffer(); };
    return actions;
}

}  // namespace mirn
