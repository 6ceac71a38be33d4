/*
 * Checks that the study screen stays silent in the first week after installing and later shows one
 * sentence about how the work has gone. The fixture writes a task history and an install date,
 * then the test opens the screen, leaves it and comes back. The sentence is looked for when the
 * screen is shown, so both must be in place before that.
 */
#include "ui/study/ForestStudyScreen.h"

#include "letters/ObservationEngine.h"
#include "model/TaskMeta.h"
#include "scheduling/UnifiedTask.h"
#include "ui/shell/ContentView.h"
#include "ui/study/RenaissanceView.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace mirn {
namespace {

class StudyObservationScreenTest : public test::ForestStudyScreen {
protected:
    // Hard tasks that have run half again as long as their estimates, five times over.
    void hardWorkRunningLong()
    {
        h->state->setModelContext(&h->container->mainContext());
        const platform::StoreCalendar work = h->addList(QStringLiteral("Work"));
        const QString id = h->addTask(work, QStringLiteral("Proofs for chapter two"));
        h->state->fetchUnifiedTasks();
        test::MainWindowHarness::settle();
        // Walks a copy of the list, so the loop does not depend on the state's own list while task
        // data is being changed.
        for (const UnifiedTask& task : std::vector<UnifiedTask>(h->state->unifiedTasks())) {
            if (task.id() != id)
                continue;
            std::shared_ptr<TaskMeta> meta = h->state->ensureTaskMeta(*task.reminder());
            meta->setCognitiveLoad(0.8);
            meta->setEstimatedDuration(3600);
            meta->setCompletionHistory({5400, 5400, 5400, 5400, 5400});
        }
        // The task must be fetched before its meta can be filled in, and fetched again so the list
        // is built with the new values.
        h->state->fetchUnifiedTasks();
        test::MainWindowHarness::settle();
    }
    void installedDaysAgo(int days)
    {
        // The extra hour puts the date safely past the full number of days.
        h->defaults.setDate(QString::fromLatin1(MirnArch::kInstallDateKey), h->clock.now() - days * 86'400.0 - 3600.0);
    }
    // Null when another screen is showing.
    RenaissanceView* study() const { return qobject_cast<RenaissanceView*>(h->content().screen()); }
};

TEST_F(StudyObservationScreenTest, TheStudyScreenFindsItsSentenceAnewEachTimeItIsShownAfterTheFirstWeek)
{
    installedDaysAgo(3);
    hardWorkRunningLong();
    openStudy();
    RenaissanceView* screen = study();
    ASSERT_NE(screen, nullptr);
    QLabel* line = h->find<QLabel>(QStringLiteral("studyObservation"));
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(line->isVisible()) << "nothing is said in the first week";
    EXPECT_FALSE(screen->observations().todayObservation());

    // A week on, coming back to the screen finds the sentence and shows it under the header.
    h->clickTab(QStringLiteral("Now"));
    installedDaysAgo(9);
    // Leaving and returning is what triggers the new search; changing the install date alone does
    // not.
    h->clickTab(QStringLiteral("Study"));
    test::MainWindowHarness::settle();
    // Screen and label are looked up again, since the earlier pointers may not outlive the change
    // of tab.
    screen = study();
    line = h->find<QLabel>(QStringLiteral("studyObservation"));
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(), QStringLiteral("The harder work has been taking longer than expected. You're not rushing it."));
    QWidget* masthead = h->find<QWidget>(QStringLiteral("studyMasthead"));
    ASSERT_NE(masthead, nullptr);
    // Both points are mapped into the screen's coordinates, so the label's top can be compared
    // with the masthead's bottom whatever their parents are.
    EXPECT_GE(line->mapTo(screen, QPoint(0, 0)).y(), masthead->mapTo(screen, QPoint(0, masthead->height())).y());
    h->screenshot(QStringLiteral("study-observation"));
}

}  // namespace
}  // namespace mirn
