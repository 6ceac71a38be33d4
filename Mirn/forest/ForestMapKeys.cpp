/*
 * Turns a key press into a map action, and a pan action into an axis and a direction. action picks
 * one of two tables, by key position or by Qt key, and a key missing from the chosen table gives
 * none. The functions keep no state, so tracking which keys are held is up to the caller.
 */
#include "forest/ForestMapKeys.h"

namespace mirn {

namespace ForestMapKeys {

namespace {

// XKB keycodes (evdev code + 8) of the keys' places on a PC keyboard.
Action actionOfScanCode(std::uint32_t code) {
    switch (code) {
    case 38: return Action::panLeft;      // A
    case 40: return Action::panRight;     // D
    case 25: return Action::panUp;        // W
    case 111: return Action::panUp;       // up arrow
    case 39: return Action::panDown;      // S
    case 116: return Action::panDown;     // down arrow
    case 19: return Action::recentre;     // 0 of the number row
    case 110: return Action::recentre;    // Home
    case 9: return Action::close;         // Escape
    case 113: return Action::walkBack;    // left arrow
    case 114: return Action::walkForward; // right arrow
    default: return Action::none;
    }
}

Action actionOfKey(int key) {
    switch (key) {
    case Qt::Key_A: return Action::panLeft;
    case Qt::Key_D: return Action::panRight;
    case Qt::Key_W:
    case Qt::Key_Up: return Action::panUp;
    case Qt::Key_S:
    case Qt::Key_Down: return Action::panDown;
    case Qt::Key_0:
    case Qt::Key_Home: return Action::recentre;
    case Qt::Key_Escape: return Action::close;
    case Qt::Key_Left: return Action::walkBack;
    case Qt::Key_Right: return Action::walkForward;
    default: return Action::none;
    }
}

}  // namespace

Action action(int qtKey, std::uint32_t nativeScanCode, Qt::KeyboardModifiers modifiers) {
    // A scan code decides alone, with no second try by Qt key. On an AZERTY layout the key printed
    // A sits at code 24, which is not listed, so it does nothing.
    if (nativeScanCode != 0)
        return actionOfScanCode(nativeScanCode);
    // Keypad digits and arrows share their Qt keys with the main ones; without this test keypad 0
    // would recentre.
    if (modifiers.testFlag(Qt::KeypadModifier))
        return Action::none;
    return actionOfKey(qtKey);
}

bool isPan(Action a) { return a == Action::panLeft || a == Action::panRight || a == Action::panUp || a == Action::panDown; }

Axis axisOf(Action a) {
    switch (a) {
    case Action::panLeft: return {true, -1.0};
    case Action::panRight: return {true, 1.0};
    case Action::panUp: return {false, -1.0};
    case Action::panDown: return {false, 1.0};
    // Actions that do not pan get value 0, which moves nothing.
    default: return {};
    }
}

}  // namespace ForestMapKeys

}  // namespace mirn
