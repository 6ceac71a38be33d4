#pragma once

#include "model/Habit.h"
#include "platform/Clock.h"

#include <QWidget>
#include <optional>

class QLabel;
class QStackedLayout;

namespace mirn {

class RollingText;

class MirnArch;

// Where one timed sitting of a practice stands.
struct PracticeSessionState {
    enum class Kind { idle, running, targetReached, done };
    Kind kind = Kind::idle;
    double seconds = 0;  // elapsed (running, target reached) or logged (done)

    bool operator==(const PracticeSessionState&) const = default;
};

// Times one sitting of one practice from a practice chip: "Start" runs a one-second clock (inside a
// progress ring when a time goal has more than 30 s left this period, turning to "Target reached." when
// it is met), "Stop" records a sitting of 30 s or more through the central state and closes the panel
// 1.1 s later; the close button ends the sitting the same way and closes at once.
class ClearEveningPracticeSheet final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPanelWidth = 420;

    ClearEveningPracticeSheet(MirnArch& arch, platform::Clock& clock, Habit habit, QWidget* parent = nullptr);
    ~ClearEveningPracticeSheet() override;

    const PracticeSessionState& state() const { return state_; }
    double elapsed() const { return elapsed_; }
    // What is left of the goal in its period now.
    double remaining() const;
    bool targetApplies() const;
    QString targetText() const;
    QString elapsedText() const;
    // The share of the ring drawn, 0…1.
    double progress() const;

    void start();
    void tick();
    void finish();
    void closeNow();

private:
    void stopTimer();
    void scheduleTick();
    void refresh();

    MirnArch& arch_;
    platform::Clock& clock_;
    Habit habit_;
    PracticeSessionState state_;
    double elapsed_ = 0;
    std::optional<platform::Clock::TimerId> timer_;
    bool didDismiss_ = false;
    QStackedLayout* faces_ = nullptr;
    QWidget* idleFace_ = nullptr;
    QWidget* runningFace_ = nullptr;
    QWidget* targetFace_ = nullptr;
    QWidget* doneFace_ = nullptr;
    QLabel* idleLine1_ = nullptr;
    QLabel* idleLine2_ = nullptr;
    RollingText* runningClock_ = nullptr;
    QLabel* runningOf_ = nullptr;
    QWidget* ring_ = nullptr;
    RollingText* targetClock_ = nullptr;
    QLabel* doneMinutes_ = nullptr;
    QLabel* doneLine_ = nullptr;
};

}  // namespace mirn
