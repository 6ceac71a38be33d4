/*
 * Checks where a dragged task lands, from the bare interval searches up to the preview shown for a
 * drop. The static searches earliestFreeStart, nearestFreeStart and snappedLanding take their busy
 * time as arguments and need no harness. The quick landing tests build a harness, store meetings,
 * weekly hours or tasks in it, and then call dragLanding or dragPreview, so that setup must be
 * finished before the call. Most tests are tables of named cases, and expected times are
 * wall-clock times on one Monday.
 */
#include "state/ArchHarness.h"

#include <gtest/gtest.h>

using namespace mirn;
using platform::Date;
using test::ArchHarness;
using test::berlin;

namespace {

using LandingPairs = std::vector<MirnArch::BusyPair>;
// Durations are in seconds, so 30 * kLandingMinute is 1800.
constexpr double kLandingMinute = 60.0;
// Landings are compared to the second.
constexpr double kLandingTolerance = 1.0;

// Monday 9 March 2026 at the given wall-clock time in Berlin.
Date landingAt(int hour, int minute, int second = 0)
{
    return berlin(2026, 3, 9, hour, minute) + second;
}

QString landingClockText(Date date)
{
    // Converted to the test zone so that failure messages match the times in the tables, whatever
    // zone the machine runs in.
    return date.toQDateTime().toTimeZone(QTimeZone(QByteArray(test::kZone))).toString(QStringLiteral("HH:mm:ss"));
}

// Meetings at the intervals on Monday, and an all-day event there, which takes no time.
void saveLandingMeetings(ArchHarness& h, const std::vector<DateInterval>& intervals)
{
    platform::StoreCalendar meetings;
    meetings.title = QStringLiteral("Meetings");
    // The calendar is stored before the events that refer to it, and authorization is refreshed
    // last, once everything is in the store.
    h.store->saveCalendar(meetings);
    for (const DateInterval& interval : intervals) {
        platform::CalendarEvent event;
        event.calendar = meetings;
        event.title = QStringLiteral("Meeting");
        event.startDate = interval.start;
        event.endDate = interval.end;
        h.store->saveEvent(event);
    }
    platform::CalendarEvent holiday;
    holiday.calendar = meetings;
    holiday.title = QStringLiteral("Holiday");
    // It spans the whole day, midnight to midnight. If it were counted as busy, nothing would be
    // free, so each case that expects a landing also proves that it is skipped.
    holiday.isAllDay = true;
    holiday.startDate = landingAt(0, 0);
    holiday.endDate = berlin(2026, 3, 10);
    h.store->saveEvent(holiday);
    h.calendarManager->refreshAuthorization();
}

void expectLanding(const std::optional<Date>& landing, const std::optional<Date>& expected)
{
    // Presence is compared first, so both values can be dereferenced below. A mismatch returns
    // from this helper alone, not from the calling test; two empty values pass.
    ASSERT_EQ(landing.has_value(), expected.has_value()) << (landing ? landingClockText(*landing).toStdString() : "none");
    if (landing) {
        EXPECT_NEAR(*landing - *expected, 0.0, kLandingTolerance) << landingClockText(*landing).toStdString();
    }
}

}  // namespace

