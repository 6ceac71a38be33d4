/*
 * Runs whole quick-add lines through FastParser and checks what each stage takes out: date, time,
 * phrasing, pin and duration. The stages work on one line, so each row checks all the outputs
 * together, and a cut made by the wrong stage shows up in the title or in another value. The due
 * date comes back through an argument, the rest in the result. The last test checks that
 * QuickAddRecognition reports the same kind of cut as a span in the typed line.
 */
#include "reading/FastParser.h"
#include "reading/QuickAddRecognition.h"

#include "ReadingTestSupport.h"

#include <gtest/gtest.h>

namespace mirn {
namespace {

using platform::Date;
using test::berlin;

// Wednesday 11 June 2025, 10:00 in Berlin.
const Date kStepNow = berlin(2025, 6, 11, 10, 0);

// An empty optional is an expectation too: that value must be absent from the result.
struct StepCase {
    const char* line;
    const char* title;
    std::optional<Date> due;
    std::optional<DuePhrasing> phrasing;
    bool pinned;
    std::optional<double> seconds;
};

// A date without a year moves to its next occurrence: on 11 June 2025, 3/14 means 2026 while 12/24
// stays in 2025. A written year is kept even when it is past. A trailing Z means UTC, so 14:00 on
// 20 March is 15:00 in Berlin. "on" pins the day, but not when a "by" time turns it into a
// deadline.
TEST(DateDetectorStep, DateCutAndTimeLandTogether)
{
    // In the compact form 2h15 is 2 × 3600 + 15 × 60 = 8100 seconds. Minutes that don't fit an
    // hour are not taken: 1h75 yields 3600 and leaves 75 in the title. With "in 2 hours 30m" the
    // first part sets the due time and the second the duration.
    const StepCase cases[] = {
        // The time stage reads the time; the detector puts it on the date it finds.
        {"dentist 3/14 at 10:30am", "dentist", berlin(2026, 3, 14, 10, 30), DuePhrasing::at, false, {}},
        {"ship release 2025-03-20 14:00", "ship release", berlin(2025, 3, 20, 14), DuePhrasing::bare, false, {}},
        {"submit grant 2025-03-20", "submit grant", berlin(2025, 3, 20), {}, false, {}},
        {"launch 2025-03-20T14:00:00Z", "launch", berlin(2025, 3, 20, 15), {}, false, {}},
        {"meeting 12/24", "meeting", berlin(2025, 12, 24), {}, false, {}},
        // "on" goes with the date and pins the task to that day.
        {"meeting on 12/24", "meeting", berlin(2025, 12, 24), {}, true, {}},
        {"dentist on 3/14 3pm", "dentist", berlin(2026, 3, 14, 15), DuePhrasing::at, true, {}},
        {"invoice on 3/14 by 5pm", "invoice", berlin(2026, 3, 14, 17), DuePhrasing::by, false, {}},
        {"pay rent on the 1st", "pay rent", berlin(2025, 7, 1), {}, true, {}},
        {"haircut the 12th at 4pm", "haircut", berlin(2025, 6, 12, 16), DuePhrasing::at, false, {}},
        {"pay invoice 14.03.2025", "pay invoice", berlin(2025, 3, 14), {}, false, {}},
        // "in N hours/minutes" is a due time, not work of that length.
        {"call the client back in 2 hours", "call the client back", berlin(2025, 6, 11, 12), {}, false, {}},
        {"stretch in 45 minutes", "stretch", berlin(2025, 6, 11, 10, 45), {}, false, {}},
        {"call back in 2 hours 30m", "call back", berlin(2025, 6, 11, 12), {}, false, 1800},
        // What the rule tables read stays as they read it.
        {"dentist tomorrow 3/14", "dentist 3/14", berlin(2025, 6, 12), {}, false, {}},
        {"review march 3 draft 4/1", "review draft 4/1", berlin(2026, 3, 3), {}, false, {}},
        {"write report 2h, due in 3 days", "write report", berlin(2025, 6, 14), {}, false, 7200},
        // Numbers that are no dates stay in the title.
        {"buy 2 apples", "buy 2 apples", {}, {}, false, {}},
        {"read chapter 11", "read chapter 11", {}, {}, false, {}},
        {"room 101 at 3pm", "room 101", berlin(2025, 6, 11, 15), DuePhrasing::at, false, {}},
        {"release v2.1.3 notes", "release v2.1.3 notes", {}, {}, false, {}},
        // The compact hour-minute form is one duration.
        {"workout 1h30", "workout", {}, {}, false, 5400},
        {"workout 1h30m", "workout", {}, {}, false, 5400},
        {"2h15 deep work", "deep work", {}, {}, false, 8100},
        {"call 1h5 tops", "call tops", {}, {}, false, 3900},
        {"workout 1h75", "workout 75", {}, {}, false, 3600},
        {"workout 1h300", "workout 300", {}, {}, false, 3600},
    };
    const platform::Calendar calendar = test::berlinCalendar();
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.line);
        // Fresh for each row, because extractMetadata writes the date into it and one row's date
        // must not reach the next.
        std::optional<Date> due;
        const ExtractedMetadata result =
            FastParser::extractMetadata(QString::fromUtf8(c.line), due, test::englishNames(), kStepNow, calendar);
        EXPECT_EQ(result.cleanedText, QString::fromUtf8(c.title));
        EXPECT_EQ(due, c.due);
        EXPECT_EQ(result.duePhrasing, c.phrasing);
        EXPECT_EQ(result.dueDayPinned, c.pinned);
        EXPECT_EQ(result.durationSeconds, c.seconds);
    }
}

TEST(DateDetectorStep, ReadsNumericDatesInTheLocalesOrder)
{
    const platform::Calendar calendar = test::berlinCalendar();
    std::optional<Date> due;
    // German puts the day first, so 3/4 is 3 April, which has passed by June and moves to 2026.
    // Read month first it would be 4 March.
    const QLocale german(QLocale::German, QLocale::Germany);
    const auto result = FastParser::extractMetadata(QStringLiteral("Zahnarzt 3/4"), due, LocaleNames::forLocale(german),
                                                    kStepNow, calendar);
    EXPECT_EQ(result.cleanedText, QStringLiteral("Zahnarzt"));
    EXPECT_EQ(due, berlin(2026, 4, 3));
}

TEST(DateDetectorStep, ReportsItsCutAsADate)
{
    const std::vector<ListToken::Candidate> none;
    const auto spans = QuickAddRecognition::spans(QStringLiteral("dentist 3/14 at 10am"), none, kStepNow,
                                                  test::berlinCalendar(), QLocale(QLocale::English, QLocale::UnitedStates));
    // Without this flag the test would pass when no date span is reported at all, since the checks
    // in the loop would not run.
    bool sawDate = false;
    for (const auto& span : spans) {
        if (span.kind == QuickAddRecognition::Kind::date) {
            sawDate = true;
            // "dentist " takes 8 characters, so 3/14 starts at 8 and is 4 long. The time after it
            // is not part of the date span.
            EXPECT_EQ(span.location, 8);
            EXPECT_EQ(span.length, 4);
        }
    }
    EXPECT_TRUE(sawDate);
}

}  // namespace
}  // namespace mirn
