#include "ForestFixtures.h"
#include "PlateFixtures.h"
#include "forest/ForestPlateWarmer.h"
#include "forest/ForestRenderer.h"
#include "forest/InkPlate.h"

#include <gtest/gtest.h>

namespace mirn {
namespace {

// A clock the test steps: every reading advances it by `step`.
struct SteppedClock {
    std::chrono::nanoseconds now{0};
    std::chrono::nanoseconds step{0};
    ForestPlateWarmer::Clock clock() {
        return [this] {
            const auto t = now;
            now += step;
            return t;
        };
    }
};

TEST(ForestPlateWarmerTest, StepsKeepToTwelveCellsAndTheTimeBudget) {
    SteppedClock frozen;
    ForestPlateWarmer warmer(test::sketchBuilders(), frozen.clock(), [] { return 172; });
    EXPECT_FALSE(warmer.pumpStep());  // the null viewport ends the pump at once
    warmer.submit(ForestMap::build(test::matureForest(), 77, {}));
    ASSERT_TRUE(warmer.plate());
    EXPECT_EQ(warmer.plateEpoch(), 1u);
    warmer.setViewport(ForestRect{-300, -300, -300, 300});
    EXPECT_FALSE(warmer.pumpStep());  // zero width
    warmer.setViewport(ForestRect{-600, -400, 600, 400});
    const auto cells = ForestRenderer::cells(*warmer.viewport(), 1);
    ASSERT_GT(cells.size(), 24u);

    // A clock that never moves: the cell cap ends each step; generation grows by one per step.
    ASSERT_TRUE(warmer.pumpStep());
    EXPECT_EQ(warmer.plate()->synthesizedCellCount(), 12);
    EXPECT_EQ(warmer.generation(), 1u);
    // The plate's capacity already covers the whole view with room to spare.
    EXPECT_GE(warmer.plate()->capacity(), static_cast<int>(cells.size()));

    // A clock that moves 1 ms a reading: after four cells the next would pass the 4 ms budget.
    SteppedClock slow;
    slow.step = std::chrono::milliseconds(1);
    ForestPlateWarmer paced(test::sketchBuilders(), slow.clock(), [] { return 172; });
    paced.submit(ForestMap::build(test::matureForest(), 77, {}));
    paced.setViewport(ForestRect{-600, -400, 600, 400});
    ASSERT_TRUE(paced.pumpStep());
    EXPECT_EQ(paced.plate()->synthesizedCellCount(), 4);
    // The cells nearest the view's centre come first.
    for (const CellCoord& c : {CellCoord{-1, -1}, CellCoord{-1, 0}, CellCoord{0, -1}, CellCoord{0, 0}})
        EXPECT_EQ(paced.plate()->missingCount({c}), 0);

    while (warmer.pumpStep()) {
    }
    EXPECT_EQ(warmer.plate()->missingCount(cells), 0);
    // One ring more, for the tiles made ahead of the camera.
    EXPECT_EQ(warmer.plate()->missingCount(ForestRenderer::cells(*warmer.viewport(), 2)), 0);
    EXPECT_GT(warmer.plate()->missingCount(ForestRenderer::cells(*warmer.viewport(), 3)), 0);
    const auto generation = warmer.generation();
    EXPECT_FALSE(warmer.pumpStep());
    EXPECT_EQ(warmer.generation(), generation);
}

TEST(ForestPlateWarmerTest, ANewPlateIsShownOnlyOnceItsViewIsComposed) {
    SteppedClock frozen;
    ForestPlateWarmer warmer(test::sketchBuilders(), frozen.clock(), [] { return 172; });
    const auto forest = test::matureForest();
    warmer.submit(ForestMap::build(forest, 77, {}));
    warmer.submit(ForestMap::build(forest, 77, {}));
    EXPECT_EQ(warmer.plateEpoch(), 1u);
    EXPECT_FALSE(warmer.incoming());
    warmer.setViewport(ForestRect{-300, -300, 300, 300});
    while (warmer.pumpStep()) {
    }
    const auto shown = warmer.plate();

    auto grown = forest;
    grown[0].practiceLog.push_back(test::forestSession(555555, grown[0].id, 800, 1));
    warmer.submit(ForestMap::build(grown, 77, {}));
    auto changedAgain = grown;
    changedAgain[1].practiceLog.push_back(test::forestSession(555556, grown[1].id, 800, 1));
    warmer.submit(ForestMap::build(changedAgain, 77, {}));
    const auto second = warmer.incoming();
    ASSERT_TRUE(second);  // the second change replaced the first in waiting
    EXPECT_EQ(second->signature(), InkPlate(ForestMap::build(changedAgain, 77, {}), second->frontier(), 77, 1, ForestMaturity::Pace::fixed,
                                            172, 0, {}).signature());

    ASSERT_TRUE(warmer.pumpStep());
    EXPECT_EQ(warmer.plate(), shown);
    // The new plate shows once the cells the view draws are composed; the ring ahead follows.
    while (warmer.plate() == shown)
        ASSERT_TRUE(warmer.pumpStep());
    EXPECT_EQ(second->missingCount(ForestRenderer::cells(*warmer.viewport(), 1)), 0);
    EXPECT_GT(second->missingCount(ForestRenderer::cells(*warmer.viewport(), 2)), 0);
    while (warmer.pumpStep()) {
    }
    EXPECT_EQ(second->missingCount(ForestRenderer::cells(*warmer.viewport(), 2)), 0);
    EXPECT_EQ(warmer.plate(), second);
    EXPECT_FALSE(warmer.incoming());
    EXPECT_EQ(warmer.plateEpoch(), 2u);
}

}  // namespace
}  // namespace mirn
