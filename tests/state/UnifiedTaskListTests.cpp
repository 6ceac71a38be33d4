/*
 * Checks how task files written by other programs become the state object's list of UnifiedTask,
 * and what happens to their TaskMeta records along the way. A test writes .ics files into a
 * reminders store in a temporary folder, drops the store's cache and fetches; tasks seen for the
 * first time get a record, known ones keep theirs. Small lists are ready when the fetch returns,
 * while long ones are built over several turns of the event loop or by worker shares, so those
 * tests wait for the callback. The later tests use ListingRun to compare or interrupt such long
 * imports, each with its own object store.
 */
#include "ArchHarness.h"

#include "model/MirnSchemaV7.h"
#include "model/PersonalSpeedProfile.h"
#include "platform/ICalendarItem.h"
#include "platform/Logger.h"
#include "platform/ModelContainer.h"
#include "platform/VdirItemReader.h"
#include "reading/TaskParseResult.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <map>
#include <thread>

using namespace mirn;
using test::ArchHarness;
using test::berlin;

namespace {

// The list "Work" of a real reminders store in a temporary folder, into which other programs write
// task files, and a state object with an in-memory object store.
class UnifiedTaskListTest : public ::testing::Test {
protected:
    // write and remove build their paths from work, so the list has to be saved before any task
    // file is touched.
    void SetUp() override
    {
        work = h.saveTaskList(QStringLiteral("Work"));
        h.openStore();
        h.calendarManager->setIsRemindersAuthorized(true);
    }

    // Creates the task's file or replaces it whole, so writing the same uid again acts as an edit.
    // The properties must be complete lines ending in CRLF, because END:VTODO is appended directly
    // behind them.
    void write(const QString& uid, const QByteArray& properties) const
    {
        QFile file(h.store->rootPath() + QLatin1Char('/') + work.calendarIdentifier + QLatin1Char('/') + uid
                   + QStringLiteral(".ics"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Elsewhere//EN\r\nBEGIN:VTODO\r\nUID:" + uid.toUtf8() + "\r\n"
                   + properties + "END:VTODO\r\nEND:VCALENDAR\r\n");
    }

    void remove(const QString& uid) const
    {
        ASSERT_TRUE(QFile::remove(h.store->rootPath() + QLatin1Char('/') + work.calendarIdentifier + QLatin1Char('/') + uid
                                  + QStringLiteral(".ics")));
    }

    // Refetches the list the way every caller does, the store's cache dropped first as a file
    // watcher would.
    void refetch()
    {
        h.store->reset();
        // Tests that use this helper read the list straight afterwards, which works because their
        // lists are small. Long reads need the callback and a turning event loop.
        arch.fetchUnifiedTasks();
    }

    std::vector<QString> listedIDs() const
    {
        std::vector<QString> ids;
        for (const UnifiedTask& task : arch.unifiedTasks())
            ids.push_back(task.id());
        return ids;
    }

    // Null when the task is not listed. Each refetch publishes the list anew, so look the task up
    // again instead of keeping the pointer.
    const UnifiedTask* listed(const QString& id) const { return findTask(arch.unifiedTasks(), id); }

    ArchHarness h{berlin(2025, 3, 10, 10)};
    // Bound when the fixture is built, which is why h stands before it.
    MirnArch& arch = *h.arch;
    platform::StoreCalendar work;
};

}  // namespace

TEST_F(UnifiedTaskListTest, ALengthWrittenByAnotherProgramIsPlannedAsTheTasksOwnDuration)
{
    struct Case {
        const char* uid;
        QByteArray properties;
        double expectedSeconds;
        const char* expectedSource;
    };
    // The source tells where a length came from: "explicit" for one declared in the file,
    // "default" for the 1800 s used when the file declares none that counts. In the case "both",
    // PT20M gives 1200 s although the span alone would give 3600.
    const std::vector<Case> cases = {
        {"span", "SUMMARY:Review the draft\r\nDTSTART:20250310T130000Z\r\nDURATION:PT1H30M\r\n", 5400.0, "explicit"},
        {"estimate", "SUMMARY:Review the draft\r\nESTIMATED-DURATION:PT2H\r\n", 7200.0, "explicit"},
        {"x-estimate", "SUMMARY:Review the draft\r\nX-ESTIMATED-DURATION:PT45M\r\n", 2700.0, "explicit"},
        // An estimate wins over the span between start and duration.
        {"both", "SUMMARY:Review the draft\r\nDTSTART:20250310T130000Z\r\nDURATION:PT1H\r\nESTIMATED-DURATION:PT20M\r\n",
         1200.0, "explicit"},
        // A duration without a start gives the task no length; the text reading decides.
        {"bare", "SUMMARY:Review the draft\r\nDURATION:PT3H\r\n", 1800.0, "default"},
        // A zero estimate says nothing.
        {"zero", "SUMMARY:Review the draft\r\nESTIMATED-DURATION:PT0S\r\n", 1800.0, "default"},
    };
    for (const Case& c : cases)
        write(QString::fromLatin1(c.uid), c.properties);
    refetch();

    const auto& engine = *arch.schedulingEngine();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uid);
        const UnifiedTask* task = listed(QString::fromLatin1(c.uid));
        ASSERT_TRUE(task);
        ASSERT_TRUE(task->meta());
        EXPECT_EQ(task->meta()->estimatedDuration(), c.expectedSeconds);
        EXPECT_EQ(task->meta()->durationSource(), QString::fromLatin1(c.expectedSource));
        // The planner must arrive at the same length as the record, or the published plan would
        // differ from what the task shows.
        EXPECT_EQ(engine.plannedDuration(*task->reminder(), task->meta().get()), c.expectedSeconds);
    }

    // Through a regeneration of the window: the published plan gives the task its length.
    h.calendarManager->setIsCalendarAuthorized(true);
    // The regeneration finishes through the event loop, so the flag is set only while events are
    // processed. The loop gives up after 10 seconds, and the assertion after it turns that into a
    // failure instead of a hang.
    bool done = false;
    arch.forceRegenerateSchedule([&] { done = true; });
    QElapsedTimer waited;
    waited.start();
    while (!done && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(done);
    EXPECT_EQ(MirnArch::openSecondsByTask(arch.ghostBlocks())[QStringLiteral("span")], 5400.0);
    EXPECT_EQ(MirnArch::openSecondsByTask(arch.ghostBlocks())[QStringLiteral("estimate")], 7200.0);
}

