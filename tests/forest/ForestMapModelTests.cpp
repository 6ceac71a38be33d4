/*
 * Checks the logic behind the forest map view with small maps built by hand: world names and
 * labels, picking landmarks and nodes, walking a path with the arrows, card texts, key handling
 * and the numbers behind tile drawing. Picking tests put points just inside and just outside a
 * limit and vary the zoom, because reach is measured on screen while positions are in world units.
 * The path walk keeps its focus between calls, so its test is one sequence whose steps depend on
 * those before. The last two tests paint into images and compare pixels.
 */
#include "forest/ForestFixtures.h"
#include "forest/ForestLandmark.h"
#include "forest/ForestMapFrame.h"
#include "forest/ForestMapKeys.h"
#include "forest/ForestMapModel.h"
#include "forest/ForestPathWalk.h"
#include "forest/ForestRenderer.h"

#include <QImage>
#include <QLocale>
#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace mirn;

namespace {

// Noon UTC of a day, so the local date is that day in any European zone.
platform::Date mapModelNoon(int y, int m, int d) { return platform::Date::fromQDateTime(QDateTime(QDate(y, m, d), QTime(12, 0), Qt::UTC)); }

// Point i is dated i days after 1 March 2025 and takes the test id 9000 + i, so a branch of up to
// 31 points has valid dates. Two branches built here share those ids, and only habitID tells them
// apart.
Branch mapModelBranch(const QUuid& id, std::vector<ForestPoint> points) {
    Branch branch;
    branch.habitID = id;
    for (std::size_t i = 0; i < points.size(); ++i)
        branch.points.push_back({points[i], mapModelNoon(2025, 3, 1 + static_cast<int>(i)), test::forestUuid(9000 + static_cast<std::uint32_t>(i))});
    return branch;
}

// Holds Qt's default locale at British English for one scope, since the card test compares month
// names in English. Leaving the scope sets the system locale, not a remembered earlier default, so
// nested use would not restore the outer one.
class MapCardEnglishLocale {
public:
    MapCardEnglishLocale() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); }
    ~MapCardEnglishLocale() { QLocale::setDefault(QLocale::system()); }
};

}  // namespace

TEST(ForestMapModel, WorldNameComesFromTheSeedsHighBits)
{
    EXPECT_EQ(ForestMapModel::worldNames().size(), 76u);
    EXPECT_EQ(ForestMapModel::worldName(1), QStringLiteral("Noricum"));
    // The first mask flips the lowest 17 bits and must leave the name alone. The second flips bit
    // 17 alone, the lowest bit that counts, and must change it.
    const std::uint64_t seed = 0xDEADBEEF12345678ULL;
    EXPECT_EQ(ForestMapModel::worldName(seed), ForestMapModel::worldName(seed ^ 0x1FFFFULL));
    EXPECT_NE(ForestMapModel::worldName(seed), ForestMapModel::worldName(seed ^ 0x20000ULL));
}

TEST(ForestMapModel, LabelsAndHoursCoverEveryPractice)
{
    Habit morning = test::grownPractice(1, PracticeDomain::craft, 0, 4, 1, 1.5, 10);
    morning.name = QStringLiteral("morning pages");
    Habit empty = test::forestPractice(2, PracticeDomain::body, 0);
    empty.name = QString();
    // The copy keeps the id of the first practice, so both compete for one label. The label
    // expected is that of the earlier practice in the list, with its first letter raised, and the
    // map ends with two entries for three practices.
    Habit duplicate = morning;
    duplicate.name = QStringLiteral("second copy");
    const auto labels = ForestMapModel::practiceLabels({morning, empty, duplicate});
    EXPECT_EQ(labels.at(morning.id), QStringLiteral("Morning pages"));
    // An empty name still gets an entry, so at() finds an empty string instead of throwing.
    EXPECT_EQ(labels.at(empty.id), QString());
    EXPECT_EQ(labels.size(), 2u);

    // Durations are in seconds, hence the division by 3600. The nameless practice must add nothing
    // to the sum.
    double hours = 0.0;
    for (const auto& s : morning.practiceLog)
        hours += s.duration / 3600.0;
    EXPECT_NEAR(ForestMapModel::practicedHours({morning, empty}), hours, 1e-12);
}

