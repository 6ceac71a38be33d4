/*
 * Decides when tomorrow's slip shows in the page's corner and when the evening ritual opens from
 * it, and carries both through opening and closing. The dusk tick, date changes in the central
 * state and a click on the slip lead to open() or closeRitual(), and both end in
 * setRitualPresented(), which fades the slip and presents or dismisses the panel. Closing takes
 * two steps, the closing signal first and the dismissal 0.33 s later, with closeTick_ telling a
 * stale close from the current one. Whether the slip shows is worked out from the time of day and
 * the ritual's flags in refreshFloatVisibility().
 */
#include "ui/evening/EveningRitualPanel.h"

#include "state/MirnArch.h"
#include "ui/evening/EveningSelectionView.h"
#include "ui/evening/RitualCloseSignal.h"
#include "ui/evening/TomorrowsPlanFloat.h"
#include "ui/kit/Motion.h"
#include "ui/kit/PanelPresenter.h"

#include <QDate>
#include <QEvent>
#include <QLocale>
#include <QTimer>

namespace mirn {

EveningRitualPanel::EveningRitualPanel(MirnArch& arch, PanelPresenter& panels, platform::Clock& clock, HabitStore* habits,
                                       QWidget* parent, MirnPreferencesManager* preferences)
    : QWidget(parent),
      arch_(arch),
      panels_(panels),
      clock_(clock),
      habits_(habits),
      preferences_(preferences),
      ritualClosing_(new RitualCloseSignal(this)),
      floatPresence_(new MotionValue(0, this))
{
    setObjectName(QStringLiteral("eveningRitualPanel"));
    setAttribute(Qt::WA_NoSystemBackground);
    // The label is worked out anew at each call. The central state's calendar takes the day apart
    // and QDate carries only those fields, so no time zone conversion can shift it; a Friday the
    // 14th reads "Friday 14" in an English locale.
    float_ = new TomorrowsPlanFloat(
        [this] {
            const platform::Calendar calendar = arch_.calendar();
            const platform::Date tomorrow = arch_.startOfTomorrow();
            return QLocale().toString(QDate(calendar.year(tomorrow), calendar.month(tomorrow), calendar.day(tomorrow)),
                                      QStringLiteral("dddd d"));
        },
        this);
    connect(float_, &QAbstractButton::clicked, this, &EveningRitualPanel::openRitualManually);
    // What must keep off the slip (the window's corner cards) finds it here.
    reportPanelAnchor(float_, MirnPanelAnchor{QString::fromLatin1(kSlipAnchor)});
    float_->hide();
    float_->setPresence(0);
    connect(floatPresence_, &MotionValue::valueChanged, float_, &TomorrowsPlanFloat::setPresence);
    connect(floatPresence_, &MotionValue::finished, this, [this] {
        // Gone once faded: the slip's frame stops taking room over the grid.
        if (floatPresence_->value() <= 0 && float_->isVisibleTo(this)) {
            float_->hide();
            placeFloat();
        }
    });
    // A child gets no event when its parent resizes, so the filter watches the page to keep the
    // slip in its corner.
    if (parent)
        parent->installEventFilter(this);
    connect(&arch_, &MirnArch::ritualDuskHandledDateChanged, this, [this] {
        openRitualAtDusk();
        refreshFloatVisibility();
    });
    connect(&arch_, &MirnArch::calledItADayDateChanged, this, &EveningRitualPanel::openRitualAtDusk);
}

EveningRitualPanel::~EveningRitualPanel()
{
    if (tickTimer_)
        clock_.cancel(*tickTimer_);
    if (ritualPanelID_) {
        // Taken out of the field first: onDismiss resets the same field and can still reach this
        // object while the destructor's body runs.
        const QUuid id = *ritualPanelID_;
        ritualPanelID_.reset();
        panels_.dismiss(id);
    }
}

void EveningRitualPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // After the tab switch that showed the page has closed the panels of the page before.
    QTimer::singleShot(0, this, [this] {
        duskTick();
        armDuskTick();
    });
}

void EveningRitualPanel::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Hidden, the slip does not go on fading: it lands where it was going.
    if (floatPresence_->isAnimating()) {
        floatPresence_->setValue(floatPresence_->target());
        if (floatPresence_->value() <= 0) {
            float_->hide();
            placeFloat();
        }
    }
}

void EveningRitualPanel::armDuskTick()
{
    // Showing the panel again replaces the pending tick, so only one chain of ticks runs.
    if (tickTimer_)
        clock_.cancel(*tickTimer_);
    tickTimer_ = clock_.scheduleAfter(duskTickSeconds, this, [this] {
        // A hidden panel lets the chain end here; the next showEvent() starts it again.
        tickTimer_.reset();
        if (!isVisible())
            return;
        duskTick();
        armDuskTick();
    });
}

