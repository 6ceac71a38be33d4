#include "forest/ForestWashStamp.h"

namespace mirn {

namespace {
using WF = ForestWashStamp::Family;
constexpr std::array<ForestWashStamp, ForestWashStamp::kCount> kWashCatalogue{{
    {"canopy-d1", WF::canopy, {62, 44, 91.5, 66.5, 93, 1}},
    {"canopy-d2", WF::canopy, {58, 50, 83.5, 74.5, 88.4, 1}},
    {"canopy-d3", WF::canopy, {62, 38, 90.5, 68.5, 90.7, 1}},
    {"canopy-b1", WF::canopy, {46, 36, 70.5, 69.5, 72.8, 1}},
    {"canopy-b2", WF::canopy, {42, 40, 64.5, 67.5, 74.8, 1}},
    {"ground-a1", WF::ground, {48, 24, 65.5, 48.5, 66, 0.82}},
    {"ground-a2", WF::ground, {46, 21, 74.5, 45.5, 75.2, 0.61}},
    {"ground-a3", WF::ground, {44, 32, 64.5, 66.5, 69.7, 0.99}},
    {"shadow-b1", WF::shadow, {44, 22, 62.5, 52.5, 63.4, 0.96}},
    {"shadow-b2", WF::shadow, {40, 18, 69.5, 39.5, 70.4, 0.83}},
    {"soft-c1", WF::soft, {90, 50, 105.5, 63.5, 105.8, 1}},
    {"soft-c2", WF::soft, {86, 62, 106.5, 82.5, 106.6, 1}},
    {"fruit-e1", WF::fruit, {34, 32, 48.5, 40.5, 49.4, 1}},
    {"fruit-e2", WF::fruit, {33, 34, 41.5, 41.5, 49.3, 1}},
    {"fruit-e3", WF::fruit, {35, 33, 48.5, 48.5, 49.4, 1}},
    {"veil-f1", WF::veil, {67.5, 60.5, 114.5, 103.5, 114.6, 0.89}},
    {"veil-f2", WF::veil, {70.5, 56.5, 120.5, 94.5, 124.1, 0.94}},
    {"cushion-a1", WF::cushion, {74, 46, 99.7, 59.4, 99.7, 0.99}},
    {"cushion-a2", WF::cushion, {62, 52, 81.8, 63.8, 83.5, 0.86}},
    {"cushion-a3", WF::cushion, {88, 38, 113.1, 48.2, 113.8, 0.93}},
    {"cushion-a4", WF::cushion, {50, 40, 68.3, 54.9, 69.9, 0.89}},
    {"cushion-b1", WF::cushion, {80, 44, 101.9, 57.1, 102, 0.95}},
    {"bedhead-spike", WF::bed, {13, 49, 17, 53, 53.2, 0.84}},
    {"bedhead-r5", WF::bed, {57, 103, 63, 113, 113, 0.84}},
    {"bedhead-r6", WF::bed, {49, 91, 55, 99, 99, 0.79}},
    {"bedhead-daisy", WF::bed, {59, 105, 63, 113, 113, 0.81}},
    {"bedhead-tilt", WF::bed, {51, 89, 57, 95, 95.4, 0.77}},
    {"bedhead-globe", WF::bed, {37, 57, 41, 63, 63, 0.82}},
    {"bedhead-violet", WF::bed, {43, 57, 47, 63, 63.1, 0.81}},
    {"bedhead-bell", WF::bed, {21, 23, 25, 27, 32.6, 0.97}},
    {"bedmass-cross", WF::bed, {35, 31, 37, 35, 40.8, 0.81}},
    {"bedmass-umbel", WF::bed, {57, 57, 63, 63, 64, 0.84}},
    {"bedmass-umbel2", WF::bed, {47, 35, 53, 39, 54.6, 0.8}},
    {"bedmass-sprig", WF::bed, {27, 19, 31, 21, 32.9, 0.81}},
    {"bedmass-bud", WF::bed, {15, 23, 17, 27, 28.5, 0.78}},
    {"bedmass-grass", WF::bed, {25, 21, 29, 41, 44.4, 0.7}},
}};
}  // namespace

const std::array<ForestWashStamp, ForestWashStamp::kCount>& ForestWashStamp::catalogue() { return kWashCatalogue; }

int ForestWashStamp::indexOf(const QString& name) {
    for (int i = 0; i < kCount; ++i)
        if (name == QLatin1String(kWashCatalogue[static_cast<std::size_t>(i)].name))
            return i;
    return -1;
}

std::vector<int> ForestWashStamp::indices(Family family) {
    std::vector<int> out;
    for (int i = 0; i < kCount; ++i)
        if (kWashCatalogue[static_cast<std::size_t>(i)].family == family)
            out.push_back(i);
    return out;
}

}  // namespace mirn
