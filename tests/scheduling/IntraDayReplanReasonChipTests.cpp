/*
 * Builds the context behind a block's reason and checks the short text chosen from it. A context
 * is either filled by hand or made from a reminder, an optional record, an optional block and a
 * function giving the peak for a date. From there reasonChip picks a text by the leading weight of
 * the breakdown, and deadlineChip words the due date against now.
 */
#include "SchedulingTestSupport.h"

#include "model/ScheduledBlock.h"
#include "scheduling/SurprisingDecision.h"

#include <gtest/gtest.h>

using namespace mirn;
using test::berlin;

namespace {

// The values are stored by position, so the parameters must follow the order of the fields in
// PriorityBreakdown; a swap would still compile.
PriorityBreakdown weights(double deadline, double pressure, double load, double resonance, double batching)
{
    return PriorityBreakdown{deadline, pressure, load, resonance, batching};
}

}  // namespace

TEST(ReasonChipTest, TheLeadingFactorNamesTheChipWhenItLeadsClearly)
{
    struct Case {
        const char* name;
        std::optional<PriorityBreakdown> breakdown;
        double load;
        bool inPeak;
        std::optional<QString> category;
        std::optional<QString> chip;
    };
    const QString roomy = QStringLiteral("Fits here, with room to spare");
    // The lead is measured on shares of the total. Weights of 4, 8, 5 and 3 add up to 20, so
    // pressure has 0.40 against 0.25 for load: a margin of 0.15, which is enough, while 0.1 is
    // not. No breakdown gives no chip, whereas all zeros give the roomy one. For load, 0.6 counts
    // as heavy and 0.59 as light, even in the peak.
    const std::vector<Case> cases{
        {"no breakdown", std::nullopt, 0.5, false, std::nullopt, std::nullopt},
        {"all zero", weights(0, 0, 0, 0, 0), 0.5, false, std::nullopt, roomy},
        {"margin 0.1", weights(0, 0.5, 0.4, 0.1, 0), 0.5, false, std::nullopt, roomy},
        {"deadline and pressure level", weights(0.4, 0.4, 0.2, 0, 0), 0.5, false, std::nullopt, roomy},
        {"margin exactly 0.15", weights(4, 8, 5, 3, 0), 0.5, false, std::nullopt, QStringLiteral("Keeping pace with your stakes")},
        {"heavy in the peak", weights(0, 0, 1, 0, 0), 0.6, true, std::nullopt, QStringLiteral("Your peak, and today's heaviest")},
        {"heavy outside it", weights(0, 0, 1, 0, 0), 0.8, false, std::nullopt, QStringLiteral("Heavy focus, placed while you're fresh")},
        {"light", weights(0, 0, 1, 0, 0), 0.59, true, std::nullopt, QStringLiteral("Light lift, easy momentum")},
        {"resonance", weights(0, 0, 0, 1, 0), 0.5, false, std::nullopt, QStringLiteral("Fits your energy right now")},
        {"batching with a category", weights(0, 0, 0, 0, 1), 0.5, false, QStringLiteral("Deep Focus"),
         QStringLiteral("Batches with your Deep Focus work")},
        {"batching with an empty category", weights(0, 0, 0, 0, 1), 0.5, false, QString(), QStringLiteral("Batches with neighbouring work")},
        {"deadline, without a due date", weights(1, 0, 0, 0, 0), 0.5, false, std::nullopt, QStringLiteral("Deadline pressure")},
    };
    for (const Case& c : cases) {
        ReasonContext context;
        context.breakdown = c.breakdown;
        context.cognitiveLoad = c.load;
        context.slotInPeakWindow = c.inPeak;
        context.taskCategory = c.category;
        EXPECT_EQ(context.reasonChip(), c.chip) << c.name;
    }
}

