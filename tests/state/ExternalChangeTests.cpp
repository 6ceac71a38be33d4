/*
 * Exercises how the state object reacts when reminders or events change outside it. The first
 * tests compare signatures of a task list before and after a change and check which actions
 * follow. The fixture tests send the same comparison through a real store: a pass reads the list
 * again, classifies the difference, and ends in replans, released locks or credited completions.
 * Much of the outcome is read from captured log lines, so their wording is part of what is tested.
 * Two variants of the fixture move the comparison onto a worker, whose answer needs the event loop
 * to arrive.
 */
#include "ArchHarness.h"

#include "model/MirnSchemaV7.h"
#include "platform/Logger.h"
#include "platform/ModelContainer.h"
#include "reading/TaskParseResult.h"
#include "state/ExternalChange.h"
#include "state/WindowCompositionJob.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>

#include <functional>

using namespace mirn;
using test::ArchHarness;
using test::berlin;

namespace {

// Sets just the parts the classification looks at: the list decides whether a task counts as work,
// while due, title and completion make up its signature.
std::shared_ptr<platform::Reminder> listed(const QString& id, const QString& list, const QString& title,
                                           std::optional<platform::Date> due = std::nullopt, bool completed = false)
{
    auto made = test::reminder(id, due);
    made->calendar.edit().calendarIdentifier = list;
    made->title = title;
    made->isCompleted = completed;
    return made;
}

std::vector<UnifiedTask> tasksOf(const std::vector<std::shared_ptr<platform::Reminder>>& reminders)
{
    std::vector<UnifiedTask> tasks;
    for (const auto& reminder : reminders)
        tasks.emplace_back(reminder);
    return tasks;
}

// Runs the same two steps for the before and the after side, facts first and signatures second.
// With the default empty `excluding`, tasks of every list are kept.
QHash<QString, QString> signaturesOf(const std::vector<std::shared_ptr<platform::Reminder>>& reminders,
                                     const std::set<QString>& excluding = {})
{
    return workTaskSignatures(taskChangeFacts(tasksOf(reminders)), excluding);
}

int countStartingWith(const std::vector<QString>& lines, const QString& prefix)
{
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(prefix); }));
}

}  // namespace

TEST(ExternalChangeClassification, EveryAddedGoneAndEditedTaskIsActedOn)
{
    const platform::Date tuesday = berlin(2025, 3, 11, 9, 30);
    const std::set<QString> nonWork{QStringLiteral("later")};
    const std::vector<UnifiedTask> before = tasksOf({listed("b", "work", "Essay", tuesday), listed("c", "work", "Call"),
                                                     listed("h", "later", "Hidden")});
    const auto map = workTaskSignatures(taskChangeFacts(before), nonWork);
    // A signature is due, title and completion joined by bars. Date parts are not padded with
    // zeros, so 11 March is 2025-3-11. Any change to this text makes a task count as edited.
    EXPECT_EQ(map.value("b"), QStringLiteral("2025-3-11T9:30|Essay|false"));
    EXPECT_FALSE(map.contains("h"));

    // Same list, title, due and completion as the "Call" in `before`; only fields outside the
    // signature differ, so this task must not come out as edited.
    auto withNotes = listed("c", "work", "Call");
    withNotes->notes = QStringLiteral("ring twice");
    withNotes->priority = 1;

    struct Case {
        const char* name;
        std::vector<std::shared_ptr<platform::Reminder>> after;
        std::vector<ExternalChangeAction> expected;
    };
    using A = ExternalChangeAction;
    // Expected actions follow a fixed order: gone tasks, then added ones sorted by id, then a
    // single replan holding all edited ids. In the first case z, a and m are listed in that order
    // but come out as a, m, z. A task moved into a hidden list loses its signature and so looks
    // the same as a deleted one, and with no difference left the answer is `eventsOnly`.
    const std::vector<Case> cases = {
        {"three added and one edited",
         {listed("b", "work", "Essay v2", tuesday), listed("c", "work", "Call"), listed("z", "work", "Z"), listed("a", "work", "A"),
          listed("m", "work", "M")},
         {A::placeAdded("a"), A::placeAdded("m"), A::placeAdded("z"), A::replanEdited({"b"})}},
        {"one added and one gone", {listed("b", "work", "Essay", tuesday), listed("d", "work", "New")},
         {A::removeGone("c"), A::placeAdded("d")}},
        {"moved into a hidden list", {listed("b", "work", "Essay", tuesday), listed("c", "later", "Call")}, {A::removeGone("c")}},
        {"completed while still listed, and a time moved",
         {listed("b", "work", "Essay", berlin(2025, 3, 11, 10)), listed("c", "work", "Call", std::nullopt, true)},
         {A::replanEdited({"b", "c"})}},
        {"notes and priority only, and an addition to a hidden list",
         {listed("b", "work", "Essay", tuesday), withNotes, listed("h2", "later", "More")},
         {A::eventsOnly()}},
    };
    // Every case is compared with the same `map`, so the cases do not build on each other.
    for (const Case& c : cases)
        EXPECT_EQ(classifyExternalChange(map, signaturesOf(c.after, nonWork)), c.expected) << c.name;

    // The pass writes this form after "action=" in its log line, which the store tests below
    // match. Actions are parted by a comma and a space, ids inside one action by a comma alone.
    EXPECT_EQ(describeExternalChange({A::removeGone("c"), A::placeAdded("a"), A::replanEdited({"b", "d"})}),
              QStringLiteral("removeGone(c), placeAdded(a), replanEdited(b,d)"));

    // Of two tasks with one identifier the first counts.
    const auto doubled = signaturesOf({listed("x", "work", "First"), listed("x", "work", "Second")});
    // A task without a due date still gets a signature: each missing part is written as -1, so
    // year, month and day become -1--1--1 and the time -1:-1. Adding or removing a due date
    // therefore shows up as an edit.
    EXPECT_EQ(doubled.value("x"), QStringLiteral("-1--1--1T-1:-1|First|false"));
    // The first decides even when its list is not a work list: the later one in a work list is not taken.
    const auto firstHidden =
        signaturesOf({listed("x", "notes", "First"), listed("x", "work", "Second"), listed("y", "work", "Y")}, {"notes"});
    EXPECT_FALSE(firstHidden.contains("x"));
    EXPECT_EQ(firstHidden.value("y"), QStringLiteral("-1--1--1T-1:-1|Y|false"));
}

