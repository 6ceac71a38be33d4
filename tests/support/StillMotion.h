#pragma once

#include "ui/kit/Motion.h"

namespace mirn::test {

// Animations off while it lives, then as they were: transitions land at once, so a test sees each
// state's final frame.
struct StillMotion {
    StillMotion() { MirnMotion::setAnimationsEnabled(false); }
    ~StillMotion() { MirnMotion::setAnimationsEnabled(previous); }
    StillMotion(const StillMotion&) = delete;
    StillMotion& operator=(const StillMotion&) = delete;

    bool previous = MirnMotion::animationsEnabled();
};

}  // namespace mirn::test