TEST(ForestMapModel, LandmarkHitsWithinFourteenViewPoints)
{
    ForestMap map;
    // The spring lies far from the cairn and the landmark, so the cases along y = 0 can reach only
    // the spring.
    map.springs.push_back({test::forestUuid(1), {100, 0}, mapModelNoon(2025, 3, 4)});
    ForestEncounters::Cairn cairn;
    cairn.position = {0, 200};
    map.cairns.push_back(cairn);
    ForestEncounters::Landmark landmark;
    landmark.position = {0, 210};
    map.landmarks.push_back(landmark);

    struct Case {
        QPointF world;
        double zoom;
        bool hitsSpring;
    };
    // Reach in world units is 14 / zoom and the limit itself misses. At zoom 1 the spring at x =
    // 100 is hit from 113.9 but not from 114; at zoom 2 the reach halves to 7, so 106.9 hits and
    // 107 does not.
    const Case cases[] = {{{113.9, 0}, 1.0, true}, {{114, 0}, 1.0, false}, {{106.9, 0}, 2.0, true}, {{107, 0}, 2.0, false}};
    for (const Case& c : cases) {
        const auto found = ForestMapModel::landmarkAt(map, c.world, c.zoom);
        EXPECT_EQ(found.has_value(), c.hitsSpring) << c.world.x() << " at zoom " << c.zoom;
        if (found) {
            EXPECT_TRUE(std::holds_alternative<ForestEncounters::Spring>(found->value));
        }
    }
    // Equally near a cairn and a landmark: the cairn comes first.
    const auto tie = ForestMapModel::landmarkAt(map, {0, 205}, 1.0);
    ASSERT_TRUE(tie);
    EXPECT_TRUE(std::holds_alternative<ForestEncounters::Cairn>(tie->value));
    // The nearer one wins over the earlier one.
    const auto nearer = ForestMapModel::landmarkAt(map, {0, 207}, 1.0);
    // From y = 207 the cairn is 7 away and the landmark 3, so distance decides before the order of
    // kinds does.
    EXPECT_TRUE(std::holds_alternative<ForestEncounters::Landmark>(nearer->value));
    EXPECT_FALSE(ForestMapModel::landmarkAt(ForestMap{}, {0, 0}, 1.0));
}

TEST(ForestMapModel, NodePickTakesTheNearestWithinTwentyTwoViewPoints)
{
    ForestMap map;
    map.branches.push_back(mapModelBranch(test::forestUuid(1), {{0, 0}, {100, 0}}));
    map.branches.push_back(mapModelBranch(test::forestUuid(2), {{0, 100}, {100, 100}}));

    // The reach is 22 / zoom world units. At zoom 0.5 that is 44, so a point 42 away picks the
    // node and one 46 away does not.
    for (const double zoom : {0.5, 1.0, 3.0}) {
        EXPECT_TRUE(ForestMapModel::nearestNode(map, {100 + 21 / zoom, 0}, zoom)) << zoom;
        EXPECT_FALSE(ForestMapModel::nearestNode(map, {100 + 23 / zoom, 0}, zoom)) << zoom;
    }
    // The nearest node is 30 away, outside the reach of 22 at zoom 1.
    const auto picked = ForestMapModel::nearestNode(map, {100, 30}, 1.0);
    ASSERT_FALSE(picked);
    // Zoom 0.25 widens the reach to 88, and the right-hand ends of both branches are 50 away. On
    // such a tie the branch listed first wins.
    const auto tie = ForestMapModel::nearestNode(map, {100, 50}, 0.25);
    ASSERT_TRUE(tie);
    EXPECT_EQ(tie->habitID, test::forestUuid(1));
    EXPECT_EQ(tie->index, 1);
    // This point is about 5.4 from (100, 100), so the second branch is picked although it comes
    // later in the map.
    const auto second = ForestMapModel::nearestNode(map, {95, 98}, 1.0);
    EXPECT_EQ(second->habitID, test::forestUuid(2));
    EXPECT_EQ(second->position, (ForestPoint{100, 100}));
}

