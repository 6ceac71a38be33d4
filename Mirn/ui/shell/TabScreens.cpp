/*
 * Builds the screen of one tab, a new widget on each call, and connects it to the shared objects
 * in the shell context. Optional parts are added only when the context has them, such as the
 * letterbox button. What a screen needs later, such as the current time, the calendar or the
 * window's commands, is passed as a function and looked up when called. The shared objects must
 * therefore outlive the screens.
 */
#include "ui/shell/TabScreens.h"

#include "platform/Clock.h"
#include "state/MirnArch.h"
#include "ui/kit/Masthead.h"
#include "ui/kit/BowlTone.h"
#include "ui/evening/EveningRitualPanel.h"
#include "ui/now/NowView.h"
#include "ui/schedule/ScheduleTab.h"
#include "ui/schedule/WeekGridView.h"
#include "ui/schedule/WeeklyGoalsPanel.h"
#include "ui/shell/HistoryView.h"
#include "ui/shell/LetterboxAffordance.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellContext.h"
#include "ui/settings/SettingsView.h"
#include "ui/study/RenaissanceView.h"
#include "ui/tasks/TasksQuickAddLine.h"
#include "ui/tasks/TasksView.h"
#include "ui/tour/TourController.h"

#include <QPushButton>

namespace mirn {

QWidget* makeTabScreen(const ShellContext& context, AppTab tab, QWidget* parent)
{
    switch (tab) {
    case AppTab::calendar: {
        auto* page = new ScheduleTab(context.arch, context.calendarManager, context.preferences, context.clock, parent);
        page->masthead()->addTrailing(WeeklyGoalsPanel::makeOpener(context.panels, context.arch, context.calendarManager, page));
        if (context.letterbox) {
            // The lambdas run long after this function has returned, so they capture the address
            // of the clock and of the central state rather than `context`, which may be gone by
            // then. Both members are references, so `&context.clock` is the address of the clock
            // itself, not of a field in the struct.
            platform::Clock* clock = &context.clock;
            MirnArch* arch = &context.arch;
            auto* letterbox = new LetterboxAffordance(*context.letterbox, context.panels, [clock] { return clock->now(); },
                                                      [arch] { return arch->calendar(); }, page);
            letterbox->setObjectName(QStringLiteral("letterboxButton"));
            page->masthead()->addTrailing(letterbox);
        }
        page->grid()->setPanelPresenter(context.panels);
        // The evening ritual's slip and panel over the week grid.
        auto* ritual = new EveningRitualPanel(context.arch, context.panels, context.clock, nullptr, page, &context.preferences);
        WeekGridView* grid = page->grid();
        MirnArch* arch = &context.arch;
        // The grid is the context object here, so the connection ends with it and the lambda never
        // uses a destroyed grid.
        QObject::connect(ritual, &EveningRitualPanel::releasedOnLockChanged, grid, [grid, arch](bool released) {
            // Tomorrow is worked out when the signal arrives, not when the page is built, so a
            // page left open past midnight seals the right day. A release taken back clears the
            // sealed day.
            grid->setSealingDay(released ? std::optional<platform::Date>(arch->startOfTomorrow()) : std::nullopt);
        });
        QObject::connect(ritual, &EveningRitualPanel::ritualPresentedChanged, page, &ScheduleTab::setRitualPresented);
        QObject::connect(ritual, &EveningRitualPanel::tomorrowSlipSpaceChanged, page, &ScheduleTab::setTomorrowSlipSize);
        return page;
    }
    case AppTab::tasks: {
        // The braces fill the view's services by position, so their order has to follow the
        // declaration in TasksView.
        auto* page = new TasksView({context.arch, context.calendarManager, context.preferences, context.panels, context.clock,
                                    context.notifications},
                                   parent);
        page->setQuickAddLine(new TasksQuickAddLine(
            {context.arch, context.calendarManager, context.preferences, context.defaults, context.clock}, page));
        MirnArch* arch = &context.arch;
        PanelPresenter* panels = &context.panels;
        platform::Clock* clock = &context.clock;
        // The history's actions are made anew at each call, and the panel is presented only then;
        // building the tab opens nothing.
        page->setHistoryPresenter([arch, panels, clock] {
            return HistoryView::present(*panels, *arch, HistoryView::actionsOf(*arch), [clock] { return clock->now(); },
                                        QStringLiteral("historyButton"));
        });
        return page;
    }
    case AppTab::renaissance: {
        MirnArch* arch = &context.arch;
        // The calendar goes in as a function that asks the central state at each call, so the view
        // need not keep one from the time it was built.
        return new RenaissanceView({context.arch, context.arch.habitStore(), context.panels, context.clock,
                                    [arch] { return arch->calendar(); }},
                                   parent);
    }
    case AppTab::settings: {
        // live() fills the whole set first; the three assignments below then replace the support
        // and tour actions, so they have to come before the set is moved into the view.
        SettingsServices services = SettingsServices::live(context.arch, context.preferences, context.calendarManager, context.panels,
                                                           context.defaults, context.clock, context.modelContext);
        // The About page's support rows run the window's Help commands.
        const auto commands = [parent]() -> MirnCommands* {
            auto* window = parent ? qobject_cast<MainWindow*>(parent->window()) : nullptr;
            return window ? &window->commands() : nullptr;
        };
        services.contactSupport = [commands] { if (MirnCommands* c = commands()) c->contactSupport(); };
        services.exportDiagnostics = [commands] { if (MirnCommands* c = commands()) c->exportDiagnostics(); };
        services.restartTour = [] {
            // Without a shared tour controller the request is dropped.
            if (TourController* tour = TourController::shared())
                tour->start();
        };
        return new SettingsView(std::move(services), parent);
    }
    case AppTab::now:
        // The empty braces leave one service at its default and hold its place, so that the panels
        // land on the one after it.
        return new NowView({context.arch, context.preferences, context.calendarManager, [] { BowlTone::shared().play(); }, {}, &context.panels},
                           parent);
        break;
    }
    // Each case above returns, so only a tab value that none of them names gets here.
    return nullptr;
}

}  // namespace mirn
