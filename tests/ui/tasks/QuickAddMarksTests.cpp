/*
 * Checks the timing of the underline marks and of the sentence that explains a reading, without a
 * widget or a clock. refresh takes the result of a new reading, carry adapts the marks to a text
 * edit, and settle removes what has finished leaving. Each gets the present time as an argument,
 * and the appearance functions work out width and opacity from the stored start times. refresh
 * also returns the moment at which settle should be called.
 */
#include "ui/tasks/TasksQuickAddLineMarks.h"

#include <gtest/gtest.h>

using namespace mirn;
using Kind = QuickAddRecognition::Kind;
using Span = QuickAddRecognition::Span;
using Marks = TasksQuickAddLineMarks;

namespace {

const platform::Date t0(1000.0);

// Each span is a location, a length and a kind. They stand in text order, which is also the order
// in which the marks land.
std::vector<Span> threeSpans()
{
    return {{0, 5, Kind::date}, {10, 3, Kind::time}, {20, 2, Kind::duration}};
}

}  // namespace

TEST(QuickAddMarksTest, NewMarksLandLeftToRightAndTheSentenceFollowsTheLastOne)
{
    Marks marks;
    const std::optional<platform::Date> settle = marks.refresh(threeSpans(), QStringLiteral("Tomorrow."), t0);
    ASSERT_EQ(marks.marks().size(), 3U);
    for (int n = 0; n < 3; ++n) {
        const auto& mark = marks.marks()[n];
        EXPECT_EQ(mark.order, n);
        // The n-th mark starts 0.06 s × n after the refresh and is complete 0.22 s later.
        EXPECT_NEAR(Marks::markAppearance(mark, t0 + 0.06 * n, false).widthFraction, 0.0, 1e-6);
        // Halfway through its 0.22 s a mark is already past half its width, so the growth is fast
        // first and slow at the end.
        EXPECT_GT(Marks::markAppearance(mark, t0 + 0.06 * n + 0.11, false).widthFraction, 0.5);
        EXPECT_NEAR(Marks::markAppearance(mark, t0 + 0.06 * n + 0.22, false).widthFraction, 1.0, 1e-6);
    }
    ASSERT_TRUE(marks.reading());
    // The last of three marks starts at 0.12 s and is complete at 0.34 s. The sentence starts 0.12
    // s after that, at 0.46 s.
    EXPECT_NEAR(marks.reading()->revealStart - t0, 0.46, 1e-6);
    ASSERT_TRUE(settle);
    // The sentence takes 0.2 s to appear, and 0.02 s more puts the settle safely behind its end,
    // at 0.68 s.
    EXPECT_NEAR(*settle - t0, 0.46 + 0.2 + 0.02, 1e-6);

    // The same spans again: nothing lands anew.
    marks.refresh(threeSpans(), QStringLiteral("Tomorrow."), t0 + 1.0);
    ASSERT_EQ(marks.marks().size(), 3U);
    for (const auto& mark : marks.marks())
        EXPECT_EQ(mark.landedAt, t0);
    EXPECT_NEAR(marks.reading()->revealStart - t0, 0.46, 1e-6);

    // A dimmed sentence that a reading confirms only loses its dimming.
    marks.carry(QString(20, QLatin1Char('a')) + QStringLiteral("45"), QString(20, QLatin1Char('a')) + QStringLiteral("4"), t0 + 2.0);
    // The edit removes the character at 21, inside the duration mark that covers 20 and 21, and
    // that dims the sentence.
    EXPECT_TRUE(marks.reading()->dimmed);
    marks.refresh(threeSpans(), QStringLiteral("Tomorrow."), t0 + 2.5);
    EXPECT_FALSE(marks.reading()->dimmed);
    EXPECT_NEAR(marks.reading()->revealStart - t0, 0.46, 1e-6);
}

TEST(QuickAddMarksTest, WithoutNewMarksTheSentenceStartsAtOnce)
{
    Marks marks;
    marks.refresh({}, QStringLiteral("For about 45 minutes."), t0);
    ASSERT_TRUE(marks.reading());
    EXPECT_EQ(marks.reading()->revealStart, t0);
}

