#include "ui/shell/TabScreens.h"

#include "ui/schedule/ScheduleTab.h"
#include "ui/shell/ShellContext.h"

namespace mirn {

QWidget* makeTabScreen(const ShellContext& context, AppTab tab, QWidget* parent)
{
    switch (tab) {
    case AppTab::calendar:
        return new ScheduleTab(context.arch, context.calendarManager, context.preferences, context.clock, parent);
    case AppTab::now:
    case AppTab::tasks:
    case AppTab::renaissance:
    case AppTab::settings:
        break;
    }
    return nullptr;
}

}  // namespace mirn
