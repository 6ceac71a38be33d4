/*
 * Tests the rules around a sealed day: when it counts as over, which work is required, what is
 * stored, and what happens when meetings or opening hours change under a plan. Most tests put
 * blocks straight into the sealed schedules, set the clock and the task list, and then ask for a
 * verdict or compose the window again. Blocks are held by reference, so a test can keep one and
 * see where a replan moved it. The settings and the calendar files have to be in place before the
 * call that reads them.
 */
#include "state/ArchHarness.h"

#include "calendar/FocusEvents.h"
#include "letters/LetterboxStore.h"
#include "platform/Json.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

namespace mirn::test {
namespace {

using platform::Date;

// Tuesday 10 March 2026 in Berlin; every day open 09:00 to 17:00 with its edge at 16:00.
class SealToday : public ::testing::Test {
protected:
    // Noon lies inside the opening hours and before the edge. Tests that need another moment move
    // the clock themselves.
    SealToday() : h(berlin(2026, 3, 10, 12))
    {
        WeeklyAvailability week;
        // Times of day are minutes from midnight: open at 540, closed at 1020, edge at 960. All
        // seven days are the same, so a test that changes one of them knows that the others stay
        // open.
        for (DayAvailability& day : week.days)
            day = DayAvailability{9 * 60, 17 * 60, 16 * 60, {}};
        // The hours take effect through the stored settings, so changing the local value without
        // saving it would do nothing.
        week.save(h.defaults);
    }

    // Builds a block in March 2026 from a day and a time, half an hour long unless told otherwise.
    static ScheduledBlockRef at(const char* task, int day, int hour, int minute = 0, double seconds = 1800)
    {
        return ArchHarness::block(QString::fromLatin1(task), berlin(2026, 3, day, hour, minute), seconds);
    }
    // Writes the schedule directly and does not go through sealDay. The list is stored as given,
    // in its order and with the same block objects.
    void sealToday(const std::vector<ScheduledBlockRef>& blocks) { h.arch->sealedSchedules[berlin(2026, 3, 10)] = blocks; }

