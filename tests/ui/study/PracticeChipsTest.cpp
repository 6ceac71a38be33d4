/*
 * Checks how chips wrap into lines, how a practice sitting keeps time and how a chip opens its
 * session panel. The flow layout is tested on bare sizes and widgets. The sitting tests share a
 * fixture whose clock moves only when a test advances it, so elapsed times are exact. A finished
 * sheet passes its session through the state to the store, and the tests read the practice back
 * from there. The panel tests count what stands in the harness's panel stack after each click.
 */
#include "practices/PracticeStoreFixture.h"
#include "ui/shell/ShellHarness.h"

#include "ui/kit/Motion.h"
#include "ui/kit/RollingText.h"
#include "ui/kit/Tokens.h"
#include "ui/study/ClearEveningPracticeSheet.h"
#include "ui/study/PracticeChipFlow.h"
#include "ui/study/PracticeChips.h"

#include "app/AppearanceMode.h"

#include <QCoreApplication>
#include <QDir>
#include <set>

#include <gtest/gtest.h>

namespace mirn {
namespace {

TEST(PracticeChipFlowTest, BreaksLinesWhereTheNextChipNoLongerFits)
{
    const std::vector<QSizeF> three(3, QSizeF(100, 30));
    EXPECT_EQ(PracticeChipFlow::lines(three, 208, 8).size(), 2u);  // 100 + 8 + 100 = 208 fits
    EXPECT_EQ(PracticeChipFlow::lines(three, 207, 8).size(), 3u);
    EXPECT_TRUE(PracticeChipFlow::lines({}, 100, 8).empty());
    // The first chip alone passes the limit of 200, and its line reports the true width of 300
    // rather than a clipped one. The 50 wide chip then starts the second line.
    const auto wide = PracticeChipFlow::lines({QSizeF(300, 30), QSizeF(50, 40)}, 200, 8);
    ASSERT_EQ(wide.size(), 2u);  // a chip wider than the space keeps its own line
    EXPECT_EQ(wide.front().width, 300);
    // Both fit in 500, so there is one line: 60 + 8 + 60 = 128 wide, and as high as its taller
    // chip.
    const auto mixed = PracticeChipFlow::lines({QSizeF(60, 30), QSizeF(60, 40)}, 500, 8);
    ASSERT_EQ(mixed.size(), 1u);
    EXPECT_EQ(mixed.front().height, 40);
    EXPECT_EQ(mixed.front().width, 128);
}

TEST(PracticeChipFlowTest, PlacesChipsCentredInTheirLineAndCentresLinesWhenAsked)
{
    QWidget host;
    auto* flow = new PracticeChipFlow(8, 8, Qt::AlignHCenter, &host);
    auto* low = new QWidget(&host);
    low->setFixedSize(70, 30);
    auto* tall = new QWidget(&host);
    tall->setFixedSize(72, 40);
    flow->addWidget(low);
    flow->addWidget(tall);
    // The line is 70 + 8 + 72 = 150 wide, so it starts at (300 - 150) / 2 = 75 and the second chip
    // at 75 + 70 + 8 = 153.
    flow->setGeometry(QRect(0, 0, 300, 100));
    EXPECT_EQ(low->geometry(), QRect(75, 5, 70, 30));  // line of 150 centred in 300; 5 below the line's top
    EXPECT_EQ(tall->geometry(), QRect(153, 0, 72, 40));
    // At 100 wide the two chips no longer share a line, so the height is both lines plus the gap
    // between them, 78.
    EXPECT_EQ(flow->heightForWidth(100), 30 + 8 + 40);
}

// How much closer the running clock's figures stand than the same figures set without tracking,
// per character.
double runningClockTracking(const ClearEveningPracticeSheet& sheet)
{
    const auto* clock = sheet.findChild<RollingText*>(QStringLiteral("practiceSessionClock"));
    // Zero is far enough from the 2 and 3 the tests expect that a missing or empty clock fails
    // them.
    if (!clock || clock->text().isEmpty())
        return 0;
    // The comparison text has the same figures, pixel size and equal-width digits, so tracking is
    // what is left to differ. For "1:00", 8 px less over 4 characters gives 2.
    RollingText plain(clock->text(), MirnPalette::ink, MirnFont::sans(clock->font().pixelSize(), QFont::Light));
    plain.setTabularDigits(true);
    return (plain.sizeHint().width() - clock->sizeHint().width()) / static_cast<double>(clock->text().size());
}

// The sheet as it stands, light and dark, when MIRN_SCREENSHOTS names a folder.
void sittingScreenshot(ClearEveningPracticeSheet& sheet, const QString& name)
{
    const QString folder = qEnvironmentVariable("MIRN_SCREENSHOTS");
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return;
    sheet.resize(480, 520);
    for (AppearanceMode mode : {AppearanceMode::light, AppearanceMode::dark}) {
        setApplicationAppearance(mode);
        QCoreApplication::processEvents();
        sheet.grab().save(QStringLiteral("%1/study-sitting-%2-%3.png").arg(folder, name, toRaw(mode)));
    }
    // The appearance belongs to the whole application, so it is put back for the tests that run
    // afterwards.
    setApplicationAppearance(AppearanceMode::system);
}

// A practice sitting timed on the test's own clock, recorded through the real central state.
class PracticeSessionSheetTest : public ::testing::Test {
protected:
    PracticeSessionSheetTest()
    {
        // The animation switch is global too: it goes off for each test and the destructor turns
        // it on again.
        MirnMotion::setAnimationsEnabled(false);
        store = practices.open();
        harness.state->setHabitStore(store.get());
        practice = test::makePractice(QStringLiteral("Violin"), harness.clock.now() - 86'400.0);
        store->save(practice);
    }
    ~PracticeSessionSheetTest() override { MirnMotion::setAnimationsEnabled(true); }

    // Reads the practice from the store on each call, because the fixture's own copy does not
    // learn of new sessions. The practice must have been saved first.
    std::size_t sessions() const { return store->habit(practice.id)->practiceLog.size(); }

    test::ShellHarness harness;
    test::PracticeStoreFixture practices;
    // The state is handed a bare pointer while ownership stays here. Declared after the fixture
    // that opened it, the store is destroyed before that fixture.
    std::unique_ptr<HabitStore> store;
    Habit practice;
};

TEST_F(PracticeSessionSheetTest, ASittingCountsFromThirtySeconds)
{
    for (const auto& [seconds, recorded] : {std::pair{29, false}, std::pair{31, true}}) {
        SCOPED_TRACE(seconds);
        // Counted anew in each round, since both rounds log to the same practice.
        const std::size_t before = sessions();
        ClearEveningPracticeSheet sheet(*harness.state, harness.clock, practice);
        EXPECT_EQ(sheet.state().kind, PracticeSessionState::Kind::idle);
        sheet.start();
        harness.clock.advance(seconds);
        EXPECT_EQ(sheet.elapsedText(), QStringLiteral("0:%1").arg(seconds));
        sheet.finish();
        sheet.finish();  // a second stop records nothing more
        EXPECT_EQ(sheet.state(), (PracticeSessionState{PracticeSessionState::Kind::done, double(seconds)}));
        EXPECT_EQ(sessions(), before + (recorded ? 1 : 0));
    }
    ClearEveningPracticeSheet idle(*harness.state, harness.clock, practice);
    const std::size_t before = sessions();
    // Closing a sheet that was never started has no sitting to record.
    idle.closeNow();
    EXPECT_EQ(sessions(), before);
}

TEST_F(PracticeSessionSheetTest, ATimeGoalShowsItsTargetAndTurnsWhenItIsMet)
{
    // Only the local copy gets this goal; the sheet takes the practice as an argument, not from
    // the store. Nothing is logged yet, so all 120 seconds remain.
    practice.goal = HabitGoal::duration(120, HabitPeriod::weekly);  // two minutes left this week
    ClearEveningPracticeSheet sheet(*harness.state, harness.clock, practice);
    EXPECT_TRUE(sheet.targetApplies());
    EXPECT_EQ(sheet.targetText(), QStringLiteral("2 min"));
    sheet.start();
    harness.clock.advance(60);
    EXPECT_DOUBLE_EQ(sheet.progress(), 0.5);
    EXPECT_EQ(sheet.state().kind, PracticeSessionState::Kind::running);
    // In the ring the clock's figures are drawn 2 px closer; alone, bigger, 3 px (below).
    EXPECT_NEAR(runningClockTracking(sheet), 2.0, 0.5) << sheet.elapsedText().toStdString();
    sittingScreenshot(sheet, QStringLiteral("ring"));
    // 60 + 60 reaches the target of 120. Time runs on past it, so 15 more seconds read 2:15.
    harness.clock.advance(60);
    EXPECT_EQ(sheet.state().kind, PracticeSessionState::Kind::targetReached);
    harness.clock.advance(15);
    EXPECT_EQ(sheet.elapsedText(), QStringLiteral("2:15"));
    // The clock's digits are of one width: as it counts on it keeps its width.
    const QWidget* clock = sheet.findChild<QWidget*>(QStringLiteral("practiceSessionTargetClock"));
    ASSERT_NE(clock, nullptr);
    // Ten seconds take the last digit through all ten values, 2:16 to 2:25. A set keeps each width
    // once, so one entry means the width held.
    std::set<int> widths;
    for (int second = 0; second < 10; ++second) {
        harness.clock.advance(1);
        widths.insert(clock->sizeHint().width());
    }
    EXPECT_EQ(widths.size(), 1u) << sheet.elapsedText().toStdString();

    Habit frequency = practice;
    frequency.goal = HabitGoal::frequency(3, HabitPeriod::weekly);
    ClearEveningPracticeSheet counted(*harness.state, harness.clock, frequency);
    EXPECT_FALSE(counted.targetApplies());
    counted.start();
    // Minutes run past 60 without an hours place, and with no target the state stays at running.
    harness.clock.advance(75 * 60);
    EXPECT_EQ(counted.elapsedText(), QStringLiteral("75:00"));
    EXPECT_EQ(counted.state().kind, PracticeSessionState::Kind::running);
    EXPECT_NEAR(runningClockTracking(counted), 3.0, 0.5);
    sittingScreenshot(counted, QStringLiteral("clock"));
}

TEST_F(PracticeSessionSheetTest, AChipOpensOneSessionPanelAtATime)
{
    PracticeChip chip(*harness.state, harness.panels, harness.clock, practice, false);
    chip.click();
    ASSERT_EQ(harness.panels.stack().size(), 1u);
    EXPECT_EQ(harness.panels.stack().front().placement, MirnPanelPlacement::anchored(chip.anchorName()));
    chip.click();
    EXPECT_EQ(harness.panels.stack().size(), 1u);
    // Dismissing the panel from outside must also clear the chip's panel id, or the next click
    // would not open a new one.
    harness.panels.dismissAll();
    EXPECT_FALSE(chip.sessionPanelID().has_value());
    chip.click();
    EXPECT_EQ(harness.panels.stack().size(), 1u);

    PracticeChip preview(*harness.state, harness.panels, harness.clock, practice, true);
    // The stack is emptied first, so that a panel left by the other chip cannot be taken for one
    // from the preview.
    harness.panels.dismissAll();
    preview.click();
    EXPECT_TRUE(harness.panels.stack().empty());

    int started = 0;
    // The outer spaces are trimmed before the cut. What remains is 31 characters and the ellipsis,
    // 32 in all.
    BacklogChip backlog(QStringLiteral("  A task title that is much longer than thirty-two characters  "), false, [&] { ++started; });
    EXPECT_EQ(backlog.text(), QStringLiteral("A task title that is much longe\u2026"));
    backlog.click();
    EXPECT_EQ(started, 1);
}

}  // namespace
}  // namespace mirn
