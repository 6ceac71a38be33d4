/*
 * Holds CalendarMemo to the answers of the platform calendar it was built from. Expected values
 * are not written out but asked of that calendar for the same moment, so the test stays neutral on
 * how odd times resolve. Berlin supplies ordinary days and clock changes in the small hours, São
 * Paulo changes that touch midnight itself.
 */
#include "reading/CalendarMemo.h"

#include "ReadingTestSupport.h"

#include <gtest/gtest.h>

namespace mirn {
namespace {

using platform::Date;
using test::berlin;

// The memo must answer exactly as the calendar does, on plain days and on days whose clock changes
// (Berlin: forward on 30 March 2025, back on 26 October 2025), asked in any order and repeatedly.
TEST(CalendarMemo, AnswersAsTheCalendarDoes)
{
    const platform::Calendar calendar = test::berlinCalendar();
    const CalendarMemo memo(calendar);
    // The order matters: neighbours one second apart on either side of midnight, a step back from
    // 30 to 29 March, and days asked again after others came between. A memo that held on to the
    // wrong day would show here.
    const Date moments[] = {
        berlin(2025, 6, 11, 10),     berlin(2025, 6, 11, 23, 59, 59), berlin(2025, 6, 12, 0, 0, 0),
        berlin(2025, 3, 30, 1, 30),  berlin(2025, 3, 30, 3, 30),      berlin(2025, 3, 29, 23),
        berlin(2025, 10, 26, 2, 30), berlin(2025, 10, 26, 2, 30) + 3600.0, berlin(2025, 10, 26, 23),
        berlin(2025, 6, 11, 10),     berlin(2025, 3, 30, 12),
    };
    // In the second round the memo has met each moment before, so remembered answers are compared
    // as well as fresh ones.
    for (int round = 0; round < 2; ++round) {
        for (const Date moment : moments) {
            SCOPED_TRACE(moment.isoText().toStdString());
            EXPECT_EQ(memo.startOfDay(moment), calendar.startOfDay(moment));
            EXPECT_EQ(memo.weekday(moment), calendar.weekday(moment));
            EXPECT_EQ(memo.day(moment), calendar.day(moment));
            EXPECT_EQ(memo.month(moment), calendar.month(moment));
            EXPECT_EQ(memo.year(moment), calendar.year(moment));
            // 02:30 does not exist on 30 March and comes twice on 26 October. Even 09:00 is 8
            // hours after midnight on the first and 10 on the second, so adding hours to the start
            // of the day would be wrong.
            for (const auto& [hour, minute] : {std::pair{2, 30}, std::pair{9, 0}, std::pair{23, 59}})
                EXPECT_EQ(memo.dateBySettingTime(hour, minute, moment), calendar.dateBySettingTime(hour, minute, 0, moment));
            for (const int days : {-1, 1, 7})
                EXPECT_EQ(memo.addingDays(days, moment), calendar.addingDays(days, moment));
            EXPECT_EQ(memo.addingMonths(1, moment), calendar.addingMonths(1, moment));
        }
    }
    // A zone whose clock changed at midnight: 4 November 2018 began at 01:00, and on 17 February 2018
    // the hour before midnight came twice.
    const platform::Calendar saoPaulo = test::calendarIn("America/Sao_Paulo");
    const CalendarMemo saoPauloMemo(saoPaulo);
    const Date lateOnce = test::dateIn("America/Sao_Paulo", 2018, 2, 17, 23, 30);
    const Date saoPauloMoments[] = {test::dateIn("America/Sao_Paulo", 2018, 11, 4, 10),
                                    test::dateIn("America/Sao_Paulo", 2018, 11, 3, 23), lateOnce, lateOnce + 3600.0,
                                    test::dateIn("America/Sao_Paulo", 2018, 2, 18, 0, 30)};
    for (const Date moment : saoPauloMoments) {
        SCOPED_TRACE(moment.isoText().toStdString());
        EXPECT_EQ(saoPauloMemo.startOfDay(moment), saoPaulo.startOfDay(moment));
        EXPECT_EQ(saoPauloMemo.day(moment), saoPaulo.day(moment));
        // On 4 November there is no 00:30, so the memo must settle on the same substitute as the
        // calendar.
        EXPECT_EQ(saoPauloMemo.dateBySettingTime(0, 30, moment), saoPaulo.dateBySettingTime(0, 30, 0, moment));
        EXPECT_EQ(saoPauloMemo.addingDays(1, moment), saoPaulo.addingDays(1, moment));
    }

    // Month 13 lies outside the year; the memo must treat it as the calendar treats the same
    // components.
    platform::DateComponents components;
    components.year = 2025;
    components.month = 13;
    components.day = 1;
    EXPECT_EQ(memo.date(2025, 13, 1), calendar.date(components));
}

}  // namespace
}  // namespace mirn