    // A timed event of a calendar "Team", the one calendar the plan reads, with calendar access given.
    void addTeamEvent(const char* uid, const char* start, const char* end)
    {
        // The order matters: the permission is set first, and then the manager is told to look at
        // it.
        h.store->setAuthorizationStatus(platform::EntityType::event, platform::AuthorizationStatus::fullAccess);
        h.calendarManager->refreshAuthorization();
        const QString team = h.folder.path() + QStringLiteral("/calendars/team");
        // A second call with another uid finds the folder already there and adds its file next to
        // the first. The title file is written again with the same text.
        QDir().mkpath(team);
        QFile title(team + QStringLiteral("/displayname"));
        // A failing ASSERT leaves this helper and not the test that called it, so the test would
        // go on without the meeting.
        ASSERT_TRUE(title.open(QIODevice::WriteOnly));
        title.write("Team");
        title.close();
        QFile file(team + QLatin1Char('/') + QLatin1String(uid) + QStringLiteral(".ics"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Start and end are local Berlin times written like 20260310T120000. The uid also names
        // the file, so two events need different ones.
        file.write(QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//EN\r\nBEGIN:VEVENT\r\nUID:%1\r\nSUMMARY:Team\r\n"
                                  "DTSTART;TZID=Europe/Berlin:%2\r\nDTEND;TZID=Europe/Berlin:%3\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")
                       .arg(QLatin1String(uid), QLatin1String(start), QLatin1String(end))
                       .toUtf8());
        // Replaces the whole selection, so no other calendar can add meetings to the plan.
        h.preferences.selectedCalendarIDs = {QStringLiteral("team")};
    }

    ArchHarness h;
};

// Goes from the plain comparison with the edge to the conditions that end a day, and then to the
// markers set by hand. The clock stays one second past the edge until the last step, so the
// differing verdicts come from the blocks and the markers.
TEST_F(SealToday, TheEdgeIsPassedOnlyAfterItAndEndsTheDayOnlyWithRequiredWorkOpen)
{
    h.clock.setNow(berlin(2026, 3, 10, 16));
    EXPECT_FALSE(h.arch->isPastEdgeNow()) << "at the edge is not past it";
    // The edge is taken from the day a moment falls in: 03:00 on the 11th gives 16:00 on the 11th,
    // although the clock still stands on the 10th.
    EXPECT_EQ(h.arch->daylightEdge(berlin(2026, 3, 11, 3)), berlin(2026, 3, 11, 16));
    h.clock.setNow(berlin(2026, 3, 10, 16) + 1);
    EXPECT_TRUE(h.arch->isPastEdgeNow());
    EXPECT_TRUE(h.arch->isOffTheClock());

    struct Case {
        const char* name;
        std::function<void(ScheduledBlock&)> shape;  // of the one block of today
        int hour;
        bool complete;
    };
    // The block starts at half past the given hour. Open work at 16:30 does not hold the day open
    // unless something makes it required: a locked time, a portion of a larger task, or a deadline
    // today. A deadline a week away does not. At 15:30 the work lies before the edge and holds the
    // day open without any of these.
    const Case cases[] = {
        {"open work after the edge, nothing required", [](ScheduledBlock&) {}, 16, true},
        {"open work before the edge", [](ScheduledBlock&) {}, 15, false},
        {"time-locked after the edge", [](ScheduledBlock& b) { b.isLockedToTime = true; }, 16, false},
        {"portioned after the edge", [](ScheduledBlock& b) { b.portionLabel = QStringLiteral("1 of 2"); }, 16, false},
        {"due today after the edge", [](ScheduledBlock& b) { b.dueDate = berlin(2026, 3, 10, 18); }, 16, false},
        {"due in a week after the edge", [](ScheduledBlock& b) { b.dueDate = berlin(2026, 3, 17, 18); }, 16, true},
        {"must-do, completed", [](ScheduledBlock& b) { b.isMustDo = true; b.isCompleted = true; }, 10, true},
        {"only a practice block", [](ScheduledBlock& b) { b.isHabitBlock = true; }, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScheduledBlockRef block = at("A", 10, c.hour, 30);
        c.shape(*block);
        sealToday({block});
        // A completed block has to be in both lists, the plan and the completed ones, as the same
        // object.
        h.arch->setCompletedTodayBlocks(block->isCompleted ? std::vector<ScheduledBlockRef>{block} : std::vector<ScheduledBlockRef>{});
        EXPECT_EQ(h.arch->isDayComplete(), c.complete);
        // In this table the evening is the exact opposite of a complete day, because the edge has
        // passed and the day has not been called off.
        EXPECT_EQ(h.arch->isScholeEvening(), !c.complete);
    }

    // Work done yesterday does not make today.
    const ScheduledBlockRef yesterday = at("A", 9, 10);
    yesterday->isCompleted = true;
    sealToday({});
    h.arch->setCompletedTodayBlocks({yesterday});
    EXPECT_FALSE(h.arch->isDayComplete());

    // A running timer keeps the day open whatever the plan.
    sealToday({at("A", 10, 16, 30)});
    h.arch->setCompletedTodayBlocks({});
    // Shows that the day is complete without the timer, so the change two lines below is due to
    // the timer alone.
    EXPECT_TRUE(h.arch->isDayComplete());
    h.arch->setActiveTimerBlock(at("A", 10, 16, 30));
    EXPECT_FALSE(h.arch->isDayComplete());
    EXPECT_TRUE(h.arch->shouldOpenRitualAtDusk(false));
    EXPECT_FALSE(h.arch->shouldOpenRitualAtDusk(true));

    h.arch->markRitualDuskHandled();
    EXPECT_TRUE(h.arch->hasHandledRitualDuskToday());
    h.arch->callItADay();
    EXPECT_TRUE(h.arch->hasCalledItADayToday());
    // The timer is still set and the day still not complete, so it is calling it a day that ends
    // the evening here.
    EXPECT_FALSE(h.arch->isScholeEvening());
    EXPECT_FALSE(h.arch->shouldOpenRitualAtDusk(false));
    // One minute past midnight is enough. The markers count for the date on which they were set
    // and not for a span of hours.
    h.clock.setNow(berlin(2026, 3, 11, 0, 1));
    EXPECT_FALSE(h.arch->hasCalledItADayToday()) << "the marker is stale the next day";
    EXPECT_FALSE(h.arch->hasHandledRitualDuskToday());
}

TEST_F(SealToday, AfterEdgeTasksAreTheOpenOnesStillAhead)
{
    // This moment is past the edge and lies between the two starts that matter, 16:30 and 16:50.
    h.clock.setNow(berlin(2026, 3, 10, 16, 45));
    h.arch->setUnifiedTasks({ArchHarness::task("A", 1800), ArchHarness::task("B", 1800), ArchHarness::task("C", 1800),
                             UnifiedTask(reminder("D"), meta("D", 1800))});
    // The reminder is changed after the list was set. This works because the list hands out a
    // reference to the reminder it holds.
    h.arch->unifiedTasks()[3].reminder()->isCompleted = true;
    // Each block but B's fails a different condition. A has started and would run until 17:00, but
    // its start is behind the clock. D starts at the same time as B and differs from it only by
    // its finished reminder.
    sealToday({at("A", 10, 16, 30), at("B", 10, 16, 50), at("C", 10, 15), at("D", 10, 16, 50)});
    EXPECT_EQ(h.arch->afterEdgeTaskIDs(), std::set<QString>{QStringLiteral("B")})
        << "A lies in the past, C before the edge, D's task is done";
    EXPECT_EQ(h.arch->completedTaskIDs(), std::set<QString>{QStringLiteral("D")});
}

TEST_F(SealToday, RequiredWorkAndPressingDeadlines)
{
    const Date today = berlin(2026, 3, 10);
    struct Case {
        const char* name;
        std::optional<Date> due;
        bool withTime;
        std::optional<double> pressure;
        bool withRecord;
        bool pressing;
    };
    // An overdue task presses even without a record. One still ahead needs both a deadline within
    // two days and a pressure of at least 0.72. The rows stand just on either side of the limits:
    // 0.72 against 0.71, and the 12th against the 13th.
    const Case cases[] = {
        {"due yesterday, no record", berlin(2026, 3, 9), false, std::nullopt, false, true},
        {"due in two days at 0.72", berlin(2026, 3, 12, 9), true, 0.72, true, true},
        {"due in two days at 0.71", berlin(2026, 3, 12, 9), true, 0.71, true, false},
        {"due in three days at 0.72", berlin(2026, 3, 13, 9), true, 0.72, true, false},
        {"due in two days, no record", berlin(2026, 3, 12, 9), true, std::nullopt, false, false},
        {"no due date", std::nullopt, false, 0.9, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = reminder(QStringLiteral("X"), c.due, c.withTime);
        const auto m = meta(QStringLiteral("X"), 1800);
        // The score is set in each case, but the record is handed over only where the case says
        // so. Without it the score cannot count.
        m->setPressureScore(c.pressure);
        EXPECT_EQ(h.arch->isPressingDeadline(*r, c.withRecord ? m.get() : nullptr, today), c.pressing);
    }

    // P is pressing (due in two days at 0.8): required only when planned today, here or in the week plan.
    const auto pressing = meta(QStringLiteral("P"), 1800);
    pressing->setPressureScore(0.8);
    const auto done = reminder(QStringLiteral("R"), berlin(2026, 3, 10, 18));
    done->isCompleted = true;
    // Each task stands for one route to being required: P by pressure, T by a deadline today, M by
    // its mark. R is due today as well, but already done.
    h.arch->setUnifiedTasks({UnifiedTask(reminder("P", berlin(2026, 3, 12, 9)), pressing),
                             ArchHarness::task("T", 1800, berlin(2026, 3, 10, 18)), ArchHarness::task("M", 1800),
                             UnifiedTask(done, meta("R", 1800))});
    h.arch->setMustDoTaskIDs({QStringLiteral("M")});
    sealToday({at("M", 10, 14)});
    // Turns the result into a sorted text, so the order of the items does not matter. A plus sign
    // marks a completed one.
    const auto ids = [&] {
        QStringList text;
        for (const TodayRequiredWork& item : h.arch->todayRequiredWork())
            text.append(item.id + (item.isComplete ? "+" : ""));
        text.sort();
        return text.join(',').toStdString();
    };
    // P is pressing but planned nowhere today, and R is finished, so neither appears yet.
    EXPECT_EQ(ids(), "M,T");
    // The week plan is keyed by the start of the day. Putting P under today is enough, without a
    // block for it in the sealed day.
    h.arch->setKanbanWeekPlan({{today, {QStringLiteral("P")}}});
    EXPECT_EQ(ids(), "M,P,T");
    h.arch->setActiveTimerBlock(at("R", 10, 11));
    EXPECT_EQ(ids(), "M,P,R+,T") << "the running timer's task, complete by its reminder";
}

TEST_F(SealToday, MustDoMarksAndTheWeekPlanPersist)
{
    // The list counts as non-work from here on, and the task H is placed in it below. That is the
    // one reason its mark is refused.
    h.preferences.justReminderListIDs = {QStringLiteral("home")};
    auto homeTask = reminder(QStringLiteral("H"));
    homeTask->calendar.edit().calendarIdentifier = QStringLiteral("home");
    h.arch->setUnifiedTasks({ArchHarness::task("A", 1800), UnifiedTask(homeTask, meta("H", 1800))});
    sealToday({at("A", 10, 14), at("B", 10, 15)});

    h.arch->markMustDo(QStringLiteral("H"));
    EXPECT_TRUE(h.arch->mustDoTaskIDs().empty()) << "a task of a non-work list is never marked";
    h.arch->markMustDo(QStringLiteral("A"));
    EXPECT_EQ(h.arch->mustDoTaskIDs(), std::set<QString>{QStringLiteral("A")});
    // The mark reaches the blocks of that task that are already in today's plan, while B's block
    // next to it stays as it was.
    EXPECT_TRUE(h.arch->sealedSchedules.at(berlin(2026, 3, 10))[0]->isMustDo);
    EXPECT_FALSE(h.arch->sealedSchedules.at(berlin(2026, 3, 10))[1]->isMustDo);
    // Z is not in the task list either, so an unknown id is accepted. Only a task known to be in a
    // non-work list is turned away.
    h.arch->markMustDo(QStringLiteral("Z"));  // no block today: only the mark
    EXPECT_EQ(h.arch->mustDoTaskIDs(), (std::set<QString>{"A", "Z"}));

    // Sunday's week starts the Monday before; Monday's week on that Monday.
    h.clock.setNow(berlin(2026, 3, 15, 20));
    EXPECT_EQ(h.arch->currentWeekStart(), berlin(2026, 3, 9));
    h.clock.setNow(berlin(2026, 3, 16, 0, 30));
    EXPECT_EQ(h.arch->currentWeekStart(), berlin(2026, 3, 16));

    // A time-zone change re-keys the plan (from London's Monday to Berlin's) and writes it back.
    const QTimeZone london("Europe/London");
    h.arch->lastKnownTimeZone = london;
    // London's midnight on the 16th is 01:00 in Berlin, so this key is an hour later than the one
    // Berlin would use. Left alone, the entry would not be found under Berlin's start of the day.
    h.arch->setKanbanWeekPlan({{dateIn("Europe/London", 2026, 3, 16), {QStringLiteral("B"), QStringLiteral("A")}}});
    h.arch->rekeyForTimeZoneChange(h.clock.now());
    const QJsonObject plan = QJsonDocument::fromJson(*h.defaults.data(QString::fromLatin1(MirnArch::kanbanPlanKey))).object();
    // The stored keys are seconds since 1970 written as a decimal number. Without the ending ".0"
    // the lookup below would search for a different text and find nothing.
    const QString key = platform::json::defaultDoubleText(berlin(2026, 3, 16).timeIntervalSince1970());
    EXPECT_TRUE(key.endsWith(".0")) << key.toStdString();
    // B comes before A on purpose: the order within the day is the person's and must not be sorted
    // on the way.
    EXPECT_EQ(plan.value(key).toVariant().toStringList(), (QStringList{"B", "A"}));
    EXPECT_EQ(h.defaults.doubleValue(QString::fromLatin1(MirnArch::kanbanWeekStartKey)), berlin(2026, 3, 16).timeIntervalSince1970());
    EXPECT_EQ(h.defaults.string(QString::fromLatin1(MirnArch::kanbanZoneKey)), "Europe/Berlin");
}

// Three separate rules about a chosen day: its sealed blocks come back as copies, the ids held for
// it are worked out, and practice blocks are turned into minutes.
TEST_F(SealToday, AChosenSealedDayIsCopiedAndPracticeTimeIsCarried)
{
    h.arch->sealedSchedules[berlin(2026, 3, 11)] = {at("A", 11, 9), at("B", 11, 11)};
    // 20:00 is a moment within the day and not its start, so the day has to be looked up from it.
    // Both blocks come back although only A was passed in.
    const auto copies = h.arch->planChosenDay(berlin(2026, 3, 11, 20), {QStringLiteral("A")});
    ASSERT_EQ(copies.size(), 2u);
    // The copy is another object with the same start. A caller can then move blocks about without
    // changing the sealed day.
    EXPECT_NE(copies[0], h.arch->sealedSchedules.at(berlin(2026, 3, 11))[0]);
    EXPECT_EQ(copies[0]->scheduledTime(), berlin(2026, 3, 11, 9));

    const auto pinned = at("P", 11, 14);
    pinned->isPinned = true;
    h.arch->sealedSchedules[berlin(2026, 3, 11)].push_back(pinned);
    // A is passed in but already has an unpinned block on that day, so it is not held. N has none,
    // and P is held through its pin although it was not passed in. B is neither passed in nor
    // pinned.
    EXPECT_EQ(h.arch->heldTaskIDs(berlin(2026, 3, 11), {QStringLiteral("A"), QStringLiteral("N")}), (std::set<QString>{"N", "P"}));

    struct Case {
        double seconds;
        std::optional<double> load;
        int minutes;
        bool draws;
    };
    // Minutes are whole: 20 s still counts as one, and 90 s gives two. The load decides about the
    // budget from 0.5 upwards, so 0.49 and a missing load do not draw on it.
    const Case cases[] = {{20, 0.5, 1, true}, {90, 0.49, 2, false}, {1800, std::nullopt, 30, false}};
    for (const Case& c : cases) {
        auto block = ArchHarness::block(QStringLiteral("habit-walk"), berlin(2026, 3, 11, 8), c.seconds);
        block->isHabitBlock = true;
        block->cognitiveLoad = c.load;
        const auto portions = MirnArch::practicePortions({block});
        ASSERT_EQ(portions.size(), 1u);
        EXPECT_EQ(portions[0].practiceID, "walk");
        EXPECT_EQ(portions[0].minutes, c.minutes);
        EXPECT_EQ(portions[0].drawsBudget, c.draws);
    }
    // The flag alone does not make a practice portion. The task id needs the prefix "habit-" too,
    // which is what the practice id is taken from by cutting it off.
    auto other = ArchHarness::block(QStringLiteral("walk"), berlin(2026, 3, 11, 8), 600);
    other->isHabitBlock = true;
    EXPECT_TRUE(MirnArch::practicePortions({other}).empty());
}

TEST_F(SealToday, LateWorkIsCountedAgainstTheDeadline)
{
    // Hours are given as decimals and added to midnight, so 11.5 is 11:30. No clock change falls
    // on this day, so the sum is also the time on the wall.
    const auto block = [](double startHour, double hours) {
        return ArchHarness::block(QStringLiteral("X"), berlin(2026, 3, 11) + startHour * 3600, hours * 3600);
    };
    struct Case {
        const char* name;
        std::shared_ptr<platform::Reminder> task;
        double late;
    };
    // For the deadline at 12:00 the block from 11:30 to 12:30 is half an hour late and the one
    // from 14:00 to 14:30 is late in full, which makes 3600 s. The block at 08:00 ends in time. In
    // the third row the deadline lies before the clock's noon on the 10th.
    const Case cases[] = {
        {"a day only is due by its end", reminder("X", berlin(2026, 3, 11), false), 0},
        {"due at 12:00", reminder("X", berlin(2026, 3, 11, 12)), 1800 + 1800},
        {"a passed deadline counts nothing", reminder("X", berlin(2026, 3, 10, 9)), 0},
        {"no due date", reminder("X"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(h.arch->secondsAfterDue(*c.task, {block(11.5, 1), block(14, 0.5), block(8, 1)}, h.clock.now()), c.late);
    }
}

// The audit needs the facts left behind by a planning run and uses them up. The first call finds
// them and writes a letter. The second has the same blocks and the same dropped time but no facts,
// and has to stay silent.
TEST_F(SealToday, TheShortfallAuditUsesOnePlansFactsOnce)
{
    LetterboxStore letters{std::nullopt, h.clock};
    h.arch->letterbox = &letters;
    h.clock.setNow(berlin(2026, 3, 10, 10));
    const UnifiedTask rehomed = ArchHarness::task("X", 1800, berlin(2026, 3, 13, 17));
    h.arch->setUnifiedTasks({rehomed});
    // Holds the task as it was planned, together with the id of the work that had to find a new
    // place.
    h.arch->lastWindowPlanningFacts = WindowPlanningFacts{{rehomed}, {QStringLiteral("X")}};
    h.arch->bannedArrivalSecondsByTask = {{QStringLiteral("X"), 3600.0}};
    // Tuesday and Wednesday are taken but for X's 20 minutes.
    const std::vector<ScheduledBlockRef> planned{at("other work", 10, 0, 0, 2 * 86400), at("X", 11, 9, 0, 1200)};

    h.arch->auditDeadlineShortfall(planned, {});
    // Both inputs are cleared by the call, so the same shortage cannot be told again for this
    // plan.
    EXPECT_FALSE(h.arch->lastWindowPlanningFacts);
    EXPECT_TRUE(h.arch->bannedArrivalSecondsByTask.empty());
    // Counts the letters by their key, which carries the task id, and not by their wording.
    const auto noRoom = [&] {
        return std::count_if(letters.letters().begin(), letters.letters().end(),
                             [](const Letter& l) { return l.producerKey == QStringLiteral("no-room:X"); });
    };
    EXPECT_EQ(noRoom(), 1) << "600 s of the dropped hour found no place";

    int changes = 0;
    // Connected only after the first audit, so its letter is not counted.
    QObject::connect(&letters, &LetterboxStore::lettersChanged, [&] { ++changes; });
    // The dropped time is given again but the facts are not. The check at the end shows that an
    // audit without facts leaves this entry for the next real plan.
    h.arch->bannedArrivalSecondsByTask = {{QStringLiteral("X"), 3600.0}};
    h.arch->auditDeadlineShortfall(planned, {});
    EXPECT_EQ(changes, 0) << "a second audit without a new plan writes nothing";
    EXPECT_FALSE(h.arch->bannedArrivalSecondsByTask.empty());
}

// First a day without a sealed plan, where the completion has to be called at once and nothing is
// replanned, then a sealed day with a meeting that its plan does not show.
TEST_F(SealToday, ACalendarChangeRechecksOnlyTheDaysItCanChange)
{
    h.store->setAuthorizationStatus(platform::EntityType::event, platform::AuthorizationStatus::fullAccess);
    h.calendarManager->refreshAuthorization();
    const int count = h.arch->replanCount();
    bool done = false;
    // The callback is checked right after the call, without moving the clock. A caller waiting for
    // it must not hang when there is nothing to do.
    h.arch->reconcileCalendarChange(berlin(2026, 3, 14, 10), [&] { done = true; });
    EXPECT_TRUE(done) << "a day that is not sealed is left alone";
    EXPECT_EQ(h.arch->replanCount(), count);

    // A sealed later day whose plan has not taken in the day's events is replanned.
    const QString work = h.folder.path() + QStringLiteral("/calendars/work");
    QDir().mkpath(work);
    QFile title(work + QStringLiteral("/displayname"));
    ASSERT_TRUE(title.open(QIODevice::WriteOnly));
    title.write("Work");
    title.close();
    QFile meeting(work + QStringLiteral("/meeting.ics"));
    ASSERT_TRUE(meeting.open(QIODevice::WriteOnly));
    meeting.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//EN\r\nBEGIN:VEVENT\r\nUID:meeting\r\nSUMMARY:Meeting\r\n"
                                      "DTSTART;TZID=Europe/Berlin:20260314T100000\r\nDTEND;TZID=Europe/Berlin:20260314T110000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    meeting.close();
    h.preferences.selectedCalendarIDs = {QStringLiteral("work")};
    // The block starts at 10:00, exactly under the meeting, and no block of the plan stands for
    // that meeting.
    h.arch->sealedSchedules[berlin(2026, 3, 14)] = {at("A", 14, 10)};
    // The replan counter rises by one, so a single calendar change leads to a single plan.
    h.arch->reconcileCalendarChange(berlin(2026, 3, 14, 10));
    EXPECT_EQ(h.arch->replanCount(), count + 1);
}

TEST_F(SealToday, CalendarConflictsAndTheReplanOfALaterSealedDay)
{
    const auto event = [](int hour, int endHour, bool allDay = false) {
        platform::CalendarEvent e;
        e.startDate = berlin(2026, 3, 10, hour);
        e.endDate = berlin(2026, 3, 10, endHour);
        e.isAllDay = allDay;
        return e;
    };
    // This stands for a plan that has already taken in its meetings. Most rows include it, because
    // a plan without any such block is judged by a different rule.
    auto meeting = at("__calendar_event__x", 10, 13, 0, 3600);
    meeting->isCalendarEvent = true;
    auto done = at("A", 10, 10, 0, 3600);
    done->isCompleted = true;
    struct Case {
        const char* name;
        std::vector<ScheduledBlockRef> blocks;
        std::vector<platform::CalendarEvent> events;
        bool conflict;
    };
    // Blocks and events clash when they overlap, not when one ends at 11:00 as the other starts.
    // The fourth row has no overlap, but the plan holds no calendar block at all, so it has not
    // seen the day's events and counts as out of date. All-day events do not raise that alarm.
    const Case cases[] = {
        {"overlap", {at("A", 10, 10, 0, 3600), meeting}, {event(10, 11)}, true},
        {"touching", {at("A", 10, 10, 0, 3600), meeting}, {event(11, 12)}, false},
        {"all-day only", {at("A", 10, 10, 0, 3600)}, {event(0, 24, true)}, false},
        {"events not yet in the plan", {at("A", 10, 10, 0, 3600)}, {event(14, 15)}, true},
        {"completed work does not clash", {done, meeting}, {event(10, 11)}, false},
        {"no blocks", {}, {event(10, 11)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MirnArch::eventsConflictWithPlan(c.blocks, c.events), c.conflict);
    }

    // A later sealed day replanned: what may not move stays, and its mirror follows.
    h.store->setAuthorizationStatus(platform::EntityType::event, platform::AuthorizationStatus::fullAccess);
    h.calendarManager->refreshAuthorization();
    h.arch->setUnifiedTasks({ArchHarness::task("W", 7200, berlin(2026, 3, 12, 17)), ArchHarness::task("M", 3600, berlin(2026, 3, 12, 17))});
    // The logged ten minutes pin this block: work that has been started is not moved by a replan.
    auto worked = at("W", 12, 9, 0, 3600);
    worked->timerProgressLogged = 600;
    auto finished = at("W", 12, 8, 0, 1800);
    finished->isCompleted = true;
    auto practice = at("habit-walk", 12, 7, 0, 900);
    practice->isHabitBlock = true;
    // Three of the four blocks have a reason to stay: practice, finished and started. M at 11:00
    // has none and can be placed again.
    h.arch->sealedSchedules[berlin(2026, 3, 12)] = {practice, finished, worked, at("M", 12, 11)};
    h.arch->sealedSchedules[berlin(2026, 3, 9)] = {at("M", 9, 11)};
    // Read before either replan, so the count can show that the first changes nothing and the
    // second adds one.
    const int count = h.arch->replanCount();
    h.openStore();

    h.arch->replanDayForCalendar(berlin(2026, 3, 9));
    EXPECT_EQ(h.arch->sealedSchedules.at(berlin(2026, 3, 9)).size(), 1u) << "yesterday is left alone";
    EXPECT_EQ(h.arch->replanCount(), count);

    // 15:00 merely names the day. The delay that follows gives the queued mirror time to run
    // before the event is looked up.
    h.arch->replanDayForCalendar(berlin(2026, 3, 12, 15));
    h.clock.advance(MirnArch::kFocusCalendarSyncDelay);
    const auto& replanned = h.arch->sealedSchedules.at(berlin(2026, 3, 12));
    // Fatal, because the next three checks index the list without looking at its length.
    ASSERT_GE(replanned.size(), 3u);
    // Compares references and not content: the kept blocks are the very same objects, so what
    // other code holds on to stays valid.
    EXPECT_EQ(replanned[0], practice);
    EXPECT_EQ(replanned[1], finished);
    EXPECT_EQ(replanned[2], worked);
    // Each block has to start no earlier than its predecessor ends. Breathing room is left out of
    // the comparison, since it may lie over other time.
    for (std::size_t i = 1; i < replanned.size(); ++i) {
        if (replanned[i]->isBreathingRoom != true) {
            EXPECT_LE(replanned[i - 1]->endTime(), replanned[i]->scheduledTime()) << "nothing lands on a kept block";
        }
    }
    // Counts by task id. W's two are the finished block and the started one, although together
    // they cover 5400 s of a task of 7200 s.
    const auto ofTask = [&](const char* id) {
        return std::count_if(replanned.begin(), replanned.end(), [&](const ScheduledBlockRef& b) { return b->taskID() == id; });
    };
    EXPECT_EQ(ofTask("W"), 2) << "the task with logged progress keeps its block and gets no second one";
    EXPECT_EQ(ofTask("M"), 1) << "the movable work is planned afresh";
    EXPECT_EQ(h.arch->replanCount(), count + 1);
    // The new plan has to be in the settings as well, or a restart would bring back the old one.
    EXPECT_TRUE(h.defaults.data(QString::fromLatin1(MirnArch::sealedSchedulesKey)));
    ASSERT_TRUE(worked->shadowEventID) << "the replanned day was mirrored";
    EXPECT_EQ(h.store->event(*worked->shadowEventID)->url, focus_link::url(QStringLiteral("W")));
}

TEST_F(SealToday, AMeetingThatTurnsUpUnderSealedWorkMovesItOffOrNamesIt)
{
    // From the clock's noon on, the meetings take 12:00 to 14:00 and 15:00 to 17:00. That leaves
    // one free hour until the day closes at 17:00, and C already holds its first half.
    addTeamEvent("sync", "20260310T120000", "20260310T140000");
    addTeamEvent("review", "20260310T150000", "20260310T170000");

    h.arch->setUnifiedTasks({ArchHarness::task("A", 1800), ArchHarness::task("L", 1800), ArchHarness::task("C", 1800),
                             ArchHarness::task("D", 5400)});
    const ScheduledBlockRef moved = at("A", 10, 12, 30);
    const ScheduledBlockRef locked = at("L", 10, 13);
    locked->isLockedToTime = true;
    const ScheduledBlockRef clear = at("C", 10, 14);
    const ScheduledBlockRef homeless = at("D", 10, 15, 0, 5400);
    // Fills the other half, 14:30 to 15:00. A can move there only if this block gives way.
    const ScheduledBlockRef room = at("__breathing_room__", 10, 14, 30, 1800);
    room->isBreathingRoom = true;
    sealToday({moved, locked, clear, homeless, room});

    std::optional<std::vector<ScheduledBlockRef>> plan;
    // The result arrives through a callback, and the test needs it to have been called before this
    // statement is over. The optional stays empty if it was not.
    h.arch->composeAndSealWindow(1, [&](std::vector<ScheduledBlockRef> blocks) { plan = std::move(blocks); });
    ASSERT_TRUE(plan);
    const std::vector<ScheduledBlockRef>& sealed = h.arch->sealedSchedules.at(berlin(2026, 3, 10));
    // A needs 30 minutes and the gap from 14:30 to 15:00 is just that long. D needs 90 and fits
    // nowhere. The check uses the reference from above, so the block was moved and not replaced.
    EXPECT_EQ(moved->scheduledTime(), berlin(2026, 3, 10, 14, 30)) << "the first free stretch in the hours after now";
    EXPECT_EQ(locked->scheduledTime(), berlin(2026, 3, 10, 13)) << "the person's own time stays";
    EXPECT_EQ(clear->scheduledTime(), berlin(2026, 3, 10, 14));
    const auto holds = [&](const QString& id) {
        return std::any_of(sealed.begin(), sealed.end(), [&](const ScheduledBlockRef& b) { return b->taskID() == id; });
    };
    EXPECT_FALSE(holds(QStringLiteral("D"))) << "no room left in the hours";
    EXPECT_FALSE(holds(QStringLiteral("__breathing_room__"))) << "breathing room gives way to moved work";
    const std::vector<QString>& named = h.arch->lastUnplacedTaskIDs();
    EXPECT_NE(std::find(named.begin(), named.end(), QStringLiteral("D")), named.end()) << "work that left the day is named";
    EXPECT_EQ(std::find(named.begin(), named.end(), QStringLiteral("A")), named.end());
    // The moved block stood first in the list and is now later than C, so the day has to be put in
    // order again after the move.
    EXPECT_TRUE(std::is_sorted(sealed.begin(), sealed.end(),
                               [](const ScheduledBlockRef& a, const ScheduledBlockRef& b) { return a->scheduledTime() < b->scheduledTime(); }));
}

// A call typed for 12:00 over a meeting stands at its time, marked, and still does once 12:00 has
// passed: a plan made again while it is under way does not move it off, while plain work there moves.
TEST_F(SealToday, ATypedTimeUnderWayOverAMeetingKeepsItsTime)
{
    addTeamEvent("sync", "20260310T120000", "20260310T140000");
    UnifiedTask call = ArchHarness::task("T", 1800, berlin(2026, 3, 10, 12));
    // The typed meaning is kept on the task, while the appointment flag below is on the block.
    // Both are set so that the two agree.
    call.meta()->setTimeSemanticUserRaw(QStringLiteral("done_at"));
    h.arch->setUnifiedTasks({call, ArchHarness::task("A", 1800)});
    const ScheduledBlockRef typed = at("T", 10, 12);
    typed->isAppointment = true;
    const ScheduledBlockRef plain = at("A", 10, 12, 30);
    sealToday({typed, plain});
    // Ten minutes into the typed block and still before the plain one. A rule that protected only
    // future times would now let the typed block go.
    h.clock.setNow(berlin(2026, 3, 10, 12, 10));

    std::optional<std::vector<ScheduledBlockRef>> plan;
    h.arch->composeAndSealWindow(1, [&](std::vector<ScheduledBlockRef> blocks) { plan = std::move(blocks); });
    ASSERT_TRUE(plan);
    EXPECT_EQ(typed->scheduledTime(), berlin(2026, 3, 10, 12)) << "the typed time under way stays at its time";
    // The meeting ends at 14:00 and nothing else is planned after it, so this is the first free
    // start.
    EXPECT_EQ(plain->scheduledTime(), berlin(2026, 3, 10, 14)) << "plain work under the meeting moves after it";
}

TEST_F(SealToday, ATimeTheHoursNoLongerHoldMovesTheLockedWorkAndNamesIt)
{
    // Thursday closed after the person locked work at its 09:00.
    WeeklyAvailability week = WeeklyAvailability::loadStored(h.defaults).value_or(WeeklyAvailability{});
    // Days are numbered from Sunday as 1, so 5 is Thursday, and the 12th is one. The closed day
    // keeps its usual hours as values but offers none for planning.
    week.days[static_cast<std::size_t>(WeeklyAvailability::index(5))] = DayAvailability::closed(9 * 60, 17 * 60);
    week.save(h.defaults);
    const UnifiedTask locked = ArchHarness::task("L", 3600, berlin(2026, 3, 16, 17));
    // The lock is put on the task's record before the list is set. It names 09:00 on the very day
    // that has just been closed.
    locked.meta()->setLockedStartTime(berlin(2026, 3, 12, 9));
    h.arch->setUnifiedTasks({locked, ArchHarness::task("K", 1800, berlin(2026, 3, 16, 17))});
    sealToday({at("K", 10, 13)});

    std::optional<std::vector<ScheduledBlockRef>> plan;
    // A window of 14 days reaches past the closed Thursday and the deadline on the 16th, so other
    // days are open to L.
    h.arch->composeAndSealWindow(14, [&](std::vector<ScheduledBlockRef> blocks) { plan = std::move(blocks); });
    ASSERT_TRUE(plan);
    const auto startsAt = [&](const char* id, Date at) {
        return std::any_of(plan->begin(), plan->end(), [&](const ScheduledBlockRef& b) { return b->taskID() == id && b->scheduledTime() == at; });
    };
    // Fatal, since being named makes sense only for work that is no longer at its locked time.
    ASSERT_FALSE(startsAt("L", berlin(2026, 3, 12, 9)));
    const std::vector<QString>& named = h.arch->lastUnplacedTaskIDs();
    EXPECT_NE(std::find(named.begin(), named.end(), QStringLiteral("L")), named.end()) << "moved off its locked time, and named";
    // K has no lock and room to spare. It shows that the list names only what did not get its
    // place.
    EXPECT_EQ(std::find(named.begin(), named.end(), QStringLiteral("K")), named.end());
}

// Today's hours narrowed, or today closed, after its plan was sealed: the open work now outside them
// moves into what is left of them after now, or leaves the day and is named; never outside and silent.
// The person's locked time stays.
TEST_F(SealToday, SealedWorkOutsideTodaysNarrowedHoursMovesIntoThemOrIsNamed)
{
    struct Case {
        const char* name;
        DayAvailability today;
        bool fitsFirst;  // whether the first piece of work still finds room
    };
    // The clock stands at 12:00, so the narrowed day has one hour left. A takes 12:00 to 12:30,
    // and B would need 90 minutes. In the closed day not even A finds room.
    const Case cases[] = {
        {"narrowed to 09:00-13:00", DayAvailability{9 * 60, 13 * 60, std::nullopt, {}}, true},
        {"closed", DayAvailability::closed(9 * 60, 17 * 60), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WeeklyAvailability week = WeeklyAvailability::loadStored(h.defaults).value_or(WeeklyAvailability{});
        // Number 3 is Tuesday, the day of the clock. Hours and schedule are set again in each
        // round, because both rounds run on the same harness.
        week.days[static_cast<std::size_t>(WeeklyAvailability::index(3))] = c.today;
        week.save(h.defaults);
        // Cleared so that names from the round before cannot satisfy the checks of this one.
        h.arch->setLastUnplacedTaskIDs({});
        h.arch->setUnifiedTasks({ArchHarness::task("A", 1800), ArchHarness::task("B", 5400), ArchHarness::task("L", 1800)});
        const ScheduledBlockRef first = at("A", 10, 15);
        const ScheduledBlockRef second = at("B", 10, 15, 30, 5400);
        // The locked half hour at 16:30 overlaps B and lies outside the new hours in both rounds,
        // so only the lock can be what keeps it.
        const ScheduledBlockRef locked = at("L", 10, 16, 30);
        locked->isLockedToTime = true;
        sealToday({first, second, locked});

        std::optional<std::vector<ScheduledBlockRef>> plan;
        h.arch->composeAndSealWindow(1, [&](std::vector<ScheduledBlockRef> blocks) { plan = std::move(blocks); });
        ASSERT_TRUE(plan);
        const std::vector<ScheduledBlockRef>& sealed = h.arch->sealedSchedules.at(berlin(2026, 3, 10));
        const auto holds = [&](const QString& id) {
            return std::any_of(sealed.begin(), sealed.end(), [&](const ScheduledBlockRef& b) { return b->taskID() == id; });
        };
        const std::vector<QString>& named = h.arch->lastUnplacedTaskIDs();
        const auto isNamed = [&](const QString& id) { return std::find(named.begin(), named.end(), id) != named.end(); };
        for (const ScheduledBlockRef& block : sealed) {
            // The locked block is exempt from the hours, and so is anything that is not work.
            if (block->taskID() != QStringLiteral("L") && isWorkBlock(*block)) {
                EXPECT_LE(block->endTime(), berlin(2026, 3, 10, 13)) << block->taskID().toStdString() << " lies outside the hours";
                EXPECT_GE(block->scheduledTime(), berlin(2026, 3, 10, 12)) << "not before now";
            }
        }
        EXPECT_EQ(holds(QStringLiteral("A")), c.fitsFirst);
        // Together with the line above this demands exactly one of the two outcomes: A is in the
        // plan or it is named, never both and never neither.
        EXPECT_NE(isNamed(QStringLiteral("A")), c.fitsFirst);
        if (c.fitsFirst) {
            // A is moved to the current moment itself, the first start that is neither past nor
            // outside the hours.
            EXPECT_EQ(first->scheduledTime(), berlin(2026, 3, 10, 12));
        }
        EXPECT_FALSE(holds(QStringLiteral("B"))) << "no room left in the hours";
        EXPECT_TRUE(isNamed(QStringLiteral("B")));
        EXPECT_TRUE(holds(QStringLiteral("L"))) << "the person's locked time stays";
        EXPECT_EQ(locked->scheduledTime(), berlin(2026, 3, 10, 16, 30));
    }
}

}  // namespace
}  // namespace mirn::test
