// The Now screen's motion, on the stepped frame clock from the composed main window: a block gliding
// from the finishing preview into the up-next title, the preview's arrival, the pause dim with the
// layout held still, the hero's staged arrival, and the replan banner with its marks; each with its
// reduce-motion form.
#include "NowHarness.h"

#include "state/MirnArch.h"
#include "ui/now/FocusControlRow.h"
#include "ui/now/FocusHeroFace.h"
#include "ui/now/NowBlockGlide.h"
#include "ui/now/NowButtons.h"
#include "ui/now/NowGlyph.h"
#include "ui/now/NowPresence.h"
#include "ui/now/OffTheClockFace.h"
#include "ui/now/OffTheClockParts.h"
#include "ui/now/PracticeFace.h"
#include "ui/kit/RollingText.h"
#include "model/Habit.h"
#include "model/MirnListSwatch.h"
#include "model/MirnPreferencesManager.h"
#include "scheduling/UnifiedTask.h"
#include "ui/now/UpNextFace.h"
#include "ui/now/UpcomingBlockCard.h"

#include <QAbstractButton>
#include <QEnterEvent>
#include <QGraphicsEffect>
#include <algorithm>
#include <functional>
#include <tuple>
#include <gtest/gtest.h>

namespace mirn {
namespace {

using test::NowHarness;

// Animations on and the frame clock stepped by hand while a test lives; then as the harness keeps them.
class NowMotionTest : public ::testing::TestWithParam<bool> {
protected:
    bool reduced() const { return GetParam(); }
    void SetUp() override
    {
        MirnMotion::setReduceMotionPreference(reduced());
        MirnMotion::setAnimationsEnabled(true);
        FrameClock::shared().setManual(true);
    }
    void TearDown() override
    {
        MirnMotion::setReduceMotionPreference(std::nullopt);
        FrameClock::shared().setManual(false);
        MirnMotion::setAnimationsEnabled(false);
    }
    // Moves the frame clock to `at` seconds after the last mark.
    void frameTo(double at)
    {
        FrameClock::shared().advance(at - frameAt_);
        frameAt_ = at;
    }
    void markFrame() { frameAt_ = 0; }

    // Two blocks of work, the first started and running for twelve minutes; the hero has arrived.
    FocusHeroFace* runFirstOfTwo()
    {
        const QString report = h.addTask(QStringLiteral("Write the quarterly report"));
        const QString notes = h.addTask(QStringLiteral("Review notes"));
        now = h.open({1100, 700});
        h.plan({NowHarness::block(report, h.at(10), 45 * 60), NowHarness::block(notes, h.at(11), 30 * 60)});
        h.state->startTimer(h.state->ghostBlocks().front());
        h.pass(1.0);
        FrameClock::shared().advance(2.0);
        h.pass(12 * 60);
        return qobject_cast<FocusHeroFace*>(now->face());
    }