TEST_F(UnifiedTaskListTest, ALengthSetInMirnWinsOverTheOtherProgramsLaterEdits)
{
    write(QStringLiteral("t"), "SUMMARY:Slides\r\nDTSTART:20250310T130000Z\r\nDURATION:PT1H\r\n");
    refetch();
    ASSERT_TRUE(listed("t"));
    std::shared_ptr<TaskMeta> record = listed("t")->meta();
    ASSERT_EQ(record->estimatedDuration(), 3600.0);

    // The person sets 25 minutes in Mirn; the other program then stretches the task to three hours.
    record->setEstimatedDuration(1500.0);
    // Marks the 1500 s as the person's own choice. The next read finds three hours declared twice,
    // 10800 s each time, and both the record and the planner must stay at 1500.
    record->setDurationUserSet(true);
    write(QStringLiteral("t"), "SUMMARY:Slides\r\nDTSTART:20250310T130000Z\r\nDURATION:PT3H\r\nESTIMATED-DURATION:PT3H\r\n");
    refetch();
    ASSERT_TRUE(listed("t"));
    EXPECT_EQ(listed("t")->meta()->estimatedDuration(), 1500.0);
    EXPECT_EQ(arch.schedulingEngine()->plannedDuration(*listed("t")->reminder(), listed("t")->meta().get()), 1500.0);

    // Reclassifying the task from its text keeps the explicit length too.
    write(QStringLiteral("u"), "SUMMARY:Call the bank\r\nESTIMATED-DURATION:PT50M\r\n");
    refetch();
    // The text "Call the bank" names no length, so the 3000 s expected below can only be the PT50M
    // of the file, kept through the reclassification.
    arch.reclassifyTask(QStringLiteral("u"), QStringLiteral("Call the bank"), std::nullopt, std::nullopt);
    ASSERT_TRUE(listed("u"));
    EXPECT_EQ(listed("u")->meta()->estimatedDuration(), 3000.0);
}

