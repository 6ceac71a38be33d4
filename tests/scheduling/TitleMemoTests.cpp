#include "SchedulingTestSupport.h"

#include "model/LearnedDurationModel.h"
#include "scheduling/DayPlacement.h"

#include <gtest/gtest.h>

using namespace mirn;
using test::berlin;

namespace {

using Contract = TaskAnchor::TimeContract;

// Tasks that share one title but not their due time, recurrence or time semantic: the engine
// remembers anchors by title, so a memo keyed too coarsely would hand one task another's anchor.
TEST(TitleMemo, AnchorsOfOneTitleFollowDueTimeRecurrenceAndSemantic)
{
    test::EngineHarness h(berlin(2025, 3, 10, 8));
    const platform::Date day = berlin(2025, 3, 12);
    struct Case {
        const char* name;
        std::optional<int> hour;
        int minute = 0;
        bool recurring = false;
        const char* semantic = nullptr;
        std::optional<TaskAnchor> expected;
    };
    const std::vector<Case> cases{
        {"no time: the title's lunch band", std::nullopt, 0, false, nullptr, TaskAnchor{750, 180, 180, false, Contract::doneAround}},
        {"a time: a deadline", 13, 0, false, nullptr, TaskAnchor{780, 0, 0, false, Contract::doneBy}},
        {"a time, recurring: a target with a hard floor", 13, 0, true, nullptr, TaskAnchor{780, 120, 60, true, Contract::doneAround}},
        {"a time, done around", 13, 0, false, "done_around", TaskAnchor{780, 120, 60, true, Contract::doneAround}},
        {"a time, recurring, done by", 13, 0, true, "done_by", TaskAnchor{780, 0, 0, false, Contract::doneBy}},
        {"at :59, recurring: a deadline", 13, 59, true, nullptr, TaskAnchor{839, 0, 0, false, Contract::doneBy}},
        {"a later time", 17, 30, false, nullptr, TaskAnchor{1050, 0, 0, false, Contract::doneBy}},
    };
    std::vector<UnifiedTask> tasks;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const auto reminder = test::reminder(QString::number(i), c.hour ? berlin(2025, 3, 12, *c.hour, c.minute) : day, c.hour.has_value());
        reminder->title = QStringLiteral("Lunch with Sam");
        if (c.recurring)
            reminder->recurrenceRules.push_back(platform::RecurrenceRule{});
        const auto meta = test::meta(reminder->calendarItemIdentifier, 1800.0);
        if (c.semantic)
            meta->setTimeSemanticUserRaw(QString::fromLatin1(c.semantic));
        tasks.emplace_back(reminder, meta);
    }
    // The second round answers from the memo.
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < cases.size(); ++i)
            EXPECT_EQ(h.engine->taskAnchor(tasks[i], day), cases[i].expected) << cases[i].name << ", round " << round;
    }
}

// A list longer than the memo's least room, placed twice, as a window composes each day in turn and
// then again, with a placement of one new task between: the second placement of the list finds every
// task's anchor kept, rather than a memo dropped whole part way through the list (or by the small
// placement's one new title) and refilled with what the next reading needs least.
TEST(TitleMemo, AnchorsOfAListLongerThanTheLeastRoomStayKept)
{
    test::EngineHarness h(berlin(2025, 3, 10, 8));
    const platform::Date day = berlin(2025, 3, 12);
    constexpr int kTasks = 34000;
    DayPlacementRequest request;
    request.day = day;
    request.preferences = test::openEveryDay(540, 600);
    request.tasks.reserve(kTasks);
    for (int i = 0; i < kTasks; ++i) {
        const QString id = QString::number(i);
        request.tasks.emplace_back(test::reminder(id, day, false), test::meta(id, 1800.0));
    }
    const std::vector<CalendarEventSnapshot> events;
    h.engine->placeDay(events, request);
    const std::uint64_t first = h.engine->placementCounters().anchorsRead;
    ASSERT_GE(first, std::uint64_t(kTasks));
    DayPlacementRequest one = request;
    one.tasks = {UnifiedTask(test::reminder(QStringLiteral("new"), day, false), test::meta(QStringLiteral("new"), 1800.0))};
    h.engine->placeDay(events, one);
    const std::uint64_t between = h.engine->placementCounters().anchorsRead;
    EXPECT_EQ(between, first + 1);
    h.engine->placeDay(events, request);
    EXPECT_EQ(h.engine->placementCounters().anchorsRead, between);
}

// Durations learned by nothing but the load bands still correct an estimate; a title's own ratio
// still wins once there is one.
TEST(TitleMemo, LearnedCorrectionsWithAndWithoutTitleEntries)
{
    test::EngineHarness h(berlin(2025, 3, 10, 8));
    const auto reminder = test::reminder(QStringLiteral("a"));
    reminder->title = QStringLiteral("Write the quarterly report");
    const auto meta = test::meta(QStringLiteral("a"), 1800.0);
    meta->setCognitiveLoad(0.5);

    LearnedDurationModel model;
    model.floor = LearnedDurationModel::FloorSnapshot{1.0, 0, 1.5, 20, 1.0, 0};
    h.engine->learnedDurations = model;
    EXPECT_DOUBLE_EQ(h.engine->estimatedSeconds(*reminder, meta.get()), 2700.0);

    model.recurring[learningTitleKey(reminder->title)] = LearnedDurationModel::KeyStat{2.0, 12, h.clock.now()};
    h.engine->learnedDurations = model;
    EXPECT_DOUBLE_EQ(h.engine->estimatedSeconds(*reminder, meta.get()), 3600.0);

    model.recurring.clear();
    model.floor = LearnedDurationModel::FloorSnapshot{};
    h.engine->learnedDurations = model;
    EXPECT_DOUBLE_EQ(h.engine->estimatedSeconds(*reminder, meta.get()), 1800.0);
}

}  // namespace
