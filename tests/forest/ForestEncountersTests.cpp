/*
 * Checks what the forest map derives from laid-out branches: springs, cairns, domain sectors,
 * overlooks and landmarks. A test fills practice logs with sessions, pairs them with hand-picked
 * points and passes in both, since positions come from the branch while notes, hours and names
 * come from the practice. Most cases sit on or just beside a threshold, so a changed comparison or
 * rounding shows up as a different count or reason. Up is negative y throughout, and bearings run
 * clockwise from there.
 */
#include "forest/ForestEncounters.h"
#include "forest/ForestFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace mirn;
using test::forestDay;
using test::forestSession;
using test::forestUuid;

namespace {

// A branch whose points stand where a test puts them: root first, then one per session.
Branch encounterBranch(const Habit& practice, const std::vector<ForestPoint>& sessionPoints) {
    Branch b;
    b.habitID = practice.id;
    b.domain = practice.primaryDomain;
    b.secondary = practice.secondaryDomain;
    // The root takes index 0 and carries the practice's own id where the others carry a session's,
    // so the session at log index i ends up at points[i + 1].
    b.points.push_back({{0, -34}, practice.createdAt, practice.id});
    // Stops at the shorter of the two lists: passing no points gives a branch with only its root,
    // even when the log has sessions.
    for (std::size_t i = 0; i < sessionPoints.size() && i < practice.practiceLog.size(); ++i)
        b.points.push_back({sessionPoints[i], practice.practiceLog[i].startedAt, practice.practiceLog[i].id});
    return b;
}

// Points on a straight line upward, the first at y = -40: pointsAlong(3, 30) gives -40, -70 and
// -100. The spacing matters to the landmark tests, where points that are too close suppress each
// other.
std::vector<ForestPoint> pointsAlong(std::size_t n, double spacing) {
    std::vector<ForestPoint> out;
    for (std::size_t i = 0; i < n; ++i)
        out.push_back({0.0, -40.0 - spacing * static_cast<double>(i)});
    return out;
}

}  // namespace

TEST(ForestSprings, OneCentralSpringAndOneOnEveryFartherBranch)
{
    // One session per practice is needed, because encounterBranch drops a point that has no
    // session to go with it.
    auto practiceAt = [](std::uint32_t id) {
        Habit h = test::forestPractice(id, PracticeDomain::attention, 0);
        h.practiceLog = {forestSession(id * 10, h.id, 1, 1)};
        return h;
    };
    const Habit a = practiceAt(1), b = practiceAt(2), c = practiceAt(3), d = practiceAt(4);
    Branch rootOnly = encounterBranch(a, {});
    // The first session points lie 34.5, 35, 40 and 35.5 from the centre. All but the 40 count as
    // central and share one spring, which goes to the first branch that has a session point; the
    // root-only branch in front of them gets none.
    const std::vector<Branch> branches = {rootOnly, encounterBranch(a, {{0, -34.5}}), encounterBranch(b, {{35, 0}}),
                                          encounterBranch(c, {{0, 40}}), encounterBranch(d, {{35.5, 0}})};
    const auto springs = ForestEncounters::springs(branches);
    ASSERT_EQ(springs.size(), 2u);
    EXPECT_EQ(springs[0].habitID, a.id);
    // Practice a also owns the root-only branch, whose root is at -34, so only the position shows
    // that the spring stands at the first session's point.
    EXPECT_EQ(springs[0].position, (ForestPoint{0, -34.5}));
    EXPECT_EQ(springs[1].habitID, c.id);
    EXPECT_TRUE(ForestEncounters::springs({}).empty());
    // 35.5 itself is central.
    EXPECT_EQ(ForestEncounters::springs({encounterBranch(d, {{35.5, 0}}), encounterBranch(c, {{0, 35.4}})}).size(), 1u);
}

