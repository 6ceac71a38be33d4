/*
 * Builds the quiet faces and fills them from the state of NowView and MirnArch. The constructor
 * makes just the widgets its kind needs, the other pointers stay null, and sync() reaches for them
 * only in the matching switch branch. Clicks are passed to NowView or MirnArch, and the widgets
 * take up the result at the next sync(). Whether the choices are open is also kept by NowView,
 * which is why sync() hands it to the offer each time.
 */
#include "ui/now/OffTheClockFace.h"

#include "model/Habit.h"
#include "model/ScheduledBlock.h"
#include "scheduling/BlockPredicates.h"
#include "state/MirnArch.h"
#include "ui/kit/EmptyState.h"
#include "ui/kit/InkLabel.h"
#include "ui/kit/Motion.h"
#include "ui/kit/PanelPresenter.h"
#include "ui/kit/Tokens.h"
#include "ui/now/NowButtons.h"
#include "ui/now/NowGlyph.h"
#include "ui/now/NowText.h"
#include "ui/now/NowView.h"
#include "ui/now/OffTheClockCentre.h"
#include "ui/now/OffTheClockParts.h"
#include "ui/now/OpticallyCentredGroup.h"

#include <QVBoxLayout>
#include <algorithm>

namespace mirn {

OffTheClockFace::OffTheClockFace(NowView& now, Kind kind, QWidget* parent) : NowFace(now, parent), kind_(kind)
{
    setObjectName(kind == Kind::evening ? QStringLiteral("eveningFace")
                  : kind == Kind::dayComplete ? QStringLiteral("dayCompleteFace")
                                              : QStringLiteral("openDayFace"));
    // The column sits a little above the middle of the whole screen, the top strip included.
    auto* group = new OpticallyCentredGroup(NowView::kTopInset, this);
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("offTheClockColumn"));
    group->addWidget(body);
    auto* outer = new QVBoxLayout(body);
    outer->setContentsMargins(36, kind == Kind::openDay ? 48 : 0, 36, kind == Kind::openDay ? 48 : 0);
    outer->setSpacing(0);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    if (kind == Kind::openDay) {
        eyebrow_ = makeEyebrow(QString(), this);
        column->addWidget(eyebrow_, 0, Qt::AlignHCenter);
        column->addSpacing(16);
        openTitle_ = new InkLabel(QString(), MirnPalette::ink, MirnFont::serif(38, QFont::Light, true), this);
        openTitle_->setObjectName(QStringLiteral("openDayTitle"));
        column->addWidget(nowCentredRow(openTitle_, 560, this));
        column->addSpacing(16);
        openLine_ = new InkLabel(QString(), MirnPalette::inkSecondary, MirnFont::sans(17), this);
        openLine_->setObjectName(QStringLiteral("openDayLine"));
        column->addWidget(nowCentredRow(openLine_, 560, this));
    } else {
        headline_ = new OffTheClockHeadline(this);
        moon_ = new MotionValue(1.0, this);
        connect(moon_, &MotionValue::valueChanged, headline_, [this](double opacity) { headline_->icon()->setGlyphOpacity(opacity); });
        column->addWidget(headline_, 0, Qt::AlignHCenter);
        // The block is asked for again at the click, not remembered from the sync() that wrote the
        // line.
        connect(headline_, &OffTheClockHeadline::quietLineClicked, this, [this] {
            now_.startBlock(now_.day().eveningFinishBlock(now_.blocks()));
        });
    }
    logged_ = new OffTheClockLoggedRow(kind == Kind::openDay ? 16 : 32, this);
    column->addWidget(logged_, 0, Qt::AlignHCenter);
    if (kind == Kind::dayComplete) {
        countLine_ = new InkLabel(QString(), MirnPalette::inkMuted, MirnFont::sans(13), this);
        countLine_->setObjectName(QStringLiteral("completedCountLine"));
        countLine_->setContentsMargins(0, 4, 0, 0);
        column->addWidget(countLine_, 0, Qt::AlignHCenter);
    }
    column->addSpacing(kind == Kind::openDay ? 32 : 48);
    offer_ = new OffTheClockOffer(this);
    // 172 is the entry width in use until refresh() first gets one from a visible entry. The row
    // also becomes the offer's parent.
    offerRow_ = new OffTheClockCentreRow(offer_, 172, this);
    column->addWidget(offerRow_);
    connect(offer_, &OffTheClockOffer::backlogToggled, this, [this] { now_.toggleBacklogChoices(); });
    connect(offer_, &OffTheClockOffer::practicesToggled, this, [this] { now_.togglePracticeChoices(); });
    connect(offer_, &OffTheClockOffer::backlogBlockChosen, this,
            [this](const std::shared_ptr<ScheduledBlock>& block) { now_.arch().startTimer(block); });
    if (kind == Kind::openDay) {
        refresh_ = new NowCapsuleButton(QStringLiteral("Refresh schedule"), NowCapsuleButton::Style::outlined, this);
        refresh_->setObjectName(QStringLiteral("refreshSchedule"));
        refresh_->setFont(MirnFont::sans(15, QFont::Medium));
        column->addSpacing(16);
        column->addWidget(refresh_, 0, Qt::AlignHCenter);
        connect(refresh_, &QAbstractButton::clicked, this, [this] { now_.refreshSchedule(); });
    }
    auto* centred = new QHBoxLayout;
    centred->addStretch(1);
    auto* limit = new QWidget(this);
    limit->setMaximumWidth(560);
    // The column has had no parent widget until now: setLayout() adopts it and moves its widgets
    // from the face into limit, so they share the cap of 560.
    limit->setLayout(column);
    centred->addWidget(limit);
    centred->addStretch(1);
    outer->addLayout(centred);
}

