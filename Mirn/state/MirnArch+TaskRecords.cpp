#include "state/MirnArch.h"

#include "model/PersonalSpeedProfile.h"
#include "reading/TaskParseResult.h"
#include "rhythm/LearnedEstimate.h"

#include <cmath>

namespace mirn {

int MirnArch::estimateDuration(const TaskParseResult& parse)
{
    const ClosedRange<int>& range = parse.estimatedDurationRange;
    const std::shared_ptr<PersonalSpeedProfile> profile = ensurePersonalSpeedProfile();
    if (!profile)
        return (range.lowerBound + range.upperBound) / 2;
    const double minutes =
        learnedEstimateMinutes(parse, profile->learnedDurationModel(clock().now()), vectorizer().keywordMatches(parse.cleanTitle));
    // Rounded half away from zero; a damaged learned ratio falls back to the midpoint.
    return std::isfinite(minutes) ? static_cast<int>(std::lround(minutes)) : (range.lowerBound + range.upperBound) / 2;
}

}  // namespace mirn