TEST(ExternalChangeClassification, EventsTouchThePlanOnlyWhenTheyOverlapWorkOrThePlanHasNoEvents)
{
    auto event = [](platform::Date start, platform::Date end, bool allDay = false) {
        platform::CalendarEvent made;
        made.startDate = start;
        made.endDate = end;
        made.isAllDay = allDay;
        return made;
    };
    // Three kinds of block: open work from 10:00 to 11:00, completed work from 14:00 to 15:00, and
    // a calendar event block from 16:00 to 16:30. The last one matters by its presence, since a
    // plan without any event block answers differently.
    const auto work = ArchHarness::block("t", berlin(2025, 3, 10, 10), 3600);
    const auto done = ArchHarness::block("t", berlin(2025, 3, 10, 14), 3600);
    done->isCompleted = true;
    const auto meeting = ArchHarness::block("meeting", berlin(2025, 3, 10, 16), 1800);
    meeting->isCalendarEvent = true;
    const std::vector<ScheduledBlockRef> withEventBlock{work, done, meeting};

    struct Case {
        const char* name;
        std::vector<ScheduledBlockRef> blocks;
        std::vector<platform::CalendarEvent> events;
        bool expected;
    };
    // Touching ends are no overlap: an event from 9:00 to 10:00 leaves the block that starts at
    // 10:00 alone. In "no event block yet" the event at 18:00 overlaps nothing, yet the answer is
    // true because the plan shows no event at all. An all-day event does not count even then, and
    // a plan without blocks has nothing to touch.
    for (const Case& c : std::vector<Case>{
             {"overlapping an open block", withEventBlock, {event(berlin(2025, 3, 10, 10, 30), berlin(2025, 3, 10, 11, 30))}, true},
             {"ending as the block starts", withEventBlock, {event(berlin(2025, 3, 10, 9), berlin(2025, 3, 10, 10))}, false},
             {"over a completed block only", withEventBlock, {event(berlin(2025, 3, 10, 14), berlin(2025, 3, 10, 15))}, false},
             {"all day", {work}, {event(berlin(2025, 3, 10), berlin(2025, 3, 11), true)}, false},
             {"no event block yet", {work, done}, {event(berlin(2025, 3, 10, 18), berlin(2025, 3, 10, 19))}, true},
             {"no events", {work}, {}, false},
             {"no blocks", {}, {event(berlin(2025, 3, 10, 10), berlin(2025, 3, 10, 11))}, false},
         }) {
        EXPECT_EQ(eventChangeTouchesPlan(c.blocks, c.events), c.expected) << c.name;
    }
}

