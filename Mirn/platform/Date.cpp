#include "platform/Date.h"

#include <QTimeZone>

#include <cmath>

namespace mirn::platform {

Date Date::fromQDateTime(const QDateTime& dateTime)
{
    return fromTimeIntervalSince1970(static_cast<double>(dateTime.toMSecsSinceEpoch()) / 1000.0);
}

Date Date::now()
{
    return fromQDateTime(QDateTime::currentDateTimeUtc());
}

QDateTime Date::toQDateTime() const
{
    const double ms = std::floor(timeIntervalSince1970() * 1000.0 + 0.5);
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms), QTimeZone::utc());
}

QString Date::isoText() const
{
    // Every log line stamps its time: years 1970 to 9999 are written here, digit by digit, the way Qt
    // writes them ("2025-03-10T07:00:00.000+00:00"); other moments go through Qt.
    const double ms = std::floor(timeIntervalSince1970() * 1000.0 + 0.5);
    constexpr double kYear10000 = 253402300800000.0;  // 10000-01-01T00:00:00Z in milliseconds
    if (!(ms >= 0.0 && ms < kYear10000))
        return toQDateTime().toString(Qt::ISODateWithMs);
    const auto total = static_cast<qint64>(ms);
    qint64 days = total / 86400000;
    const qint64 inDay = total % 86400000;
    // Civil date from days since 1970-01-01 (Gregorian; all values here are non-negative).
    days += 719468;
    const qint64 era = days / 146097;
    const qint64 dayOfEra = days - era * 146097;
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 shiftedMonth = (5 * dayOfYear + 2) / 153;
    const auto day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    const auto month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    const auto year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    const auto hour = static_cast<int>(inDay / 3600000);
    const auto minute = static_cast<int>(inDay / 60000 % 60);
    const auto second = static_cast<int>(inDay / 1000 % 60);
    const auto milli = static_cast<int>(inDay % 1000);

    char16_t text[29];
    const auto put = [&text](int at, int value, int width) {
        for (int i = width - 1; i >= 0; --i) {
            text[at + i] = static_cast<char16_t>(u'0' + value % 10);
            value /= 10;
        }
    };
    put(0, year, 4);
    text[4] = u'-';
    put(5, month, 2);
    text[7] = u'-';
    put(8, day, 2);
    text[10] = u'T';
    put(11, hour, 2);
    text[13] = u':';
    put(14, minute, 2);
    text[16] = u':';
    put(17, second, 2);
    text[19] = u'.';
    put(20, milli, 3);
    // A UTC moment carries its offset, as Qt's text of it does.
    text[23] = u'+';
    put(24, 0, 2);
    text[26] = u':';
    put(27, 0, 2);
    return QString(reinterpret_cast<const QChar*>(text), 29);
}

}  // namespace mirn::platform