TEST(DragFreeSlotSearch, EarliestFreeStartJumpsPastEveryOverlappedPairAndAcceptsTouching)
{
    struct Case {
        const char* name;
        Date from;
        LandingPairs busy;
        double duration;
        Date expected;
    };
    // Pairs come unsorted, and one pass in the given order is not enough. In the row that jumps
    // twice, 10:00 to 10:30 misses the 10:40 pair but hits the one ending at 10:20; the new try,
    // 10:20 to 10:50, now hits the 10:40 pair and moves to 11:00. Intervals are half-open in
    // effect: ending at 10:30 where a pair begins is no overlap.
    const std::vector<Case> cases = {
        {"no busy pairs", landingAt(10, 0), {}, 30 * kLandingMinute, landingAt(10, 0)},
        {"touching on both sides", landingAt(10, 0), {{landingAt(9, 0), landingAt(10, 0)}, {landingAt(10, 30), landingAt(11, 0)}}, 30 * kLandingMinute, landingAt(10, 0)},
        {"a chain given out of order", landingAt(10, 0), {{landingAt(11, 0), landingAt(11, 30)}, {landingAt(10, 15), landingAt(11, 0)}}, 30 * kLandingMinute, landingAt(11, 30)},
        {"a later pair found again after a jump", landingAt(10, 0), {{landingAt(10, 40), landingAt(11, 0)}, {landingAt(9, 50), landingAt(10, 20)}}, 30 * kLandingMinute,
         landingAt(11, 0)},
        {"overlapping pairs", landingAt(10, 30), {{landingAt(10, 0), landingAt(12, 0)}, {landingAt(11, 0), landingAt(11, 30)}}, 30 * kLandingMinute, landingAt(12, 0)},
        {"reversed and empty pairs are ignored", landingAt(10, 0), {{landingAt(11, 0), landingAt(10, 0)}, {landingAt(10, 10), landingAt(10, 10)}}, 30 * kLandingMinute,
         landingAt(10, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(MirnArch::earliestFreeStart(c.from, c.busy, c.duration) - c.expected, 0.0, kLandingTolerance)
            << landingClockText(MirnArch::earliestFreeStart(c.from, c.busy, c.duration)).toStdString();
    }
}

TEST(DragFreeSlotSearch, NearestFreeStartTakesTheCloserSideWithTiesAndTheLimitGoingForward)
{
    const LandingPairs meeting = {{landingAt(10, 0), landingAt(11, 0)}};
    struct Case {
        const char* name;
        Date to;
        LandingPairs busy;
        // The earliest start a backward answer may have, itself included; 09:30 passes a limit of
        // 09:30 and fails one of 09:45. No value means no limit.
        std::optional<Date> notBefore;
        Date expected;
    };
    // With the 10:00 to 11:00 meeting and half an hour to place, the candidates are 09:30 and
    // 11:00. From 10:20 they are 50 and 40 minutes away, so later wins; from 10:10 it is 40 and
    // 50, so earlier wins; from 10:15 both are 45 and the tie goes later. In the last row 09:30 is
    // itself taken, so the backward search goes on to 08:40, 82 minutes away against 88 for 11:30.
    const std::vector<Case> cases = {
        {"already free", landingAt(11, 0), meeting, std::nullopt, landingAt(11, 0)},
        {"nearer after the pair", landingAt(10, 20), meeting, std::nullopt, landingAt(11, 0)},
        {"nearer before the pair", landingAt(10, 10), meeting, std::nullopt, landingAt(9, 30)},
        {"a tie goes later", landingAt(10, 15), meeting, std::nullopt, landingAt(11, 0)},
        {"a backward answer before the limit", landingAt(10, 10), meeting, landingAt(9, 45), landingAt(11, 0)},
        {"a backward answer at the limit", landingAt(10, 10), meeting, landingAt(9, 30), landingAt(9, 30)},
        {"backward past a second pair", landingAt(10, 2), {{landingAt(9, 10), landingAt(9, 40)}, {landingAt(10, 0), landingAt(11, 30)}}, std::nullopt, landingAt(8, 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Date found = MirnArch::nearestFreeStart(c.to, c.busy, 30 * kLandingMinute, c.notBefore);
        EXPECT_NEAR(found - c.expected, 0.0, kLandingTolerance) << landingClockText(found).toStdString();
    }
}

TEST(DragLandingSnap, LandsOnTheFiveMinuteGridInsideTheWindowAndClearOfBusyTime)
{
    struct Case {
        const char* name;
        Date requested;
        // May lie off the five-minute grid. With 09:02 the landing is rounded up to 09:05, since
        // the nearest grid time, 09:00, is outside the window.
        Date windowStart;
        Date windowEnd;
        std::vector<DateInterval> occupied;
        double duration;
        Date expected;
    };
    // The window bounds the end of the task as well: 30 minutes must start by 16:30 to finish at
    // 17:00. Searching backward, the result is rounded down: an hour before 15:58 is 14:58, which
    // becomes 14:55, because 15:00 would run two minutes into the meeting. A full window still
    // yields a date, its start, so a caller cannot tell from the result alone that the place is
    // taken.
    const std::vector<Case> cases = {
        {"half-way rounds up", landingAt(10, 7, 30), landingAt(9, 0), landingAt(17, 0), {}, 30 * kLandingMinute, landingAt(10, 10)},
        {"just below half-way rounds down", landingAt(10, 7, 29), landingAt(9, 0), landingAt(17, 0), {}, 30 * kLandingMinute, landingAt(10, 5)},
        {"before an off-grid window start", landingAt(8, 0), landingAt(9, 2), landingAt(17, 0), {}, 30 * kLandingMinute, landingAt(9, 5)},
        {"past the window end moves back", landingAt(16, 50), landingAt(9, 0), landingAt(17, 0), {}, 30 * kLandingMinute, landingAt(16, 30)},
        {"the nearer side of a meeting", landingAt(10, 10), landingAt(9, 0), landingAt(17, 0), {{landingAt(10, 0), landingAt(11, 0)}}, 30 * kLandingMinute, landingAt(9, 30)},
        {"a zero-length interval is no obstacle", landingAt(10, 0), landingAt(9, 0), landingAt(17, 0), {{landingAt(10, 10), landingAt(10, 10)}}, 30 * kLandingMinute,
         landingAt(10, 0)},
        {"back from the end past the last meeting", landingAt(16, 30), landingAt(9, 0), landingAt(17, 0), {{landingAt(16, 0), landingAt(17, 0)}}, 60 * kLandingMinute,
         landingAt(15, 0)},
        {"back search lands off the request on the grid", landingAt(16, 40), landingAt(9, 0), landingAt(17, 0), {{landingAt(15, 58), landingAt(17, 0)}}, 60 * kLandingMinute,
         landingAt(14, 55)},
        {"no room at all gives the window start", landingAt(10, 0), landingAt(9, 0), landingAt(17, 0), {{landingAt(9, 0), landingAt(17, 0)}}, 30 * kLandingMinute, landingAt(9, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Date landing = MirnArch::snappedLanding(c.requested, c.windowStart, c.windowEnd, c.occupied, c.duration);
        EXPECT_NEAR(landing - c.expected, 0.0, kLandingTolerance) << landingClockText(landing).toStdString();
    }
}

// The quick landing reads the day's timed events through the calendar bridge; the day is open 09:00
// to 17:00.
TEST(QuickDragLanding, FindsTheFirstFitBetweenTheDaysTimedEvents)
{
    struct Case {
        const char* name;
        std::vector<DateInterval> events;
        // The task's present start, tried before the sweep for a first fit. It is moved into the
        // window if need be, and dropped if an event overlaps or touches it.
        std::optional<Date> existingStart;
        double duration;
        std::optional<Date> expected;
    };
    // After an event the sweep resumes one minute past its end, so an event ending at 09:00 gives
    // 09:01. Running right up to the start of the next event is fine: 09:00 to 09:30 fits before
    // one at 09:30. In the short-gap row, 12:01 plus half an hour is 12:31, past the 12:30 event,
    // so the answer is 13:01. Nine hours in an eight-hour window, or a zero length, gives no
    // landing.
    const std::vector<Case> cases = {
        {"its own start when free", {}, landingAt(10, 0), 30 * kLandingMinute, landingAt(10, 0)},
        {"an early start moves to the window start", {}, landingAt(7, 0), 30 * kLandingMinute, landingAt(9, 0)},
        {"a late start moves back to end by the work end", {}, landingAt(16, 45), 30 * kLandingMinute, landingAt(16, 30)},
        {"an event ending at the window start is touched", {{landingAt(8, 0), landingAt(9, 0)}}, std::nullopt, 30 * kLandingMinute, landingAt(9, 1)},
        {"its own start inside an event gives way to the first fit", {{landingAt(9, 30), landingAt(10, 30)}}, landingAt(10, 0), 30 * kLandingMinute, landingAt(9, 0)},
        {"its own start touching an event is given up", {{landingAt(9, 0), landingAt(10, 0)}}, landingAt(10, 0), 30 * kLandingMinute, landingAt(10, 1)},
        {"the gap after the first event is too short", {{landingAt(9, 0), landingAt(12, 0)}, {landingAt(12, 30), landingAt(13, 0)}}, std::nullopt, 30 * kLandingMinute,
         landingAt(13, 1)},
        {"the sweep stops before an evening event", {{landingAt(9, 0), landingAt(16, 30)}, {landingAt(18, 0), landingAt(19, 0)}}, std::nullopt, 60 * kLandingMinute,
         landingAt(16, 31)},
        {"nothing fits after the last event", {{landingAt(9, 0), landingAt(16, 30)}}, std::nullopt, 60 * kLandingMinute, std::nullopt},
        {"longer than the window", {}, std::nullopt, 9 * 3600.0, std::nullopt},
        {"no length", {}, std::nullopt, 0.0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArchHarness h(berlin(2026, 3, 8, 12));
        saveLandingMeetings(h, c.events);
        // Stops the test here if the calendar cannot be read, so that a setup failure is not
        // mistaken for a wrong landing.
        ASSERT_TRUE(h.calendarManager->isCalendarAuthorized());
        // Noon names the day and is no lower limit, as the landings at 09:00 show.
        expectLanding(h.arch->dragLanding(landingAt(12, 0), c.existingStart, c.duration), c.expected);
    }
}

// The day's hours are the free-time model's: a gap at either end shortens them, a gap inside them is
// taken like a meeting, and a closed day takes no landing.
TEST(QuickDragLanding, TheDaysHoursAreTheFreeTimeModels)
{
    struct Case {
        const char* name;
        DayAvailability monday;
        std::vector<DateInterval> events;
        std::optional<Date> existingStart;
        std::optional<Date> expected;
    };
    // Opening hours and gaps are in minutes since midnight.
    const auto withGap = [](qint64 from, qint64 to) { return DayAvailability{9 * 60, 17 * 60, std::nullopt, {AvailabilityGap{from, to}}}; };
    // A gap at the start moves the opening itself, so the landing is exactly 10:00, without the
    // extra minute that follows a meeting. The lunch gap does get it: 13:01. With the day cut to
    // end at 16:00, a 16:45 start is pulled back to 15:30. A closed day refuses even the task's
    // own start.
    const std::vector<Case> cases = {
        {"a morning gap starts the day later", withGap(9 * 60, 10 * 60), {}, std::nullopt, landingAt(10, 0)},
        {"a lunch gap is taken like a meeting", withGap(12 * 60, 13 * 60), {{landingAt(9, 0), landingAt(12, 0)}}, std::nullopt, landingAt(13, 1)},
        {"an afternoon gap ends the day earlier", withGap(16 * 60, 17 * 60), {}, landingAt(16, 45), landingAt(15, 30)},
        {"a closed day", DayAvailability::closed(9 * 60, 17 * 60), {}, landingAt(10, 0), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArchHarness h(berlin(2026, 3, 8, 12));
        WeeklyAvailability week;
        // All days get the same plain hours first, so the case's entry is the one difference.
        for (DayAvailability& day : week.days)
            day = DayAvailability{9 * 60, 17 * 60, std::nullopt, {}};
        // Weekday number 2 is Monday here, the day landingAt uses; index turns it into the array
        // position.
        week.days[size_t(WeeklyAvailability::index(2))] = c.monday;
        // The hours must be in the harness's defaults before the landing is asked for.
        week.save(h.defaults);
        saveLandingMeetings(h, c.events);
        expectLanding(h.arch->dragLanding(landingAt(12, 0), c.existingStart, 30 * kLandingMinute), c.expected);
    }
}

TEST(QuickDragLanding, ThePreviewKeepsTheTasksStartOnTheDayAndItsEstimate)
{
    ArchHarness h(berlin(2026, 3, 8, 12));
    MirnArch& arch = *h.arch;
    auto done = test::reminder("done");
    done->isCompleted = true;
    // Three kinds of estimate: a usable one of 45 minutes, none at all because the task has no
    // metadata, and NaN on a completed task.
    arch.setUnifiedTasks({ArchHarness::task("essay", 2700), UnifiedTask(test::reminder("bare")),
                          UnifiedTask(done, test::meta("done", std::nan("")))});
    arch.setGhostBlocks({ArchHarness::block("essay", landingAt(11, 0), 2700)});

    // The drop time of 15:00 picks the day only: the preview reports midnight as its day and keeps
    // the 11:00 start of the task's ghost block.
    const std::optional<DragSchedulePreview> essay = arch.dragPreview("essay", landingAt(15, 0));
    ASSERT_TRUE(essay);
    EXPECT_EQ(essay->taskID, QStringLiteral("essay"));
    EXPECT_EQ(essay->day, landingAt(0, 0));
    EXPECT_EQ(essay->scheduledTime, landingAt(11, 0));
    EXPECT_EQ(essay->duration, 2700.0);
    EXPECT_FALSE(essay->isFull);
    EXPECT_TRUE(essay->blocks.empty());

    // Without a usable estimate the task counts half an hour; a completed task still gets the quick answer.
    for (const char* id : {"bare", "done"}) {
        SCOPED_TRACE(id);
        const std::optional<DragSchedulePreview> other = arch.dragPreview(QString::fromLatin1(id), landingAt(15, 0));
        ASSERT_TRUE(other);
        EXPECT_EQ(other->scheduledTime, landingAt(9, 0));
        EXPECT_EQ(other->duration, 1800.0);
    }
    // An ID that matches no task yields no preview, not a default one.
    EXPECT_FALSE(arch.dragPreview("unknown", landingAt(15, 0)));
}

// A time another task was typed for stands in the day like a meeting: the landing goes a minute
// past it. The moving task's own typed time does not keep it out.
TEST(QuickDragLanding, ATimeTypedForAnotherTaskIsTakenAndTheTasksOwnIsNot)
{
    ArchHarness h(berlin(2026, 3, 8, 12));
    auto dentist = test::meta("dentist", 1800);
    // Marks the 09:00 on the reminder as a time typed by the user, which makes it count as taken.
    dentist->setTimeSemanticUserRaw(QStringLiteral("done_at"));
    h.arch->setUnifiedTasks({UnifiedTask(test::reminder("dentist", landingAt(9, 0)), dentist), ArchHarness::task("essay", 1800)});

    // The last argument names the moving task. The dentist holds 09:00 to 09:30, so the essay goes
    // to 09:31.
    const std::optional<Date> essay = h.arch->dragLanding(landingAt(12, 0), std::nullopt, 30 * kLandingMinute, QStringLiteral("essay"));
    ASSERT_TRUE(essay);
    EXPECT_NEAR(*essay - landingAt(9, 31), 0.0, kLandingTolerance) << landingClockText(*essay).toStdString();
    // The same day with the dentist itself moving: its own half hour is left out, so 09:00 stays
    // free for it.
    const std::optional<Date> own = h.arch->dragLanding(landingAt(12, 0), landingAt(9, 0), 30 * kLandingMinute, QStringLiteral("dentist"));
    ASSERT_TRUE(own);
    EXPECT_NEAR(*own - landingAt(9, 0), 0.0, kLandingTolerance) << landingClockText(*own).toStdString();
}
