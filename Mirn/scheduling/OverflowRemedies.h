#pragma once

#include "scheduling/OverflowPhrases.h"

#include <QString>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace mirn {

// One button of the deadline-risk card.
struct RemedyProposal {
    struct DeferBlock {
        QString taskID;
        QString title;
        bool operator==(const DeferBlock&) const = default;
    };
    struct PlaceTonight {
        bool operator==(const PlaceTonight&) const = default;
    };
    using Kind = std::variant<DeferBlock, PlaceTonight>;

    Kind kind;
    QString taskID;        // the task whose block is dragged
    QString subjectTitle;  // the task at risk
    QString label;

    bool operator==(const RemedyProposal&) const = default;
};

// A single obvious action, or a choice between proposals.
struct RiskRemedy {
    enum class Case { noBrainer, choice };
    Case kind = Case::noBrainer;
    std::vector<RemedyProposal> proposals;  // one for noBrainer

    bool operator==(const RiskRemedy&) const = default;

    // Givers are today's blocks that could give way: (task identifier, title), in the caller's order.
    static std::optional<RiskRemedy> propose(const LetterFacts::DeadlineRisk& risk, bool fitsToday,
                                             const std::vector<std::pair<QString, QString>>& givers);
};

}  // namespace mirn
