#pragma once

#include "platform/EventStoreItems.h"

#include <QColor>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace mirn {

// The colour of every reminder list as the interface shows it (the person's swatches, the tint of a
// list's own colour, lists kept apart from each other). The palette belongs to the interface, so the
// main window's composition sets the colouring here and the central state's list options read it;
// until it is set each list keeps its own colour. Keeping the lists apart compares every list with
// every other, so the colours are worked out once per change of the lists, their overrides or the
// appearance, and read from there. Main thread only.
struct ReminderListColouring {
    using Colouring = std::function<std::map<QString, QColor>(const std::vector<platform::StoreCalendar>& lists,
                                                              const std::map<QString, QString>& overrides, bool dark)>;
    // Whether the interface shows the dark appearance now.
    using Appearance = std::function<bool()>;

    static void set(Colouring colouring, Appearance dark);
    // List id to colour; empty while no colouring is set.
    static const std::map<QString, QColor>& colours(const std::vector<platform::StoreCalendar>& lists,
                                                    const std::map<QString, QString>& overrides);
    // The colour of one list; none while no colouring is set or for a list the lists do not hold.
    static std::optional<QColor> colour(const std::vector<platform::StoreCalendar>& lists,
                                        const std::map<QString, QString>& overrides, const QString& listID);
    // How often the colours were worked out since the program started.
    static quint64 workings();
};

}  // namespace mirn
