#pragma once

#include "platform/Calendar.h"
#include "ui/kit/AppTab.h"

#include <QUuid>
#include <optional>

namespace mirn {

// What a click on a rail item decides, given the tab on screen and the panel in front.
struct RailNavigationCoordinator {
    RailNavigationCoordinator() = delete;

    struct Decision {
        std::optional<QUuid> panelToDismiss;  // asked to close first; none when nothing is to close
        std::optional<AppTab> newTab;         // none when the selection stays
        bool operator==(const Decision&) const = default;
    };

    // A click on the tab already on screen does nothing, also while a panel is open. Any other click
    // names the frontmost panel (only that one) and the requested tab.
    static Decision decide(AppTab requested, AppTab current, std::optional<QUuid> frontmostPanelID);
};

// The first screen after onboarding when the person left the choice to the program: from 09:00 to
// 19:59 Now (Tasks when there are no tasks yet), else Schedule. Reads only the hour of `now`.
AppTab automaticPostOnboardingDestination(bool hasTasks, platform::Date now, const platform::Calendar& calendar);

}  // namespace mirn
