#include "ui/study/ForestStudyScreen.h"

#include "ui/kit/Motion.h"
#include "ui/kit/RollingText.h"
#include "ui/shell/ContentView.h"
#include "ui/study/PracticeLedgerEntry.h"
#include "ui/study/PracticeManualLogSheet.h"
#include "ui/study/RenaissanceView.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QThread>
#include <tuple>
#include <QFontMetricsF>
#include <gtest/gtest.h>

namespace mirn {
namespace {

// The main window as the app composes it, on a frame clock the test moves.
class StudyWeekTimeRollTest : public test::ForestStudyScreen {
protected:
    StudyWeekTimeRollTest()
    {
        MirnMotion::setAnimationsEnabled(true);
        MirnMotion::setReduceMotionPreference(false);
        FrameClock::shared().setManual(true);
    }
    ~StudyWeekTimeRollTest() override
    {
        FrameClock::shared().setManual(false);
        MirnMotion::setReduceMotionPreference(std::nullopt);
    }

    template <typename Predicate>
    static bool eventually(Predicate done)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > 2000)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        return true;
    }
};

// Logging a past session rolls the row's week time from its old figure to the new one: it waits
// 0.27 s, then counts up over a quarter second (ease-in-out). Another week's row does not roll.
TEST_F(StudyWeekTimeRollTest, TheWeekTimeRollsOnAfterASessionIsLogged)
{
    Habit violin = test::makePractice(QStringLiteral("Violin"), h->clock.now() - 86'400.0);
    violin.goal = HabitGoal::duration(2 * 3600, HabitPeriod::weekly);
    store->save(violin);
    openStudy();
    const QString rowName = QStringLiteral("practiceLedgerRow#") + violin.id.toString(QUuid::WithoutBraces).toUpper();
    PracticeLedgerEntry* row = h->find<PracticeLedgerEntry>(rowName);
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->weekHours()->isRolling());

    test::MainWindowHarness::click(*row->findChild<QWidget*>(QStringLiteral("ledgerLogPast")));
    auto* sheet = h->find<PracticeManualLogSheet>(QStringLiteral("practiceManualLogSheet"));
    ASSERT_NE(sheet, nullptr);
    sheet->durationMenu()->actions().at(4)->trigger();  // 1h 30m
    test::MainWindowHarness::click(*h->find<QWidget>(QStringLiteral("manualLogThis")));
    ASSERT_TRUE(eventually([&] {
        PracticeLedgerEntry* now = h->find<PracticeLedgerEntry>(rowName);
        return now && now->weekHours()->text() == QStringLiteral("1h 30m");
    }));
    RollingText* hours = h->find<PracticeLedgerEntry>(rowName)->weekHours();

    struct Moment {
        double at;  // seconds since the row was rebuilt
        double progress;
        const char* leaving;
    };
    double now = 0;
    for (const Moment m : {Moment{0.2, 0.0, "0m"}, Moment{0.27 + 0.125, 0.5, "0m"}, Moment{0.6, 1.0, ""}}) {
        SCOPED_TRACE(m.at);
        FrameClock::shared().advance(m.at - now);
        now = m.at;
        EXPECT_NEAR(hours->progress(), m.progress, 0.03);
        EXPECT_EQ(hours->leavingText(), QString::fromLatin1(m.leaving));
        EXPECT_EQ(hours->text(), QStringLiteral("1h 30m"));
        if (m.progress == 0.5)
            h->screenshot(QStringLiteral("study-week-time-roll"));
    }
    // Its digits are of one width: counted on to another figure of the same shape, it keeps its width.
    const int width = hours->sizeHint().width();
    hours->setText(QStringLiteral("1h 11m"));
    EXPECT_EQ(hours->sizeHint().width(), width);
    hours->setText(QStringLiteral("1h 30m"));

    // Last week's row is built fresh: its figure shows at once.
    test::MainWindowHarness::click(*h->find<QWidget>(QStringLiteral("studyPreviousWeek")));
    ASSERT_TRUE(eventually([&] {
        PracticeLedgerEntry* earlier = h->find<PracticeLedgerEntry>(rowName);
        return earlier && earlier->weekHours()->text() == QStringLiteral("0m");
    }));
    EXPECT_FALSE(h->find<PracticeLedgerEntry>(rowName)->weekHours()->isRolling());
}


