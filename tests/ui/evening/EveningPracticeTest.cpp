/*
 * Checks the rules behind the evening ritual's practice lists and the geometry of its card. The
 * list tests compare ids in order, so they pin both which practices remain and where they stand.
 * The card tests pin sizes and outlines as plain numbers, without showing a window.
 */
#include "ui/evening/RitualPaper.h"
#include "ui/kit/DogEarShapes.h"
#include "ui/evening/EveningPractice.h"
#include "ui/evening/EveningSelectionView.h"

#include <gtest/gtest.h>

namespace mirn {
namespace {

// Without a title the id doubles as one; the last value, 0.4, is the same for each suggestion.
EveningSuggestion suggestion(const char* id, int minutes = 30, const char* title = nullptr)
{
    return {QString::fromLatin1(title ? title : id), QString::fromLatin1(id), minutes, 0.4};
}

std::vector<QString> ids(const std::vector<EveningPractice>& practices)
{
    std::vector<QString> result;
    for (const EveningPractice& practice : practices)
        result.push_back(practice.practiceID);
    return result;
}

TEST(EveningPracticeTest, PicksTakeTheFirstDistinctSuggestionsUpToTheLimit)
{
    // The two A entries differ in title and minutes, which shows below whose values survive.
    const std::vector<EveningSuggestion> repeated{suggestion("A", 20, "first"), suggestion("A", 45, "second"), suggestion("B"),
                                                  suggestion("C"), suggestion("D")};
    struct Case {
        int limit;
        std::vector<QString> expected;
    };
    // A limit of 9 exceeds the four distinct ids and returns just those; zero and a negative limit
    // both give an empty list.
    for (const Case& c : {Case{3, {"A", "B", "C"}}, Case{9, {"A", "B", "C", "D"}}, Case{0, {}}, Case{-1, {}}}) {
        SCOPED_TRACE(c.limit);
        EXPECT_EQ(ids(EveningPractice::picks(repeated, c.limit)), c.expected);
    }
    // The first occurrence's values are the ones taken.
    const EveningPractice first = EveningPractice::picks(repeated, 1).front();
    EXPECT_EQ(first, (EveningPractice{"A", "first", 20, 0.4}));
}

TEST(EveningPracticeTest, ThePoolListsEachPracticeOnceSuggestionsFirstAndLeavesOutTheClaimed)
{
    const std::vector<EveningPractice> suggested{{"A", "Reading", 20, 0.6}, {"B", "Walk", 25, 0.2}};
    const std::vector<EveningPractice> stored{{"C", "Violin", 30, 0.3}, {"A", "Reading", 30, 0.3}, {"B", "Walk", 30, 0.3}};
    // B is claimed and drops out although both lists hold it, the unknown id has no effect, and C
    // follows from the store.
    const std::vector<EveningPractice> pool = EveningPractice::pool(suggested, stored, {"B", "unknown"});
    EXPECT_EQ(ids(pool), (std::vector<QString>{"A", "C"}));
    EXPECT_EQ(pool.front().minutes, 20);  // the suggestion's entry beats the store's
    EXPECT_TRUE(EveningPractice::pool({}, {}, {"A"}).empty());
}

TEST(RitualCardTest, TheCardGrowsFromTheSlipToAWidthTheSpaceAllows)
{
    struct Case {
        bool open;
        QSizeF slip;
        double spaceWidth;
        double natural;
        QSizeF expected;
    };
    // Closed, the card takes the slip's size, with 112 by 50 standing in only when both sides are
    // zero: 0 by 40 is kept. Open, a space of 450 gives a width of 380 and a space of 3000 stops
    // at 560; the height is the slip's 54 when the natural height is 0, otherwise the natural 600.
    for (const Case& c : {Case{false, {0, 0}, 800, 0, {112, 50}}, Case{false, {0, 40}, 800, 0, {0, 40}},
                          Case{true, {120, 54}, 450, 0, {380, 54}}, Case{true, {120, 54}, 3000, 600, {560, 600}}}) {
        EXPECT_EQ(EveningSelectionView::cardSize(c.open, c.slip, {c.spaceWidth, 700}, c.natural), c.expected);
    }
}

TEST(RitualCardTest, TheRitualPaperIsTheWeeksDogEarSlipWithQuadraticUnclampedCorners)
{
    const QRectF rect(0, 0, 100, 50);
    for (const RitualPaper::Shape& shape : {RitualPaper::closedShape(), RitualPaper::openShape(), RitualPaper::between(0.4)}) {
        const QPainterPath paper = RitualPaper::outline(rect, shape);
        EXPECT_EQ(paper, DogEarSlipShape({shape.fold, shape.radius, shape.topRightRadius}).path(rect));
    }
    const QPainterPath folded = RitualPaper::outline(rect, RitualPaper::closedShape());
    EXPECT_FALSE(folded.contains(QPointF(99, 1)));  // the cut corner is outside the paper
    // Together the two points bracket a straight cut: measured along the edges they lie 1 + 1 = 2
    // and 15 + 5 = 20 from the corner.
    EXPECT_TRUE(folded.contains(QPointF(85, 5)));
    // A corner of radius 40 is a quadratic curve through (10, 10) from the corner, not an arc
    // through (11.7, 11.7); a corner wider than half the slip is left as given.
    RitualPaper::Shape round = RitualPaper::openShape();
    round.radius = 40;
    const QRectF square(0, 0, 200, 200);
    // At the bottom left, 10.9 falls between the two curves: inside the paper for the quadratic
    // one, outside it for an arc.
    EXPECT_TRUE(RitualPaper::outline(square, round).contains(QPointF(10.9, 200 - 10.9)));
    RitualPaper::Shape wide = RitualPaper::openShape();
    wide.radius = 30;
    // Half the height is 25, so a clamped radius would start the path at x = 25 instead of 30.
    EXPECT_EQ(RitualPaper::outline(rect, wide).elementAt(0).x, 30.0);
}

}  // namespace
}  // namespace mirn
