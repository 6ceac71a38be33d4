#pragma once

#include <cstddef>
#include <memory>
#include <optional>

namespace mirn {

class InkFlowGrowth;

// How far one drawing operation is revealed at one moment of a growth run: the drawn fraction of a
// stroke, an opacity factor and the size factor of a wash. (1, 1, 1) is fully drawn.
struct InkFlowReveal {
    double drawn = 1.0;
    double fade = 1.0;
    double swell = 1.0;

    bool operator==(const InkFlowReveal&) const = default;
};

// One growth animation of a forest picture: its timing and what is new. The idle clock has neither.
//
// Use: a surface builds it with `InkFlowGrowth::build` when it comes on screen and hands it to its
// `ForestLifecycleRunner`; the painter reads `runner.reading(frameDate)` every frame and passes it to
// `ForestRenderer::visibleOps` (or `ForestTileCache::paint`), which reveals the new ink and washes.
struct ForestLifecycleClock {
    // `staged`: the new trail is drawn over `path` seconds, the new linework fades in over the next
    // `linework`, the new washes fade in and swell over the last `pigment`. `crossFade`: every new
    // operation fades in together over `duration`.
    struct Run {
        enum class Kind { staged, crossFade };
        Kind kind = Kind::crossFade;
        double path = 0.0;
        double linework = 0.0;
        double pigment = 0.0;
        double duration = 0.0;

        static Run staged(double path, double linework, double pigment) { return {Kind::staged, path, linework, pigment, 0.0}; }
        static Run crossFade(double duration) { return {Kind::crossFade, 0.0, 0.0, 0.0, duration}; }
        double length() const { return kind == Kind::staged ? path + linework + pigment : duration; }
        bool operator==(const Run&) const = default;
    };

    std::optional<Run> run;
    std::shared_ptr<InkFlowGrowth> growth;

    // The run for `sessions` new sessions: staged for a pure append without reduce motion (about 5 s
    // for one session, never beyond 8 s), else a 0.8 s cross-fade.
    static Run runFor(std::size_t sessions, bool isAppend, bool reduceMotion);

    bool isIdle() const { return !run && !growth; }
    // 0 without a run.
    double runLength() const { return run ? run->length() : 0.0; }
    // Growth compares by identity: a rebuilt growth with the same contents is another run.
    bool operator==(const ForestLifecycleClock& o) const { return run == o.run && growth.get() == o.growth.get(); }
};

// What the painter needs of a growth run for one frame: the clock and the seconds since the run
// started (negative while the run waits for its plate).
struct ForestClockReading {
    ForestLifecycleClock clock;
    double elapsed = 0.0;

    // Reveals apply only while a run plays: a run present and the elapsed time below its length.
    bool inEffect() const { return clock.run.has_value() && elapsed < clock.runLength(); }
};

}  // namespace mirn
