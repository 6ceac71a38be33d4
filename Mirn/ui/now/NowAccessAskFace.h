#pragma once

#include "ui/now/NowFace.h"

namespace mirn {

class InkLabel;
class NowTextButton;

// Access to the task lists was granted once and is gone now: the screen says so and offers the
// folder where it is put right. Each return to the application reads access afresh, so the screen
// moves on by itself once access is back.
class NowAccessAskFace final : public NowFace {
    Q_OBJECT
public:
    NowAccessAskFace(NowView& now, QWidget* parent);
    void sync() override;
    bool showsClockTime() const override { return true; }

    InkLabel* body() const { return body_; }
    NowTextButton* button() const { return button_; }
    // What the application's return does while the ask is on screen.
    void recheckAccess();

private:
    InkLabel* eyebrow_ = nullptr;
    InkLabel* body_ = nullptr;
    NowTextButton* button_ = nullptr;
};

}  // namespace mirn