void EveningRitualPanel::duskTick()
{
    // Release goes first. A ritual it starts to close still counts as presented for 0.33 s, so
    // openRitualAtDusk() does not open it again in the same tick.
    releaseAutoOpenedRitual();
    openRitualAtDusk();
    refreshFloatVisibility();
}

bool EveningRitualPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        placeFloat();
    return QWidget::eventFilter(watched, event);
}

void EveningRitualPanel::placeFloat()
{
    // The widget is the slip's own frame in the page's bottom-trailing corner, so the grid keeps every
    // other click; without the slip it takes no room at all.
    const QSize hint = float_->sizeHint();
    // Kept even while the slip is hidden, because the ritual's panel needs the slip's size when it
    // opens.
    tomorrowSlipSize_ = hint;
    float_->setGeometry(0, 0, hint.width(), hint.height());
    const QWidget* page = parentWidget();
    if (!page)
        return;
    // On a 1000 x 700 page a 200 x 60 slip lands at x 780, y 616. Hidden, the frame shrinks to an
    // empty one at that slip's bottom-right corner.
    const QRect slip(page->width() - 20 - hint.width(), page->height() - 24 - hint.height(), hint.width(), hint.height());
    setGeometry(float_->isVisibleTo(this) ? slip : QRect(slip.bottomRight(), QSize(0, 0)));
    raise();
    if (tomorrowSlipHeight() != publishedSlipHeight_) {
        // Stored before the signal goes out, so a slot that leads back here does not emit the same
        // height again.
        publishedSlipHeight_ = tomorrowSlipHeight();
        emit tomorrowSlipHeightChanged(publishedSlipHeight_);
    }
    if (tomorrowSlipSpace() != publishedSlipSpace_) {
        publishedSlipSpace_ = tomorrowSlipSpace();
        emit tomorrowSlipSpaceChanged(publishedSlipSpace_);
    }
}

QSize EveningRitualPanel::tomorrowSlipSpace() const
{
    // Asks whether the slip would show if this widget did, so a hidden page does not make the
    // slip's space drop to nothing.
    return float_->isVisibleTo(this) ? tomorrowSlipSize_ : QSize();
}

void EveningRitualPanel::refreshFloatVisibility()
{
    const platform::Calendar calendar = arch_.calendar();
    const platform::Date now = clock_.now();
    const double timeOfDay = calendar.hour(now) + calendar.minute(now) / 60.0;
    // The slip shows from 16:00, or an hour before the daylight edge if that is earlier: an edge
    // at 16:30 gives 15.5, while one at 19:00 gives 18 and leaves 16.
    double threshold = 16.0;
    if (const std::optional<platform::Date> edge = arch_.daylightEdge(now)) {
        const double edgeHours = (*edge - calendar.startOfDay(now)) / 3600.0;
        threshold = std::min(16.0, edgeHours - 1.0);
    }
    floatVisible_ = !ritualPresented_ && timeOfDay >= threshold;
    const bool layerPresent = (!ritualPresented_ && !ritualClosing_->isClosing()) || ritualWarming_;
    showFloat(floatVisible_ && layerPresent);
}

double EveningRitualPanel::floatPresence() const
{
    return floatPresence_->value();
}

void EveningRitualPanel::showFloat(bool shown)
{
    const double target = shown ? 1 : 0;
    // Nothing to animate when the slip is at its target or heading there and its visibility fits;
    // a running fade-out still needs it visible. Without this, each dusk tick would start the
    // motion over.
    if (floatPresence_->target() == target && (floatPresence_->isAnimating() || floatPresence_->value() == target)
        && float_->isVisibleTo(this) == (shown || floatPresence_->isAnimating())) {
        placeFloat();
        return;
    }
    if (shown)
        float_->show();
    // The ritual comes and goes on its spring (response 0.32 s, damping 0.85); under reduce motion the
    // slip only fades (ease-out 0.16 s). A slip that shows with the time of day eases in gently.
    Animation animation = MirnMotion::gentle();
    if (presentedChanging_)
        animation = MirnMotion::reduceMotion() ? Animation::timed(TimedCurve::Ease::easeOut, 0.16) : Animation::spring(0.32, 0.85);
    // Comes after show(), since placeFloat() gives room only to a visible slip. On the way out the
    // slip is still visible here and keeps its frame until the fade has finished.
    placeFloat();
    floatPresence_->animateTo(target, animation);
}

