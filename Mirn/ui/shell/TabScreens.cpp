#include "ui/shell/TabScreens.h"

#include "ui/schedule/ScheduleTab.h"
#include "ui/schedule/WeekGridView.h"
#include "ui/shell/HistoryView.h"
#include "ui/shell/ShellContext.h"
#include "ui/tasks/TasksQuickAddLine.h"
#include "ui/tasks/TasksView.h"

namespace mirn {

QWidget* makeTabScreen(const ShellContext& context, AppTab tab, QWidget* parent)
{
    switch (tab) {
    case AppTab::calendar: {
        auto* tab = new ScheduleTab(context.arch, context.calendarManager, context.preferences, context.clock, parent);
        tab->grid()->setPanelPresenter(context.panels);
        return tab;
    }
    case AppTab::tasks: {
        auto* page = new TasksView({context.arch, context.calendarManager, context.preferences, context.panels, context.clock,
                                    context.notifications},
                                   parent);
        page->setQuickAddLine(new TasksQuickAddLine(
            {context.arch, context.calendarManager, context.preferences, context.defaults, context.clock}, page));
        MirnArch* arch = &context.arch;
        PanelPresenter* panels = &context.panels;
        platform::Clock* clock = &context.clock;
        page->setHistoryPresenter([arch, panels, clock] {
            return HistoryView::present(*panels, *arch, HistoryView::actionsOf(*arch), [clock] { return clock->now(); },
                                        QStringLiteral("historyButton"));
        });
        return page;
    }
    case AppTab::now:
    case AppTab::renaissance:
    case AppTab::settings:
        break;
    }
    return nullptr;
}

}  // namespace mirn
