#pragma once

#include "platform/EventStoreItems.h"

#include <QColor>
#include <QString>

#include <functional>
#include <map>
#include <vector>

namespace mirn {

// The colour of every reminder list as the interface shows it (the person's swatches, the tint of a
// list's own colour, lists kept apart from each other). The palette belongs to the interface, so the
// main window's composition sets the colouring here and the central state's list options read it;
// until it is set each list keeps its own colour. Main thread only.
struct ReminderListColouring {
    using Colouring = std::function<std::map<QString, QColor>(const std::vector<platform::StoreCalendar>& lists,
                                                              const std::map<QString, QString>& overrides)>;

    static void set(Colouring colouring);
    // List id to colour; empty while no colouring is set.
    static std::map<QString, QColor> colours(const std::vector<platform::StoreCalendar>& lists,
                                             const std::map<QString, QString>& overrides);
};

}  // namespace mirn
