#include "ui/shell/RailNavigationCoordinator.h"

namespace mirn {

RailNavigationCoordinator::Decision RailNavigationCoordinator::decide(AppTab requested, AppTab current,
                                                                      std::optional<QUuid> frontmostPanelID)
{
    if (requested == current)
        return {};
    return {frontmostPanelID, requested};
}

}  // namespace mirn
