/*
 * Checks how a tour identity picks its task out of a candidate list, with no window or app state
 * involved. A table pairs each identity, candidate list and currently held id with the id that
 * should come back, and one loop passes every row to resolve. The rows go from the created id,
 * through title and due day, to the rules that break ties between twins.
 */
#include "ui/tour/TourTaskIdentity.h"

#include <gtest/gtest.h>

using namespace mirn;

namespace {

using Candidate = TourTaskIdentity::Candidate;

// Times are offsets from one fixed instant, so results don't depend on when the test runs; at(48)
// is two days after at(0).
platform::Date at(double hoursFromBase)
{
    return platform::Date(800'000'000.0 + 3600.0 * hoursFromBase);
}

}  // namespace

TEST(TourTaskIdentityTest, ResolvesByCreatedIdThenTitleDayAndNewest)
{
    const platform::Calendar cal = platform::Calendar::current();
    // Nine hours into the local day leaves room on both sides: friday + 3600 is still the same day
    // in any time zone, while friday + 86400 falls on the next.
    const platform::Date friday = cal.startOfDay(at(48)) + 9 * 3600;
    struct Case {
        const char* name;
        TourTaskIdentity identity;
        std::vector<Candidate> candidates;
        // The id held before the call; it wins a tie but gives way to a strictly newer twin.
        std::optional<QString> current;
        std::optional<QString> expected;
    };
    // Only the first row lists a candidate with id "a", so the other rows using this identity must
    // match by title and day.
    const TourTaskIdentity physics{QStringLiteral("a"), QStringLiteral("Physics problem set"), friday};
    // Candidates read as id, title, due, creation time. The blank title row offers an equally
    // blank, undated candidate, so a plain comparison after trimming would wrongly match. In the
    // last row "b" is both current and later in the list, so "c" can win only through its creation
    // time.
    const std::vector<Case> cases{
        {"created id wins over a newer twin", physics,
         {{"a", "Physics problem set", friday, at(0)}, {"b", "Physics problem set", friday, at(5)}}, std::nullopt, "a"},
        {"created id gone: found by title and day, case and spaces ignored", physics,
         {{"x", "Other", friday, at(9)}, {"b", "  physics PROBLEM set ", friday + 3600, at(1)}}, std::nullopt, "b"},
        {"blank title", {std::nullopt, QStringLiteral("  "), std::nullopt}, {{"b", "", std::nullopt, std::nullopt}}, std::nullopt,
         std::nullopt},
        {"due on one side only never matches", physics, {{"b", "Physics problem set", std::nullopt, at(1)}}, std::nullopt,
         std::nullopt},
        {"both undated match", {std::nullopt, QStringLiteral("Physics problem set"), std::nullopt},
         {{"b", "Physics problem set", std::nullopt, at(1)}}, std::nullopt, "b"},
        {"another day never matches", physics, {{"b", "Physics problem set", friday + 86400, at(1)}}, std::nullopt,
         std::nullopt},
        {"undated twins: later in the list", physics,
         {{"b", "Physics problem set", friday, std::nullopt}, {"c", "Physics problem set", friday, std::nullopt}},
         std::nullopt, "c"},
        {"current kept against an equal date", physics,
         {{"b", "Physics problem set", friday, at(1)}, {"c", "Physics problem set", friday, at(1)}}, QString("b"), "b"},
        {"current left for a strictly newer", physics,
         {{"b", "Physics problem set", friday, at(1)}, {"c", "Physics problem set", friday, at(2)}}, QString("b"), "c"},
        {"dated current kept against an undated newest", physics,
         {{"b", "Physics problem set", friday, at(1)}, {"c", "Physics problem set", friday, std::nullopt}}, QString("b"), "b"},
        {"undated current left for a dated one", physics,
         {{"c", "Physics problem set", friday, at(1)}, {"b", "Physics problem set", friday, std::nullopt}}, QString("b"), "c"},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the row's name tells which one
    // failed.
    for (const Case& c : cases)
        EXPECT_EQ(c.identity.resolve(c.candidates, c.current, cal), c.expected) << c.name;
}
