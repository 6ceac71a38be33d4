#pragma once

#include <QRectF>

#include <functional>
#include <optional>

namespace mirn {

// How an expanded task row places its notes and its field column: side by side from 588 points on
// (notes left, fields 260 wide to their right), else the fields under the notes.
struct TaskRowDetailLayout {
    static constexpr double kWideThreshold = 588;
    static constexpr double kNotesShare = 0.58;
    static constexpr double kNotesMinimum = 280;
    static constexpr double kColumnGap = 48;
    static constexpr double kFieldsWidth = 260;
    static constexpr double kStackedSpacing = 20;
    static constexpr double kDefaultWidth = 900;

    struct Placement {
        QSizeF size;
        QRectF notes;
        QRectF fields;
    };

    static double notesWidth(double width);
    // The size and the two frames for a width (900 when none is proposed); `notesHeight` gives the
    // notes' height for a width, `fieldsHeight` is the column's height at 260.
    static Placement place(std::optional<double> width, const std::function<double(double)>& notesHeight, double fieldsHeight);
};

}  // namespace mirn
