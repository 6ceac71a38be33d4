#pragma once

#include "model/LearnedDurationModel.h"

#include <QStringList>
#include <optional>

namespace mirn {

struct TaskParseResult;

// A typed line's duration estimate in minutes, corrected by what the person's history taught: the
// midpoint of the parsed range (whole-number division), multiplied by the learned ratio of the clean
// title, its keywords or, failing those, its load band. An explicit duration or no model gives the
// midpoint. Without `keywordMatches` the shared keyword classifier reads the clean title.
double learnedEstimateMinutes(const TaskParseResult& result, const std::optional<LearnedDurationModel>& model,
                              const std::optional<QStringList>& keywordMatches = std::nullopt);

}  // namespace mirn
