/*
 * Checks how loads learned from task titles are keyed, looked up, pruned, aligned and stored as
 * JSON. Most tests write entries straight into the model through put, so keys, families, loads and
 * dates are set up directly and no recording step is involved. Titles that differ only in their
 * trailing number share a family key, and load and the family helpers reach sibling entries
 * through it. familyAlignment works apart from the entries, on a plain list of members. Loads are
 * compared exactly except for one even-count median, where binary rounding gets in the way.
 */
#include "model/LearnedLoadModel.h"

#include <gtest/gtest.h>

using namespace mirn;
using platform::Date;
using Entry = LearnedLoadModel::Entry;
using Member = LearnedLoadModel::FamilyMember;

namespace {

// A fixed moment instead of the clock, so the age order in the pruning test is the same on each
// run.
const Date kLearnedLoadModelNow(800000000.0);

// The family key comes from the real familyKey, so a title without a family gets an entry whose
// family is nullopt. The two loads are independent: either, both or neither may be present.
Entry entryFor(const QString& title, std::optional<double> inferred, std::optional<double> userSet, Date when = kLearnedLoadModelNow)
{
    return Entry{LearnedLoadModel::familyKey(title), inferred, userSet, when};
}

// Titles that normalize to the same key share one slot, so a second put for such a title replaces
// the first entry instead of adding one.
void put(LearnedLoadModel& model, const QString& title, std::optional<double> inferred, std::optional<double> userSet,
         Date when = kLearnedLoadModelNow)
{
    model.entries[LearnedLoadModel::titleKey(title)] = entryFor(title, inferred, userSet, when);
}

}  // namespace

// A family is what is left once the trailing number is taken off, and each accepted result here
// still has two words: "Read chapter 3" gives "read chapter", while "Chapter 3" would leave one
// word and has no family. IV counts as a number but a lone x or v does not, nor does a spelled-out
// three. In "Lecture 4 - notes" more words follow the number, so it is not trailing.
TEST(LearnedLoadModel, FamilyKeys)
{
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {"Read chapter 3", QStringLiteral("read chapter")},
        {"Read Chapter 3 (part 2)", QStringLiteral("read chapter")},
        {"Pay invoice No. 7", QStringLiteral("pay invoice")},
        {"Read Volume IV", QStringLiteral("read volume")},
        {"Ship release V2", QStringLiteral("ship release")},
        {"Ship release v.3", QStringLiteral("ship release")},
        {"Math homework #5", QStringLiteral("math homework")},
        {"Read: chapter 3", QStringLiteral("read: chapter")},
        {"Review notes 2 3", QStringLiteral("review notes")},
        {"Review notes 2 -", QStringLiteral("review notes")},
        {"Lesen Kapitel \u0663", QStringLiteral("lesen kapitel")},  // Arabic-Indic three
        {"Chapter 3", std::nullopt},
        {"Essay part 2", std::nullopt},
        {"Lecture 4 - notes", std::nullopt},
        {"Release v2.1", std::nullopt},
        {"Read chapter x", std::nullopt},
        {"Read chapter v", std::nullopt},
        {"Plan part three", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const auto& [title, family] : cases)
        EXPECT_EQ(LearnedLoadModel::familyKey(QString::fromUtf8(title)), family) << title;
    // Unlike the family key, the title key keeps the number, so chapter 3 and chapter 4 have
    // entries of their own.
    EXPECT_EQ(LearnedLoadModel::titleKey(QStringLiteral("  Read   Chapter 3 ")), QStringLiteral("read chapter 3"));
}

