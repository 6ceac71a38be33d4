/*
 * Checks three small marks: dots for how close a block is to its due date, a repeating wave of
 * three lights, and an envelope that sinks into a slot when letters arrive. The grading, the lit
 * pattern, the envelope's pose and its easing are plain functions, so they are sampled at chosen
 * numbers. The widgets take their time from the shared frame clock, which a SteppedClock moves by
 * hand in seconds. Each widget test creates that clock first, shows the widget, then advances and
 * reads its state, so a moment in the middle of an animation can be checked.
 */
#include "KitTestSupport.h"
#include "model/Letter.h"
#include "support/TestSupport.h"
#include "ui/kit/DeadlineRisk.h"
#include "ui/kit/FrameSchedule.h"
#include "ui/kit/LetterArrival.h"
#include "ui/kit/ThinkingDots.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPainter>

#include <cmath>
#include <limits>

namespace mirn {
namespace {

using Level = DeadlineRiskLevel;

// A block at 10:00 on 2026-03-02 (Berlin) due `days` days later at 12:00.
DeadlineRisk::Inputs dueIn(int days, std::optional<double> pressure = std::nullopt, std::optional<QString> label = std::nullopt)
{
    const platform::Calendar calendar = test::calendarIn("Europe/Berlin");
    DeadlineRisk::Inputs block;
    block.scheduledTime = test::dateIn("Europe/Berlin", 2026, 3, 2, 10, 0);
    // Noon is two hours after the block's own time, so 0 days still means later the same day and a
    // negative count means overdue. Cases of 30 and 40 days land beyond Berlin's spring clock
    // change, where steps of 24 hours would drift an hour away from calendar days.
    block.dueDate = calendar.addingDays(days, test::dateIn("Europe/Berlin", 2026, 3, 2, 12, 0));
    block.pressureScore = pressure;
    block.portionLabel = std::move(label);
    return block;
}

TEST(DeadlineRiskTest, DueDateAndUrgencyComeFirst)
{
    const platform::Calendar calendar = test::calendarIn("Europe/Berlin");
    DeadlineRisk::Inputs block = dueIn(30, 0.1);
    // Without a due date there is nothing to grade, so even the urgent override gives none. With
    // the date back, the same override lifts a block 30 days off at pressure 0.1 straight to
    // deadlineRisk.
    block.dueDate.reset();
    block.isUrgentOverride = true;
    EXPECT_EQ(DeadlineRisk::level(block, calendar), Level::none);
    block = dueIn(30, 0.1);
    block.isUrgentOverride = true;
    EXPECT_EQ(DeadlineRisk::level(block, calendar), Level::deadlineRisk);
    // Due on the block's own day or earlier, whatever the label and pressure.
    EXPECT_EQ(DeadlineRisk::level(dueIn(0, 0.0, QStringLiteral("on pace")), calendar), Level::deadlineRisk);
    EXPECT_EQ(DeadlineRisk::level(dueIn(-3, 0.0), calendar), Level::deadlineRisk);

    // Days are counted between day starts: 23:30 to 00:30 the next day is one day.
    DeadlineRisk::Inputs late;
    late.scheduledTime = test::dateIn("Europe/Berlin", 2026, 3, 2, 23, 30);
    late.dueDate = test::dateIn("Europe/Berlin", 2026, 3, 3, 0, 30);
    late.pressureScore = 0.9;
    EXPECT_EQ(DeadlineRisk::level(late, calendar), Level::deadlineRisk);
}

TEST(DeadlineRiskTest, LabelsAndPressureFollowTheGrid)
{
    const platform::Calendar calendar = test::calendarIn("Europe/Berlin");
    struct Case {
        int days;
        std::optional<double> pressure;
        std::optional<QString> label;
        Level expected;
    };
    // Every ordered comparison with NaN is false, so a NaN pressure reaches no threshold. The rows
    // below expect it to be graded by days alone: 1 day is dueSoon and 20 days is onTrack.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Most rows come in pairs on either side of a limit. Pressure 0.72 is a risk at 2 days but
    // dueSoon at 3; pressure 0.3 counts as dueSoon up to 14 days, while 0.29 or no pressure does
    // so up to 10. Labels match in any case and inside a longer word, so "uptight" counts as tight
    // and lifts a block 40 days off with no pressure.
    const Case cases[] = {
        {1, std::nullopt, QStringLiteral("A TIGHT Deadline ahead"), Level::deadlineRisk},
        {2, std::nullopt, QStringLiteral("tight deadline"), Level::dueSoon},
        {40, 0.0, QStringLiteral("uptight"), Level::dueSoon},
        {40, 0.0, QStringLiteral("Behind pace"), Level::dueSoon},
        {40, 0.0, QStringLiteral("limited room"), Level::dueSoon},
        {2, 0.72, std::nullopt, Level::deadlineRisk},
        {3, 0.72, std::nullopt, Level::dueSoon},
        {30, 0.45, std::nullopt, Level::dueSoon},
        {14, 0.3, std::nullopt, Level::dueSoon},
        {15, 0.3, std::nullopt, Level::onTrack},
        {10, 0.29, std::nullopt, Level::dueSoon},
        {11, 0.29, std::nullopt, Level::onTrack},
        {10, std::nullopt, std::nullopt, Level::dueSoon},
        {11, std::nullopt, std::nullopt, Level::onTrack},
        {1, nan, std::nullopt, Level::dueSoon},
        {20, nan, std::nullopt, Level::onTrack},
    };
    for (const Case& c : cases) {
        // The trace names the failing row. A missing pressure prints as -1, which keeps it apart
        // from a real 0.
        SCOPED_TRACE(testing::Message() << c.days << " " << c.pressure.value_or(-1) << " "
                                        << c.label.value_or(QString()).toStdString());
        EXPECT_EQ(DeadlineRisk::level(dueIn(c.days, c.pressure, c.label), calendar), c.expected);
    }
    // 3 is the highest raw level. Values outside the range give an empty result and are not
    // clamped to the nearest level.
    EXPECT_EQ(DeadlineRisk::fromRaw(3), Level::deadlineRisk);
    EXPECT_FALSE(DeadlineRisk::fromRaw(4));
    EXPECT_FALSE(DeadlineRisk::fromRaw(-1));
    EXPECT_EQ(DeadlineRisk::label(Level::dueSoon), QStringLiteral("Due soon"));
    EXPECT_EQ(DeadlineRisk::color(Level::onTrack), QColor(0x72, 0xA9, 0x8F));
}

TEST(DeadlineRiskDotsTest, RevealsDotByDotAndANewTriggerStartsAfresh)
{
    // Declared before the host, the clock is destroyed after it and after the dots, which the host
    // owns as their parent.
    test::SteppedClock clock;
    QWidget host;
    host.resize(60, 20);
    auto* dots = new DeadlineRiskDots(Level::deadlineRisk, 4.5, 3, QStringLiteral("a"), &host);
    dots->move(10, 5);
    dots->resize(dots->sizeHint());
    host.show();
    // Three dots of 4.5 with two gaps of 3 make 13.5 + 6 = 19.5, rounded up to 20; the height of
    // 4.5 becomes 5.
    EXPECT_EQ(dots->sizeHint(), QSize(20, 5));
    EXPECT_EQ(dots->toolTip(), QStringLiteral("Deadline risk"));
    // Clicks pass through the dots to whatever lies beneath them.
    EXPECT_TRUE(dots->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(dots->visibleDots(), 0);

    // Dot i starts growing 0.28 + 0.12 i after the reveal and takes 0.12 s (steps land on frames).
    clock.advance(0.27);
    EXPECT_EQ(dots->dotOpacity(0), 0.0);
    // This brings the time to 0.43 s. Dot 0 ran from 0.28 to 0.40 and is complete, dot 1 began at
    // 0.40 and is partly grown, and dot 2 waits until 0.52 at its resting scale of 0.6.
    clock.advance(0.16);
    EXPECT_NEAR(dots->dotOpacity(0), 1.0, 1e-9);
    EXPECT_NEAR(dots->dotScale(0), 1.0, 1e-9);
    EXPECT_GT(dots->dotOpacity(1), 0.0);
    EXPECT_LT(dots->dotOpacity(1), 1.0);
    EXPECT_EQ(dots->dotOpacity(2), 0.0);
    EXPECT_NEAR(dots->dotScale(2), 0.6, 1e-9);

    // A new trigger mid-reveal: back to none, and the old steps do nothing.
    dots->setAnimationTrigger(QStringLiteral("b"));
    EXPECT_EQ(dots->visibleDots(), 0);
    // The first reveal would by now be at about 0.63 s, past the start of its last dot at 0.52,
    // and would show all three. A count of at most 2 therefore shows that its remaining steps were
    // dropped.
    clock.advance(0.2);
    EXPECT_LE(dots->visibleDots(), 2);
    clock.advance(1.0);
    EXPECT_EQ(dots->visibleDots(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(dots->dotOpacity(i), 1.0, 1e-9);

    const QImage image = test::renderIn(host, false);
    // The first dot's centre: the risk colour at 0.72 over paper.
    const QColor drawn = image.pixelColor(dots->x() + 2, dots->y() + 2);
    EXPECT_LT(drawn.green(), drawn.red());
    test::saveKitScreenshots(host, QStringLiteral("DeadlineRiskDots"));
}

TEST(DeadlineRiskDotsTest, ReducedMotionFadesInAtFullSize)
{
    test::SteppedClock clock;
    // Set before the dots exist, so the reveal that starts on show is already the reduced one.
    // Both dueSoon dots count as visible at once and stay at scale 1, and opacity alone changes.
    MirnMotion::setReduceMotionPreference(true);
    DeadlineRiskDots dots(Level::dueSoon, 4, 2.5, QStringLiteral("x"));
    dots.show();
    EXPECT_EQ(dots.visibleDots(), 2);
    EXPECT_EQ(dots.dotScale(0), 1.0);
    clock.advance(0.2);
    EXPECT_GT(dots.dotOpacity(0), 0.0);
    EXPECT_EQ(dots.dotScale(0), 1.0);
    clock.advance(1.0);
    EXPECT_NEAR(dots.dotOpacity(1), 1.0, 1e-9);
}

TEST(ThinkingDotsTest, LightsFollowTheCycle)
{
    using Lit = std::array<bool, 3>;
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments. A time before the start lights nothing.
    EXPECT_EQ(ThinkingDotsWave::litDots(-0.01), (Lit{false, false, false}));
    EXPECT_EQ(ThinkingDotsWave::litDots(0.1), (Lit{true, false, false}));
    EXPECT_EQ(ThinkingDotsWave::litDots(0.2), (Lit{true, true, false}));
    EXPECT_EQ(ThinkingDotsWave::litDots(0.5), (Lit{true, true, true}));
    // The dots go out in the order they were lit: the first is dark by 0.8, the second by 1.0 and
    // the third by 1.1. At 1.25 the first is lit again, so the wave has wrapped round.
    EXPECT_EQ(ThinkingDotsWave::litDots(0.8), (Lit{false, true, true}));
    EXPECT_EQ(ThinkingDotsWave::litDots(1.0), (Lit{false, false, true}));
    EXPECT_EQ(ThinkingDotsWave::litDots(1.1), (Lit{false, false, false}));
    EXPECT_EQ(ThinkingDotsWave::litDots(1.25), (Lit{true, false, false}));
}

TEST(ThinkingDotsTest, TicksOnlyWhileShownAndNeverUnderReducedMotion)
{
    test::SteppedClock clock;
    QWidget host;
    host.resize(40, 12);
    // The start time is the clock's present time, so advancing by 0.5 puts the wave at 0.5 s,
    // where litDots gives all three.
    auto* dots = new ThinkingDotsWave(4.5, 3, MirnPalette::gold, FrameClock::shared().now(), &host);
    dots->move(4, 3);
    dots->resize(dots->sizeHint());
    EXPECT_FALSE(dots->isTicking());
    host.show();
    EXPECT_TRUE(dots->isTicking());
    clock.advance(0.5);
    for (const bool dark : {false, true}) {
        // The third dot begins at 2 × (4.5 + 3) = 15 and is 4.5 wide, so its middle is at 17.25
        // across and 2.25 down.
        const QImage image = test::renderIn(host, dark);
        // All three lit at 0.5 s: the middle of the third dot is gold.
        EXPECT_TRUE(test::near(image.pixelColor(dots->x() + 17, dots->y() + 2), MirnPalette::gold.resolve(dark), 40));
    }
    test::saveKitScreenshots(host, QStringLiteral("ThinkingDots"));
    host.hide();
    EXPECT_FALSE(dots->isTicking());

    // The preference changes while the dots are hidden and takes effect at the next show: all
    // three stay lit as a still picture, and the clock is not asked for ticks.
    MirnMotion::setReduceMotionPreference(true);
    host.show();
    EXPECT_FALSE(dots->isTicking());
    EXPECT_EQ(dots->litNow(), (std::array<bool, 3>{true, true, true}));
}

// The dots are looked at every 50 ms of the frame clock and redrawn only when a dot lights or goes
// out: six changes a cycle, never a redraw a frame. On the real clock nothing else running, the clock
// wakes at that pace too.
TEST(ThinkingDotsTest, RedrawsOnlyWhenADotChanges)
{
    test::SteppedClock clock;
    QWidget host;
    host.resize(40, 12);
    auto* dots = new ThinkingDotsWave(4.5, 3, MirnPalette::gold, FrameClock::shared().now(), &host);
    dots->resize(dots->sizeHint());
    host.show();
    // Delivers the paint caused by show, so that it falls into the baseline and not into the
    // count.
    QCoreApplication::processEvents();
    const int first = dots->paintCount();
    // 80 frames are about 1.33 s. Events are processed after each frame because Qt merges pending
    // updates, and several changes would otherwise end up in one paint. The six changes are the
    // second and third dots lighting, all three going out, and the first lighting again.
    for (int frame = 0; frame < 80; ++frame) {  // one cycle and a little, frame by frame
        clock.advance(1.0 / 60);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(dots->paintCount() - first, 6);
    EXPECT_EQ(dots->litNow(), (std::array<bool, 3>{true, false, false}));

    // The dots must still be shown here, as they are what keeps the timer running. Once they are
    // hidden the interval reads 0.
    FrameClock::shared().setManual(false);
    EXPECT_EQ(FrameClock::shared().timerInterval(), FrameClock::kPacedIntervalMs);
    host.hide();
    EXPECT_EQ(FrameClock::shared().timerInterval(), 0);
}

Letter letterWith(const QUuid& id)
{
    // Only the id is filled in, so the trigger's answers below rest on ids alone.
    Letter letter;
    letter.id = id;
    return letter;
}

TEST(LetterArrivalTest, TriggerCountsOnlyNewLetters)
{
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), c = QUuid::createUuid(), d = QUuid::createUuid();
    LetterArrivalTrigger trigger;
    // The first list is the starting point: letters already there are not arrivals.
    EXPECT_FALSE(trigger.observe({letterWith(a), letterWith(b), letterWith(c)}));
    EXPECT_TRUE(trigger.observe({letterWith(a), letterWith(b), letterWith(c), letterWith(d)}));
    EXPECT_FALSE(trigger.observe({letterWith(a), letterWith(b), letterWith(c), letterWith(d)}));
    EXPECT_FALSE(trigger.observe({letterWith(a), letterWith(b), letterWith(c)}));
    // Each list is compared by id with the one just before it. The count stays at three, yet d is
    // missing from the previous list and so counts as new, although it was seen earlier.
    EXPECT_TRUE(trigger.observe({letterWith(a), letterWith(b), letterWith(d)}));
    // Raw names must match exactly, including case, so "Posted" finds no style.
    EXPECT_EQ(fromRaw<LetterArrivalStyle>(u"dropped"), LetterArrivalStyle::dropped);
    EXPECT_FALSE(fromRaw<LetterArrivalStyle>(u"Posted"));
    EXPECT_EQ(allCases<LetterArrivalStyle>().size(), 3u);
}

TEST(LetterArrivalTest, KeyframesOfEachStyle)
{
    for (LetterArrivalStyle style : allCases<LetterArrivalStyle>()) {
        SCOPED_TRACE(toRaw(style).toStdString());
        for (const bool flight : {true, false}) {
            // Every style is invisible and unsquashed at both ends, with or without flight, so a
            // mark at rest shows no envelope.
            for (const double t : {0.0, 1.0}) {
                const LetterArrivalPose pose = LetterArrivalStage::pose(style, t, flight);
                EXPECT_EQ(pose.opacity, 0.0);
                EXPECT_EQ(pose.squash, 0.0);
            }
        }
    }
    // "posted" at 0.6: sinking, in the slot, the box squashing.
    const LetterArrivalPose sinking = LetterArrivalStage::pose(LetterArrivalStyle::posted, 0.6, true);
    EXPECT_TRUE(sinking.inSlot);
    // 10.55 is the height of the hold over the slot and 16.3 the end of the sinking, so a value
    // strictly between them is mid-slide.
    EXPECT_GT(sinking.centre.y(), 10.55);
    EXPECT_LT(sinking.centre.y(), 16.3);
    EXPECT_EQ(sinking.centre.x(), 21.0);
    EXPECT_GT(sinking.squash, 0.0);
    EXPECT_EQ(sinking.opacity, 1.0);
    // Entering: start point and tilt, then over the slot without tilt during the hold.
    const LetterArrivalPose start = LetterArrivalStage::pose(LetterArrivalStyle::posted, 1e-9, true);
    EXPECT_NEAR(start.centre.x(), 33.5, 1e-3);
    EXPECT_NEAR(start.tilt, 14, 1e-3);
    const LetterArrivalPose hold = LetterArrivalStage::pose(LetterArrivalStyle::laid, 0.4, true);
    EXPECT_EQ(hold.centre, QPointF(21, 10.55));
    EXPECT_FALSE(hold.inSlot);
    EXPECT_EQ(LetterArrivalStage::pose(LetterArrivalStyle::posted, 0.8, true).centre, QPointF(21, 16.3));
    // Squash peaks where its rise ends: "dropped" at a + r (b − a).
    EXPECT_NEAR(LetterArrivalStage::pose(LetterArrivalStyle::dropped, 0.33 + 0.16 * 0.47, true).squash, 0.082, 1e-9);
    // Reduced: fades in place, never squashes, never clipped.
    const LetterArrivalPose still = LetterArrivalStage::pose(LetterArrivalStyle::posted, 0.6, false);
    // The same moment that has the envelope sinking in flight leaves it here at the hold position.
    EXPECT_EQ(still.centre, QPointF(21, 10.55));
    EXPECT_EQ(still.squash, 0.0);
    EXPECT_FALSE(still.inSlot);
    EXPECT_NEAR(LetterArrivalStage::pose(LetterArrivalStyle::posted, 0.08, false).opacity, 0.5, 1e-9);
    EXPECT_NEAR(LetterArrivalStage::pose(LetterArrivalStyle::posted, 0.76, false).opacity, 0.5, 1e-9);
}

TEST(LetterArrivalTest, BezierEaseEnds)
{
    EXPECT_EQ(cubicBezierEase(0, 0.28, 0.02, 0.16, 1), 0.0);
    EXPECT_EQ(cubicBezierEase(1, 0.28, 0.02, 0.16, 1), 1.0);
    // Input below 0 is held at 0 and not extrapolated.
    EXPECT_EQ(cubicBezierEase(-3, 0.28, 0.02, 0.16, 1), 0.0);
    // Control points at (0, 0) and (1, 1) lie on the diagonal, so the curve is a straight line and
    // returns its input.
    EXPECT_NEAR(cubicBezierEase(0.5, 0, 0, 1, 1), 0.5, 1e-6);
    // A curve whose slope vanishes still lands on its value (bisection takes over).
    const double eased = cubicBezierEase(0.5, 0.58, 0, 0.94, 0.44);
    // Both control points, (0.58, 0) and (0.94, 0.44), lie below the diagonal, so halfway through
    // the time the eased value must still be under 0.5.
    EXPECT_GT(eased, 0.0);
    EXPECT_LT(eased, 0.5);
}

TEST(LetterArrivalTest, MarkPlaysOneArrivalPerChange)
{
    test::SteppedClock clock;
    QWidget host;
    host.resize(60, 56);
    auto* mark = new LetterArrivalMark(LetterArrivalStyle::posted, 0, false, &host);
    mark->setGeometry(8, 8, 44, 40);
    host.show();
    EXPECT_EQ(mark->progress(), 0.0);
    mark->setArrivals(1);
    EXPECT_TRUE(mark->isPlaying());
    // 0.63 s for 0.6 of the way means a flight of about 1.05 s. The tolerance of 0.02 leaves room
    // for one frame, which is about 0.016 of that.
    clock.advance(0.63);  // t = 0.6
    EXPECT_NEAR(mark->progress(), 0.6, 0.02);
    test::saveKitScreenshots(host, QStringLiteral("LetterArrival-posted-0.6"));
    // The total of 1.13 s is past the end, so progress rests at exactly 1.
    clock.advance(0.5);
    EXPECT_FALSE(mark->isPlaying());
    EXPECT_EQ(mark->progress(), 1.0);
    // Setting the same count again is no change and starts no second flight.
    mark->setArrivals(1);
    EXPECT_FALSE(mark->isPlaying());

    // Mid-flight, the envelope's ink shows above the slot at the pose's centre.
    QImage image(QSize(44, 40), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. Filled with white, any other colour found later must
    // have been painted.
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the image is read.
        QPainter painter(&image);
        LetterArrivalStage::paint(painter, QPointF(8, 6), LetterArrivalStyle::posted, 0.45, true, QColor(0x68, 0x5F, 0x53));
    }
    EXPECT_NE(image.pixelColor(21 + 3, 10), QColor(Qt::white));
}

}  // namespace
}  // namespace mirn
