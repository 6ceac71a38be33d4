#include "SchedulingTestSupport.h"

#include "scheduling/PlacementOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <tuple>
#include <vector>

using namespace mirn;
using test::berlin;

namespace {

using ShapeRank = SchedulingEngine::DayShapeRank;

ShapeRank dueTodayRank(bool sitting, double load, double seconds, std::optional<int> ceiling = std::nullopt)
{
    ShapeRank rank;
    rank.isDueToday = true;
    rank.isSitting = sitting;
    rank.load = load;
    rank.seconds = seconds;
    rank.doneByCeilingMinutes = ceiling;
    rank.dayOpenMinutes = 480;
    return rank;
}

ShapeRank sittingRank(bool project, double load, double seconds)
{
    ShapeRank rank;
    rank.isSitting = true;
    rank.isProject = project;
    rank.load = load;
    rank.seconds = seconds;
    return rank;
}

std::optional<bool> shapeOrder(const ShapeRank& a, const ShapeRank& b) { return SchedulingEngine::dayShapeOrder(a, b); }

}  // namespace

TEST(DayShapeOrder, UrgencyFlagsThenSittingsAndCeilings)
{
    ShapeRank today, overdue, first, plain;
    today.isDueToday = true;
    overdue.isOverdue = true;
    first.mustGoFirst = true;
    EXPECT_EQ(shapeOrder(today, overdue), true);
    EXPECT_EQ(shapeOrder(overdue, today), false);
    EXPECT_EQ(shapeOrder(overdue, first), true);
    EXPECT_EQ(shapeOrder(first, plain), true);

    const ShapeRank s = dueTodayRank(true, 0.8, 5400);
    EXPECT_EQ(shapeOrder(s, dueTodayRank(false, 0.5, 1800, 600)), false);  // 590 > 570: O first
    EXPECT_EQ(shapeOrder(s, dueTodayRank(false, 0.5, 1800, 720)), true);   // 590 <= 690: S first
    EXPECT_EQ(shapeOrder(dueTodayRank(false, 0.5, 1800, 720), s), false);
    EXPECT_EQ(shapeOrder(s, dueTodayRank(false, 0.5, 1800)), true);        // no ceiling: S first
    EXPECT_EQ(shapeOrder(dueTodayRank(false, 0.5, 1800, 600), dueTodayRank(false, 0.5, 1800, 660)), true);
    EXPECT_EQ(shapeOrder(dueTodayRank(false, 0.5, 1800, 600), dueTodayRank(false, 0.9, 1800)), true);
    EXPECT_EQ(shapeOrder(dueTodayRank(false, 0.5, 1800), dueTodayRank(false, 0.9, 600)), std::nullopt);

    EXPECT_EQ(shapeOrder(sittingRank(true, 0.8, 3600), sittingRank(true, 0.5, 3600)), true);
    EXPECT_EQ(shapeOrder(sittingRank(true, 0.5, 3600), sittingRank(true, 0.8, 3600)), false);
    EXPECT_EQ(shapeOrder(sittingRank(true, 0.5, 3600), sittingRank(true, 0.5, 3600)), std::nullopt);
    EXPECT_EQ(shapeOrder(sittingRank(true, 0.2, 7200), sittingRank(true, 0.9, 3600)), true);    // projects: longer first
    EXPECT_EQ(shapeOrder(sittingRank(false, 0.9, 600), sittingRank(false, 0.2, 7200)), true);   // others: heavier first
    EXPECT_EQ(shapeOrder(sittingRank(false, 0.2, 600), sittingRank(true, 0.2, 600)), false);
    EXPECT_EQ(shapeOrder(sittingRank(false, 0.2, 600), plain), true);
    ShapeRank heavyPlain = plain;
    heavyPlain.load = 0.9;
    EXPECT_EQ(shapeOrder(heavyPlain, plain), std::nullopt);
}

