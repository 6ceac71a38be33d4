/*
 * Works out how long a growth run lasts and how that time is split between its stages.
 */
#include "forest/ForestLifecycleClock.h"

#include <algorithm>

namespace mirn {

ForestLifecycleClock::Run ForestLifecycleClock::runFor(std::size_t sessions, bool isAppend, bool reduceMotion) {
    if (reduceMotion || !isAppend)
        return Run::crossFade(0.8);
    const double n = static_cast<double>(std::max<std::size_t>(sessions, 1));
    // d runs from 0 at one session (1.8 + 0.8 + 2.4 = 5 s) to 1 at 25 sessions (9 s, scaled back
    // to 8 with the proportions kept).
    const double d = std::min((n - 1.0) / 24.0, 1.0);
    double path = 1.2 * d + 1.8;
    double linework = 1.2 * d + 0.8;
    double pigment = 1.6 * d + 2.4;
    const double sum = path + linework + pigment;
    if (sum > 8.0) {
        const double k = 8.0 / sum;
        path *= k;
        linework *= k;
        pigment *= k;
    }
    return Run::staged(path, linework, pigment);
}

}  // namespace mirn
