/*
 * Exercises the engine's time arithmetic and its orderings: how long a task counts for, how much
 * of it is left, when it falls due and which of two tasks comes first. The duration and due-date
 * tests build an EngineHarness with its clock at 08:00 on 10 March 2025 in Berlin, then hand the
 * engine a reminder, often with an edited TaskMeta, and compare exact seconds or dates. A learned
 * model enters either through the engine's learnedDurations or as an argument, and the methods
 * treat the two routes differently. The ordering test needs no harness because it calls static
 * functions.
 */
#include "SchedulingTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

using namespace mirn;
using test::berlin;

namespace {

const double kSchedulingEngineNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The ratio is the one value that varies; the 12 and the date, nine days before the harness clock,
// are the same for each entry, so a changed result comes from the ratio.
LearnedDurationModel::KeyStat settled(double ratio)
{
    return LearnedDurationModel::KeyStat{ratio, 12, berlin(2025, 3, 1)};
}

// The edit runs after construction, so a setter called in it overrides what the constructor was
// given. The identifier is fixed to "t" to match test::reminder("t").
std::shared_ptr<TaskMeta> metaWith(double estimate, std::function<void(TaskMeta&)> edit)
{
    auto made = test::meta("t", estimate);
    edit(*made);
    return made;
}

// A keyword database with one keyword, "essay".
QByteArray essayKeywords()
{
    // The word must stay in step with the title "Draft the essay" and the concept key "essay" in
    // the learned-ratio test, which depend on it for their match.
    return QByteArray(R"({"essay": {"an_weight": 0.5, "cr_weight": 0.8, "ad_weight": 0.1, "ex_weight": 0.2,
                      "total_load": 0.7, "typical_duration_min": 60, "typical_duration_max": 120, "confidence": 0.8}})");
}

}  // namespace

TEST(SchedulingEngineObject, AFreshEngineHoldsNoResultsAndTheDefaultPacingSettings)
{
    test::EngineHarness h(berlin(2025, 3, 10, 8));
    const SchedulingEngine& engine = *h.engine;
    EXPECT_TRUE(engine.lastDeferredByEdgeIDs.isEmpty());
    EXPECT_TRUE(engine.lastUnplacedTaskIDs.isEmpty());
    EXPECT_TRUE(engine.lastDeferredByCapIDs.isEmpty());
    EXPECT_TRUE(engine.lastSessionCeilingDeferredIDs.isEmpty());
    EXPECT_TRUE(engine.lastCalendarOverlapDroppedIDs.isEmpty());
    EXPECT_TRUE(engine.grantedSessionsConsumedThisWindow.empty());
    EXPECT_FALSE(engine.learnedDurations);
    EXPECT_TRUE(engine.learnedAppliedRatios.empty());
    EXPECT_TRUE(engine.useHumpCurve);
    EXPECT_EQ(engine.damageControlDaysLeft, 1);
    EXPECT_EQ(engine.damageControlCapacityRatio, 1.0);
    // Addresses are compared, not values: the engine works on the harness's own services. The
    // harness declares the engine after them, so it is built once they exist and let go before
    // they are destroyed.
    EXPECT_EQ(&engine.fatigue(), &h.fatigue);
    EXPECT_EQ(&engine.profileManager(), &h.profile);
}

