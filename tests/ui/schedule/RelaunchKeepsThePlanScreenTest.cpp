#include "model/TaskMeta.h"
#include "platform/ModelContainer.h"
#include "platform/ModelContext.h"
#include "scheduling/BlockPredicates.h"
#include "state/MirnArch.h"
#include "support/MainWindowHarness.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <tuple>
#include <vector>

namespace mirn {
namespace {

using platform::Date;
using test::MainWindowHarness;

// One drawn block: its task, its moment and its length.
struct DrawnBlock {
    QString taskID;
    double start = 0;
    double seconds = 0;
    bool operator==(const DrawnBlock&) const = default;
    bool operator<(const DrawnBlock& other) const
    {
        return std::tie(start, taskID, seconds) < std::tie(other.start, other.taskID, other.seconds);
    }
    friend void PrintTo(const DrawnBlock& block, std::ostream* out)
    {
        *out << block.taskID.left(8).toStdString() << '@' << std::fixed << block.start << '+' << block.seconds;
    }
};

// The open work of the next two weeks as every screen's lookup shows it.
std::vector<DrawnBlock> drawnWork(const MainWindowHarness& h)
{
    std::vector<DrawnBlock> drawn;
    const platform::Calendar current = h.calendar();
    const Date today = current.startOfDay(h.clock.now());
    for (int offset = 0; offset < 14; ++offset) {
        for (const ScheduledBlockRef& block : h.state->blocks(current.addingDays(offset, today))) {
            if (isPlainWorkBlock(*block) && !block->isCompleted)
                drawn.push_back({block->taskID(), block->scheduledTime().timeIntervalSince1970(), block->duration()});
        }
    }
    std::sort(drawn.begin(), drawn.end());
    return drawn;
}

// Fourteen tasks in a tree the app has never seen, two of them due today, the others over the next
// days or undated; the app opened on it, then opened again over what the first run kept.
class RelaunchKeepsThePlanScreenTest : public ::testing::Test {
protected:
    static constexpr const char* kZone = "Europe/Berlin";

    MainWindowHarness::Setup setupAt(Date now) const
    {
        MainWindowHarness::Setup setup;
        setup.zone = kZone;
        setup.now = now;
        setup.modelFile = files.filePath(QStringLiteral("mirn.store"));
        setup.defaultsFile = files.filePath(QStringLiteral("co.quorix.Mirn.json"));
        setup.calendarsFolder = calendars;
        return setup;
    }
    static void settlePlan(MainWindowHarness& h)
    {
        h.step(0.05);
        h.settleUntil([&] { return !h.state->ghostBlocks().empty() && !h.state->isSettling(); });
        h.step(2.0);
    }
    // Opens the app at `now` over the tree and what the last run kept (the first time, over a tree it
    // has never seen); the plan it publishes.
    std::vector<DrawnBlock> launchAt(Date now)
    {
        if (current) {
            current->state->abandonCompositions();
            // The first run's folder holds the tree: it stays while the test runs.
            earlier.push_back(std::move(current));
        }
        current = std::make_unique<MainWindowHarness>(setupAt(now));
        if (calendars.isEmpty()) {
            calendars = current->store->rootPath();
            writeTree(*current, tree);
        }
        current->show();
        settlePlan(*current);
        return drawnWork(*current);
    }
    // The tasks: a title, the day it is due (from today; none when undated) and, when given, the
    // person's estimate in minutes.
    struct TreeTask {
        const char* title;
        std::optional<int> dueInDays;
        std::optional<int> minutes;
    };
    static void writeTree(MainWindowHarness& h, const std::vector<TreeTask>& tasks)
    {
        const platform::StoreCalendar work = h.addList(QStringLiteral("Work"));
        const platform::StoreCalendar home = h.addList(QStringLiteral("Home"));
        const platform::Calendar zone = h.calendar();
        const Date today = zone.startOfDay(h.clock.now());
        std::vector<std::pair<QString, int>> estimates;
        for (std::size_t i = 0; i < tasks.size(); ++i) {
            const TreeTask& task = tasks[i];
            const std::optional<Date> due = task.dueInDays ? std::optional<Date>(zone.addingDays(*task.dueInDays, today)) : std::nullopt;
            const QString id = h.addTask(i % 3 == 2 ? home : work, QString::fromLatin1(task.title), due);
            if (task.minutes)
                estimates.emplace_back(id, *task.minutes);
        }
        if (estimates.empty())
            return;
        // Estimates the person gave in an earlier session.
        h.state->setModelContext(&h.container->mainContext());
        h.state->fetchUnifiedTasks();
        MainWindowHarness::settle();
        for (const auto& [id, minutes] : estimates)
            h.state->ensureTaskMeta(*findTask(h.state->unifiedTasks(), id)->reminder())->setEstimatedDuration(minutes * 60.0);
        h.container->mainContext().save();
        h.state->fetchUnifiedTasks();
    }

