/*
 * Checks how a typed line becomes a title, due date, duration and recurrence. The parser asks a
 * metadata extractor for its findings, then settles what they leave open: it falls back to the
 * typed line for a blank title, turns seconds into minutes, and works out a first due date for a
 * recurrence. One test runs the real extractor; two others use a stub with fixed findings to reach
 * values that typed text would not give. A manual clock fixes the current moment, so relative
 * words such as "tomorrow" have one right answer.
 */
#include "reading/QuickAddParser.h"

#include "ReadingTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace mirn {
namespace {

using platform::Date;
using test::berlin;

// Wednesday 11 June 2025, 10:00 in Berlin.
const Date kQuickAddParserNow = berlin(2025, 6, 11, 10, 0);

// Hands the parser fixed findings, for the values the rule stages never produce themselves.
class GivenFindings final : public MetadataExtracting {
public:
    // Tests change these fields after the parser is built and expect the next parse to see them,
    // so the parser must work on this object and not on a copy. It therefore has to outlive the
    // parser.
    ExtractedMetadata metadata;
    std::optional<Date> dueDate;

    ExtractedMetadata extract(const QString&, std::optional<Date>& date) const override
    {
        // The date is overwritten even when it is absent, so nothing is left over from an earlier
        // call.
        date = dueDate;
        return metadata;
    }
};

TEST(QuickAddParser, ReadsATypedLine)
{
    platform::ManualClock clock(kQuickAddParserNow);
    // The locale is passed explicitly so that the results do not depend on the machine running the
    // test.
    const DefaultMetadataExtractor extractor(clock, test::berlinCalendar(),
                                             QLocale(QLocale::English, QLocale::UnitedStates));
    const QuickAddParser parser(extractor, clock, test::berlinCalendar());

    const QuickAddParseResult rent = parser.parse(QStringLiteral("pay rent tomorrow 5pm 30m"));
    EXPECT_EQ(rent.cleanTitle, QStringLiteral("pay rent"));
    EXPECT_EQ(rent.durationMinutes, 30);
    EXPECT_EQ(rent.dueDate, berlin(2025, 6, 12, 17));
    EXPECT_EQ(rent.provenance, (ParseProvenance{true, true}));
    // "5pm" stands without a word such as "by" or "at", which is what the bare phrasing records.
    EXPECT_EQ(rent.duePhrasing, DuePhrasing::bare);

    // A line made only of recognised phrases keeps its own trimmed text as title.
    EXPECT_EQ(parser.parse(QStringLiteral("  tomorrow 30m ")).cleanTitle, QStringLiteral("tomorrow 30m"));

    // A recurrence without a day is due on its first occurrence, and that date counts as certain.
    const QuickAddParseResult standup = parser.parse(QStringLiteral("Every Friday standup"));
    EXPECT_EQ(standup.dueDate, berlin(2025, 6, 13));
    EXPECT_TRUE(standup.provenance.dueDateIsParserCertain);
    // Weekdays are numbered from Sunday as 1, so Friday is 6.
    EXPECT_EQ(standup.recurrence, RecurrenceKind::weekday(6));

    // A typed date off the recurrence's days starts the series on its first day after that date.
    EXPECT_EQ(parser.parse(QStringLiteral("gym every monday on thursday")).dueDate, berlin(2025, 6, 16));
    EXPECT_EQ(parser.parse(QStringLiteral("gym every monday next week")).dueDate, berlin(2025, 6, 16));
    // A weekly recurrence is not tied to a weekday, so the typed Thursday is itself the first day
    // and nothing is moved.
    EXPECT_EQ(parser.parse(QStringLiteral("gym weekly on thursday")).dueDate, berlin(2025, 6, 12));

    const QuickAddParseResult plain = parser.parse(QStringLiteral("buy milk"));
    EXPECT_EQ(plain, (QuickAddParseResult{QStringLiteral("buy milk"), {}, {}, {}, {}, false, {}}));
}

TEST(QuickAddParser, TurnsSecondsIntoWholeMinutes)
{
    platform::ManualClock clock(kQuickAddParserNow);
    GivenFindings extractor;
    const QuickAddParser parser(extractor, clock, test::berlinCalendar());

    // Seconds are divided by 60 and rounded down, then raised to at least 5: 3599 gives 59, while
    // 90 gives 1 and so 5. Zero and negative values also end at 5. Infinity, NaN and values too
    // large for an integer give no duration at all, so they must be caught before the conversion.
    const std::pair<double, std::optional<int>> cases[] = {
        {90.0, 5},
        {3599.0, 59},
        {0.0, 5},
        {-600.0, 5},
        {86400.0, 1440},
        {std::numeric_limits<double>::infinity(), std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {1e300, std::nullopt},
    };
    for (const auto& [seconds, minutes] : cases) {
        SCOPED_TRACE(seconds);
        extractor.metadata.durationSeconds = seconds;
        const QuickAddParseResult result = parser.parse(QStringLiteral("x"));
        EXPECT_EQ(result.durationMinutes, minutes);
        // Certainty follows the result: a duration that was thrown away must not still be reported
        // as certain.
        EXPECT_EQ(result.provenance.durationIsParserCertain, minutes.has_value());
    }
}

TEST(QuickAddParser, PinsOnlyWithADueDate)
{
    platform::ManualClock clock(kQuickAddParserNow);
    GivenFindings extractor;
    // With nothing left after cleaning, the title falls back to the trimmed input.
    extractor.metadata.cleanedText = QStringLiteral("  ");
    // The extractor claims a pinned day but gives no date, and the parser must drop the claim.
    extractor.metadata.dueDayPinned = true;
    const QuickAddParser parser(extractor, clock, test::berlinCalendar());
    const QuickAddParseResult unpinned = parser.parse(QStringLiteral(" on friday "));
    EXPECT_FALSE(unpinned.dueDayPinned);
    EXPECT_EQ(unpinned.cleanTitle, QStringLiteral("on friday"));

    extractor.dueDate = berlin(2025, 6, 13);
    EXPECT_TRUE(parser.parse(QStringLiteral("x")).dueDayPinned);
}

struct OccurrenceCase {
    RecurrenceKind recurrence;
    Date now;
    Date first;
};

// The result is midnight of a later day, never today. On Friday 13 June a Friday recurrence gives
// 20 June, and the weekday recurrence skips the weekend to Monday the 16th. Monthly from 31
// January is shortened to 28 February, because February has no 31st.
TEST(QuickAddParser, FirstOccurrenceFallsAfterToday)
{
    const OccurrenceCase cases[] = {
        {RecurrenceKind::daily(), kQuickAddParserNow, berlin(2025, 6, 12)},
        {RecurrenceKind::weekly(), kQuickAddParserNow, berlin(2025, 6, 18)},
        {RecurrenceKind::monthly(), berlin(2025, 1, 31, 9), berlin(2025, 2, 28)},
        {RecurrenceKind::weekday(6), berlin(2025, 6, 13, 9), berlin(2025, 6, 20)},  // Friday on a Friday
        {RecurrenceKind::weekday(2), kQuickAddParserNow, berlin(2025, 6, 16)},
        {RecurrenceKind::everyWeekday(), berlin(2025, 6, 13, 9), berlin(2025, 6, 16)},  // Friday
        {RecurrenceKind::everyWeekday(), berlin(2025, 6, 14, 9), berlin(2025, 6, 16)},  // Saturday
        {RecurrenceKind::everyWeekday(), kQuickAddParserNow, berlin(2025, 6, 12)},                    // Wednesday
    };
    const platform::Calendar calendar = test::berlinCalendar();
    for (const OccurrenceCase& c : cases) {
        EXPECT_EQ(QuickAddParser::firstOccurrence(c.recurrence, c.now, calendar), c.first);
    }
    // Weekday numbers beyond 7 match no day, so the answer is absent.
    EXPECT_FALSE(QuickAddParser::firstOccurrence(RecurrenceKind::weekday(9), kQuickAddParserNow, calendar));
}

}  // namespace
}  // namespace mirn
