/*
 * Covers the small functions that turn typed durations into minutes and turn minutes, dates and
 * timers into what is shown. Each is checked alone, mostly at the edges where rounding, limits or
 * locale change the answer. Moments are built in Berlin and read with a Berlin calendar.
 */
#include "reading/DurationParse.h"
#include "reading/DurationText.h"

#include "ReadingTestSupport.h"

#include <gtest/gtest.h>

namespace mirn {
namespace {

using test::berlin;

TEST(DurationText, DurationFieldReadsMinutes)
{
    // A bare number is minutes. Results are held between 5 and 3000, so "0" gives 5 and "60h",
    // which is 3600, gives 3000. Text that is not understood, a minus sign included, gives nothing
    // rather than the lower limit.
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"1h 30m", 90},   {"1h30", 90},        {"1.5 hours", 90}, {"90 min", 90},     {"90", 90},
        {"90m", 90},      {"2 hrs", 120},      {"1 hour", 60},    {"1h 30 minutes", 90},
        {" 1 h 30 min\n", 90},                 {"1H 30M", 90},    {"0", 5},           {"3", 5},
        {"7.5", 8},       {"5.5", 6},          {"60h", 3000},     {"999999999999999999999999h", 3000},
        {"30 sec", std::nullopt},              {"half an hour", std::nullopt},        {"1:30", std::nullopt},
        {"", std::nullopt},                    {"   ", std::nullopt},                  {"-5", std::nullopt},
    };
    for (const auto& [text, minutes] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(DurationParse::minutes(QString::fromUtf8(text)), minutes);
    }
}

TEST(DurationText, MinutesLabel)
{
    // Hours appear from 60 minutes on, and a zero minute part is dropped. Negative values are not
    // split.
    const std::pair<int, const char*> cases[] = {{0, "0 min"}, {45, "45 min"}, {59, "59 min"}, {-3, "-3 min"},
                                                 {60, "1h"},   {61, "1h 1m"},   {90, "1h 30m"}, {120, "2h"},
                                                 {125, "2h 5m"}};
    for (const auto& [minutes, label] : cases)
        EXPECT_EQ(minutesLabel(minutes), QString::fromUtf8(label)) << minutes;
}

TEST(DurationText, RoundsUpToFiveMinutes)
{
    const platform::Calendar calendar = test::berlinCalendar();
    // An exact mark stays; anything past it, even a quarter of a second, goes up to the next one
    // and across midnight if need be.
    const std::pair<platform::Date, platform::Date> cases[] = {
        {berlin(2025, 6, 11, 10, 5, 0), berlin(2025, 6, 11, 10, 5, 0)},
        {berlin(2025, 6, 11, 10, 5, 1), berlin(2025, 6, 11, 10, 10)},
        {berlin(2025, 6, 11, 10, 5) + 0.25, berlin(2025, 6, 11, 10, 10)},
        {berlin(2025, 6, 11, 10, 57), berlin(2025, 6, 11, 11, 0)},
        {berlin(2025, 6, 11, 23, 58), berlin(2025, 6, 12, 0, 0)},
    };
    for (const auto& [date, rounded] : cases)
        EXPECT_EQ(roundedUpToFiveMinutes(date, calendar), rounded);
}

TEST(DurationText, ClockTextFollowsTheLocaleConvention)
{
    const platform::Calendar calendar = test::berlinCalendar();
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    // The US form has no AM or PM mark and shows midnight's hour as 12. The German form pads the
    // hour to two digits.
    EXPECT_EQ(clockText(berlin(2025, 6, 11, 15, 5), us, calendar), QStringLiteral("3:05"));
    EXPECT_EQ(clockText(berlin(2025, 6, 11, 0, 30), us, calendar), QStringLiteral("12:30"));
    EXPECT_EQ(clockText(berlin(2025, 6, 11, 15, 5), german, calendar), QStringLiteral("15:05"));
    EXPECT_EQ(clockText(berlin(2025, 6, 11, 9, 5), german, calendar), QStringLiteral("09:05"));
}

TEST(DurationText, TimerOverrun)
{
    // Reaching the planned length is not yet an overrun, and a plan of zero or less cannot be
    // overrun.
    EXPECT_FALSE(timerOverrun(1500, 1500));
    EXPECT_TRUE(timerOverrun(1501, 1500));
    EXPECT_FALSE(timerOverrun(10, 0));
    EXPECT_FALSE(timerOverrun(10, -5));
}

}  // namespace
}  // namespace mirn