TEST(QuickAddMarksTest, AnEditInsideAMarkRetractsItAndDimsTheSentenceWhileLaterMarksMove)
{
    Marks marks;
    const QString before = QStringLiteral("pay rent friday 9am");
    // "friday" covers 9 to 14 and "9am" starts at 16. Losing one letter of "friday" moves the time
    // mark to 15.
    marks.refresh({{9, 6, Kind::date}, {16, 3, Kind::time}}, QStringLiteral("Friday at 9 AM."), t0);
    // "friday" loses a letter: its mark retracts, the time mark moves back by one.
    const QString after = QStringLiteral("pay rent frday 9am");
    // The return value tells whether the edit touched a mark. It is false further down, where only
    // a space is added before the mark.
    EXPECT_TRUE(marks.carry(before, after, t0 + 1.0));
    ASSERT_EQ(marks.marks().size(), 2U);
    EXPECT_EQ(marks.marks()[0].retractStart, t0 + 1.0);
    EXPECT_EQ(marks.marks()[1].span, (Span{15, 3, Kind::time}));
    EXPECT_FALSE(marks.marks()[1].retractStart);
    EXPECT_TRUE(marks.reading()->dimmed);
    // A retraction takes 0.12 s, so one begun at 1.0 has no width left at 1.12.
    EXPECT_DOUBLE_EQ(Marks::markAppearance(marks.marks()[0], t0 + 1.12, false).widthFraction, 0.0);

    // Hit again while retracting, the mark goes at once.
    marks.carry(after, QStringLiteral("pay rent fday 9am"), t0 + 1.05);
    EXPECT_EQ(marks.marks().size(), 1U);

    // An edit that touches no mark moves the marks and leaves the sentence as it was.
    Marks calm;
    calm.refresh({{9, 6, Kind::date}}, QStringLiteral("Friday."), t0);
    EXPECT_FALSE(calm.carry(QStringLiteral("pay rent friday"), QStringLiteral("pay  rent friday"), t0 + 1.0));
    EXPECT_EQ(calm.marks()[0].span, (Span{10, 6, Kind::date}));
    EXPECT_FALSE(calm.reading()->dimmed);
}

TEST(QuickAddMarksTest, ASentenceThatGoesFadesOutAndTheSettleRemovesWhatHasEnded)
{
    Marks marks;
    marks.refresh({{0, 5, Kind::date}}, QStringLiteral("Tomorrow."), t0);
    // Called after the landing is over. The standing mark and its sentence must survive it.
    marks.settle(t0 + 1.0);
    const std::optional<platform::Date> settle = marks.refresh({}, std::nullopt, t0 + 2.0);
    EXPECT_FALSE(marks.reading());
    ASSERT_TRUE(marks.leavingReading());
    // 0.125 is 0.5 cubed, so the fade loses most of its opacity early on.
    EXPECT_NEAR(Marks::leaveOpacity(*marks.leavingReading(), t0 + 2.1), 0.125, 1e-6);
    // A settle before the horizon does nothing; the one after it clears the ended parts.
    marks.settle(t0 + 2.1);
    EXPECT_TRUE(marks.leavingReading());
    ASSERT_TRUE(settle);
    // The time that refresh returned must be late enough for this one call to clear both the
    // sentence and the mark.
    marks.settle(*settle);
    EXPECT_FALSE(marks.leavingReading());
    EXPECT_TRUE(marks.marks().empty());
    EXPECT_FALSE(marks.isAnimating(*settle));
}

TEST(QuickAddMarksTest, ReduceMotionFadesMarksAtFullWidth)
{
    // The two marks differ only in the last field, the start of the retraction, which is empty
    // while a mark stands.
    const Marks::RecognitionMark standing{{0, 3, Kind::time}, t0, 0, std::nullopt};
    const Marks::RecognitionMark retracting{{0, 3, Kind::time}, t0, 0, t0 + 1.0};
    struct Case {
        Marks::RecognitionMark mark;
        double at;
        bool reduce;
        double width;
        double opacity;
    };
    // Without reduce motion both width and opacity change. With it the width stays at 1 and the
    // opacity alone carries the change: 0.06 s into the 0.12 s retraction it is down to 0.125.
    const Case cases[] = {
        {standing, 0.0, false, 0.0, 0.0},  {standing, 0.22, false, 1.0, 1.0},  {standing, 0.0, true, 1.0, 0.0},
        {standing, 0.22, true, 1.0, 1.0},  {retracting, 1.0, false, 1.0, 1.0}, {retracting, 1.12, false, 0.0, 0.0},
        {retracting, 1.06, true, 1.0, 0.125},
    };
    for (const Case& c : cases) {
        const Marks::Appearance look = Marks::markAppearance(c.mark, t0 + c.at, c.reduce);
        EXPECT_NEAR(look.widthFraction, c.width, 1e-6) << c.at << " " << c.reduce;
        EXPECT_NEAR(look.opacity, c.opacity, 1e-6) << c.at << " " << c.reduce;
    }
}
