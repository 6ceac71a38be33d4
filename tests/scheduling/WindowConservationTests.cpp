#include "scheduling/WindowComposer.h"

#include "SchedulingTestSupport.h"

#include <gtest/gtest.h>

using namespace mirn;
using test::berlin;

namespace {

ScheduledBlockRef workBlock(const QString& taskID, double seconds)
{
    return ScheduledBlock::make(taskID, berlin(2025, 3, 10, 9), SchedulingState::suggested, seconds, 0.0);
}

}  // namespace

TEST(WindowConservationTest, EveryDeclaredSecondIsPlannedDeferredOrReportedUnaccounted)
{
    const std::vector<ScheduledBlockRef> blocks{workBlock("placed", 3600), workBlock("over", 4000), workBlock("half", 900),
                                                workBlock("carried", 600)};
    const std::map<QString, double> declared{{"placed", 3600}, {"over", 3600}, {"half", 1800}, {"unplaced", 1200},
                                             {"carried", 1800}, {"corrected", 1000}};
    const std::map<QString, ConservationCheck::Correction> corrections{{"corrected", {1500, "floor"}}};
    const std::set<QString> ids{"placed", "over", "half", "unplaced", "carried", "corrected"};

    const ConservationCheck::Result result =
        ConservationCheck::run(ids, blocks, declared, {{"half", "Half done"}}, corrections, {"unplaced"}, {}, {}, {},
                               {{"carried", 900}}, {}, {});

    struct Expected {
        const char* id;
        double planned, overrun, deferred, unaccounted;
    };
    const Expected expected[] = {
        {"carried", 600, 0, 900, 300}, {"corrected", 0, 0, 0, 1500}, {"half", 900, 0, 0, 900},
        {"over", 4000, 400, 0, 0},     {"placed", 3600, 0, 0, 0},     {"unplaced", 0, 0, 1200, 0},
    };
    ASSERT_EQ(result.rows.size(), std::size(expected));
    for (std::size_t i = 0; i < result.rows.size(); ++i) {
        const ConservationCheck::Row& row = result.rows[i];
        SCOPED_TRACE(row.id.toStdString());
        EXPECT_EQ(row.id, QString::fromLatin1(expected[i].id));
        EXPECT_DOUBLE_EQ(row.planned, expected[i].planned);
        EXPECT_DOUBLE_EQ(row.overrunSeconds, expected[i].overrun);
        EXPECT_DOUBLE_EQ(row.deferredSeconds, expected[i].deferred);
        EXPECT_DOUBLE_EQ(row.unaccountedSeconds, expected[i].unaccounted);
        EXPECT_DOUBLE_EQ(row.planned - row.overrunSeconds + row.deferredSeconds + row.unaccountedSeconds, row.declared);
    }
    EXPECT_DOUBLE_EQ(result.totalUnaccountedSeconds, 300 + 1500 + 900);
    EXPECT_EQ(result.rows[2].title, QStringLiteral("Half done"));
    EXPECT_EQ(result.rows[1].correctionNote, QStringLiteral("floor"));
    EXPECT_EQ(ConservationCheck::roundedMinutes(90), 2);
    EXPECT_EQ(ConservationCheck::roundedMinutes(std::nan("")), 0);
}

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
    EXPECT_EQ(texts, QStringList{QStringLiteral("03-12 09:30+5400")});
    EXPECT_EQ(DayBlockLookup::elements<QString>({2, 0}, {"x", "y", "z"}), (std::vector<QString>{"z", "x"}));
}
