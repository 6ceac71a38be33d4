// The Now screen's plain values over small plans: the up-next queue, the run ribbon's measures and
// colours, the sitting chain's marks, the deadline-risk triage and the optical centring.
#include "model/ScheduledBlock.h"
#include "ui/kit/Motion.h"
#include "ui/now/OffTheClockCentre.h"
#include "ui/now/OpticallyCentredGroup.h"
#include "ui/now/RiskTriage.h"
#include "ui/now/RunRibbon.h"
#include "ui/now/SittingChainDots.h"
#include "ui/now/UpNextQueue.h"

#include <QFontMetricsF>
#include <gtest/gtest.h>
#include <map>

namespace mirn {
namespace {

// A day of blocks named by letter; blocks given one run letter share a run and sit back to back.
struct QueueBlock {
    // The letter is the block's key in byName and in the expected strings, so it must be unique
    // within a day.
    char name;
    const char* task;
    // Blocks with the same letter share a run; 0 means the block belongs to none.
    char run = 0;
    bool completed = false;
};

// Builds the day in the order given, each block 30 minutes long and starting where the last one
// ended. byName is filled on the way, so a test can go from a letter to its block and, through
// queueNames, back again.
std::vector<ScheduledBlockRef> queueDay(const std::vector<QueueBlock>& spec, std::map<char, ScheduledBlockRef>& byName)
{
    std::map<char, QUuid> runs;
    std::vector<ScheduledBlockRef> blocks;
    // A fixed start keeps the day independent of the clock.
    platform::Date start = platform::Date(800000000.0);
    for (const QueueBlock& item : spec) {
        ScheduledBlockRef block = ScheduledBlock::make(QString::fromLatin1(item.task), start, SchedulingState::suggested, 1800, 0.0);
        if (item.run) {
            if (!runs.contains(item.run))
                runs[item.run] = QUuid::createUuid();
            // The id is made when a run letter first appears and reused afterwards; a fresh one
            // for each block would leave no two blocks in the same run.
            block->runID = runs[item.run];
        }
        block->isCompleted = item.completed;
        byName[item.name] = block;
        blocks.push_back(block);
        start = start + 1800;
    }
    return blocks;
}

// Spells a result as letters, in the result's order, so a case can state its expectation as "ad".
// The lookup compares the block references and not the tasks, because two blocks of a day may
// share a task.
std::string queueNames(const std::vector<ScheduledBlockRef>& result, const std::map<char, ScheduledBlockRef>& byName)
{
    std::string names;
    for (const ScheduledBlockRef& block : result) {
        for (const auto& [name, candidate] : byName) {
            if (candidate == block)
                names += name;
        }
    }
    return names;
}

struct QueueCase {
    const char* what;
    std::vector<QueueBlock> day;
    char hero;  // 0: none; '?': an id no block has
    const char* expected;
};

// Two filters work together: a run is shown by its first open member, and a task by its first open
// block. With a and b in run R, c on a's task and d on its own, a stands for R and drops b, a's
// task drops c, and d stays: "ad".
TEST(NowUpNextQueue, LeavesOutTheHerosRunAndShowsEachRunAndTaskOnce)
{
    const QueueCase cases[] = {
        {"empty", {}, 0, ""},
        {"empty with a hero", {}, '?', ""},
        {"no hero, no runs: open blocks, one per task", {{'a', "t1"}, {'b', "t2"}, {'c', "t1"}, {'d', "t3", 0, true}}, 0, "ab"},
        {"an unknown hero removes nothing more", {{'a', "t1", 'R'}, {'b', "t2", 'R'}, {'c', "t1"}}, '?', "a"},
        {"the hero's run goes, also members before the hero",
         {{'a', "t1", 'R'}, {'b', "t2", 'R'}, {'c', "t3", 'R'}, {'d', "t4"}}, 'b', "d"},
        {"three back to back of one run give the first", {{'x', "t0"}, {'a', "t1", 'R'}, {'b', "t2", 'R'}, {'c', "t3", 'R'}}, 'x', "a"},
        {"a run's first block stands for its task too", {{'a', "t1", 'R'}, {'b', "t2", 'R'}, {'c', "t1"}, {'d', "t5"}}, 0, "ad"},
        {"a completed first member hands the run on", {{'a', "t1", 'R', true}, {'b', "t2", 'R'}, {'c', "t3", 'R'}, {'d', "t4"}}, 0,
         "bd"},
        {"practice and gap blocks are ordinary entries", {{'p', "practice"}, {'a', "t1"}, {'g', "t9"}}, 'a', "pg"},
    };
    for (const QueueCase& c : cases) {
        std::map<char, ScheduledBlockRef> byName;
        const std::vector<ScheduledBlockRef> day = queueDay(c.day, byName);
        std::optional<QUuid> hero;
        if (c.hero == '?')
            hero = QUuid::createUuid();
        else if (c.hero)
            hero = byName.at(c.hero)->id();
        // The hero is passed by block id. The unknown id is a fresh one that no block has, so it
        // can match neither a block nor a run.
        EXPECT_EQ(queueNames(upNextBlocks(day, hero), byName), c.expected) << c.what;
    }
}

// Widths are points per minute times the minutes, here 3.5: 45 minutes give 157.5 and 30 give 105.
// Two minutes would give 7 and are raised to the floor of 10, so that a short piece can still be
// seen.
TEST(NowRunRibbon, MeasuresPiecesWithAFloorAndCentresNamesUnderTheirPiece)
{
    const RunRibbon::Piece a{QUuid::createUuid(), 45 * 60, 0.2, QStringLiteral("Outline")};
    const RunRibbon::Piece b{QUuid::createUuid(), 30 * 60, 0.9, QStringLiteral("A name far longer than the whole ribbon is")};
    const RunRibbon::Piece tiny{QUuid::createUuid(), 2 * 60, 0.5, QStringLiteral("x")};
    EXPECT_DOUBLE_EQ(RunRibbon::pieceWidth(a, 3.5), 157.5);
    EXPECT_DOUBLE_EQ(RunRibbon::pieceWidth(b, 3.5), 105.0);
    EXPECT_DOUBLE_EQ(RunRibbon::pieceWidth(tiny, 3.5), 10.0);
    // The two pieces plus one gap of 3 between them: 157.5 + 3 + 105 = 265.5. An empty ribbon has
    // no gap to count and measures 0.
    EXPECT_DOUBLE_EQ(RunRibbon::ribbonWidth({a, b}, 3.5), 265.5);
    EXPECT_DOUBLE_EQ(RunRibbon::ribbonWidth({}, 3.5), 0.0);
    EXPECT_EQ(RunRibbon::accessibilityText(2), QStringLiteral("The rest of this sitting, piece by piece."));
    EXPECT_EQ(RunRibbon::accessibilityText(1), QStringLiteral("The rest of this sitting."));

    const QFontMetricsF metrics(RunRibbon::nameFont());
    // The second piece begins at 160.5 and its middle lies 52.5 further on, at 213; half the
    // name's width is taken off to centre it there. The text width depends on the font, so it is
    // measured and not written as a number.
    EXPECT_NEAR(RunRibbon::nameOffset({a, b}, b.id, 3.5), 157.5 + 3 + 52.5 - metrics.horizontalAdvance(b.title) / 2, 1e-9);
    // An id that is not in the ribbon gives offset 0.
    EXPECT_DOUBLE_EQ(RunRibbon::nameOffset({a, b}, QUuid::createUuid(), 3.5), 0.0);
    // Unclamped: a long name under the first piece starts left of the ribbon.
    EXPECT_LT(RunRibbon::nameOffset({b, a}, b.id, 3.5), 0.0);
}

// The load is held to a range before the colours are mixed: -1 looks like 0, and the far colour is
// reached at 0.7 already, so 1 looks the same.
TEST(NowRunRibbon, TintsLaterPiecesFromSageToSlateByLoad)
{
    struct Tint {
        double load;
        const char* light;
        const char* dark;
    };
    const Tint tints[] = {{-1.0, "#879a80", "#93a88e"}, {0.0, "#879a80", "#93a88e"}, {0.7, "#5f7e99", "#7fa0bc"},
                          {1.0, "#5f7e99", "#7fa0bc"}};
    for (const Tint& t : tints) {
        EXPECT_EQ(RunRibbon::loadColor(t.load, false)->name(), QLatin1String(t.light)) << t.load;
        EXPECT_EQ(RunRibbon::loadColor(t.load, true)->name(), QLatin1String(t.dark)) << t.load;
    }
    // 0.35 is half of 0.7, so each channel is the mean of its two ends. Red is (135 + 95) / 2 =
    // 115, and blue (128 + 153) / 2 = 140.5; the tolerance is finer than half an 8-bit step, so
    // the half must survive the mix.
    const QColor middle = *RunRibbon::loadColor(0.35, false);
    EXPECT_NEAR(middle.redF(), (0x87 + 0x5F) / 2.0 / 255.0, 1e-4);
    EXPECT_NEAR(middle.blueF(), (0x80 + 0x99) / 2.0 / 255.0, 1e-4);

    // Surrounding white space is trimmed before the colour is read, and QColor gives its name back
    // in lower case.
    EXPECT_EQ(RunRibbon::components(QStringLiteral("  #C4A24A\n"))->name(), QStringLiteral("#c4a24a"));
    for (const char* bad : {"#C4A2", "C4A24AFF", "#GGGGGG", ""})
        EXPECT_FALSE(RunRibbon::components(QString::fromLatin1(bad))) << bad;
    // If either end cannot be read there is no colour at all, not a fallback to the other end.
    EXPECT_FALSE(RunRibbon::blendHex(QStringLiteral("#000000"), QStringLiteral("nope"), 0.5));
    // The fraction is clamped: 4.0 counts as 1 and gives the second colour.
    EXPECT_EQ(RunRibbon::blendHex(QStringLiteral("#000000"), QStringLiteral("#FFFFFF"), 4.0)->name(), QStringLiteral("#ffffff"));
}

TEST(NowRunRibbon, HoverFollowsThePointerAndOnlyTheLeavingPieceClearsIt)
{
    const RunRibbon::Piece a{QUuid::createUuid(), 45 * 60, 0.2, QStringLiteral("Outline")};
    const RunRibbon::Piece b{QUuid::createUuid(), 30 * 60, 0.9, QStringLiteral("Draft")};
    // With animations off, the piece heights reach their end values at once and can be read right
    // after each call. The switch is global and is put back at the end, so keep to EXPECT in
    // between: a failing ASSERT would return early and leave it off for later tests.
    MirnMotion::setAnimationsEnabled(false);
    RunRibbon ribbon({a, b}, std::nullopt, false, 3.5);
    ribbon.resize(ribbon.sizeHint());
    const int rowHeight = ribbon.sizeHint().height();
    // 10 for a hovered piece, 3 for the gap and 15 for the name row make 28. Since the room is
    // kept from the start, hovering does not move what lies below.
    EXPECT_EQ(rowHeight, 10 + 3 + 15) << "the name row keeps its height, hovered or not";
    ribbon.enterPiece(b.id);
    EXPECT_EQ(ribbon.hovered(), b.id);
    EXPECT_DOUBLE_EQ(ribbon.pieceHeight(1), 10.0);
    EXPECT_DOUBLE_EQ(ribbon.pieceHeight(0), 6.0);
    // Onto the neighbour: its enter may come before the old piece's exit.
    ribbon.enterPiece(a.id);
    // By now a is the hovered piece, so b's late exit must be ignored; clearing on it would lose
    // the hover while the pointer is still on a.
    ribbon.leavePiece(b.id);
    EXPECT_EQ(ribbon.hovered(), a.id);
    ribbon.leavePiece(a.id);
    EXPECT_FALSE(ribbon.hovered());
    EXPECT_EQ(ribbon.sizeHint().height(), rowHeight);
    MirnMotion::setAnimationsEnabled(true);
}

// The index counts from zero and the text from one, so index 1 reads "2 of 5". With no index, or
// one outside 0 to 4, no dot is marked and the text gives the number of parts instead.
TEST(NowSittingChainDots, MarksOnlyAPositionInsideTheChainAndSaysWhereYouAre)
{
    const std::vector<BreakChain::Element> chain{{QUuid::createUuid(), BreakChain::Kind::sitting},
                                                 {QUuid::createUuid(), BreakChain::Kind::rest},
                                                 {QUuid::createUuid(), BreakChain::Kind::sitting},
                                                 {QUuid::createUuid(), BreakChain::Kind::rest},
                                                 {QUuid::createUuid(), BreakChain::Kind::sitting}};
    const QString parts = QStringLiteral("This task's day comes in 5 parts, work and rest together.");
    struct Mark {
        std::optional<int> index;
        QString help;
        int marked;  // -1: none
    };
    const Mark marks[] = {{1, QStringLiteral("Where you are in this task's day: 2 of 5."), 1},
                          {std::nullopt, parts, -1},
                          {5, parts, -1},
                          {-1, parts, -1}};
    for (const Mark& m : marks) {
        SittingChainDots dots(chain, m.index);
        EXPECT_EQ(dots.toolTip(), m.help);
        EXPECT_EQ(dots.accessibleName(), m.help);
        // The height is that of the marked dot even when none is marked, so the row keeps its size
        // as the mark comes and goes.
        EXPECT_EQ(dots.sizeHint().height(), 6) << "always the marked size high";
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(dots.isMarked(i), i == m.marked);
            EXPECT_DOUBLE_EQ(dots.diameter(i), i == m.marked ? 6.0 : 4.0);
        }
        // The dots take no mouse events themselves; these go to whatever lies beneath.
        EXPECT_TRUE(dots.testAttribute(Qt::WA_TransparentForMouseEvents));
    }
}

// Makes an open work block of the given minutes. The callback may then turn it into another kind
// of block; it is tested first because calling an empty std::function throws.
ScheduledBlockRef triageBlock(double minutes, const std::function<void(ScheduledBlock&)>& shape = {})
{
    ScheduledBlockRef block = ScheduledBlock::make(QStringLiteral("w"), platform::Date(800000000.0), SchedulingState::suggested,
                                                   minutes * 60, 0.0);
    if (shape)
        shape(*block);
    return block;
}

// The remedy weighs capacity less planned work against the task's estimate. If the task fits, the
// answer is plain; if not, a choice is offered, but only when some block of the day can give way.
TEST(NowRiskTriage, WeighsSpareCapacityAgainstTheEstimateAndOffersWhatCanGiveWay)
{
    const LetterFacts::DeadlineRisk risk{QStringLiteral("unknown-task"), QStringLiteral("essay"), platform::Date(800100000.0)};
    // Only open work counts: breaks, breathing room, events, practice, recovery, intent and completed blocks do not.
    std::vector<ScheduledBlockRef> day{
        triageBlock(120), triageBlock(45),
        triageBlock(60, [](ScheduledBlock& b) { b.isBreak = true; }),
        triageBlock(60, [](ScheduledBlock& b) { b.isBreathingRoom = true; }),
        triageBlock(60, [](ScheduledBlock& b) { b.isCalendarEvent = true; }),
        triageBlock(60, [](ScheduledBlock& b) { b.isActiveRecovery = true; }),
        triageBlock(60, [](ScheduledBlock& b) { b.isCompleted = true; }),
        triageBlock(60, [](ScheduledBlock& b) { b.intentBlockID = QStringLiteral("intent"); b.taskTitle = QStringLiteral("reading"); }),
    };
    // Just the first two blocks count: 120 + 45 = 165 minutes.
    EXPECT_DOUBLE_EQ(RiskTriage::plannedWork(day), 165 * 60.0);
    EXPECT_DOUBLE_EQ(RiskTriage::estimate(risk.taskID, {}), 1800.0) << "a task not in the list is estimated at 30 minutes";

    // 3 h of capacity, 2 h 45 of work: 15 minutes left, the 30-minute task does not fit.
    const std::optional<RiskRemedy> choice = RiskTriage::remedy(risk, 3 * 3600, day, {});
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->kind, RiskRemedy::Case::choice);
    ASSERT_EQ(choice->proposals.size(), 2u);
    EXPECT_EQ(choice->proposals[0].label, QStringLiteral("Start it tonight"));
    // The words come from the title of the intent block, the last in the day.
    EXPECT_EQ(choice->proposals[1].label, QStringLiteral("Move the reading to tomorrow"));

