#pragma once

#include "letters/LetterFacts.h"
#include "platform/Calendar.h"
#include "scheduling/OverflowRemedies.h"

#include <QWidget>
#include <optional>

class QHBoxLayout;

namespace mirn {

class InkLabel;

// The day that looks tight and the task at risk in one sentence, then "Fix it" for the one obvious
// remedy or the alternatives separated by "or". The card decides nothing: a press hands the proposal
// back through `applyRemedy`.
class RiskTriageCard final : public QWidget {
    Q_OBJECT
public:
    explicit RiskTriageCard(QWidget* parent = nullptr);

    // "Friday looks tight for the essay."
    static QString headline(const LetterFacts::DeadlineRisk& risk, const platform::Calendar& calendar);

    void set(const LetterFacts::DeadlineRisk& risk, const std::optional<RiskRemedy>& remedy, const platform::Calendar& calendar);
    InkLabel* headlineLabel() const { return headline_; }

Q_SIGNALS:
    void applyRemedy(const mirn::RemedyProposal& proposal);

private:
    InkLabel* headline_ = nullptr;
    QHBoxLayout* remedies_ = nullptr;
    std::optional<RiskRemedy> shown_;
    bool built_ = false;
};

}  // namespace mirn