void OffTheClockFace::showEvent(QShowEvent* event)
{
    NowFace::showEvent(event);
    // Happens once per face object, however often it is hidden and shown again. isVisible() is
    // already true inside a show event, so the sync() after moonArrival() can fade the moon in
    // instead of just setting it.
    if (kind_ == Kind::dayComplete && !arrived_) {
        arrived_ = true;
        now_.moonArrival();
        sync();
    }
}

// Collects the offer's input for all kinds first, lets the switch fill the kind's own widgets, and
// hands the input over at the end. A second run with the same state leaves a running fade and the
// chips alone, since both are compared with what was last set.
void OffTheClockFace::sync()
{
    MirnArch& arch = now_.arch();
    const NowDay& day = now_.day();
    const platform::Date now = day.now();
    const bool offTheClock = arch.isOffTheClock();
    const bool called = arch.hasCalledItADayToday();
    TodayLoggedSessions logged;
    logged.sessions = arch.loggedSessionSpans(now, day.calendar());
    logged_->setLogged(logged);

    OffTheClockOffer::Input offer;
    offer.practices = arch.practicesBehindGoal();
    // Off the clock only practices are offered: the backlog entry goes away even if its choices
    // were open.
    offer.showsBacklog = !offTheClock;
    offer.backlog = now_.backlogBlocks();
    offer.showBacklog = now_.showBacklogChoices();
    offer.showPractices = now_.showPracticeChoices();
    offer.arch = &arch;
    offer.panels = &now_.panels();

    const QString icon = called || offTheClock ? QStringLiteral("moon.stars") : QStringLiteral("sun.max");
    switch (kind_) {
    case Kind::evening: {
        const NowView::BlockRef finish = day.eveningFinishBlock(now_.blocks());
        // Stays empty without a block to finish, and the headline then hides its quiet line.
        std::optional<QString> quiet;
        if (finish)
            quiet = NowText::eveningQuietLine(day.blockTitle(*finish, QStringLiteral("your task")));
        headline_->set(icon, QStringLiteral("Off the clock"), QStringLiteral("The evening is yours."), 1.0, quiet);
        break;
    }
    case Kind::dayComplete: {
        const NowText::Headline headline = NowText::dayCompleteHeadline(called, offTheClock);
        const double moon = now_.showMoonIcon() ? 1.0 : 0.0;
        // Compared with the target, not the current value, or a sync() in the middle of a fade
        // would start it again. Only a moon that turns on while the face is visible fades; in the
        // other cases the value is set at once.
        if (moon_->target() != moon) {
            if (moon > 0.0 && isVisible())
                moon_->animateTo(moon, Animation::timed(TimedCurve::Ease::easeIn, 0.4));
            else
                moon_->setValue(moon);
        }
        // The animated value goes in here, not the target: set() writes the opacity, and in
        // mid-fade it must write the step reached, say 0.4, or the glyph would jump to full.
        headline_->set(headline.icon, headline.title, headline.subtitle, moon_->value(), std::nullopt);
        const auto completed = std::count_if(now_.blocks().begin(), now_.blocks().end(),
                                             [](const NowView::BlockRef& block) { return block->isCompleted; });
        const QString line = NowText::completedCountLine(static_cast<int>(completed));
        countLine_->setVisible(!line.isEmpty());
        countLine_->setText(line);
        break;
    }
    case Kind::openDay: {
        const bool open = day.hasOpenTasks();
        const bool work = day.hasOpenWorkTasks();
        setEyebrowText(eyebrow_, QStringLiteral("Now \u00B7 ") + NowText::shortTime(now, day.calendar()));
        // Work the plan holds on a later day: today is clear, not a day where nothing fit.
        const platform::Date tomorrow = arch.startOfTomorrow();
        // The start of tomorrow itself counts: a block at 00:00 tomorrow makes this true, one at
        // 23:00 today does not. Without an open work task the blocks are not searched.
        const bool later = work && std::any_of(arch.ghostBlocks().begin(), arch.ghostBlocks().end(), [tomorrow](const ScheduledBlockRef& block) {
                               return isWorkBlock(*block) && !block->isCompleted && block->scheduledTime() >= tomorrow;
                           });
        const NowText::OpenDay texts = NowText::openDay(open, work, later);
        openTitle_->setText(texts.title);
        openLine_->setText(texts.line);
        offer_->setVisible(open);
        offerRow_->setVisible(open);
        refresh_->setVisible(work);
        break;
    }
    }
    // The order matters: set() decides which entries show, and refresh() measures only those. The
    // other way round, the offer would be placed by the entries of the previous sync().
    offer_->set(offer);
    offerRow_->refresh();
}

