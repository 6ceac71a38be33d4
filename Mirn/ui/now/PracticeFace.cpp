/*
 * Shows a running practice and its minute count, and passes reset, finish and stop presses on to
 * NowView. sync() refreshes the name and the disabled states, then hands over to syncCount(),
 * which reads the elapsed time afresh, updates the numeral and books one clock wake for the next
 * change. That wake calls syncCount() again, so the chain keeps itself going until no practice is
 * active. nextTurn_ holds the pending wake and count_ the number on screen.
 */
#include "ui/now/PracticeFace.h"

#include "state/MirnArch.h"
#include "ui/kit/BlockModifiers.h"
#include "ui/kit/EmptyState.h"
#include "ui/kit/InkLabel.h"
#include "ui/kit/Motion.h"
#include "ui/kit/RollingText.h"
#include "ui/kit/Tokens.h"
#include "ui/now/FocusControlRow.h"
#include "ui/now/NowButtons.h"
#include "ui/now/NowText.h"
#include "ui/now/NowView.h"

#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace mirn {

PracticeFace::PracticeFace(NowView& now, QWidget* parent) : NowFace(now, parent)
{
    setObjectName(QStringLiteral("practiceFace"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(48, 0, 48, 0);
    column->setSpacing(0);
    // This stretch and the equal one at the end share the spare height, which centres the column.
    column->addStretch(1);
    column->addWidget(makeEyebrow(QStringLiteral("Measuring"), this), 0, Qt::AlignHCenter);
    column->addSpacing(12);
    name_ = new InkLabel(QString(), MirnPalette::ink, MirnFont::serif(20), this);
    name_->setObjectName(QStringLiteral("practiceName"));
    QWidget* nameRow = nowCentredRow(name_, 820, this);
    column->addWidget(nameRow);
    completion_ = new CompletionAnimation(this);
    completion_->decorate(*name_, *nameRow);
    column->addSpacing(12);
    number_ = new RollingText(QString(), MirnPalette::ink, MirnFont::didone(180), this);
    // Digits of one width, so the figure keeps still as the minutes count on.
    number_->setTabularDigits(true);
    number_->setAlignment(Qt::AlignCenter);
    number_->setObjectName(QStringLiteral("practiceMinutes"));
    column->addWidget(number_, 0, Qt::AlignHCenter);
    column->addSpacing(6);
    word_ = new InkLabel(QString(), MirnPalette::inkMuted, MirnFont::sans(13), this);
    column->addWidget(word_, 0, Qt::AlignHCenter);
    controls_ = new FocusControlRow(false, this);
    column->addSpacing(48);
    column->addWidget(controls_, 0, Qt::AlignHCenter);
    connect(controls_, &FocusControlRow::resetClicked, this, [this] { now_.resetPractice(); });
    connect(controls_, &FocusControlRow::finishClicked, this, [this] { now_.finishPractice(); });
    stop_ = new NowTextButton(QStringLiteral("Stop without logging"), MirnPalette::inkMuted, MirnFont::sans(12), this);
    stop_->setObjectName(QStringLiteral("stopWithoutLogging"));
    column->addSpacing(16);
    column->addWidget(stop_, 0, Qt::AlignHCenter);
    connect(stop_, &QAbstractButton::clicked, this, [this] { now_.stopPracticeWithoutLogging(); });
    column->addStretch(1);
}

PracticeFace::~PracticeFace()
{
    // The wake's callback captures this face, so a pending one is cancelled before the face goes.
    if (nextTurn_)
        now_.arch().clock().cancel(*nextTurn_);
}

void PracticeFace::syncCount()
{
    MirnArch& arch = now_.arch();
    const double elapsed = arch.practiceElapsed(arch.clock().now());
    const int count = NowText::practiceMinuteCount(elapsed);
    if (count != count_) {
        // A new minute rolls in on the spring; the first count, or one on a screen no one sees, just shows.
        if (count_ >= 0 && isVisible())
            number_->rollTo(QString::number(count), MirnMotion::spring(), count < count_);
        else
            number_->setText(QString::number(count));
        count_ = count;
        word_->setText(NowText::minuteWord(count));
    }
    // A sync can arrive while a wake is pending; dropping the old one first keeps a single chain.
    if (nextTurn_)
        arch.clock().cancel(*nextTurn_);
    nextTurn_.reset();
    if (!arch.activePracticeHabit())
        return;
    // Wake when the count next changes: at the first second, then at each whole minute.
    const double until = elapsed < 1.0 ? 1.0 - elapsed : (std::floor(elapsed / 60.0) + 1.0) * 60.0 - elapsed;
    // At 0.4 s elapsed the wait is 0.6 s; at 75 s it is (1 + 1) * 60 - 75 = 45 s. The lower bound
    // of 0.001 keeps the delay above zero when rounding leaves nothing.
    nextTurn_ = arch.clock().scheduleAfter(std::max(until, 0.001), this, [this] {
        // This wake is spent, so its id is forgotten before syncCount() could try to cancel it.
        nextTurn_.reset();
        syncCount();
    });
}

void PracticeFace::sync()
{
    const std::optional<Habit>& practice = now_.arch().activePracticeHabit();
    // Without a practice the last words stay; a wake still pending runs syncCount() once more,
    // which books no other.
    if (!practice)
        return;
    name_->setText(practice->name);
    controls_->setControlsDisabled(now_.isCompletingPractice());
    completion_->setCompleting(now_.isCompletingPractice());
    stop_->setEnabled(!now_.isCompletingPractice());
    syncCount();
}

}  // namespace mirn