TEST(ForestPathWalk, StepsAlongThePathAndHoldsAtItsEnds)
{
    ForestMap map;
    std::vector<ForestPoint> nodes;
    for (int i = 0; i < 7; ++i)
        nodes.push_back({i * 30.0, i * i * 4.0});
    // A one-point branch comes first so that the walk has to find its branch by id and not just
    // take the first one.
    map.branches.push_back(mapModelBranch(test::forestUuid(1), {{-50, -50}}));
    map.branches.push_back(mapModelBranch(test::forestUuid(2), nodes));

    ForestPathWalk walk;
    EXPECT_FALSE(walk.walk(map, 1));  // arrows do nothing before a node is picked
    walk.begin(test::forestUuid(2), 2);
    // The stored index counts from 0 and the caption from 1, so index 2 of 7 nodes reads as step
    // 3.
    EXPECT_EQ(ForestPathWalk::caption(walk.focusedNodeIndex + 1, 7),
              QStringLiteral("\u2190 \u2192 walk this path   \u00B7   step 3 of 7   \u00B7   release"));

    // Walking forward visits every later node in order, then holds at the last.
    for (int i = 3; i < 7; ++i)
        EXPECT_EQ(walk.walk(map, 1), nodes[static_cast<std::size_t>(i)]);
    EXPECT_EQ(walk.walk(map, 1), nodes.back());
    EXPECT_EQ(walk.focusedNodeIndex, 6);
    // Nine steps back from index 6 are three more than needed, so the walk must stop at 0 and not
    // go negative.
    for (int i = 0; i < 9; ++i)
        walk.walk(map, -1);
    EXPECT_EQ(walk.focusedNodeIndex, 0);
    EXPECT_EQ(walk.focusedPoint(map)->position, nodes.front());

    // A stale index past the end comes back to the last node; one exactly at the end shows nothing.
    walk.focusedNodeIndex = 7;
    // Reading the focus does not correct an index equal to the node count; it gives no point. The
    // walk call that follows is what brings the index back to 6.
    EXPECT_FALSE(walk.focusedPoint(map));
    EXPECT_EQ(walk.walk(map, 1), nodes.back());

    // Releasing ends the walk but leaves the index where it was, so the refused step back must not
    // move it from 6.
    walk.release();
    EXPECT_FALSE(walk.walk(map, -1));
    EXPECT_EQ(walk.focusedNodeIndex, 6);
    // A practice gone from the map ends the walk's hint.
    walk.begin(test::forestUuid(3), 0);
    EXPECT_FALSE(walk.focusedPoint(map));
    EXPECT_FALSE(walk.walk(map, 1));
}

