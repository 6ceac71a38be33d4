/*
 * Gives the reading tests dates and a calendar fixed to one zone, a US English name table, and the
 * printers GoogleTest uses to show a date or a string when an expectation fails.
 */
#pragma once

#include "platform/Calendar.h"
#include "platform/Date.h"
#include "reading/LocaleNames.h"
#include "support/TestSupport.h"

#include <QLocale>
#include <optional>
#include <ostream>

// Every reading test pins its zone, its locale and its "now".
namespace mirn::test {

inline constexpr const char* kZone = "Europe/Berlin";

inline platform::Date berlin(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return dateIn(kZone, year, month, day, hour, minute, second);
}

inline platform::Calendar berlinCalendar()
{
    return calendarIn(kZone);
}

inline const LocaleNames& englishNames()
{
    return LocaleNames::forLocale(QLocale(QLocale::English, QLocale::UnitedStates));
}

}  // namespace mirn::test

namespace mirn::platform {

inline void PrintTo(const Date& date, std::ostream* out)
{
    *out << date.isoText().toStdString();
}

}  // namespace mirn::platform

// GoogleTest finds PrintTo by argument-dependent lookup, so this overload must sit in the
// namespace of QString, which these macros open when Qt is built with one.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE
