/*
 * Covers the text and keys that the forest views keep between redraws: the summary sentence, the
 * signature of the practices and the set of fresh session keys. ForestBodyMemo returns a kept
 * value for as long as its key is the same, and the caller supplies that key. The tests therefore
 * pass changed data under an unchanged key, where the old answer must come back, and then change
 * the key to force a new one.
 */
#include "ForestFixtures.h"
#include "forest/ForestBodyMemo.h"
#include "forest/ForestMap.h"
#include "forest/ForestRenderer.h"

#include <gtest/gtest.h>

namespace mirn {
namespace {

Habit memoPractice(std::uint32_t id, const char* name, PracticeDomain domain, std::optional<PracticeDomain> secondary = std::nullopt,
                   std::optional<double> lastSessionDay = std::nullopt) {
    Habit h = test::forestPractice(id, domain, 0, secondary);
    h.name = QString::fromUtf8(name);
    // With a day given, the log gets two sessions, on that day and three days before, so day 4
    // yields days 4 and 1. Building the session numbers from id * 10 keeps them distinct between
    // practices. Without a day the log stays empty and no newest growth can be named.
    if (lastSessionDay) {
        h.practiceLog.push_back(test::forestSession(id * 10 + 1, h.id, *lastSessionDay, 1));
        h.practiceLog.push_back(test::forestSession(id * 10 + 2, h.id, *lastSessionDay - 3, 1));
    }
    return h;
}

TEST(ForestBodyMemoTest, SummarySentences) {
    using D = PracticeDomain;
    std::vector<Habit> many;
    // 21 is the first count past twenty, where the sentence changes from a number word to digits.
    for (std::uint32_t i = 0; i < 21; ++i)
        many.push_back(memoPractice(i + 1, "x", D::world));
    struct Case {
        const char* name;
        std::vector<Habit> practices;
        std::optional<QString> world;
        const char* expected;
    };
    // In the tie on day 4, "Zither" sorts before "abacus" because capitals come before small
    // letters in code order. So "abacus" is the last name and wins, and it is shown with a
    // capital.
    const std::vector<Case> cases = {
        {"no practices", {}, std::nullopt, "Blank paper, waiting for a first practice."},
        {"no practices on a named world", {}, QStringLiteral("Hesperia"), "Blank paper, waiting for a first practice. The world is called Hesperia."},
        {"one practice without sessions", {memoPractice(1, "wood", D::craft)}, std::nullopt, "One practice. Trails through craft."},
        {"areas once each, in their fixed order",
         {memoPractice(1, "a", D::knowledge, D::body), memoPractice(2, "b", D::knowledge)},
         std::nullopt,
         "Two practices. Trails through knowledge and body."},
        {"the spec's example",
         {memoPractice(1, "chess", D::attention, std::nullopt, 3), memoPractice(2, "piano", D::craft, std::nullopt, 9),
          memoPractice(3, "running", D::body, std::nullopt, 5)},
         QStringLiteral("Hesperia"),
         "Three practices. Trails through attention, craft and body. The newest growth is on Piano. The world is called Hesperia."},
        {"equal latest starts: the name sorting last",
         {memoPractice(1, "Zither", D::craft, std::nullopt, 4), memoPractice(2, "abacus", D::craft, std::nullopt, 4)},
         std::nullopt,
         "Two practices. Trails through craft. The newest growth is on Abacus."},
        {"more than twenty", many, std::nullopt, "21 practices. Trails through world."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(forestSummarySentence(c.practices, c.world), QString::fromUtf8(c.expected));
    }
    EXPECT_EQ(joinedWithAnd({}), QString());
    EXPECT_EQ(joinedWithAnd({QStringLiteral("a")}), QStringLiteral("a"));
    EXPECT_EQ(joinedWithAnd({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}), QStringLiteral("a, b, c and d"));
}

TEST(ForestBodyMemoTest, SummariesAreKeptUntilTheKeyChanges) {
    ForestBodyMemo memo;
    const std::vector<Habit> none;
    EXPECT_EQ(memo.vignetteSummary(none, 1), QStringLiteral("Blank paper, waiting for a first practice. Opens the full forest map."));
    const std::vector<Habit> one{memoPractice(1, "wood", PracticeDomain::craft)};
    // The list now holds a practice but the key is still 1, so the sentence for the empty list is
    // returned.
    EXPECT_EQ(memo.vignetteSummary(one, 1), QStringLiteral("Blank paper, waiting for a first practice. Opens the full forest map."));
    EXPECT_EQ(memo.vignetteSummary(one, 2), QStringLiteral("One practice. Trails through craft. Opens the full forest map."));
    // The vignette has already filled key 2, yet the map gets its own wording: the two summaries
    // are kept apart.
    EXPECT_EQ(memo.mapSummary(one, QStringLiteral("Hesperia"), 2), QStringLiteral("One practice. Trails through craft. The world is called Hesperia."));
    // Neither the list nor the world name is part of the key, so under key 2 both changes go
    // unnoticed.
    EXPECT_EQ(memo.mapSummary(none, QStringLiteral("Other"), 2), QStringLiteral("One practice. Trails through craft. The world is called Hesperia."));
}

TEST(ForestBodyMemoTest, SignatureFollowsWhatShapesTheForestOnly) {
    const std::vector<Habit> base{memoPractice(1, "a", PracticeDomain::craft, std::nullopt, 4), memoPractice(2, "b", PracticeDomain::body)};
    const std::size_t s = forestHabitsSignature(base, 0);
    // Every edit works on a new copy of the base, so edits do not add up and each line tests one
    // difference alone.
    auto changed = [&](auto edit, std::size_t woods = 0) {
        std::vector<Habit> copy = base;
        edit(copy);
        return forestHabitsSignature(copy, woods) != s;
    };
    EXPECT_FALSE(changed([](auto& p) { p[0].name = QStringLiteral("renamed"); }));
    // Moving a session's start leaves the signature alone, while removing a session, further down,
    // changes it.
    EXPECT_FALSE(changed([](auto& p) { p[0].practiceLog[0].startedAt = p[0].practiceLog[0].startedAt + 60; }));
    EXPECT_TRUE(changed([](auto&) {}, 1));
    EXPECT_TRUE(changed([](auto& p) { std::swap(p[0], p[1]); }));
    EXPECT_TRUE(changed([](auto& p) { p[1].isArchived = true; }));
    EXPECT_TRUE(changed([](auto& p) { p[1].secondaryDomain = PracticeDomain::world; }));
    EXPECT_TRUE(changed([](auto& p) { p[1].primaryDomain = PracticeDomain::world; }));
    EXPECT_TRUE(changed([](auto& p) { p[0].practiceLog.pop_back(); }));
    EXPECT_TRUE(changed([](auto& p) { p.pop_back(); }));
}

TEST(ForestBodyMemoTest, FreshKeysAreRecomputedForANewSignatureOrDay) {
    std::vector<Habit> practices{memoPractice(1, "a", PracticeDomain::craft, std::nullopt, 4)};
    const ForestMap map = ForestMap::build(practices, 3, {});
    // The fresh keys are chosen by calendar day, so the instant is turned into a local date first;
    // in UTC it could fall on a neighbouring day.
    const QDate day4 = test::forestDay(4).toQDateTime().toLocalTime().date();
    ForestBodyMemo memo;
    EXPECT_EQ(memo.fresh(map, 1, day4), ForestRenderer::sessionKeys(map, day4));
    EXPECT_FALSE(memo.freshKeys.empty());
    // An empty map has no sessions, so a non-empty answer for it can only be the kept set.
    const ForestMap empty;
    EXPECT_FALSE(memo.fresh(empty, 1, day4).empty()) << "same signature and day: the kept set";
    EXPECT_TRUE(memo.fresh(empty, 2, day4).empty());
    // The signature stays 2 and only the day moves. The sessions lie on days 4 and 1, so day 5 has
    // none.
    EXPECT_TRUE(memo.fresh(map, 2, day4.addDays(1)).empty());
}

}  // namespace
}  // namespace mirn
