#pragma once

#include "model/MirnListSwatch.h"
#include "ui/kit/Colours.h"
#include "ui/kit/Tokens.h"

#include <QString>

#include <map>
#include <set>
#include <vector>

namespace mirn {

// Keeps reminder lists apart by colour: two colours are near when their CIE76 difference is at most
// 12; a list that comes near a colour already taken moves to the swatch farthest from all taken ones.
// Colours are compared as drawn in one scheme (`dark`). Pure.
struct MirnListColors {
    static constexpr double nearness = 12.0;

    // One list as the assignment sees it: its id and the colour the options builder gave it.
    struct ListColour {
        QString id;
        Tone color;
    };

    static double distance(const LabComponents& first, const LabComponents& second);
    // The candidate whose least difference to every colour to avoid is greatest (ties keep the
    // earlier); with no candidates the first colour to avoid, else clear.
    static Tone distinctSwatch(const std::vector<Tone>& avoiding, const std::vector<MirnListSwatch>& candidates,
                               bool dark);
    // Colours for every list: overridden lists (their id is a key of `overrides`, whatever the value)
    // keep theirs and are taken first; the others, in id order, keep theirs unless near a taken one.
    static std::map<QString, Tone> assignDistinctColors(const std::vector<ListColour>& options,
                                                        const std::map<QString, QString>& overrides,
                                                        const std::vector<MirnListSwatch>& candidates, bool dark);
    // The swatches near a colour, and the others in declaration order.
    static std::set<MirnListSwatch> nearbySwatches(const QColor& colour, bool dark);
    static std::vector<MirnListSwatch> availableSwatches(const QColor& colour, bool dark);
};

}  // namespace mirn
