#include "RitualSteps.h"
#include "model/TaskMeta.h"
#include "scheduling/BlockPredicates.h"
#include "state/MirnArch.h"
#include "support/MainWindowHarness.h"
#include "support/TestSupport.h"
#include "ui/evening/EveningRitual.h"
#include "ui/evening/EveningSelectionView.h"

#include <QAbstractButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <tuple>
#include <vector>

namespace mirn {
namespace {

using platform::Date;
using test::MainWindowHarness;

constexpr const char* kShownZone = "Europe/Berlin";

// One piece of open work as drawn or sealed: its task, its moment and its length.
struct ShownPiece {
    QString taskID;
    double start = 0;
    double seconds = 0;
    bool operator==(const ShownPiece&) const = default;
    bool operator<(const ShownPiece& other) const
    {
        return std::tie(start, taskID, seconds) < std::tie(other.start, other.taskID, other.seconds);
    }
    friend void PrintTo(const ShownPiece& piece, std::ostream* out)
    {
        *out << piece.taskID.left(8).toStdString() << '@' << std::fixed << piece.start << '+' << piece.seconds;
    }
};

std::vector<ShownPiece> piecesOf(const std::vector<ScheduledBlockRef>& blocks)
{
    std::vector<ShownPiece> pieces;
    for (const ScheduledBlockRef& block : blocks) {
        if (isPlainWorkBlock(*block) && !block->isCompleted)
            pieces.push_back({block->taskID(), block->scheduledTime().timeIntervalSince1970(), block->duration()});
    }
    std::sort(pieces.begin(), pieces.end());
    return pieces;
}

// Wednesday evening: a week of work of mixed lengths, some of it due on Thursday or Friday. The
// person reads tomorrow on the grid, opens the ritual over it and locks it in as it is: the ritual
// draws the grid's tomorrow, and tomorrow is sealed as drawn, every piece at its moment and length.
TEST(LockInSealsWhatIsShownScreenTest, LockInSealsTomorrowAsTheRitualDrewIt)
{
    MainWindowHarness::Setup setup;
    setup.zone = kShownZone;
    setup.now = test::dateIn(kShownZone, 2025, 3, 5, 20, 30);
    MainWindowHarness h(setup);
    const platform::StoreCalendar work = h.addList(QStringLiteral("Work"));
    const Date thursday = test::dateIn(kShownZone, 2025, 3, 6);
    const Date friday = test::dateIn(kShownZone, 2025, 3, 7);
    std::map<QString, double> minutes;
    minutes[h.addTask(work, QStringLiteral("file the expenses"), thursday)] = 25;
    minutes[h.addTask(work, QStringLiteral("grade the rubric"), thursday)] = 35;
    minutes[h.addTask(work, QStringLiteral("answer the landlord"), friday)] = 15;
    minutes[h.addTask(work, QStringLiteral("draft the proposal"), friday)] = 150;
    minutes[h.addTask(work, QStringLiteral("review the budget"))] = 60;
    minutes[h.addTask(work, QStringLiteral("call the plumber"))] = 10;
    minutes[h.addTask(work, QStringLiteral("read the contract"))] = 45;
    minutes[h.addTask(work, QStringLiteral("plan the offsite"))] = 90;
    test::estimateAndPlan(h, minutes, QString(), Date());
    const Date tomorrow = h.state->startOfTomorrow();
    const std::vector<ShownPiece> onTheGrid = piecesOf(h.state->blocks(tomorrow));
    ASSERT_GE(onTheGrid.size(), 2u);

    EveningSelectionView* view = test::openRitualFromSchedule(h);
    ASSERT_NE(view, nullptr);
    h.step(1.0);
    h.settleUntil([&] { return !view->ritual().isShaping(); });
    h.step(1.0);
    ASSERT_TRUE(test::goToTheEveningAndKeepItOpen(h));
    h.settleUntil([&] { return !view->ritual().isShaping(); });
    EXPECT_EQ(piecesOf(view->ritual().previewSchedule()), onTheGrid) << "the ritual draws the grid's tomorrow";

    ASSERT_TRUE(test::lockInTomorrow(h));
    const auto sealed = h.state->sealedSchedules.find(h.calendar().startOfDay(tomorrow));
    ASSERT_NE(sealed, h.state->sealedSchedules.end());
    EXPECT_EQ(piecesOf(sealed->second), onTheGrid);
    EXPECT_EQ(piecesOf(h.state->blocks(tomorrow)), onTheGrid) << "the grid's tomorrow after the lock-in";
}

}  // namespace
}  // namespace mirn
