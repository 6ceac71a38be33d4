#include "platform/Calendar.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include <vector>

namespace mirn::platform {
namespace {

// The calendar reads each zone's offsets once per stretch between changes and keeps them per thread.
// Whatever order moments of several zones come in, every conversion must agree with Qt's own, right at
// each change too.
TEST(CalendarZoneOffsets, WallClockFieldsMatchQtAcrossChangesInInterleavedZones)
{
    const std::vector<QByteArray> zoneIDs = {"Europe/Berlin",       "America/New_York", "Australia/Lord_Howe",
                                             "America/Sao_Paulo",   "Asia/Kolkata",     "Pacific/Apia",
                                             "America/St_Johns",    "Europe/Moscow",    "UTC",
                                             "Africa/Casablanca"};
    std::vector<QTimeZone> zones;
    std::vector<Calendar> calendars;
    for (const QByteArray& id : zoneIDs) {
        zones.emplace_back(id);
        ASSERT_TRUE(zones.back().isValid()) << id.constData();
        calendars.emplace_back(zones.back());
    }

    const QDateTime from(QDate(2009, 6, 1), QTime(0, 0), Qt::UTC);
    const QDateTime to(QDate(2027, 6, 1), QTime(0, 0), Qt::UTC);
    std::vector<qint64> moments;
    for (const QTimeZone& zone : zones) {
        for (const QTimeZone::OffsetData& change : zone.transitions(from, to)) {
            const qint64 at = change.atUtc.toSecsSinceEpoch();
            for (qint64 delta : {-3601, -1, 0, 1, 1799, 3600, 86399})
                moments.push_back(at + delta);
        }
    }
    for (qint64 at = from.toSecsSinceEpoch(); at < to.toSecsSinceEpoch(); at += 7 * 3600 + 13 * 60 + 7)
        moments.push_back(at);

    for (const qint64 at : moments) {
        for (std::size_t z = 0; z < zones.size(); ++z) {
            const Date moment = Date::fromTimeIntervalSince1970(static_cast<double>(at));
            const QDateTime local = QDateTime::fromSecsSinceEpoch(at, Qt::UTC).toTimeZone(zones[z]);
            const DateComponents parts = calendars[z].components(moment);
            SCOPED_TRACE(zoneIDs[z].toStdString() + " at " + std::to_string(at));
            ASSERT_EQ(parts.year, local.date().year());
            ASSERT_EQ(parts.month, local.date().month());
            ASSERT_EQ(parts.day, local.date().day());
            ASSERT_EQ(parts.hour, local.time().hour());
            ASSERT_EQ(parts.minute, local.time().minute());
            ASSERT_EQ(parts.second, local.time().second());
            const Date dayStart = calendars[z].startOfDay(moment);
            ASSERT_LE(dayStart, moment);
            ASSERT_TRUE(calendars[z].isSameDay(dayStart, moment));
            ASSERT_FALSE(calendars[z].isSameDay(dayStart - 1.0, moment));
        }
    }
}

}  // namespace
}  // namespace mirn::platform