TEST_F(UnifiedTaskListTest, TheListKeepsUpWithFilesAddedChangedAndRemoved)
{
    platform::LogCapture log;
    write(QStringLiteral("a"), "SUMMARY:Essay outline\r\n");
    write(QStringLiteral("b"), "SUMMARY:Water plants\r\n");
    refetch();
    EXPECT_EQ(listedIDs().size(), 2u);
    // The two ids may be logged in either order, as the test does not rely on the order in which
    // the files are read.
    EXPECT_TRUE(log.contains(QStringLiteral("import bootstrap: 2 first-sight ids=a,b"))
                || log.contains(QStringLiteral("import bootstrap: 2 first-sight ids=b,a")));
    ASSERT_TRUE(listed("a"));
    EXPECT_EQ(listed("a")->meta()->classificationSource(), QStringLiteral("embedding"));
    // First sight starts one refinement: the generation goes to 1 and the task counts as refining.
    // The checks after the second fetch compare against this value.
    EXPECT_EQ(arch.refineGeneration.at(QStringLiteral("a")), 1);
    EXPECT_TRUE(arch.refiningTaskIDs().contains(QStringLiteral("a")));

    // A plan holding both tasks, a break and a completed block.
    const platform::Date nine = berlin(2025, 3, 10, 11);
    // The first block begins at 11:00, whatever the variable is called. The plan is a at 11:00, b
    // at 11:30, the break at 12:00, and the completed block of a at 10:00.
    auto planA = ArchHarness::block("a", nine, 1800);
    auto planB = ArchHarness::block("b", nine + 1800, 1800);
    // No listed task has this ID, so the block can outlive the fetch only because it is a break.
    auto pause = ArchHarness::block("gone", nine + 3600, 600);
    pause->isBreak = true;
    auto doneA = ArchHarness::block("a", nine - 3600, 1800);
    doneA->isCompleted = true;
    arch.setGhostBlocks({planA, planB, pause, doneA});

    // Outside: "a" is renamed, "b" deleted, "c" added.
    write(QStringLiteral("a"), "SUMMARY:Essay outline v2\r\n");
    remove(QStringLiteral("b"));
    write(QStringLiteral("c"), "SUMMARY:Book the train\r\n");
    refetch();
    EXPECT_EQ(listedIDs().size(), 2u);
    ASSERT_TRUE(listed("a"));
    EXPECT_FALSE(listed("b"));
    ASSERT_TRUE(listed("c"));
    EXPECT_EQ(listed("a")->meta()->cachedTitle(), QStringLiteral("Essay outline v2"));
    // The rename changes the cached title but starts no new refinement, so the generation stays at
    // 1.
    EXPECT_EQ(arch.refineGeneration.at(QStringLiteral("a")), 1) << "a task is met for the first time only once";
    EXPECT_EQ(arch.refineGeneration.at(QStringLiteral("c")), 1);
    // Compares pointers, so the remaining blocks must be the same objects in the same order, not
    // fresh copies.
    EXPECT_EQ(arch.ghostBlocks(), (std::vector<ScheduledBlockRef>{planA, pause}))
        << "the gone task's work and the completed block leave; the break stays";
}

