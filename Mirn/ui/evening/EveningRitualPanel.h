#pragma once

#include "platform/Clock.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

namespace mirn {

class EveningSelectionView;
class HabitStore;
class MirnArch;
class MirnPreferencesManager;
class MotionValue;
class PanelPresenter;
class RitualCloseSignal;
class TomorrowsPlanFloat;

// The evening ritual's place on the Schedule tab: tomorrow's slip over the week grid's
// bottom-trailing corner in the late afternoon, the ritual opened by itself at dusk or from the slip,
// withdrawn when an automatic opening no longer applies, closed with a short closing phase, and
// presented in a morphing panel of the panel presenter.
class EveningRitualPanel final : public QWidget {
    Q_OBJECT
public:
    EveningRitualPanel(MirnArch& arch, PanelPresenter& panels, platform::Clock& clock, HabitStore* habits, QWidget* parent,
                       MirnPreferencesManager* preferences = nullptr);
    ~EveningRitualPanel() override;

    bool ritualPresented() const { return ritualPresented_; }
    bool ritualWarming() const { return ritualWarming_; }
    bool ritualOpenedManually() const { return ritualOpenedManually_; }
    bool eveningReleasedOnLock() const { return eveningReleasedOnLock_; }
    bool floatVisible() const { return floatVisible_; }
    // How much of tomorrow's slip shows now, while it comes and goes.
    double floatPresence() const;
    // The measured height of tomorrow's slip while it is offered, else 0.
    int tomorrowSlipHeight() const { return floatVisible_ ? tomorrowSlipSize_.height() : 0; }
    // The room the slip takes in the page's corner while it is on screen at all (fading included).
    QSize tomorrowSlipSpace() const;
    static constexpr const char* kSlipAnchor = "tomorrowSlip";
    const RitualCloseSignal& closing() const { return *ritualClosing_; }
    TomorrowsPlanFloat* tomorrowFloat() const { return float_; }
    const std::optional<QUuid>& ritualPanelID() const { return ritualPanelID_; }

    void openRitualAtDusk();
    void openRitualManually();
    void releaseAutoOpenedRitual();
    void closeRitual();
    // The time-of-day rules, run on each 30 s tick.
    void duskTick();

    static constexpr double duskTickSeconds = 30.0;

signals:
    // The ritual released tomorrow's plan on lock-in (true), or was opened again (false).
    void releasedOnLockChanged(bool released);
    void ritualPresentedChanged(bool presented);
    void tomorrowSlipHeightChanged(int height);
    void tomorrowSlipSpaceChanged(QSize space);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void open(bool manual);
    void finishClosingRitual(int tick);
    void setRitualPresented(bool presented);
    void presentRitualPanel();
    void refreshFloatVisibility();
    // The slip shows or goes: on the ritual's opening spring when the ritual comes or goes, else
    // with the gentle ease.
    void showFloat(bool shown);
    bool presentedChanging_ = false;
    void placeFloat();
    void armDuskTick();
    void setReleasedOnLock(bool released);

    MirnArch& arch_;
    PanelPresenter& panels_;
    platform::Clock& clock_;
    HabitStore* habits_;
    MirnPreferencesManager* preferences_;
    RitualCloseSignal* ritualClosing_;
    MotionValue* floatPresence_;
    TomorrowsPlanFloat* float_;
    bool ritualPresented_ = false;
    bool eveningReleasedOnLock_ = false;
    bool ritualOpenedManually_ = false;
    bool ritualWarming_ = false;
    bool floatVisible_ = false;
    QSize tomorrowSlipSize_;
    int publishedSlipHeight_ = 0;
    QSize publishedSlipSpace_;
    int closeTick_ = 0;
    std::optional<QUuid> ritualPanelID_;
    std::optional<platform::Clock::TimerId> tickTimer_;
};

}  // namespace mirn