TEST(LearnedLoadModel, LoadPrefersPersonSetThenFamilyThenInferredThenFamilyMedian)
{
    LearnedLoadModel model;
    put(model, QStringLiteral("Read chapter 3"), 0.4, std::nullopt);
    put(model, QStringLiteral("Read chapter 4"), std::nullopt, 0.8);
    EXPECT_EQ(model.load(QStringLiteral("Read chapter 3")), 0.8) << "the family's person-set load outranks the inferred one";
    EXPECT_EQ(model.load(QStringLiteral("read   CHAPTER 5")), 0.8) << "a title without an entry takes the family's";
    // A blank title and one with neither an entry nor a family both give nullopt rather than some
    // default load.
    EXPECT_EQ(model.load(QStringLiteral("   ")), std::nullopt);
    EXPECT_EQ(model.load(QStringLiteral("Something else")), std::nullopt);

    // Two different person-set loads: no agreement, so the own inferred load, then the family median.
    put(model, QStringLiteral("Read chapter 6"), std::nullopt, 0.6);
    // The person-set loads are now 0.8 and 0.6. They speak for the family only when they agree;
    // they are not averaged to 0.7.
    EXPECT_EQ(model.familyUserSetLoad(QStringLiteral("Read chapter 3")), std::nullopt);
    EXPECT_EQ(model.load(QStringLiteral("Read chapter 3")), 0.4);
    // Chapter 9 has no entry of its own. The median mixes both kinds of load: the inferred 0.4 and
    // the person-set 0.8 and 0.6.
    EXPECT_EQ(model.load(QStringLiteral("Read chapter 9")), 0.6) << "median of 0.4, 0.8, 0.6";
    // The own person-set load wins over everything.
    EXPECT_EQ(model.load(QStringLiteral("Read chapter 6")), 0.6);
}

TEST(LearnedLoadModel, FamilyLoadsAndMedian)
{
    LearnedLoadModel model;
    put(model, QStringLiteral("Read chapter 4"), 0.5, std::nullopt);
    put(model, QStringLiteral("Read chapter 3"), 0.9, std::nullopt);
    // With both loads present, the family list takes the person-set 0.2 and leaves out the
    // inferred 0.1.
    put(model, QStringLiteral("Read chapter 1"), 0.1, 0.2);
    put(model, QStringLiteral("Read chapter 2"), 0.4, std::nullopt);
    put(model, QStringLiteral("Read chapter 7"), std::nullopt, std::nullopt);  // contributes nothing
    // The second argument names a title to leave out, which is why chapter 4's 0.5 is missing. The
    // result does not follow the order of the puts, which would be 0.9, 0.2, 0.4.
    EXPECT_EQ(model.familyLoads(QStringLiteral("Read chapter 4"), QStringLiteral("Read chapter 4")), (std::vector<double>{0.2, 0.4, 0.9}));
    // The input is unsorted on purpose: median has to order the values itself before taking the
    // middle one.
    EXPECT_EQ(LearnedLoadModel::median({0.9, 0.2, 0.4}), 0.4);
    // An even count takes the mean of the middle two, (0.2 + 0.4) / 2. In binary floating point
    // that is not exactly 0.3, hence the tolerance.
    EXPECT_NEAR(*LearnedLoadModel::median({0.4, 0.2}), 0.3, 1e-12);
    EXPECT_EQ(LearnedLoadModel::median({}), std::nullopt);
    EXPECT_TRUE(model.familyLoads(QStringLiteral("Chapter 3")).empty()) << "no family key";
    // Chapter 7 has an entry but no loads. A single person-set load in the family, chapter 1's
    // 0.2, is enough to count as agreement.
    EXPECT_EQ(model.familyUserSetLoad(QStringLiteral("Read chapter 7")), 0.2);
}

TEST(LearnedLoadModel, PruningKeepsPersonSetLoadsLongest)
{
    LearnedLoadModel model;
    // Dates rise with i from 1000 seconds before the fixed moment, so task 0 is the oldest
    // inferred entry.
    for (int i = 0; i < 500; ++i)
        put(model, QStringLiteral("task %1 x").arg(i), 0.5, std::nullopt, kLearnedLoadModelNow - 1000.0 + i);
    // Far older than the inferred entries, so pruning by date alone would drop this one first. Of
    // the 501 entries one has to go, and it must be task 0.
    put(model, QStringLiteral("ancient person set"), std::nullopt, 0.9, Date(0.0));
    EXPECT_EQ(model.entries.size(), 501u);
    const LearnedLoadModel pruned = model.pruned();
    EXPECT_EQ(pruned.entries.size(), 500u);
    EXPECT_TRUE(pruned.entries.contains(QStringLiteral("ancient person set")));
    EXPECT_FALSE(pruned.entries.contains(QStringLiteral("task 0 x")));
    EXPECT_TRUE(pruned.entries.contains(QStringLiteral("task 1 x")));
    LearnedLoadModel small;
    put(small, QStringLiteral("one"), 0.5, std::nullopt);
    EXPECT_EQ(small.pruned(), small);
}

