/*
 * Reduces a parsed duration range to one number of minutes, scaled by the first learned ratio that
 * applies.
 */
#include "rhythm/LearnedEstimate.h"

#include "reading/TaskParseResult.h"
#include "reading/VectorProjection.h"

namespace mirn {

double learnedEstimateMinutes(const TaskParseResult& result, const std::optional<LearnedDurationModel>& model,
                              const std::optional<QStringList>& keywordMatches)
{
    const qint64 lower = result.estimatedDurationRange.lowerBound;
    const qint64 upper = result.estimatedDurationRange.upperBound;
    // The division is on integers, before the cast: a range of 25 to 30 gives 27.
    const auto midpoint = static_cast<double>((lower + upper) / 2);
    if (result.durationSource == DurationSource::explicit_ || !model)
        return midpoint;
    const QString key = learningTitleKey(result.cleanTitle);
    const QStringList matches = keywordMatches ? *keywordMatches : VectorProjection::shared().keywordMatches(result.cleanTitle);
    // A correction found here ends the search, so it is never combined with the load-based ratio.
    // A midpoint of 40 with ratio 1.25 gives 50.
    if (const auto corrected = model->correction(key, matches))
        return midpoint * corrected->ratio;
    if (model->floor) {
        if (const auto ratio = model->floor->ratio(result.cognitiveLoad))
            return midpoint * *ratio;
    }
    return midpoint;
}

}  // namespace mirn
