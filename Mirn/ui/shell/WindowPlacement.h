#pragma once

#include <QRect>
#include <QSize>

#include <optional>

namespace mirn::platform {
class DefaultsStore;
}

namespace mirn {

// Where the main window comes up: the frame it had when last shown, kept in the defaults, brought
// inside the screen's available area so that no edge lies off the screen or under a panel.
struct WindowPlacement {
    static constexpr const char* kFrameKey = "mirn.window.frame";

    // `frame` (the window with its title bar) moved into `available`, and shrunk to it where it is
    // larger, but never below `minimum` (a screen smaller than that keeps the top-left corner on it).
    static QRect clamped(const QRect& frame, const QRect& available, const QSize& minimum);

    // The window's own geometry (inside its frame) last kept; none when nothing usable is stored.
    static std::optional<QRect> stored(const platform::DefaultsStore& defaults);
    static void store(platform::DefaultsStore& defaults, const QRect& geometry);
};

}  // namespace mirn
