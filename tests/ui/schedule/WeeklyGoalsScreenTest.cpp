#include "support/MainWindowHarness.h"

#include "model/MirnSchemaV7.h"
#include "model/WeeklyGoal.h"
#include "platform/ModelContainer.h"
#include "state/MirnArch.h"
#include "support/FullDisk.h"

#include "model/Enumerations.h"
#include "state/HistoryEntry.h"
#include "ui/kit/Motion.h"
#include "ui/schedule/WeeklyGoalsPanel.h"
#include "ui/shell/MainWindow.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace mirn {
namespace {

// The main window as the app composes it, Wednesday 5 March 2025 at 10:00 in Berlin; goals are set
// from the Schedule page's "Week goals" button and the Now screen speaks of the first one short.
class WeeklyGoalsScreen : public ::testing::Test {
protected:
    WeeklyGoalsScreen()
    {
        MirnMotion::setAnimationsEnabled(false);
        harness.state->setModelContext(&harness.container->mainContext());
        harness.show();
        harness.window().resize(1440, 900);
    }
    ~WeeklyGoalsScreen() override { MirnMotion::setAnimationsEnabled(true); }

    WeeklyGoalsPanel* openGoals()
    {
        harness.clickTab(AppTab::calendar);
        auto* button = harness.find<QPushButton>(QStringLiteral("weeklyGoalsButton"));
        EXPECT_TRUE(button && button->isVisible());
        if (!button)
            return nullptr;
        test::MainWindowHarness::click(*button);
        QCoreApplication::processEvents();
        return harness.find<WeeklyGoalsPanel>();
    }
    static void press(WeeklyGoalsPanel& panel, const QString& name)
    {
        auto* button = panel.findChild<QAbstractButton*>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        ASSERT_TRUE(button->isVisible()) << name.toStdString();
        test::MainWindowHarness::click(*button);
        QCoreApplication::processEvents();
    }
    // Chooses the measure ("hours" or "tasks"), steps the target to `target`, chooses what counts by
    // its shown text and presses "Set goal", each with a click as a person would.
    static void setGoal(WeeklyGoalsPanel& panel, const QString& measure, double target, const QString& counts)
    {
        press(panel, QStringLiteral("weeklyGoalKind:") + measure);
        for (int i = 0; i < 1000 && panel.target() != target; ++i)
            press(panel, panel.target() < target ? QStringLiteral("weeklyGoalPlus") : QStringLiteral("weeklyGoalMinus"));
        ASSERT_EQ(panel.target(), target);
        press(panel, QStringLiteral("weeklyGoalScope"));
        press(panel, QStringLiteral("weeklyGoalScope:") + counts);
        ASSERT_EQ(panel.scopeText(), counts);
        test::MainWindowHarness::click(*panel.setButton());
        QCoreApplication::processEvents();
    }
    void completed(double minutes, const std::optional<QString>& category = std::nullopt)
    {
        HistoryEntry entry;
        entry.title = QStringLiteral("Done work");
        entry.date = harness.clock.now();
        entry.durationSeconds = minutes * 60;
        entry.taskCategoryRaw = category;
        std::vector<HistoryEntry> history = harness.state->completedHistory();
        history.insert(history.begin(), entry);
        harness.state->setCompletedHistory(history);
        QCoreApplication::processEvents();
    }
    // The Now screen's breathing room around the present moment; its rhythm link when shown.
    std::optional<QString> rhythmLink()
    {
        ScheduledBlockRef room = ScheduledBlock::make(QStringLiteral("room"), harness.clock.now() - 1800,
                                                      SchedulingState::suggested, 5400, 0);
        room->isBreathingRoom = true;
        harness.state->setGhostBlocks({room});
        harness.clickTab(AppTab::now);
        harness.step(0.5);
        auto* link = harness.find<QAbstractButton>(QStringLiteral("weeklyRhythmLink"));
        if (!link || !link->isVisible())
            return std::nullopt;
        return link->text();
    }

    test::MainWindowHarness harness;
};

TEST_F(WeeklyGoalsScreen, AnHoursGoalShowsItsProgressSpeaksOnNowAndEnds)
{
    WeeklyGoalsPanel* panel = openGoals();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->rows().empty());
    setGoal(*panel, QStringLiteral("hours"), 5, QStringLiteral("All work"));
    ASSERT_EQ(panel->rows().size(), 1u);
    EXPECT_EQ(panel->rows()[0].title, QStringLiteral("Focused time"));
    EXPECT_EQ(panel->rows()[0].progress, QStringLiteral("0m of 5h"));

    harness.step(60);
    completed(90);
    EXPECT_EQ(panel->rows()[0].progress, QStringLiteral("1h 30m of 5h"));
    EXPECT_DOUBLE_EQ(panel->rows()[0].fraction, 0.3);
    // The form is drawn in the kit's ink like every other form: no stock box, spin box or framed field.
    EXPECT_TRUE(panel->findChildren<QComboBox*>().isEmpty());
    EXPECT_TRUE(panel->findChildren<QAbstractSpinBox*>().isEmpty());
    EXPECT_FALSE(panel->titleField()->hasFrame());
    harness.screenshot(QStringLiteral("weekly-goals-panel"));
    harness.window().resize(1000, 700);
    QCoreApplication::processEvents();
    harness.screenshot(QStringLiteral("weekly-goals-panel-1000"));
    harness.window().resize(1440, 900);
    QCoreApplication::processEvents();

    EXPECT_EQ(rhythmLink().value_or(QString()),
              QStringLiteral("3h 30m of Focused time would complete your weekly rhythm.  \u00B7 Add"));
    harness.screenshot(QStringLiteral("weekly-rhythm-line"));