TEST_F(UnifiedTaskListTest, ATaskCompletedHereTodayStaysOutUntilItsSeriesMovesOn)
{
    const platform::Date today = berlin(2025, 3, 10);
    // Each stamp pairs a task ID with the day of its completion. The one for "old" is from the day
    // before and must no longer hold its task back.
    const std::set<CalendarManager::CompletionStamp> stamps = {{QStringLiteral("done"), today},
                                                              {QStringLiteral("daily"), today},
                                                              {QStringLiteral("dailyToday"), today},
                                                              {QStringLiteral("old"), berlin(2025, 3, 9)}};
    // Copies the harness's reminder and adds a default rule; the mere presence of a rule is what
    // makes it count as repeating here.
    auto repeating = [](const QString& id, std::optional<platform::Date> due) {
        platform::Reminder reminder = *test::reminder(id, due);
        reminder.recurrenceRules.push_back(platform::RecurrenceRule{});
        return reminder;
    };
    struct Case {
        platform::Reminder reminder;
        bool plannable;
    };
    // With now at 15:00 on 10 March, a task stamped today stays out even if it is due tomorrow,
    // unless it repeats and its due date has moved past today. So "daily", due on the 11th, may be
    // planned, but "dailyToday", due at 23:59 tonight, may not. A repeating task without a due
    // date gives no sign of having moved on and stays out.
    const std::vector<Case> cases = {
        {*test::reminder("fresh"), true},
        {*test::reminder("done", berlin(2025, 3, 11, 9)), false},
        {repeating("daily", berlin(2025, 3, 11, 9)), true},
        {repeating("dailyToday", berlin(2025, 3, 10, 23, 59)), false},
        {repeating("done", std::nullopt), false},
        {*test::reminder("old"), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(arch.isPlannable(c.reminder, stamps, berlin(2025, 3, 10, 15)), c.plannable) << c.reminder.calendarItemIdentifier.toStdString();
}

TEST_F(UnifiedTaskListTest, WithoutAnObjectStoreTheListStaysAsItWas)
{
    write(QStringLiteral("a"), "SUMMARY:Essay outline\r\n");
    arch.setModelContext(nullptr);
    // "kept" has no file and "a" has no entry, so clearing the list, replacing it or merging into
    // it would each fail the comparison.
    const std::vector<UnifiedTask> before = {ArchHarness::task("kept", 1800)};
    arch.setUnifiedTasks(before);
    refetch();
    EXPECT_EQ(arch.unifiedTasks(), before);
}

TEST_F(UnifiedTaskListTest, ATypedLinesEstimateFollowsTheLearnedPaceUnlessItWasGivenExplicitly)
{
    TaskParseResult parse;
    parse.cleanTitle = QStringLiteral("write summary");
    parse.estimatedDurationRange = {15, 30};
    parse.cognitiveLoad = 0.5;
    arch.setModelContext(nullptr);
    // The midpoint of 15 and 30 is 22.5, and the half minute is dropped.
    EXPECT_EQ(arch.estimateDuration(parse), 22) << "without a speed profile, the midpoint";

    platform::ModelContext& context = h.openStore();
    const std::shared_ptr<PersonalSpeedProfile> profile = arch.ensurePersonalSpeedProfile();
    ASSERT_TRUE(profile);
    // Only the medium ratio is set, so the 33 minutes below also show that a load of 0.5 uses it:
    // 22 x 1.5 = 33.
    profile->setMedLoadRatio(1.5);
    profile->setMedLoadSamples(20);
    context.save();
    EXPECT_EQ(arch.estimateDuration(parse), 33) << "22 minutes at one and a half times the pace";
    parse.durationSource = DurationSource::explicit_;
    // An explicit length skips the learned pace but still takes the midpoint of the range.
    EXPECT_EQ(arch.estimateDuration(parse), 22);
}

TEST(TaskLengthReading, BothReadersTakeTheSameLengthFromATaskFile)
{
    namespace ical = platform::ical;
    struct Case {
        const char* name;
        QByteArray properties;
        std::optional<platform::TimeInterval> declared;
    };
    // When both estimate properties are present, the one that comes first in the file counts, so
    // PT10M gives 600 s and the later PT2H is ignored. Text that is no duration and a negative
    // duration give no length at all, not zero.
    const std::vector<Case> cases = {
        {"estimate", "ESTIMATED-DURATION:PT1H15M\r\n", 4500.0},
        {"x-estimate with a value type", "X-ESTIMATED-DURATION;VALUE=DURATION:P1D\r\n", 86400.0},
        {"the first estimate counts", "X-ESTIMATED-DURATION:PT10M\r\nESTIMATED-DURATION:PT2H\r\n", 600.0},
        {"start and duration", "DTSTART:20250310T090000Z\r\nDURATION:PT50M\r\n", 3000.0},
        {"not a duration", "ESTIMATED-DURATION:soon\r\n", std::nullopt},
        {"negative", "ESTIMATED-DURATION:-PT1H\r\n", std::nullopt},
        {"nothing", "", std::nullopt},
    };
    const QTimeZone zone(QByteArray(test::kZone));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Elsewhere//EN\r\nBEGIN:VTODO\r\nUID:x\r\n"
                                "SUMMARY:Plan the trip\r\n"
            + c.properties + "END:VTODO\r\nEND:VCALENDAR\r\n";
        // The slow path goes from the parsed calendar through its file items to a decoded record,
        // and the reminder is read from the record's master. Its result is what the quick reader
        // is measured against.
        const ical::ComponentPtr calendar = ical::parseCalendarForReading(text);
        ASSERT_TRUE(calendar);
        const std::vector<ical::FileItem> items = ical::fileItems(calendar.get());
        ASSERT_EQ(items.size(), 1u);
        const ical::ItemRecord slow = ical::decodeItem(items.front());
        ASSERT_TRUE(slow.master);
        EXPECT_EQ(ical::readReminder(*slow.master, calendar.get(), zone).declaredDuration, c.declared);
        // The quick reader either declines (libical then reads the file) or reads exactly the same.
        if (const auto quick = ical::quickItems(text)) {
            // Reached only when the quick reader accepts the text. It then has to give the same
            // single item and an equal record, or a task's length could depend on which reader
            // happened to take the file.
            ASSERT_EQ(quick->size(), 1u);
            EXPECT_TRUE(quick->front() == slow);
        }
    }
}

TEST_F(UnifiedTaskListTest, AnImportTheLaunchPlanComposedIsFollowedUpByNoReplanAndNoPass)
{
    h.calendarManager->setIsCalendarAuthorized(true);
    // Five tasks due today and one due on the 14th make the six refinements expected below. A
    // follow-up that treated tasks due today as new to the plan would show up as a replan.
    const std::vector<QString> dueToday = {"t1", "t2", "t3", "t4", "t5"};
    for (const QString& uid : dueToday)
        write(uid, "SUMMARY:Sort the mail " + uid.toUtf8() + "\r\nDUE;VALUE=DATE:20250310\r\n");
    write(QStringLiteral("later"), "SUMMARY:Plan the trip\r\nDUE;VALUE=DATE:20250314\r\n");
    refetch();
    ASSERT_EQ(arch.refiningTaskIDs().size(), 6u);
    // Returns when the condition holds or after 10 seconds, so what it waited for has to be
    // checked afterwards.
    const auto waitUntil = [](const std::function<bool()>& condition) {
        QElapsedTimer waited;
        waited.start();
        while (!condition() && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    // The launch's pass composes from the imported list.
    bool composed = false;
    // Composes before any refinement has been let go of, so the plan already holds every imported
    // task when the follow-up comes.
    arch.forceRegenerateSchedule([&] { composed = true; });
    waitUntil([&] { return composed; });
    ASSERT_TRUE(composed);

    // The model never answers here: after the pause the whole import is followed up at once. The plan
    // was composed with every task of it, those due today too: nothing is laid again, by a replan of
    // today or by a pass (a relaunch, which composes once, would show the plan as it stands).
    platform::LogCapture log;
    h.clock.advance(MirnArch::kRefinementPauseSeconds);
    // Both conditions are needed: the refinements can be gone while the state object is still
    // settling, and a replan could still come from that.
    waitUntil([&] { return arch.refiningTaskIDs().empty() && !arch.isSettling(); });
    h.clock.advance(10.0);  // past the spacing of passes
    waitUntil([&] { return !arch.isSettling(); });
    EXPECT_TRUE(arch.refiningTaskIDs().empty());

    const std::vector<QString> messages = log.messages();
    // Counts by the start of the message, so the variable text behind each prefix does not matter.
    const auto count = [&](const QString& start) {
        return std::count_if(messages.begin(), messages.end(), [&](const QString& m) { return m.startsWith(start); });
    };
    EXPECT_EQ(count(QStringLiteral("replan: newTaskAdded")), 0);
    EXPECT_EQ(count(QStringLiteral("regen-time")), 0);
    const std::map<QString, double> planned = MirnArch::openSecondsByTask(arch.ghostBlocks());
    for (const QString& uid : dueToday)
        EXPECT_TRUE(planned.contains(uid)) << uid.toStdString() << " is due today and planned";
}

TEST_F(UnifiedTaskListTest, AFirstReadOfManyTasksIsBuiltInSlicesWithTheEventLoopTurningBetween)
{
    // Two full slices and ten tasks more, so the build needs a third slice and has gaps in which
    // the loop can turn.
    const std::size_t count = MirnArch::kFirstSightSlice * 2 + 10;
    for (std::size_t i = 0; i < count; ++i)
        write(QStringLiteral("bulk-%1").arg(i), "SUMMARY:Call the supplier about order " + QByteArray::number(qulonglong(i)) + "\r\n");
    platform::ModelContext& context = h.container->mainContext();
    h.store->reset();
    bool done = false;
    arch.fetchUnifiedTasks([&] { done = true; });

    // A turn of the loop that sees records made while the list is not yet published lies between slices.
    int turnsBetweenSlices = 0;
    QTimer beat;
    // A zero interval makes the timer fire whenever the loop turns, so it samples the state
    // between pieces of work.
    beat.setInterval(0);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        // Records that exist while the list is still empty can only be seen in the middle of the
        // build: before it there are none, and after it the list is published.
        if (!done && arch.unifiedTasks().empty() && !context.fetch<TaskMeta>().empty())
            ++turnsBetweenSlices;
    });
    beat.start();
    QElapsedTimer waited;
    waited.start();
    while (!done && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    beat.stop();

    ASSERT_TRUE(done);
    EXPECT_GE(turnsBetweenSlices, 1) << "the whole read was built in one turn";
    ASSERT_EQ(arch.unifiedTasks().size(), count);
    for (const UnifiedTask& task : arch.unifiedTasks()) {
        ASSERT_TRUE(task.meta()) << task.id().toStdString();
        EXPECT_TRUE(task.meta()->classificationSource().has_value()) << task.id().toStdString();
    }
    // Each task is marked as refining once the callback has run, even though the records were made
    // in several turns.
    EXPECT_EQ(arch.refiningTaskIDs().size(), count);
    EXPECT_EQ(context.fetch<TaskMeta>().size(), count) << "one record per task, each made once";
}

TEST_F(UnifiedTaskListTest, ALongImportIsMarkedAsRefiningAndLetGoOfASliceATurn)
{
    // A list long enough that what follows its listing takes turns of its own.
    const std::size_t count = 410;
    for (std::size_t i = 0; i < count; ++i)
        write(QStringLiteral("refine-%1").arg(i), "SUMMARY:Read chapter " + QByteArray::number(qulonglong(i)) + "\r\n");
    // Marks and releases 410 tasks 100 at a time: four full slices and one of ten, so partial
    // counts such as 100 or 300 can be seen between turns.
    arch.refinementSlice = 100;
    // Turns that see part of the import refining: while it is marked, and while it is let go of.
    int partialTurns = 0;
    QTimer beat;
    beat.setInterval(0);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        // Counts a turn only when the list is published and some, but not all, of its tasks are
        // refining. The same test serves both halves, since the count rises while tasks are marked
        // and falls while they are let go of.
        const std::size_t refining = arch.refiningTaskIDs().size();
        if (!arch.unifiedTasks().empty() && refining > 0 && refining < count)
            ++partialTurns;
    });
    beat.start();
    const auto waitUntil = [](const std::function<bool()>& condition) {
        QElapsedTimer waited;
        waited.start();
        while (!condition() && waited.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };

    h.store->reset();
    bool done = false;
    arch.fetchUnifiedTasks([&] { done = true; });
    waitUntil([&] { return done; });
    ASSERT_TRUE(done);
    EXPECT_GE(partialTurns, 1) << "the whole import was marked in the turn that listed it";
    // The callback has to wait for the last marking slice. Called earlier, it would let a caller
    // see a list that looks partly refined.
    EXPECT_EQ(arch.refiningTaskIDs().size(), count) << "what waits for the list sees every refining task";

    // No model answers here: after the pause every refinement is let go of, over several turns.
    partialTurns = 0;
    h.clock.advance(MirnArch::kRefinementPauseSeconds);
    waitUntil([&] { return arch.refiningTaskIDs().empty(); });
    beat.stop();
    EXPECT_TRUE(arch.refiningTaskIDs().empty());
    EXPECT_GE(partialTurns, 1) << "the whole import was let go of in one turn";
}

namespace {

// A state object over the harness's reminders with an in-memory object store of its own; `worker`
// takes the shares of a large import's first-seen records (none: they are made in slices).
struct ListingRun {
    // Copies the services of the harness's state object and changes only the worker, so several
    // runs read the same task files without sharing records. Nothing is fetched here, which leaves
    // time to put records into the store first.
    ListingRun(const ArchHarness& h, std::function<void(std::function<void()>)> worker)
    {
        platform::ModelConfiguration configuration{QString()};
        configuration.isStoredInMemoryOnly = true;
        container = platform::ModelContainer::open(MirnSchemaV7::schema(), configuration);
        MirnArch::Services services = h.arch->services();
        services.firstSightWorker = std::move(worker);
        arch = std::make_unique<MirnArch>(std::move(services));
        arch->setModelContext(&container->mainContext());
    }

    platform::ModelContext& context() { return container->mainContext(); }

    // Declared before arch, so it is destroyed after it and the context that arch points to
    // outlives it. It also stays readable when a test destroys arch alone.
    std::shared_ptr<platform::ModelContainer> container;
    std::unique_ptr<MirnArch> arch;
};

// Turns the event loop until the condition holds or 20 seconds have passed. It returns in the same
// way in both cases, so callers check the outcome themselves.
void listingWaitUntil(const std::function<bool()>& condition)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition() && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Runs every held share at once, each on a thread of its own.
void runSharesTogether(std::deque<std::function<void()>>& shares)
{
    // Each share is moved into its thread before its slot is removed. All threads are joined
    // before returning, so the shares have finished and the deque is empty and can be filled
    // again. What they hand back to the main thread still needs a turn of the event loop.
    std::vector<std::thread> threads;
    while (!shares.empty()) {
        threads.emplace_back(std::move(shares.front()));
        shares.pop_front();
    }
    for (std::thread& thread : threads)
        thread.join();
}

}  // namespace

TEST_F(UnifiedTaskListTest, AReReadOfManyKnownTasksIsListedInSlicesInTheReadsOrderWithItsTitleChangesSaved)
{
    const std::size_t count = MirnArch::kKnownTaskSlice * 2 + 5;
    // Padded with zeros to five digits, so that sorting by name gives the same order as sorting by
    // number.
    const auto uid = [](std::size_t i) { return QStringLiteral("known-%1").arg(i, 5, 10, QLatin1Char('0')); };
    for (std::size_t i = 0; i < count; ++i)
        write(uid(i), "SUMMARY:Order " + QByteArray::number(qulonglong(i)) + "\r\n");
    bool done = false;
    h.store->reset();
    arch.fetchUnifiedTasks([&] { done = true; });
    listingWaitUntil([&] { return done; });
    ASSERT_EQ(arch.unifiedTasks().size(), count);
    // The order of the first read is the reference. Listing in slices must give exactly this order
    // again, also for the two renamed tasks.
    const std::vector<QString> before = listedIDs();
    platform::ModelContext& context = h.container->mainContext();

    // Renamed elsewhere: one in the first slice, one in the last.
    write(uid(3), "SUMMARY:Renamed early\r\n");
    write(uid(count - 2), "SUMMARY:Renamed late\r\n");
    // Has to be cleared before the second fetch, or the wait below would end at once on the result
    // of the first.
    done = false;
    int turnsBetweenSlices = 0;
    QTimer beat;
    beat.setInterval(0);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        // Any turn before the callback counts. Two full slices and five tasks more make three
        // slices, so at least two turns are expected.
        if (!done)
            ++turnsBetweenSlices;
    });
    beat.start();
    h.store->reset();
    arch.fetchUnifiedTasks([&] { done = true; });
    listingWaitUntil([&] { return done; });
    beat.stop();

    ASSERT_TRUE(done);
    EXPECT_GE(turnsBetweenSlices, 2) << "the known tasks were listed in one turn";
    EXPECT_EQ(listedIDs(), before);
    EXPECT_EQ(listed(uid(3))->meta()->cachedTitle(), std::optional<QString>(QStringLiteral("Renamed early")));
    EXPECT_EQ(listed(uid(count - 2))->meta()->cachedTitle(), std::optional<QString>(QStringLiteral("Renamed late")));
    // New titles written to records but not saved would leave the context with pending changes.
    EXPECT_FALSE(context.hasChanges()) << "the title changes are saved";
    EXPECT_EQ(context.fetch<TaskMeta>().size(), count) << "no record made twice";
}

