#include "ui/kit/MirnListColors.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace mirn {

namespace {

std::optional<LabComponents> labOf(const Tone& tone, bool dark)
{
    return labComponents(tone.resolve(dark));
}

// A candidate swatch with its colour as compared.
struct SwatchLab {
    MirnListSwatch swatch;
    std::optional<LabComponents> lab;
};

std::vector<SwatchLab> swatchLabs(const std::vector<MirnListSwatch>& candidates, bool dark)
{
    std::vector<SwatchLab> labs;
    labs.reserve(candidates.size());
    for (const MirnListSwatch candidate : candidates)
        labs.push_back({candidate, labOf(MirnPalette::swatch(candidate), dark)});
    return labs;
}

// The candidate whose least difference to the colours to avoid is greatest (ties keep the earlier), the
// colours given as compared: a colour is converted once, not once for every pair it is in.
MirnListSwatch farthestSwatch(const std::vector<std::optional<LabComponents>>& avoiding, const std::vector<SwatchLab>& candidates)
{
    constexpr double unknown = std::numeric_limits<double>::max();
    double best = -std::numeric_limits<double>::infinity();
    std::optional<MirnListSwatch> chosen;
    for (const SwatchLab& candidate : candidates) {
        double score = unknown;
        for (const std::optional<LabComponents>& taken : avoiding) {
            const double difference = candidate.lab && taken ? MirnListColors::distance(*candidate.lab, *taken) : unknown;
            score = std::min(score, difference);
        }
        if (score > best) {
            best = score;
            chosen = candidate.swatch;
        }
    }
    return chosen.value_or(candidates.front().swatch);
}

}  // namespace

double MirnListColors::distance(const LabComponents& first, const LabComponents& second)
{
    const double dl = first.L - second.L;
    const double da = first.a - second.a;
    const double db = first.b - second.b;
    return std::sqrt(dl * dl + da * da + db * db);
}

Tone MirnListColors::distinctSwatch(const std::vector<Tone>& avoiding, const std::vector<MirnListSwatch>& candidates,
                                    bool dark)
{
    if (candidates.empty())
        return avoiding.empty() ? Tone{0, 0} : avoiding.front();
    std::vector<std::optional<LabComponents>> labs;
    labs.reserve(avoiding.size());
    for (const Tone& taken : avoiding)
        labs.push_back(labOf(taken, dark));
    return MirnPalette::swatch(farthestSwatch(labs, swatchLabs(candidates, dark)));
}

std::map<QString, Tone> MirnListColors::assignDistinctColors(const std::vector<ListColour>& options,
                                                             const std::map<QString, QString>& overrides,
                                                             const std::vector<MirnListSwatch>& candidates, bool dark)
{
    std::vector<ListColour> sorted = options;
    std::stable_sort(sorted.begin(), sorted.end(), [](const ListColour& first, const ListColour& second) {
        // Unicode scalar order of the canonically composed ids.
        return first.id.normalized(QString::NormalizationForm_C).toUcs4()
               < second.id.normalized(QString::NormalizationForm_C).toUcs4();
    });
    std::map<QString, Tone> result;
    // The taken colours as compared, each converted once, and the first one taken. A colour taken again
    // changes neither a clash nor the farthest swatch, so each is kept once: a thousand lists share a
    // handful of colours, and comparing each with every list before it held the window a second.
    std::vector<std::optional<LabComponents>> taken;
    std::optional<Tone> firstTaken;
    const auto take = [&](const QString& id, const Tone& colour, std::optional<LabComponents> lab) {
        result[id] = colour;
        if (!firstTaken)
            firstTaken = colour;
        const bool known = std::any_of(taken.begin(), taken.end(), [&lab](const std::optional<LabComponents>& other) {
            return other.has_value() == lab.has_value()
                && (!lab || (other->L == lab->L && other->a == lab->a && other->b == lab->b));
        });
        if (!known)
            taken.push_back(lab);
    };
    for (const ListColour& option : sorted) {
        if (overrides.count(option.id))
            take(option.id, option.color, labOf(option.color, dark));
    }
    const std::vector<SwatchLab> swatches = swatchLabs(candidates, dark);
    for (const ListColour& option : sorted) {
        if (overrides.count(option.id))
            continue;
        const std::optional<LabComponents> own = labOf(option.color, dark);
        const bool clashes = own && std::any_of(taken.begin(), taken.end(), [&](const std::optional<LabComponents>& lab) {
            return lab && distance(*own, *lab) <= nearness;
        });
        if (!clashes) {
            take(option.id, option.color, own);
            continue;
        }
        // With no candidates the first colour taken stands in, as `distinctSwatch` gives it.
        const Tone colour = swatches.empty() ? *firstTaken : MirnPalette::swatch(farthestSwatch(taken, swatches));
        take(option.id, colour, labOf(colour, dark));
    }
    return result;
}

std::set<MirnListSwatch> MirnListColors::nearbySwatches(const QColor& colour, bool dark)
{
    std::set<MirnListSwatch> near;
    const std::optional<LabComponents> lab = labComponents(colour);
    if (!lab)
        return near;
    for (const MirnListSwatch swatch : allCases<MirnListSwatch>()) {
        const std::optional<LabComponents> other = labOf(MirnPalette::swatch(swatch), dark);
        if (other && distance(*lab, *other) <= nearness)
            near.insert(swatch);
    }
    return near;
}

std::vector<MirnListSwatch> MirnListColors::availableSwatches(const QColor& colour, bool dark)
{
    const std::set<MirnListSwatch> near = nearbySwatches(colour, dark);
    std::vector<MirnListSwatch> available;
    for (const MirnListSwatch swatch : allCases<MirnListSwatch>()) {
        if (!near.count(swatch))
            available.push_back(swatch);
    }
    return available;
}

}  // namespace mirn