TEST(ForestCairns, TrimmedNotesInBranchThenPointOrder)
{
    Habit a = test::forestPractice(1, PracticeDomain::body, 0);
    Habit b = test::forestPractice(2, PracticeDomain::world, 0);
    a.practiceLog = {forestSession(10, a.id, 5, 1), forestSession(11, a.id, 6, 1), forestSession(12, a.id, 7, 1)};
    b.practiceLog = {forestSession(20, b.id, 1, 1)};
    // A note of nothing but whitespace is empty once trimmed and must leave no cairn.
    a.practiceLog[0].note = QStringLiteral(" \n  ");
    a.practiceLog[1].note = QStringLiteral(" steady breath\n");
    a.practiceLog[2].note = QStringLiteral("last");
    b.practiceLog[0].note = QStringLiteral("earliest");
    const std::vector<Branch> branches = {encounterBranch(a, pointsAlong(3, 30)), encounterBranch(b, pointsAlong(1, 30))};
    const auto cairns = ForestEncounters::cairns(branches, {a, b});
    ASSERT_EQ(cairns.size(), 3u);
    EXPECT_EQ(cairns[0].note, QStringLiteral("steady breath"));
    // The second session's point: index 0 is the root and index 1 belongs to the session with the
    // blank note.
    EXPECT_EQ(cairns[0].position, branches[0].points[2].position);
    EXPECT_EQ(cairns[1].note, QStringLiteral("last"));
    EXPECT_EQ(cairns[2].note, QStringLiteral("earliest"));  // branch order, not date order
    // A practice missing from the list gives its points no cairns.
    EXPECT_EQ(ForestEncounters::cairns(branches, {a}).size(), 2u);
}

TEST(ForestEncounters, DomainSectorTable)
{
    // Fifteen degrees short of a full turn, at about (-2.6, -9.7). Attention's sector therefore
    // reaches across zero, and a bearing just below 360 must not fall to the domain before it.
    const double r345 = 345.0 * std::numbers::pi / 180.0;
    const struct {
        ForestPoint point;
        PracticeDomain domain;
    } rows[] = {
        {{0, -10}, PracticeDomain::attention}, {{10, 0}, PracticeDomain::craft},     {{0, 10}, PracticeDomain::expression},
        {{-10, 0}, PracticeDomain::world},     {{10 * std::sin(r345), -10 * std::cos(r345)}, PracticeDomain::attention},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ForestEncounters::domainSector(row.point), row.domain) << row.point.x << "," << row.point.y;
}

TEST(ForestOverlooks, TiersCrossedInSessionOrderAcrossPractices)
{
    Habit single = test::forestPractice(1, PracticeDomain::craft, 0);
    // Ten sessions of 2 hours on days 1 to 10, so the running total reaches 20 only with the last
    // one.
    for (std::uint32_t i = 0; i < 10; ++i)
        single.practiceLog.push_back(forestSession(100 + i, single.id, 1 + i, 2.0));
    const auto points = pointsAlong(10, 20);
    auto overlooks = ForestEncounters::overlooks({encounterBranch(single, points)}, {single});
    ASSERT_EQ(overlooks.size(), 1u);
    EXPECT_EQ(overlooks[0].domain, PracticeDomain::craft);
    EXPECT_EQ(overlooks[0].tierHours, 20.0);  // exactly 20 hours reach the tier
    EXPECT_EQ(overlooks[0].date, forestDay(10));
    // Craft's overlook is set off 24 units from the crossing session's point along a bearing of
    // 120 degrees. From (0, -220) that leads to about (20.8, -208): right and, as the cosine is
    // negative, down.
    const double theta = 2.0 * std::numbers::pi / 3.0;
    EXPECT_EQ(overlooks[0].position, (ForestPoint{points[9].x + 24.0 * std::sin(theta), points[9].y - 24.0 * std::cos(theta)}));

    // A secondary domain takes 0.45 of every session; one long session crosses several tiers at once.
    Habit mixed = test::forestPractice(2, PracticeDomain::body, 0, PracticeDomain::world);
    // Body gets 0.55 and world 0.45 of each session. The running totals are 20.35 and 16.65 hours,
    // then 24.75 and 20.25, then 134.75 and 110.25, so the last session takes both domains past
    // 100.
    mixed.practiceLog = {forestSession(200, mixed.id, 1, 37.0), forestSession(201, mixed.id, 2, 8.0), forestSession(202, mixed.id, 3, 200.0)};
    overlooks = ForestEncounters::overlooks({encounterBranch(mixed, pointsAlong(3, 20))}, {mixed});
    ASSERT_EQ(overlooks.size(), 4u);
    EXPECT_EQ(overlooks[0].domain, PracticeDomain::body);  // 20.35 h after the first session
    EXPECT_EQ(overlooks[0].date, forestDay(1));
    EXPECT_EQ(overlooks[1].domain, PracticeDomain::world);  // 20.25 h after the second
    EXPECT_EQ(overlooks[1].date, forestDay(2));
    EXPECT_EQ(overlooks[2].domain, PracticeDomain::body);  // then primary before secondary
    EXPECT_EQ(overlooks[2].tierHours, 100.0);
    EXPECT_EQ(overlooks[3].domain, PracticeDomain::world);
    EXPECT_EQ(overlooks[3].tierHours, 100.0);
    EXPECT_EQ(overlooks[2].date, forestDay(3));
    EXPECT_EQ(overlooks[3].date, forestDay(3));

    // A secondary domain equal to the primary gets the whole session and no duplicate overlook.
    Habit same = test::forestPractice(3, PracticeDomain::knowledge, 0, PracticeDomain::knowledge);
    // Exactly 20 hours, so a share of 0.55 alone would give 11 and miss the tier.
    same.practiceLog = {forestSession(300, same.id, 1, 20.0)};
    overlooks = ForestEncounters::overlooks({encounterBranch(same, pointsAlong(1, 20))}, {same});
    ASSERT_EQ(overlooks.size(), 1u);
    EXPECT_EQ(overlooks[0].domain, PracticeDomain::knowledge);
}