TEST(ReasonChipTest, TheDeadlineChipCountsHoursOnlyWithinADayAndAHalf)
{
    const platform::Date now = berlin(2025, 3, 10, 10);
    const platform::Calendar calendar = test::calendarIn(test::kZone);
    const auto noPeak = [](platform::Date) { return DateInterval{}; };
    struct Case {
        const char* name;
        platform::Date due;
        QString chip;
    };
    // Hours are rounded down, so 40 minutes give 0 and 90 give 1. From 10:00, 22:01 the next day
    // is 36 hours and one minute away, just too far for hours, and the calendar day decides
    // instead.
    for (const Case& c : std::vector<Case>{
             {"40 minutes away", berlin(2025, 3, 10, 10, 40), QStringLiteral("Due in 0 hours")},
             {"90 minutes away", berlin(2025, 3, 10, 11, 30), QStringLiteral("Due in 1 hour")},
             {"five hours away", berlin(2025, 3, 10, 15), QStringLiteral("Due in 5 hours")},
             {"earlier today", berlin(2025, 3, 10, 9), QStringLiteral("Due today")},
             {"just past 36 hours, tomorrow", berlin(2025, 3, 11, 22, 1), QStringLiteral("Due tomorrow")},
             {"in three days", berlin(2025, 3, 13, 9), QStringLiteral("Deadline pressure")},
             {"yesterday", berlin(2025, 3, 9, 23), QStringLiteral("Overdue. Cleared first.")},
         }) {
        // Neither record nor block is needed here, since the deadline text rests on the reminder's
        // due date, now and the calendar.
        const ReasonContext context = ReasonContext::make(*test::reminder("t", c.due), nullptr, nullptr, now, calendar, noPeak);
        EXPECT_EQ(context.deadlineChip(), c.chip) << c.name;
    }
    const ReasonContext undated = ReasonContext::make(*test::reminder("t"), nullptr, nullptr, now, calendar, noPeak);
    EXPECT_EQ(undated.deadlineChip(), QStringLiteral("Deadline pressure"));
    EXPECT_FALSE(undated.dueDaysFromToday);
}

TEST(ReasonChipTest, TheContextReadsTheRecordBeforeTheBlock)
{
    const platform::Date now = berlin(2025, 3, 10, 10);
    const platform::Calendar calendar = test::calendarIn(test::kZone);
    const DateInterval peak{berlin(2025, 3, 10, 9), berlin(2025, 3, 10, 12)};
    const auto peakOf = [&peak](platform::Date) { return peak; };
    // Starts exactly where the peak ends, to show that the end does not belong to it.
    auto block = ScheduledBlock::make("t", peak.end, SchedulingState::suggested, 1800, 1.0);
    block->cognitiveLoad = 0.9;
    // All weight lies on load, so the chip checked further down depends on the load value the
    // context took.
    block->priorityBreakdown = weights(0, 0, 1, 0, 0);

    const ReasonContext fromBlock = ReasonContext::make(*test::reminder("t"), nullptr, block.get(), now, calendar, peakOf);
    EXPECT_FALSE(fromBlock.slotInPeakWindow) << "the peak's end is outside it";
    EXPECT_EQ(fromBlock.cognitiveLoad, 0.9);
    EXPECT_FALSE(fromBlock.taskCategory);
    EXPECT_EQ(fromBlock.breakdown, block->priorityBreakdown);

    auto meta = test::meta("t", 1800);
    meta->setCognitiveLoad(0.3);
    meta->setTaskCategoryRaw(QStringLiteral("Admin"));
    // Moved to the first moment of the peak before the next context is made, because the context
    // reads the block's start when it is built.
    block->setScheduledTime(peak.start);
    // The record says 0.3 and the block still says 0.9. The record wins, which turns the chip from
    // heavy focus to light lift.
    const ReasonContext fromRecord = ReasonContext::make(*test::reminder("t"), meta.get(), block.get(), now, calendar, peakOf);
    EXPECT_TRUE(fromRecord.slotInPeakWindow);
    EXPECT_EQ(fromRecord.cognitiveLoad, 0.3);
    EXPECT_EQ(fromRecord.taskCategory, QStringLiteral("Admin"));
    EXPECT_EQ(fromRecord.reasonChip(), QStringLiteral("Light lift, easy momentum"));

    // With no source for the load it falls back to 0.5, and without a block there is no breakdown,
    // hence no chip.
    const ReasonContext alone = ReasonContext::make(*test::reminder("t"), nullptr, nullptr, now, calendar, peakOf);
    EXPECT_EQ(alone.cognitiveLoad, 0.5);
    EXPECT_FALSE(alone.reasonChip());
}