// In a practice's form the goal stepper's amount rolls to its new figure on the stepper's spring
// (response 0.22, damping 0.85): down for minus, up for plus, and the "Each week" row's value with
// it. Its digits are of one width, so a count of sessions keeps its width as it steps.
TEST_F(StudyWeekTimeRollTest, TheGoalAmountRollsTheWayTheStepperWent)
{
    openStudy();
    test::MainWindowHarness::click(*h->find<QWidget>(QStringLiteral("addPracticeEmptyState")));
    test::MainWindowHarness::click(*h->find<QWidget>(QStringLiteral("practiceGoalRow")));
    FrameClock::shared().advance(1.0);
    RollingText* amount = h->find<RollingText>(QStringLiteral("practiceGoalAmount"));
    ASSERT_NE(amount, nullptr);
    ASSERT_TRUE(amount->isVisible());
    ASSERT_EQ(amount->text(), QStringLiteral("3h"));
    // The row's value above rolls with the amount, the same way and on the same spring.
    RollingText* value = h->find<RollingText>(QStringLiteral("practiceGoalRowValue"));
    ASSERT_NE(value, nullptr);
    ASSERT_EQ(value->text(), QStringLiteral("3h"));
    // The row keeps room for the roll's travel (0.6 lines each way), so the rolling value is not cut.
    EXPECT_GE(value->height(), QFontMetricsF(value->font()).height() * 2.2 - 1);

    struct Press {
        const char* button;
        const char* shows;
        bool down;
    };
    for (const Press press : {Press{"practiceGoalMinus", "2h 30m", true}, Press{"practiceGoalPlus", "3h", false}}) {
        SCOPED_TRACE(press.button);
        test::MainWindowHarness::click(*h->find<QWidget>(QString::fromLatin1(press.button)));
        EXPECT_EQ(amount->text(), QString::fromLatin1(press.shows));
        EXPECT_EQ(amount->countsDown(), press.down);
        EXPECT_EQ(value->text(), QString::fromLatin1(press.shows));
        EXPECT_EQ(value->countsDown(), press.down);
        double now = 0;
        for (const auto& [at, least, most] : {std::tuple{0.0, 0.0, 0.0}, std::tuple{0.06, 0.2, 0.8}, std::tuple{1.0, 1.0, 1.0}}) {
            SCOPED_TRACE(at);
            FrameClock::shared().advance(at - now);
            now = at;
            EXPECT_GE(amount->progress(), least);
            EXPECT_LE(amount->progress(), most);
            EXPECT_DOUBLE_EQ(value->progress(), amount->progress());
            if (at == 0.06 && press.down)
                h->screenshot(QStringLiteral("study-goal-amount-roll"));
        }
    }

    test::MainWindowHarness::click(*h->find<QWidget>(QStringLiteral("practiceGoalKindSwitch")));
    FrameClock::shared().advance(1.0);
    ASSERT_EQ(amount->text(), QStringLiteral("3 sessions"));
    EXPECT_EQ(value->text(), QStringLiteral("3 sessions"));
    const int width = amount->sizeHint().width();
    test::MainWindowHarness::click(*h->find<QWidget>(QStringLiteral("practiceGoalPlus")));
    FrameClock::shared().advance(1.0);
    ASSERT_EQ(amount->text(), QStringLiteral("4 sessions"));
    EXPECT_EQ(amount->sizeHint().width(), width);
}

}  // namespace
}  // namespace mirn