TEST_F(UnifiedTaskListTest, ALargeImportMakesItsRecordsOffTheMainThreadExactlyAsTheSlicesDo)
{
    // Varied titles, with and without lengths in the text, let the two ways of making records
    // differ if one of them read the text differently.
    const std::array<QByteArray, 5> titles{"Write the quarterly report for the board", "Call the plumber 15m",
                                           "Urgent: fix the production outage", "Deep work on the thesis chapter 2h",
                                           "Tidy the desk"};
    const std::size_t count = MirnArch::kOffMainFirstSights + 30;
    for (std::size_t i = 0; i < count; ++i) {
        QByteArray properties = "SUMMARY:" + titles[i % titles.size()] + " " + QByteArray::number(qulonglong(i)) + "\r\n";
        // The steps of 7 and 11 overlap now and then, so task 0 and task 77 have both a
        // description and an estimate.
        if (i % 7 == 0)
            properties += "DESCRIPTION:the client's launch depends on it\r\n";
        if (i % 11 == 0)
            properties += "ESTIMATED-DURATION:PT45M\r\n";
        write(QStringLiteral("bulk-%1").arg(i, 4, 10, QLatin1Char('0')), properties);
    }
    // A task met at an earlier launch keeps its record, under the title it has now, in its place.
    const QString known = QStringLiteral("bulk-0042");
    // Saves a record for this one task before the fetch, so the import mixes a known task with
    // first sights. Its 5400 s must survive, and its old title must not disturb its place in the
    // list.
    const auto seenBefore = [&](platform::ModelContext& context) {
        auto record = std::make_shared<TaskMeta>(known, 5400.0, false, QString());
        record->setCachedTitle(QStringLiteral("An older title"));
        context.insert(record);
        context.save();
    };

    // Without a worker the records are made in slices on the main thread; this run is the standard
    // for the others.
    ListingRun slices(h, nullptr);
    seenBefore(slices.context());
    bool slicesDone = false;
    slices.arch->fetchUnifiedTasks([&] { slicesDone = true; });
    listingWaitUntil([&] { return slicesDone; });
    ASSERT_TRUE(slicesDone);

    std::deque<std::function<void()>> shares;
    // Holds each share instead of running it, which freezes the import at the point where its
    // records are still to be made.
    ListingRun offMain(h, [&](std::function<void()> share) { shares.push_back(std::move(share)); });
    seenBefore(offMain.context());
    bool done = false;
    offMain.arch->fetchUnifiedTasks([&] { done = true; });
    listingWaitUntil([&] { return !shares.empty(); });
    ASSERT_FALSE(shares.empty()) << "the records were made on the main thread";
    // While the shares work the main thread makes no record and lists nothing.
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
    EXPECT_FALSE(done);
    EXPECT_EQ(offMain.context().fetch<TaskMeta>().size(), 1u);
    // Runs the shares in parallel, so a result that depended on which of them ended first could
    // show up as a wrong order or a wrong value.
    runSharesTogether(shares);
    listingWaitUntil([&] { return done; });
    ASSERT_TRUE(done);

    // The program's own worker, the thread pool, gives the same list.
    ListingRun pooled(h, &MirnArch::startFirstSightShare);
    seenBefore(pooled.context());
    bool pooledDone = false;
    pooled.arch->fetchUnifiedTasks([&] { pooledDone = true; });
    listingWaitUntil([&] { return pooledDone; });
    ASSERT_TRUE(pooledDone);

    const std::vector<UnifiedTask>& expected = slices.arch->unifiedTasks();
    const std::vector<UnifiedTask>& made = offMain.arch->unifiedTasks();
    ASSERT_EQ(made.size(), count);
    ASSERT_EQ(expected.size(), count);
    ASSERT_EQ(pooled.arch->unifiedTasks().size(), count);
    // The IDs of all three runs are compared by position. The stored values are compared for the
    // threaded run against the sliced one, property by property, so a new property of TaskMeta is
    // covered without changing the test.
    for (std::size_t i = 0; i < count; ++i) {
        ASSERT_EQ(made[i].id(), expected[i].id()) << "listed in the read's order";
        ASSERT_EQ(pooled.arch->unifiedTasks()[i].id(), expected[i].id()) << "listed in the read's order";
        ASSERT_TRUE(made[i].meta() && expected[i].meta());
        const std::size_t properties = made[i].meta()->entity().properties().size();
        for (std::size_t p = 0; p < properties; ++p) {
            EXPECT_EQ(made[i].meta()->storedValue(static_cast<int>(p)), expected[i].meta()->storedValue(static_cast<int>(p)))
                << made[i].id().toStdString() << " property " << made[i].meta()->entity().properties()[p].name.toStdString();
        }
    }
    EXPECT_EQ(findTask(made, known)->meta()->estimatedDuration(), 5400.0);
    EXPECT_EQ(offMain.arch->refiningTaskIDs(), slices.arch->refiningTaskIDs());
    // One fewer than the tasks, because the task with an earlier record is not refined again.
    EXPECT_EQ(offMain.arch->refiningTaskIDs().size(), count - 1);
    EXPECT_FALSE(offMain.context().hasChanges()) << "every record made is saved";
    EXPECT_EQ(offMain.context().fetch<TaskMeta>().size(), count);
}

