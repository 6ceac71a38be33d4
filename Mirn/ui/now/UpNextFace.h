#pragma once

#include "ui/now/NowDay.h"
#include "ui/now/NowFace.h"

#include <QUuid>

#include <memory>

class QHBoxLayout;
class QVBoxLayout;

namespace mirn {

class InkLabel;
class MotionValue;
class NowPresence;
class NowCapsuleButton;
class NowTextButton;
class ScheduledBlock;
class RiskTriageCard;
class SequenceMarker;

namespace LetterRisk {
class SlicedQuestion;
struct Room;
}

// Between sittings, when a planned block is waiting: the day header, the up-next card with its one
// Start button, and the Later today row of what follows (as many cards as the width holds, at most
// five).
class UpNextFace final : public NowFace {
    Q_OBJECT
public:
    UpNextFace(NowView& now, QWidget* parent);
    void sync() override;

    NowCapsuleButton* startButton() const { return start_; }
    InkLabel* titleLabel() const { return title_; }
    QWidget* laterTodayRow() const { return laterRow_; }
    NowTextButton* whyHereButton() const { return whyHere_; }
    InkLabel* whyHereText() const { return whyHereText_; }
    InkLabel* eveningLine() const { return evening_; }
    SequenceMarker* sequenceMarker() const { return marker_; }
    RiskTriageCard* riskCard() const { return risk_; }
    std::vector<NowBlockPlace> blockPlaces() const override;

    // From this many tasks on, the deadline at risk is weighed on the composition worker.
    static constexpr std::size_t kOffMainRiskTasks = 400;
    // How many tasks one turn reads for the worker's question at a time: a turn reads more while it
    // has spent less than `kRiskSliceMilliseconds`, so that on a busy machine (where the no-room facts and
    // the mirror take their share of the same turn) no turn holds the window long.
    static constexpr std::size_t kRiskSliceTasks = 250;
    static constexpr qint64 kRiskSliceMilliseconds = 6;

private:
    std::optional<QString> whyHereFor(const ScheduledBlock& block) const;
    // Weighs the deadline at risk and shows its card once the days' room is read: at once, or for a
    // long task list on the worker, the card keeping what it showed until the answer is back.
    void updateRisk();
    void weighRisk(quint64 asked, platform::Date moment, LetterRisk::Room room);
    void showRisk(const std::optional<NowDay::RiskCard>& risk);
    void readRiskSlice(quint64 asked, std::shared_ptr<LetterRisk::SlicedQuestion> reading, double todayCapacity);
    void syncLaterCards(const std::vector<std::shared_ptr<ScheduledBlock>>& later, const QUuid& wasNext);

    SequenceMarker* marker_ = nullptr;
    RiskTriageCard* risk_ = nullptr;
    InkLabel* date_ = nullptr;
    InkLabel* greeting_ = nullptr;
    InkLabel* title_ = nullptr;
    InkLabel* startLine_ = nullptr;
    InkLabel* whyDot_ = nullptr;
    NowTextButton* whyHere_ = nullptr;
    InkLabel* whyHereText_ = nullptr;
    InkLabel* speedHint_ = nullptr;
    InkLabel* lateMark_ = nullptr;
    NowCapsuleButton* start_ = nullptr;
    QWidget* intentionRow_ = nullptr;
    InkLabel* intention_ = nullptr;
    InkLabel* evening_ = nullptr;
    QWidget* laterRow_ = nullptr;
    QHBoxLayout* laterCards_ = nullptr;
    MotionValue* startPresence_ = nullptr;
    // The why-here text comes down from above and fades in (ease-out 0.18 s), and goes the same way.
    NowPresence* whyIn_ = nullptr;
    std::shared_ptr<ScheduledBlock> block_;
    std::vector<std::shared_ptr<ScheduledBlock>> shownLater_;
    quint64 riskAsked_ = 0;  // the latest weighing; an older answer is dropped
};

}  // namespace mirn
