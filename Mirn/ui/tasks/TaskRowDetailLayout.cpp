/*
 * Works out the frames of a task row's notes and fields from plain numbers, touching no widget:
 * place takes the notes' width from notesWidth, then measures the notes once at that width.
 */
#include "ui/tasks/TaskRowDetailLayout.h"

#include <algorithm>

namespace mirn {

double TaskRowDetailLayout::notesWidth(double width)
{
    // The share gives way when it would squeeze the fields: 900 gives 522 of a possible 592, while
    // 700 gives 392 rather than 406, leaving exactly 308 for gap and column.
    if (width >= kWideThreshold)
        return std::min(kNotesShare * width, width - (kFieldsWidth + kColumnGap));
    return width;
}

TaskRowDetailLayout::Placement TaskRowDetailLayout::place(std::optional<double> proposed,
                                                          const std::function<double(double)>& notesHeight, double fieldsHeight)
{
    const double width = proposed.value_or(kDefaultWidth);
    const double notes = notesWidth(width);
    Placement placement;
    if (width >= kWideThreshold) {
        const double h1 = notesHeight(notes);
        placement.notes = QRectF(0, 0, notes, h1);
        placement.fields = QRectF(notes + kColumnGap, 0, kFieldsWidth, fieldsHeight);
        placement.size = QSizeF(width, std::max(h1, fieldsHeight));
    } else {
        const double h1 = notesHeight(width);
        placement.notes = QRectF(0, 0, width, h1);
        placement.fields = QRectF(0, h1 + kStackedSpacing, kFieldsWidth, fieldsHeight);
        placement.size = QSizeF(width, h1 + kStackedSpacing + fieldsHeight);
    }
    return placement;
}

}  // namespace mirn