    panel = openGoals();
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->rows().size(), 1u);
    auto* end = panel->findChild<QPushButton*>(QStringLiteral("endWeeklyGoal:") + panel->rows()[0].id);
    ASSERT_NE(end, nullptr);
    test::MainWindowHarness::click(*end);
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel->rows().empty());
    EXPECT_FALSE(rhythmLink());
}

TEST_F(WeeklyGoalsScreen, ACountedGoalForACategoryCountsOnlyThatCategory)
{
    WeeklyGoalsPanel* panel = openGoals();
    ASSERT_NE(panel, nullptr);
    setGoal(*panel, QStringLiteral("tasks"), 3, QStringLiteral("Category: Quick Admin"));
    ASSERT_EQ(panel->rows().size(), 1u);
    EXPECT_EQ(panel->rows()[0].title, QStringLiteral("Quick Admin"));

    harness.step(60);
    completed(20, toRaw(TaskCategory::quickAdmin));
    completed(20, toRaw(TaskCategory::deepFocus));
    EXPECT_EQ(panel->rows()[0].progress, QStringLiteral("1 of 3 tasks"));
    EXPECT_EQ(rhythmLink().value_or(QString()), QStringLiteral("One light Quick Admin session would complete your week.  \u00B7 Add"));
}

// The same window over a store kept in a file, as the app keeps it, whose disk fills up; a quit is the
// app's ordinary quit, and a relaunch reads the file again.
class WeeklyGoalsOnAFullDisk : public WeeklyGoalsScreen {
protected:
    WeeklyGoalsOnAFullDisk() : store(openStore())
    {
        harness.state->setModelContext(&store->mainContext());
        harness.state->startSubscriptions(&application, true);
    }
    ~WeeklyGoalsOnAFullDisk() override { harness.state->setModelContext(&harness.container->mainContext()); }

    std::shared_ptr<platform::ModelContainer> openStore() const
    {
        platform::ModelConfiguration configuration{folder.filePath(QStringLiteral("default.store"))};
        return platform::ModelContainer::open(MirnSchemaV7::schema(), configuration);
    }
    // The active goals a relaunch finds in the file, by title.
    QStringList storedGoals() const
    {
        QStringList titles;
        for (const auto& goal : openStore()->mainContext().fetch<WeeklyGoal>()) {
            if (goal->isActive())
                titles.push_back(goal->title());
        }
        titles.sort();
        return titles;
    }
    // Past the SQLite file's first page: no record change fits, the small calendar files still do.
    static constexpr rlim_t kRoomLeft = 2048;

    QTemporaryDir folder;
    std::shared_ptr<platform::ModelContainer> store;
    ApplicationLifecycleEvents application;
};

TEST_F(WeeklyGoalsOnAFullDisk, GoalsAreKeptToldOnceAndWrittenWhenThereIsRoomAgain)
{
    WeeklyGoalsPanel* panel = openGoals();
    ASSERT_NE(panel, nullptr);
    {
        const test::FullDisk full(kRoomLeft);
        setGoal(*panel, QStringLiteral("hours"), 5, QStringLiteral("All work"));
        EXPECT_TRUE(harness.state->showEventKitWriteFailedToast());
        EXPECT_TRUE(harness.state->writeFailureToastMessage().startsWith(QStringLiteral("Mirn couldn't save your changes (")))
            << harness.state->writeFailureToastMessage().toStdString();
        // Told once: the toast goes, and neither the next goal nor the retries bring it back.
        harness.step(MirnArch::kWriteFailureToastSeconds + 0.5);
        setGoal(*panel, QStringLiteral("tasks"), 3, QStringLiteral("All work"));
        harness.step(2 * MirnArch::kRecordWriteFirstRetry + 0.5);
        EXPECT_FALSE(harness.state->showEventKitWriteFailedToast());
        EXPECT_TRUE(storedGoals().isEmpty()) << "the file was written on a full disk";
        ASSERT_EQ(panel->rows().size(), 2u) << "the goals are kept while Mirn is open";
    }
    // Room again: the next retry writes what was held, and says so.
    for (int second = 0; second < 60 && storedGoals().isEmpty(); ++second)
        harness.step(1.0);
    EXPECT_EQ(storedGoals(), (QStringList{QStringLiteral("Focused time"), QStringLiteral("Practice")}));
    EXPECT_TRUE(harness.state->showEventKitWriteFailedToast());
    EXPECT_EQ(harness.state->writeFailureToastMessage(), QString::fromLatin1(MirnArch::kPreferencesSavedAgainMessage));
}

TEST_F(WeeklyGoalsOnAFullDisk, GoalsHeldInMemoryAreWrittenAtQuit)
{
    WeeklyGoalsPanel* panel = openGoals();
    ASSERT_NE(panel, nullptr);
    setGoal(*panel, QStringLiteral("tasks"), 3, QStringLiteral("All work"));
    ASSERT_EQ(panel->rows().size(), 1u);
    const QString ended = panel->rows()[0].id;
    {
        const test::FullDisk full(kRoomLeft);
        setGoal(*panel, QStringLiteral("hours"), 5, QStringLiteral("All work"));
        auto* end = panel->findChild<QPushButton*>(QStringLiteral("endWeeklyGoal:") + ended);
        ASSERT_NE(end, nullptr);
        test::MainWindowHarness::click(*end);
        EXPECT_EQ(storedGoals(), QStringList{QStringLiteral("Practice")});
    }
    // Room again, and the window closes before the retry's wait is over.
    Q_EMIT application.willTerminate();
    EXPECT_EQ(storedGoals(), QStringList{QStringLiteral("Focused time")});
}

}  // namespace
}  // namespace mirn
