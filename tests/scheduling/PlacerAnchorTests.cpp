// The day placer anchors a task by its time contract: the one the person chose, over the stored one unless
// the choice is empty, for the engine and for where the task is placed alike.
#include "SchedulingTestSupport.h"
#include "calendar/CalendarEventSnapshot.h"
#include "scheduling/DayPlacement.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QStringList>

#include <optional>

namespace mirn::test {
namespace {

using platform::Date;

TEST(PlacerAnchor, ThePersonsContractWinsOverTheStoredOneUnlessItIsEmpty)
{
    // A recurring half hour's work due Monday 14:00 in a day open from 08:00: done by 14:00 it may start at
    // the opening; done around 14:00 it may not start before 12:00.
    struct Case {
        const char* name;
        std::optional<QString> chosen;
        std::optional<QString> stored;
        bool doneBy;
    };
    const Case cases[] = {
        {"chosen done-by over stored done-around", QStringLiteral("done_by"), QStringLiteral("done_around"), true},
        {"chosen done-around over stored done-by", QStringLiteral("done_around"), QStringLiteral("done_by"), false},
        {"an empty choice leaves the stored done-by", QString(), QStringLiteral("done_by"), true},
        {"no choice leaves the stored done-around", std::nullopt, QStringLiteral("done_around"), false},
    };
    const Date monday = berlin(2026, 12, 14);
    const Date due = berlin(2026, 12, 14, 14);
    for (const Case& c : cases) {
        EngineHarness harness(berlin(2026, 12, 14, 7));
        const auto made = reminder(QStringLiteral("anchored"), due);
        made->recurrenceRules.emplace_back();
        const auto record = meta(QStringLiteral("anchored"), 1800);
        record->setTimeSemanticUserRaw(c.chosen);
        record->setTimeSemanticRaw(c.stored);
        const UnifiedTask task(made, record);
        const std::optional<TaskAnchor> anchor = harness.engine->taskAnchor(task, monday);
        ASSERT_TRUE(anchor) << c.name;
        ASSERT_EQ(anchor->contract == TaskAnchor::TimeContract::doneBy, c.doneBy) << c.name;

        DayPlacementRequest request;
        request.tasks = {task};
        request.day = monday;
        request.preferences = openEveryDay(480, 1320);
        request.ignoresWorkAheadCap = true;
        const std::vector<ScheduledBlockRef> blocks =
            harness.engine->placeDay(std::vector<CalendarEventSnapshot>{}, request);
        int placed = 0;
        for (const ScheduledBlockRef& block : blocks) {
            if (block->taskID() != task.id())
                continue;
            ++placed;
            if (c.doneBy) {
                EXPECT_LT(block->scheduledTime(), berlin(2026, 12, 14, 12)) << c.name;
                EXPECT_LE(block->scheduledTime() + block->duration(), due) << c.name;
            } else {
                EXPECT_GE(block->scheduledTime(), berlin(2026, 12, 14, 12)) << c.name;
            }
        }
        EXPECT_GT(placed, 0) << c.name;
    }
}

TEST(PlacerAnchor, TheTitlesKeywordIsReadWhereverItCanChangeTheAnchor)
{
    // "bedtime" is a keyword of its own whose band (bed, with a hard floor) no word of the title names, so
    // the anchor tells whether the keyword was read: with no due time, and with one under a target contract.
    EngineHarness harness(berlin(2026, 12, 14, 7), kZone, QByteArray(R"({"bedtime": {"an_weight": 0.1, "cr_weight": 0.1, "ad_weight": 0.1, "ex_weight": 0.1,
                      "total_load": 0.3, "typical_duration_min": 15, "typical_duration_max": 30, "confidence": 0.8}})"));
    const SchedulingEngine& engine = *harness.engine;
    const QString title = QStringLiteral("Bedtime reading");
    ASSERT_TRUE(engine.vectorProjection());
    const QStringList keywords = engine.vectorProjection()->keywordMatches(title);
    ASSERT_FALSE(keywords.isEmpty());
    const std::optional<QString> keyword = keywords.first();

    const std::optional<QString> contracts[] = {std::nullopt, QString(), QStringLiteral("done_by"),
                                                QStringLiteral("done_around"), QStringLiteral("done_at")};
    int readMatters = 0;
    for (const bool timed : {false, true}) {
        for (const int minute : {0, 59}) {
            for (const bool recurring : {false, true}) {
                for (const std::optional<QString>& contract : contracts) {
                    const auto made = reminder(QStringLiteral("anchor-%1-%2-%3-%4")
                                                   .arg(timed).arg(minute).arg(recurring).arg(contract.value_or(QStringLiteral("none"))),
                                               berlin(2026, 12, 16, 21, minute), timed);
                    made->title = title;
                    if (recurring)
                        made->recurrenceRules.emplace_back();
                    const std::optional<TaskAnchor> expected = TaskAnchor::forReminder(*made, recurring, keyword, contract);
                    readMatters += expected != TaskAnchor::forReminder(*made, recurring, std::nullopt, contract);
                    const auto record = meta(made->calendarItemIdentifier, 1800);
                    record->setTimeSemanticUserRaw(contract);
                    EXPECT_EQ(engine.dayFreeTaskAnchor(UnifiedTask(made, record)), expected)
                        << "timed " << timed << " minute " << minute << " recurring " << recurring << " contract "
                        << contract.value_or(QStringLiteral("none")).toStdString();
                }
            }
        }
    }
    // Cases where the keyword decides, with and without a due time, so that a title left unread shows.
    EXPECT_GE(readMatters, 4);
}

}  // namespace
}  // namespace mirn::test
