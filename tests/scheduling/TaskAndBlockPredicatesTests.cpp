/*
 * Holds the small yes-or-no rules that scheduling rests on to hand-picked cases: when a done-at
 * time counts as a start, what ties a task to a date, when two tasks are equal, which blocks are
 * work, which events overlap, and which replan causes show the undo banner. Most tests walk a
 * table whose rows carry a name, the inputs and the expected answer, with SCOPED_TRACE naming the
 * row that fails. Tasks are built from a reminder and an optional record, then asked one question.
 * The current moment is passed in as an argument, so the answers do not follow the machine's
 * clock.
 */
#include "SchedulingTestSupport.h"

#include "scheduling/BlockPredicates.h"
#include "scheduling/ReplanTrigger.h"

#include <gtest/gtest.h>

#include <functional>

using namespace mirn;
using test::berlin;

namespace {

// Handed to the task predicates, which read clock minutes and day boundaries in its zone; the
// expected moments are written with berlin() to match.
const platform::Calendar kBerlin = test::calendarIn(test::kZone);

// The raw semantic "done_at" is what makes the due time a candidate start. With withTime false the
// same date is kept but marked as a bare day, so a row can vary that one fact. An empty load
// leaves the record's load unset.
UnifiedTask doneAtTask(platform::Date due, double estimate, std::optional<double> load, bool withTime = true)
{
    auto record = test::meta(QStringLiteral("t"), estimate);
    record->setTimeSemanticUserRaw(QStringLiteral("done_at"));
    record->setCognitiveLoad(load);
    return UnifiedTask(test::reminder(QStringLiteral("t"), due, withTime), record);
}

}  // namespace