TEST(ForestOverlooks, TwoPracticesOfADomainAddUp)
{
    Habit a = test::forestPractice(1, PracticeDomain::attention, 0);
    Habit b = test::forestPractice(2, PracticeDomain::attention, 0);
    // Neither practice reaches 20 hours alone, but 12 + 9 = 21 does. The overlook belongs to the
    // session that crosses the tier, hence b's point, moved 24 straight up because attention's
    // bearing is zero.
    a.practiceLog = {forestSession(10, a.id, 1, 12.0)};
    b.practiceLog = {forestSession(20, b.id, 2, 9.0)};
    const std::vector<Branch> branches = {encounterBranch(a, {{0, -100}}), encounterBranch(b, {{50, -100}})};
    const auto overlooks = ForestEncounters::overlooks(branches, {a, b});
    ASSERT_EQ(overlooks.size(), 1u);
    EXPECT_EQ(overlooks[0].position, (ForestPoint{50.0, -124.0}));
    // A branch whose practice is not given adds nothing.
    EXPECT_TRUE(ForestEncounters::overlooks(branches, {b}).empty());
}

TEST(ForestLandmarks, ReasonsByRuleAndPriority)
{
    Habit h = test::forestPractice(1, PracticeDomain::expression, 0);
    // The mixed case shows that display names lower the rest of each word as well as raising its
    // first letter: "iOS" turns into "Ios".
    h.name = QStringLiteral("iOS drills");
    // Sets the start in seconds after day 0, so that gaps can be placed right beside a limit.
    auto at = [&](std::uint32_t id, double seconds, double hours) {
        HabitSession session = forestSession(id, h.id, 0, hours);
        session.startedAt = forestDay(0) + seconds;
        return session;
    };
    constexpr double kDay = 86400.0;
    // Day 31 and 23 hours, which is one hour short of 30 days after the session on day 2.
    const double noReturn = 2 * kDay + 29 * kDay + 23 * 3600.0;
    h.practiceLog = {
        at(10, 0, 1.0),
        at(11, kDay, 9000.0 / 3600.0),             // long
        at(12, 2 * kDay, 8999.0 / 3600.0),         // not long
        at(13, noReturn, 1.0),                     // 29 days 23 hours later: nothing
        at(14, noReturn + 30 * kDay, 1.0),         // 30 days: a return
        at(15, noReturn + 75.9 * kDay, 1.0),       // 45.9 days: a return of 45
    };
    // These run from day 130 to day 355. The first comes about 22 days after the session before
    // it, and the year session 10 days after the last, so no gap here reaches 30 days.
    for (std::uint32_t i = 0; i < 10; ++i)         // every 25 days: nothing
        h.practiceLog.push_back(at(20 + i, 130 * kDay + i * 25 * kDay, 1.0));
    h.practiceLog.push_back(at(16, 365 * kDay, 1.0));  // 365 days after the first: a year
    std::vector<ForestPoint> points;
    // Points 100 apart keep the spacing rule from removing any of the expected landmarks.
    for (std::size_t i = 0; i < h.practiceLog.size(); ++i)
        points.push_back({static_cast<double>(i) * 100.0, -100.0});
    const auto landmarks = ForestEncounters::landmarks({encounterBranch(h, points)}, {h}, 1);
    ASSERT_EQ(landmarks.size(), 4u);
    EXPECT_EQ(landmarks[0].reason, QStringLiteral("A long, deep session in Ios Drills"));
    EXPECT_EQ(landmarks[1].reason, QStringLiteral("You returned to Ios Drills after 30 days away"));
    EXPECT_EQ(landmarks[2].reason, QStringLiteral("You returned to Ios Drills after 45 days away"));
    EXPECT_EQ(landmarks[3].reason, QStringLiteral("A year of Ios Drills"));
    EXPECT_EQ(landmarks[3].date, forestDay(0) + 365 * kDay);
    EXPECT_EQ(landmarks[3].position, points.back());
}

