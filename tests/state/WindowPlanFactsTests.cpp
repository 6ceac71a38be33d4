// What one window plan leaves for the next: the considered task ids are shared from plan to plan while
// the list stays the same, so what a plan adds to its own facts must stay its own.
#include "ArchHarness.h"

#include "scheduling/BlockPredicates.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

using namespace mirn;
using test::ArchHarness;
using test::berlin;

namespace {

class WindowPlanFactsTest : public ::testing::Test {
protected:
    WindowPlanFactsTest() : h(berlin(2025, 3, 10, 8, 0))
    {
        h.openStore();
        MirnArch::Services services = h.arch->services();
        services.compositionRunner = nullptr;
        arch = std::make_unique<MirnArch>(std::move(services));
        arch->setModelContext(&h.container->mainContext());
    }

    std::vector<ScheduledBlockRef> composeAndSeal()
    {
        std::optional<std::vector<ScheduledBlockRef>> result;
        arch->composeAndSealWindow(14, [&](std::vector<ScheduledBlockRef> blocks) { result = std::move(blocks); });
        QElapsedTimer waited;
        waited.start();
        while (!result && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_TRUE(result.has_value()) << "the window was never composed";
        return result.value_or(std::vector<ScheduledBlockRef>{});
    }

    ArchHarness h;
    std::unique_ptr<MirnArch> arch;
    platform::Date today = berlin(2025, 3, 10);
};

TEST_F(WindowPlanFactsTest, ARescueCountedByOnePlanIsNotCountedByTheNextOverTheSameWindow)
{
    // Today was sealed with one task; a task due today arrives and is rescued into today, which counts it
    // as considered. It is then done: the next plan's window holds the same tasks, and it rescues nothing.
    arch->sealedSchedules[today] = {ArchHarness::block("planned", berlin(2025, 3, 10, 9), 3600)};
    const UnifiedTask arrival = ArchHarness::task("arrival", 1800, berlin(2025, 3, 10, 16));
    arch->setUnifiedTasks({ArchHarness::task("planned", 3600), arrival});
    composeAndSeal();
    ASSERT_TRUE(arch->lastWindowPlanningFacts);
    ASSERT_TRUE(arch->lastWindowPlanningFacts->consideredTaskIDs.contains(QStringLiteral("arrival")));

    arrival.reminder()->isCompleted = true;
    composeAndSeal();

    ASSERT_TRUE(arch->lastWindowPlanningFacts);
    EXPECT_FALSE(arch->lastWindowPlanningFacts->consideredTaskIDs.contains(QStringLiteral("arrival")));
}

}  // namespace
