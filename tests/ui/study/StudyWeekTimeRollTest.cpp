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

}  // namespace
}  // namespace mirn
