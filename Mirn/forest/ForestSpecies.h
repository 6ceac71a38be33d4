#pragma once

#include "forest/ForestRandom.h"
#include "model/PracticeDomain.h"

#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace mirn {

// The twelve tree shapes the forest draws.
enum class TreeGlyph { conifer, spire, broad, weeping, columnar, umbrella, palm, flowering, twisted, fan, shrub, colossal };

namespace TreeGlyphs {
std::array<TreeGlyph, 12> all();
QString rawValue(TreeGlyph glyph);
// Exact, case-sensitive.
std::optional<TreeGlyph> fromRaw(const QString& text);
// The shape most trees of the domain take.
TreeGlyph signature(PracticeDomain domain);
}  // namespace TreeGlyphs

// A tree species: its common name (shown nowhere) and its shape.
struct TreeSpecies {
    QString name;
    TreeGlyph glyph = TreeGlyph::broad;

    bool operator==(const TreeSpecies&) const = default;

    // Ten species per domain.
    static const std::vector<TreeSpecies>& of(PracticeDomain domain);
    // The first species of the domain with its signature shape.
    static int signatureIndex(PracticeDomain domain);
    // The shape of a tree: the index clamped into the domain's list.
    static TreeGlyph glyphOf(PracticeDomain domain, int index);
    // The signature species about 78 % of the time, otherwise any of the ten; always two draws.
    static int pick(PracticeDomain domain, ForestRandom& rng);
};

}  // namespace mirn
