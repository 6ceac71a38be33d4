/*
 * Builds the face of a running sitting and keeps it in step with the state held by the view and
 * its MirnArch. sync() brings everything up to date from the active block, while syncClock()
 * handles only the time, the pause look and the ink and beat of "Enough for now"; it runs on each
 * elapsedChanged, from sync(), and from a timer while paused. Clicks go straight to NowView and
 * change nothing here: the result shows when the state is next read. Motion runs through
 * MotionValue and NowPresence, whose changes reach the child widgets by signal.
 */
#include "ui/now/FocusHeroFace.h"

#include "focus/FocusClock.h"
#include "model/ScheduledBlock.h"
#include "reading/DurationText.h"
#include "rhythm/SpeedHint.h"
#include "state/MirnArch.h"
#include "ui/kit/BlockModifiers.h"
#include "ui/kit/FrameSchedule.h"
#include "ui/kit/InkLabel.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Tokens.h"
#include "ui/now/FocusControlRow.h"
#include "ui/now/NowButtons.h"
#include "ui/now/NowText.h"
#include "ui/now/NowBlockGlide.h"
#include "ui/now/NowPresence.h"
#include "ui/now/NowView.h"
#include "ui/now/SequenceMarker.h"
#include "ui/now/UpcomingBlockCard.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace mirn {

namespace {

constexpr int kDoneAroundSize = 22;
constexpr int kEndTimeSize = 110;

QFont heroLabelFont()
{
    QFont font = MirnFont::didone(kDoneAroundSize);
    font.setItalic(true);
    return font;
}

// The hero's steps (the title, the read-out, the controls, "Enough for now") each arrive on their
// own curve; the read-out's dim for a pause eases in and out.
Animation heroEaseOut(double seconds)
{
    return Animation::timed(TimedCurve::Ease::easeOut, seconds);
}

Animation heroEaseInOut(double seconds)
{
    return Animation::timed(TimedCurve::Ease::easeInOut, seconds);
}

// At full pause the numerals and the label keep 0.38 of their ink. The next two values are the
// size and the strongest opacity of the card that waits below during a finish.
constexpr double kPausedInk = 0.38;
constexpr double kPreviewScale = 0.82;
constexpr double kPreviewOpacity = 0.5;

}  // namespace

// ---- TimerHeroText

