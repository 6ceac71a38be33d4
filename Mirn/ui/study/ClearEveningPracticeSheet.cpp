/*
 * Runs a sitting as a small state machine, from idle through running, and perhaps targetReached,
 * to done, and shows it on four stacked faces built once in the constructor. The buttons and a
 * one-shot timer that re-arms itself drive it. Each step changes elapsed_ and state_ first and
 * then calls refresh(), which alone turns them into text and picks the face. finish() is the one
 * way into done: it stops the timer, records a long enough sitting and arranges the panel's
 * closing.
 */
#include "ui/study/ClearEveningPracticeSheet.h"

#include "state/MirnArch.h"
#include "ui/kit/InkLabel.h"
#include "ui/kit/RollingText.h"
#include "ui/kit/Masthead.h"
#include "ui/kit/PanelPresenter.h"
#include "ui/kit/Tokens.h"
#include "ui/study/InkTextButton.h"
#include "ui/study/StudyGlyphs.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace mirn {

namespace {

// The gold capsule "▶ Start".
class SessionStartButton final : public QPushButton {
public:
    explicit SessionStartButton(QWidget* parent) : QPushButton(QStringLiteral("Start"), parent)
    {
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setFont(MirnFont::sans(15, QFont::DemiBold));
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // 13 for the play glyph, 8 for the gap after it and 80 for padding, 40 at either end.
        // paintEvent() uses the same 13 and 8, so change them together.
        return {metrics.horizontalAdvance(text()) + 13 + 8 + 80, metrics.height() + 28};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath capsule;
        capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.fillPath(capsule, MirnPalette::gold.in(this, isDown() ? 0.8 : 1.0));
        const QColor ink = MirnPalette::inkFixed.in(this);
        const QFontMetrics metrics(font());
        const qreal textWidth = metrics.horizontalAdvance(text());
        // Glyph, gap and text are centred as one group. With text 40 wide in a button 141 wide,
        // the group is 61 and starts at 40; the text starts 21 (13 + 8) further on, at 61.
        const qreal left = (width() - (13 + 8 + textWidth)) / 2;
        StudyGlyphs::paint(painter, StudyGlyphs::Glyph::play, QRectF(left, (height() - 13) / 2.0, 13, 13), ink);
        painter.setPen(ink);
        painter.setFont(font());
        painter.drawText(QRectF(left + 21, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
};

// The outlined capsule "Stop".
class SessionStopButton final : public QPushButton {
public:
    explicit SessionStopButton(QWidget* parent) : QPushButton(QStringLiteral("Stop"), parent)
    {
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setFont(MirnFont::sans(14));
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + 64, metrics.height() + 22};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Inset by half the 1.5 pen, so the whole stroke falls inside the widget instead of being
        // cut at its edges.
        const QRectF frame = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        painter.setPen(QPen(MirnPalette::rule.in(this), 1.5));
        painter.drawRoundedRect(frame, frame.height() / 2, frame.height() / 2);
        painter.setPen(MirnPalette::inkSecondary.in(this));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

// The progress ring of a time goal: a washed track and a gold arc from the top, clockwise.
class SessionRing final : public QWidget {
public:
    SessionRing(const ClearEveningPracticeSheet& sheet, QWidget* parent) : QWidget(parent), sheet_(sheet) { setFixedSize(180, 180); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Without a target nothing is drawn, but the widget stays in place, because the running
        // clock is laid out inside it.
        if (!sheet_.targetApplies())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half of the 3.5 pen again, to keep the stroke inside the square.
        const QRectF circle = QRectF(rect()).adjusted(1.75, 1.75, -1.75, -1.75);
        painter.setPen(QPen(MirnPalette::wash.in(this, 0.5), 3.5, Qt::SolidLine, Qt::FlatCap));
        painter.drawEllipse(circle);
        const double progress = sheet_.progress();
        if (progress > 0) {
            painter.setPen(QPen(MirnPalette::gold.in(this), 3.5, Qt::SolidLine, Qt::RoundCap));
            // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock, so 90 *
            // 16 is the top and a negative span runs clockwise. A progress of 0.25 gives -1440, a
            // quarter turn.
            painter.drawArc(circle, 90 * 16, -static_cast<int>(progress * 360 * 16));
        }
    }

private:
    const ClearEveningPracticeSheet& sheet_;
};

// Returns the face, not its layout. Callers cast face->layout() back to QVBoxLayout with a
// static_cast, so the layout made here must stay of that type.
QWidget* centredColumn(QWidget* parent, int horizontalPadding)
{
    auto* face = new QWidget(parent);
    auto* column = new QVBoxLayout(face);
    column->setContentsMargins(horizontalPadding, 32, horizontalPadding, 48);
    column->setSpacing(0);
    column->setAlignment(Qt::AlignHCenter);
    return face;
}

// Light; a big running clock draws its figures closer together (`tracking` px) so it reads as one.
QFont clockFont(int pixelSize, double tracking = 0)
{
    QFont font = MirnFont::sans(pixelSize, QFont::Light);
    if (tracking != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

// The sitting's clock: its digits of one width, so that it keeps still as it counts.
RollingText* sessionClock(Tone ink, int pixelSize, QWidget* parent)
{
    auto* clock = new RollingText(QString(), ink, clockFont(pixelSize), parent);
    clock->setTabularDigits(true);
    clock->setAlignment(Qt::AlignCenter);
    return clock;
}

}  // namespace

// The four faces are made up front and live as long as the sheet; a change of state fills in text
// and switches the face without building widgets. refresh() comes last because it writes to labels
// on the faces.
ClearEveningPracticeSheet::ClearEveningPracticeSheet(MirnArch& arch, platform::Clock& clock, Habit habit, QWidget* parent)
    : QWidget(parent), arch_(arch), clock_(clock), habit_(std::move(habit))
{
    setObjectName(QStringLiteral("practiceSessionSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(36, 20, 36, 0);
    header->addStretch(1);
    auto* close = new MastheadGlyphButton(StudyGlyphs::icon(StudyGlyphs::Glyph::xmark, MirnPalette::inkMuted.in(this), 13),
                                          QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("practiceSessionClose"));
    close->setFixedSize(33, 33);
    connect(close, &QAbstractButton::clicked, this, &ClearEveningPracticeSheet::closeNow);
    header->addWidget(close);
    column->addLayout(header);

    auto* stack = new QWidget(this);
    faces_ = new QStackedLayout(stack);
    column->addWidget(stack);

    // Reads habit_, not the constructor's argument, which has been moved from by now.
    const auto nameLabel = [this](QWidget* face, int size, Tone ink) {
        auto* label = new InkLabel(habit_.name, ink, MirnFont::serif(size, QFont::Light, true), face);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        return label;
    };

    idleFace_ = centredColumn(stack, 60);
    auto* idle = static_cast<QVBoxLayout*>(idleFace_->layout());
    idle->addWidget(nameLabel(idleFace_, 38, MirnPalette::ink));
    // Chosen once, at construction, while the wording under it is chosen anew on each refresh().
    idle->addSpacing(targetApplies() ? 14 : 18);
    idleLine1_ = new InkLabel(QString(), MirnPalette::inkSecondary, MirnFont::sans(14), idleFace_);
    idleLine1_->setObjectName(QStringLiteral("practiceSessionIdleLine"));
    idleLine1_->setAlignment(Qt::AlignCenter);
    idle->addWidget(idleLine1_);
    idle->addSpacing(4);
    idleLine2_ = new InkLabel(QString(), MirnPalette::inkMuted, MirnFont::sans(13), idleFace_);
    idleLine2_->setAlignment(Qt::AlignCenter);
    idle->addWidget(idleLine2_);
    idle->addSpacing(36);
    auto* startButton = new SessionStartButton(idleFace_);
    startButton->setObjectName(QStringLiteral("practiceSessionStart"));
    connect(startButton, &QPushButton::clicked, this, &ClearEveningPracticeSheet::start);
    idle->addWidget(startButton, 0, Qt::AlignHCenter);
    faces_->addWidget(idleFace_);

    runningFace_ = centredColumn(stack, 60);
    auto* running = static_cast<QVBoxLayout*>(runningFace_->layout());
    running->addWidget(nameLabel(runningFace_, 22, MirnPalette::inkSecondary));
    running->addSpacing(32);
    ring_ = new SessionRing(*this, runningFace_);
    // The layout sits on the ring itself, so the clock and the "of" line are centred over the
    // circle and move with it when refresh() resizes it.
    auto* ringColumn = new QVBoxLayout(ring_);
    ringColumn->setAlignment(Qt::AlignCenter);
    ringColumn->setSpacing(2);
    runningClock_ = sessionClock(MirnPalette::ink, 48, ring_);
    runningClock_->setObjectName(QStringLiteral("practiceSessionClock"));
    ringColumn->addWidget(runningClock_);
    runningOf_ = new InkLabel(QString(), MirnPalette::inkMuted, MirnFont::sans(12), ring_);
    runningOf_->setAlignment(Qt::AlignCenter);
    ringColumn->addWidget(runningOf_);
    running->addWidget(ring_, 0, Qt::AlignHCenter);
    running->addSpacing(36);
    auto* stop = new SessionStopButton(runningFace_);
    stop->setObjectName(QStringLiteral("practiceSessionStop"));
    connect(stop, &QPushButton::clicked, this, &ClearEveningPracticeSheet::finish);
    running->addWidget(stop, 0, Qt::AlignHCenter);
    faces_->addWidget(runningFace_);

    targetFace_ = centredColumn(stack, 60);
    auto* target = static_cast<QVBoxLayout*>(targetFace_->layout());
    target->addWidget(nameLabel(targetFace_, 22, MirnPalette::inkSecondary));
    target->addSpacing(28);
    auto* reached = new InkLabel(QStringLiteral("Target reached."), MirnPalette::ink, MirnFont::sans(24, QFont::Medium), targetFace_);
    reached->setAlignment(Qt::AlignCenter);
    target->addWidget(reached);
    target->addSpacing(6);
    auto* keepGoing = new InkLabel(QStringLiteral("Keep going if you want."), MirnPalette::inkSecondary, MirnFont::sans(15), targetFace_);
    keepGoing->setAlignment(Qt::AlignCenter);
    target->addWidget(keepGoing);
    target->addSpacing(8);
    targetClock_ = sessionClock(MirnPalette::inkMuted, 18, targetFace_);
    targetClock_->setObjectName(QStringLiteral("practiceSessionTargetClock"));
    target->addWidget(targetClock_);
    target->addSpacing(36);
    auto* stopAgain = new SessionStopButton(targetFace_);
    connect(stopAgain, &QPushButton::clicked, this, &ClearEveningPracticeSheet::finish);
    target->addWidget(stopAgain, 0, Qt::AlignHCenter);
    faces_->addWidget(targetFace_);

    doneFace_ = new QWidget(stack);
    auto* done = new QVBoxLayout(doneFace_);
    done->setContentsMargins(0, 32, 0, 48);
    done->setSpacing(10);
    doneMinutes_ = new InkLabel(QString(), MirnPalette::ink, MirnFont::sans(40, QFont::Light), doneFace_);
    doneMinutes_->setObjectName(QStringLiteral("practiceSessionLogged"));
    doneMinutes_->setAlignment(Qt::AlignCenter);
    done->addWidget(doneMinutes_);
    doneLine_ = new InkLabel(QStringLiteral("logged."), MirnPalette::inkSecondary, MirnFont::sans(18, QFont::Light), doneFace_);
    doneLine_->setAlignment(Qt::AlignCenter);
    done->addWidget(doneLine_);
    faces_->addWidget(doneFace_);
    refresh();
}

ClearEveningPracticeSheet::~ClearEveningPracticeSheet()
{
    // The tick's callback captures this without a guard, so a pending one is cancelled before the
    // sheet goes.
    stopTimer();
}

double ClearEveningPracticeSheet::remaining() const
{
    // habit_ is the sheet's own copy and is not changed by the sitting under way. The time left
    // therefore does not shrink with each tick; elapsed_ is compared with it instead. It is worked
    // out at the current time on each call, so it can still change if the clock moves into another
    // period.
    return habit_.remainingInPeriod(clock_.now(), arch_.calendar());
}

bool ClearEveningPracticeSheet::targetApplies() const
{
    // Exactly 30 s left counts as no target. The variant is tested first, so a goal of another
    // kind is ruled out before its remainder is looked at.
    return std::holds_alternative<HabitGoal::Duration>(habit_.goal.value) && remaining() > 30;
}

QString ClearEveningPracticeSheet::targetText() const
{
    // Whole minutes, with the rest cut off: 1530 s left reads "25 min".
    return targetApplies() ? QString::number(static_cast<qint64>(remaining() / 60)) + QStringLiteral(" min") : QString();
}

QString ClearEveningPracticeSheet::elapsedText() const
{
    const qint64 whole = static_cast<qint64>(elapsed_);
    // Minutes are not padded and do not roll over into hours, seconds take two digits: 125 gives
    // "2:05" and 3700 gives "61:40".
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

double ClearEveningPracticeSheet::progress() const
{
    const double left = remaining();
    // With 900 s left at the start, 225 s elapsed gives 0.25. The test avoids a division by zero
    // once nothing is left, and the cap holds the ring at a full turn.
    return left > 0 ? std::min(1.0, elapsed_ / left) : 0;
}

void ClearEveningPracticeSheet::start()
{
    // Starts from idle alone, so a second call cannot set a running count back to zero or arm a
    // second timer, and a finished sitting cannot be reopened.
    if (state_.kind != PracticeSessionState::Kind::idle)
        return;
    elapsed_ = 0;
    state_ = {PracticeSessionState::Kind::running, 0};
    scheduleTick();
    refresh();
}

void ClearEveningPracticeSheet::scheduleTick()
{
    // The clock counts its own firings, one second each, as the sitting's length.
    timer_ = clock_.scheduleAfter(1.0, this, [this] {
        // This firing is spent, so its id is dropped before tick() runs; stopTimer() then has no
        // old id to cancel. The state is looked at after the tick, and the next second is armed
        // just while the sitting still counts.
        timer_.reset();
        tick();
        if (state_.kind == PracticeSessionState::Kind::running || state_.kind == PracticeSessionState::Kind::targetReached)
            scheduleTick();
    });
}

void ClearEveningPracticeSheet::tick()
{
    // Added whatever the state, while state_.seconds follows in the two counting states alone.
    elapsed_ += 1;
    switch (state_.kind) {
    case PracticeSessionState::Kind::targetReached:
        state_.seconds = elapsed_;
        break;
    case PracticeSessionState::Kind::running:
        state_.seconds = elapsed_;
        // Checked after the second is added. With 900 s left, the 900th tick switches to
        // targetReached, and later ticks take the case above and go on counting without testing
        // the target again.
        if (targetApplies() && elapsed_ >= remaining())
            state_ = {PracticeSessionState::Kind::targetReached, elapsed_};
        break;
    case PracticeSessionState::Kind::idle:
    case PracticeSessionState::Kind::done:
        break;
    }
    refresh();
}

void ClearEveningPracticeSheet::finish()
{
    // Stop and the close button both end here, and close may come during the 1.1 s after Stop. The
    // flag lets the first call through and keeps the sitting from being recorded twice.
    if (didDismiss_)
        return;
    didDismiss_ = true;
    // Stopped before the state becomes done, so no further second is added to what is about to be
    // recorded.
    stopTimer();
    // While the sitting runs, both counts agree after each tick. Closing from idle, or before the
    // first second is up, falls back to elapsed_, which is then 0, so nothing is recorded.
    const bool counted = state_.kind != PracticeSessionState::Kind::idle && state_.seconds > 0;
    const double seconds = counted ? state_.seconds : elapsed_;
    if (seconds >= MirnArch::kMinimumPracticeSittingSeconds)
        arch_.upsertPracticeSitting(habit_, std::nullopt, seconds);
    // The seconds are kept even when too short to record, because refresh() compares them with the
    // same minimum to choose between "logged." and "nothing logged."
    state_ = {PracticeSessionState::Kind::done, seconds};
    refresh();
    // The sheet may be closed by its button and destroyed during the wait, so the callback checks
    // that it is still there.
    QPointer<ClearEveningPracticeSheet> self(this);
    clock_.scheduleAfter(1.1, this, [self] {
        if (self)
            panelDismiss(self)();
    });
}

void ClearEveningPracticeSheet::closeNow()
{
    // If Stop came first, finish() returns at once and the panel is still dismissed here, without
    // waiting for the delay.
    finish();
    panelDismiss(this)();
}

void ClearEveningPracticeSheet::stopTimer()
{
    if (timer_) {
        clock_.cancel(*timer_);
        timer_.reset();
    }
}

void ClearEveningPracticeSheet::refresh()
{
    // Asked anew each time, since the time left depends on the current time. The running face may
    // thus gain or lose its ring in mid-sitting, and its font, "of" line and size are set together
    // to match.
    const bool ring = targetApplies();
    switch (state_.kind) {
    case PracticeSessionState::Kind::idle:
        idleLine1_->setText(ring ? QStringLiteral("Today's target: ") + targetText() : QStringLiteral("Start when you're ready."));
        idleLine2_->setText(ring ? QStringLiteral("You can keep going after.") : QStringLiteral("Stop when you're done."));
        faces_->setCurrentWidget(idleFace_);
        break;
    case PracticeSessionState::Kind::running:
        runningClock_->setText(elapsedText());
        runningClock_->setFont(ring ? clockFont(48, -2) : clockFont(64, -3));
        runningOf_->setText(QStringLiteral("of ") + targetText());
        runningOf_->setVisible(ring);
        // Without a ring the clock is larger (64 instead of 48), so its holder becomes a low, wide
        // box in place of the square.
        ring_->setFixedSize(ring ? QSize(180, 180) : QSize(260, 90));
        ring_->setAttribute(Qt::WA_NoSystemBackground, true);
        faces_->setCurrentWidget(runningFace_);
        // An explicit repaint, because the arc depends on elapsed_, and the widget is not told
        // when that changes.
        ring_->update();
        break;
    case PracticeSessionState::Kind::targetReached:
        targetClock_->setText(elapsedText());
        faces_->setCurrentWidget(targetFace_);
        break;
    case PracticeSessionState::Kind::done: {
        // A sitting under 30 s is not recorded; the sheet says so rather than claiming a minute.
        const bool recorded = state_.seconds >= MirnArch::kMinimumPracticeSittingSeconds;
        // Minutes are cut off but not below one: 45 s shows "1 min" and 150 s shows "2 min".
        doneMinutes_->setText(recorded ? QString::number(std::max<qint64>(1, static_cast<qint64>(state_.seconds / 60))) + QStringLiteral(" min")
                                       : QStringLiteral("Under 30 s"));
        doneLine_->setText(recorded ? QStringLiteral("logged.") : QStringLiteral("nothing logged."));
        faces_->setCurrentWidget(doneFace_);
        break;
    }
    }
}

}  // namespace mirn