TEST(TaskUrgency, SittingsAndTheLatestStart)
{
    test::EngineHarness h(berlin(2025, 3, 1, 8));
    const platform::Date day = berlin(2025, 3, 1);
    struct Case {
        double total;
        int sittings;
    };
    for (const Case c : {Case{4 * 3600, 2}, Case{5 * 3600, 2}, Case{5 * 3600 + 1, 3}, Case{2 * 3600, 1}}) {
        const auto task = test::reminder(QStringLiteral("t"));
        EXPECT_EQ(h.engine->urgency(*task, test::meta("t", c.total).get(), day).sittings, c.sittings) << c.total;
    }

    // Ten hours (4 sittings) due on the 20th: from the 15th at least 0.6.
    const auto task = test::reminder(QStringLiteral("t"), berlin(2025, 3, 20, 17));
    const auto meta = test::meta("t", 10 * 3600);
    const double before = h.engine->urgency(*task, meta.get(), berlin(2025, 3, 14, 9)).urgency;
    EXPECT_NEAR(before, h.engine->deadlineUrgency(berlin(2025, 3, 20, 17), berlin(2025, 3, 14, 9)), 1e-12);
    EXPECT_LT(before, 0.6);
    EXPECT_DOUBLE_EQ(h.engine->urgency(*task, meta.get(), berlin(2025, 3, 15, 9)).urgency, 0.6);

    // Priority without a record is 40 × urgency; pressure adds 25 × its score.
    const UnifiedTask bare(test::reminder(QStringLiteral("b"), berlin(2025, 3, 1, 17)));
    EXPECT_DOUBLE_EQ(h.engine->basePriority(bare, day).priority, 40.0);
    auto pressed = test::meta("p", 600);
    pressed->setPressureScore(0.4);
    EXPECT_DOUBLE_EQ(h.engine->basePriority(UnifiedTask(test::reminder(QStringLiteral("p")), pressed), day).priority, 10.0);
}

TEST(PlacementOrder, FallsBackToLoadThenCreation)
{
    test::EngineHarness h(berlin(2025, 3, 1, 8));
    const platform::Date day = berlin(2025, 3, 3);
    auto make = [](const char* id, double load, int createdMinute) {
        auto reminder = test::reminder(QString::fromLatin1(id), berlin(2025, 3, 5, 17));
        reminder->creationDate = berlin(2025, 2, 1, 9, createdMinute);
        auto meta = test::meta(QString::fromLatin1(id), 1800);
        meta->setCognitiveLoad(load);
        return SchedulingEngine::PrioritisedTask{UnifiedTask(reminder, meta), 10.0};
    };
    const auto light = make("light", 0.3, 0), heavy = make("heavy", 0.8, 5), twin = make("twin", 0.8, 1);
    EXPECT_TRUE(h.engine->placementOrder(heavy, light, {}, {}, day));
    EXPECT_TRUE(h.engine->placementOrder(twin, heavy, {}, {}, day));
    EXPECT_FALSE(h.engine->placementOrder(heavy, twin, {}, {}, day));
    // The must-do set lowers the tier, ahead of priority.
    EXPECT_TRUE(h.engine->placementOrder(light, heavy, {}, {QStringLiteral("light")}, day));
}

// The ceiling test alone makes a cycle: O1 before O2, O2 before S, S before O1. The sort must give the
// same order for every arrangement of the input.
TEST(PlacementOrder, CycleSortsTheSameWhateverTheInputOrder)
{
    const ShapeRank s = dueTodayRank(true, 0.8, 90 * 60);
    const ShapeRank o1 = dueTodayRank(false, 0.5, 5 * 60, 600);
    const ShapeRank o2 = dueTodayRank(false, 0.5, 80 * 60, 660);
    ASSERT_EQ(shapeOrder(o1, o2), true);
    ASSERT_EQ(shapeOrder(o2, s), true);
    ASSERT_EQ(shapeOrder(s, o1), true);

    test::EngineHarness h(berlin(2025, 3, 10, 7));
    const platform::Date day = berlin(2025, 3, 10);
    const SchedulingEngine::DayShapeRanks ranks{{"S", s}, {"O1", o1}, {"O2", o2}};
    std::vector<SchedulingEngine::PrioritisedTask> tasks;
    for (const char* id : {"S", "O1", "O2"})
        tasks.push_back({UnifiedTask(test::reminder(QString::fromLatin1(id), berlin(2025, 3, 10, 18))), 40.0});

    std::vector<int> arrangement{0, 1, 2};
    std::optional<QStringList> first;
    do {
        std::vector<SchedulingEngine::PrioritisedTask> input;
        for (int i : arrangement)
            input.push_back(tasks[i]);
        h.engine->sortByPlacementOrder(input, ranks, {}, day);
        QStringList ids;
        for (const auto& task : input)
            ids << task.task.id();
        ASSERT_EQ(ids.size(), 3);
        if (!first)
            first = ids;
        EXPECT_EQ(ids, *first);
    } while (std::next_permutation(arrangement.begin(), arrangement.end()));
    // Each element is one of the three, each once.
    QStringList sorted = *first;
    sorted.sort();
    EXPECT_EQ(sorted, (QStringList{"O1", "O2", "S"}));
}

