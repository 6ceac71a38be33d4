/*
 * Checks dayState(), which turns a set of flags about the day into one state, by way of a table.
 * Most rows start from loaded but otherwise default inputs and switch a few flags on, and one
 * parameterized test compares the result for each row. Rows with one flag show that it is enough
 * by itself; rows with several pin which of them wins.
 */
#include "ui/now/NowDay.h"
#include <gtest/gtest.h>

namespace mirn {
namespace {

struct DayStateRow {
    // Becomes the test's name suffix in GoogleTest, so it must be unique in the table and made of
    // letters and digits.
    const char* name;
    DayStateInputs inputs;
    DayStateCase expected;
};

// Baseline for the rows: only hasLoaded is set, which alone gives noSchedule. A different result
// therefore comes from the flags a row adds.
DayStateInputs loaded()
{
    DayStateInputs in;
    in.hasLoaded = true;
    return in;
}

// Applies the change to a fresh baseline and returns it by value, so rows can't affect each other.
// The callable must take its argument by reference, as the auto& lambdas do; with plain auto the
// change would go to a copy and be lost.
template <class Change>
DayStateInputs with(Change change)
{
    DayStateInputs in = loaded();
    change(in);
    return in;
}

class DayStateTable : public ::testing::TestWithParam<DayStateRow> {};

TEST_P(DayStateTable, TheFirstTestThatHoldsWins)
{
    EXPECT_EQ(dayState(GetParam().inputs), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    NowScreen, DayStateTable,
    ::testing::Values(
        // One row per state.
        DayStateRow{"notLoaded", DayStateInputs{}, DayStateCase::none},
        DayStateRow{"loadedNothingPlanned", loaded(), DayStateCase::noSchedule},
        DayStateRow{"accessLost", with([](auto& in) { in.remindersAccessAsk = true; }), DayStateCase::remindersAccessAsk},
        DayStateRow{"practice", with([](auto& in) { in.activePractice = true; }), DayStateCase::activePractice},
        DayStateRow{"timer", with([](auto& in) { in.timerBlock = true; }), DayStateCase::active},
        DayStateRow{"coreWins", with([](auto& in) { in.coreWinsDone = true; }), DayStateCase::coreWinsDone},
        DayStateRow{"dayComplete", with([](auto& in) { in.dayComplete = true; }), DayStateCase::dayComplete},
        DayStateRow{"calledItADay", with([](auto& in) { in.calledItADay = true; }), DayStateCase::dayComplete},
        DayStateRow{"evening", with([](auto& in) { in.scholeEvening = true; }), DayStateCase::scholeEvening},
        DayStateRow{"break", with([](auto& in) { in.activeBreak = true; }), DayStateCase::restBreak},
        DayStateRow{"next", with([](auto& in) { in.nextBlock = true; }), DayStateCase::upNext},
        DayStateRow{"breathing", with([](auto& in) { in.breathingRoom = true; }), DayStateCase::breathingRoom},
        // Precedence where several hold at once.
        DayStateRow{"timerDuringBreak", with([](auto& in) { in.timerBlock = in.activeBreak = in.nextBlock = true; }),
                    DayStateCase::active},
        DayStateRow{"practiceOverTimer", with([](auto& in) { in.activePractice = in.timerBlock = true; }),
                    DayStateCase::activePractice},
        DayStateRow{"askOverEverything",
                    with([](auto& in) { in.remindersAccessAsk = in.activePractice = in.timerBlock = in.dayComplete = true; }),
                    DayStateCase::remindersAccessAsk},
        DayStateRow{"doneDayWithBlockStillOpen", with([](auto& in) { in.dayComplete = in.nextBlock = true; }),
                    DayStateCase::dayComplete},
        DayStateRow{"coreWinsGiveWayToCompleteDay", with([](auto& in) { in.coreWinsDone = in.dayComplete = true; }), DayStateCase::dayComplete},
        DayStateRow{"coreWinsGiveWayToCalledDay", with([](auto& in) { in.coreWinsDone = in.calledItADay = true; }),
                    DayStateCase::dayComplete},
        DayStateRow{"keptGoingAfterCoreWins", with([](auto& in) { in.coreWinsDone = in.suppressCoreWins = in.nextBlock = true; }),
                    DayStateCase::upNext},
        DayStateRow{"edgePassedOverBreakAndNext", with([](auto& in) { in.scholeEvening = in.activeBreak = in.nextBlock = true; }),
                    DayStateCase::scholeEvening},
        DayStateRow{"breakOverNext", with([](auto& in) { in.activeBreak = in.nextBlock = in.breathingRoom = true; }),
                    DayStateCase::restBreak},
        DayStateRow{"nextOverBreathingRoom", with([](auto& in) { in.nextBlock = in.breathingRoom = true; }),
                    DayStateCase::upNext},
        DayStateRow{"notLoadedYetButPlanned", [] {
                        // Built from the bare default because with() would set hasLoaded. The
                        // first row gives none for the same inputs without nextBlock, so this one
                        // shows that a planned block is enough for upNext even before loading.
                        DayStateInputs in;
                        in.nextBlock = true;
                        return in;
                    }(),
                    DayStateCase::upNext}),
    [](const ::testing::TestParamInfo<DayStateRow>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mirn
