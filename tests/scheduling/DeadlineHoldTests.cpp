// Small fixtures of deadline work: what a day defers comes back before the due, pacing deals no day
// more than it holds nor a due day more than fits before the due time, equal inputs give equal days,
// and whatever still misses its due is reported.
#include "SchedulingTestSupport.h"

#include "scheduling/BlockPredicates.h"
#include "scheduling/DayPlacement.h"
#include "scheduling/WindowComposer.h"

#include <gtest/gtest.h>

namespace mirn {
namespace {

using platform::Date;
using test::berlin;

// Weekdays 09:00-17:00, the weekend closed; the clock at 07:00 on Monday 14 December 2026.
struct DeadlineWindow : ::testing::Test {
    test::EngineHarness harness{berlin(2026, 12, 14, 7)};
    Date monday = berlin(2026, 12, 14);
    SchedulingPreferencesSnapshot preferences = weekdays();
    std::vector<UnifiedTask> tasks;
    std::vector<CalendarEventSnapshot> events;
    std::map<Date, std::vector<DateInterval>> busy;

    static SchedulingPreferencesSnapshot weekdays()
    {
        SchedulingPreferencesSnapshot snapshot = test::openEveryDay(540, 1020);
        snapshot.availability.days[0] = DayAvailability{};
        snapshot.availability.days[6] = DayAvailability{};
        snapshot.weekendSchedulingEnabled = false;
        return snapshot;
    }

    Date day(int i) const { return harness.calendar().startOfDay(harness.calendar().addingDays(i, monday)); }

    void add(const QString& id, double seconds, std::optional<Date> due, bool timed = true)
    {
        tasks.emplace_back(test::reminder(id, due, timed), test::meta(id, seconds));
    }

    void meeting(Date start, Date end)
    {
        CalendarEventSnapshot event;
        event.eventIdentifier = QStringLiteral("meeting-%1").arg(events.size());
        event.startDateValue = start;
        event.endDateValue = end;
        events.push_back(event);
    }

    WindowComposition compose(int days = 5)
    {
        WindowCompositionInput input;
        input.tasks = tasks;
        input.windowStart = monday;
        input.days = days;
        input.preferences = preferences;
        input.events = events;
        input.busyIntervalsByDay = busy;
        input.capacities = DeadlineFeasibility::dailyCapacities(*harness.engine, monday, days, events, preferences);
        WeeklyPacingEngine pacing;
        pacing.schedulingEngine = harness.engine;
        WindowComposer composer(*harness.engine, std::move(pacing));
        return composer.compose(input);
    }

