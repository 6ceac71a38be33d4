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
#include "ui/now/NowView.h"
#include "ui/now/SequenceMarker.h"
#include "ui/now/UpcomingBlockCard.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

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

// Shows or hides a piece of the hero by its opacity, so that it keeps its place in the column; it
// arrives over `ms`.
void heroSetShown(QWidget* widget, bool shown, int ms)
{
    if (shown) {
        if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect()); effect && effect->opacity() < 1.0)
            fadeIn(widget, ms);
        return;
    }
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(0.0);
}

}  // namespace

// ---- TimerHeroText

TimerHeroText::TimerHeroText(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("timerHeroText"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TimerHeroText::setReading(const Reading& reading)
{
    if (reading.doneAround == reading_.doneAround && reading.isPaused == reading_.isPaused
        && reading.pausedWhileAway == reading_.pausedWhileAway)
        return;
    reading_ = reading;
    setAccessibleName(QStringLiteral("Done around ") + reading.doneAround);
    update();
}

QSize TimerHeroText::sizeHint() const
{
    const QFontMetrics label(heroLabelFont());
    const QFontMetrics time(MirnFont::didone(kEndTimeSize));
    const QFontMetrics pause(MirnFont::sans(12));
    return {time.horizontalAdvance(QStringLiteral("00:00")), label.height() + 8 + time.height() + 8 + pause.height()};
}

QSize TimerHeroText::minimumSizeHint() const
{
    return {sizeHint().width() / 2, sizeHint().height()};
}

QRectF TimerHeroText::timeRect() const
{
    const QFontMetrics label(heroLabelFont());
    QFont font = MirnFont::didone(kEndTimeSize);
    const QFontMetricsF metrics(font);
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
    const double dim = reading_.isPaused ? 0.38 : 1.0;
    const QFont labelFont = heroLabelFont();
    const QFontMetrics label(labelFont);
    painter.setFont(labelFont);
    painter.setPen(withOpacity(MirnPalette::inkSecondary.in(this), dim));
    painter.drawText(QRect(0, 0, width(), label.height()), Qt::AlignCenter, QStringLiteral("Done around"));

    const QRectF time = timeRect();
    QFont timeFont = MirnFont::didone(kEndTimeSize);
    const double natural = QFontMetricsF(timeFont).horizontalAdvance(reading_.doneAround);
    if (natural > width())
        timeFont.setPixelSize(std::max(kEndTimeSize / 2, static_cast<int>(kEndTimeSize * width() / natural)));
    painter.setFont(timeFont);
    painter.setPen(withOpacity(MirnPalette::ink.in(this), dim));
    painter.drawText(QRectF(0, time.top(), width(), time.height()), Qt::AlignCenter,
                     QFontMetrics(timeFont).elidedText(reading_.doneAround, Qt::ElideRight, width()));

    if (reading_.isPaused) {
        painter.setFont(MirnFont::sans(12));
        painter.setPen(MirnPalette::inkMuted.in(this));
        painter.drawText(QRectF(0, time.bottom() + 8, width(), QFontMetrics(MirnFont::sans(12)).height()), Qt::AlignCenter,
                         reading_.pausedWhileAway ? QStringLiteral("paused while away") : QStringLiteral("paused"));
    }
}

// ---- FocusHeroFace

FocusHeroFace::FocusHeroFace(NowView& now, QWidget* parent) : NowFace(now, parent)
{
    setObjectName(QStringLiteral("focusHeroFace"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(48, 0, 48, 0);
    outer->setSpacing(0);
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
    connect(controls_, &FocusControlRow::resetClicked, this, [this] { now_.resetFocus(); });
    connect(controls_, &FocusControlRow::pauseToggleClicked, this, [this] { now_.togglePause(); });
    connect(controls_, &FocusControlRow::finishClicked, this, [this] { now_.finishFocus(); });

    enough_ = new NowTextButton(QStringLiteral("Enough for now"), MirnPalette::inkMuted, MirnFont::sans(12), this);
    enough_->setObjectName(QStringLiteral("enoughForNow"));
    column_->addSpacing(16);
    column_->addWidget(enough_, 0, Qt::AlignHCenter);
    connect(enough_, &QAbstractButton::clicked, this, [this] { now_.completePartial(); });
    beat_ = new MotionValue(1.0, this);
    connect(beat_, &MotionValue::valueChanged, enough_, &NowTextButton::setScale);

    checkIn_ = new QWidget(this);
    checkIn_->setObjectName(QStringLiteral("stillOnCheckIn"));
    auto* checkColumn = new QVBoxLayout(checkIn_);
    checkColumn->setContentsMargins(0, 22, 0, 0);
    checkColumn->setSpacing(12);
    checkInQuestion_ = new InkLabel(QString(), MirnPalette::inkSecondary, MirnFont::serif(13, QFont::Normal, true), checkIn_);
    checkColumn->addWidget(checkInQuestion_, 0, Qt::AlignHCenter);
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
    previewHolder_ = new QWidget(this);
    auto* previewRow = new QHBoxLayout(previewHolder_);
    previewRow->setContentsMargins(0, 28, 0, 0);
    previewHolder_->hide();
    outer->addWidget(previewHolder_, 0, Qt::AlignHCenter);
    outer->addStretch(1);

    // The one-second redraw: only the time and the ink of "Enough for now" follow the clock.
    connect(&now_.arch().focusClock(), &FocusClock::elapsedChanged, this, &FocusHeroFace::syncClock);
}

void FocusHeroFace::syncClock()
{
    const ScheduledBlockRef& block = now_.arch().activeTimerBlock();
    if (!block)
        return;
    MirnArch& arch = now_.arch();
    const platform::Date start = arch.timerStartTime().value_or(block->scheduledTime());
    const double elapsed = arch.focusClock().elapsed();
    const platform::Calendar calendar = now_.day().calendar();
    const platform::Date end = NowText::doneAround(now_.day().now(), start, block->duration(), elapsed, calendar);
    TimerHeroText::Reading reading;
    reading.doneAround = clockText(end, QLocale(), calendar);
    reading.isPaused = arch.isTimerPaused();
    reading.pausedWhileAway = arch.timerPauseReason() == TimerPauseReason::away;
    timerText_->setReading(reading);
    enough_->setInk(elapsed >= 600.0 ? MirnPalette::inkSecondary : MirnPalette::inkMuted);
    if (!hasFiredTenMinuteBeat_ && elapsed >= 600.0 && beatToken_ == now_.heroBeatToken()) {
        hasFiredTenMinuteBeat_ = true;
        beat_->animateTo(1.08, Animation::timed(TimedCurve::Ease::easeOut, 0.22));
        afterFrameDelay(beat_, 0.22, [beat = beat_] { beat->animateTo(1.0, Animation::timed(TimedCurve::Ease::easeOut, 0.22)); });
    }
}

void FocusHeroFace::sync()
{
    const ScheduledBlockRef& block = now_.arch().activeTimerBlock();
    if (!block)
        return;
    MirnArch& arch = now_.arch();
    marker_->show(now_.day(), block->id());
    title_->setText(now_.day().blockTitle(*block, QStringLiteral("Task")));
    const bool portion = block->declaredTotalDuration && *block->declaredTotalDuration > block->duration();
    portion_->setVisible(portion);
    if (portion)
        portion_->setText(durationLabel(block->duration()) + QStringLiteral(" of ") + durationLabel(*block->declaredTotalDuration));
    if (beatToken_ != now_.heroBeatToken()) {
        // A new arrival or a reset builds a fresh button whose beat can fire again.
        beatToken_ = now_.heroBeatToken();
        hasFiredTenMinuteBeat_ = false;
        beat_->setValue(1.0);
    }
    syncClock();
    controls_->setPaused(arch.isTimerPaused());
    controls_->setControlsDisabled(now_.isCompletingHeroTask());
    completion_->setCompleting(now_.isCompletingHeroTask());
    enough_->setEnabled(!now_.isCompletingHeroTask());
    heroSetShown(title_, now_.showHeroTitle(), 380);
    heroSetShown(portion_, now_.showHeroTitle(), 380);
    heroSetShown(timerText_, now_.showTimerRing(), 400);
    heroSetShown(controls_, now_.showControls(), 220);
    heroSetShown(enough_, now_.showControls(), 220);

    checkIn_->setVisible(arch.stillOnTaskCheckIn());
    checkInQuestion_->setText(QStringLiteral("Still on ") + now_.day().blockTitle(*block, QStringLiteral("this")) + QStringLiteral("?"));

    const NowView::BlockRef next = now_.isCompletingHeroTask() ? now_.nextBlock() : nullptr;
    if (!next) {
        previewHolder_->hide();
        delete preview_;
        preview_ = nullptr;
    } else if (!preview_ || preview_->block() != next) {
        delete preview_;
        preview_ = new UpcomingBlockCard(now_, next, false, 0, previewHolder_);
        auto* dim = new QGraphicsOpacityEffect(preview_);
        dim->setOpacity(0.5);
        preview_->setGraphicsEffect(dim);
        previewHolder_->layout()->addWidget(preview_);
        previewHolder_->show();
    }
}

}  // namespace mirn