TEST(ForestLandmarks, AReturnThatOpensAYearKeepsTheReturnAndSpendsTheYear)
{
    Habit h = test::forestPractice(1, PracticeDomain::body, 0);
    // The session on day 800 is both a return and the first one past a year. It can show only one
    // reason, and the year must not move on to day 801, or there would be a second landmark.
    h.practiceLog = {forestSession(10, h.id, 0, 1.0), forestSession(11, h.id, 800, 1.0), forestSession(12, h.id, 801, 1.0)};
    const auto landmarks = ForestEncounters::landmarks({encounterBranch(h, pointsAlong(3, 100))}, {h}, 1);
    ASSERT_EQ(landmarks.size(), 1u);
    EXPECT_EQ(landmarks[0].reason, QStringLiteral("You returned to Practice 1 after 800 days away"));
    // A reason earned by a session with no point makes no landmark.
    EXPECT_TRUE(ForestEncounters::landmarks({encounterBranch(h, {})}, {h}, 1).empty());
    EXPECT_TRUE(ForestEncounters::landmarks({}, {h}, 1).empty());
}

TEST(ForestLandmarks, SpacingKeepsTheEarlierOfTwoCloseOnes)
{
    Habit a = test::forestPractice(1, PracticeDomain::body, 0);
    Habit b = test::forestPractice(2, PracticeDomain::body, 0);
    a.practiceLog = {forestSession(10, a.id, 5, 3.0)};
    // Three hours make each session long enough for a landmark of its own, so only the distance
    // can remove one.
    b.practiceLog = {forestSession(20, b.id, 6, 3.0)};
    for (const double gap : {59.9, 60.0}) {
        // The later practice's branch comes first, so a survivor chosen by branch order would be b
        // instead of a.
        const std::vector<Branch> branches = {encounterBranch(b, {{0, -100 - gap}}), encounterBranch(a, {{0, -100}})};
        const auto landmarks = ForestEncounters::landmarks(branches, {a, b}, 1);
        ASSERT_EQ(landmarks.size(), gap < 60 ? 1u : 2u) << gap;
        EXPECT_EQ(landmarks[0].habitID, a.id);
    }
    // Same date: x, then y decide the order, and so which one survives.
    b.practiceLog[0].startedAt = a.practiceLog[0].startedAt;
    // The points are 20 apart, so one has to go. With equal dates the smaller x goes first, and b
    // at -10 wins although its branch is listed second.
    const auto tied = ForestEncounters::landmarks({encounterBranch(a, {{10, -100}}), encounterBranch(b, {{-10, -100}})}, {a, b}, 1);
    ASSERT_EQ(tied.size(), 1u);
    EXPECT_EQ(tied[0].habitID, b.id);
}

TEST(ForestLandmarks, KindFollowsSessionAndSeed)
{
    const QUuid session(QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
    using Kind = ForestEncounters::Landmark::Kind;
    // The same session gives different kinds under seeds 1 and 42. Fixed expectations catch a
    // change in the derivation, which would alter landmarks on forests people already know.
    EXPECT_EQ(ForestEncounters::Landmark::kindFor(session, 1), Kind::tendedField);
    EXPECT_EQ(ForestEncounters::Landmark::kindFor(session, 42), Kind::waystone);
    for (const Kind kind : ForestEncounters::Landmark::allKinds())
        EXPECT_EQ(ForestEncounters::Landmark::kindFromRaw(ForestEncounters::Landmark::rawValue(kind)), kind);
    EXPECT_FALSE(ForestEncounters::Landmark::kindFromRaw(QStringLiteral("Hut")));
    // Only letters change: the tab and the double space stay as they were typed.
    EXPECT_EQ(ForestEncounters::displayName(QStringLiteral("morning\tpages  x")), QStringLiteral("Morning\tPages  X"));
}
