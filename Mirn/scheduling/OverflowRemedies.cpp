/*
 * Turns a deadline at risk into one proposal or a pair, depending on whether the work fits today
 * and whether another block can give way.
 */
#include "scheduling/OverflowRemedies.h"

namespace mirn {

std::optional<RiskRemedy> RiskRemedy::propose(const LetterFacts::DeadlineRisk& risk, bool fitsToday,
                                              const std::vector<std::pair<QString, QString>>& givers)
{
    const RemedyProposal tonight{RemedyProposal::PlaceTonight{}, risk.taskID, risk.title, QStringLiteral("Start it tonight")};
    if (fitsToday)
        return RiskRemedy{Case::noBrainer, {tonight}};
    if (givers.empty())
        return std::nullopt;
    const auto& giver = givers.front();
    // Only the first giver is offered; taskID names its block, while subjectTitle stays the task
    // at risk.
    const RemedyProposal deferral{RemedyProposal::DeferBlock{giver.first, giver.second}, giver.first, risk.title,
                                  QStringLiteral("Move the ") + giver.second + QStringLiteral(" to tomorrow")};
    return RiskRemedy{Case::choice, {tonight, deferral}};
}

}  // namespace mirn
