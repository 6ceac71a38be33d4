#include "platform/Date.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include <cstdint>

namespace mirn::platform {
namespace {

// The text of a moment is the one Qt writes for it (ISO 8601 in UTC with milliseconds), whichever way it
// is made: across leap days, the ends of centuries and years, rounding to the millisecond, and outside
// the years that are written digit by digit.
TEST(DateText, MatchesQtsIsoTextWithMilliseconds)
{
    const auto expected = [](Date date) { return date.toQDateTime().toString(Qt::ISODateWithMs); };
    const auto at = [](int year, int month, int day, int hour, int minute, int second, int ms) {
        return Date::fromQDateTime(QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), QTimeZone::utc()));
    };
    const Date table[] = {
        Date::fromTimeIntervalSince1970(0.0),       at(1999, 12, 31, 23, 59, 59, 999), at(2000, 2, 29, 12, 0, 0, 1),
        at(2100, 3, 1, 0, 0, 0, 0),                  at(2400, 2, 29, 7, 8, 9, 10),      at(9999, 12, 31, 23, 59, 59, 999),
        Date(0.0004),                                Date(0.9996),                      Date(-0.0004),
        Date::fromTimeIntervalSince1970(-0.001),     at(1969, 7, 20, 20, 17, 40, 0),    Date::distantPast(),
        Date::distantFuture(),                       at(10000, 1, 1, 0, 0, 0, 0),
    };
    for (const Date date : table)
        EXPECT_EQ(date.isoText(), expected(date)) << date.timeIntervalSinceReferenceDate();

    // Pseudo-random moments over the years written digit by digit.
    std::uint64_t state = 12345;
    for (int i = 0; i < 20000; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const double seconds = static_cast<double>(state >> 11) / static_cast<double>(1ull << 53) * 2.5e11;
        const Date date = Date::fromTimeIntervalSince1970(seconds);
        ASSERT_EQ(date.isoText(), expected(date)) << seconds;
    }
}

}  // namespace
}  // namespace mirn::platform