TEST(ForestLandmarkCard, TextsOfEveryKind)
{
    MapCardEnglishLocale english;
    const QUuid known = test::forestUuid(1);
    const QUuid gone = test::forestUuid(2);
    ForestMap map;
    map.woodNames[known] = QStringLiteral("the Old Holt");
    // Stands in for the practice lookup. An id with no practice gives nullopt, which makes the
    // spring card say "a practice" where it would otherwise use the name.
    auto names = [&](const QUuid& id) -> std::optional<QString> {
        if (id == known)
            return QStringLiteral("morning pages");
        return std::nullopt;
    };
    const platform::Date day = mapModelNoon(2025, 3, 4);
    ForestEncounters::Cairn cairn{test::forestUuid(7), known, {1, 1}, day, QStringLiteral("a good one")};
    // The fraction is cut off, not rounded: 2.75 hours must read as "2 hours".
    ForestEncounters::Overlook overlook{PracticeDomain::craft, 2.75, {2, 2}, day};
    ForestEncounters::Landmark hut{ForestEncounters::Landmark::Kind::hut, known, {3, 3}, day, QStringLiteral("Where you came back after a month")};

    struct Case {
        ForestLandmark landmark;
        ForestLandmark::Card card;
    };
    const Case cases[] = {
        {{ForestEncounters::Spring{known, {0, 0}, day}}, {QStringLiteral("A SPRING · 4 march 2025"), QStringLiteral("You started Morning pages here"), std::nullopt}},
        {{ForestEncounters::Spring{gone, {0, 0}, day}}, {QStringLiteral("A SPRING · 4 march 2025"), QStringLiteral("You started a practice here"), std::nullopt}},
        {{cairn}, {QStringLiteral("A CAIRN · 4 march 2025"), QStringLiteral("\u201Ca good one\u201D"), QStringLiteral("Morning pages")}},
        {{overlook}, {QStringLiteral("AN OVERLOOK · 4 march 2025"), QStringLiteral("2 hours into Craft"), QStringLiteral("From here, the map shows farther")}},
        {{ForestLandmark::Wood{known}}, {QStringLiteral("A WOOD"), QStringLiteral("the Old Holt"), std::nullopt}},
        {{ForestLandmark::Wood{gone}}, {QStringLiteral("A WOOD"), QStringLiteral("Not yet named"), std::nullopt}},
        {{hut}, {QStringLiteral("A HUT · 4 march 2025"), QStringLiteral("Where you came back after a month"), std::nullopt}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.landmark.card(map, names), c.card) << c.card.caption.toStdString() << " / " << c.card.body.toStdString();

    // A wood carries only a practice id, so it has no position to give, unlike the overlook below.
    EXPECT_FALSE(ForestLandmark{ForestLandmark::Wood{known}}.position());
    EXPECT_EQ(ForestLandmark{overlook}.position(), (ForestPoint{2, 2}));
    EXPECT_EQ(ForestPathWalk::nodeDate(day), QStringLiteral("4 Mar 2025"));
}

TEST(ForestMapKeys, KeysAreToldByTheirPlaceOnTheKeyboard)
{
    using Action = ForestMapKeys::Action;
    struct Case {
        const char* name;
        int key;
        // Zero means the event carries no scan code, and only then does the Qt key decide.
        std::uint32_t scanCode;
        Qt::KeyboardModifiers modifiers;
        Action expected;
    };
    // With a scan code, the physical place wins over the letter: Q at 38 pans left, while A at 24
    // does nothing. The modifiers do not matter there either, so the down arrow at 116 pans even
    // with the keypad flag. The keypad's own 0 and Home have different codes from the main keys
    // and give no action.
    const Case cases[] = {
        {"A", Qt::Key_A, 38, Qt::NoModifier, Action::panLeft},
        {"Q on an AZERTY board sits where A is", Qt::Key_Q, 38, Qt::NoModifier, Action::panLeft},
        {"A on an AZERTY board sits where Q is", Qt::Key_A, 24, Qt::NoModifier, Action::none},
        {"Z on an AZERTY board sits where W is", Qt::Key_Z, 25, Qt::NoModifier, Action::panUp},
        {"D with a modifier still pans", Qt::Key_D, 40, Qt::ShiftModifier, Action::panRight},
        {"S", Qt::Key_S, 39, Qt::NoModifier, Action::panDown},
        {"down arrow", Qt::Key_Down, 116, Qt::KeypadModifier, Action::panDown},
        {"0 of the number row", Qt::Key_0, 19, Qt::NoModifier, Action::recentre},
        {"0 of the keypad", Qt::Key_0, 90, Qt::KeypadModifier, Action::none},
        {"Home", Qt::Key_Home, 110, Qt::NoModifier, Action::recentre},
        {"Home of the keypad", Qt::Key_Home, 79, Qt::KeypadModifier, Action::none},
        {"Escape", Qt::Key_Escape, 9, Qt::NoModifier, Action::close},
        {"left arrow", Qt::Key_Left, 113, Qt::NoModifier, Action::walkBack},
        {"right arrow", Qt::Key_Right, 114, Qt::NoModifier, Action::walkForward},
        {"Return passes", Qt::Key_Return, 36, Qt::NoModifier, Action::none},
        {"keypad Enter passes", Qt::Key_Enter, 104, Qt::KeypadModifier, Action::none},
        // Without a scan code (synthesized events) the Qt key decides and keypad keys do not count.
        {"W without a scan code", Qt::Key_W, 0, Qt::NoModifier, Action::panUp},
        {"0 without a scan code", Qt::Key_0, 0, Qt::NoModifier, Action::recentre},
        {"keypad 0 without a scan code", Qt::Key_0, 0, Qt::KeypadModifier, Action::none},
        {"keypad right without a scan code", Qt::Key_Right, 0, Qt::KeypadModifier, Action::none},
        {"x without a scan code", Qt::Key_X, 0, Qt::NoModifier, Action::none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ForestMapKeys::action(c.key, c.scanCode, c.modifiers), c.expected) << c.name;
}

TEST(ForestMapFrame, DetailCapacityAndTileResolution)
{
    // Both thresholds belong to the upper level: 0.7 already gives detail 1 and 1.8 already gives
    // detail 2.
    EXPECT_EQ(ForestMapFrame::detailFor(0.69), 0);
    EXPECT_EQ(ForestMapFrame::detailFor(0.7), 1);
    EXPECT_EQ(ForestMapFrame::detailFor(1.79), 1);
    EXPECT_EQ(ForestMapFrame::detailFor(1.8), 2);
    // A capacity that suffices is kept. When 1100 are needed and 1024 are there, it grows to 1320,
    // a fifth more than the need, so slight further growth needs no new allocation.
    EXPECT_EQ(ForestMapFrame::capacityFor(1024, 1000), 1024);
    EXPECT_EQ(ForestMapFrame::capacityFor(1024, 1100), 1320);
    EXPECT_DOUBLE_EQ(ForestMapFrame::tileScale(1.0), 1.0);
    EXPECT_DOUBLE_EQ(ForestMapFrame::tileScale(4.0), 4.0);
    // Scales go up to the next power of the square root of 2: 1.1 becomes about 1.414 and 0.3
    // about 0.354. Exact powers such as 1 and 4 must stay put and not slip to the next step.
    EXPECT_DOUBLE_EQ(ForestMapFrame::tileScale(1.1), std::sqrt(2.0));
    EXPECT_DOUBLE_EQ(ForestMapFrame::tileScale(0.3), std::sqrt(0.125));
}

TEST(ForestMapFrame, DarkAppearanceVeilsTheLightForest)
{
    // One frame serves both paints, so whatever it keeps from the light one must not show in the
    // dark one.
    ForestMapFrame frame;
    auto paint = [&](bool dark) {
        // A new QImage has undefined contents, so the comparison relies on the paint covering the
        // centre pixel.
        QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        ForestMapFrame::Input input;
        input.size = QSizeF(64, 64);
        input.dark = dark;
        frame.paint(painter, input);
        return image.pixelColor(32, 32);
    };
    const QColor light = paint(false);
    const QColor dark = paint(true);
    // The dark result is the light one at 85 percent, as under a black veil of 15 percent opacity.
    // The tolerance of 0.01 leaves room for rounding to 8-bit channels.
    EXPECT_NEAR(dark.redF(), light.redF() * 0.85, 0.01);
    EXPECT_NEAR(dark.greenF(), light.greenF() * 0.85, 0.01);
    EXPECT_NEAR(dark.blueF(), light.blueF() * 0.85, 0.01);
}

// The grain is laid as a plain blend; it must darken (in the dark, lighten) every pixel as the grain's
// multiply (screen) does, whatever lies beneath, and repeat where that grain repeats.
TEST(ForestMapFrame, GrainLayerDarkensAsTheGrainPainterDoes)
{
    const QSize size(700, 540);
    for (const bool dark : {false, true}) {
        QImage beneath(size, QImage::Format_ARGB32_Premultiplied);
        {
            // The inner block ends the painter before the image is copied. The first fill covers
            // the whole image, and the two patches add other colours, so the match is tested on
            // more than one background.
            QPainter p(&beneath);
            p.fillRect(QRect(QPoint(0, 0), size), dark ? QColor(30, 32, 28) : QColor(232, 224, 206));
            p.fillRect(QRect(100, 80, 300, 200), QColor(40, 60, 90));
            p.fillRect(QRect(450, 300, 200, 200), QColor(200, 140, 60));
        }
        // QImage copies share their pixels until one is written to, so painting here leaves the
        // base untouched for the second copy and the last check.
        QImage blended = beneath;
        {
            QPainter p(&blended);
            ForestRenderer::drawGrainBlend(p, dark, size);
        }
        QImage layered = beneath;
        {
            QPainter p(&layered);
            ForestRenderer::drawGrain(p, dark, size);
        }
        // Holds the largest difference found in any colour channel of any pixel, so a single bad
        // pixel fails the test where an average would hide it.
        int worst = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const QRgb a = blended.pixel(x, y);
                const QRgb b = layered.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            }
        EXPECT_LE(worst, 2) << (dark ? "dark" : "light");
        // Without this, the test would also pass if neither function drew anything.
        EXPECT_NE(layered, beneath);
    }
}
