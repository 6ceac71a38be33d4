#pragma once

#include <Qt>
#include <cstdint>

namespace mirn {

// The keys of the full forest map. Pan, recentre, walk and close keys are told by where they sit on
// the keyboard (the native scan code, an XKB keycode), so W A S D keep their places on any layout;
// without a scan code (offscreen, synthesized events) the Qt key decides, keypad keys not counted.
namespace ForestMapKeys {

enum class Action { none, panLeft, panRight, panUp, panDown, recentre, close, walkBack, walkForward };

Action action(int qtKey, std::uint32_t nativeScanCode, Qt::KeyboardModifiers modifiers);

// A pan action as the axis it drives and the value while held: x for left/right, y for up/down.
struct Axis {
    bool horizontal = true;
    double value = 0.0;
};
bool isPan(Action action);
Axis axisOf(Action action);

}  // namespace ForestMapKeys

}  // namespace mirn