TEST(UnifiedTaskPredicates, DoneAtStartNeedsAnEstimateAndAClockTimeStillAhead)
{
    // Midnight at the start of 10 March, so the rows dated 11 March lie ahead whatever their hour.
    const platform::Date now = berlin(2025, 3, 10, 0, 0);
    struct Case {
        const char* name;
        platform::Date due;
        double estimate;
        std::optional<double> load;
        bool withTime;
        bool expected;
    };
    // Minute 0 at midnight and minute 59 at any hour are refused although both lie ahead, while
    // 00:01 is taken. The pair 5400 and 5401 shows that the length of heavy work has no say here.
    // The row in the past uses 23:58 because 23:59 would be refused for its minute alone and would
    // prove nothing about the clock.
    const Case cases[] = {
        {"midnight is no done-at time", berlin(2025, 3, 11, 0, 0), 1800, 0.5, true, false},
        {"one minute past midnight is", berlin(2025, 3, 11, 0, 1), 1800, 0.5, true, true},
        {"a minute 59 is none", berlin(2025, 3, 11, 17, 59), 1800, 0.5, true, false},
        {"on the hour", berlin(2025, 3, 11, 18, 0), 1800, 0.5, true, true},
        {"a day without a time", berlin(2025, 3, 11, 18, 0), 1800, 0.5, false, false},
        {"heavy work up to a sitting", berlin(2025, 3, 11, 18, 0), 5400, 0.8, true, true},
        {"heavy work longer than a sitting keeps its time", berlin(2025, 3, 11, 18, 0), 5401, 0.8, true, true},
        {"no estimate", berlin(2025, 3, 11, 18, 0), 0, 0.5, true, false},
        {"a long evening out", berlin(2025, 3, 11, 18, 0), 4 * 3600, std::nullopt, true, true},
        {"due a minute ago", berlin(2025, 3, 9, 23, 58), 1800, 0.5, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = doneAtTask(c.due, c.estimate, c.load, c.withTime).doneAtStart(now, kBerlin);
        EXPECT_EQ(start.has_value(), c.expected);
        if (start) {
            EXPECT_EQ(*start, c.due);
        }
    }

    // The clock itself: a due time equal to now counts, one second earlier does not.
    const platform::Date due = berlin(2025, 3, 10, 9, 30);
    EXPECT_TRUE(doneAtTask(due, 1800, 0.5).doneAtStart(due, kBerlin).has_value());
    EXPECT_FALSE(doneAtTask(due, 1800, 0.5).doneAtStart(due + 1.0, kBerlin).has_value());

    auto other = test::meta(QStringLiteral("t"), 1800);
    other->setTimeSemanticUserRaw(QStringLiteral("by"));
    EXPECT_FALSE(UnifiedTask(test::reminder(QStringLiteral("t"), due), other).doneAtStart(now, kBerlin));
    // The day form gives the start of the day that holds the time: 09:30 on 10 March becomes
    // midnight of 10 March.
    EXPECT_EQ(doneAtTask(due, 1800, 0.5).doneAtDay(now, kBerlin), berlin(2025, 3, 10));
}

// A due date by itself ties a task to nothing. A cap day, a pin or a locked start in the record
// does, and so does a done-at time, as long as doneAtStart would still accept it: with now at
// 12:00, 09:00 the same morning has lapsed and no longer counts.
TEST(UnifiedTaskPredicates, ADateConstraintComesFromTheRecordsDatesOrADoneAtTime)
{
    const platform::Date now = berlin(2025, 3, 10, 12, 0);
    struct Case {
        const char* name;
        std::function<void(TaskMeta&)> arrange;
        platform::Date due;
        bool expected;
    };
    const Case cases[] = {
        {"nothing tied", [](TaskMeta&) {}, berlin(2025, 3, 12, 9), false},
        {"an effort cap today, whatever the due date", [&](TaskMeta& m) { m.setTodayEffortCapDay(berlin(2025, 3, 10)); },
         berlin(2025, 4, 1, 9), true},
        {"pinned to a day", [](TaskMeta& m) { m.setPinnedDay(berlin(2025, 3, 11)); }, berlin(2025, 3, 12, 9), true},
        {"locked to a start", [](TaskMeta& m) { m.setLockedStartTime(berlin(2025, 3, 11, 9)); }, berlin(2025, 3, 12, 9), true},
        {"done at a time ahead", [](TaskMeta& m) { m.setTimeSemanticUserRaw(QStringLiteral("done_at")); },
         berlin(2025, 3, 12, 9), true},
        {"done at a time already past", [](TaskMeta& m) { m.setTimeSemanticUserRaw(QStringLiteral("done_at")); },
         berlin(2025, 3, 10, 9), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh record for each row, since arrange edits it in place and a pin left from one row
        // would decide the next.
        auto record = test::meta(QStringLiteral("t"), 1800);
        c.arrange(*record);
        EXPECT_EQ(UnifiedTask(test::reminder(QStringLiteral("t"), c.due), record).hasDateConstraint(now, kBerlin), c.expected);
    }
    // Without a record there is nothing to hold a pin, a lock or a semantic, so even a due time
    // ahead gives no constraint.
    EXPECT_FALSE(UnifiedTask(test::reminder(QStringLiteral("t"), berlin(2025, 3, 12, 9))).hasDateConstraint(now, kBerlin));
}

// Two reminder objects with the same identifier count as the same reminder, but the record is
// compared by identity: an equal-looking second record makes a different task. Code that compares
// tasks to detect change relies on both halves.
TEST(UnifiedTaskPredicates, TasksAreEqualByReminderAndTheSameRecord)
{
    const auto shared = test::reminder(QStringLiteral("a"));
    const auto record = test::meta(QStringLiteral("a"), 1800);
    const UnifiedTask withRecord(shared, record);
    const UnifiedTask withoutRecord(shared);

    EXPECT_FALSE(withRecord == withoutRecord);
    // Different values may share a hash in general; this holds that the record takes part in it.
    // The equal pair below must hash alike, or hashed containers would miss it.
    EXPECT_NE(qHash(withRecord), qHash(withoutRecord));
    EXPECT_TRUE(withRecord == UnifiedTask(test::reminder(QStringLiteral("a")), record));
    EXPECT_EQ(qHash(withRecord), qHash(UnifiedTask(test::reminder(QStringLiteral("a")), record)));
    // Another record object of the same reminder is another record.
    EXPECT_FALSE(withRecord == UnifiedTask(shared, test::meta(QStringLiteral("a"), 1800)));
}

TEST(UnifiedTaskPredicates, ADueDateIsReadInItsOwnZoneElseInTheCalendars)
{
    struct Case {
        const char* name;
        std::optional<QTimeZone> zone;
        std::optional<int> hour;
        bool withDay;
        std::optional<platform::Date> expected;
    };
    const QTimeZone tokyo("Asia/Tokyo");
    // On 30 March 2025 Berlin's clocks jump from 02:00 to 03:00. A floating due date has no zone
    // and takes the calendar's, so hour 2 names a time that does not exist there and comes out as
    // 03:00. A missing hour means midnight, while a missing day yields no date even with an hour
    // given.
    const Case cases[] = {
        {"floating, with a time", std::nullopt, 9, true, berlin(2025, 3, 30, 9, 0)},
        {"floating, the day alone", std::nullopt, std::nullopt, true, berlin(2025, 3, 30, 0, 0)},
        {"the calendar's own zone", kBerlin.timeZone(), 9, true, berlin(2025, 3, 30, 9, 0)},
        // 09:00 in Tokyo is 01:00 in Berlin, an hour before the clocks go forward.
        {"another zone", tokyo, 9, true, berlin(2025, 3, 30, 1, 0)},
        {"an hour the clocks skip moves on", std::nullopt, 2, true, berlin(2025, 3, 30, 3, 0)},
        {"no day, no date", std::nullopt, 9, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto reminder = test::reminder(QStringLiteral("t"), berlin(2025, 3, 30, 9, 0), true);
        platform::DueDateComponents due;
        due.components.year = 2025;
        due.components.month = 3;
        if (c.withDay)
            due.components.day = 30;
        due.components.hour = c.hour;
        // The minute goes with the hour, so the row with the day alone carries neither.
        if (c.hour)
            due.components.minute = 0;
        due.timeZone = c.zone;
        reminder->dueDateComponents = due;
        EXPECT_EQ(UnifiedTask(reminder).dueDate(kBerlin), c.expected);
        // The same moment the components name when read on their own.
        EXPECT_EQ(UnifiedTask(reminder).dueDate(kBerlin), due.date(kBerlin.timeZone()));
    }
}

TEST(BlockPredicates, WorkAndPlainWorkByTheBlocksKind)
{
    struct Case {
        const char* name;
        std::function<void(ScheduledBlock&)> arrange;
        bool work;
        bool plainWork;
    };
    // Three outcomes: breathing room, breaks and calendar events are no work at all; intent,
    // practice and recovery blocks are work but not plain work; a bare task block is both. The
    // breathing-room flag is optional, and unset must read the same as false.
    const Case cases[] = {
        {"a task block", [](ScheduledBlock&) {}, true, true},
        {"breathing room not said", [](ScheduledBlock& b) { b.isBreathingRoom.reset(); }, true, true},
        {"breathing room said false", [](ScheduledBlock& b) { b.isBreathingRoom = false; }, true, true},
        {"breathing room", [](ScheduledBlock& b) { b.isBreathingRoom = true; }, false, false},
        {"a break", [](ScheduledBlock& b) { b.isBreak = true; }, false, false},
        {"a calendar event", [](ScheduledBlock& b) { b.isCalendarEvent = true; }, false, false},
        {"an intent block", [](ScheduledBlock& b) { b.intentBlockID = QStringLiteral("i"); }, true, false},
        {"a practice block", [](ScheduledBlock& b) { b.isHabitBlock = true; }, true, false},
        {"active recovery", [](ScheduledBlock& b) { b.isActiveRecovery = true; }, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto block = ScheduledBlock::make(QStringLiteral("t"), berlin(2025, 3, 10, 9), SchedulingState::suggested, 1800, 0);
        c.arrange(*block);
        EXPECT_EQ(isWorkBlock(*block), c.work);
        EXPECT_EQ(isPlainWorkBlock(*block), c.plainWork);
    }
}

TEST(BlockPredicates, OnlyTimedEventsOverlapAndTouchingIsNoOverlap)
{
    platform::CalendarEvent event;
    event.startDate = berlin(2025, 3, 10, 10);
    event.endDate = berlin(2025, 3, 10, 11);
    struct Case {
        const char* name;
        platform::Date start;
        platform::Date end;
        bool allDay;
        bool expected;
    };
    // Intervals are half-open, so a shared end point is no overlap. The all-day row runs from
    // 10:30 to 12:00, which would overlap the 10:00 to 11:00 event if the flag were ignored.
    const Case cases[] = {
        {"starts when the event ends", berlin(2025, 3, 10, 11), berlin(2025, 3, 10, 12), false, false},
        {"starts a minute before it ends", berlin(2025, 3, 10, 10, 59), berlin(2025, 3, 10, 12), false, true},
        {"ends when the event starts", berlin(2025, 3, 10, 9), berlin(2025, 3, 10, 10), false, false},
        {"an all-day event never", berlin(2025, 3, 10, 10, 30), berlin(2025, 3, 10, 12), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        event.isAllDay = c.allDay;
        EXPECT_EQ(isTimedEventOverlapping(event, DateInterval{c.start, c.end}), c.expected);
    }
}

TEST(ReplanTriggers, TheUndoBannerFollowsWhatCausedTheChange)
{
    using T = ReplanTrigger;
    // An early finish shows the banner and a plain completion does not, so the two causes must
    // stay distinct. Edits, additions and removals of tasks stay quiet, as does the stale-day
    // reflow.
    const std::pair<ReplanTrigger, bool> cases[] = {
        {T{T::TaskCompletedEarly{QStringLiteral("a"), 6}}, true},
        {T{T::TaskOverrun{QStringLiteral("a"), berlin(2025, 3, 10, 9)}}, true},
        {T{T::NewTaskAdded{QStringLiteral("a")}}, false},
        {T{T::TaskMetaEdited{QStringLiteral("a"), true}}, false},
        {T{T::TaskCompleted{QStringLiteral("a")}}, false},
        {T{T::TaskRemoved{QStringLiteral("a")}}, false},
        {T{T::BlockLapsed{QStringLiteral("a")}}, true},
        {T{T::CalendarEventChanged{}}, true},
        {T{T::BreakSkipped{}}, true},
        {T::staleTodayReflow(), false},
    };
    for (const auto& [trigger, banner] : cases) {
        SCOPED_TRACE(trigger.description().toStdString());
        EXPECT_EQ(trigger.showsUndoBanner(), banner);
    }
    // A trigger may carry a task's identifier without reporting it as its own: added and lapsed
    // tasks give an empty set, while a removed task gives its identifier.
    EXPECT_TRUE(T{T::NewTaskAdded{QStringLiteral("a")}}.ownTaskIDs().empty());
    EXPECT_TRUE(T{T::BlockLapsed{QStringLiteral("a")}}.ownTaskIDs().empty());
    EXPECT_EQ(T{T::TaskRemoved{QStringLiteral("a")}}.ownTaskIDs(), std::set<QString>{QStringLiteral("a")});
    EXPECT_FALSE(T::staleTodayReflow().isTimeDriven());
}