namespace {

// A state object over a real store in a temporary folder, with a "Work" and a hidden "Later" list, and
// the replan requests recorded.
class StoreChangeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (platform::StoreCalendar* list : {&work, &later}) {
            list->title = list == &work ? QStringLiteral("Work") : QStringLiteral("Later");
            list->allowsEvents = false;
            list->allowsReminders = true;
            h.store->saveCalendar(*list);
        }
        // Hiding goes by the list's identifier, not its title, and is set before the store is
        // opened, so the first fetch of a test already leaves "Later" out of the work lists.
        h.preferences.hiddenTasksPageListIDs = {later.calendarIdentifier};
        h.openStore();
        h.calendarManager->setIsRemindersAuthorized(true);  // tasks are read through the calendar manager
    }

    // Writes straight to the store, past the state object, so the task stays unknown to `arch`
    // until a fetch or a change pass reads it. Called before the first fetch it sets up the
    // starting list; called later it plays the part of another program. The returned copy carries
    // the identifier the tests match on.
    platform::Reminder add(const QString& title, std::optional<platform::Date> due = std::nullopt)
    {
        platform::Reminder reminder;
        reminder.calendar = work;
        reminder.title = title;
        if (due)
            reminder.dueDateComponents = test::reminder(QString(), due)->dueDateComponents;
        h.store->saveReminder(reminder);
        return reminder;
    }

    // Lets the folder watch report, then the store settle and the change pass run over `seconds` of
    // the clock.
    void settleThroughTheWatch(double seconds)
    {
        // Two kinds of time are involved. The folder watch reports in real time, so the event loop
        // runs for 100 ms first; the delays that follow hang on the harness clock, which moves
        // only when advanced.
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 100)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Small steps with the events handled after each one let a timer that fires start another
        // that still falls within the span. A call with 3.0 makes six steps of half a second.
        for (double moved = 0.0; moved < seconds; moved += 0.5) {
            h.clock.advance(0.5);
            QCoreApplication::processEvents();
        }
    }

    std::vector<QString> passLines() const
    {
        std::vector<QString> lines;
        for (const QString& line : log.messages(QStringLiteral("Scheduling"))) {
            if (line.startsWith(QStringLiteral("external-change:")))
                lines.push_back(line);
        }
        return lines;
    }

    ArchHarness h{berlin(2025, 3, 10, 10)};
    MirnArch& arch = *h.arch;
    platform::StoreCalendar work;
    platform::StoreCalendar later;
    // The triggers of the replan passes run since the last `clearReplans`, from their closing log lines.
    std::vector<QString> replans() const
    {
        // Takes the trigger out of each closing line: `mid(8)` drops the eight characters of
        // "replan: ", and `section` keeps what stands before the arrow.
        std::vector<QString> triggers;
        for (const QString& line : replanLog.messages(QStringLiteral("Scheduling"))) {
            if (line.startsWith(QStringLiteral("replan: ")))
                triggers.push_back(line.mid(8).section(QStringLiteral(" → "), 0, 0));
        }
        // Triggers already seen are cut from the front, in log order. The `min` keeps the cut
        // inside the list should the capture hold fewer lines than were counted.
        triggers.erase(triggers.begin(), triggers.begin() + static_cast<std::ptrdiff_t>(std::min(replansSeen, triggers.size())));
        return triggers;
    }
    // `replans()` returns only the unseen triggers, so their number is added to the count rather
    // than replacing it: with 2 seen and 3 new, the count becomes 5.
    void clearReplans() { replansSeen += replans().size(); }
    std::size_t replansSeen = 0;
    platform::LogCapture replanLog;
    platform::LogCapture log;
};

}  // namespace

TEST_F(StoreChangeTest, OnePassActsOnEveryAddedGoneAndEditedTask)
{
    const platform::Date today = berlin(2025, 3, 10);
    platform::Reminder essay = add("Essay", berlin(2025, 3, 11, 9));
    const platform::Reminder errand = add("Errand");
    const platform::Reminder stays = add("Stays");
    // The record goes into the context before the fetch, so that the fetched essay comes with its
    // lock on Tuesday at 10:00. The test keeps the pointer to see that very record lose its lock.
    auto record = std::make_shared<TaskMeta>(essay.calendarItemIdentifier, 3600, false, QString());
    record->setLockedStartTime(berlin(2025, 3, 11, 10));
    h.container->mainContext().insert(record);
    arch.setMustDoTaskIDs({errand.calendarItemIdentifier});
    arch.fetchUnifiedTasks();
    ASSERT_EQ(arch.unifiedTasks().size(), 3u);

    // Outside: two new reminders, one deleted, one moved to Thursday. The first new one was locked to
    // today when it was last completed.
    const platform::Reminder first = add("New one");
    const platform::Reminder second = add("New two");
    // Locking, recording the tie and unlocking again leaves the tie as the only trace of the lock.
    // If the task is locked to today after the pass, the pass must have restored it from there.
    arch.lockTasks({first.calendarItemIdentifier}, today);
    arch.recordLockTie(first.calendarItemIdentifier, QString::fromLatin1(MirnArch::doneTiesKey));
    arch.unlockTask(first.calendarItemIdentifier);
    h.store->removeReminder(errand);
    essay.dueDateComponents = test::reminder(QString(), berlin(2025, 3, 13, 9))->dueDateComponents;
    h.store->saveReminder(essay);

    bool finished = false;
    // No worker is held back in this fixture, so the whole pass is over when the call returns and
    // the assertion can follow without running the event loop.
    arch.runStoreChangePass([&] { finished = true; });
    ASSERT_TRUE(finished);

    // Identifiers are not known in advance, and added tasks are acted on in id order, so the
    // expected ids are sorted instead of being taken in the order of creation.
    std::vector<QString> added{first.calendarItemIdentifier, second.calendarItemIdentifier};
    std::sort(added.begin(), added.end());
    const QString id = essay.calendarItemIdentifier;
    // The counts add up as 3 tasks before, less the deleted errand, plus two new ones: 4 after.
    EXPECT_EQ(passLines(), std::vector<QString>{QStringLiteral("external-change: before=3 after=4 action=removeGone(%1), placeAdded(%2), "
                                                               "placeAdded(%3), replanEdited(%4)")
                                                    .arg(errand.calendarItemIdentifier, added[0], added[1], id)});
    // Four actions lead to three replans. The second added task shows only as "alongWith: 1" in
    // the replan named after the first.
    EXPECT_EQ(replans(), (std::vector<QString>{
                           QStringLiteral("taskRemoved(taskID: %1)").arg(errand.calendarItemIdentifier),
                           // One replan takes every added task in.
                           QStringLiteral("newTaskAdded(taskID: %1, alongWith: 1)").arg(added[0]),
                           QStringLiteral("taskMetaEdited(taskID: %1, scheduleRelevantChanged: true)").arg(id),
                       }));
    EXPECT_TRUE(arch.mustDoTaskIDs().empty()) << "the deleted task left the plan";
    EXPECT_TRUE(arch.lockedIDs(today).contains(first.calendarItemIdentifier)) << "the tie of an added task is restored";
    EXPECT_FALSE(record->lockedStartTime()) << "the lock left on Tuesday went with the move to Thursday";
    EXPECT_TRUE(log.contains(QStringLiteral("external-edit: stale lock cleared task=%1").arg(id.left(8))));
    Q_UNUSED(stays);
}

