#include "state/ReminderListColouring.h"

namespace mirn {

namespace {

ReminderListColouring::Colouring& installedColouring()
{
    static ReminderListColouring::Colouring colouring;
    return colouring;
}

}  // namespace

void ReminderListColouring::set(Colouring colouring)
{
    installedColouring() = std::move(colouring);
}

std::map<QString, QColor> ReminderListColouring::colours(const std::vector<platform::StoreCalendar>& lists,
                                                         const std::map<QString, QString>& overrides)
{
    const Colouring& colouring = installedColouring();
    return colouring ? colouring(lists, overrides) : std::map<QString, QColor>();
}

}  // namespace mirn