void EveningRitualPanel::open(bool manual)
{
    ritualOpenedManually_ = manual;
    setReleasedOnLock(false);
    // Makes a close still waiting out its 0.33 s stale. ritualPresented_ is then still true, so
    // setRitualPresented() returns at once and the panel already up stays.
    ++closeTick_;
    ritualClosing_->setIsClosing(false);
    ritualWarming_ = true;
    setRitualPresented(true);
}

void EveningRitualPanel::setReleasedOnLock(bool released)
{
    if (eveningReleasedOnLock_ == released)
        return;
    eveningReleasedOnLock_ = released;
    emit releasedOnLockChanged(released);
}

void EveningRitualPanel::openRitualAtDusk()
{
    if (!ritualPresented_ && arch_.shouldOpenRitualAtDusk(arch_.hasHandledRitualDuskToday()))
        open(false);
}

void EveningRitualPanel::openRitualManually()
{
    open(true);
}

// Takes back only a ritual that opened by itself, once the edge is no longer past and the day has
// not been called. One opened from the slip stays.
void EveningRitualPanel::releaseAutoOpenedRitual()
{
    if (!ritualOpenedManually_ && ritualPresented_ && !arch_.isPastEdgeNow() && !arch_.hasCalledItADayToday())
        closeRitual();
}

void EveningRitualPanel::closeRitual()
{
    ritualOpenedManually_ = false;
    ritualWarming_ = false;
    // Each close carries its own number: if this one is 5 and the ritual reopens, the counter is 6
    // and the delayed call does nothing. A second close likewise restarts the wait.
    const int tick = ++closeTick_;
    ritualClosing_->setIsClosing(true);
    clock_.scheduleAfter(0.33, this, [this, tick] { finishClosingRitual(tick); });
}

void EveningRitualPanel::finishClosingRitual(int tick)
{
    if (closeTick_ != tick)
        return;
    // Must precede setRitualPresented(): its refresh keeps the slip away while the signal is
    // closing, so in the other order the slip would not return until a later refresh.
    ritualClosing_->setIsClosing(false);
    setRitualPresented(false);
}

void EveningRitualPanel::setRitualPresented(bool presented)
{
    if (ritualPresented_ == presented)
        return;
    ritualPresented_ = presented;
    emit ritualPresentedChanged(presented);
    // Raised for this one refresh only, so showFloat() moves the slip with the ritual and not with
    // the slower time-of-day motion.
    presentedChanging_ = true;
    refreshFloatVisibility();
    presentedChanging_ = false;
    if (presented) {
        presentRitualPanel();
    } else if (ritualPanelID_) {
        // ritualPresented_ is already false, so onDismiss only forgets the id and does not refresh
        // again.
        panels_.dismiss(*ritualPanelID_);
    }
}

void EveningRitualPanel::presentRitualPanel()
{
    // Brings tomorrowSlipSize_ up to date before it is copied for the panel's content.
    placeFloat();
    const QSize slip = tomorrowSlipSize_;
    PanelPresenter::Panel panel;
    panel.id = QUuid::createUuid();
    panel.width = 340;
    panel.placement = MirnPanelPlacement::morphing();
    // The callbacks handed to the presenter may run after this widget is gone; the pointer is null
    // by then and each of them checks it.
    QPointer<EveningRitualPanel> self(this);
    panel.content = [self, slip](std::function<void()>) -> QWidget* {
        if (!self)
            return nullptr;
        EveningSelectionView::Inputs inputs;
        inputs.closedSlipSize = slip;
        inputs.closing = self->ritualClosing_;
        inputs.preferences = self->preferences_;
        inputs.onPaperOpens = [self] {
            if (self)
                self->ritualWarming_ = false;
        };
        inputs.onTuckAway = [self] {
            if (self)
                self->closeRitual();
        };
        inputs.releaseEveningOnLock = [self] {
            if (self)
                self->setReleasedOnLock(true);
        };
        return new EveningSelectionView(self->arch_, self->clock_, self->habits_, std::move(inputs));
    };
    panel.onDismiss = [self] {
        if (!self)
            return;
        self->ritualPanelID_.reset();
        // A panel closed from outside (a tab switch) leaves the ritual down.
        if (self->ritualPresented_) {
            self->ritualPresented_ = false;
            self->refreshFloatVisibility();
        }
    };
    // Refuses the immediate close and starts the ritual's own, which dismisses the panel once the
    // closing time has passed.
    panel.shouldClose = [self] {
        if (self)
            self->closeRitual();
        return false;
    };
    // Stored before present(), which takes the panel over, so whatever that call sets off already
    // finds the id.
    ritualPanelID_ = panel.id;
    panels_.present(std::move(panel));
}

}  // namespace mirn