TimerHeroText::TimerHeroText(QWidget* parent) : QWidget(parent), timeChange_(new MotionValue(1.0, this))
{
    setObjectName(QStringLiteral("timerHeroText"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(timeChange_, &MotionValue::valueChanged, this, qOverload<>(&QWidget::update));
    // Once the fade is over the old time is forgotten, so paintEvent skips its first layer and
    // draws the new time at full strength.
    connect(timeChange_, &MotionValue::finished, this, [this] {
        leavingTime_.clear();
        update();
    });
}

double TimerHeroText::timeChange() const
{
    return timeChange_->value();
}

void TimerHeroText::setReading(const Reading& reading)
{
    // The owner repeats the reading each second. If all three fields are the same the call ends
    // here, so a fade under way is not started over and nothing is redrawn.
    if (reading.doneAround == reading_.doneAround && reading.isPaused == reading_.isPaused
        && reading.pausedWhileAway == reading_.pausedWhileAway)
        return;
    // The end time moved (a minute turned, a pause pushed it): the new time fades in over the old.
    if (reading.doneAround != reading_.doneAround && !reading_.doneAround.isEmpty() && isVisible()) {
        // The old time has to be saved before reading_ is replaced below. The first reading finds
        // an empty old time and a hidden widget has no one watching, so both change without a
        // fade. If another change comes mid-fade, the fade starts again from zero with the latest
        // old time.
        leavingTime_ = reading_.doneAround;
        timeChange_->setValue(0.0);
        timeChange_->animateTo(1.0, MirnMotion::spring());
    }
    reading_ = reading;
    if (reading.isPaused)
        pauseLine_ = reading.pausedWhileAway ? QStringLiteral("paused while away") : QStringLiteral("paused");
    setAccessibleName(QStringLiteral("Done around ") + reading.doneAround);
    update();
}

void TimerHeroText::setPauseLevel(double level)
{
    if (level == pauseLevel_)
        return;
    pauseLevel_ = level;
    update();
}

QSize TimerHeroText::sizeHint() const
{
    // The width is measured on a fixed sample, so it does not shift as the digits change. The
    // height adds up label, gap of 8, numerals, gap of 8 and pause line; timeRect() and
    // paintEvent() place things by the same gaps, so change them together.
    const QFontMetrics label(heroLabelFont());
    const QFontMetrics time(MirnFont::didone(kEndTimeSize));
    const QFontMetrics pause(MirnFont::sans(12));
    return {time.horizontalAdvance(QStringLiteral("00:00")), label.height() + 8 + time.height() + 8 + pause.height()};
}

QSize TimerHeroText::minimumSizeHint() const
{
    // Half the width goes with the numerals' own limit: they may shrink to half size before they
    // are cut. The height stays whole because the label and the pause line do not shrink.
    return {sizeHint().width() / 2, sizeHint().height()};
}

QRectF TimerHeroText::timeRect() const
{
    const QFontMetrics label(heroLabelFont());
    QFont font = MirnFont::didone(kEndTimeSize);
    const QFontMetricsF metrics(font);
    // Text too wide for the widget is scaled to fit, but not below half. With 300 available and a
    // natural width of 400, the scale is 0.75 and the rectangle starts at 0 and is 300 wide. Text
    // that fits keeps its size and is centred.
    const double natural = metrics.horizontalAdvance(reading_.doneAround);
    const double scale = natural > width() ? std::max(0.5, width() / natural) : 1.0;
    const double w = natural * scale;
    const double h = metrics.height() * scale;
    return {(width() - w) / 2.0, label.height() + 8.0, w, h};
}

void TimerHeroText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The dim runs in a straight line from 1.0 when running to 0.38 when paused: at level 0.5 it
    // is 1 - 0.62 * 0.5 = 0.69. The clamp keeps an overshooting level from pushing the ink out of
    // that range.
    const double dim = 1.0 - (1.0 - kPausedInk) * std::clamp(pauseLevel_, 0.0, 1.0);
    const QFont labelFont = heroLabelFont();
    const QFontMetrics label(labelFont);
    painter.setFont(labelFont);
    painter.setPen(withOpacity(MirnPalette::inkSecondary.in(this), dim));
    painter.drawText(QRect(0, 0, width(), label.height()), Qt::AlignCenter, QStringLiteral("Done around"));

    const QRectF time = timeRect();
    QFont timeFont = MirnFont::didone(kEndTimeSize);
    const double natural = QFontMetricsF(timeFont).horizontalAdvance(reading_.doneAround);
    // The same shrinking as in timeRect(), in whole pixels: 300 wide against 400 natural gives 110
    // * 300 / 400 = 82, and 55 is the floor. An empty reading has a natural width of 0 and never
    // enters the branch, so there is no division by zero. What is still too wide at 55 is elided
    // below.
    if (natural > width())
        timeFont.setPixelSize(std::max(kEndTimeSize / 2, static_cast<int>(kEndTimeSize * width() / natural)));
    painter.setFont(timeFont);
    // The spring may run past 1, which would give the old time a negative opacity, hence the
    // clamp. At 0.25 the old time is drawn at 0.75 and the new at 0.25, each multiplied by the
    // pause dim.
    const double change = std::clamp(timeChange_->value(), 0.0, 1.0);
    if (!leavingTime_.isEmpty() && change < 1.0) {
        painter.setPen(withOpacity(MirnPalette::ink.in(this), dim * (1.0 - change)));
        painter.drawText(QRectF(0, time.top(), width(), time.height()), Qt::AlignCenter,
                         QFontMetrics(timeFont).elidedText(leavingTime_, Qt::ElideRight, width()));
    }
    painter.setPen(withOpacity(MirnPalette::ink.in(this), dim * (leavingTime_.isEmpty() ? 1.0 : change)));
    painter.drawText(QRectF(0, time.top(), width(), time.height()), Qt::AlignCenter,
                     QFontMetrics(timeFont).elidedText(reading_.doneAround, Qt::ElideRight, width()));

    // The painter's opacity is left changed afterwards, so this must stay the last thing drawn.
    // The line hangs from the bottom of the numerals and moves up with them when they shrink.
    if (pauseLevel_ > 0.0) {
        painter.setOpacity(std::min(pauseLevel_, 1.0));
        painter.setFont(MirnFont::sans(12));
        painter.setPen(MirnPalette::inkMuted.in(this));
        painter.drawText(QRectF(0, time.bottom() + 8, width(), QFontMetrics(MirnFont::sans(12)).height()), Qt::AlignCenter,
                         pauseLine_);
    }
}

// ---- FocusHeroFace

FocusHeroFace::FocusHeroFace(NowView& now, QWidget* parent) : NowFace(now, parent)
{
    setObjectName(QStringLiteral("focusHeroFace"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(48, 0, 48, 0);
    outer->setSpacing(0);
    // This stretch and its twin at the end share the spare height, which keeps the column and the
    // card below it centred together.
    outer->addStretch(1);

    column_ = new QVBoxLayout;
    column_->setSpacing(0);
    marker_ = new SequenceMarker(this);
    column_->addWidget(marker_, 0, Qt::AlignHCenter);
    column_->addSpacing(12);
    title_ = new InkLabel(QString(), MirnPalette::ink, MirnFont::serif(20), this);
    title_->setObjectName(QStringLiteral("focusTitle"));
    QWidget* titleRow = nowCentredRow(title_, 820, this);
    column_->addWidget(titleRow);
    // The title's own opacity follows its arrival; the completion dims the row around it.
    completion_ = new CompletionAnimation(this);
    completion_->decorate(*title_, *titleRow);
    portion_ = new InkLabel(QString(), MirnPalette::inkMuted, MirnFont::sans(11), this);
    portion_->setObjectName(QStringLiteral("focusPortion"));
    column_->addSpacing(4);
    column_->addWidget(portion_, 0, Qt::AlignHCenter);
    column_->addSpacing(12);

    timerText_ = new TimerHeroText(this);
    column_->addWidget(timerText_);

    controls_ = new FocusControlRow(true, this);
    column_->addSpacing(48);
    column_->addWidget(controls_, 0, Qt::AlignHCenter);
    // The row keeps no answer of its own. After a click on pause, the symbol changes only when
    // sync() passes the paused state back through setPaused().
    connect(controls_, &FocusControlRow::resetClicked, this, [this] { now_.resetFocus(); });
    connect(controls_, &FocusControlRow::pauseToggleClicked, this, [this] { now_.togglePause(); });
    connect(controls_, &FocusControlRow::finishClicked, this, [this] { now_.finishFocus(); });

    enough_ = new NowTextButton(QStringLiteral("Enough for now"), MirnPalette::inkMuted, MirnFont::sans(12), this);
    enough_->setObjectName(QStringLiteral("enoughForNow"));
    column_->addSpacing(16);
    column_->addWidget(enough_, 0, Qt::AlignHCenter);
    connect(enough_, &QAbstractButton::clicked, this, [this] { now_.completePartial(); });
    // The scale of "Enough for now", 1.0 at rest. syncClock() pushes it up for the beat, and
    // sync() puts it back when the token changes.
    beat_ = new MotionValue(1.0, this);
    connect(beat_, &MotionValue::valueChanged, enough_, &NowTextButton::setScale);

    checkIn_ = new QWidget(this);
    checkIn_->setObjectName(QStringLiteral("stillOnCheckIn"));
    auto* checkColumn = new QVBoxLayout(checkIn_);
    checkColumn->setContentsMargins(0, 22, 0, 0);
    checkColumn->setSpacing(12);
    checkInQuestion_ = new InkLabel(QString(), MirnPalette::inkSecondary, MirnFont::serif(13, QFont::Normal, true), checkIn_);
    // The question wraps under a long title instead of widening the face.
    checkColumn->addWidget(nowCentredRow(checkInQuestion_, 560, checkIn_));
    auto* answers = new QHBoxLayout;
    answers->setSpacing(20);
    auto* keepGoing = new NowTextButton(QStringLiteral("Keep going"), MirnPalette::inkSecondary, MirnFont::sans(12), checkIn_);
    keepGoing->setObjectName(QStringLiteral("checkInKeepGoing"));
    auto* steppedAway = new NowTextButton(QStringLiteral("I stepped away"), MirnPalette::inkMuted, MirnFont::sans(12), checkIn_);
    steppedAway->setObjectName(QStringLiteral("checkInSteppedAway"));
    answers->addStretch(1);
    answers->addWidget(keepGoing);
    answers->addWidget(steppedAway);
    answers->addStretch(1);
    checkColumn->addLayout(answers);
    connect(keepGoing, &QAbstractButton::clicked, this, [this] { now_.keepGoing(); });
    connect(steppedAway, &QAbstractButton::clicked, this, [this] { now_.markSteppedAway(); });
    column_->addWidget(checkIn_);

    outer->addLayout(column_);
    // The holder stays hidden while it has no card, so the layout gives it no room and its top
    // margin of 28 does not push the column up.
    previewHolder_ = new QWidget(this);
    auto* previewRow = new QHBoxLayout(previewHolder_);
    previewRow->setContentsMargins(0, 28, 0, 0);
    previewHolder_->hide();
    outer->addWidget(previewHolder_, 0, Qt::AlignHCenter);
    outer->addStretch(1);

    // The pieces start at presence 0 and wait for sync() to let them in. Only the control row has
    // an offset as well, the 8 points it travels on arrival.
    titleIn_ = new NowPresence(title_, 0.0, 0.0);
    portionIn_ = new NowPresence(portion_, 0.0, 0.0);
    timerIn_ = new NowPresence(timerText_, 0.0, 0.0);
    controlsIn_ = new NowPresence(controls_, 8.0, 0.0);
    enoughIn_ = new NowPresence(enough_, 0.0, 0.0);
    checkIn_->hide();
    checkInIn_ = new NowPresence(checkIn_, 0.0, 0.0);
    // Landing can also mean that the question has fully arrived, so the presence is tested and the
    // widget is hidden only after a fade to nothing.
    connect(checkInIn_, &NowPresence::landed, checkIn_, [this](double presence) {
        if (presence <= 0.0)
            checkIn_->hide();
    });
    pause_ = new MotionValue(0.0, this);
    connect(pause_, &MotionValue::valueChanged, timerText_, &TimerHeroText::setPauseLevel);
    previewPresence_ = new MotionValue(0.0, this);
    // The card can be deleted by sync() while this value lives on, hence the test. Presence is
    // scaled by 0.5, so the card's strongest look is half opacity.
    connect(previewPresence_, &MotionValue::valueChanged, this, [this](double presence) {
        if (preview_)
            preview_->setDrawnOpacity(kPreviewOpacity * presence);
    });

    // The one-second redraw: only the time and the ink of "Enough for now" follow the clock.
    connect(&now_.arch().focusClock(), &FocusClock::elapsedChanged, this, &FocusHeroFace::syncClock);
}

FocusHeroFace::~FocusHeroFace()
{
    // The pending call captures this face, so it is withdrawn before the face goes.
    if (pausedTurn_)
        now_.arch().clock().cancel(*pausedTurn_);
}

void FocusHeroFace::syncClock()
{
    // Each pass first drops the pending minute call and sets a new one only if the timer is still
    // paused. So at most one is waiting, and none is left after a resume or when no block is
    // active.
    if (pausedTurn_) {
        now_.arch().clock().cancel(*pausedTurn_);
        pausedTurn_.reset();
    }
    const ScheduledBlockRef& block = now_.arch().activeTimerBlock();
    if (!block)
        return;
    MirnArch& arch = now_.arch();
    // Until a start has been recorded, the block's scheduled time stands in for it.
    const platform::Date start = arch.timerStartTime().value_or(block->scheduledTime());
    const double elapsed = arch.focusClock().elapsed();
    const platform::Calendar calendar = now_.day().calendar();
    const platform::Date end = NowText::doneAround(now_.day().now(), start, block->duration(), elapsed, calendar);
    TimerHeroText::Reading reading;
    reading.doneAround = clockText(end, QLocale(), calendar);
    reading.isPaused = arch.isTimerPaused();
    reading.pausedWhileAway = arch.timerPauseReason() == TimerPauseReason::away;
    timerText_->setReading(reading);
    if (reading.isPaused) {
        // Paused, the end is the present plus what is left of the plan: its minute turns with the clock's.
        const double shifted = now_.day().now().timeIntervalSinceReferenceDate() + std::max(0.0, block->duration()) - elapsed;
        // Seconds left until the shifted end reaches its next full minute. An end at 125 s gives
        // 125 mod 60 = 5, so 55 s remain; one exactly on the minute gives 60. Adding 60 before the
        // second fmod handles times before the reference date: -10 becomes 50, so 10 s remain.
        const double until = 60.0 - std::fmod(std::fmod(shifted, 60.0) + 60.0, 60.0);
        // The extra millisecond puts the call just past the turn, where the new minute can be
        // read. The id is cleared first because that timer is spent; syncClock() then sets the
        // next one, so the read-out goes on turning for as long as the pause lasts.
        pausedTurn_ = arch.clock().scheduleAfter(std::max(until, 0.001) + 0.001, this, [this] {
            pausedTurn_.reset();
            syncClock();
        });
    }
    // The dim and the pause line ease in and out over 0.35 s; a screen no one sees just takes the look.
    const double paused = reading.isPaused ? 1.0 : 0.0;
    // The target is compared, not the current value: during the ease the value lies between 0 and
    // 1, and comparing it would restart the animation on each tick.
    if (pause_->target() != paused) {
        if (isVisible())
            pause_->animateTo(paused, heroEaseInOut(0.35));
        else
            pause_->setValue(paused);
    }
    // Ten minutes in, "Enough for now" takes the stronger ink over 0.3 s; a reset takes it back at once.
    if (elapsed >= 600.0)
        enough_->blendInk(MirnPalette::inkSecondary, heroEaseOut(0.3));
    else
        enough_->setInk(MirnPalette::inkMuted);
    // The flag allows one beat per token. The token test stops a tick that comes after the view
    // has moved to a new token, but before sync() has taken it up, from spending the beat on the
    // earlier arrival.
    if (!hasFiredTenMinuteBeat_ && elapsed >= 600.0 && beatToken_ == now_.heroBeatToken()) {
        hasFiredTenMinuteBeat_ = true;
        beat_->animateTo(1.08, Animation::timed(TimedCurve::Ease::easeOut, 0.22));
        // Up to 1.08 in 0.22 s, then back over another 0.22 s once the rise has had its time.
        // beat_ is passed as the context and captured directly, so the delayed step does not touch
        // the face.
        afterFrameDelay(beat_, 0.22, [beat = beat_] { beat->animateTo(1.0, Animation::timed(TimedCurve::Ease::easeOut, 0.22)); });
    }
}

void FocusHeroFace::sync()
{
    const ScheduledBlockRef& block = now_.arch().activeTimerBlock();
    // Without an active block the children keep their last look; nothing below may read the block
    // before this test.
    if (!block)
        return;
    MirnArch& arch = now_.arch();
    marker_->show(now_.day(), block->id());
    title_->setText(now_.day().blockTitle(*block, QStringLiteral("Task")));
    // The line shows only when this block is a part of something longer: 1500 s of a declared 3600
    // s shows both lengths, while a block as long as its declared total shows none.
    const bool portion = block->declaredTotalDuration && *block->declaredTotalDuration > block->duration();
    portion_->setVisible(portion);
    if (portion)
        portion_->setText(durationLabel(block->duration()) + QStringLiteral(" of ") + durationLabel(*block->declaredTotalDuration));
    if (beatToken_ != now_.heroBeatToken()) {
        // A new arrival or a reset builds a fresh button whose beat can fire again.
        beatToken_ = now_.heroBeatToken();
        // The flag and the token are renewed before syncClock() runs below. An arrival that
        // already has 600 s or more behind it therefore beats within this same call.
        hasFiredTenMinuteBeat_ = false;
        beat_->setValue(1.0);
    }
    syncClock();
    controls_->setPaused(arch.isTimerPaused());
    // While the finish plays, the row and the separate "Enough for now" button are both switched
    // off, so a second click cannot act on the sitting again from here.
    controls_->setControlsDisabled(now_.isCompletingHeroTask());
    completion_->setCompleting(now_.isCompletingHeroTask());
    enough_->setEnabled(!now_.isCompletingHeroTask());
    titleIn_->show(now_.showHeroTitle(), heroEaseOut(0.38));
    portionIn_->show(now_.showHeroTitle(), heroEaseOut(0.38));
    timerIn_->show(now_.showTimerRing(), heroEaseInOut(0.4));
    controlsIn_->show(now_.showControls(), heroEaseOut(0.22));
    // "Enough for now" follows the row a beat later.
    enoughIn_->show(now_.showControls(), heroEaseOut(0.22).delayed(0.1));

    // The idle question fades in and out (ease-in-out 0.3 s); it holds its room until it has gone.
    if (arch.stillOnTaskCheckIn()) {
        // The widget is shown before its fade begins, since a hidden one would have nothing to
        // fade in. The other branch asks isHidden(), not isVisible(), so it still works when the
        // whole face is off screen, and a question that was not up starts no fade.
        checkIn_->show();
        checkInIn_->show(true, heroEaseInOut(0.3));
    } else if (!checkIn_->isHidden()) {
        checkInIn_->show(false, heroEaseInOut(0.3));
    }
    checkInQuestion_->setText(QStringLiteral("Still on ") + now_.day().blockTitle(*block, QStringLiteral("this")) + QStringLiteral("?"));

    // The next block is asked for only during a finish; at other times a null leads to the branch
    // that clears the card.
    const NowView::BlockRef next = now_.isCompletingHeroTask() ? now_.nextBlock() : nullptr;
    // The pointer is set to null right after the delete because the presence callback and
    // blockPlaces() both test it.
    if (!next) {
        previewHolder_->hide();
        delete preview_;
        preview_ = nullptr;
    } else if (!preview_ || preview_->block() != next) {
        delete preview_;
        // What comes next waits below, small and quiet, fading in while the finish plays.
        preview_ = new UpcomingBlockCard(now_, next, false, 0, previewHolder_);
        preview_->setDrawnScale(kPreviewScale);
        // The card starts clear, so it does not flash at full strength when its holder is shown.
        preview_->setDrawnOpacity(0.0);
        previewHolder_->layout()->addWidget(preview_);
        previewHolder_->show();
        previewPresence_->setValue(0.0);
        if (isVisible())
            previewPresence_->animateTo(1.0, now_.stateChangeAnimation());
        else
            previewPresence_->setValue(1.0);
        // Sets the card from the value itself, without relying on a change signal: 0 at the start
        // of a fade, 0.5 when the face is hidden and presence went straight to 1.
        preview_->setDrawnOpacity(kPreviewOpacity * previewPresence_->value());
    } else {
        preview_->syncDot();
    }
}

std::vector<NowBlockPlace> FocusHeroFace::blockPlaces() const
{
    // Only a card that can be seen counts as a place. Its scale and opacity go along as drawn, so
    // a glide can set out from the small, quiet card and not from a full one.
    if (!preview_ || !preview_->isVisible())
        return {};
    return {NowBlockPlace{preview_->block()->id(), preview_, preview_->rect(), preview_->drawnScale(), preview_->drawnOpacity()}};
}

double FocusHeroFace::titlePresence() const
{
    return titleIn_->value();
}

double FocusHeroFace::timerPresence() const
{
    return timerIn_->value();
}

double FocusHeroFace::controlsPresence() const
{
    return controlsIn_->value();
}

double FocusHeroFace::enoughPresence() const
{
    return enoughIn_->value();
}

double FocusHeroFace::checkInPresence() const
{
    // A hidden question counts as gone, whatever value its presence was left at.
    return checkIn_->isHidden() ? 0.0 : checkInIn_->value();
}

double FocusHeroFace::controlsOffset() const
{
    // The offset lives in the effect on the row; with no such effect the row counts as in place.
    const auto* effect = qobject_cast<const NowPresenceEffect*>(controls_->graphicsEffect());
    return effect ? effect->offset() : 0.0;
}

}  // namespace mirn
