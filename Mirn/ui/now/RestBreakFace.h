#pragma once

#include "platform/Clock.h"
#include "ui/now/NowFace.h"

#include <optional>

namespace mirn {

class InkLabel;
class NowTextButton;
class SittingChainDots;

// A planned rest between two sittings is running: the minutes left in large Didot numerals, until
// when the time is the person's, and a quiet line to carry on with the task early. The count redraws
// only when its minute turns.
class RestBreakFace final : public NowFace {
    Q_OBJECT
public:
    RestBreakFace(NowView& now, QWidget* parent);
    ~RestBreakFace() override;
    void sync() override;

    // Minutes left, rounded up; 0 once the rest is over.
    static int minutesLeft(platform::Date endsAt, platform::Date at);
    // "…or carry on with <title>" while the whole line stays under 53 characters, else "…or carry on".
    static QString carryOnLine(const std::optional<QString>& resumeTitle);

    InkLabel* countdown() const { return count_; }
    NowTextButton* carryOn() const { return carryOn_; }
    SittingChainDots* chainDots() const { return dots_; }

private:
    void syncCount();

    InkLabel* count_ = nullptr;
    InkLabel* until_ = nullptr;
    NowTextButton* carryOn_ = nullptr;
    QWidget* dotsSlot_ = nullptr;
    SittingChainDots* dots_ = nullptr;
    std::optional<int> shownMark_;
    std::optional<platform::Clock::TimerId> nextTurn_;
};

}  // namespace mirn
