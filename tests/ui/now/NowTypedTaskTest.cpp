#include "NowHarness.h"

#include "scheduling/BlockPredicates.h"
#include "ui/tasks/TasksQuickAddLine.h"

#include <QKeyEvent>
#include <QWindow>

#include <deque>
#include <functional>
#include <thread>
#include <tuple>

#include <gtest/gtest.h>

namespace mirn {
namespace {

using test::NowHarness;

// Keys as a person presses them, through the window.
void typedTaskPress(QWidget* target, int key, const QString& text)
{
    QObject* receiver = target->window()->windowHandle() ? static_cast<QObject*>(target->window()->windowHandle()) : target;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(receiver, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(receiver, &release);
}

// The window's compositions are held until the test runs them, each on a thread of its own.
class NowTypedTaskTest : public ::testing::Test {
protected:
    NowHarness h{platform::AuthorizationStatus::fullAccess, [this](std::function<void()> job) { held.push_back(std::move(job)); }};
    std::deque<std::function<void()>> held;

    void composeHeld()
    {
        while (!held.empty()) {
            std::function<void()> job = std::move(held.front());
            held.pop_front();
            std::thread worker(std::move(job));
            worker.join();
            h.pass(0);
        }
    }

    // Every pass asked for has composed and been published, the spacing between runs included.
    void composeAll()
    {
        for (int round = 0; round < 4; ++round) {
            composeHeld();
            h.pass(MirnArch::kRegenerationSpacing + 0.1);
        }
        composeHeld();
    }

    // The plan's work: task, start and length of each block, in order.
    std::vector<std::tuple<QString, qint64, qint64>> workPlan() const
    {
        std::vector<std::tuple<QString, qint64, qint64>> work;
        for (const ScheduledBlockRef& block : h.state->ghostBlocks()) {
            if (isWorkBlock(*block))
                work.emplace_back(block->taskID(), static_cast<qint64>(block->scheduledTime().timeIntervalSince1970()),
                                  static_cast<qint64>(block->duration()));
        }
        std::sort(work.begin(), work.end());
        return work;
    }

    bool todayHolds(const QString& taskID)
    {
        const std::vector<ScheduledBlockRef> today = h.state->blocks(h.at(10));
        return std::any_of(today.begin(), today.end(),
                           [&](const ScheduledBlockRef& block) { return block->taskID() == taskID && isWorkBlock(*block); });
    }
};

TEST_F(NowTypedTaskTest, ATypedTaskShowsInTodaysPlanBeforeTheFullPassWhichThenPlansAsFromScratch)
{
    h.addTask(QStringLiteral("Answer mail"));
    h.addTask(QStringLiteral("Draft the budget"), NowHarness::Due::none);
    h.open();
    composeAll();
    ASSERT_FALSE(workPlan().empty()) << "the plan the person sees before typing";

    h.clickTab(AppTab::tasks);
    auto* line = h.find<TasksQuickAddLine>();
    ASSERT_TRUE(line);
    QWidget* field = h.find<QWidget>(QStringLiteral("quickAddField"));
    ASSERT_TRUE(field);
    field->setFocus();
    for (const QChar c : QStringLiteral("Write the grant summary"))
        typedTaskPress(field, c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - 'A') : c.unicode(), QString(c));
    typedTaskPress(field, Qt::Key_Return, QStringLiteral("\r"));
    h.pass(0);  // the clock stands: the capture's pause is not over and no composition has run

    ASSERT_TRUE(h.state->lastCreatedTaskID);
    const QString typed = *h.state->lastCreatedTaskID;
    EXPECT_TRUE(todayHolds(typed)) << "the typed task is in today's plan at once";
    h.clickTab(AppTab::now);
    EXPECT_TRUE(todayHolds(typed));

    // The full pass follows and replaces the first placement.
    composeAll();
    const auto afterPass = workPlan();
    EXPECT_TRUE(std::any_of(afterPass.begin(), afterPass.end(), [&](const auto& work) { return std::get<0>(work) == typed; }));

    // A composition from scratch, over a list read afresh, plans the same.
    h.state->fetchUnifiedTasks();
    h.pass(MirnArch::kRegenerationSpacing + 0.1);
    h.state->forceRegenerateSchedule();
    composeAll();
    EXPECT_EQ(workPlan(), afterPass);
}

}  // namespace
}  // namespace mirn
