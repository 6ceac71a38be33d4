#pragma once

#include <QUuid>
#include <memory>
#include <optional>
#include <vector>

namespace mirn {

class ScheduledBlock;

// What comes after the hero, as the "Later today" list shows it: open blocks only, the hero and its
// whole run left out, each run stretch once (by its first open block), each task once. Input order
// throughout; nothing is sorted or copied.
std::vector<std::shared_ptr<ScheduledBlock>> upNextBlocks(const std::vector<std::shared_ptr<ScheduledBlock>>& blocks,
                                                          const std::optional<QUuid>& heroID);

}  // namespace mirn