TEST_F(StoreChangeTest, TaskAddedOutsideForLaterIsComposedWithoutWaitingForTheRefinementPause)
{
    add("Essay", berlin(2025, 3, 12, 9));
    arch.fetchUnifiedTasks();
    // Gives queued work up to half a second of real time without moving the harness clock, so a
    // pass that waits for the pause cannot start in here.
    const auto settle = [] {
        for (int i = 0; i < 50; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    const auto passes = [&] { return countStartingWith(log.messages(QStringLiteral("Scheduling")), QStringLiteral("regen-time")); };
    // Composes a first plan, so that the cases below measure what an added task causes and not the
    // very first composition.
    arch.forceRegenerateSchedule();
    settle();
    h.clock.advance(10.0);  // past the spacing of passes
    const int before = passes();

    struct Case {
        const char* title;
        std::optional<platform::Date> due;
        int passesAtOnce;
    };
    // A task due today starts no pass at once, while one due tomorrow or undated starts exactly
    // one. The cases run on the same state, which is why each counts from its own `start`.
    for (const Case& c : {Case{"Due today", berlin(2025, 3, 10, 17), 0}, Case{"Due tomorrow", berlin(2025, 3, 11, 17), 1},
                          Case{"Undated", std::nullopt, 1}}) {
        const int start = passes();
        const platform::Reminder added = add(QString::fromLatin1(c.title), c.due);
        arch.runStoreChangePass();
        settle();
        EXPECT_EQ(passes() - start, c.passesAtOnce) << c.title << ": the pass starts before the pause is over";
        // Looked up right after settling, before the clock reaches the pause, so a block found
        // here can only come from the pass that started at once. The task due today is not held to
        // this.
        const bool planned = std::any_of(arch.ghostBlocks().begin(), arch.ghostBlocks().end(),
                                         [&](const ScheduledBlockRef& block) { return block->taskID() == added.calendarItemIdentifier; });
        if (c.passesAtOnce > 0) {
            EXPECT_TRUE(planned) << c.title;
        }
        // The follow-up after the pause finds the plan composed from a list holding the task.
        h.clock.advance(MirnArch::kRefinementPauseSeconds);
        settle();
        EXPECT_EQ(passes() - start, c.passesAtOnce) << c.title << ": no second pass after the pause";
        h.clock.advance(10.0);
        settle();
    }
    EXPECT_GT(passes(), before);
}

namespace {

// The same state object with a composition worker the test drives, as the program has one: each job
// runs on a thread of its own when the test says so, and its answer comes back through the event loop.
class StoreChangeOnWorkerTest : public StoreChangeTest {
protected:
    // The worker is installed before the base setup runs, so the store is opened on a harness that
    // already has it.
    void SetUp() override
    {
        worker.install(h);
        StoreChangeTest::SetUp();
    }

    void runJobsOnWorker()
    {
        // At least one job has to be waiting, so a test cannot go on when nothing was handed over.
        // The loop after it also takes jobs that were queued by the ones before.
        ASSERT_TRUE(worker.runOne()) << "nothing is waiting for the worker";
        while (worker.runOne()) {
        }
    }

    test::HeldCompositionWorker worker;
    // Refers into `worker` and so has to be declared after it.
    std::deque<std::function<void()>>& jobs = worker.jobs;
};

}  // namespace

TEST_F(StoreChangeOnWorkerTest, TheChangeIsJudgedOnTheWorkerFromTheListAsItStoodBeforeAndAfterTheRead)
{
    MirnArch& state = *h.arch;
    const platform::Reminder kept = add("Kept");
    const platform::Reminder gone = add("Gone");
    state.fetchUnifiedTasks();
    ASSERT_EQ(state.unifiedTasks().size(), 2u);

    const platform::Reminder added = add("Added");
    h.store->removeReminder(gone);
    bool finished = false;
    state.runStoreChangePass([&] { finished = true; });
    // The pass stops here by design of the test: the list has been read and one job handed over,
    // but until the job runs there is no log line and no callback.
    ASSERT_EQ(jobs.size(), 1u) << "the comparison is the worker's";
    EXPECT_TRUE(passLines().empty());
    EXPECT_FALSE(finished);

    // While the worker judges, the person renames the kept task here: the live reminder changes, not
    // what the worker reads, and the rename is no outside edit.
    const UnifiedTask* live = findTask(state.unifiedTasks(), kept.calendarItemIdentifier);
    ASSERT_NE(live, nullptr);
    // If the worker compared the live reminders, this new title would add a `replanEdited` for the
    // kept task. The log line expected below has only the removal and the addition.
    live->reminder()->title = QStringLiteral("Renamed here");
    runJobsOnWorker();

    EXPECT_TRUE(finished);
    // Both counts are 2 because one task went and another came, so equal counts do not mean that
    // nothing changed.
    EXPECT_EQ(passLines(), std::vector<QString>{QStringLiteral("external-change: before=2 after=2 action=removeGone(%1), placeAdded(%2)")
                                                    .arg(gone.calendarItemIdentifier, added.calendarItemIdentifier)});
    EXPECT_EQ(replans(), (std::vector<QString>{
                             QStringLiteral("taskRemoved(taskID: %1)").arg(gone.calendarItemIdentifier),
                             QStringLiteral("newTaskAdded(taskID: %1)").arg(added.calendarItemIdentifier),
                         }));
}

TEST_F(StoreChangeTest, OutsideChangesStartAtMostOnePassEveryTwoSeconds)
{
    add("Essay");
    arch.fetchUnifiedTasks();
    arch.observeStoreChanges();
    arch.observeStoreChanges();  // replaces, never doubles
    // The signal is sent by hand, which leaves the folder watch out and tests only how
    // notifications are spaced. The first of the ten starts a pass, the other nine wait for the
    // interval.
    for (int i = 0; i < 10; ++i)
        Q_EMIT h.calendarManager->calendarDidChange();
    QCoreApplication::processEvents();
    EXPECT_EQ(passLines().size(), 1u) << "the first notification starts a pass at once";

    add("Arrives within the burst");
    h.clock.advance(2.0);
    QCoreApplication::processEvents();
    ASSERT_EQ(passLines().size(), 2u) << "the rest of the burst folds into one pass at the interval's end";
    EXPECT_TRUE(passLines().back().contains(QStringLiteral("placeAdded(")));

    // Long after the interval there is still no third pass, so the folded pass used up what was
    // waiting.
    h.clock.advance(10.0);
    QCoreApplication::processEvents();
    EXPECT_EQ(passLines().size(), 2u);
    // Nothing had changed when the first pass ran, hence `eventsOnly` with one task on both sides.
    EXPECT_EQ(passLines().front(), QStringLiteral("external-change: before=1 after=1 action=eventsOnly"));
}

TEST_F(StoreChangeTest, AnotherProgramsEditRightAfterAnOwnWriteIsNoticedAndReplanned)
{
    const platform::Reminder essay = add("Essay", berlin(2025, 3, 11, 9));
    arch.fetchUnifiedTasks();
    // Here the notice has to come the whole way, from the folder through the calendar manager to
    // the state object, so both registrations are needed.
    h.calendarManager->registerStoreChangeObserver();
    arch.observeStoreChanges();
    const auto settle = [this] { settleThroughTheWatch(3.0); };
    // Lets anything still pending from the setup run out before the counts are taken, so it is not
    // mistaken for the effect of the edit.
    settle();
    clearReplans();
    const std::size_t passesBefore = passLines().size();

    // The program writes a task, and at once another program moves the essay to Thursday in place.
    TaskParseResult typed;
    typed.cleanTitle = QStringLiteral("Call the bank");
    typed.destinationCalendarIdentifier = work.calendarIdentifier;
    ASSERT_TRUE(arch.captureTask(typed));
    // The store keeps one file per task, in a folder named after the list's identifier. Rewriting
    // that file goes round the store's own saving, as another program would.
    const QString file = h.store->rootPath() + QLatin1Char('/') + work.calendarIdentifier + QLatin1Char('/')
        + essay.calendarItemIdentifier + QStringLiteral(".ics");
    ASSERT_TRUE(test::rewriteDueLine(file, "DUE;VALUE=DATE:20250313")) << file.toStdString();
    settle();

    // Asks for more passes rather than an exact number, and below searches the triggers rather
    // than comparing them all, because the capture made here may leave traces too.
    ASSERT_GT(passLines().size(), passesBefore) << "the change was not noticed";
    const std::vector<QString> triggers = replans();
    EXPECT_TRUE(std::find(triggers.begin(), triggers.end(),
                          QStringLiteral("taskMetaEdited(taskID: %1, scheduleRelevantChanged: true)").arg(essay.calendarItemIdentifier))
                != triggers.end())
        << "no replan of the edited task";
}

// The program's own writes (a capture, a due moved here, a deletion here) are in the list the next
// change pass compares with: another program's change to another task minutes later is the only
// change that pass names.
TEST_F(StoreChangeTest, MinutesAfterAnOwnWriteThePassNamesOnlyTheOtherProgramsChange)
{
    const platform::Reminder essay = add("Essay", berlin(2025, 3, 11, 9));
    const platform::Reminder report = add("Report", berlin(2025, 3, 12, 9));
    const platform::Reminder draft = add("Old draft");
    const auto settle = [this] { settleThroughTheWatch(6.0); };
    arch.fetchUnifiedTasks();
    settle();
    ASSERT_EQ(arch.unifiedTasks().size(), 3u);
    h.calendarManager->registerStoreChangeObserver();
    arch.observeStoreChanges();
    const QString folder = h.store->rootPath() + QLatin1Char('/') + work.calendarIdentifier + QLatin1Char('/');
    // Another program moves the essay's due in place.
    const auto theyMoveTheEssay = [&](const char* due) {
        // Each move needs a date the essay does not have yet, or its signature stays the same and
        // no edit is seen. The cases go from the 11th to the 13th and then to the 14th.
        ASSERT_TRUE(test::rewriteDueLine(folder + essay.calendarItemIdentifier + QStringLiteral(".ics"), QByteArray("DUE;VALUE=DATE:") + due));
    };
    settle();

    struct Case {
        const char* name;
        std::function<void()> ours;
        std::function<void()> theirs;
        QString named;  // the one action the pass after theirs names
    };
    const QString theirTask = QStringLiteral("their-task@example.org");
    const std::vector<Case> cases{
        {"a capture",
         [&] {
             TaskParseResult typed;
             typed.cleanTitle = QStringLiteral("Call the bank");
             typed.destinationCalendarIdentifier = work.calendarIdentifier;
             ASSERT_TRUE(arch.captureTask(typed));
         },
         [&] { theyMoveTheEssay("20250313"); }, QStringLiteral("replanEdited(%1)").arg(essay.calendarItemIdentifier)},
        {"a due moved here",
         [&] {
             const UnifiedTask* task = findTask(arch.unifiedTasks(), report.calendarItemIdentifier);
             ASSERT_NE(task, nullptr);
             platform::Reminder edited = *task->reminder();
             arch.commitTaskEdit(edited, task->meta(), true, [](platform::Reminder& reminder) {
                 reminder.dueDateComponents = test::reminder(QString(), berlin(2025, 3, 14, 9))->dueDateComponents;
             });
             // The new due must already be in the store at this point; otherwise the later pass
             // could pick it up and name the report next to the essay.
             ASSERT_EQ(h.store->reminder(report.calendarItemIdentifier)->dueDateComponents,
                       test::reminder(QString(), berlin(2025, 3, 14, 9))->dueDateComponents);
         },
         [&] { theyMoveTheEssay("20250314"); }, QStringLiteral("replanEdited(%1)").arg(essay.calendarItemIdentifier)},
        {"a deletion here",
         [&] {
             arch.deleteTaskWithUndo(draft.calendarItemIdentifier);
             // The deletion can be undone, so the test gives it 12 steps of half a second, 6
             // seconds of the clock, before it expects the reminder to be gone from the store.
             for (int i = 0; i < 12; ++i) {
                 h.clock.advance(0.5);
                 QCoreApplication::processEvents();
             }
             ASSERT_FALSE(h.store->reminder(draft.calendarItemIdentifier));
         },
         [&] {
             // A whole new file, written without the store. The task is then known by the UID
             // inside it and not by the file's name, which is why the expected action carries the
             // UID.
             QFile file(folder + QStringLiteral("their-task.ics"));
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Command Line Tasks//EN\r\nBEGIN:VTODO\r\n"
                        "UID:their-task@example.org\r\nDTSTAMP:20250301T100000Z\r\nSUMMARY:Their task\r\n"
                        "STATUS:NEEDS-ACTION\r\nEND:VTODO\r\nEND:VCALENDAR\r\n");
         },
         QStringLiteral("placeAdded(%1)").arg(theirTask)},
    };
    for (const Case& c : cases) {
        const std::size_t passesBefore = passLines().size();
        c.ours();
        settle();
        // Minutes go by before the other program writes.
        for (int minute = 0; minute < 3; ++minute) {
            h.clock.advance(60.0);
            QCoreApplication::processEvents();
        }
        // The own write must not start a pass even after three minutes of the clock. Only with
        // that settled does the next assertion, exactly one more pass, belong to the other
        // program's change.
        EXPECT_EQ(passLines().size(), passesBefore) << c.name << ": the program's own write started a pass";
        c.theirs();
        settle();
        const std::vector<QString> lines = passLines();
        ASSERT_EQ(lines.size(), passesBefore + 1) << c.name << ": the other program's change was not noticed";
        EXPECT_EQ(lines.back().section(QStringLiteral("action="), 1).toStdString(), c.named.toStdString()) << c.name;
    }
}

TEST_F(StoreChangeTest, OutsideEditsAreReplannedAndStaleLocksCleared)
{
    const platform::Date tuesday10 = berlin(2025, 3, 11, 10);
    // The lock is put on Tuesday at 10:00 whatever the due date is, so a case differs from the
    // next only in where the due date went.
    auto lockedTask = [&](const QString& id, std::optional<platform::Date> due) {
        UnifiedTask task = ArchHarness::task(id, 1800, due);
        task.meta()->setLockedStartTime(tuesday10);
        return task;
    };
    struct Case {
        const char* name;
        std::optional<platform::Date> before;
        std::optional<platform::Date> after;
        bool lockKept;
    };
    // The lock stays when the new due date falls on the lock's own day, whatever the hour: Monday
    // to Tuesday 15:00 keeps it. A due date on Thursday, or none, leaves the lock without its day
    // and it is cleared.
    for (const Case& c : std::vector<Case>{
             {"Tuesday to Thursday", berlin(2025, 3, 11, 9), berlin(2025, 3, 13, 9), false},
             {"Monday to Tuesday", berlin(2025, 3, 10, 9), berlin(2025, 3, 11, 15), true},
             {"a new time on Tuesday", berlin(2025, 3, 11, 9), berlin(2025, 3, 11, 16), true},
             {"due date removed", berlin(2025, 3, 11, 9), std::nullopt, false},
         }) {
        clearReplans();
        const UnifiedTask task = lockedTask(QStringLiteral("locked-task"), c.after);
        // Two shown blocks and one sealed block of the same task, to see how far a release
        // reaches. All three start out locked and with a conflict name, so a cleared field can be
        // told from one never set.
        const auto shownFirst = ArchHarness::block(task.id(), tuesday10, 1800);
        const auto shownSecond = ArchHarness::block(task.id(), berlin(2025, 3, 11, 11), 1800);
        const auto sealed = ArchHarness::block(task.id(), tuesday10, 1800);
        for (const auto& block : {shownFirst, shownSecond, sealed}) {
            block->isLockedToTime = true;
            block->conflictingEventName = QStringLiteral("Standup");
        }
        arch.setUnifiedTasks({task});
        arch.setGhostBlocks({shownFirst, shownSecond});
        arch.sealedSchedules = {{berlin(2025, 3, 11), {sealed}}};
        // The task already carries its new due date, as it would after a read; the old one is
        // known only through this map.
        DueDatesByTask dueBefore{{task.id(), test::reminder(QString(), c.before)->dueDateComponents}};

        EXPECT_EQ(arch.handleExternalEdits({task.id()}, dueBefore, {task}), std::vector<QString>{task.id()}) << c.name;
        EXPECT_EQ(task.meta()->lockedStartTime().has_value(), c.lockKept) << c.name;
        EXPECT_EQ(shownFirst->isLockedToTime, c.lockKept) << c.name;
        EXPECT_EQ(sealed->conflictingEventName.has_value(), c.lockKept) << c.name;
        EXPECT_TRUE(shownSecond->isLockedToTime) << "only the first shown block is released";
        EXPECT_EQ(replans(), std::vector<QString>{QStringLiteral("taskMetaEdited(taskID: locked-task, scheduleRelevantChanged: true)")});
    }

}

TEST_F(StoreChangeTest, GoneTasksAreCreditedOrTakenOutOfThePlan)
{
    const platform::Date today = berlin(2025, 3, 10);
    std::vector<QString> credited;
    std::set<QString> byProgram;
    // Replaces two hooks of the state object: one records which completions get credited, the
    // other answers whether a completion was made by the program itself on that day.
    arch.storeChangeSeams.handleExternalCompletion = [&](const UnifiedTask& task) { credited.push_back(task.id()); };
    arch.storeChangeSeams.completedByProgram = [&](const QString& id, platform::Date day) {
        return day == today && byProgram.contains(id);
    };

    platform::Reminder doneOutside = add("Done outside");
    platform::Reminder doneHere = add("Done here");
    const platform::Reminder deleted = add("Deleted");
    // Both tasks are completed in the store in the same way. What sets them apart is only the
    // entry in `byProgram`.
    for (platform::Reminder* reminder : {&doneOutside, &doneHere}) {
        reminder->isCompleted = true;
        h.store->saveReminder(*reminder);
    }
    h.store->removeReminder(deleted);
    byProgram.insert(doneHere.calendarItemIdentifier);
    const std::set<QString> all{doneOutside.calendarItemIdentifier, doneHere.calendarItemIdentifier, deleted.calendarItemIdentifier};
    arch.lockTasks(all, today);
    arch.setMustDoTaskIDs(all);
    arch.setLockedInForTomorrow(all);

    // Has the calendar manager read the store again after the completions and the deletion, before
    // the state object is asked about the tasks.
    h.calendarManager->fetchReminders();
    for (const QString& id : all)
        arch.handleGoneTask(id, test::reminder(id), nullptr);

    // Three ways for a task to be gone: completed outside is credited and unlocked, completed here
    // is left as it is, deleted is unlocked, taken from the plan and replanned. Only the first may
    // be credited, or work done here would count twice.
    EXPECT_EQ(credited, std::vector<QString>{doneOutside.calendarItemIdentifier});
    EXPECT_EQ(arch.lockedIDs(today), (std::set<QString>{doneHere.calendarItemIdentifier}))
        << "the completion made here keeps its lock; the others are released";
    EXPECT_EQ(arch.mustDoTaskIDs(), (std::set<QString>{doneOutside.calendarItemIdentifier, doneHere.calendarItemIdentifier}))
        << "only the deleted task leaves the plan";
    EXPECT_EQ(replans(), std::vector<QString>{QStringLiteral("taskRemoved(taskID: %1)").arg(deleted.calendarItemIdentifier)});

    // The outside completion left a tie: bringing the task back locks it on its day again.
    arch.restoreLockTie(doneOutside.calendarItemIdentifier, QString::fromLatin1(MirnArch::doneTiesKey));
    EXPECT_TRUE(arch.lockedIDs(today).contains(doneOutside.calendarItemIdentifier));

    // A plan that held blocks of the task is regenerated in full.
    arch.storeChangeSeams.dropTaskFromSchedule = [](const QString&) { return true; };
    const int before = h.planner->requests;
    arch.handleGoneTask(QStringLiteral("vanished"), nullptr, nullptr);
    EXPECT_GT(h.planner->requests, before);
}

TEST_F(StoreChangeTest, AMeetingAcrossPlannedWorkRegenerates)
{
    h.calendarManager->refreshAuthorization();
    platform::StoreCalendar meetings;
    meetings.title = QStringLiteral("Meetings");
    meetings.allowsEvents = true;
    h.store->saveCalendar(meetings);
    arch.setGhostBlocks({ArchHarness::block(QStringLiteral("t"), berlin(2025, 3, 10, 11), 3600)});

    bool done = false;
    // The first call has no event to look at, so it sets the baseline: the callback runs, but the
    // plan is kept.
    arch.handleCalendarChange([&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_TRUE(log.contains(QStringLiteral("calendar-change: rebuild=false events=0 eventBlocks=0")));

    platform::CalendarEvent meeting;
    meeting.calendar = meetings;
    meeting.title = QStringLiteral("Review");
    // 11:30 to 12:30 cuts into the second half of the block planned from 11:00 to 12:00.
    meeting.startDate = berlin(2025, 3, 10, 11, 30);
    meeting.endDate = berlin(2025, 3, 10, 12, 30);
    h.store->saveEvent(meeting);
    const int before = h.planner->requests;
    arch.handleCalendarChange();
    EXPECT_TRUE(log.contains(QStringLiteral("calendar-change: rebuild=true events=1 eventBlocks=0")));
    EXPECT_GT(h.planner->requests, before);
}

namespace {

// The state object with the composition worker the program gives it (the shared pool's thread).
class StoreChangeOnTheProgramsWorkerTest : public StoreChangeTest {
protected:
    void SetUp() override
    {
        // The worker is one of the services given at construction, so the state object is built
        // anew: its services are copied out first, the old object is destroyed, and the new one
        // takes them over.
        MirnArch::Services services = h.arch->services();
        services.compositionWorker = &WindowCompositionJob::startOnWorker;
        h.arch.reset();
        h.arch = std::make_unique<MirnArch>(std::move(services));
        StoreChangeTest::SetUp();
    }
};

}  // namespace

TEST_F(StoreChangeOnTheProgramsWorkerTest, AnOutsideAddIsJudgedOffTheMainThreadAndPlanned)
{
    // Taken from the harness after the setup, because the fixture's `arch` was bound to the object
    // that the setup replaced.
    MirnArch& state = *h.arch;
    add("Kept");
    state.fetchUnifiedTasks();
    const platform::Reminder added = add("Added", berlin(2025, 3, 11, 17));

    bool finished = false;
    state.runStoreChangePass([&] { finished = true; });
    // A real thread does the comparing, so the wait is in real time, limited to 10 seconds. The
    // loop has to process events, since the answer is delivered through them and would not arrive
    // in a plain sleep.
    QElapsedTimer waited;
    waited.start();
    while (!finished && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(finished) << "the worker's judgement never came back";
    EXPECT_EQ(passLines(),
              std::vector<QString>{QStringLiteral("external-change: before=1 after=2 action=placeAdded(%1)").arg(added.calendarItemIdentifier)});
    EXPECT_EQ(replans(), std::vector<QString>{QStringLiteral("newTaskAdded(taskID: %1)").arg(added.calendarItemIdentifier)});
}