TEST_F(UnifiedTaskListTest, AnImportWhoseStoreChangesOrWhoseStateEndsWhileItsRecordsAreMadeListsNothing)
{
    // Exactly the limit, which is already enough for the records to be handed to the worker.
    for (std::size_t i = 0; i < MirnArch::kOffMainFirstSights; ++i)
        write(QStringLiteral("bulk-%1").arg(i), "SUMMARY:Call the supplier about order " + QByteArray::number(qulonglong(i)) + "\r\n");
    std::deque<std::function<void()>> shares;
    const auto hold = [&](std::function<void()> share) { shares.push_back(std::move(share)); };

    // The store is changed under the load: nothing reaches either store and the list stays as it was.
    ListingRun changed(h, hold);
    bool done = false;
    changed.arch->fetchUnifiedTasks([&] { done = true; });
    listingWaitUntil([&] { return !shares.empty(); });
    ASSERT_FALSE(shares.empty());
    ListingRun other(h, nullptr);
    // Swapped while the shares are held. Their results belong to an import for the first store, so
    // they must go neither there nor into the new one.
    changed.arch->setModelContext(&other.context());
    // Also empties the deque, which the second half relies on when it waits for new shares to
    // arrive.
    runSharesTogether(shares);
    listingWaitUntil([&] { return done; });
    EXPECT_TRUE(changed.arch->unifiedTasks().empty());
    EXPECT_TRUE(changed.context().fetch<TaskMeta>().empty());
    EXPECT_TRUE(other.context().fetch<TaskMeta>().empty());

    // The state object is gone (the program quits) before the shares end: they finish and touch nothing.
    ListingRun quitting(h, hold);
    quitting.arch->fetchUnifiedTasks();
    listingWaitUntil([&] { return !shares.empty(); });
    ASSERT_FALSE(shares.empty());
    // Destroys only the state object; the container stays, so its store can still be searched for
    // stray records. The shares run after this point and must not need the object.
    quitting.arch.reset();
    runSharesTogether(shares);
    // Delivers whatever the shares posted to the main thread, so that a late result would have its
    // chance to reach the store before the check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(quitting.context().fetch<TaskMeta>().empty());
}
