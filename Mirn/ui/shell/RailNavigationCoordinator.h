#pragma once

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

}  // namespace mirn