TEST(SchedulingEngineDurations, TotalsPlannedAndRemainingWorkOfUnusualRecords)
{
    test::EngineHarness h(berlin(2025, 3, 10, 8));
    struct Case {
        const char* name;
        // A function instead of a finished record, so each row builds its own when the loop
        // reaches it, and the first row can return null for a reminder without a record.
        std::function<std::shared_ptr<TaskMeta>()> record;
        double total;
        double planned;
        double remaining;
        double raw;
    };
    // A total of 0 is reported as 0, but a plan needs a length, so the planned column falls back
    // to 1800. Remaining is planned minus credited, with a floor for nearly finished work: 3000 -
    // 2990 leaves 10, which is raised to 900, while 3000 - 2900 leaves 100 and stays 100. The
    // floor cannot exceed the plan itself, so 600 - 590 gives 600, not 900. Credit that is NaN
    // counts as none.
    const Case cases[] = {
        {"no record", [] { return nullptr; }, 1800, 1800, 1800, 0},
        {"an estimate", [] { return test::meta("t", 3600); }, 3600, 3600, 3600, 3600},
        {"a declared portion total wins", [] { return metaWith(3600, [](TaskMeta& m) { m.setPortionTotalDuration(9000); }); },
         9000, 9000, 9000, 9000},
        {"a portion total of 0", [] { return metaWith(3600, [](TaskMeta& m) { m.setPortionTotalDuration(0); }); }, 0, 1800,
         1800, 0},
        {"a negative portion total", [] { return metaWith(3600, [](TaskMeta& m) { m.setPortionTotalDuration(-50); }); }, 0,
         1800, 1800, 0},
        {"a portion total that is no number",
         [] { return metaWith(3600, [](TaskMeta& m) { m.setPortionTotalDuration(kSchedulingEngineNaN); }); }, 3600, 1800, 1800, 3600},
        {"an estimate of 0", [] { return test::meta("t", 0); }, 0, 1800, 1800, 0},
        {"an infinite estimate", [] { return test::meta("t", kInf); }, 0, 1800, 1800, 0},
        {"planned 3000, 2990 credited",
         [] { return metaWith(3000, [](TaskMeta& m) { m.setPortionCompletedSeconds(2990); }); }, 3000, 3000, 900, 3000},
        {"planned 600, 590 credited", [] { return metaWith(600, [](TaskMeta& m) { m.setPortionCompletedSeconds(590); }); },
         600, 600, 600, 600},
        {"planned 3000, 2900 credited",
         [] { return metaWith(3000, [](TaskMeta& m) { m.setPortionCompletedSeconds(2900); }); }, 3000, 3000, 100, 3000},
        {"credit that is no number", [] { return metaWith(3000, [](TaskMeta& m) { m.setPortionCompletedSeconds(kSchedulingEngineNaN); }); },
         3000, 3000, 3000, 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reminder = test::reminder("t");
        const auto record = c.record();
        EXPECT_EQ(h.engine->estimatedSeconds(*reminder, record.get()), c.total);
        EXPECT_EQ(h.engine->plannedDuration(*reminder, record.get()), c.planned);
        // The null model means no learned correction, so this column shows the credit arithmetic
        // alone.
        EXPECT_EQ(h.engine->remainingSeconds(*reminder, record.get(), nullptr), c.remaining);
        EXPECT_EQ(SchedulingEngine::rawEstimatedSeconds(record.get()), c.raw);
    }

    const auto reminder = test::reminder("t");
    // 3000 planned minus 1000 credited leaves 2000, the base for the four checks below. The last
    // argument is time already placed: 2000 - 500 = 1500.
    const auto worked = metaWith(3000, [](TaskMeta& m) { m.setPortionCompletedSeconds(1000); });
    EXPECT_EQ(h.engine->unplacedSeconds(*reminder, worked.get(), 500), 1500);
    EXPECT_EQ(h.engine->unplacedSeconds(*reminder, worked.get(), -500), 2000);  // ignored when negative
    EXPECT_EQ(h.engine->unplacedSeconds(*reminder, worked.get(), kSchedulingEngineNaN), 2000);
    // Placing more than is left gives 0, not 2000 - 5000 = -3000, and the 900-second floor does
    // not bring work back.
    EXPECT_EQ(h.engine->unplacedSeconds(*reminder, worked.get(), 5000), 0);
}

TEST(SchedulingEngineDurations, LearnedRatiosStretchEstimatesAndAreRecordedPerTask)
{
    // The keyword JSON is needed for the concept lookup further down; without it the harness gives
    // titles no keywords and the "essay" ratio could not be found.
    test::EngineHarness h(berlin(2025, 3, 10, 8), test::kZone, essayKeywords());
    SchedulingEngine& engine = *h.engine;
    auto reminder = test::reminder("t");
    reminder->title = QStringLiteral("  Weekly   REVIEW ");  // key "weekly review"
    const auto record = test::meta("t", 3600);

    LearnedDurationModel model;
    // The key is the title trimmed, lower-cased and with its inner spaces collapsed. The ratio
    // multiplies the estimate: 3600 * 1.25 = 4500.
    model.recurring[QStringLiteral("weekly review")] = settled(1.25);
    engine.learnedDurations = model;
    EXPECT_EQ(engine.estimatedSeconds(*reminder, record.get()), 4500);
    EXPECT_EQ(engine.plannedDuration(*reminder, record.get()), 4500);
    // A null third argument still corrects here, using the model the engine holds. In
    // remainingSeconds below, null means no correction, so the two must not be confused.
    EXPECT_EQ(engine.applyLearnedRatio(*reminder, record.get(), nullptr, 3600), 4500);
    EXPECT_EQ(engine.learnedAppliedRatios.at("t"), 1.25);
    EXPECT_EQ(engine.learnedAppliedSource.at("t"), DurationCorrectionSource::recurring());

    // The remaining work uses the model it is given, and only for that call.
    EXPECT_EQ(engine.remainingSeconds(*reminder, record.get(), nullptr), 3600);
    EXPECT_EQ(engine.remainingSeconds(*reminder, record.get(), &model), 4500);
    EXPECT_EQ(engine.learnedDurations, model);

    // A duration the person set is never corrected, and its records are removed.
    record->setDurationUserSet(true);
    EXPECT_EQ(engine.estimatedSeconds(*reminder, record.get()), 3600);
    EXPECT_EQ(engine.applyLearnedRatio(*reminder, record.get(), nullptr, 3600), 3600);
    EXPECT_FALSE(engine.learnedAppliedRatios.contains("t"));
    EXPECT_FALSE(engine.learnedAppliedSource.contains("t"));
    // The flag is cleared so that the last block of this test, which reuses the record, shows a
    // bad ratio being refused and not a user-set duration being respected.
    record->setDurationUserSet(false);

    // Without a title match: the first keyword, then the load band's floor.
    auto essay = test::reminder("e");
    essay->title = QStringLiteral("Draft the essay");
    LearnedDurationModel concepts;
    concepts.concept_[QStringLiteral("essay")] = settled(1.5);
    // The seconds to correct come from the last argument, not from the record's 3600: 1200 * 1.5 =
    // 1800. The model has no recurring entry, so the keyword decides.
    const auto correction = engine.learnedDurationCorrection(*essay, record.get(), &concepts, 1200);
    ASSERT_TRUE(correction);
    EXPECT_EQ(correction->source, DurationCorrectionSource::concept_(QStringLiteral("essay")));
    EXPECT_DOUBLE_EQ(correction->seconds, 1800);

    LearnedDurationModel floorOnly;
    // A load of 0.9 picks the leading 0.8, so 3000 * 0.8 = 2400. The 1.0 values would have left
    // 3000 unchanged, which makes a wrong band visible.
    floorOnly.floor = LearnedDurationModel::FloorSnapshot{0.8, 20, 1.0, 0, 1.0, 0};
    const auto heavy = metaWith(3000, [](TaskMeta& m) { m.setCognitiveLoad(0.9); });
    const auto fromFloor = engine.learnedDurationCorrection(*essay, heavy.get(), &floorOnly, 3000);
    ASSERT_TRUE(fromFloor);
    EXPECT_EQ(fromFloor->source, DurationCorrectionSource::floor());
    EXPECT_DOUBLE_EQ(fromFloor->seconds, 2400);
    // With no positive, finite length to scale, the result is empty instead of a correction of 0
    // or NaN seconds.
    EXPECT_FALSE(engine.learnedDurationCorrection(*essay, heavy.get(), &floorOnly, 0));
    EXPECT_FALSE(engine.learnedDurationCorrection(*essay, heavy.get(), &floorOnly, kSchedulingEngineNaN));

    // A stored ratio that is no usable number never reaches a plan.
    LearnedDurationModel broken;
    broken.recurring[QStringLiteral("weekly review")] = settled(kInf);
    engine.learnedDurations = broken;
    EXPECT_EQ(engine.estimatedSeconds(*reminder, record.get()), 3600);
    EXPECT_EQ(engine.plannedDuration(*reminder, record.get()), 3600);
    // The input comes back unchanged, where multiplying by the stored ratio would have made the
    // duration infinite.
    EXPECT_EQ(engine.applyLearnedRatio(*reminder, record.get(), nullptr, 3600), 3600);
}

TEST(SchedulingEngineDurations, DueDatesInTheEngineCalendar)
{
    test::EngineHarness h(berlin(2025, 3, 10, 8));
    EXPECT_FALSE(h.engine->dueDate(*test::reminder("none")));
    EXPECT_EQ(h.engine->dueDate(*test::reminder("timed", berlin(2025, 3, 12, 14, 30))), berlin(2025, 3, 12, 14, 30));
    // A date without a time holds until the end of its day, a day of 23 hours too.
    EXPECT_EQ(h.engine->dueDate(*test::reminder("day", berlin(2025, 3, 12, 14, 30), false)), berlin(2025, 3, 13) - 1.0);
    // Clocks in Berlin skip an hour on 30 March 2025. Adding 86399 seconds to midnight would give
    // 00:59:59 on the 31st, so the end has to be found from the next midnight, less one second.
    EXPECT_EQ(h.engine->dueDate(*test::reminder("short day", berlin(2025, 3, 30, 12), false)), berlin(2025, 3, 31) - 1.0);
    EXPECT_EQ(h.engine->daysUntilDue(h.engine->dueDate(*test::reminder("day", berlin(2025, 3, 12), false)), berlin(2025, 3, 12, 23)), 0);

    // Work due today at no time comes after work due at a time of today, all else equal.
    const platform::Date day = berlin(2025, 3, 10);
    // Both tasks score 40, and identifier and title would put "a" first. The due moment must
    // therefore decide: 17:00 comes before 23:59:59.
    const SchedulingEngine::PrioritisedTask endOfDay{UnifiedTask(test::reminder("a", day, false)), 40.0};
    const SchedulingEngine::PrioritisedTask atFive{UnifiedTask(test::reminder("b", berlin(2025, 3, 10, 17))), 40.0};
    EXPECT_TRUE(h.engine->placementOrder(atFive, endOfDay, {}, {}, day));
    EXPECT_FALSE(h.engine->placementOrder(endOfDay, atFive, {}, {}, day));
}

TEST(SchedulingEngineOrderings, EveryTaskOrderEndsInTheCreationOrder)
{
    auto made = [](const QString& id, std::optional<platform::Date> created, const QString& title) {
        auto reminder = test::reminder(id);
        reminder->creationDate = created;
        reminder->title = title;
        return reminder;
    };
    // The undated task below shares this title and has the larger identifier, so its missing date
    // alone can put it first.
    const auto early = made("b", berlin(2025, 1, 1), "Zeta");
    const auto undated = made("z", std::nullopt, "Zeta");
    const auto sameA = made("a", berlin(2025, 2, 1), "Same");
    const auto sameB = made("b", berlin(2025, 2, 1), "Same");
    EXPECT_TRUE(SchedulingEngine::creationOrder(*undated, *early));  // no date is the distant past
    // The date outranks the rest: by title or identifier, sameA would come before early.
    EXPECT_TRUE(SchedulingEngine::creationOrder(*early, *sameA));
    EXPECT_TRUE(SchedulingEngine::creationOrder(*sameA, *sameB));  // by identifier
    // A comparator must not place an element before itself; the standard sorts require a strict
    // weak ordering.
    EXPECT_FALSE(SchedulingEngine::creationOrder(*sameA, *sameA));
    // Canonically equal titles tie; otherwise Unicode scalar values decide (U+1F600 after U+FF5E).
    const auto composed = made("x", berlin(2025, 2, 1), QString::fromUtf8("caf\u00e9"));
    // Compared code point by code point, the plain "e" of this form would sort before U+00E9 and
    // reverse the result. As the titles tie, identifier "x" goes before "y".
    const auto decomposed = made("y", berlin(2025, 2, 1), QString::fromUtf8("cafe\u0301"));
    EXPECT_TRUE(SchedulingEngine::creationOrder(*composed, *decomposed));
    EXPECT_FALSE(SchedulingEngine::creationOrder(*decomposed, *composed));
    const auto fullwidth = made("q", berlin(2025, 2, 1), QString::fromUtf8("\uff5e"));
    // In UTF-16 this character starts with the surrogate 0xD83D, which is below 0xFF5E, so
    // comparing code units would turn the order around. Both identifiers are "q", which leaves the
    // title to decide.
    const auto emoji = made("q", berlin(2025, 2, 1), QString::fromUtf8("\U0001F600"));
    EXPECT_TRUE(SchedulingEngine::creationOrder(*fullwidth, *emoji));

    // The day in January sets the creation date, the tie-breaker for tasks that the load or the
    // pinned time cannot separate.
    auto task = [](const QString& id, int day, std::optional<double> load, std::optional<platform::Date> pinned) {
        auto reminder = test::reminder(id);
        reminder->creationDate = berlin(2025, 1, day);
        auto record = test::meta(id, 1800);
        record->setCognitiveLoad(load);
        record->setPinnedTime(pinned);
        return UnifiedTask(reminder, record);
    };
    std::vector<UnifiedTask> tasks = {task("mid", 1, std::nullopt, std::nullopt), task("over", 2, 1.7, std::nullopt),
                                      task("light", 3, 0.4, berlin(2025, 3, 10, 9)), task("heavy", 4, 0.6, std::nullopt),
                                      task("full", 5, 1.0, berlin(2025, 3, 10, 8)), task("neg", 6, -0.2, std::nullopt),
                                      UnifiedTask(made("bare", berlin(2025, 1, 7), "Bare"))};
    auto ids = [](const std::vector<UnifiedTask>& list) {
        QStringList out;
        for (const UnifiedTask& t : list)
            out << t.id();
        return out;
    };
    std::vector<UnifiedTask> byLoad = tasks;
    std::stable_sort(byLoad.begin(), byLoad.end(), &SchedulingEngine::loadOrder);
    // Higher loads come first. Tasks without a load, or without a record at all, rank between 0.6
    // and 0.4, where "mid" precedes "bare" by creation date.
    EXPECT_EQ(ids(byLoad), QStringList({"over", "full", "heavy", "mid", "bare", "light", "neg"}));
    std::vector<UnifiedTask> byPin = tasks;
    std::stable_sort(byPin.begin(), byPin.end(), &SchedulingEngine::pinnedTimeOrder);
    // Pinned tasks lead by time, 08:00 before 09:00. The rest follow in creation order, whatever
    // their load.
    EXPECT_EQ(ids(byPin), QStringList({"full", "light", "mid", "over", "heavy", "neg", "bare"}));

    std::vector<ScheduledBlockRef> blocks = {
        ScheduledBlock::make("late", berlin(2025, 3, 10, 11), SchedulingState::suggested, 600, 0),
        ScheduledBlock::make("first", berlin(2025, 3, 10, 9), SchedulingState::suggested, 600, 0),
        ScheduledBlock::make("second", berlin(2025, 3, 10, 9), SchedulingState::suggested, 600, 0)};
    // The vector is sorted in place. The two blocks at 09:00 tie on start and are expected in the
    // order they were listed.
    SchedulingEngine::sortBlocksByTime(blocks);
    EXPECT_EQ(blocks[0]->taskID(), "first");
    EXPECT_EQ(blocks[1]->taskID(), "second");
    EXPECT_EQ(blocks[2]->taskID(), "late");
}
