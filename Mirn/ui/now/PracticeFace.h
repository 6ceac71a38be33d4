#pragma once

#include "platform/Clock.h"
#include "ui/now/NowFace.h"

#include <optional>

namespace mirn {

class CompletionAnimation;
class FocusControlRow;
class InkLabel;
class NowTextButton;
class RollingText;

// The face of a practice being timed: "Measuring", the practice's name, the minute in progress in
// large Didot numerals, reset and finish, and a quiet way to stop without logging. The count redraws
// only when the minute turns.
class PracticeFace final : public NowFace {
    Q_OBJECT
public:
    PracticeFace(NowView& now, QWidget* parent);
    ~PracticeFace() override;
    void sync() override;

    int shownCount() const { return count_; }
    RollingText* minuteCount() const { return number_; }
    FocusControlRow* controls() const { return controls_; }
    NowTextButton* stopButton() const { return stop_; }
    InkLabel* nameLabel() const { return name_; }
    const CompletionAnimation& nameCompletion() const { return *completion_; }

private:
    void syncCount();

    InkLabel* name_ = nullptr;
    // Strikes and dims the name while the sitting is being logged.
    CompletionAnimation* completion_ = nullptr;
    // The minute count rolls up as a counter does when the minute turns.
    RollingText* number_ = nullptr;
    InkLabel* word_ = nullptr;
    FocusControlRow* controls_ = nullptr;
    NowTextButton* stop_ = nullptr;
    int count_ = -1;
    std::optional<platform::Clock::TimerId> nextTurn_;
};

}  // namespace mirn