TEST(LearnedLoadModel, FamilyAlignment)
{
    const auto member = [](const char* id, const char* title, double load, bool userSet = false,
                           std::optional<QString> category = std::nullopt) {
        return Member{QString::fromLatin1(id), QString::fromLatin1(title), load, userSet, category};
    };
    struct Case {
        const char* name;
        std::vector<Member> members;
        // Maps member ids to their new loads. A member that already sits at the target is absent.
        std::map<QString, double> expected;
    };
    // A family moves when its spread exceeds the threshold, towards the agreed person-set load or
    // else the median. In the first case 0.2, 0.3 and 0.6 have the median 0.3, so a and c move and
    // b already fits. In the second, 0.45 - 0.3 as doubles lands a hair above 0.15, so a bare
    // greater-than against 0.15 would move members. With a shared category 0.2 and 0.8 meet at
    // 0.5, but a category on one side alone keeps the two apart.
    const std::vector<Case> cases = {
        {"median of a family without person-set loads",
         {member("a", "Read chapter 1", 0.2), member("b", "Read chapter 2", 0.3), member("c", "Read chapter 3", 0.6)},
         {{QStringLiteral("a"), 0.3}, {QStringLiteral("c"), 0.3}}},
        {"a spread of exactly the threshold", {member("a", "Read chapter 1", 0.3), member("b", "Read chapter 2", 0.45)}, {}},
        {"a person-set load is the target and never moves",
         {member("a", "Read chapter 1", 0.2), member("b", "Read chapter 2", 0.8, true), member("c", "Read chapter 3", 0.8)},
         {{QStringLiteral("a"), 0.8}}},
        {"disagreeing person-set loads", {member("a", "Read chapter 1", 0.2, true), member("b", "Read chapter 2", 0.8, true)}, {}},
        {"only one with a category", {member("a", "Read chapter 1", 0.2, false, QStringLiteral("Deep Focus")), member("b", "Read chapter 2", 0.8)},
         {}},
        {"same category takes part",
         {member("a", "Read chapter 1", 0.2, false, QStringLiteral("Deep Focus")),
          member("b", "Read chapter 2", 0.8, false, QStringLiteral("Deep Focus"))},
         {{QStringLiteral("a"), 0.5}, {QStringLiteral("b"), 0.5}}},
        {"families never mix; a lone member and titles without family stay",
         {member("a", "Read chapter 1", 0.2), member("b", "Pay invoice 2", 0.9), member("c", "Chapter 3", 0.9)},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LearnedLoadModel::familyAlignment(c.members, LearnedLoadModel::kAlignmentSpread), c.expected);
    }
}

TEST(LearnedLoadModel, JsonRoundTripAndStrictDecoding)
{
    LearnedLoadModel model;
    // One entry lacks the person-set load and the other the inferred one, so the round trip covers
    // a missing field on either side. The second date is negative, a moment before the reference
    // point.
    put(model, QStringLiteral("Read chapter 3"), 0.4, std::nullopt, Date(123.5));
    put(model, QStringLiteral("Wash car"), std::nullopt, 0.25, Date(-7.0));
    const QByteArray json = model.encoded();
    EXPECT_FALSE(json.contains("null")) << "absent values are left out";
    EXPECT_TRUE(json.contains("\"lastUpdated\":123.5"));
    EXPECT_EQ(LearnedLoadModel::decoded(json), model);

    // Decoding is all or nothing: an entry without lastUpdated, or with a load of the wrong type,
    // rejects the whole document instead of just dropping that entry.
    const char* broken[] = {"", "not json", "[]", "{}", "{\"entries\":[]}", "{\"entries\":{\"a\":{}}}",
                            "{\"entries\":{\"a\":{\"lastUpdated\":1,\"inferred\":\"high\"}}}"};
    for (const char* text : broken)
        EXPECT_EQ(LearnedLoadModel::decoded(QByteArray(text)), std::nullopt) << text;
    // Unknown fields are tolerated, and both loads may be missing: lastUpdated is enough to make
    // an entry.
    EXPECT_EQ(LearnedLoadModel::decoded("{\"entries\":{\"a\":{\"lastUpdated\":1,\"extra\":true}}}")->entries.size(), 1u);
}