// Both lines of text are fixed, so sync() only has the link to fill. Equal stretches above and
// below put the group in the exact middle, without the lift OpticallyCentredGroup gives.
BreathingRoomFace::BreathingRoomFace(NowView& now, QWidget* parent) : NowFace(now, parent)
{
    setObjectName(QStringLiteral("breathingRoomFace"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 0, 40, 0);
    column->setSpacing(16);
    column->addStretch(1);
    auto* title = new InkLabel(QStringLiteral("Breathing room"), MirnPalette::ink, MirnFont::serif(32, QFont::Light, true), this);
    column->addWidget(nowCentredRow(title, 420, this));
    auto* line = new InkLabel(QStringLiteral("This space is intentionally open."), MirnPalette::inkMuted,
                              MirnFont::serif(14, QFont::Normal, true), this);
    column->addWidget(nowCentredRow(line, 420, this));
    link_ = new NowTextButton(QString(), MirnPalette::inkMuted, MirnFont::sans(13), this);
    link_->setObjectName(QStringLiteral("weeklyRhythmLink"));
    link_->setMaximumTextWidth(420);
    column->addWidget(link_, 0, Qt::AlignHCenter);
    connect(link_, &QAbstractButton::clicked, this, [this] { now_.openQuickAdd(); });
    // Quick add opens beside the link.
    reportPanelAnchor(link_, MirnPanelAnchor{QStringLiteral("quickAdd")});
    column->addStretch(1);
}

void BreathingRoomFace::sync()
{
    const std::optional<QString> line = now_.arch().weeklyRhythmLine();
    // Without a line the link is hidden and simply keeps its old text.
    link_->setVisible(line.has_value());
    if (line)
        link_->setText(*line + QStringLiteral("  \u00B7 Add"));
}

}  // namespace mirn
