#pragma once

#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "platform/Date.h"
#include "ui/now/NowFace.h"

#include <functional>
#include <optional>

class QVBoxLayout;

namespace mirn {

class CompletionAnimation;
class FocusControlRow;
class InkLabel;
class MotionValue;
class NowPresence;
class NowTextButton;
class SequenceMarker;
class UpcomingBlockCard;

// "Done around" over the promised end of the sitting in large Didot numerals, dimmed with a pause
// line while the timer is paused. It draws what it is told; its owner tells it each second.
class TimerHeroText final : public QWidget {
    Q_OBJECT
public:
    explicit TimerHeroText(QWidget* parent = nullptr);

    struct Reading {
        QString doneAround;  // the clock time
        bool isPaused = false;
        bool pausedWhileAway = false;
    };
    void setReading(const Reading& reading);
    const Reading& reading() const { return reading_; }
    // How far the read-out has gone into its paused look: 0 running, 1 paused (the numerals at 0.38,
    // the pause line in full). The pause line always has its room, so pausing moves nothing.
    void setPauseLevel(double level);
    double pauseLevel() const { return pauseLevel_; }
    // A new end time cross-fades in over the old one on the spring: how far, 0…1 (1 at rest), and the
    // time leaving meanwhile.
    double timeChange() const;
    const QString& leavingTime() const { return leavingTime_; }
    // The rectangle the end time is drawn in, in the widget's coordinates.
    QRectF timeRect() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Reading reading_;
    double pauseLevel_ = 0.0;
    QString leavingTime_;
    MotionValue* timeChange_ = nullptr;
    // The words of the pause line, kept while it fades out after a resume.
    QString pauseLine_ = QStringLiteral("paused");
};

// The face of a running focus sitting: the block's title, when it will be done, the controls,
// "Enough for now", and the idle check-in when the central state asks whether the person is still on it.
class FocusHeroFace final : public NowFace {
    Q_OBJECT
public:
    FocusHeroFace(NowView& now, QWidget* parent);
    ~FocusHeroFace() override;
    void sync() override;

    TimerHeroText* timerText() const { return timerText_; }
    SequenceMarker* sequenceMarker() const { return marker_; }
    FocusControlRow* controls() const { return controls_; }
    NowTextButton* enoughForNow() const { return enough_; }
    QWidget* checkIn() const { return checkIn_; }
    bool hasFiredTenMinuteBeat() const { return hasFiredTenMinuteBeat_; }
    InkLabel* titleLabel() const { return title_; }
    const CompletionAnimation& titleCompletion() const { return *completion_; }
    UpcomingBlockCard* preview() const { return preview_; }
    std::vector<NowBlockPlace> blockPlaces() const override;
    // The arrival of the hero's pieces: the title, the time read-out, the control row (which also
    // rises 8 points into place) and "Enough for now"; 0 gone, 1 there.
    double titlePresence() const;
    double timerPresence() const;
    double controlsPresence() const;
    double enoughPresence() const;
    double controlsOffset() const;
    // The idle question's presence, 0 gone to 1 there.
    double checkInPresence() const;

private:
    void syncClock();

    InkLabel* title_ = nullptr;
    // Strikes and dims the title while the sitting is being finished.
    CompletionAnimation* completion_ = nullptr;
    InkLabel* portion_ = nullptr;
    TimerHeroText* timerText_ = nullptr;
    FocusControlRow* controls_ = nullptr;
    NowTextButton* enough_ = nullptr;
    QWidget* checkIn_ = nullptr;
    InkLabel* checkInQuestion_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    SequenceMarker* marker_ = nullptr;
    UpcomingBlockCard* preview_ = nullptr;
    QWidget* previewHolder_ = nullptr;
    // "Enough for now" beats once when ten active minutes have passed, again after each new arrival or reset.
    MotionValue* beat_ = nullptr;
    MotionValue* pause_ = nullptr;
    MotionValue* previewPresence_ = nullptr;
    NowPresence* titleIn_ = nullptr;
    NowPresence* portionIn_ = nullptr;
    NowPresence* timerIn_ = nullptr;
    NowPresence* controlsIn_ = nullptr;
    NowPresence* enoughIn_ = nullptr;
    NowPresence* checkInIn_ = nullptr;
    int beatToken_ = -1;
    bool hasFiredTenMinuteBeat_ = false;
    // While paused the clock's seconds stand still but the promised end moves on: the read-out is
    // brought up to date when its minute next turns.
    std::optional<platform::Clock::TimerId> pausedTurn_;
};

}  // namespace mirn
