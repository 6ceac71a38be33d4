#pragma once

#include "forest/ForestInkToken.h"
#include "forest/ForestWorld.h"

namespace mirn::ForestMiniatures {

class Pen;

// The built things among the encounter features. Each draws into the pen in a fixed order of draws,
// so the same pen seed always gives the same operations.
void hut(Pen& pen, ForestPoint at);
// `angle` is the crossing direction in radians; the arch always rises up the page.
void bridge(Pen& pen, ForestPoint at, double angle);
void ruin(Pen& pen, ForestPoint at, ForestInkToken washToken);
void waymark(Pen& pen, ForestPoint at, ForestInkToken washToken);

}  // namespace mirn::ForestMiniatures