// Tasks alike but for their titles fall to the creation order, which compares texts by Unicode scalar
// values: a character past U+FFFF (a surrogate pair in UTF-16) comes after U+FF21, and a lone surrogate
// reads as U+FFFD.
TEST(PlacementOrder, TitlesCompareByScalarValues)
{
    test::EngineHarness h(berlin(2025, 3, 1, 8));
    const platform::Date day = berlin(2025, 3, 3);
    const QString lone = QString(QChar(0xD83D));
    const std::vector<std::pair<QString, QString>> ordered{
        {QStringLiteral("xa"), QStringLiteral("xb")},
        {QString::fromUcs4(U"x\uFF21"), QString::fromUcs4(U"x\U0001F600")},
        {QString::fromUcs4(U"x\U0001F600"), QString::fromUcs4(U"x\U0001F601")},
        {QStringLiteral("x"), QString::fromUcs4(U"x\U0001F600")},
        {QString::fromUcs4(U"x\uFFFC"), QStringLiteral("x") + lone},
        {QStringLiteral("x") + lone, QString::fromUcs4(U"x\uFFFE")},
    };
    auto make = [](const QString& title, const char* id) {
        auto reminder = test::reminder(QString::fromLatin1(id));
        reminder->title = title;
        reminder->creationDate = berlin(2025, 2, 1, 9);
        return SchedulingEngine::PrioritisedTask{UnifiedTask(reminder, test::meta(QString::fromLatin1(id), 1800)), 10.0};
    };
    for (const auto& [first, second] : ordered) {
        SCOPED_TRACE(qPrintable(first + QStringLiteral(" < ") + second));
        // The later id on the earlier title, so that only the titles can decide.
        const auto a = make(first, "b"), b = make(second, "a");
        ASSERT_TRUE(SchedulingEngine::creationOrder(*a.task.reminder(), *b.task.reminder()));
        EXPECT_TRUE(h.engine->placementOrder(a, b, {}, {}, day));
        EXPECT_FALSE(h.engine->placementOrder(b, a, {}, {}, day));
        std::vector<SchedulingEngine::PrioritisedTask> tasks{b, a};
        h.engine->sortByPlacementOrder(tasks, {}, {}, day);
        EXPECT_EQ(tasks.front().task.id(), QStringLiteral("b"));
    }
}

// The budget claims are put in due order by gathering equal dues, not by a sort: the result must be the
// stable sort's on every kind of list, equal dues (0 and -0 among them) keeping the order given.
TEST(PlacementOrder, OrderByDueMatchesTheStableSort)
{
    struct Claim {
        double due = 0.0;
        int tag = 0;
        bool operator==(const Claim& other) const
        {
            return tag == other.tag && (std::isnan(due) ? std::isnan(other.due) : due == other.due);
        }
    };
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::pair<const char*, std::vector<double>>> cases{
        {"none", {}},
        {"one", {5.0}},
        {"one due", {3.0, 3.0, 3.0}},
        {"distinct", {9.0, 1.0, 5.0, -2.0}},
        {"ties apart", {4.0, 2.0, 4.0, 1.0, 2.0, 4.0}},
        {"ties in runs", {7.0, 7.0, 1.0, 1.0, 7.0, 3.0, 3.0}},
        {"signed zeros", {0.0, -1.0, -0.0, 0.0, 1.0, -0.0}},
        {"infinities", {inf, 2.0, -inf, inf, 2.0, -inf}},
        {"not a number", {3.0, nan, 1.0, 3.0}},
    };
    for (const auto& [name, dues] : cases) {
        SCOPED_TRACE(name);
        std::vector<Claim> claims;
        for (std::size_t i = 0; i < dues.size(); ++i)
            claims.push_back({dues[i], int(i)});
        std::vector<Claim> expected = claims;
        std::stable_sort(expected.begin(), expected.end(), [](const Claim& a, const Claim& b) { return a.due < b.due; });
        placement::stableOrderByDue(claims);
        EXPECT_EQ(claims, expected);
        // Equal dues keep their own values, signs included.
        for (std::size_t i = 0; i < claims.size(); ++i) {
            if (claims[i].due == 0.0) {
                EXPECT_EQ(std::signbit(claims[i].due), std::signbit(dues[std::size_t(claims[i].tag)]));
            }
        }
    }
}

