/*
 * Tests the corner cards at three levels. The static layout function is called on plain inputs to
 * check sizes, wrapping and contrast without a widget. A stack on a bare host widget is then used
 * for positions, clicks, a resting pointer and the reduced-motion fade. The last fixture puts the
 * stack inside a content view, where the central state decides which cards show and the harness's
 * clock decides when they go.
 */
#include "ShellHarness.h"

#include "support/ContrastRatio.h"

#include "ui/kit/Motion.h"
#include "ui/shell/ContentView.h"
#include "ui/shell/CornerCardStack.h"

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace mirn {
namespace {

using Kind = CornerCardStack::CardKind;
using Target = CornerCardStack::Target;

// Long enough that on one line it is wider than the wrap width; the wrapping tests depend on that.
const QString kCardsLongFailure = QStringLiteral("Couldn't sync that change. It's still here. Try again in a moment.");

// Gives the stacks a parent of 1000 by 700, from whose bottom right corner the margins are
// measured. Animations are off, so new inputs take effect at once; the destructor switches them on
// again for other tests.
class CornerCardStackTest : public ::testing::Test {
protected:
    CornerCardStackTest()
    {
        MirnMotion::setAnimationsEnabled(false);
        host.resize(1000, 700);
    }
    ~CornerCardStackTest() override { MirnMotion::setAnimationsEnabled(true); }

    // One input for each of the three cards. The move-undo model carries no due-today offer; tests
    // that need one add it.
    static CornerCardStack::Inputs all()
    {
        CornerCardStack::Inputs inputs;
        inputs.moveUndo = CornerCardStack::MoveUndoModel{};
        inputs.completionPullCopy = QStringLiteral("A gap opened. Start Essay at 2:30 PM?");
        inputs.writeFailureMessage = kCardsLongFailure;
        return inputs;
    }

    // Outlives the stacks, which are local to the test bodies and leave their parent before it is
    // destroyed.
    QWidget host;
};

TEST_F(CornerCardStackTest, MoveUndoIsNaturalWidthAloneAndAtMost260WithTheWrappingOffer)
{
    CornerCardStack::Inputs inputs;
    inputs.moveUndo = CornerCardStack::MoveUndoModel{};
    // The last argument is the width available. At 1000 it sets no limit, so the card's size comes
    // from its text and its own maximum.
    const CornerCardStack::CardLayout plain = CornerCardStack::layOut(Kind::moveUndo, inputs, 1000);
    ASSERT_EQ(plain.runs.size(), 2u);
    EXPECT_EQ(plain.runs[0].text, QStringLiteral("Moved."));
    EXPECT_EQ(plain.runs[1].text, QStringLiteral("Undo"));
    EXPECT_LT(plain.size.width(), 120);

    inputs.moveUndo->dueTodayOffer = CornerCardStack::DueTodayCopy{
        QStringLiteral("Due today. Put it back so it finishes in time?"), QStringLiteral("Move the deadline to Thursday")};
    const CornerCardStack::CardLayout offer = CornerCardStack::layOut(Kind::moveUndo, inputs, 1000);
    // The offer adds two runs after "Moved." and "Undo": putting the task back at index 2 and
    // changing the deadline at index 3, 4 apart.
    ASSERT_EQ(offer.runs.size(), 4u);
    EXPECT_LE(offer.size.width(), CornerCardStack::kOfferMaxWidth);
    EXPECT_TRUE(offer.runs[2].wraps);
    EXPECT_EQ(offer.runs[2].target, Target::putBack);
    EXPECT_EQ(offer.runs[3].target, Target::changeDeadline);
    EXPECT_DOUBLE_EQ(offer.runs[3].frame.top() - offer.runs[2].frame.bottom(), 4.0);
}

// Every word of every card, "Undo" and the offers in gold among them, reads at least 4.5:1 on the
// card's paper in light and dark.
TEST_F(CornerCardStackTest, EveryTextOfEveryCardReadsOnTheCardPaper)
{
    CornerCardStack::Inputs inputs = all();
    // Without an offer the card has two runs, and the offer's inks would go unchecked.
    inputs.moveUndo->dueTodayOffer = CornerCardStack::DueTodayCopy{QStringLiteral("Put it back"), QStringLiteral("Move the deadline")};
    for (const Kind kind : {Kind::moveUndo, Kind::completionPull, Kind::writeFailure}) {
        // The runs belong to a temporary layout, which the loop keeps alive because it binds
        // directly to a member of it.
        for (const CornerCardStack::TextRun& run : CornerCardStack::layOut(kind, inputs, 1000).runs) {
            for (const bool dark : {false, true}) {
                const QColor paper = MirnPalette::toastPaper.resolve(dark);
                // A run may be translucent, so its ink is first blended over the paper; the ratio
                // is then that of the colour seen on screen.
                const QColor ink = test::over(withOpacity(run.ink.resolve(dark), run.opacity), paper);
                EXPECT_GE(test::contrastRatio(ink, paper), 4.5)
                    << run.text.toStdString() << (dark ? " dark " : " light ") << ink.name().toStdString();
            }
        }
    }
}

TEST_F(CornerCardStackTest, WriteFailureStaysOnOneLineUnlessItMayWrapAt280)
{
    CornerCardStack::Inputs inputs;
    inputs.writeFailureMessage = kCardsLongFailure;
    inputs.writeFailureWraps = false;
    const CornerCardStack::CardLayout oneLine = CornerCardStack::layOut(Kind::writeFailure, inputs, 1000);
    EXPECT_FALSE(oneLine.runs[0].wraps);
    // Shows that the text really exceeds the wrap width, so the wrapped case below differs because
    // of the flag.
    EXPECT_GT(oneLine.runs[0].frame.width(), CornerCardStack::kWrapWidth);

    inputs.writeFailureWraps = true;
    const CornerCardStack::CardLayout wrapped = CornerCardStack::layOut(Kind::writeFailure, inputs, 1000);
    EXPECT_TRUE(wrapped.runs[0].wraps);
    EXPECT_LE(wrapped.runs[0].frame.width(), CornerCardStack::kWrapWidth);

    // A window too narrow for one line wraps it all the same: nothing is cut.
    inputs.writeFailureWraps = false;
    EXPECT_TRUE(CornerCardStack::layOut(Kind::writeFailure, inputs, 200).runs[0].wraps);
}

TEST_F(CornerCardStackTest, CardsStackInTheirOrderRightAligned8ApartAnd20FromTheCorner)
{
    CornerCardStack stack(&host);
    // Given in another order, they still stack move-undo, completion-pull, write-failure.
    CornerCardStack::Inputs inputs;
    inputs.writeFailureMessage = kCardsLongFailure;
    // The write-failure card comes first and alone, then all three together, so the order cannot
    // come from the order of arrival.
    stack.setInputs(inputs);
    stack.setInputs(all());
    EXPECT_EQ(stack.cards(), (std::vector<Kind>{Kind::moveUndo, Kind::completionPull, Kind::writeFailure}));
    const QRectF a = *stack.cardFrame(Kind::moveUndo);
    const QRectF b = *stack.cardFrame(Kind::completionPull);
    const QRectF c = *stack.cardFrame(Kind::writeFailure);
    EXPECT_DOUBLE_EQ(b.top() - a.bottom(), 8.0);
    EXPECT_DOUBLE_EQ(c.top() - b.bottom(), 8.0);
    EXPECT_DOUBLE_EQ(a.right(), b.right());
    EXPECT_DOUBLE_EQ(b.right(), c.right());
    // Card frames are in the stack's own coordinates; adding its position gives the place in the
    // host. The tolerance of 1 allows for widgets sitting on whole pixels.
    const QRectF inHost = c.translated(stack.pos());
    EXPECT_NEAR(host.width() - inHost.right(), 20.0, 1.0);
    EXPECT_NEAR(host.height() - inHost.bottom(), 20.0, 1.0);

    // An empty completion-pull text still shows its card; only an absent one hides it.
    CornerCardStack::Inputs empty;
    // This sets the optional to a null string, which is still a value and so differs from leaving
    // it unset.
    empty.completionPullCopy = QString();
    stack.setInputs(empty);
    EXPECT_EQ(stack.cards(), std::vector<Kind>{Kind::completionPull});
    stack.setInputs({});
    EXPECT_TRUE(stack.cards().empty());
    EXPECT_FALSE(stack.isVisible());
}

TEST_F(CornerCardStackTest, EachClickReportsItsOwnActionOnce)
{
    CornerCardStack stack(&host);
    CornerCardStack::Inputs inputs = all();
    inputs.moveUndo->dueTodayOffer = CornerCardStack::DueTodayCopy{QStringLiteral("Due today. Put it back so it finishes in time?"),
                                                                   QStringLiteral("Move the deadline to Thursday")};
    stack.setInputs(inputs);
    int undo = 0;
    int pull = 0;
    std::vector<CornerCardStack::DueTodayAction> dueToday;
    QObject::connect(&stack, &CornerCardStack::undoRequested, [&undo] { ++undo; });
    QObject::connect(&stack, &CornerCardStack::completionPullAccepted, [&pull] { ++pull; });
    QObject::connect(&stack, &CornerCardStack::dueTodayActionRequested,
                     [&dueToday](CornerCardStack::DueTodayAction action) { dueToday.push_back(action); });

    // Target frames are in the stack's coordinates, the same that clickAt takes, so no translation
    // is needed here.
    stack.clickAt(stack.targetFrame(Target::undo)->center());
    EXPECT_EQ(undo, 1);
    EXPECT_TRUE(dueToday.empty());
    stack.clickAt(stack.targetFrame(Target::putBack)->center());
    stack.clickAt(stack.targetFrame(Target::changeDeadline)->center());
    EXPECT_EQ(dueToday, (std::vector<CornerCardStack::DueTodayAction>{CornerCardStack::DueTodayAction::putBack,
                                                                      CornerCardStack::DueTodayAction::changeDeadline}));
    stack.clickAt(stack.targetFrame(Target::acceptCompletionPull)->center());
    EXPECT_EQ(pull, 1);
    // The card's margin and the write-failure card are not buttons.
    const QRectF card = *stack.cardFrame(Kind::completionPull);
    stack.clickAt(card.topLeft() + QPointF(2, 2));
    stack.clickAt(stack.cardFrame(Kind::writeFailure)->center());
    // One undo, two due-today actions and one pull make 4; the two clicks just before must have
    // added nothing.
    EXPECT_EQ(undo + static_cast<int>(dueToday.size()) + pull, 4);
}

// A card arriving below while the pointer rests on "Undo" would lift the toast, and the click aimed
// at "Undo" would land beside it: nothing moves under a resting pointer until it leaves.
TEST_F(CornerCardStackTest, NothingMovesUnderAPointerRestingOnUndo)
{
    CornerCardStack stack(&host);
    CornerCardStack::Inputs inputs;
    inputs.moveUndo = CornerCardStack::MoveUndoModel{};
    stack.setInputs(inputs);
    int undo = 0;
    QObject::connect(&stack, &CornerCardStack::undoRequested, [&undo] { ++undo; });
    // Kept in host coordinates because the stack may change its own position and size when a card
    // is added, while the pointer stays at one place on screen.
    const QPointF aimedInHost = stack.targetFrame(Target::undo)->center() + QPointF(stack.pos());
    const QRectF toastBefore = stack.cardFrame(Kind::moveUndo)->translated(stack.pos());

    const QPointF local = aimedInHost - QPointF(stack.pos());
    // The pointer enters and then moves with no button held, which is how a resting pointer
    // reaches the widget.
    QEnterEvent enter(local, local, stack.mapToGlobal(local));
    QApplication::sendEvent(&stack, &enter);
    QMouseEvent rest(QEvent::MouseMove, local, stack.mapToGlobal(local), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&stack, &rest);

    inputs.writeFailureMessage = kCardsLongFailure;
    stack.setInputs(inputs);
    EXPECT_EQ(stack.cardFrame(Kind::moveUndo)->translated(stack.pos()), toastBefore);
    // Converted back with the stack's present position, so the click lands where the pointer has
    // been all along.
    stack.clickAt(aimedInHost - QPointF(stack.pos()));
    EXPECT_EQ(undo, 1);

    // Once the pointer has left, the new card takes its place below the toast.
    QEvent leave(QEvent::Leave);
    // The held-back layout is carried out on leaving; with animations off the toast and the new
    // card are in place at once, 8 apart and 20 from the bottom.
    QApplication::sendEvent(&stack, &leave);
    const QRectF toast = *stack.cardFrame(Kind::moveUndo);
    const QRectF failure = *stack.cardFrame(Kind::writeFailure);
    EXPECT_DOUBLE_EQ(failure.top() - toast.bottom(), 8.0);
    EXPECT_NEAR(host.height() - failure.translated(stack.pos()).bottom(), 20.0, 1.0);
}

TEST_F(CornerCardStackTest, UnderReduceMotionACardOnlyFadesAndIsInPlaceAfterTheShortFade)
{
    // Overrides the fixture, which switched animations off. With the frame clock on manual, time
    // passes only through advance, so the fade can be checked at exact points.
    MirnMotion::setAnimationsEnabled(true);
    MirnMotion::setReduceMotionPreference(true);
    FrameClock::shared().setManual(true);
    CornerCardStack stack(&host);
    CornerCardStack::Inputs inputs;
    inputs.writeFailureMessage = kCardsLongFailure;
    stack.setInputs(inputs);
    FrameClock::shared().advance(0.1);
    // Halfway through these 0.2 seconds the card already counts as shown.
    EXPECT_EQ(stack.cards().size(), 1u);
    FrameClock::shared().advance(0.1);
    const QImage image = stack.grab().toImage();
    const QRectF frame = *stack.cardFrame(Kind::writeFailure);
    // Fully there, not still below its place.
    EXPECT_EQ(qAlpha(image.pixel(QPointF(frame.left() + 4, frame.top() + 4).toPoint())), 255);
    stack.setInputs({});
    // Going away takes the same short fade, and the card leaves the list when it ends.
    FrameClock::shared().advance(0.2);
    EXPECT_TRUE(stack.cards().empty());
    // The frame clock and the motion preference are shared by the whole process, so both are put
    // back for the tests that follow.
    FrameClock::shared().setManual(false);
    MirnMotion::setReduceMotionPreference(std::nullopt);
}

// Uses a shell harness instead of a bare host. The destructor also returns the frame clock to
// automatic, since the write-failure test leaves it on manual.
class CornerCardsInWindowTest : public ::testing::Test {
protected:
    CornerCardsInWindowTest() { MirnMotion::setAnimationsEnabled(false); }
    ~CornerCardsInWindowTest() override
    {
        MirnMotion::setAnimationsEnabled(true);
        FrameClock::shared().setManual(false);
    }
    test::ShellHarness harness;
};

TEST_F(CornerCardsInWindowTest, TheWriteFailureCardComesAndLeavesWithTheCentralStateOnItsClock)
{
    ContentView view(harness.context());
    view.resize(1000, 700);
    MirnArch& arch = *harness.state;
    arch.showWriteFailureToast(kCardsLongFailure, true);
    EXPECT_EQ(view.cornerCards()->cards(), std::vector<Kind>{Kind::writeFailure});

    // Three seconds in, a second failure arrives. After 4.9 more the card has been up 7.9 seconds
    // in all and is still there, so the wait was counted anew. At 5.1 seconds after the second
    // message it starts to leave.
    harness.clock.advance(3);
    // A newer failure restarts the wait and replaces the text.
    arch.showWriteFailureToast(QStringLiteral("Could not save that practice. Try again."), false);
    EXPECT_EQ(view.cornerCards()->inputs().writeFailureMessage, std::optional<QString>(QStringLiteral("Could not save that practice. Try again.")));
    harness.clock.advance(4.9);
    EXPECT_EQ(view.cornerCards()->cards().size(), 1u);

    // It leaves by sliding down and fading over the frame clock.
    MirnMotion::setAnimationsEnabled(true);
    FrameClock::shared().setManual(true);
    harness.clock.advance(0.2);
    // Two clocks are at work: the harness's clock ends the wait, and the frame clock moves the
    // card out. Until the frame clock advances, the leaving card is still listed.
    EXPECT_EQ(view.cornerCards()->cards().size(), 1u);
    FrameClock::shared().advance(2.0);
    EXPECT_TRUE(view.cornerCards()->cards().empty());
}

TEST_F(CornerCardsInWindowTest, CardButtonsRunTheGivenActionsAndAreLeftOutWithoutThem)
{
    MirnArch& arch = *harness.state;
    // Set before a view exists, so both views below find the toast already requested.
    arch.setShowMoveUndoToast(true);
    {
        // The context binds no undo action, so the view offers no "Undo" to click. The block ends
        // this view before the second one is built on the same state.
        ContentView bare(harness.context());
        bare.resize(1000, 700);
        EXPECT_FALSE(bare.cornerCards()->targetFrame(Target::undo).has_value());
    }
    // Declared before the view, because the actions hold a reference to it and the view holds the
    // actions.
    std::vector<QString> ran;
    ShellContext context = harness.context();
    context.cornerCardActions.undoLastMove = [&ran] { ran.push_back(QStringLiteral("undo")); };
    context.cornerCardActions.putBackDueTodayTask = [&ran] { ran.push_back(QStringLiteral("put back")); };
    context.cornerCardActions.acceptDueTodayDragOffer = [&ran] { ran.push_back(QStringLiteral("deadline")); };
    context.cornerCardActions.acceptCompletionPullOffer = [&ran] { ran.push_back(QStringLiteral("pull")); };
    ContentView view(context);
    view.resize(1000, 700);
    // One day ahead of the harness's clock, which the deadline text below names as Thursday. The
    // offer is set after the view was built, so this also covers a change reaching a live card.
    arch.setDueTodayDragOffer(MirnArch::DueTodayDragOffer::make(QStringLiteral("T1"), harness.clock.now() + 86400,
                                                                 test::calendarIn(test::kShellZone)));
    CornerCardStack& cards = *view.cornerCards();
    ASSERT_TRUE(cards.inputs().moveUndo && cards.inputs().moveUndo->dueTodayOffer);
    EXPECT_EQ(cards.inputs().moveUndo->dueTodayOffer->deadlineCopy, QStringLiteral("Move the deadline to Thursday"));
    // Each frame is looked up just before its click, so the test does not rely on the card staying
    // put between actions.
    cards.clickAt(cards.targetFrame(Target::undo)->center());
    cards.clickAt(cards.targetFrame(Target::putBack)->center());
    cards.clickAt(cards.targetFrame(Target::changeDeadline)->center());
    EXPECT_EQ(ran, (std::vector<QString>{QStringLiteral("undo"), QStringLiteral("put back"), QStringLiteral("deadline")}));

    // Withdrawing the toast takes the due-today offer off the screen with it, as both are on the
    // one card.
    arch.setShowMoveUndoToast(false);
    EXPECT_TRUE(cards.cards().empty());
}

}  // namespace
}  // namespace mirn
