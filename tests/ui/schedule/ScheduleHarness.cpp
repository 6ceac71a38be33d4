#include "ScheduleHarness.h"

#include "ui/kit/Tokens.h"

namespace mirn::test {

ScheduledBlockRef workBlock(const QString& taskID, platform::Date start, double minutes, const std::optional<QString>& title)
{
    ScheduledBlockRef block = ScheduledBlock::make(taskID, start, SchedulingState::suggested, minutes * 60, 1.0);
    block->taskTitle = title;
    return block;
}

QPalette schedulePalette(bool dark)
{
    QPalette palette;
    const QColor paper = MirnPalette::paper.resolve(dark);
    const QColor ink = MirnPalette::ink.resolve(dark);
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
        palette.setColor(role, paper);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, ink);
    return palette;
}

}  // namespace mirn::test