    static double work(const WindowComposition& composition, const QString& id, Date from, Date to)
    {
        double seconds = 0.0;
        for (const ScheduledBlockRef& block : composition.blocks) {
            if (block->taskID() == id && isWorkBlock(*block))
                seconds += std::max(0.0, std::min(to, block->scheduledTime() + block->duration()) -
                                             std::max(from, block->scheduledTime()));
        }
        return seconds;
    }
};

TEST_F(DeadlineWindow, WorkADayCouldNotTakeComesBackOnTheNextDayBeforeItsDue)
{
    // Two quarter-hours due Thursday, dealt to the day before; that day turns out to be taken whole.
    add(QStringLiteral("first"), 900, day(3), false);
    add(QStringLiteral("second"), 900, day(3), false);
    const WindowComposition dealt = compose();
    std::set<Date> dealtDays;
    for (const auto& [dealtDay, dayTasks] : dealt.assignmentResult.assignments) {
        if (!dayTasks.empty())
            dealtDays.insert(dealtDay);
    }
    ASSERT_EQ(dealtDays.size(), 1u);
    const Date taken = *dealtDays.begin();
    ASSERT_LT(taken, day(3));
    busy[taken] = {{taken + 9 * 3600.0, taken + 17 * 3600.0}};

    const WindowComposition composition = compose();

    for (const char* id : {"first", "second"}) {
        EXPECT_EQ(work(composition, QString::fromLatin1(id), taken, taken + 86400.0), 0.0);
        EXPECT_DOUBLE_EQ(work(composition, QString::fromLatin1(id), monday, day(4)), 900.0) << id;
    }
    EXPECT_TRUE(composition.unplacedIDs.isEmpty()) << composition.unplacedIDs.join(',').toStdString();
}

TEST_F(DeadlineWindow, AMissedDueIsReportedEvenWhenTheWorkIsPlannedLater)
{
    // Two hours due Monday at 10:00 fit nowhere before it; the hour after is no excuse to stay silent.
    add(QStringLiteral("early"), 7200, berlin(2026, 12, 14, 10));
    add(QStringLiteral("easy"), 1800, day(4), false);

    const WindowComposition composition = compose();

    EXPECT_TRUE(composition.unplacedIDs.contains(QStringLiteral("early")));
    EXPECT_FALSE(composition.unplacedIDs.contains(QStringLiteral("easy")));
    EXPECT_DOUBLE_EQ(work(composition, QStringLiteral("easy"), monday, day(5)), 1800.0);
}

TEST_F(DeadlineWindow, MissedDeadlineIDsCountOnlyWorkBeforeTheDue)
{
    add(QStringLiteral("timed"), 3600, berlin(2026, 12, 15, 12));
    add(QStringLiteral("dated"), 3600, day(1), false);
    add(QStringLiteral("outside"), 3600, day(1), false);
    add(QStringLiteral("undated"), 3600, std::nullopt);
    WindowCompositionInput input;
    input.tasks = tasks;
    input.plannedOutsideWindow[QStringLiteral("outside")] = 3600.0;
    const auto block = [](const char* id, Date start, double seconds) {
        return ScheduledBlock::make(QString::fromLatin1(id), start, SchedulingState::suggested, seconds, 0.0);
    };
    // "timed" has half its hour after noon; "dated" finishes in the evening of its day.
    const std::vector<ScheduledBlockRef> blocks{block("timed", berlin(2026, 12, 15, 11, 30), 3600),
                                                block("dated", berlin(2026, 12, 15, 22), 3600)};

    const QStringList missed =
        WindowComposer::missedDeadlineIDs(blocks, input, *harness.engine, harness.calendar(), day(5));

    EXPECT_EQ(missed, QStringList{QStringLiteral("timed")});
}

TEST_F(DeadlineWindow, ADueTimeLimitsTheDueDaysShareAndNoDayIsDealtPastItsRoom)
{
    // 175 minutes due Tuesday 14:00: Tuesday holds 70 free minutes before then, Monday has room.
    add(QStringLiteral("essay"), 175 * 60.0, berlin(2026, 12, 15, 14));
    meeting(berlin(2026, 12, 15, 9), berlin(2026, 12, 15, 12, 50));
    meeting(berlin(2026, 12, 15, 14), berlin(2026, 12, 15, 17));
    // 240 minutes due Wednesday over days of 114 paced minutes.
    add(QStringLiteral("report"), 240 * 60.0, day(2), false);

    const WindowComposition composition = compose();

    const auto& reserved = composition.assignmentResult.reservedSeconds;
    ASSERT_TRUE(reserved.contains(QStringLiteral("essay")));
    const auto& essay = reserved.at(QStringLiteral("essay"));
    EXPECT_LE(essay.contains(day(1)) ? essay.at(day(1)) : 0.0, 70 * 60.0 + 60.0);
    // What a day can hold: its paced capacity, or when the healthy week was filled its work target
    // within its free time.
    const auto capacities = DeadlineFeasibility::dailyCapacities(*harness.engine, monday, 5, events, preferences);
    const auto& result = composition.assignmentResult;
    std::map<Date, double> dealt;
    for (const auto& [id, days] : reserved) {
        for (const auto& [when, seconds] : days)
            dealt[when] += seconds;
    }
    for (const auto& [when, seconds] : dealt) {
        const double holds = result.filledHealthyWeek
                                 ? std::min(capacities.freeSeconds.at(when), result.healthyWorkTargets.at(when))
                                 : capacities.pacedSeconds.at(when);
        EXPECT_LE(seconds, holds + 60.0);
    }
    EXPECT_DOUBLE_EQ(work(composition, QStringLiteral("essay"), monday, berlin(2026, 12, 15, 14)), 175 * 60.0);
    EXPECT_DOUBLE_EQ(work(composition, QStringLiteral("report"), monday, day(3)), 240 * 60.0);
}

// Two tasks locked to the same hour: the older keeps it, in whichever order the tasks were read.
TEST(FixedTimeCollision, TheOlderTaskKeepsTheSharedTimeWhateverTheInputOrder)
{
    test::EngineHarness harness(berlin(2026, 12, 15, 7));
    const Date ten = berlin(2026, 12, 15, 10);
    const auto locked = [&](const char* id, Date created) {
        auto reminder = test::reminder(QString::fromLatin1(id));
        reminder->creationDate = created;
        auto meta = test::meta(QString::fromLatin1(id), 3600);
        meta->setIsLocked(true);
        meta->setLockedStartTime(ten);
        return UnifiedTask(reminder, meta);
    };
    const UnifiedTask older = locked("zeta", berlin(2026, 12, 1));
    const UnifiedTask newer = locked("alpha", berlin(2026, 12, 10));
    for (const auto& order : {std::vector<UnifiedTask>{older, newer}, std::vector<UnifiedTask>{newer, older}}) {
        DayPlacementRequest request;
        request.tasks = order;
        request.day = ten;
        request.preferences = test::openEveryDay(540, 1020);
        const std::vector<ScheduledBlockRef> blocks = harness.engine->placeDay(std::vector<CalendarEventSnapshot>{}, request);
        QString atTen;
        for (const ScheduledBlockRef& block : blocks) {
            if (isWorkBlock(*block) && block->scheduledTime() == ten)
                atTen = block->taskID();
        }
        EXPECT_EQ(atTen.toStdString(), "zeta") << order.front().id().toStdString();
    }
}

}  // namespace
}  // namespace mirn
