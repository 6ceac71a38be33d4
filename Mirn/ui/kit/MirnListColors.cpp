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
    constexpr double unknown = std::numeric_limits<double>::max();
    double best = -std::numeric_limits<double>::infinity();
    std::optional<MirnListSwatch> chosen;
    for (const MirnListSwatch candidate : candidates) {
        const std::optional<LabComponents> lab = labOf(MirnPalette::swatch(candidate), dark);
        double score = unknown;
        for (const Tone& taken : avoiding) {
            const std::optional<LabComponents> other = labOf(taken, dark);
            const double difference = lab && other ? distance(*lab, *other) : unknown;
            score = std::min(score, difference);
        }
        if (score > best) {
            best = score;
            chosen = candidate;
        }
    }
    return MirnPalette::swatch(chosen.value_or(candidates.front()));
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
    std::vector<Tone> taken;
    for (const ListColour& option : sorted) {
        if (overrides.count(option.id)) {
            result[option.id] = option.color;
            taken.push_back(option.color);
        }
    }
    for (const ListColour& option : sorted) {
        if (overrides.count(option.id))
            continue;
        const std::optional<LabComponents> own = labOf(option.color, dark);
        bool clashes = false;
        for (const Tone& other : taken) {
            const std::optional<LabComponents> lab = labOf(other, dark);
            if (own && lab && distance(*own, *lab) <= nearness) {
                clashes = true;
                break;
            }
        }
        const Tone colour = clashes ? distinctSwatch(taken, candidates, dark) : option.color;
        result[option.id] = colour;
        taken.push_back(colour);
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
