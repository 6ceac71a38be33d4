#include "platform/Calendar.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include <optional>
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

// A wall time away from any change names one moment, which the calendar reads off its stretch of constant
// offset; near a change it searches. Both must give the first moment showing that wall time, at every
// distance from a change: an hourly and a half-hourly change (Lord Howe), whole-hour and half-hour zones.
TEST(CalendarZoneOffsets, WallTimesNameTheirFirstMomentAtEveryDistanceFromAChange)
{
    const QByteArray zoneIDs[] = {"Europe/Berlin", "Australia/Lord_Howe", "America/St_Johns", "Asia/Kolkata"};
    for (const QByteArray& id : zoneIDs) {
        const QTimeZone zone(id);
        ASSERT_TRUE(zone.isValid()) << id.constData();
        const Calendar calendar(zone);
        // Qt's own reading of the rule: of the offsets in force around the wall time, the earliest moment
        // whose offset is the one it was read with; none in a skipped stretch.
        const auto firstMoment = [&](qint64 wall) -> std::optional<qint64> {
            std::optional<qint64> first;
            for (qint64 around = -2; around <= 2; ++around) {
                const int offset = zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(wall + around * 86400, Qt::UTC));
                const qint64 candidate = wall - offset;
                if (zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(candidate, Qt::UTC)) == offset && (!first || candidate < *first))
                    first = candidate;
            }
            return first;
        };

        std::vector<qint64> walls;
        const QDateTime from(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
        const QDateTime to(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
        for (const QTimeZone::OffsetData& change : zone.transitions(from, to)) {
            const qint64 wallAtChange = change.atUtc.toSecsSinceEpoch() + change.offsetFromUtc;
            for (qint64 delta = -3 * 86400; delta <= 3 * 86400; delta += 900)
                walls.push_back(wallAtChange - wallAtChange % 900 + delta);
        }
        // And wall times away from any change (all of them in a zone without changes, as Kolkata now).
        for (qint64 wall = from.toSecsSinceEpoch(); wall < to.toSecsSinceEpoch(); wall += 3 * 86400 + 7 * 3600 + 900)
            walls.push_back(wall);

        for (const qint64 wall : walls) {
            const std::optional<qint64> expected = firstMoment(wall);
            if (!expected)
                continue;  // skipped by the change: the gap rules have their own tests
            const QDateTime fields = QDateTime::fromSecsSinceEpoch(wall, Qt::UTC);
            SCOPED_TRACE(id.toStdString() + " " + fields.toString(Qt::ISODate).toStdString());
            DateComponents parts;
            parts.year = fields.date().year();
            parts.month = fields.date().month();
            parts.day = fields.date().day();
            parts.hour = fields.time().hour();
            parts.minute = fields.time().minute();
            const std::optional<Date> built = calendar.date(parts);
            ASSERT_TRUE(built);
            ASSERT_EQ(built->timeIntervalSince1970(), double(*expected));
            const Date set = *calendar.dateBySettingTime(fields.time().hour(), fields.time().minute(), 0, *built);
            ASSERT_EQ(set.timeIntervalSince1970(), double(*expected));
            if (fields.time() == QTime(0, 0)) {
                ASSERT_EQ(calendar.startOfDay(*built).timeIntervalSince1970(), double(*expected));
            }
        }
    }
}

}  // namespace
}  // namespace mirn::platform
