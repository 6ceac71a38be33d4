/*
 * Pins two planning questions put to the engine: which light task should fill a stretch of time,
 * and how much slack a set of dated tasks leaves. The pick is a static call on a plain list, so it
 * needs no engine, while the slack is asked of a harness engine started at a fixed time. A shared
 * builder sets the load, estimate and list that the pick weighs.
 */
#include "SchedulingTestSupport.h"

#include <gtest/gtest.h>

using namespace mirn;
using test::berlin;

namespace {

UnifiedTask lightTask(const char* id, std::optional<double> load, double estimate, const char* list = "work")
{
    auto reminder = test::reminder(QString::fromLatin1(id));
    reminder->calendar.edit().calendarIdentifier = QString::fromLatin1(list);
    auto meta = test::meta(QString::fromLatin1(id), estimate);
    // A nullopt load is stored as missing, which the pick treats unlike a load of 0.
    meta->setCognitiveLoad(load);
    return UnifiedTask(reminder, meta);
}

}  // namespace

TEST(LightTaskPass, PicksTheBestFittingLightTask)
{
    const auto pick = [](const std::vector<UnifiedTask>& tasks, double target, double ceiling,
                         std::optional<QString> list = std::nullopt) {
        // The null measure makes the pick go by the estimates, and no pick becomes an empty id so
        // the checks can compare plain strings.
        const auto chosen = SchedulingEngine::pickLightTask(tasks, list, nullptr, target, ceiling);
        return chosen ? chosen->id() : QString();
    };
    // Only the 600-s task fits under the ceiling.
    EXPECT_EQ(pick({lightTask("long", 0.2, 1500), lightTask("short", 0.2, 600)}, 600, 1200), QStringLiteral("short"));
    // Middle load and a missing load never enter; load 0 does.
    EXPECT_EQ(pick({lightTask("mid", 0.5, 600), lightTask("none", std::nullopt, 600)}, 600, 1200), QString());
    EXPECT_EQ(pick({lightTask("mid", 0.5, 600), lightTask("zero", 0.0, 600)}, 600, 1200), QStringLiteral("zero"));
    // Nothing fits: every score is 0 and the first light task is chosen.
    EXPECT_EQ(pick({lightTask("a", 0.2, 5000), lightTask("b", 0.1, 6000)}, 600, 1200), QStringLiteral("a"));
    // Equal scores: the earlier one, unless the other sits in the preferred list.
    EXPECT_EQ(pick({lightTask("a", 0.2, 600), lightTask("b", 0.2, 600)}, 600, 1200), QStringLiteral("a"));
    EXPECT_EQ(pick({lightTask("a", 0.2, 600), lightTask("b", 0.2, 600, "home")}, 600, 1200, QStringLiteral("home")),
              QStringLiteral("b"));
    // The caller's measure replaces the estimate.
    const auto measured = SchedulingEngine::pickLightTask(
        {lightTask("a", 0.2, 600), lightTask("b", 0.2, 600)}, std::nullopt,
        [](const UnifiedTask& task) { return task.id() == QStringLiteral("a") ? 3000.0 : 900.0; }, 900, 1200);
    // By estimate the two tie at 600 and a would win. Measured, a is 3000, over the ceiling of
    // 1200, while b's 900 meets the target exactly.
    EXPECT_EQ(measured->id(), QStringLiteral("b"));
}

TEST(LightTaskPass, DeadlineSlack)
{
    const platform::Date now = berlin(2025, 3, 10, 9);
    test::EngineHarness h(now);
    auto dated = [](const char* id, platform::Date due) {
        return UnifiedTask(test::reminder(QString::fromLatin1(id), due), test::meta(QString::fromLatin1(id), 3600));
    };
    const std::vector<UnifiedTask> tasks{dated("soon", now + 3 * 3600), dated("later", berlin(2025, 3, 12, 9))};
    // soon is due at 12:00, so its own hour of work alone would leave two hours; the expected
    // slack is one hour.
    EXPECT_DOUBLE_EQ(h.engine->deadlineSlack(now, tasks, berlin(2025, 3, 10)), 3600.0);
    const std::vector<UnifiedTask> undated{UnifiedTask(test::reminder(QStringLiteral("u")), test::meta("u", 3600))};
    EXPECT_GT(h.engine->deadlineSlack(now, undated, berlin(2025, 3, 10)), 1e9);
}
