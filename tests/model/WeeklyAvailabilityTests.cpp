/*
 * Checks how opening hours are cut into free time, stored, restored and changed, first for a
 * repeating week and then for single dated overrides. Times are minutes from the start of a day,
 * so 1020 is 17:00, and a week is indexed from Sunday at 0 to Saturday at 6. An edge is an
 * optional extra minute that a day may lack. Tests that store something write to a store of their
 * own and read it back through the load functions, capturing the log where damaged data has to be
 * reported.
 */
#include "model/AvailabilityExceptions.h"
#include "model/WeeklyAvailability.h"
#include "platform/DefaultsStore.h"
#include "platform/Json.h"
#include "platform/Logger.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

using namespace mirn;
using mirn::test::calendarIn;
using mirn::test::dateIn;
using platform::DefaultsStore;
namespace json = mirn::platform::json;

namespace {

constexpr const char* kZone = "Europe/Berlin";

using Gaps = std::vector<AvailabilityGap>;
using Free = std::vector<FreeInterval>;

// Repeats one valid day, so the number of days is the only thing a decoder can object to.
QByteArray weekJson(int dayCount)
{
    QJsonArray days;
    for (int i = 0; i < dayCount; ++i)
        days.append(WeeklyAvailability::defaultWeek().days[0].toJson());
    return QJsonDocument(days).toJson();
}

// Builds a day with no gaps, so its whole window is free; without a third argument it has no edge.
DayAvailability open(qint64 start, qint64 end, std::optional<qint64> edge = std::nullopt)
{
    return DayAvailability{start, end, edge, {}};
}

}  // namespace

TEST(AvailabilityGaps, NormalisingMergesOverlapsAndTouchesAndDropsEmptyGaps)
{
    // In start order 60-120, 110-200 and 200-210 form a chain that becomes 60-210. The gap 300-300
    // is empty and 500-400 runs backwards, so both disappear.
    EXPECT_EQ(AvailabilityGap::normalized({{200, 210}, {60, 120}, {300, 300}, {110, 200}, {500, 400}}), (Gaps{{60, 210}}));
    // The gap 120-150 lies inside 100-200, so merging must keep the later end, 200. The next gap
    // starts at 201, one minute past touching, and stays separate.
    EXPECT_EQ(AvailabilityGap::normalized({{100, 200}, {120, 150}, {201, 250}}), (Gaps{{100, 200}, {201, 250}}));
}

