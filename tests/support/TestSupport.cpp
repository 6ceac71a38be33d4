/*
 * Builds dates and calendars in a fixed time zone for tests, and edits an item file on disk behind
 * the program's back.
 */
#include "support/TestSupport.h"

#include <QFile>

namespace mirn::test {

platform::Date dateIn(const char* zoneId, int year, int month, int day, int hour, int minute, int second)
{
    // Through our own calendar, so skipped and repeated wall-clock times follow the program's rules.
    platform::DateComponents components;
    components.year = year;
    components.month = month;
    components.day = day;
    components.hour = hour;
    components.minute = minute;
    components.second = second;
    return *calendarIn(zoneId).date(components);
}

platform::Calendar calendarIn(const char* zoneId, int firstWeekday)
{
    return platform::Calendar(QTimeZone{QByteArray(zoneId)}, firstWeekday);
}

bool rewriteDueLine(const QString& path, const QByteArray& dueLine)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray text = file.readAll();
    file.close();
    const qsizetype due = text.indexOf("DUE");
    // The cut runs from the first DUE to just before its CRLF, so parameters such as a TZID go too
    // and dueLine brings no line ending.
    const qsizetype end = due < 0 ? -1 : text.indexOf("\r\n", due);
    if (end < 0)
        return false;
    text.replace(due, end - due, dueLine);
    // A short write counts as failure too.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

}  // namespace mirn::test