// The creation sort answers most comparisons from four packed title units after the prefix all titles
// share: titles that end inside those units, hold a NUL there, differ only past them or tie on the
// title must still sort as the plain comparison sorts them.
TEST(PlacementOrder, CreationSortMatchesTheKeyComparison)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QString nul(QChar(0));
    const std::vector<std::pair<const char*, std::vector<std::tuple<double, QString, QString>>>> cases{
        {"shared prefix",
         {{1.0, "Task number 12 x", "a"}, {1.0, "Task number 1", "b"}, {1.0, "Task number 12", "c"},
          {1.0, "Task number 2", "d"}, {1.0, "Task number 1", "a"}, {1.0, "Task number 12 w", "e"}}},
        {"ends and NULs inside the packed units",
         {{0.0, "ab", "a"}, {0.0, "ab" + nul, "b"}, {0.0, "ab" + nul + nul, "c"}, {0.0, "ab" + nul + "x", "d"},
          {0.0, "abx", "e"}, {0.0, "ab", "f"}, {0.0, "ab" + nul, "a"}}},
        {"differ past the packed units",
         {{5.0, "same head one", "z"}, {5.0, "same head two", "y"}, {5.0, "same head one", "x"},
          {5.0, "same head", "w"}}},
        {"moments first",
         {{3.0, "b", "1"}, {nan, "a", "2"}, {-1.0, "c", "3"}, {3.0, "a", "4"}, {nan, "a", "1"}, {-1.0, "c", "0"}}},
        {"no shared prefix", {{2.0, "zeta", "1"}, {2.0, "alpha", "2"}, {2.0, "Zulu", "3"}, {2.0, "", "4"}}},
    };
    for (const auto& [name, entries] : cases) {
        SCOPED_TRACE(name);
        std::vector<placement::CreationKey> keys;
        for (const auto& [created, title, id] : entries)
            keys.push_back({created, title, id, true});
        std::vector<std::size_t> expected(keys.size());
        std::iota(expected.begin(), expected.end(), std::size_t(0));
        std::vector<std::uint32_t> order(expected.begin(), expected.end());
        std::sort(expected.begin(), expected.end(),
                  [&](std::size_t a, std::size_t b) { return placement::createdBefore(keys[a], keys[b]); });
        placement::sortByCreation(order, keys);
        EXPECT_EQ(std::vector<std::size_t>(order.begin(), order.end()), expected);
    }
}

// A day's due and tier answers are kept by key with a small front of slots: keys that share a slot
// (negative ones too) must each keep their own answer, worked out once.
TEST(PlacementOrder, KeyedAnswersKeepEachKeysOwnAnswer)
{
    placement::KeyedAnswers<int> answers;
    std::map<std::int64_t, int> made;
    const auto ask = [&](std::int64_t key) {
        return answers.of(key, [&] {
            ++made[key];
            return int(key % 1000) * 7 + 3;
        });
    };
    const std::vector<std::int64_t> keys{2, 66, 130, -62, 2, 66, 3, 67, -1, 63, 130, 2, -62, 1'000'000'002, 3};
    for (const std::int64_t key : keys) {
        SCOPED_TRACE(key);
        EXPECT_EQ(ask(key), int(key % 1000) * 7 + 3);
    }
    for (const auto& [key, count] : made)
        EXPECT_EQ(count, 1) << key;
}
