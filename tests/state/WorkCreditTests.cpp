/*
 * Runs the central state's work marks through a table of cases, where a row holds the starting
 * numbers, one operation and the two marks expected after it. The rows share one task, its meta
 * and one block, so the loop sets the starting numbers afresh and saves them before the operation,
 * then rolls back and compares.
 */
#include "ArchHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace mirn;
using test::ArchHarness;
using test::berlin;

// Every change of a mark reaches the object store: a rollback after the operation keeps it.
TEST(WorkCredit, MarksAreSavedWithTheirRules)
{
    ArchHarness h{berlin(2025, 3, 10, 10)};
    MirnArch& arch = *h.arch;
    platform::ModelContext& context = h.openStore();
    const UnifiedTask task = ArchHarness::task(QStringLiteral("T"), 3600);
    // The loop changes this meta and the block below through their pointers after the central
    // state has been given them, so neither is handed over again for a row.
    const std::shared_ptr<TaskMeta> meta = task.meta();
    context.insert(meta);
    arch.setUnifiedTasks({task});
    const auto block = ArchHarness::block(QStringLiteral("T"), berlin(2025, 3, 10, 9), 1800);
    arch.setGhostBlocks({block});

    struct Case {
        const char* name;
        double logged;
        double seen;
        double portion;
        double blockProgress;
        // Captures by reference and runs only in the loop, once the row's starting numbers are in
        // place.
        std::function<void()> operation;
        double expectedLogged;
        double expectedSeen;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Case& c : std::vector<Case>{
             {"credit adds", 30, 10, 0, 0, [&] { arch.creditWork("T", 60); }, 90, 10},
             {"credit over a negative mark starts from 0", -5, 0, 0, 0, [&] { arch.creditWork("T", 60); }, 60, 0},
             {"no credit for nothing", 30, 10, 0, 0, [&] { arch.creditWork("T", 0); }, 30, 10},
             {"no credit for a negative", 30, 10, 0, 0, [&] { arch.creditWork("T", -20); }, 30, 10},
             {"a task not in the list", 30, 10, 0, 0, [&] { arch.creditWork("U", 60); }, 30, 10},
             {"a mark set by hand", 30, 10, 0, 0, [&] { arch.setDurationMark("T", 1200); }, 1200, 10},
             {"a negative mark is none", 30, 10, 0, 0, [&] { arch.setDurationMark("T", -1); }, 0, 10},
             {"a mark that is no number is none", 30, 10, 0, 0, [&] { arch.setDurationMark("T", nan); }, 0, 10},
             {"the mark seen", 90, 10, 0, 0, [&] { arch.markLoggedSecondsSeen("T"); }, 90, 90},
             {"work done before the mark: the larger of portions and timer", 0, 0, 600, 900,
              [&] { arch.reconcileDurationMarks(); }, 900, 900},
             {"a mark already there stays", 12, 0, 600, 900, [&] { arch.reconcileDurationMarks(); }, 12, 0},
         }) {
        // Without this reset the first row's saved 90 would carry into the second, whose credit of
        // 60 would then give 150 rather than 60.
        meta->setLoggedSeconds(c.logged);
        meta->setLoggedSecondsSeen(c.seen);
        meta->setPortionCompletedSeconds(c.portion);
        block->timerProgressLogged = c.blockProgress;
        // Makes the starting numbers the state that the rollback returns to.
        context.save();

        c.operation();
        // Drops whatever the operation left unsaved: in the first row an unsaved credit would read
        // 30 again, not 90.
        context.rollback();
        EXPECT_EQ(meta->loggedSeconds(), c.expectedLogged) << c.name;
        EXPECT_EQ(meta->loggedSecondsSeen(), c.expectedSeen) << c.name;
    }
}