TEST(AvailabilityGaps, FreeIntervalsCutTheGapsOutOfTheWindow)
{
    struct Case {
        qint64 start, end;
        Gaps gaps;
        Free expected;
    };
    // Gaps may reach past the window, as 500-600 does when it moves the start from 540 to 600. One
    // that covers the window leaves nothing, and so does a window that ends before it starts. In
    // the last case the unsorted gaps act as a single gap, 600-800.
    const Case cases[] = {
        {540, 1140, {{720, 780}}, {{540, 720}, {780, 1140}}},
        {540, 1020, {{500, 600}}, {{600, 1020}}},
        {540, 1020, {{480, 1100}}, {}},
        {1020, 540, {}, {}},
        {540, 1020, {{700, 800}, {600, 650}, {640, 720}}, {{540, 600}, {800, 1020}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AvailabilityGap::freeIntervals(c.gaps, c.start, c.end), c.expected) << c.start << "-" << c.end;
}

TEST(WeeklyAvailabilityCoding, WeekRoundTripsAndRefusesAnyOtherCountThanSeven)
{
    WeeklyAvailability week = WeeklyAvailability::defaultWeek();
    week.days[2].edgeMinute.reset();
    const QJsonArray encoded = week.toJson();
    // A day without an edge leaves the key out, and the round trip below shows that a missing key
    // reads back as no edge.
    EXPECT_FALSE(encoded.at(2).toObject().contains("edgeMinute"));
    EXPECT_EQ(WeeklyAvailability::fromJson(encoded), week);

    // Six and eight sit on either side of the only accepted count. The try block is used because
    // the reason text is checked as well as the type.
    for (int count : {6, 8}) {
        try {
            WeeklyAvailability::fromJson(json::parse(weekJson(count)));
            ADD_FAILURE() << count << " days decoded";
        } catch (const json::DecodingError& error) {
            EXPECT_EQ(error.reason(), "availability must hold seven days");
        }
    }
    EXPECT_THROW(WeeklyAvailability::fromJson(json::parse(R"({"days":[]})")), json::DecodingError);
    // An absent edge is legal, as shown above, so this shows that the two window minutes alone do
    // not make a decodable day.
    EXPECT_THROW(DayAvailability::fromJson(json::parse(R"({"startMinute":1,"endMinute":2})"), {}), json::DecodingError);
}

TEST(WeeklyAvailabilityCoding, StoredMinutesOutsideTheDayRangeAreBoundedAndLogged)
{
    // A damaged store must not hand the grid or the planners minutes they cannot draw or date.
    DefaultsStore store(QStringLiteral("t"));
    WeeklyAvailability damaged = WeeklyAvailability::defaultWeek();
    // The end and the edge are too large for 32 bits, so reading them through a plain int would
    // lose the value before it could be bounded.
    damaged.days[1] = DayAvailability{-500, 4'000'000'000'000LL, 9'000'000'000LL, {{-10, 99'999'999}}};
    damaged.save(store);
    // Capturing starts after the save, so the exact comparison below covers only what loading
    // logs.
    platform::LogCapture log;

    const std::optional<WeeklyAvailability> loaded = WeeklyAvailability::loadStored(store);

    ASSERT_TRUE(loaded.has_value());
    // Values below the range become 0 (-500 and -10) and those above it become kLatestDayMinute,
    // inside the gap as well.
    EXPECT_EQ(loaded->days[1], (DayAvailability{0, kLatestDayMinute, kLatestDayMinute, {{0, kLatestDayMinute}}}));
    EXPECT_EQ(loaded->days[2], damaged.days[2]);
    // Five values were out of range, yet the whole load logs one message.
    EXPECT_EQ(log.messages("Availability"), std::vector<QString>{"loadStored: minutes outside the day range were bounded key=mirn.availability"});
}

TEST(WeeklyAvailabilityLoad, StoredWeekElseDefaultOnAFirstRunElseMigratedFromTheWakingHours)
{
    const auto calendar = calendarIn(kZone);
    {
        DefaultsStore store(QStringLiteral("t"));
        // With nothing stored and no onboarding flag, the three minute arguments are ignored.
        EXPECT_EQ(WeeklyAvailability::load(420, 1380, 1020, calendar, store), WeeklyAvailability::defaultWeek());
    }
    {
        DefaultsStore store(QStringLiteral("t"));
        store.setBool("mirn.onboardingComplete", true);
        // The flag alone switches load to migration: 420 and 1380 become the window and 1020 the
        // edge of all seven days.
        const WeeklyAvailability migrated = WeeklyAvailability::load(420, 1380, 1020, calendar, store);
        for (const DayAvailability& day : migrated.days)
            EXPECT_EQ(day, open(420, 1380, 1020)) << "weekends stay open unless switched off";
        // Because migration writes nothing, the next load migrates again. That is why the weekend
        // switch set below still takes effect on this same store.
        EXPECT_FALSE(WeeklyAvailability::loadStored(store).has_value()) << "the migrated week is not stored";

        store.setBool("weekendSchedulingEnabled", false);
        const WeeklyAvailability closedWeekend = WeeklyAvailability::load(420, 1380, 1020, calendar, store);
        EXPECT_EQ(closedWeekend.days[0], DayAvailability::closed(420, 1380));
        EXPECT_EQ(closedWeekend.days[6], DayAvailability::closed(420, 1380));
        EXPECT_EQ(closedWeekend.days[3], open(420, 1380, 1020));
    }
    {
        DefaultsStore store(QStringLiteral("t"));
        store.setBool("mirn.onboardingComplete", true);
        // This is valid JSON but not a week. Load reports it once and then goes on as if nothing
        // were stored, which here means migrating, as the onboarding flag is set.
        store.setData(WeeklyAvailability::kDefaultsKey, "[1,2,3]");
        platform::LogCapture log;
        EXPECT_EQ(WeeklyAvailability::load(420, 1380, 1020, calendar, store).days[1], open(420, 1380, 1020));
        // Must be an assertion that stops the test, since the next line indexes the first message.
        ASSERT_EQ(log.messages("Availability").size(), 1u);
        EXPECT_TRUE(log.messages("Availability")[0].startsWith("loadStored: undecodable, using the default key=mirn.availability reason="));
    }
}

TEST(WeeklyAvailabilityWeekend, OpeningAndClosingTheWeekendKeepsTheHoursForLater)
{
    const auto calendar = calendarIn(kZone);
    WeeklyAvailability week = WeeklyAvailability::defaultWeek();

    const WeeklyAvailability closed = week.settingWeekendOpen(false, calendar);
    // A closed day still carries its window, here 600 to 1080, and the fallback further down
    // depends on that.
    EXPECT_EQ(closed.days[0], DayAvailability::closed(600, 1080));
    EXPECT_EQ(closed.days[1], week.days[1]);
    EXPECT_FALSE(closed.hasWeekendHours(calendar));

    // Reopening gives each closed weekend day the first open weekday's hours.
    const WeeklyAvailability reopened = closed.settingWeekendOpen(true, calendar);
    // Monday's 540 to 1140 with its edge replaces the 600 to 1080 that Sunday had kept.
    EXPECT_EQ(reopened.days[0], open(540, 1140, 1020));
    EXPECT_EQ(reopened.days[6], open(540, 1140, 1020));

    // A weekend day with free time is left alone; without an open weekday a closed one gets its own window back.
    WeeklyAvailability onlyWeekend = closed;
    // Closes Monday to Friday, which leaves no weekday to copy hours from.
    for (int i = 1; i <= 5; ++i)
        onlyWeekend.days[static_cast<std::size_t>(i)] = DayAvailability::closed(540, 1140);
    onlyWeekend.days[6] = open(700, 800);
    const WeeklyAvailability weekendBack = onlyWeekend.settingWeekendOpen(true, calendar);
    EXPECT_EQ(weekendBack.days[0], open(600, 1080));
    EXPECT_EQ(weekendBack.days[6], open(700, 800));
}

TEST(WeeklyAvailabilityWeekend, EndOfWorkHourPrefersWeekdays)
{
    const auto calendar = calendarIn(kZone);
    // The result is in hours: the weekday edge 1020 divided by 60 is 17.0.
    EXPECT_EQ(WeeklyAvailability::defaultWeek().endOfWorkHour(calendar), 17.0);

    WeeklyAvailability week;
    week.days.fill(open(540, 1020));
    // Zero stands for a week in which no day has an edge.
    EXPECT_EQ(week.endOfWorkHour(calendar), 0.0);
    week.days[0] = open(540, 1020, 990);
    EXPECT_EQ(week.endOfWorkHour(calendar), 16.5) << "a weekend edge counts when no weekday has one";
    // The gap spans the whole window, so the day has no free time. If its edge of 900 counted, the
    // answer would be 15.0.
    week.days[4] = DayAvailability{540, 1020, 900, {{540, 1020}}};
    EXPECT_EQ(week.endOfWorkHour(calendar), 16.5) << "a closed day's edge does not count";
}

TEST(AvailabilityExceptions, LoadKeepsTodayAndLaterAndReadsDayKeysStrictly)
{
    const auto calendar = calendarIn(kZone);
    DefaultsStore store(QStringLiteral("t"));
    AvailabilityExceptions stored;
    stored.days["2025-03-04"] = open(600, 700);
    stored.days["2025-03-05"] = open(600, 800);
    stored.days["2025-04-01"] = open(600, 900);
    ASSERT_TRUE(stored.save(store));

    // Loading happens at 23:30 on 5 March, yet that day's override stays. The cut is made by
    // calendar day, not by moment, and only 4 March is dropped.
    const AvailabilityExceptions loaded = AvailabilityExceptions::load(dateIn(kZone, 2025, 3, 5, 23, 30), calendar, store);
    EXPECT_EQ(loaded.days.size(), 2u);
    EXPECT_FALSE(loaded.days.contains("2025-03-04"));

    EXPECT_EQ(AvailabilityExceptions::date("2025-03-05", calendar), dateIn(kZone, 2025, 3, 5));
    // A doubled hyphen is tolerated, while the keys below fail for too few or too many parts, for
    // text that is no number, or for a year too large for 32 bits.
    EXPECT_EQ(AvailabilityExceptions::date("2025--03-05", calendar), dateIn(kZone, 2025, 3, 5));
    for (const char* bad : {"2025-03", "2025-03-05-01", "abc", "", "2025-0x-05", "99999999999-01-01"})
        EXPECT_FALSE(AvailabilityExceptions::date(bad, calendar).has_value()) << bad;

    // An entry whose key names no date no longer differs from anything, so it is dropped on the next write.
    EXPECT_FALSE(AvailabilityExceptions::differsFromWeek("someday", open(1, 2), WeeklyAvailability::defaultWeek(), calendar));
    // 5 March 2025 is a Wednesday, index 3, so these hours equal the week's own. 8 March is a
    // Saturday, where the same hours do differ.
    EXPECT_FALSE(AvailabilityExceptions::differsFromWeek("2025-03-05", WeeklyAvailability::defaultWeek().days[3],
                                                         WeeklyAvailability::defaultWeek(), calendar));
    EXPECT_TRUE(AvailabilityExceptions::differsFromWeek("2025-03-08", WeeklyAvailability::defaultWeek().days[3],
                                                        WeeklyAvailability::defaultWeek(), calendar));

    // The key is fine but the day has no fields. That one entry makes the whole load come back
    // empty, with a single log message.
    store.setData(AvailabilityExceptions::kDefaultsKey, R"({"2025-03-05":{}})");
    platform::LogCapture log;
    EXPECT_EQ(AvailabilityExceptions::load(dateIn(kZone, 2025, 3, 5), calendar, store), AvailabilityExceptions::empty());
    EXPECT_EQ(log.messages("Availability").size(), 1u);
}

TEST(AvailabilityExceptions, SettingAnEdgeTouchesOnlyAnOverrideThatHasOne)
{
    const auto calendar = calendarIn(kZone);
    AvailabilityExceptions exceptions;
    exceptions.days["2025-03-05"] = open(540, 1140, 1020);
    exceptions.days["2025-03-06"] = open(540, 1140);

    EXPECT_EQ(exceptions.settingEdge(900, dateIn(kZone, 2025, 3, 5, 8), calendar).days.at("2025-03-05").edgeMinute,
              std::optional<qint64>(900));
    // The override for 6 March has no edge and is not given one; 7 March has no override and none
    // is created.
    EXPECT_EQ(exceptions.settingEdge(900, dateIn(kZone, 2025, 3, 6), calendar), exceptions);
    EXPECT_EQ(exceptions.settingEdge(900, dateIn(kZone, 2025, 3, 7), calendar), exceptions);
}
