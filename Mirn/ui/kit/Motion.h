#pragma once

#include <functional>

class QWidget;

namespace mirn {

// Durations of the program's animations, in milliseconds, and the one switch that turns them off.
// With animations off every transition lands on its end state at once (tests and screenshots use
// this to see final frames without waiting).
struct MirnMotion {
    static constexpr int gentleMs = 250;       // ease-in-out: overlays coming and going
    static constexpr int tabSwitchMs = 220;    // ease-out: the screen of a new tab
    static constexpr int launchFadeMs = 450;   // ease-in-out: the launch splash leaving
    static constexpr int settleMs = 600;       // ease-out: the splash column rising into place
    static constexpr int breatheMs = 2400;     // ease-in-out, each way: the splash's slow pulse

    static bool animationsEnabled();
    static void setAnimationsEnabled(bool enabled);
};

// Shows the widget and fades it in over `ms`.
void fadeIn(QWidget* widget, int ms);
// Fades the widget out over `ms`, then hides it and runs `done` (when given). A later fadeIn of the
// same widget cancels a fade-out still running.
void fadeOut(QWidget* widget, int ms, std::function<void()> done = {});

}  // namespace mirn
