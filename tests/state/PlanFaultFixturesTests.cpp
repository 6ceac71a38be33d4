#include "ArchHarness.h"

#include "scheduling/BlockPredicates.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>

using namespace mirn;
using test::ArchHarness;
using test::berlin;

namespace {

// Small weeks in which a plan went wrong for a person: a working week of 09:00 to 17:00 with the
// weekend closed, on Wednesday 12 March 2025 at 08:30, over a state object wired as the program wires it.
class PlanFaultFixture : public ::testing::Test {
protected:
    PlanFaultFixture() : h(berlin(2025, 3, 12, 8, 30))
    {
        WeeklyAvailability week;
        for (std::size_t day = 0; day < week.days.size(); ++day) {
            const bool weekend = day == 0 || day == 6;
            week.days[day] = weekend ? DayAvailability::closed(9 * 60, 17 * 60) : DayAvailability{9 * 60, 17 * 60, std::nullopt, {}};
        }
        week.save(h.defaults);
        h.openStore();
        MirnArch::Services services = h.arch->services();
        services.compositionRunner = nullptr;
        arch = std::make_unique<MirnArch>(std::move(services));
        arch->setModelContext(&h.container->mainContext());
    }

    void regenerate()
    {
        h.clock.advance(2.0);
        bool done = false;
        arch->forceRegenerateSchedule([&] { done = true; });
        QElapsedTimer waited;
        waited.start();
        while (!done && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(done) << "the plan was never made";
    }

    void setWeekday(int index, DayAvailability day)
    {
        WeeklyAvailability week = WeeklyAvailability::loadStored(h.defaults).value_or(WeeklyAvailability{});
        week.days[static_cast<std::size_t>(index)] = day;
        week.save(h.defaults);
    }

    void addEvent(const QString& title, platform::Date start, platform::Date end)
    {
        platform::StoreCalendar meetings;
        meetings.title = QStringLiteral("Meetings");
        h.store->saveCalendar(meetings);
        platform::CalendarEvent event;
        event.calendar = meetings;
        event.title = title;
        event.startDate = start;
        event.endDate = end;
        h.store->saveEvent(event);
        h.calendarManager->refreshAuthorization();
    }

    static UnifiedTask timedTask(const QString& id, double estimate, platform::Date at)
    {
        UnifiedTask task = ArchHarness::task(id, estimate, at);
        task.meta()->setTimeSemanticUserRaw(QStringLiteral("done_at"));
        return task;
    }

    std::vector<ScheduledBlockRef> workOf(const QString& taskID) const
    {
        std::vector<ScheduledBlockRef> blocks;
        for (const ScheduledBlockRef& block : arch->ghostBlocks()) {
            if (block->taskID() == taskID && isWorkBlock(*block) && !block->isCompleted)
                blocks.push_back(block);
        }
        std::sort(blocks.begin(), blocks.end(), [](const auto& a, const auto& b) { return a->scheduledTime() < b->scheduledTime(); });
        return blocks;
    }

    const UnifiedTask& taskOf(const QString& id) const
    {
        const auto found = std::find_if(arch->unifiedTasks().begin(), arch->unifiedTasks().end(),
                                        [&](const UnifiedTask& task) { return task.id() == id; });
        EXPECT_NE(found, arch->unifiedTasks().end());
        return *found;
    }

    ArchHarness h;
    std::unique_ptr<MirnArch> arch;
};

}  // namespace

// A time the person typed holds the whole task at that time, also when the task is longer than one
// sitting, and what the block says is what the task says: no share of it elsewhere.
TEST_F(PlanFaultFixture, ATypedTimeHoldsTheWholeTaskAtItsTime)
{
    struct Case {
        const char* name;
        double estimate;
        double load;
        platform::Date at;
    };
    const std::vector<Case> cases{
        {"a two-hour concert in the evening", 2 * 3600.0, 0.5, berlin(2025, 3, 14, 19, 0)},
        {"a long heavy meeting in the hours", 2 * 3600.0, 0.9, berlin(2025, 3, 13, 10, 0)},
        {"one that fits a sitting", 3600.0, 0.5, berlin(2025, 3, 13, 14, 0)},
    };
    std::vector<UnifiedTask> tasks{ArchHarness::task(QStringLiteral("report"), 4 * 3600.0, berlin(2025, 3, 17, 17))};
    for (std::size_t k = 0; k < cases.size(); ++k) {
        UnifiedTask task = timedTask(QStringLiteral("timed-%1").arg(k), cases[k].estimate, cases[k].at);
        task.meta()->setCognitiveLoad(cases[k].load);
        tasks.push_back(task);
    }
    arch->setUnifiedTasks(tasks);
    regenerate();
    arch->replan(ReplanTrigger::staleTodayReflow(), false, true);
    for (std::size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(cases[k].name);
        const std::vector<ScheduledBlockRef> blocks = workOf(QStringLiteral("timed-%1").arg(k));
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(blocks.front()->scheduledTime(), cases[k].at);
        EXPECT_DOUBLE_EQ(blocks.front()->duration(), cases[k].estimate);
        EXPECT_TRUE(blocks.front()->isAppointment);
    }
}

// A block the person pinned keeps its length as well as its place when the days around it lose their
// hours and more of the task lands on the pinned day: the rest of that day's share goes around it, and
// none of the task's work is lost on the way.
TEST_F(PlanFaultFixture, APinnedShareKeepsItsLengthWhenOtherDaysClose)
{
    arch->setUnifiedTasks({ArchHarness::task(QStringLiteral("report"), 8 * 3600.0, berlin(2025, 3, 18, 17)),
                           ArchHarness::task(QStringLiteral("email"), 1800.0)});
    regenerate();
    const platform::Calendar calendar = test::calendarIn(test::kZone);
    ScheduledBlockRef friday;
    for (const ScheduledBlockRef& block : workOf(QStringLiteral("report"))) {
        if (calendar.isSameDay(block->scheduledTime(), berlin(2025, 3, 14)))
            friday = block;
    }
    ASSERT_TRUE(friday) << "the report has no share on Friday";
    const platform::Date pinnedAt = friday->scheduledTime();
    const double length = friday->duration();
    const auto plannedOf = [](const std::vector<ScheduledBlockRef>& blocks) {
        double seconds = 0.0;
        for (const ScheduledBlockRef& block : blocks)
            seconds += block->duration();
        return seconds;
    };
    const double plannedBefore = plannedOf(workOf(QStringLiteral("report")));
    ASSERT_TRUE(arch->lockToTimeOnDrop(QStringLiteral("report"), pinnedAt, pinnedAt));

    // Thursday and Monday lose their hours.
    setWeekday(4, DayAvailability::closed(9 * 60, 17 * 60));
    setWeekday(1, DayAvailability::closed(9 * 60, 17 * 60));
    regenerate();
    arch->replan(ReplanTrigger::staleTodayReflow(), false, true);
    regenerate();

    const std::vector<ScheduledBlockRef> report = workOf(QStringLiteral("report"));
    const auto at = std::find_if(report.begin(), report.end(), [&](const ScheduledBlockRef& block) { return block->scheduledTime() == pinnedAt; });
    ASSERT_NE(at, report.end()) << "the pin lost its place";
    EXPECT_DOUBLE_EQ((*at)->duration(), length) << "the pin changed its length";
    EXPECT_TRUE((*at)->isLockedToTime);
    EXPECT_NEAR(plannedOf(report), plannedBefore, 60.0) << "work of the report was lost";
    for (const ScheduledBlockRef& block : report) {
        if (block != *at) {
            EXPECT_TRUE(block->endTime() <= pinnedAt || block->scheduledTime() >= pinnedAt + length) << "work over the pin";
        }
    }
}

// A pinned block on a day that has lost its hours since keeps its place and length and takes no more of
// the task there; the rest of the task goes to the open days or is named, never lost.
TEST_F(PlanFaultFixture, APinOnADayClosedSinceLaysNoMoreThanItsLength)
{
    arch->setUnifiedTasks({ArchHarness::task(QStringLiteral("report"), 8 * 3600.0, berlin(2025, 3, 18, 17)),
                           ArchHarness::task(QStringLiteral("email"), 1800.0)});
    regenerate();
    const platform::Calendar calendar = test::calendarIn(test::kZone);
    const platform::Date friday = berlin(2025, 3, 14);
    const auto onFriday = [&] {
        std::vector<ScheduledBlockRef> found;
        for (const ScheduledBlockRef& block : workOf(QStringLiteral("report"))) {
            if (calendar.isSameDay(block->scheduledTime(), friday))
                found.push_back(block);
        }
        return found;
    };
    ASSERT_FALSE(onFriday().empty()) << "the report has no share on Friday";
    const ScheduledBlockRef pinned = onFriday().front();
    const platform::Date pinnedAt = pinned->scheduledTime();
    const double length = pinned->duration();
    ASSERT_TRUE(arch->lockToTimeOnDrop(QStringLiteral("report"), pinnedAt, pinnedAt));

    setWeekday(5, DayAvailability::closed(9 * 60, 17 * 60));
    regenerate();

    const std::vector<ScheduledBlockRef> there = onFriday();
    ASSERT_EQ(there.size(), 1u) << "more of the report on the closed Friday";
    EXPECT_EQ(there.front()->scheduledTime(), pinnedAt);
    EXPECT_DOUBLE_EQ(there.front()->duration(), length);
    double planned = 0.0;
    for (const ScheduledBlockRef& block : workOf(QStringLiteral("report")))
        planned += block->duration();
    const std::vector<QString>& named = arch->lastUnplacedTaskIDs();
    EXPECT_TRUE(planned >= 8 * 3600.0 - 60.0 || std::find(named.begin(), named.end(), QStringLiteral("report")) != named.end())
        << "work of the report was lost without a word: " << planned / 60.0 << " min planned";
}

// Undoing a drag of a pinned block gives back the pin as it stood before the block was picked up: the
// block at its time, locked, the pin's length, its day lock where it was, and the plans made after the
// undo leave it there.
TEST_F(PlanFaultFixture, UndoingADragOfAPinnedBlockGivesBackItsPin)
{
    arch->setUnifiedTasks({ArchHarness::task(QStringLiteral("review"), 3600.0, berlin(2025, 3, 17, 17)),
                           ArchHarness::task(QStringLiteral("report"), 4 * 3600.0, berlin(2025, 3, 17, 17))});
    regenerate();
    const platform::Calendar calendar = test::calendarIn(test::kZone);
    const platform::Date fridayTwo = berlin(2025, 3, 14, 14, 0);
    ASSERT_FALSE(workOf(QStringLiteral("review")).empty());
    const platform::Date from = workOf(QStringLiteral("review")).front()->scheduledTime();
    const std::optional<DragSchedulePreview> first = arch->advisoryPreviewBlocks(QStringLiteral("review"), berlin(2025, 3, 14), fridayTwo);
    ASSERT_TRUE(first);
    ASSERT_TRUE(arch->commitWeekDrag(QStringLiteral("review"), calendar.startOfDay(from), berlin(2025, 3, 14), *first, fridayTwo, from));
    // The evening lock-in settles it on Friday as well.
    arch->lockTasks({QStringLiteral("review")}, berlin(2025, 3, 14));
    regenerate();

    const double pinLength = taskOf(QStringLiteral("review")).meta()->lockedDuration().value_or(0.0);
    ASSERT_GT(pinLength, 0.0);

    // Picked up again, as the week grid does, the pin is lifted while it is carried.
    arch->suspendLock(QStringLiteral("review"));
    const platform::Date thursdayTen = berlin(2025, 3, 13, 10, 0);
    const std::optional<DragSchedulePreview> second = arch->advisoryPreviewBlocks(QStringLiteral("review"), berlin(2025, 3, 13), thursdayTen);
    ASSERT_TRUE(second);
    ASSERT_TRUE(arch->commitWeekDrag(QStringLiteral("review"), berlin(2025, 3, 14), berlin(2025, 3, 13), *second, thursdayTen, fridayTwo));
    arch->undoLastMove();

    for (const char* after : {"the undo", "a replan", "the plan made again"}) {
        SCOPED_TRACE(after);
        if (std::string(after) == "a replan")
            arch->replan(ReplanTrigger::staleTodayReflow(), false, true);
        if (std::string(after) == "the plan made again")
            regenerate();
        EXPECT_EQ(taskOf(QStringLiteral("review")).meta()->lockedStartTime(), fridayTwo);
        EXPECT_EQ(taskOf(QStringLiteral("review")).meta()->heldLockLength(), pinLength);
        EXPECT_EQ(arch->lockedDay(QStringLiteral("review")), berlin(2025, 3, 14)) << "the day lock stayed on Thursday";
        const std::vector<ScheduledBlockRef> review = workOf(QStringLiteral("review"));
        ASSERT_EQ(review.size(), 1u);
        EXPECT_EQ(review.front()->scheduledTime(), fridayTwo);
        EXPECT_TRUE(review.front()->isLockedToTime);
    }
}

// A pinned block picked up and let go without a move (no preview for the drop, the commit refused)
// stays pinned where it was; after a move, the commit holds the lock and nothing is given back.
TEST_F(PlanFaultFixture, ACarryThatMovesNothingGivesThePinBack)
{
    arch->setUnifiedTasks({ArchHarness::task(QStringLiteral("review"), 3600.0, berlin(2025, 3, 17, 17))});
    regenerate();
    const platform::Calendar calendar = test::calendarIn(test::kZone);
    const platform::Date fridayTwo = berlin(2025, 3, 14, 14, 0);
    const platform::Date from = workOf(QStringLiteral("review")).front()->scheduledTime();
    const std::optional<DragSchedulePreview> first = arch->advisoryPreviewBlocks(QStringLiteral("review"), berlin(2025, 3, 14), fridayTwo);
    ASSERT_TRUE(first);
    ASSERT_TRUE(arch->commitWeekDrag(QStringLiteral("review"), calendar.startOfDay(from), berlin(2025, 3, 14), *first, fridayTwo, from));
    const std::optional<double> pinLength = taskOf(QStringLiteral("review")).meta()->lockedDuration();

    arch->suspendLock(QStringLiteral("review"));
    ASSERT_FALSE(taskOf(QStringLiteral("review")).meta()->lockedStartTime());
    arch->resumeSuspendedLock();
    EXPECT_EQ(taskOf(QStringLiteral("review")).meta()->lockedStartTime(), fridayTwo);
    EXPECT_EQ(taskOf(QStringLiteral("review")).meta()->lockedDuration(), pinLength);
    ASSERT_EQ(workOf(QStringLiteral("review")).size(), 1u);
    EXPECT_TRUE(workOf(QStringLiteral("review")).front()->isLockedToTime);

    // Carried on to Thursday and committed: the new lock stands.
    arch->suspendLock(QStringLiteral("review"));
    const platform::Date thursdayTen = berlin(2025, 3, 13, 10, 0);
    const std::optional<DragSchedulePreview> second = arch->advisoryPreviewBlocks(QStringLiteral("review"), berlin(2025, 3, 13), thursdayTen);
    ASSERT_TRUE(second);
    ASSERT_TRUE(arch->commitWeekDrag(QStringLiteral("review"), berlin(2025, 3, 14), berlin(2025, 3, 13), *second, thursdayTen, fridayTwo));
    arch->resumeSuspendedLock();
    EXPECT_EQ(taskOf(QStringLiteral("review")).meta()->lockedStartTime(), thursdayTen);
}

// "pub quiz friday at 8pm 2h" typed in Moscow, the app opened again in Tokyo: the time is now 02:00 on
// the closed Saturday, outside the waking hours. It stays at that moment, its block saying why; it is
// laid nowhere else.
TEST_F(PlanFaultFixture, ATypedTimePushedOutOfTheWakingHoursByAZoneIsNamedNotMoved)
{
    const char* const tokyo = "Asia/Tokyo";
    const platform::Calendar calendar = test::calendarIn(tokyo);
    MirnArch::Services services = h.servicesIn([tokyo] { return test::calendarIn(tokyo); });
    services.compositionRunner = nullptr;
    arch = std::make_unique<MirnArch>(std::move(services));
    arch->setModelContext(&h.container->mainContext());
    UnifiedTask quiz = timedTask(QStringLiteral("pub quiz"), 2 * 3600.0, berlin(2025, 3, 14));
    quiz.reminder()->dueDateComponents->components.hour = 20;
    quiz.reminder()->dueDateComponents->timeZone = QTimeZone(QByteArrayLiteral("Europe/Moscow"));
    ASSERT_EQ(arch->reminderDueDate(*quiz.reminder()), test::dateIn(tokyo, 2025, 3, 15, 2));
    arch->setUnifiedTasks({quiz, ArchHarness::task(QStringLiteral("report"), 3 * 3600.0, test::dateIn(tokyo, 2025, 3, 17, 17))});

    for (const char* after : {"the plan", "a replan"}) {
        SCOPED_TRACE(after);
        if (std::string(after) == "a replan")
            arch->replan(ReplanTrigger::staleTodayReflow(), false, true);
        else
            regenerate();
        for (const ScheduledBlockRef& block : workOf(QStringLiteral("pub quiz"))) {
            if (block->scheduledTime() != test::dateIn(tokyo, 2025, 3, 15, 2))
                ADD_FAILURE() << "laid on the " << calendar.components(block->scheduledTime()).day.value_or(0) << "th at minute "
                              << (block->scheduledTime() - calendar.startOfDay(block->scheduledTime())) / 60.0;
            EXPECT_TRUE(block->explanationText.has_value()) << "kept outside the waking hours without a mark";
        }
        EXPECT_EQ(workOf(QStringLiteral("pub quiz")).size(), 1u) << "not kept at its moment";
    }
}

// A time the person typed over a meeting stays there and carries the meeting as its conflict, through
// the replans after it.
TEST_F(PlanFaultFixture, ATypedTimeOverAMeetingCarriesItsConflict)
{
    const platform::Date thursdayTen = berlin(2025, 3, 13, 10, 0);
    addEvent(QStringLiteral("Retro"), thursdayTen, berlin(2025, 3, 13, 11, 0));
    arch->setUnifiedTasks({timedTask(QStringLiteral("dentist"), 1800.0, thursdayTen),
                           ArchHarness::task(QStringLiteral("report"), 3 * 3600.0, berlin(2025, 3, 14, 17))});
    for (const char* after : {"the plan", "a replan", "the plan made again"}) {
        SCOPED_TRACE(after);
        if (std::string(after) == "a replan")
            arch->replan(ReplanTrigger::staleTodayReflow(), false, true);
        else
            regenerate();
        const std::vector<ScheduledBlockRef> dentist = workOf(QStringLiteral("dentist"));
        ASSERT_EQ(dentist.size(), 1u);
        EXPECT_EQ(dentist.front()->scheduledTime(), thursdayTen);
        EXPECT_EQ(dentist.front()->conflictingEventName, QStringLiteral("Retro"));
    }
}

// Work due at 11:00 gets its time before 11:00 ahead of work due at the day's end, as much of the
// morning as it needs (a task needing more than one sitting and its break before its due is named).
TEST_F(PlanFaultFixture, WorkDueInTheMorningGetsItsTimeBeforeItsDue)
{
    for (const double minutes : {60.0, 100.0}) {
        SCOPED_TRACE(minutes);
        const QString early = QStringLiteral("by eleven %1").arg(minutes);
        const QString late = QStringLiteral("by evening %1").arg(minutes);
        arch->setUnifiedTasks({ArchHarness::task(late, 90 * 60.0, berlin(2025, 3, 12, 17, 0)),
                               ArchHarness::task(early, minutes * 60.0, berlin(2025, 3, 12, 11, 0))});
        regenerate();
        double before = 0.0;
        for (const ScheduledBlockRef& block : workOf(early)) {
            if (block->endTime() <= berlin(2025, 3, 12, 11, 0))
                before += block->duration();
        }
        EXPECT_DOUBLE_EQ(before, minutes * 60.0) << "the work due at 11:00 did not get its time before 11:00";
    }
}

// A task worked on until seconds are left keeps at most the near-done quarter hour, never a sitting of
// its own length, however long the task was.
TEST_F(PlanFaultFixture, NearlyDoneWorkGetsNoMoreThanTheNearDoneQuarterHour)
{
    struct Case {
        const char* name;
        double estimate;
        double load;
    };
    const std::vector<Case> cases{{"a short task", 3600.0, 0.5}, {"a long task", 3 * 3600.0, 0.5}, {"a long heavy task", 4 * 3600.0, 0.8}};
    std::vector<UnifiedTask> tasks;
    for (const Case& c : cases) {
        UnifiedTask task = ArchHarness::task(QString::fromLatin1(c.name), c.estimate, berlin(2025, 3, 14, 17));
        task.meta()->setCognitiveLoad(c.load);
        task.meta()->setPortionCompletedSeconds(c.estimate - 30.0);
        tasks.push_back(task);
    }
    arch->setUnifiedTasks(tasks);
    regenerate();
    arch->replan(ReplanTrigger::staleTodayReflow(), false, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double planned = 0.0;
        for (const ScheduledBlockRef& block : workOf(QString::fromLatin1(c.name)))
            planned += block->duration();
        EXPECT_LE(planned, 900.0);
    }
}


// Two times the person typed at once both stand where they were typed, the later marked, on every path
// that lays a day: the window's plan, a day planned alone (the evening ritual's tomorrow) and the work a
// sealed today takes in after it was sealed.
TEST_F(PlanFaultFixture, TypedTimesStandAtTheirTimesOnEveryPathThatLaysADay)
{
    const platform::Date thursdaySeven = berlin(2025, 3, 13, 19, 0);
    const platform::Date todaySeven = berlin(2025, 3, 12, 19, 0);
    const auto expectBothStand = [&](const std::vector<ScheduledBlockRef>& blocks, platform::Date at) {
        int marked = 0;
        for (const QString& id : {QStringLiteral("gym"), QStringLiteral("gym again")}) {
            const auto block = std::find_if(blocks.begin(), blocks.end(), [&](const auto& b) { return b->taskID() == id && isWorkBlock(*b); });
            ASSERT_NE(block, blocks.end()) << qPrintable(id) << " has no block";
            EXPECT_EQ((*block)->scheduledTime(), at) << qPrintable(id) << " moved off its time";
            EXPECT_DOUBLE_EQ((*block)->duration(), 3600.0);
            marked += keptAtItsTimeMark(**block) ? 1 : 0;
        }
        EXPECT_EQ(marked, 1) << "the later of the two is marked, the first stands plain";
    };
    arch->setUnifiedTasks({timedTask(QStringLiteral("gym"), 3600.0, thursdaySeven), timedTask(QStringLiteral("gym again"), 3600.0, thursdaySeven),
                           ArchHarness::task(QStringLiteral("report"), 3 * 3600.0, berlin(2025, 3, 14, 17))});
    {
        SCOPED_TRACE("a day planned alone");
        expectBothStand(arch->planDay(berlin(2025, 3, 13), {}, std::nullopt, std::nullopt, {}), thursdaySeven);
    }
    {
        SCOPED_TRACE("taken in by a sealed today");
        arch->sealedSchedules[berlin(2025, 3, 12)] = {};
        arch->setUnifiedTasks({timedTask(QStringLiteral("gym"), 3600.0, todaySeven), timedTask(QStringLiteral("gym again"), 3600.0, todaySeven),
                               ArchHarness::task(QStringLiteral("report"), 3 * 3600.0, berlin(2025, 3, 14, 17))});
        regenerate();
        std::vector<ScheduledBlockRef> today;
        for (const ScheduledBlockRef& block : arch->ghostBlocks()) {
            if (block->scheduledTime() >= berlin(2025, 3, 12) && block->scheduledTime() < berlin(2025, 3, 13))
                today.push_back(block);
        }
        expectBothStand(today, todaySeven);
    }
}
