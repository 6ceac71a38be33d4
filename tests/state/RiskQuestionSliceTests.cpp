/*
 * Checks that reading a task list in slices builds the same risk question as reading it in one go.
 * LetterRisk::question gives the reference; SlicedQuestion is fed by readSlice calls until one
 * returns true, and finish then hands over the result. The comparison covers the demand records in
 * order, the facts, the capacities, the time and finally the computed answer. Repeated IDs supply
 * the hard cases, since a slice border can fall between two tasks that share one.
 */
#include "model/TaskMeta.h"
#include "platform/EventStoreItems.h"
#include "scheduling/UnifiedTask.h"
#include "state/LetterRisk.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace mirn {
namespace {

// A list with what a reading must keep apart: ids repeated (the first task's fact stands, both
// demands count), a done task, tasks without a record, a record with nothing left and due days.
std::vector<UnifiedTask> mixedList(const platform::Calendar& calendar, platform::Date today)
{
    const QStringList ids{QStringLiteral("k"), QStringLiteral("b"), QStringLiteral("k"), QStringLiteral("a"), QStringLiteral("done"),
                          QStringLiteral("z"), QStringLiteral("b"), QStringLiteral("m"), QStringLiteral("spent"), QStringLiteral("c")};
    std::vector<UnifiedTask> tasks;
    for (int i = 0; i < ids.size(); ++i) {
        auto reminder = std::make_shared<platform::Reminder>();
        reminder->calendarItemIdentifier = ids[i];
        reminder->title = QStringLiteral("task %1").arg(i);
        reminder->isCompleted = ids[i] == QStringLiteral("done");
        // Positions 2, 5 and 8 get no due day; the others fall i % 5 days after today. The first
        // "k" is thus due today and the second has no due day, so it shows which of the two was
        // used.
        if (i % 3 != 2) {
            const platform::DateComponents day = calendar.components(calendar.addingDays(i % 5, today));
            platform::DueDateComponents due;
            due.components.year = day.year;
            due.components.month = day.month;
            due.components.day = day.day;
            due.timeZone = calendar.timeZone();
            reminder->dueDateComponents = due;
        }
        std::shared_ptr<TaskMeta> meta;
        // Positions 1, 5 and 9 have no record, so the first "b" lacks one while the second, at 6,
        // brings 1200 * 7 = 8400 seconds.
        if (i % 4 != 1) {
            meta = std::make_shared<TaskMeta>(ids[i], 1200.0 * (i + 1), false, QString());
            if (ids[i] == QStringLiteral("spent"))
                meta->setEstimatedDuration(0.0);
        }
        tasks.emplace_back(std::move(reminder), std::move(meta));
    }
    return tasks;
}

TEST(RiskQuestionSliceTests, EverySlicingAsksTheQuestionOfTheWholeList)
{
    const platform::Calendar calendar(QTimeZone("Europe/Berlin"));
    const platform::Date now = calendar.startOfDay(platform::Date(1.78e9)) + 9 * 3600.0;
    const platform::Date today = calendar.startOfDay(now);
    const std::vector<UnifiedTask> tasks = mixedList(calendar, today);
    const std::map<platform::Date, double> capacities{{today, 3600.0}, {calendar.addingDays(1, today), 7200.0}};
    const std::optional<LetterRisk::Question> whole = LetterRisk::question(tasks, capacities, now, calendar);
    ASSERT_TRUE(whole);
    // Keeps the comparison below from passing on a nearly empty question.
    ASSERT_GT(whole->demand.records.size(), 5u);

    // One task a slice, slices that split the repeated ids apart, and the whole list in one slice.
    for (const std::size_t slice : {std::size_t{1}, std::size_t{3}, std::size_t{4}, tasks.size(), tasks.size() + 5}) {
        SCOPED_TRACE(slice);
        LetterRisk::SlicedQuestion reading(tasks, capacities, now, calendar);
        // Counts the closing call too. Ten tasks in slices of 4 take (10 + 3) / 4 = 3 calls, and
        // the call that reads the last task must itself return true, or a slice of 10 would need
        // two.
        int turns = 1;
        while (!reading.readSlice(slice))
            ++turns;
        EXPECT_EQ(turns, static_cast<int>((tasks.size() + slice - 1) / slice));
        const std::optional<LetterRisk::Question> sliced = reading.finish();
        ASSERT_TRUE(sliced);
        // Stops on a difference in length, because the loop indexes both lists.
        ASSERT_EQ(sliced->demand.records.size(), whole->demand.records.size());
        for (std::size_t i = 0; i < whole->demand.records.size(); ++i) {
            EXPECT_EQ(sliced->demand.records[i].id, whole->demand.records[i].id) << i;
            EXPECT_EQ(sliced->demand.records[i].dueDay, whole->demand.records[i].dueDay) << i;
            EXPECT_EQ(sliced->demand.records[i].seconds, whole->demand.records[i].seconds) << i;
        }
        EXPECT_EQ(sliced->demand.byID, whole->demand.byID);
        EXPECT_EQ(sliced->facts, whole->facts);
        EXPECT_EQ(sliced->capacities, whole->capacities);
        EXPECT_EQ(sliced->now, whole->now);
        EXPECT_EQ(LetterRisk::answer(*sliced), LetterRisk::answer(*whole));
    }
}

TEST(RiskQuestionSliceTests, AnEmptyListAsksNothing)
{
    const platform::Calendar calendar(QTimeZone("Europe/Berlin"));
    LetterRisk::SlicedQuestion reading({}, {}, platform::Date(1.78e9), calendar);
    EXPECT_TRUE(reading.readSlice(10));
    EXPECT_FALSE(reading.finish());
}

}  // namespace
}  // namespace mirn
