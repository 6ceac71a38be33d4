#include "reading/FastParser.h"

#include "ReadingTestSupport.h"

#include <gtest/gtest.h>

namespace mirn {
namespace {

using platform::Date;
using test::berlin;

// Wednesday 11 June 2025, 10:00 in Berlin.
const Date kNow = berlin(2025, 6, 11, 10, 0);

struct PipelineCase {
    const char* line;
    Date now;
    const char* title;
    std::optional<double> seconds;
    std::optional<Date> due;
    std::optional<DuePhrasing> phrasing;
    bool pinned;
    std::optional<RecurrenceKind> recurrence;
};

TEST(MetadataExtraction, RunsTheStagesInOrder)
{
    const PipelineCase cases[] = {
        {"pay rent tomorrow 5pm 30m", kNow, "pay rent", 1800, berlin(2025, 6, 12, 17), DuePhrasing::bare, false, {}},
        // The clock stage reads "by 5pm" across the gap the day stage left.
        {"submit report by friday 5pm", kNow, "submit report", {}, berlin(2025, 6, 13, 17), DuePhrasing::by, false, {}},
        {"dentist on tuesday at 3pm", kNow, "dentist", {}, berlin(2025, 6, 17, 15), DuePhrasing::at, true, {}},
        {"dentist on tuesday 3pm", kNow, "dentist", {}, berlin(2025, 6, 17, 15), DuePhrasing::at, true, {}},
        {"dentist on tuesday by 3pm", kNow, "dentist", {}, berlin(2025, 6, 17, 15), DuePhrasing::by, false, {}},
        {"dentist on tuesday around 3pm", kNow, "dentist", {}, berlin(2025, 6, 17, 15), DuePhrasing::around, true, {}},
        {"dentist on tuesday", kNow, "dentist", {}, berlin(2025, 6, 17), std::nullopt, true, {}},
        {"lunch with sam on dec 5th", kNow, "lunch with sam", {}, berlin(2025, 12, 5), std::nullopt, true, {}},
        // Durations in several forms; side by side they add up, a comma between stops the count.
        {"1h 30m review", kNow, "review", 5400, {}, {}, false, {}},
        {"1.5h review", kNow, "review", 5400, {}, {}, false, {}},
        {"1,5h review", kNow, "review", 5400, {}, {}, false, {}},
        {"for 45 mins read", kNow, "read", 2700, {}, {}, false, {}},
        {"read 20 min.", kNow, "read", 1200, {}, {}, false, {}},
        {"2 days trip planning", kNow, "trip planning", 86400, {}, {}, false, {}},
        {"read 30\u00a0min", kNow, "read", 1800, {}, {}, false, {}},  // a no-break space is white space too
        {"call at\u00a03pm", kNow, "call", {}, berlin(2025, 6, 11, 15), DuePhrasing::at, false, {}},
        {"review 1h, 30m", kNow, "review, 30m", 3600, {}, {}, false, {}},
        {"read 99999999999999999999999h", kNow, "read", 86400, {}, {}, false, {}},
        // "in N days" is a due day, not a duration.
        {"call mom in 3 days", kNow, "call mom", {}, berlin(2025, 6, 14), {}, false, {}},
        {"call mom in 1 day 20m", kNow, "call mom", 1200, berlin(2025, 6, 12), {}, false, {}},
        {"write report 2h, due in 3 days", kNow, "write report", 7200, berlin(2025, 6, 14), {}, false, {}},
        // A phrasing word before a day phrase goes with it, unless a clock time follows for it to govern.
        {"write quarterly report by friday 3h", kNow, "write quarterly report", 10800, berlin(2025, 6, 13), {}, false,
         {}},
        {"read chapter 4 by next wednesday", kNow, "read chapter 4", {}, berlin(2025, 6, 18), {}, false, {}},
        {"draft blog post by friday high priority", kNow, "draft blog post high priority", {}, berlin(2025, 6, 13), {},
         false, {}},
        {"file taxes before dec 5th", kNow, "file taxes", {}, berlin(2025, 12, 5), {}, false, {}},
        {"pack bags until tomorrow", kNow, "pack bags", {}, berlin(2025, 6, 12), {}, false, {}},
        {"prepare slides for monday 2h", kNow, "prepare slides", 7200, berlin(2025, 6, 16), {}, false, {}},
        {"book a table for friday 7pm", kNow, "book a table", {}, berlin(2025, 6, 13, 19), DuePhrasing::bare, false,
         {}},
        {"Pay invoice DUE tomorrow at 9am", kNow, "Pay invoice", {}, berlin(2025, 6, 12, 9), DuePhrasing::at, false, {}},
        {"submit report due friday noon", kNow, "submit report", {}, berlin(2025, 6, 13, 12), DuePhrasing::by, false, {}},
        {"standby friday", kNow, "standby", {}, berlin(2025, 6, 13), {}, false, {}},
        // A repeat the recurrence stage does not model is neither a length nor a due day: it stays.
        {"water the plants every 3 days", kNow, "water the plants every 3 days", {}, {}, {}, false, {}},
        {"stretch every 2 hours 10m", kNow, "stretch every 2 hours", 600, {}, {}, false, {}},
        // A range gives a time and, unless stated, a duration; a time already past today moves to tomorrow.
        {"meeting 9am-5pm", kNow, "meeting", 28800, berlin(2025, 6, 12, 9), DuePhrasing::at, false, {}},
        {"meeting 9am-5pm", berlin(2025, 6, 11, 8), "meeting", 28800, berlin(2025, 6, 11, 9), DuePhrasing::at, false, {}},
        {"meeting 9am-5pm 1h", kNow, "meeting", 3600, berlin(2025, 6, 12, 9), DuePhrasing::at, false, {}},
        {"call at 7pm", berlin(2025, 6, 11, 19), "call", {}, berlin(2025, 6, 12, 19), DuePhrasing::at, false, {}},
        {"call at 7pm", kNow, "call", {}, berlin(2025, 6, 11, 19), DuePhrasing::at, false, {}},
        // A time with a weekday recurrence lands on the recurrence's first occurrence.
        {"standup every monday 9:30am", kNow, "standup", {}, berlin(2025, 6, 16, 9, 30), DuePhrasing::bare, false,
         RecurrenceKind::weekday(2)},
        {"standup every monday 9:30am", berlin(2025, 6, 16, 8), "standup", {}, berlin(2025, 6, 16, 9, 30),
         DuePhrasing::bare, false, RecurrenceKind::weekday(2)},
        {"standup every monday 9:30am", berlin(2025, 6, 16, 10), "standup", {}, berlin(2025, 6, 23, 9, 30),
         DuePhrasing::bare, false, RecurrenceKind::weekday(2)},
        {"report every weekday at 9am", berlin(2025, 6, 13, 10), "report", {}, berlin(2025, 6, 16, 9), DuePhrasing::at,
         false, RecurrenceKind::everyWeekday()},
        {"water plants daily 9am", kNow, "water plants", {}, berlin(2025, 6, 12, 9), DuePhrasing::bare, false,
         RecurrenceKind::daily()},
        {"Every Friday standup", kNow, "standup", {}, {}, {}, false, RecurrenceKind::weekday(6)},
        // Nothing recognised: the line comes back exactly as typed.
        {"  buy milk  ", kNow, "  buy milk  ", {}, {}, {}, false, {}},
    };
    const platform::Calendar calendar = test::berlinCalendar();
    for (const PipelineCase& c : cases) {
        SCOPED_TRACE(c.line);
        std::optional<Date> due = Date(1.0);  // reset by the pipeline
        const ExtractedMetadata result = FastParser::extractMetadata(QString::fromUtf8(c.line), due,
                                                                     test::englishNames(), c.now, calendar);
        EXPECT_EQ(result.cleanedText, QString::fromUtf8(c.title));
        EXPECT_EQ(result.durationSeconds, c.seconds);
        EXPECT_EQ(due, c.due);
        EXPECT_EQ(result.duePhrasing, c.phrasing);
        EXPECT_EQ(result.dueDayPinned, c.pinned);
        EXPECT_EQ(result.recurrence, c.recurrence);
    }
}

TEST(MetadataExtraction, OverlongNumbersNeverCrash)
{
    const QString digits(400, u'9');
    std::optional<Date> due;
    const platform::Calendar calendar = test::berlinCalendar();
    // A duration that does not fit a double is no duration, and the line keeps it.
    const auto infinite = FastParser::extractMetadata(QStringLiteral("read ") + digits + QStringLiteral("h"), due,
                                                      test::englishNames(), kNow, calendar);
    EXPECT_FALSE(infinite.durationSeconds);
    EXPECT_EQ(infinite.cleanedText, QStringLiteral("read ") + digits + QStringLiteral("h"));

    const auto days = FastParser::extractMetadata(QStringLiteral("trip in ") + digits + QStringLiteral(" days at 25:99"),
                                                  due, test::englishNames(), kNow, calendar);
    EXPECT_FALSE(due);
    EXPECT_FALSE(days.durationSeconds);
}

TEST(MetadataExtraction, DefaultExtractorTakesNowFromItsClock)
{
    platform::ManualClock clock(kNow);
    const DefaultMetadataExtractor extractor(clock, test::berlinCalendar(),
                                             QLocale(QLocale::English, QLocale::UnitedStates));
    std::optional<Date> due;
    EXPECT_EQ(extractor.extract(QStringLiteral("call at 11am"), due).cleanedText, QStringLiteral("call"));
    EXPECT_EQ(due, berlin(2025, 6, 11, 11));
    clock.setNow(berlin(2025, 6, 11, 12));
    extractor.extract(QStringLiteral("call at 11am"), due);
    EXPECT_EQ(due, berlin(2025, 6, 12, 11));
}

}  // namespace
}  // namespace mirn
