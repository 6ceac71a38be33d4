// The placements of one composition work out a task's pacing figures once and index its pacing runways
// once; every day still records the learned ratio the figures applied on its blocks, and reads the
// runways and reservations it was handed.
#include "DayPlacementTestSupport.h"
#include "MemoPlacementSupport.h"

#include "model/LearnedDurationModel.h"
#include "reading/VectorProjection.h"
#include "scheduling/DayPlacer.h"
#include "support/HeavyFortnight.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mirn::test {
namespace {

using fixtures::FortnightPlacement;
using fixtures::HeavyFortnight;

std::vector<std::string> linesWithRatios(FortnightPlacement& placement, SchedulingEngine& engine,
                                         const std::shared_ptr<DayPlacementMemo>& memo)
{
    return placedLines(placement, engine, memo, [](const ScheduledBlock& block) {
        return QStringLiteral("learned=%1 ratio=%2 label=%3")
            .arg(block.durationLearningAdjusted)
            .arg(block.durationLearningRatio.value_or(-1.0), 0, 'f', 6)
            .arg(block.taskTitle.value_or(QString()));
    });
}

// Every title of the fortnight has a ratio of its own, so that the blocks of every day carry one.
// With one memo across the days the plan, and the ratios on its blocks, are those of placements that
// each work everything out anew; and a memo kept into other learned durations follows them.
TEST(PacingFiguresMemo, DaysSharingAMemoCarryTheLearnedRatiosOfFreshPlacements)
{
    const HeavyFortnight fortnight = HeavyFortnight::make();
    ZonedEngine harness(fortnight);
    FortnightPlacement placement = FortnightPlacement::make(fortnight, harness.engine);
    const auto learnedAt = [&](double ratio) {
        LearnedDurationModel model;
        for (const UnifiedTask& task : fortnight.unifiedTasks())
            model.recurring[learningTitleKey(task.reminder()->title)] =
                LearnedDurationModel::KeyStat{ratio, 12, harness.clock.now()};
        for (DayPlacementRequest& request : placement.requests)
            request.learnedDurations = model;
    };

    learnedAt(1.25);
    const std::shared_ptr<DayPlacementMemo> memo = makeDayPlacementMemo();
    const std::vector<std::string> fresh = linesWithRatios(placement, harness.engine, nullptr);
    std::size_t adjusted = 0;
    for (const std::string& line : fresh)
        adjusted += line.find("learned=1") != std::string::npos ? 1 : 0;
    ASSERT_GE(adjusted, 20u) << "the ratios reach the blocks";
    EXPECT_EQ(linesWithRatios(placement, harness.engine, memo), fresh);

    learnedAt(0.8);
    const std::vector<std::string> changed = linesWithRatios(placement, harness.engine, nullptr);
    ASSERT_NE(changed, fresh);
    EXPECT_EQ(linesWithRatios(placement, harness.engine, memo), changed);
}

// A memo kept into placements handed other pacing runways reads theirs, not the ones it saw first.
TEST(PacingFiguresMemo, AMemoKeptIntoOtherRunwaysPlacesAsAFreshOneDoes)
{
    const platform::Date day = berlin(2026, 3, 2);
    const std::shared_ptr<DayPlacementMemo> memo = makeDayPlacementMemo();
    // The paced task's seconds on the day, under a runway of `days` (none: no runway).
    const auto pacedSeconds = [&](std::optional<int> days, const std::shared_ptr<DayPlacementMemo>& with) {
        DayFixture fixture(berlin(2026, 3, 1, 18), day);
        fixture.request.tasks.push_back(placerTask(QStringLiteral("a-anchor"), 3600.0, 0.9));
        fixture.request.tasks.push_back(placerTask(QStringLiteral("z-paced"), 20000.0, 0.2));
        if (days)
            fixture.request.pacingRunways[QStringLiteral("z-paced")] = WeeklyPacingEngine::PacingRunway{day, *days, std::nullopt};
        fixture.request.memo = with;
        double seconds = 0.0;
        for (const ScheduledBlockRef& block : DayFixture::workOf(fixture.place(), QStringLiteral("z-paced")))
            seconds += block->duration();
        return seconds;
    };
    const double overTen = pacedSeconds(10, memo);
    for (const std::optional<int> days : {std::optional<int>(2), std::optional<int>(), std::optional<int>(10)}) {
        SCOPED_TRACE(days.value_or(0));
        EXPECT_EQ(pacedSeconds(days, memo), pacedSeconds(days, nullptr));
    }
    EXPECT_NE(pacedSeconds(2, nullptr), overTen) << "the runway changes the plan";
}

// Likewise for the seconds reserved for a task on the day.
TEST(PacingFiguresMemo, AMemoKeptIntoOtherReservedSecondsPlacesAsAFreshOneDoes)
{
    const platform::Date day = berlin(2026, 3, 2);
    const std::shared_ptr<DayPlacementMemo> memo = makeDayPlacementMemo();
    // The reserved task's seconds on the day with `reserved` seconds reserved for it (none: nothing).
    const auto placedSeconds = [&](std::optional<double> reserved, const std::shared_ptr<DayPlacementMemo>& with) {
        DayFixture fixture(berlin(2026, 3, 1, 18), day);
        fixture.request.tasks.push_back(placerTask(QStringLiteral("a-other"), 3600.0, 0.5));
        fixture.request.tasks.push_back(placerTask(QStringLiteral("b-reserved"), 14400.0, 0.5));
        fixture.request.reservedSeconds[QStringLiteral("a-other")][day] = 3600.0;
        if (reserved)
            fixture.request.reservedSeconds[QStringLiteral("b-reserved")][day] = *reserved;
        fixture.request.memo = with;
        double seconds = 0.0;
        for (const ScheduledBlockRef& block : DayFixture::workOf(fixture.place(), QStringLiteral("b-reserved")))
            seconds += block->duration();
        return seconds;
    };
    const double hour = placedSeconds(3600.0, memo);
    for (const std::optional<double> reserved : {std::optional<double>(7200.0), std::optional<double>(), std::optional<double>(3600.0)}) {
        SCOPED_TRACE(reserved.value_or(0.0));
        EXPECT_EQ(placedSeconds(reserved, memo), placedSeconds(reserved, nullptr));
    }
    EXPECT_NE(placedSeconds(7200.0, nullptr), hour) << "the reservation changes the plan";
}

// A composition hands each day the maps the day before had, changed in place or made anew. A memo kept
// across the days reads the entries of the maps it is handed, as a fresh one does, whether the keys are
// literals or texts made at run time (a map made anew may put those where the old ones were), and when a
// map made anew holds as many entries as before under other ids.
TEST(PacingFiguresMemo, AMemoKeptIntoMapsChangedOrMadeAnewPlacesAsAFreshOneDoes)
{
    const platform::Date day = berlin(2026, 3, 2);
    // `movedRunway`: the runway of the middle amount goes to the other task.
    enum class Entry { runway, movedRunway, horizon, reserved };
    struct Case {
        Entry entry;
        bool madeAnew;
        bool ownTexts;
        std::vector<double> amounts;  // runway days, or seconds on the day
    };
    const std::vector<Case> cases{
        {Entry::runway, false, true, {10, 2, 10}},      {Entry::runway, true, true, {10, 2, 10}},
        {Entry::runway, true, false, {10, 2, 10}},      {Entry::movedRunway, true, true, {10, 2, 10}},
        {Entry::horizon, false, true, {3600, 7200, 3600}},
        {Entry::horizon, true, true, {3600, 7200, 3600}}, {Entry::reserved, false, true, {3600, 7200, 3600}},
        {Entry::reserved, true, true, {3600, 7200, 3600}}, {Entry::reserved, true, false, {3600, 7200, 3600}},
    };
    // A text of its own, or a literal's.
    const auto key = [](const Case& c, const char* id) {
        if (c.ownTexts)
            return QString::fromLatin1(id);
        return qstrcmp(id, "a-anchor") == 0 ? QStringLiteral("a-anchor") : QStringLiteral("z-paced");
    };
    // Hands `request` the amount, in its map as it stands or in one made anew.
    const auto hand = [&](const Case& c, DayPlacementRequest& request, double amount) {
        const QString anchor = key(c, "a-anchor");
        const QString paced = key(c, "z-paced");
        switch (c.entry) {
        case Entry::runway:
        case Entry::movedRunway:
            if (c.madeAnew)
                request.pacingRunways = {};
            request.pacingRunways[c.entry == Entry::movedRunway && amount == 2 ? anchor : paced] =
                WeeklyPacingEngine::PacingRunway{day, int(amount), std::nullopt};
            break;
        case Entry::horizon:
        case Entry::reserved: {
            SchedulingEngine::DayAllotments& map =
                c.entry == Entry::horizon ? request.horizonPortions : request.reservedSeconds;
            if (c.madeAnew)
                map = {};
            map[anchor][day] = 3600.0;
            map[paced][day] = amount;
            break;
        }
        }
    };
    const auto pacedSeconds = [](DayFixture& fixture) {
        double seconds = 0.0;
        for (const ScheduledBlockRef& block : DayFixture::workOf(fixture.place(), QStringLiteral("z-paced")))
            seconds += block->duration();
        return seconds;
    };
    const auto withTasks = [](DayFixture& fixture) {
        fixture.request.tasks.push_back(placerTask(QStringLiteral("a-anchor"), 3600.0, 0.9));
        fixture.request.tasks.push_back(placerTask(QStringLiteral("z-paced"), 20000.0, 0.2));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.entry) << " anew=" << c.madeAnew << " own=" << c.ownTexts);
        // One request handed on from day to day with one memo, as a composition does.
        DayFixture kept(berlin(2026, 3, 1, 18), day);
        withTasks(kept);
        kept.request.memo = makeDayPlacementMemo();
        std::vector<double> fresh;
        for (const double amount : c.amounts) {
            SCOPED_TRACE(amount);
            hand(c, kept.request, amount);
            DayFixture alone(berlin(2026, 3, 1, 18), day);
            withTasks(alone);
            hand(c, alone.request, amount);
            fresh.push_back(pacedSeconds(alone));
            EXPECT_EQ(pacedSeconds(kept), fresh.back());
        }
        if (c.entry != Entry::movedRunway) {
            EXPECT_NE(fresh[0], fresh[1]) << "the entry changes the plan";
        }
    }
}

}  // namespace
}  // namespace mirn::test
