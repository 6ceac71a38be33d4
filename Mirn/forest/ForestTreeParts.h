#pragma once

#include "forest/ForestMiniatures.h"
#include "forest/ForestPen.h"
#include "forest/ForestSpecies.h"

namespace mirn::ForestMiniatures {

// The geometry of one tree, drawn once before any of its parts; y grows down the page.
struct TreeFrame {
    ForestPoint base;
    ForestPoint top;
    double crown = 0.0;
    double height = 0.0;
    double trunkWidth = 0.0;  // half the distance between a thick trunk's edge lines
    double inkWidth = 0.0;
    double leanShift = 0.0;

    // Takes three draws of the generator.
    static TreeFrame make(const TreeMiniature& tree, TreeGlyph glyph, ForestRandom& rng);
};

TreeGlyph glyphOf(const TreeMiniature& tree);

// The parts every tree form is assembled from.
void trunk(Pen& pen, const TreeFrame& frame, int barkLines, bool bent, double crownOverlap, double topSpread);
void limb(Pen& pen, ForestPoint from, ForestPoint to, double width, bool shoot);
void crown(Pen& pen, double x, double y, double radius, double fullness, double stretch);
void leafFlecks(Pen& pen, int count, double x, double y, double radius, double squash);

// The line drawing of one form.
void drawForm(Pen& pen, TreeGlyph glyph, const TreeFrame& frame);

}  // namespace mirn::ForestMiniatures