    NowHarness h;
    NowView* now = nullptr;
    double frameAt_ = 0;
};

bool nowMotionUnseen(const QWidget* widget)
{
    const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(widget->graphicsEffect());
    return effect && effect->opacity() == 0.0;
}

// Finishing a sitting previews the next block small and quiet below; once the finish settles, that
// block glides from the preview into the up-next title (ease-out 0.35 s), growing to full strength.
// Reduced, it only fades in where it lands.
TEST_P(NowMotionTest, TheNextBlockGlidesFromTheFinishingPreviewIntoTheUpNextTitle)
{
    {
        const bool reduced = this->reduced();
        FocusHeroFace* hero = runFirstOfTwo();
        ASSERT_NE(hero, nullptr);
        const NowView::BlockRef next = now->nextBlock();
        ASSERT_NE(next, nullptr);

        hero->controls()->findChild<QAbstractButton*>(QStringLiteral("focusFinish"))->click();
        h.settle();
        UpcomingBlockCard* preview = hero->preview();
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(preview->block()->id(), next->id());
        EXPECT_DOUBLE_EQ(preview->drawnScale(), 0.82);
        markFrame();
        struct Fade {
            double at;
            double least;
            double most;
        };
        for (const Fade m : {Fade{0.0, 0.0, 0.0}, Fade{0.1, 0.1, 0.4}, Fade{0.5, 0.5, 0.5}}) {
            SCOPED_TRACE(m.at);
            frameTo(m.at);
            EXPECT_GE(preview->drawnOpacity(), m.least);
            EXPECT_LE(preview->drawnOpacity(), m.most);
        }
        const QRectF previewFrame = now->blockGlide()->marks(hero->blockPlaces()).front().frame;
        EXPECT_NEAR(previewFrame.width(), preview->width() * 0.82, 0.5) << "drawn at 0.82 about its centre";

        h.pass(0.7);  // the finish settles: the up-next face comes in
        auto* upNext = qobject_cast<UpNextFace*>(now->face());
        ASSERT_NE(upNext, nullptr);
        NowBlockGlide* glide = now->blockGlide();
        ASSERT_TRUE(glide->isRunning());
        ASSERT_EQ(glide->flights().size(), 1u);
        const NowBlockGlide::Flight flight = glide->flights().front();
        EXPECT_EQ(flight.id, next->id());
        EXPECT_NEAR(flight.fromOpacity, 0.5, 1e-9);
        EXPECT_TRUE(nowMotionUnseen(upNext->titleLabel())) << "the live title waits while its picture travels";
        const QRectF title(QPointF(upNext->titleLabel()->mapTo(now, QPoint(0, 0))), QSizeF(upNext->titleLabel()->size()));
        EXPECT_TRUE(title.contains(flight.to.center()));

        struct Glide {
            double at;
            double leastProgress;
            double mostProgress;
            bool running;
        };
        markFrame();
        for (const Glide m : {Glide{0.0, 0.0, 0.0, true}, Glide{0.12, 0.3, 0.95, true}, Glide{1.0, 1.0, 1.0, false}}) {
            SCOPED_TRACE(m.at);
            frameTo(m.at);
            EXPECT_EQ(glide->isRunning(), m.running);
            if (!m.running)
                continue;
            EXPECT_GE(glide->progress(), m.leastProgress);
            EXPECT_LE(glide->progress(), m.mostProgress);
            const NowBlockGlide::Frame f = NowBlockGlide::frame(flight, glide->progress(), reduced);
            if (reduced) {
                EXPECT_EQ(f.rect, flight.to) << "nothing travels";
                EXPECT_NEAR(f.opacity, glide->progress(), 1e-9);
            } else if (m.at > 0) {
                // Between the preview and the title, on the way up and growing.
                EXPECT_LT(f.rect.center().y(), flight.from.center().y());
                EXPECT_GT(f.rect.center().y(), flight.to.center().y());
                EXPECT_GT(f.rect.width(), flight.from.width());
                EXPECT_LT(f.rect.width(), flight.to.width());
                EXPECT_GT(f.opacity, 0.5);
                EXPECT_LT(f.opacity, 1.0);
            } else {
                EXPECT_EQ(f.rect, flight.from);
                EXPECT_NEAR(f.opacity, 0.5, 1e-9);
            }
            if (m.at == 0.12)
                h.screenshot(reduced ? QStringLiteral("now-glide-middle-reduced") : QStringLiteral("now-glide-middle"));
        }
        EXPECT_EQ(upNext->titleLabel()->graphicsEffect(), nullptr) << "landed, the live title shows again";
        EXPECT_EQ(glide->isVisible(), false);
        FrameClock::shared().advance(1.0);
        EXPECT_EQ(FrameClock::shared().subscriberCount(), 0) << "nothing ticks once everything has landed";
    }
}

// A replan that swaps the next block with a later one, without a change of face: the block from the
// Later today row glides up into the title while the old next block glides down into the row, on
// the plan's ease-out of 0.25 s. Reduced, both only fade in where they land.
TEST_P(NowMotionTest, ASwappedPlanGlidesTheBlocksBetweenTheTitleAndTheRow)
{
    const QString report = h.addTask(QStringLiteral("Write the quarterly report"));
    const QString notes = h.addTask(QStringLiteral("Review notes"));
    now = h.open({1100, 700});
    const ScheduledBlockRef first = NowHarness::block(report, h.at(10, 30), 45 * 60);
    const ScheduledBlockRef second = NowHarness::block(notes, h.at(12), 30 * 60);
    h.plan({first, second});
    FrameClock::shared().advance(2.0);
    ASSERT_EQ(now->nextBlock(), first);

    first->setScheduledTime(h.at(12));
    second->setScheduledTime(h.at(10, 30));
    h.plan({second, first});
    ASSERT_EQ(now->nextBlock(), second);
    NowBlockGlide* glide = now->blockGlide();
    ASSERT_TRUE(glide->isRunning());
    ASSERT_EQ(glide->flights().size(), 2u);
    markFrame();
    for (const double at : {0.0, 0.1, 0.5}) {
        SCOPED_TRACE(at);
        frameTo(at);
        if (at == 0.5) {
            EXPECT_FALSE(glide->isRunning());
            break;
        }
        for (const NowBlockGlide::Flight& flight : glide->flights()) {
            const bool up = flight.id == second->id();
            EXPECT_EQ(flight.to.center().y() < flight.from.center().y(), up) << "the new next block rises";
            const NowBlockGlide::Frame f = NowBlockGlide::frame(flight, glide->progress(), reduced());
            if (reduced() || at == 0.0) {
                EXPECT_EQ(f.rect, reduced() ? flight.to : flight.from);
            } else {
                EXPECT_GT(glide->progress(), 0.4) << "0.1 s into an ease-out of 0.25 s";
                EXPECT_LT(glide->progress(), 0.9);
                EXPECT_NE(f.rect, flight.from);
                EXPECT_NE(f.rect, flight.to);
            }
        }
    }

    // Under the pointer a card of the row lights up and offers "Start now" over 0.12 s (ease-out), and
    // goes quiet again the same way.
    auto* upNext = qobject_cast<UpNextFace*>(now->face());
    ASSERT_NE(upNext, nullptr);
    auto* card = upNext->laterTodayRow()->findChild<UpcomingBlockCard*>();
    ASSERT_NE(card, nullptr);
    for (const bool entering : {true, false}) {
        SCOPED_TRACE(entering ? "enter" : "leave");
        if (entering) {
            QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
            QCoreApplication::sendEvent(card, &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(card, &leave);
        }
        markFrame();
        for (const auto& [at, least, most] : {std::tuple{0.0, 0.0, 0.0}, std::tuple{0.05, 0.4, 0.95}, std::tuple{0.2, 1.0, 1.0}}) {
            SCOPED_TRACE(at);
            frameTo(at);
            const double lit = entering ? card->hoverLevel() : 1.0 - card->hoverLevel();
            EXPECT_GE(lit, least);
            EXPECT_LE(lit, most);
        }
    }
}

// The cards the row holds, not counting any on their way out.
std::vector<UpcomingBlockCard*> nowMotionCards(UpNextFace* face)
{
    std::vector<UpcomingBlockCard*> cards;
    for (UpcomingBlockCard* card : face->laterTodayRow()->findChildren<UpcomingBlockCard*>(Qt::FindDirectChildrenOnly)) {
        if (!card->isLeaving())
            cards.push_back(card);
    }
    return cards;
}

UpcomingBlockCard* nowMotionCard(UpNextFace* face, const QUuid& id)
{
    for (UpcomingBlockCard* card : nowMotionCards(face)) {
        if (card->block()->id() == id)
            return card;
    }
    return nullptr;
}

// The Later today row keeps one card per block: a block that joins it fades in (the plan's ease-out
// of 0.25 s), one that leaves lifts toward the row's top by its own height as it fades and is then
// gone, and a block moving between the row and the title is the glide's alone. A card's list dot eases
// to the list's new colour (ease-in-out 0.25 s). Reduced, the leaving card only fades; the colour
// ease is no movement and stays.
TEST_P(NowMotionTest, LaterTodayCardsFadeInLiftAwayAndEaseTheirDots)
{
    const QString report = h.addTask(QStringLiteral("Write the quarterly report"));
    const QString notes = h.addTask(QStringLiteral("Review notes"));
    const QString mail = h.addTask(QStringLiteral("Answer mail"));
    const QString venue = h.addTask(QStringLiteral("Book the venue"));
    now = h.open({1100, 700});
    // The launch's own plan lands first; the test's plans replace it.
    ASSERT_TRUE(h.settleUntil([&] { return !h.state->ghostBlocks().empty() && !h.state->isSettling(); }));
    const ScheduledBlockRef a = NowHarness::block(report, h.at(10, 30), 45 * 60);
    const ScheduledBlockRef b = NowHarness::block(notes, h.at(12), 30 * 60);
    const ScheduledBlockRef c = NowHarness::block(mail, h.at(13), 30 * 60);
    const ScheduledBlockRef d = NowHarness::block(venue, h.at(14), 30 * 60);
    h.plan({a, b, c});
    FrameClock::shared().advance(2.0);
    auto* face = qobject_cast<UpNextFace*>(now->face());
    ASSERT_NE(face, nullptr);
    ASSERT_EQ(nowMotionCards(face).size(), 2u);
    const QPointer<UpcomingBlockCard> kept = nowMotionCard(face, b->id());
    ASSERT_NE(kept, nullptr);

    struct Step {
        double at;
        double least;  // presence
        double most;
    };
    // A block joins the row.
    h.plan({a, b, c, d});
    const QPointer<UpcomingBlockCard> joined = nowMotionCard(face, d->id());
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(nowMotionCard(face, b->id()), kept.data()) << "the cards that stay keep their widgets";
    markFrame();
    for (const Step m : {Step{0.0, 0.0, 0.0}, Step{0.08, 0.3, 0.8}, Step{0.5, 1.0, 1.0}}) {
        SCOPED_TRACE(m.at);
        frameTo(m.at);
        EXPECT_GE(joined->presence(), m.least);
        EXPECT_LE(joined->presence(), m.most);
        if (m.at == 0.08)
            h.screenshot(reduced() ? QStringLiteral("now-later-card-enters-reduced") : QStringLiteral("now-later-card-enters"));
    }

    // A block leaves the plan: its card lifts away toward the row's top, fading, and is then gone.
    const QPointer<UpcomingBlockCard> leaving = nowMotionCard(face, c->id());
    ASSERT_NE(leaving, nullptr);
    h.plan({a, b, d});
    ASSERT_NE(leaving, nullptr);
    EXPECT_TRUE(leaving->isLeaving());
    EXPECT_EQ(nowMotionCard(face, d->id()), joined.data());
    for (const NowBlockPlace& place : face->blockPlaces())
        EXPECT_NE(place.id, c->id()) << "a leaving card is no place a block glides from or to";
    const int height = leaving->height();
    markFrame();
    for (const Step m : {Step{0.0, 1.0, 1.0}, Step{0.08, 0.2, 0.7}}) {
        SCOPED_TRACE(m.at);
        frameTo(m.at);
        ASSERT_NE(leaving, nullptr);
        EXPECT_GE(leaving->presence(), m.least);
        EXPECT_LE(leaving->presence(), m.most);
        EXPECT_NEAR(leaving->lift(), reduced() ? 0.0 : height * (1.0 - leaving->presence()), 1.0);
        EXPECT_TRUE(leaving->testAttribute(Qt::WA_TransparentForMouseEvents));
        if (m.at == 0.08)
            h.screenshot(reduced() ? QStringLiteral("now-later-card-leaves-reduced") : QStringLiteral("now-later-card-leaves"));
    }
    frameTo(0.5);
    h.settle();
    EXPECT_EQ(leaving, nullptr) << "gone once faded";

    // The title's block and a card's block trade places: the glide carries both, nothing fades.
    a->setScheduledTime(h.at(12));
    b->setScheduledTime(h.at(10, 30));
    h.plan({b, a, d});
    ASSERT_TRUE(now->blockGlide()->isRunning());
    EXPECT_EQ(kept, nullptr) << "the card of the block now in the title goes at once";
    UpcomingBlockCard* intoRow = nowMotionCard(face, a->id());
    ASSERT_NE(intoRow, nullptr);
    EXPECT_EQ(intoRow->presence(), 1.0);
    for (UpcomingBlockCard* card : face->laterTodayRow()->findChildren<UpcomingBlockCard*>(Qt::FindDirectChildrenOnly))
        EXPECT_FALSE(card->isLeaving());
    FrameClock::shared().advance(1.0);

    // The list takes another colour: the dots ease to it.
    const auto listColour = [&] { return h.state->listColor(*findTask(h.state->unifiedTasks(), report)->reminder()); };
    const QColor from = listColour();
    ASSERT_EQ(intoRow->dotColour(), from);
    h.preferences->setListSwatch(MirnListSwatch::rose, h.work.calendarIdentifier);
    if (listColour() == from)
        h.preferences->setListSwatch(MirnListSwatch::sage, h.work.calendarIdentifier);
    h.settle();
    const QColor to = listColour();
    ASSERT_NE(to, from);
    EXPECT_EQ(nowMotionCard(face, a->id()), intoRow);
    const auto share = [&] {
        const QColor shown = intoRow->dotColour();
        const bool red = std::abs(to.redF() - from.redF()) > std::abs(to.greenF() - from.greenF());
        return red ? (shown.redF() - from.redF()) / (to.redF() - from.redF())
                   : (shown.greenF() - from.greenF()) / (to.greenF() - from.greenF());
    };
    markFrame();
    for (const Step m : {Step{0.0, 0.0, 0.02}, Step{0.125, 0.3, 0.7}, Step{0.5, 1.0, 1.0}}) {
        SCOPED_TRACE(m.at);
        frameTo(m.at);
        EXPECT_GE(share(), m.least - 0.02);
        EXPECT_LE(share(), m.most + 0.02);
        if (m.at == 0.125 && !reduced())
            h.screenshot(QStringLiteral("now-later-card-dot"));
    }
    FrameClock::shared().advance(1.0);
    EXPECT_EQ(FrameClock::shared().subscriberCount(), 0);
}

// The smaller changes of the running and practice faces: a new end time fades in over the old on
// the spring, the idle question fades in and out (ease-in-out 0.3 s), and a practice's new minute
// rolls in on the spring. All three are fades or rolls the reduced form keeps, without travel.
TEST_P(NowMotionTest, TheEndTimeTheIdleQuestionAndThePracticeMinuteChangeSoftly)
{
    FocusHeroFace* hero = runFirstOfTwo();
    ASSERT_NE(hero, nullptr);
    struct Step {
        double at;
        double least;
        double most;
    };
    const auto table = [this](const std::function<double()>& value, std::initializer_list<Step> steps) {
        markFrame();
        for (const Step m : steps) {
            SCOPED_TRACE(m.at);
            frameTo(m.at);
            EXPECT_GE(value(), m.least);
            EXPECT_LE(value(), m.most);
        }
    };

    // Paused a minute, the promised end moves a minute later.
    const QString before = hero->timerText()->reading().doneAround;
    hero->controls()->findChild<QAbstractButton*>(QStringLiteral("focusPauseToggle"))->click();
    h.pass(0);
    FrameClock::shared().advance(1.0);
    h.pass(61);
    ASSERT_NE(hero->timerText()->reading().doneAround, before);
    EXPECT_EQ(hero->timerText()->leavingTime(), before);
    table([hero] { return hero->timerText()->timeChange(); }, {{0.0, 0.0, 0.0}, {0.1, 0.2, 0.9}, {1.5, 1.0, 1.0}});
    EXPECT_TRUE(hero->timerText()->leavingTime().isEmpty());

    h.state->pendingIdleStart = h.clock.now();
    h.state->setStillOnTaskCheckIn(true);
    h.pass(0);
    table([hero] { return hero->checkInPresence(); }, {{0.0, 0.0, 0.0}, {0.15, 0.3, 0.7}, {0.5, 1.0, 1.0}});
    hero->checkIn()->findChild<QAbstractButton*>(QStringLiteral("checkInKeepGoing"))->click();
    h.pass(0);
    EXPECT_FALSE(hero->checkIn()->isHidden()) << "it fades before it goes";
    table([hero] { return 1.0 - hero->checkInPresence(); }, {{0.0, 0.0, 0.0}, {0.15, 0.3, 0.7}, {0.5, 1.0, 1.0}});
    EXPECT_TRUE(hero->checkIn()->isHidden());

    hero->enoughForNow()->click();  // the sitting ends; a practice follows
    h.pass(1.0);
    Habit practice;
    practice.id = QUuid::createUuid();
    practice.name = QStringLiteral("Piano scales");
    h.state->switchPractice(practice);
    h.pass(30);
    auto* face = qobject_cast<PracticeFace*>(now->face());
    ASSERT_NE(face, nullptr);
    FrameClock::shared().advance(2.0);
    ASSERT_EQ(face->minuteCount()->text(), QStringLiteral("1"));
    h.pass(31);  // the second minute begins
    EXPECT_EQ(face->minuteCount()->text(), QStringLiteral("2"));
    EXPECT_EQ(face->minuteCount()->leavingText(), QStringLiteral("1"));
    table([face] { return face->minuteCount()->progress(); }, {{0.0, 0.0, 0.0}, {0.1, 0.2, 0.95}, {1.5, 1.0, 1.0}});
    EXPECT_FALSE(face->minuteCount()->isRolling());
    // Its digits are of one width: as the minutes count on, the figure keeps its width, rolling or not.
    const int width = face->minuteCount()->sizeHint().width();
    for (const char* count : {"3", "4", "5"}) {
        h.pass(60);
        ASSERT_EQ(face->minuteCount()->text(), QString::fromLatin1(count));
        markFrame();
        frameTo(0.1);
        EXPECT_EQ(face->minuteCount()->sizeHint().width(), width) << count;
        if (count[0] == '4')
            h.screenshot(reduced() ? QStringLiteral("now-practice-minute-roll-reduced") : QStringLiteral("now-practice-minute-roll"));
        frameTo(1.5);
        EXPECT_EQ(face->minuteCount()->sizeHint().width(), width) << count;
    }
    EXPECT_EQ(FrameClock::shared().subscriberCount(), 0);
}

// Where every piece of the face stands on the screen.
std::vector<QRect> nowMotionPlaces(NowView& now)
{
    std::vector<QRect> places;
    for (QWidget* child : now.face()->findChildren<QWidget*>()) {
        if (child->isVisibleTo(&now))
            places.emplace_back(child->mapTo(&now, QPoint(0, 0)), child->size());
    }
    return places;
}

// Pausing dims the read-out to 0.38 and brings in the pause line over 0.35 s (ease-in-out), and
// resuming takes both back; nothing on the face moves at any moment of it. The look is only a fade,
// so reduce motion keeps it.
TEST_P(NowMotionTest, PauseAndResumeEaseTheDimWhileTheLayoutStaysPut)
{
    FocusHeroFace* hero = runFirstOfTwo();
    ASSERT_NE(hero, nullptr);
    const std::vector<QRect> steady = nowMotionPlaces(*now);
    auto* toggle = hero->controls()->findChild<QAbstractButton*>(QStringLiteral("focusPauseToggle"));
    ASSERT_NE(toggle, nullptr);
    struct Dim {
        double at;
        double least;  // pause level: 0 running, 1 paused
        double most;
    };
    for (const bool pausing : {true, false}) {
        SCOPED_TRACE(pausing ? "pause" : "resume");
        toggle->click();
        h.pass(0);
        ASSERT_EQ(h.state->isTimerPaused(), pausing);
        markFrame();
        for (const Dim m : {Dim{0.0, 0.0, 0.0}, Dim{0.175, 0.3, 0.7}, Dim{0.4, 1.0, 1.0}}) {
            SCOPED_TRACE(m.at);
            frameTo(m.at);
            const double level = hero->timerText()->pauseLevel();
            EXPECT_GE(pausing ? level : 1.0 - level, m.least);
            EXPECT_LE(pausing ? level : 1.0 - level, m.most);
            EXPECT_EQ(nowMotionPlaces(*now), steady) << "the face keeps every piece where it was";
            if (pausing && m.at == 0.175)
                h.screenshot(reduced() ? QStringLiteral("now-pause-middle-reduced") : QStringLiteral("now-pause-middle"));
        }
    }
    EXPECT_EQ(FrameClock::shared().subscriberCount(), 0);
}

// A sitting that starts brings the hero in by steps: the title (ease-out 0.38 s from 0.15 s), the
// controls rising 8 points into place (ease-out 0.22 s from 0.35 s), "Enough for now" 0.1 s behind
// them, and the read-out (ease-in-out 0.4 s from 0.42 s). Reduced, the controls only fade.
TEST_P(NowMotionTest, AStartedSittingBringsTheHeroInByStepsOnTheirCurves)
{
    const QString report = h.addTask(QStringLiteral("Write the quarterly report"));
    now = h.open({1100, 700});
    h.plan({NowHarness::block(report, h.at(10), 45 * 60)});
    h.state->startTimer(h.state->ghostBlocks().front());
    h.settle();
    auto* hero = qobject_cast<FocusHeroFace*>(now->face());
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->titlePresence(), 0.0);
    EXPECT_EQ(hero->controlsPresence(), 0.0);
    EXPECT_EQ(hero->timerPresence(), 0.0);

    // Each step is handed to the frame clock when its moment on the screen's clock comes.
    h.pass(0.15);
    markFrame();
    frameTo(0.19);  // the title 0.19 s into its 0.38 s
    EXPECT_GT(hero->titlePresence(), 0.5);
    EXPECT_LT(hero->titlePresence(), 0.95);
    EXPECT_EQ(hero->controlsPresence(), 0.0);
    frameTo(0.5);
    EXPECT_EQ(hero->titlePresence(), 1.0);

    h.pass(0.2);  // 0.35 s: the controls
    markFrame();
    struct Rise {
        double at;
        double leastControls;
        double mostControls;
        double leastEnough;
        double mostEnough;
    };
    for (const Rise m : {Rise{0.0, 0.0, 0.0, 0.0, 0.0}, Rise{0.11, 0.5, 0.95, 0.0, 0.1}, Rise{0.6, 1.0, 1.0, 1.0, 1.0}}) {
        SCOPED_TRACE(m.at);
        frameTo(m.at);
        EXPECT_GE(hero->controlsPresence(), m.leastControls);
        EXPECT_LE(hero->controlsPresence(), m.mostControls);
        EXPECT_GE(hero->enoughPresence(), m.leastEnough);
        EXPECT_LE(hero->enoughPresence(), m.mostEnough);
        const double offset = hero->controlsOffset();
        if (reduced() || m.at >= 0.6)
            EXPECT_EQ(offset, 0.0);
        else
            EXPECT_NEAR(offset, 8.0 * (1.0 - hero->controlsPresence()), 1e-6);
        if (m.at == 0.11)
            h.screenshot(reduced() ? QStringLiteral("now-hero-arrival-middle-reduced") : QStringLiteral("now-hero-arrival-middle"));
    }

    h.pass(0.07);  // 0.42 s: the read-out
    markFrame();
    frameTo(0.2);
    EXPECT_GT(hero->timerPresence(), 0.3);
    EXPECT_LT(hero->timerPresence(), 0.7);
    frameTo(0.5);
    EXPECT_EQ(hero->timerPresence(), 1.0);
    EXPECT_EQ(hero->controls()->graphicsEffect(), nullptr) << "arrived, the pieces draw without an offscreen pass";
    EXPECT_EQ(FrameClock::shared().subscriberCount(), 0);

    // Ten minutes in, "Enough for now" takes the stronger ink over 0.3 s (ease-out).
    h.pass(598);
    EXPECT_EQ(hero->enoughForNow()->ink(), MirnPalette::inkMuted);
    h.pass(3);
    EXPECT_EQ(hero->enoughForNow()->ink(), MirnPalette::inkSecondary);
    markFrame();
    for (const auto& [at, least, most] : {std::tuple{0.0, 0.0, 0.0}, std::tuple{0.15, 0.5, 0.95}, std::tuple{0.5, 1.0, 1.0}}) {
        SCOPED_TRACE(at);
        frameTo(at);
        EXPECT_GE(hero->enoughForNow()->inkBlend(), least);
        EXPECT_LE(hero->enoughForNow()->inkBlend(), most);
    }
}

bool nowMotionPlansTask(const MirnArch& arch, const QString& taskID)
{
    return std::any_of(arch.ghostBlocks().begin(), arch.ghostBlocks().end(),
                       [&](const ScheduledBlockRef& block) { return block->taskID() == taskID; });
}

// A replan that moved today's work brings its banner in on the platform's default animation (a
// smooth spring of 0.5 s) and grows each moved block's gold mark to 36 points on a spring of damping
// 1, the marks a beat apart; after a few seconds both go. Reduced, a mark stands at its height and
// only fades in; the banner was only ever a fade.
TEST_P(NowMotionTest, AReplanBringsItsBannerAndGrowsTheMarksOfTheMovedBlocks)
{
    const QString talk = h.addTask(QStringLiteral("Outline the talk"));
    const QString mail = h.addTask(QStringLiteral("Answer mail"));
    now = h.open({1100, 700});
    ASSERT_TRUE(h.settleUntil([&] { return !h.state->ghostBlocks().empty() && !h.state->isSettling(); }));
    // Typed in Mirn for today, the two are replanned into today as a capture follows them up; that
    // replan's notice passes before the next change comes.
    h.state->replanForReminderDueDates({talk, mail});
    h.pass(7.0);
    FrameClock::shared().advance(4.0);
    h.pass(1.0);
    FrameClock::shared().advance(2.0);

    const QString arrived = h.MainWindowHarness::addTask(h.work, QStringLiteral("Book the venue"), h.at(17), true);
    h.state->runStoreChangePass();
    ASSERT_TRUE(h.settleUntil([&] { return nowMotionPlansTask(*h.state, arrived); }));
    h.settle();
    ASSERT_TRUE(now->showReplanBanner());
    NowView::BlockRef marked;
    for (UpcomingBlockCard* card : now->findChildren<UpcomingBlockCard*>()) {
        if (card->isVisible() && h.state->affectedReplanTaskIDs().contains(card->block()->taskID()))
            marked = card->block();
    }
    ASSERT_NE(marked, nullptr) << "a moved block shows in the Later today row";

    struct Step {
        double at;
        double least;
        double most;
    };
    markFrame();
    for (const Step m : {Step{0.0, 0.0, 0.0}, Step{0.15, 0.2, 0.9}, Step{2.0, 1.0, 1.0}}) {
        SCOPED_TRACE(m.at);
        frameTo(m.at);
        EXPECT_GE(now->replanBannerPresence(), m.least);
        EXPECT_LE(now->replanBannerPresence(), m.most);
    }

    h.pass(0.6);  // every mark's moment has come
    markFrame();
    for (const Step m : {Step{0.0, 0.0, 0.0}, Step{0.1, 0.15, 0.9}, Step{1.5, 1.0, 1.0}}) {
        SCOPED_TRACE(m.at);
        frameTo(m.at);
        const NowView::ReplanMark mark = now->replanMark(marked->id());
        if (reduced()) {
            EXPECT_EQ(mark.height, m.at == 0.0 ? 0.0 : 36.0);
            EXPECT_GE(mark.opacity, m.least);
            EXPECT_LE(mark.opacity, m.most);
        } else {
            EXPECT_GE(mark.height, 36.0 * m.least);
            EXPECT_LE(mark.height, 36.0 * m.most);
            EXPECT_EQ(mark.opacity, mark.height > 0 ? 1.0 : 0.0);
        }
        if (m.at == 0.1)
            h.screenshot(reduced() ? QStringLiteral("now-replan-marks-middle-reduced") : QStringLiteral("now-replan-marks-middle"));
    }

    h.pass(6.0);  // the notice passes
    frameTo(2.0 + 1.5);
    FrameClock::shared().advance(2.0);
    EXPECT_FALSE(now->replanBanner()->isVisible());
    EXPECT_EQ(now->replanMark(marked->id()).height, 0.0);
    EXPECT_EQ(FrameClock::shared().subscriberCount(), 0);

    // An intention's affirmation rises from the bottom edge on its spring (0.4 s, damping 0.85), and
    // sinks away three seconds later.
    h.state->setIntentionAffirmationText(QStringLiteral("Outline first, then the slides."));
    h.settle();
    auto* toast = now->findChild<QWidget*>(QStringLiteral("nowAffirmationToast"));
    ASSERT_NE(toast, nullptr);
    markFrame();
    for (const Step m : {Step{0.0, 0.0, 0.0}, Step{0.1, 0.2, 0.95}, Step{1.5, 1.0, 1.0}}) {
        SCOPED_TRACE(m.at);
        frameTo(m.at);
        EXPECT_GE(now->affirmationPresence(), m.least);
        EXPECT_LE(now->affirmationPresence(), m.most);
        const auto* effect = qobject_cast<const NowPresenceEffect*>(toast->graphicsEffect());
        const double offset = effect ? effect->offset() : 0.0;
        EXPECT_NEAR(offset, reduced() ? 0.0 : 64.0 * (1.0 - now->affirmationPresence()), 1e-6);
    }
    h.pass(3.0);
    FrameClock::shared().advance(1.5);
    EXPECT_FALSE(toast->isVisible());
}

// "why here?" brings its explanation down from above with a fade (ease-out 0.18 s) and takes it back
// up the same way; finishing the day's last block lets the moon fade in (ease-in 0.4 s) once the
// day-complete face has arrived. Reduced, the explanation only fades.
TEST_P(NowMotionTest, TheExplanationDropsInAndTheMoonFadesInAfterTheDaysLastBlock)
{
    const QString report = h.addTask(QStringLiteral("Write the quarterly report"));
    now = h.open({1100, 700});
    ASSERT_TRUE(h.settleUntil([&] { return !h.state->ghostBlocks().empty() && !h.state->isSettling(); }));
    // Typed in Mirn for today, it is replanned into today as a capture follows it up, with its reason.
    h.state->replanForReminderDueDates({report});
    h.pass(1.0);
    FrameClock::shared().advance(2.0);
    auto* upNext = qobject_cast<UpNextFace*>(now->face());
    ASSERT_NE(upNext, nullptr);
    ASSERT_FALSE(upNext->whyHereButton()->isHidden()) << "the planner's block has its reason";
    QWidget* why = upNext->whyHereText();
    auto offsetOf = [why] {
        const auto* effect = qobject_cast<const NowPresenceEffect*>(why->graphicsEffect());
        return effect ? std::pair{effect->opacity(), effect->offset()} : std::pair{1.0, 0.0};
    };
    struct Drop {
        double at;
        double leastOpacity;
        double mostOpacity;
    };
    for (const bool opening : {true, false}) {
        SCOPED_TRACE(opening ? "open" : "close");
        upNext->whyHereButton()->click();
        h.settle();
        EXPECT_TRUE(why->isVisible()) << "it keeps its place while it goes";
        markFrame();
        for (const Drop m : {Drop{0.0, 0.0, 0.0}, Drop{0.06, 0.2, 0.8}, Drop{0.3, 1.0, 1.0}}) {
            SCOPED_TRACE(m.at);
            frameTo(m.at);
            if (!opening && m.at >= 0.3)
                break;
            const auto [opacity, offset] = offsetOf();
            const double shown = opening ? opacity : 1.0 - opacity;
            EXPECT_GE(shown, m.leastOpacity);
            EXPECT_LE(shown, m.mostOpacity);
            EXPECT_NEAR(offset, reduced() ? 0.0 : -16.0 * (1.0 - opacity), 1e-6) << "from the top edge";
        }
    }
    EXPECT_TRUE(why->isHidden());

    upNext->startButton()->click();
    h.pass(1.0);
    FrameClock::shared().advance(2.0);
    h.pass(20 * 60);
    auto* hero = qobject_cast<FocusHeroFace*>(now->face());
    ASSERT_NE(hero, nullptr);
    hero->controls()->findChild<QAbstractButton*>(QStringLiteral("focusFinish"))->click();
    h.pass(0.7);
    ASSERT_EQ(now->shownState(), DayStateCase::dayComplete);
    auto* done = qobject_cast<OffTheClockFace*>(now->face());
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->headline()->icon()->glyphOpacity(), 0.0) << "the moon waits for the face to arrive";
    h.pass(0.45);
    markFrame();
    struct Moon {
        double at;
        double least;
        double most;
    };
    for (const Moon m : {Moon{0.0, 0.0, 0.0}, Moon{0.2, 0.15, 0.5}, Moon{0.5, 1.0, 1.0}}) {
        SCOPED_TRACE(m.at);
        frameTo(m.at);
        EXPECT_GE(done->headline()->icon()->glyphOpacity(), m.least);
        EXPECT_LE(done->headline()->icon()->glyphOpacity(), m.most);
        if (m.at == 0.2)
            h.screenshot(reduced() ? QStringLiteral("now-moon-middle-reduced") : QStringLiteral("now-moon-middle"));
    }
    h.pass(2.0);
    FrameClock::shared().advance(2.0);
    EXPECT_EQ(FrameClock::shared().subscriberCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(NowScreen, NowMotionTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "reduced" : "moving"; });

}  // namespace
}  // namespace mirn
