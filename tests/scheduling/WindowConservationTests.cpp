/*
 * Checks the DayBlockLookup helpers on small hand-made input: runs of members turned into
 * candidates by id, slots worded as text, and elements picked by position.
 */
#include "scheduling/WindowComposer.h"

#include "SchedulingTestSupport.h"

#include <gtest/gtest.h>

using namespace mirn;
using test::berlin;

TEST(DayBlockLookupTest, RunsSlotsAndPositions)
{
    using Member = RunComposer::Member;
    Member a;
    a.id = "a";
    Member b;
    b.id = "b";
    Member missing;
    missing.id = "x";
    const std::map<QString, int> candidates{{"a", 1}, {"b", 2}};
    // Order within a run is kept, so b before a gives 2, 1. The unknown x is dropped, and a run
    // left with nothing stays as an empty run.
    const auto runs = DayBlockLookup::runsToCandidates<int>({{b, missing, a}, {missing}}, candidates);
    EXPECT_EQ(runs, (std::vector<std::vector<int>>{{2, 1}, {}}));

    const platform::Calendar calendar = test::calendarIn(test::kZone);
    const platform::Date start = berlin(2025, 3, 12, 9, 30);
    const auto texts = DayBlockLookup::slotDescriptions({{start, start + 5400.7}}, [&](platform::Date date) {
        const auto parts = calendar.components(date);
        return QStringLiteral("%1-%2 %3:%4")
            .arg(*parts.month, 2, 10, QLatin1Char('0'))
            .arg(*parts.day, 2, 10, QLatin1Char('0'))
            .arg(*parts.hour, 2, 10, QLatin1Char('0'))
            .arg(*parts.minute, 2, 10, QLatin1Char('0'));
    });
    // The slot's length follows the start in whole seconds, cut rather than rounded: 5400.7 gives
    // 5400, not 5401.
    EXPECT_EQ(texts, QStringList{QStringLiteral("03-12 09:30+5400")});
    // Positions count from zero and set the output order: 2 then 0 gives z, x.
    EXPECT_EQ(DayBlockLookup::elements<QString>({2, 0}, {"x", "y", "z"}), (std::vector<QString>{"z", "x"}));
}
