#include "reading/FallbackParseDraft.h"
#include "reading/QuickAddReading.h"

#include "ReadingTestSupport.h"

#include <gtest/gtest.h>

namespace mirn {
namespace {

using platform::Date;
using test::berlin;

class QuickAddReadingTest : public ::testing::Test {
protected:
    platform::ManualClock clock{berlin(2025, 6, 11, 10, 29)};  // Wednesday
    QuickAddReading reading{clock, [] { return test::berlinCalendar(); }};
    const std::vector<ListToken::Candidate> lists{{QStringLiteral("work-id"), QStringLiteral("Work")}};
};

TEST_F(QuickAddReadingTest, AddingTakesTheHeldReadingWhileItStands)
{
    const QString typed = QStringLiteral("call bob at 10:45am #work");
    const QString text = QuickAddReading::withoutList(typed, lists);
    EXPECT_EQ(text, QStringLiteral("call bob at 10:45am"));
    reading.read(text, std::nullopt);
    const Date readAt = reading.parsed()->readAt;

    // The marks come from that one reading, placed over the typed text with its list token.
    const std::vector<QuickAddRecognition::Span> marks = reading.marks(typed, lists);
    EXPECT_EQ(marks, QuickAddRecognition::spans(typed, lists, clock.now(), test::berlinCalendar()));
    ASSERT_EQ(marks.size(), 2U);

    clock.advance(60);
    const TaskParseResult captured = reading.forCapture(text, std::nullopt, QStringLiteral("work-id"));
    EXPECT_EQ(reading.parsed()->readAt, readAt);  // not read again
    EXPECT_EQ(captured.resolvedDueDate, berlin(2025, 6, 11, 10, 45));
    EXPECT_EQ(captured.destinationCalendarIdentifier, QStringLiteral("work-id"));
}

TEST_F(QuickAddReadingTest, AddingReadsAgainWhenTheTextChangedOrTheTimePassed)
{
    reading.read(QStringLiteral("call bob at 10:45am"), std::nullopt);
    // Other notes are another reading.
    reading.forCapture(QStringLiteral("call bob at 10:45am"), QStringLiteral("urgent"), std::nullopt);
    EXPECT_EQ(reading.parsed()->notes, QStringLiteral("urgent"));

    // Past the time it found, the held reading no longer says what a new one would.
    clock.advance(20 * 60);
    const TaskParseResult late = reading.forCapture(QStringLiteral("call bob at 10:45am"), QStringLiteral("urgent"), std::nullopt);
    EXPECT_EQ(late.resolvedDueDate, berlin(2025, 6, 12, 10, 45));
}

TEST_F(QuickAddReadingTest, TheModelsFillStaysWithItsTextAndGoesWithANewOne)
{
    const QString text = QStringLiteral("write the essay");
    reading.read(text, std::nullopt);
    FallbackParseDraft answer;
    answer.durationMinutes = 50;
    answer.consumedPhrase = QStringLiteral("the essay 50");
    // The phrase must stand in the line: here it does not, so nothing is filled.
    EXPECT_FALSE(reading.takeFallback(answer, text, clock.now(), {}, lists));

    const QString timed = QStringLiteral("write the essay for 50");
    reading.read(timed, std::nullopt);
    answer.consumedPhrase = QStringLiteral("for 50");
    ASSERT_TRUE(reading.takeFallback(answer, timed, clock.now(), {}, lists));
    EXPECT_EQ(reading.reading()->estimatedDurationRange, (ClosedRange<int>{50, 50}));
    EXPECT_EQ(reading.forCapture(timed, std::nullopt, std::nullopt).estimatedDurationRange, (ClosedRange<int>{50, 50}));
    EXPECT_EQ(reading.forCapture(text, std::nullopt, std::nullopt).durationSource, DurationSource::default_);
    EXPECT_FALSE(reading.fallbackFill());
}

}  // namespace
}  // namespace mirn
