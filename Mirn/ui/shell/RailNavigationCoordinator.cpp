/*
 * Two choices of tab, one for a rail click and one for the end of onboarding; both depend only on
 * their arguments, and acting on the result is left to the caller.
 */
#include "ui/shell/RailNavigationCoordinator.h"

namespace mirn {

RailNavigationCoordinator::Decision RailNavigationCoordinator::decide(AppTab requested, AppTab current,
                                                                      std::optional<QUuid> frontmostPanelID)
{
    if (requested == current)
        return {};
    return {frontmostPanelID, requested};
}

AppTab automaticPostOnboardingDestination(bool hasTasks, platform::Date now, const platform::Calendar& calendar)
{
    const int hour = calendar.hour(now);
    if (hour >= 9 && hour <= 19)
        return hasTasks ? AppTab::now : AppTab::tasks;
    return AppTab::calendar;
}

}  // namespace mirn