    std::vector<TreeTask> tree = {{"Send the invoice", 0, {}},   {"Book flights", 0, {}},       {"Write the report", 2, {}},
                                  {"Review the draft", 3, {}},   {"Renew the passport", 4, {}}, {"Prepare the slides", 6, {}},
                                  {"Answer the auditor", 8, {}}, {"Tidy the inbox", {}, {}},    {"Read the paper", {}, {}},
                                  {"Fix the bike", {}, {}},      {"Order paint", {}, {}},       {"Plan the garden", {}, {}},
                                  {"Sort the photos", {}, {}},   {"Call the bank", {}, {}}};
    QTemporaryDir files;
    QString calendars;
    std::vector<std::unique_ptr<MainWindowHarness>> earlier;
    std::unique_ptr<MainWindowHarness> current;
};

// During the day: again a minute later, before the next block is due, and across a five-minute mark
// while that block is still ahead.
TEST_F(RelaunchKeepsThePlanScreenTest, OpeningAgainDuringTheDayShowsTheSamePlan)
{
    const Date first = test::dateIn(kZone, 2025, 3, 5, 10, 1);
    const std::vector<DrawnBlock> planned = launchAt(first);
    ASSERT_GE(planned.size(), 14u);
    EXPECT_EQ(launchAt(first + 60.0), planned) << "a minute later";
    EXPECT_EQ(launchAt(first + 3 * 60.0 + 30.0), planned) << "before the next block";
    EXPECT_EQ(launchAt(first + 5 * 60.0 + 30.0), planned) << "across a five-minute mark, the next block still ahead";
}

// Before the wake hour nothing is under way or past: however many five-minute marks the relaunch
// crosses, the day is the one shown.
TEST_F(RelaunchKeepsThePlanScreenTest, OpeningAgainBeforeTheWakeHourShowsTheSamePlan)
{
    const Date first = test::dateIn(kZone, 2025, 3, 5, 6, 2);
    const std::vector<DrawnBlock> planned = launchAt(first);
    ASSERT_GE(planned.size(), 14u);
    EXPECT_EQ(launchAt(first + 60.0), planned) << "a minute later";
    EXPECT_EQ(launchAt(first + 9 * 60.0), planned) << "past two five-minute marks";
    EXPECT_EQ(launchAt(first + 40 * 60.0), planned) << "much later, still before the wake hour";
}


// The person's own estimates from an earlier session: a report in five pieces, work due over the
// week, errands without a day.
TEST_F(RelaunchKeepsThePlanScreenTest, OpeningAgainOverEstimatedWorkShowsTheSamePlan)
{
    tree = {{"Write the quarterly report", 2, 300}, {"Book flights", 5, 30},    {"Send the invoice", 6, 20},
            {"Review the draft", 3, 90},            {"Renew the passport", 9, 45}, {"Prepare the slides", 4, 120},
            {"Answer the auditor", 1, 60},          {"Tidy the inbox", {}, 30},  {"Read the paper", {}, 60},
            {"Fix the bike", {}, 45},               {"Order paint", {}, 15},     {"Plan the garden", {}, 60},
            {"Sort the photos", {}, 90},            {"Call the bank", 0, 15}};
    const Date first = test::dateIn(kZone, 2025, 3, 5, 6, 2);
    const std::vector<DrawnBlock> planned = launchAt(first);
    ASSERT_GE(planned.size(), 14u);
    EXPECT_EQ(launchAt(first + 60.0), planned) << "a minute later";
    EXPECT_EQ(launchAt(first + 9 * 60.0), planned) << "past two five-minute marks";
}

}  // namespace
}  // namespace mirn