    // Drops the last block, the intent block, which is the only one that could give way. It was
    // not counted as work, so the planned 165 minutes stay the same.
    std::vector<ScheduledBlockRef> noGivers(day.begin(), day.end() - 1);
    EXPECT_FALSE(RiskTriage::remedy(risk, 3 * 3600, noGivers, {})) << "nothing can give way: no card";

    // The extra 900 s bring the spare time to 11700 - 9900 = 1800 s, exactly the estimate, so an
    // exact fit counts as fitting. No giver is needed here.
    const std::optional<RiskRemedy> fits = RiskTriage::remedy(risk, 3 * 3600 + 900, noGivers, {});
    ASSERT_TRUE(fits);
    EXPECT_EQ(fits->kind, RiskRemedy::Case::noBrainer);

    // A practice block with neither title nor reminder is "it".
    noGivers.push_back(triageBlock(20, [](ScheduledBlock& b) { b.isHabitBlock = true; }));
    EXPECT_EQ(RiskTriage::intentSubjects(noGivers, {}).front().second, QStringLiteral("it"));
}

// The free height is measured as if the area began one inset higher. In the first case that is 800
// + 38 - 200 = 638; 48 % of it is 306.24, and taking the inset off again gives 268.24. The last
// case comes to 100 + 120 - 200 = 20 and is held at the top edge, 100.
TEST(NowOpticallyCentredGroup, PlacesContentAt48PercentOfTheExtendedFreeHeightNeverAboveTheTop)
{
    struct Place {
        QRectF bounds;
        double inset;
        double content;
        double top;
    };
    const Place places[] = {
        {{0, 0, 400, 800}, 38, 200, 268.24},   // the worked example
        {{0, 0, 400, 800}, 0, 200, 288.0},     // inset 0: 48 % of the free space
        {{0, 0, 400, 300}, 38, 500, 0.0},      // taller than the area: from the top edge
        {{0, 100, 400, 60}, 200, 10, 100.0},   // a large inset never lifts it above the top
    };
    for (const Place& p : places)
        EXPECT_NEAR(OpticallyCentredGroup::placementY(p.bounds, p.inset, p.content), p.top, 1e-9) << p.bounds.height();

    // Without a proposed size the width falls back to 10 and the height to the content's. Where
    // both are proposed they are taken as they stand, even over a smaller content.
    EXPECT_EQ(OpticallyCentredGroup::sizeThatFits(std::nullopt, std::nullopt, 50.0), QSizeF(10, 50));
    EXPECT_EQ(OpticallyCentredGroup::sizeThatFits(300.0, 200.0, std::nullopt), QSizeF(300, 200));
    EXPECT_EQ(OpticallyCentredGroup::sizeThatFits(300.0, 200.0, 20.0), QSizeF(300, 200));

    QWidget host;
    auto* group = new OpticallyCentredGroup(38, &host);
    auto* content = new QWidget;
    content->setFixedHeight(200);
    group->addWidget(content);
    host.resize(400, 800);
    // The host is not shown, so the group is given its geometry by hand. This is the first case
    // again in a real layout, with 268.24 rounded to the whole pixel 268.
    group->setGeometry(QRect(0, 0, 400, 800));
    EXPECT_EQ(content->geometry(), QRect(0, 268, 400, 200));
}

// The reported widths reduce to the largest, in whatever order they come, and to 0 when there are
// none. The offer then starts half that width left of the centre line: 400 - 300 / 2 = 250.
TEST(NowOffTheClockCentre, TheWidestEntryWinsAndItsMiddleSitsOnTheCentreLine)
{
    EXPECT_DOUBLE_EQ(OffTheClockCentreRow::reduceEntryWidths({}), 0.0);
    EXPECT_DOUBLE_EQ(OffTheClockCentreRow::reduceEntryWidths({180, 240}), 240.0);
    EXPECT_DOUBLE_EQ(OffTheClockCentreRow::reduceEntryWidths({240, 180}), 240.0);
    EXPECT_DOUBLE_EQ(OffTheClockCentreRow::offerLeft(400, 300), 250.0) << "the guide is 150 from the offer's leading edge";
    EXPECT_DOUBLE_EQ(OffTheClockCentreRow::offerLeft(400, 0), 400.0) << "before any report the offer starts on the centre";
}

}  // namespace
}  // namespace mirn
