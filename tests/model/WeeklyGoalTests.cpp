/*
 * Checks weekly goals from creation through measuring to the label shown for them. A goal measures
 * a history of completed work within its week, counting hours or tasks, and may be narrowed to one
 * list or category. The label is looked up separately, through a model context that may be missing
 * or closed.
 */
#include "model/MirnSchemaV7.h"
#include "model/UserList.h"
#include "model/WeeklyGoal.h"
#include "platform/ModelContainer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace mirn {
namespace {

using platform::Date;

// The fields of a completed-task history entry that goals read.
struct Completed {
    Date date;
    std::optional<QString> listId;
    std::optional<QString> taskCategoryRaw;
    // Without a duration the entry still counts as a task but adds no hours.
    std::optional<double> durationSeconds;
};

// All dates fall in 2025; leaving out the hour gives midnight.
Date utc(int month, int day, int hour = 0)
{
    return test::dateIn("UTC", 2025, month, day, hour);
}

TEST(WeeklyGoalTests, ANewGoalIsActiveWithNothingMeasured)
{
    const auto calendar = test::calendarIn("UTC");
    const Date now = utc(3, 12, 12);
    const Date weekStart = WeeklyGoal::weekStart(now, calendar);
    // 12 March 2025 is a Wednesday, and this calendar's week began on Sunday the 9th.
    EXPECT_EQ(weekStart, utc(3, 9));
    const WeeklyGoal first(QStringLiteral("Read"), QStringLiteral("hours"), 5, weekStart, std::nullopt, std::nullopt, now);
    // Saturday at 23:00 is the last hour of that same week, so both goals must get an equal week
    // start.
    const WeeklyGoal second(QStringLiteral("Write"), QStringLiteral("tasks"), 3,
                            WeeklyGoal::weekStart(utc(3, 15, 23), calendar), std::nullopt, std::nullopt, now);
    EXPECT_EQ(first.currentValue(), 0.0);
    EXPECT_TRUE(first.isActive());
    EXPECT_FALSE(first.linkedPracticeId().has_value());
    EXPECT_EQ(first.createdDate(), now);
    // Ids are UUID text in uppercase without braces; lowercase digits would fail the match.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(first.id())
                    .hasMatch());
    EXPECT_NE(first.id(), second.id());
    EXPECT_EQ(first.weekStartDate(), second.weekStartDate());
}

TEST(WeeklyGoalTests, MeasuresThisWeeksMatchingWork)
{
    const auto calendar = test::calendarIn("UTC");
    const Date now = utc(3, 12, 12);
    const Date weekStart = utc(3, 9);
    // The week runs from 9 March to the end of 15 March. The entries of 8 March at 23:00 and 16
    // March at 01:00 miss it by an hour on either side.
    const std::vector<Completed> history = {
        {utc(3, 10, 9), QStringLiteral("L1"), QStringLiteral("Deep Focus"), 3600},
        {utc(3, 11, 9), std::nullopt, QStringLiteral("Deep Focus"), 1800},
        {utc(3, 8, 23), QStringLiteral("L1"), std::nullopt, 7200},  // last week
        {utc(3, 12, 9), QStringLiteral("L2"), std::nullopt, std::nullopt},
        {utc(3, 16, 1), QStringLiteral("L1"), QStringLiteral("Deep Focus"), 3600},  // next week
    };
    struct Case {
        const char* name;
        QString type;
        std::optional<QString> list;
        std::optional<QString> category;
        Date created;
        double expected;
    };
    // All hours are 3600 + 1800 seconds, or 1.5. Only the exact lowercase "hours" measures time,
    // so "Hours" counts the three entries instead. With both links set the result is 1, where the
    // category alone would give 2. A goal created on 11 March loses the first hour and keeps 0.5.
    const std::vector<Case> cases = {
        {"hours, every task", "hours", std::nullopt, std::nullopt, weekStart, 1.5},
        {"\"Hours\" counts tasks", "Hours", std::nullopt, std::nullopt, weekStart, 3},
        {"list wins over category", "tasks", "L1", "Deep Focus", weekStart, 1},
        {"hours of a list", "hours", "L1", std::nullopt, weekStart, 1.0},
        {"tasks of a category", "tasks", std::nullopt, "Deep Focus", weekStart, 2},
        {"work before creation", "hours", std::nullopt, std::nullopt, utc(3, 11), 0.5},
        {"no matching work", "hours", "L3", std::nullopt, weekStart, 0},
    };
    for (const Case& c : cases) {
        const WeeklyGoal goal(QStringLiteral("g"), c.type, 5, weekStart, c.list, c.category, c.created);
        EXPECT_DOUBLE_EQ(goal.measuredValue(history, now, calendar), c.expected) << c.name;
    }
    // Created at noon on 12 March, this goal would count nothing, as all the week's work was
    // finished earlier. With the creation date cleared, the floor is 11 March and two entries
    // count.
    WeeklyGoal noCreation(QStringLiteral("g"), QStringLiteral("tasks"), 5, utc(3, 11), std::nullopt, std::nullopt, now);
    noCreation.setCreatedDate(std::nullopt);  // then the week start is the floor
    EXPECT_EQ(noCreation.measuredValue(history, now, calendar), 2.0);
}

TEST(WeeklyGoalTests, LabelNamesTheLinkedListCategoryOrKind)
{
    platform::ModelConfiguration configuration;
    // Keeps the store in memory, so the test leaves no file behind.
    configuration.isStoredInMemoryOnly = true;
    auto container = platform::ModelContainer::open(MirnSchemaV7::schema(), configuration);
    auto& context = container->mainContext();
    context.insert(std::make_shared<UserList>(QStringLiteral("L1"), QStringLiteral("Errands"), QStringLiteral("#AABBCC")));
    context.save();

    auto goal = [](const QString& type, std::optional<QString> list, std::optional<QString> category) {
        return WeeklyGoal(QStringLiteral("g"), type, 1, Date(0), list, category, Date(0));
    };
    EXPECT_EQ(goal("tasks", "L1", "deep_focus").label(&context), QStringLiteral("Errands"));
    // List ids match by exact case. A linked list that cannot be found gives "Practice", even for
    // a goal in hours, and so does a missing context on the next line.
    EXPECT_EQ(goal("hours", "l1", std::nullopt).label(&context), QStringLiteral("Practice"));
    EXPECT_EQ(goal("hours", "L1", std::nullopt).label(nullptr), QStringLiteral("Practice"));
    // Underscores and hyphens both separate words, a doubled hyphen adds no empty word, and each
    // word gets a capital.
    EXPECT_EQ(goal("tasks", std::nullopt, "deep_focus--work").label(&context), QStringLiteral("Deep Focus Work"));
    EXPECT_EQ(goal("hours", std::nullopt, std::nullopt).label(&context), QStringLiteral("Focused time"));
    EXPECT_EQ(goal("tasks", std::nullopt, std::nullopt).label(&context), QStringLiteral("Practice"));
    // Closing comes last because the lookups above need an open container; afterwards the lookup
    // falls back to the general label.
    container->close();
    EXPECT_EQ(goal("tasks", "L1", std::nullopt).label(&context), QStringLiteral("Practice"));
}

}  // namespace
}  // namespace mirn
