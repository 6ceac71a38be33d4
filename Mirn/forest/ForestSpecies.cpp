/*
 * Holds the fixed table of tree species for each practice domain and answers which species and
 * shape a tree takes. `pick` draws an index, leaning toward the domain's signature species, and
 * `glyphOf` later turns such an index back into a shape. Both read the lists that `of` builds once
 * from the table. Enum values serve directly as array indices, so the tables here must keep the
 * order of their enums.
 */
#include "forest/ForestSpecies.h"

#include <algorithm>

namespace mirn {

namespace {
using TG = TreeGlyph;
// Indexed by the value of `TreeGlyph`, so the order must match the enum; `rawValue` and `fromRaw`
// both rest on it.
constexpr const char* kGlyphNames[12] = {"conifer", "spire", "broad", "weeping", "columnar", "umbrella",
                                         "palm", "flowering", "twisted", "fan", "shrub", "colossal"};

// Plain literals let the table be a compile-time constant; `TreeSpecies::of` makes the strings.
struct SpeciesRow {
    const char* name;
    TreeGlyph glyph;
};
// Rows by domain in PracticeDomain order: attention, knowledge, craft, expression, body, world.
constexpr SpeciesRow kSpecies[6][10] = {
    {{"stone pine", TG::umbrella}, {"cypress", TG::spire}, {"cedar of Lebanon", TG::umbrella}, {"yew", TG::twisted}, {"juniper", TG::shrub},
     {"silver fir", TG::conifer}, {"Norway spruce", TG::conifer}, {"larch", TG::conifer}, {"hemlock", TG::conifer}, {"Scots pine", TG::conifer}},
    {{"oak", TG::broad}, {"beech", TG::broad}, {"olive", TG::twisted}, {"laurel", TG::columnar}, {"plane", TG::broad},
     {"ash", TG::broad}, {"ginkgo", TG::fan}, {"walnut", TG::broad}, {"holm oak", TG::broad}, {"bo fig", TG::broad}},
    {{"maple", TG::broad}, {"elm", TG::broad}, {"hornbeam", TG::broad}, {"hazel", TG::shrub}, {"sweet chestnut", TG::twisted},
     {"boxwood", TG::shrub}, {"pear", TG::flowering}, {"wild cherry", TG::flowering}, {"alder", TG::columnar}, {"linden", TG::broad}},
    {{"weeping willow", TG::weeping}, {"silver birch", TG::columnar}, {"aspen", TG::columnar}, {"almond", TG::flowering}, {"magnolia", TG::flowering},
     {"dogwood", TG::flowering}, {"tulip tree", TG::broad}, {"laburnum", TG::weeping}, {"catalpa", TG::broad}, {"jacaranda", TG::flowering}},
    {{"hawthorn", TG::shrub}, {"blackthorn", TG::shrub}, {"rowan", TG::columnar}, {"horse chestnut", TG::broad}, {"sycamore", TG::broad},
     {"wych elm", TG::broad}, {"crab apple", TG::flowering}, {"whitebeam", TG::columnar}, {"sea buckthorn", TG::shrub}, {"elder", TG::shrub}},
    {{"wayfaring tree", TG::shrub}, {"date palm", TG::palm}, {"baobab", TG::colossal}, {"eucalyptus", TG::columnar}, {"acacia", TG::umbrella},
     {"cork oak", TG::twisted}, {"mulberry", TG::broad}, {"sequoia", TG::colossal}, {"monkey puzzle", TG::conifer}, {"bitter orange", TG::flowering}},
};
}  // namespace

namespace TreeGlyphs {

// Relies on the enum running without gaps from 0 to 11.
std::array<TreeGlyph, 12> all() {
    std::array<TreeGlyph, 12> out{};
    for (int i = 0; i < 12; ++i)
        out[static_cast<std::size_t>(i)] = static_cast<TreeGlyph>(i);
    return out;
}

QString rawValue(TreeGlyph glyph) { return QString::fromLatin1(kGlyphNames[static_cast<int>(glyph)]); }

std::optional<TreeGlyph> fromRaw(const QString& text) {
    for (int i = 0; i < 12; ++i)
        if (text == QLatin1String(kGlyphNames[i]))
            return static_cast<TreeGlyph>(i);
    return std::nullopt;
}

// Each signature has to occur in the domain's row of `kSpecies`, or `signatureIndex` falls back to
// the first species.
TreeGlyph signature(PracticeDomain domain) {
    static constexpr TreeGlyph kSignature[6] = {TG::spire, TG::broad, TG::twisted, TG::weeping, TG::columnar, TG::umbrella};
    return kSignature[static_cast<int>(domain)];
}

}  // namespace TreeGlyphs

const std::vector<TreeSpecies>& TreeSpecies::of(PracticeDomain domain) {
    // Built on the first call, which C++ guards against concurrent callers, and unchanged
    // afterwards, so the returned reference stays valid while the program runs.
    static const std::array<std::vector<TreeSpecies>, 6> byDomain = [] {
        std::array<std::vector<TreeSpecies>, 6> out;
        for (std::size_t d = 0; d < 6; ++d)
            for (const SpeciesRow& row : kSpecies[d])
                out[d].push_back({QString::fromLatin1(row.name), row.glyph});
        return out;
    }();
    return byDomain[static_cast<std::size_t>(domain)];
}

// Where several species share the signature shape the earliest wins, so reordering a row can
// change the result. In the first row the spire is "cypress", giving 1.
int TreeSpecies::signatureIndex(PracticeDomain domain) {
    const auto& list = of(domain);
    const TreeGlyph wanted = TreeGlyphs::signature(domain);
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].glyph == wanted)
            return static_cast<int>(i);
    return 0;
}

TreeGlyph TreeSpecies::glyphOf(PracticeDomain domain, int index) {
    const auto& list = of(domain);
    // Must come before the clamp, whose upper bound would be -1 for an empty list, below its lower
    // bound.
    if (list.empty())
        return TreeGlyphs::signature(domain);
    // With ten species, an index of -3 reads as 0 and 25 reads as 9.
    return list[static_cast<std::size_t>(std::clamp(index, 0, static_cast<int>(list.size()) - 1))].glyph;
}

int TreeSpecies::pick(PracticeDomain domain, ForestRandom& rng) {
    const auto& list = of(domain);
    if (list.empty())
        return 0;
    // Both numbers are drawn before the choice, so later draws from the same generator do not
    // shift with the outcome. Swapping the two lines would change the trees a given seed yields.
    const std::uint64_t v = rng.next();
    const double u = rng.unit();
    if (u < 0.78)
        return signatureIndex(domain);
    // With v = 37 and u = 0.9 the index is 7. This draw can land on the signature species too, so
    // its overall share is slightly above 78 %.
    return static_cast<int>(v % list.size());
}

}  // namespace mirn
