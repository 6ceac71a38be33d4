/*
 * Builds the whole main window around a shared MirnArch state and checks that the corner cards
 * both show that state and change it when clicked. The drag tests write the result of a move
 * straight into the state, click a card's target at the place the stack reports for it, then read
 * the plan, the undo record and the offer back. The damage tests go the other way: a notice enters
 * through MirnScene, and the test reads the message and the kind of card the stack holds.
 */
#include "ShellHarness.h"

#include "support/MainWindowHarness.h"

#include "app/StoreDamageNotices.h"
#include "platform/DefaultsStore.h"
#include "scheduling/SchedulingTestSupport.h"
#include "ui/kit/Motion.h"
#include "ui/shell/ContentView.h"
#include "ui/shell/CornerCardStack.h"
#include "ui/shell/MirnScene.h"

#include <QTemporaryDir>
#include <QFile>
#include <QCoreApplication>

#include <gtest/gtest.h>

namespace mirn {
namespace {

using Target = CornerCardStack::Target;
using platform::Date;

// The main window's corner cards over the central state, with the actions the composition root binds.
// Wednesday 5 March 2025 in Berlin; task A, due today, was dragged from 11:00 today to 9:00 tomorrow.
class CornerCardWiring : public ::testing::Test {
protected:
    CornerCardWiring()
    {
        MirnMotion::setAnimationsEnabled(false);
        arch.setUnifiedTasks({UnifiedTask(test::reminder(QStringLiteral("A"), at(5, 17)), test::meta(QStringLiteral("A"), 3600))});
        harness.show();
    }
    // The animation switch is static and outlives the fixture, so it is turned back on for
    // whichever test runs next in the process.
    ~CornerCardWiring() override { MirnMotion::setAnimationsEnabled(true); }

    static Date at(int day, int hour) { return test::dateIn(test::kShellZone, 2025, 3, day, hour); }

    // The state a committed drag leaves: the moved plan, its undo record and the toast with the offer.
    void afterDrag()
    {
        arch.setGhostBlocks({ScheduledBlock::make(QStringLiteral("A"), at(6, 9), SchedulingState::suggested, 3600, 0)});
        MoveUndoState record;
        record.taskID = QStringLiteral("A");
        // The plan now says 9:00 tomorrow, so the 11:00 start survives in this record; undo needs
        // it to rebuild the old plan.
        record.previousSchedule = {ScheduledBlock::make(QStringLiteral("A"), at(5, 11), SchedulingState::suggested, 3600, 0)};
        record.preDragScheduledTime = at(5, 11);
        arch.moveUndoState = record;
        arch.setUndoMovedTaskID(QStringLiteral("A"));
        arch.setShowMoveUndoToast(true);
        arch.setDueTodayDragOffer(DueTodayDragOffer::make(QStringLiteral("A"), at(6, 0), test::calendarIn(test::kShellZone)));
    }
    void click(Target target)
    {
        CornerCardStack& cards = *view.cornerCards();
        const std::optional<QRectF> frame = cards.targetFrame(target);
        // An ASSERT in a helper leaves the helper, not the test; the checks after the call still
        // run.
        ASSERT_TRUE(frame);
        cards.clickAt(frame->center());
    }
    Date ghostStart() const { return arch.ghostBlocks().at(0)->scheduledTime(); }

    // Declared first because the two references below are bound from it, and members are
    // initialised in declaration order.
    test::MainWindowHarness harness;
    MirnArch& arch = *harness.state;
    ContentView& view = harness.content();
};

TEST_F(CornerCardWiring, UndoAndPutBackTakeTheMoveBackAndTheCardDown)
{
    for (const Target target : {Target::undo, Target::putBack}) {
        // Each round sets the drag up afresh, since the previous click used up the record, the
        // offer and the toast.
        afterDrag();
        click(target);
        EXPECT_EQ(ghostStart(), at(5, 11));
        EXPECT_FALSE(arch.moveUndoState);
        EXPECT_FALSE(arch.dueTodayDragOffer());
        EXPECT_FALSE(arch.showMoveUndoToast());
        EXPECT_TRUE(view.cornerCards()->cards().empty());
    }
}

TEST_F(CornerCardWiring, MovingTheDeadlineAnswersTheOfferAndKeepsTheMoveUndoable)
{
    afterDrag();
    click(Target::changeDeadline);
    EXPECT_FALSE(arch.dueTodayDragOffer());
    EXPECT_TRUE(arch.showMoveUndoToast());
    EXPECT_EQ(ghostStart(), at(6, 9));
    // Undo still works after the deadline was answered: the block goes from 9:00 on the 6th back
    // to 11:00 on the 5th.
    click(Target::undo);
    EXPECT_EQ(ghostStart(), at(5, 11));
}

TEST_F(CornerCardWiring, DamageTheStoresFoundIsToldInTheCornerCard)
{
    StoreDamageNotices notices;
    notices.report(QStringLiteral("habits.sqlite was damaged."));  // before the window
    MirnScene::showStoreDamageNotices(arch, notices, &view);
    EXPECT_EQ(view.cornerCards()->inputs().writeFailureMessage, QStringLiteral("habits.sqlite was damaged."));
    EXPECT_EQ(view.cornerCards()->cards(), std::vector{CornerCardStack::CardKind::writeFailure});

    // A store opened later tells its own.
    notices.report(QStringLiteral("activity.sqlite was damaged."));
    // The second notice is looked for after a turn of the event loop; the empty take() then shows
    // that nothing is left waiting.
    QCoreApplication::processEvents();
    EXPECT_EQ(view.cornerCards()->inputs().writeFailureMessage, QStringLiteral("activity.sqlite was damaged."));
    EXPECT_TRUE(notices.take().isEmpty());
}

TEST_F(CornerCardWiring, DamagedPreferencesAreToldInTheCornerCardLikeTheStores)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("co.quorix.Mirn.json"));
    {
        // The inner scope destroys the QFile, which closes it and flushes the bytes before the
        // store reads the path. The text breaks off inside a value, so it is not valid JSON.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"mirn.hasCompletedOnboarding\": tru");
    }
    const platform::DefaultsStore damaged(QStringLiteral("co.quorix.Mirn"), path);
    StoreDamageNotices notices;
    MirnScene::showStoreDamageNotices(arch, notices, &view);
    const QString shown = view.cornerCards()->inputs().writeFailureMessage.value_or(QString());
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Your preferences (co.quorix.Mirn.json) could not be read"))) << shown.toStdString();
    EXPECT_EQ(view.cornerCards()->cards(), std::vector{CornerCardStack::CardKind::writeFailure});
    EXPECT_TRUE(QFile::exists(path));  // kept until something new is saved
}

}  // namespace
}  // namespace mirn
