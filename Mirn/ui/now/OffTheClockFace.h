#pragma once

#include "ui/now/NowFace.h"

class QVBoxLayout;

namespace mirn {

class MotionValue;

class InkLabel;
class NowTextButton;
class NowCapsuleButton;
class OffTheClockHeadline;
class OffTheClockLoggedRow;
class OffTheClockCentreRow;
class OffTheClockOffer;

// The quiet faces when no timer runs and no block waits: the evening (the working day is over, the
// plan is not done), the finished day, and the open day (loaded, nothing planned). Each shows a
// headline, today's logged sessions and the offer of backlog blocks and practices.
class OffTheClockFace final : public NowFace {
    Q_OBJECT
public:
    enum class Kind { evening, dayComplete, openDay };
    OffTheClockFace(NowView& now, Kind kind, QWidget* parent);
    void sync() override;
    bool showsClockTime() const override { return kind_ == Kind::openDay; }

    Kind kind() const { return kind_; }
    OffTheClockHeadline* headline() const { return headline_; }
    OffTheClockLoggedRow* loggedRow() const { return logged_; }
    OffTheClockOffer* offer() const { return offer_; }
    InkLabel* countLine() const { return countLine_; }
    InkLabel* openDayTitle() const { return openTitle_; }
    NowCapsuleButton* refreshButton() const { return refresh_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    Kind kind_;
    InkLabel* eyebrow_ = nullptr;
    OffTheClockHeadline* headline_ = nullptr;
    // The moon's opacity: after a completion that ends the day it fades in (ease-in 0.4 s).
    MotionValue* moon_ = nullptr;
    InkLabel* openTitle_ = nullptr;
    InkLabel* openLine_ = nullptr;
    OffTheClockLoggedRow* logged_ = nullptr;
    InkLabel* countLine_ = nullptr;
    OffTheClockOffer* offer_ = nullptr;
    OffTheClockCentreRow* offerRow_ = nullptr;
    NowCapsuleButton* refresh_ = nullptr;
    bool arrived_ = false;
};

// A breathing-room block in progress: two quiet lines and, when a weekly goal is short, a link that
// opens quick add.
class BreathingRoomFace final : public NowFace {
    Q_OBJECT
public:
    BreathingRoomFace(NowView& now, QWidget* parent);
    void sync() override;
    NowTextButton* rhythmLink() const { return link_; }

private:
    NowTextButton* link_ = nullptr;
};

}  // namespace mirn
