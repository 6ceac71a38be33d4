/*
 * Exercises what happens to a task's scheduled blocks when its estimate changes: blocks it already
 * has grow, shrink or go, and work they cannot hold is left to a regeneration. The edit tests lay
 * out blocks, commit a new estimate through the fixture, then read back the slots along with the
 * log line, edit epoch or pending spread checks. The last three tests call the parts directly: the
 * measures that size a block, the cutting of breathing room, and the letter that reports where the
 * minutes went.
 */
#include "CaptureFixture.h"

#include "model/DayAvailability.h"
#include "model/WeeklyAvailability.h"
#include "platform/Logger.h"
#include "reading/TaskParseResult.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>

using namespace mirn;
using test::ArchHarness;
using test::berlin;

namespace {

// Start and length in seconds, compared exactly, so expected layouts can be written as plain
// lists.
struct Slot {
    platform::Date start;
    double seconds;
    bool operator==(const Slot&) const = default;
};

// Monday 10 March 2025, 10:00 in Berlin; work from 09:00 to 17:00; an hour-long task captured.
class TaskRepourTest : public test::CaptureFixture {
protected:
    // The base fixture has to be set up before anything can be captured. After the minute's
    // advance the clock reads 10:01, and the task is copied from the list the capture left behind.
    void SetUp() override
    {
        CaptureFixture::SetUp();
        id = capture(QStringLiteral("Essay"), 60);
        h.clock.advance(60);
        task = *findTask(arch.unifiedTasks(), id);
    }

    // Keeps the order of the ghost blocks and does not filter by day, so blocks on later days show
    // up too.
    std::vector<Slot> slotsOf(const QString& taskID) const
    {
        std::vector<Slot> placed;
        for (const ScheduledBlockRef& block : arch.ghostBlocks()) {
            if (block->taskID() == taskID)
                placed.push_back({block->scheduledTime(), block->duration()});
        }
        return placed;
    }

    // Sets the estimate as the task row's duration control does and commits it.
    void editEstimate(double seconds)
    {
        // The record is changed in place first; the commit is then given that same record, already
        // holding the new estimate.
        task.meta()->setEstimatedDuration(seconds);
        task.meta()->setDurationUserSet(true);
        arch.commitTaskRecordEdit(*task.reminder(), task.meta(), true);
    }

    // Matches a whole message, so a difference in any of the logged figures fails the check.
    bool logged(const QString& line) const
    {
        const auto lines = log.messages(QStringLiteral("Scheduling"));
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    QString id;
    // Starts with an empty reminder just so the member can be constructed; SetUp replaces it with
    // the captured task.
    UnifiedTask task{std::make_shared<platform::Reminder>()};
};

}  // namespace

TEST_F(TaskRepourTest, AnEditThatLengthensATaskGrowsItsBlockIntoFreeRoom)
{
    auto other = ArchHarness::block(QStringLiteral("other"), berlin(2025, 3, 10, 13), 1800);
    arch.setGhostBlocks({ArchHarness::block(id, berlin(2025, 3, 10, 11), 1800), other,
                         ArchHarness::block(id, berlin(2025, 3, 10, 15), 1800)});
    const int revision = arch.scheduleRevision();
    const int epoch = arch.scheduleEditEpoch;

    editEstimate(5400);
    // 11:00 grows by the half hour the 15:00 block cannot take; the 15:00 block stays as it was.
    EXPECT_EQ(slotsOf(id), (std::vector<Slot>{{berlin(2025, 3, 10, 11), 3600}, {berlin(2025, 3, 10, 15), 1800}}));
    EXPECT_EQ(slotsOf(QStringLiteral("other")), (std::vector<Slot>{{berlin(2025, 3, 10, 13), 1800}}));
    // 5400 s is 90 minutes: 60 in the grown block plus 30 in the later one, so today covers it and
    // nothing is left for later days.
    EXPECT_TRUE(logged(QStringLiteral("edit-repour: task=%1 owed=90m today=90m later=0m regen=false").arg(id.left(8))));
    EXPECT_GT(arch.scheduleRevision(), revision);
    EXPECT_EQ(arch.scheduleEditEpoch, epoch + 1);
    EXPECT_TRUE(arch.pendingSpreadChecks.empty());
    EXPECT_TRUE(letters.letters().empty()) << "nothing moved to later days or a new sitting";
}

TEST_F(TaskRepourTest, AnEditThatShortensATaskShrinksAndDropsBlocks)
{
    arch.setGhostBlocks({ArchHarness::block(id, berlin(2025, 3, 10, 11), 1800), ArchHarness::block(id, berlin(2025, 3, 10, 15), 1800)});
    // 1200 s fits into the first 1800 s block, which shrinks to 20 minutes. Nothing is left for
    // the 15:00 block, so it goes.
    editEstimate(1200);
    EXPECT_EQ(slotsOf(id), (std::vector<Slot>{{berlin(2025, 3, 10, 11), 1200}}));
    EXPECT_TRUE(logged(QStringLiteral("edit-repour: task=%1 owed=20m today=20m later=0m regen=false").arg(id.left(8))));
}

TEST_F(TaskRepourTest, LaterBlocksTakeWhatTodayDoesNotAndUnplacedWorkRegenerates)
{
    // A project-sized task with a block today and one on Wednesday; more is owed than both hold.
    auto sealedTomorrow = ArchHarness::block(id, berlin(2025, 3, 12, 9), 1800);
    // The same block object sits in the sealed day and among the ghost blocks; its growth has to
    // be visible through both, which is checked separately below.
    arch.sealedSchedules[berlin(2025, 3, 12)] = {sealedTomorrow};
    arch.setGhostBlocks({ArchHarness::block(id, berlin(2025, 3, 10, 16), 1800), sealedTomorrow});
    const int requests = h.planner->requests;
    // Of the 14400 s owed, today's block keeps 1800 and Wednesday's takes the other 12600, running
    // from 09:00 to 12:30.
    editEstimate(4 * 3600);
    // Today keeps what it planned; Wednesday grows into its free day.
    const auto placed = slotsOf(id);
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0], (Slot{berlin(2025, 3, 10, 16), 1800}));
    EXPECT_EQ(placed[1].start, berlin(2025, 3, 12, 9));
    EXPECT_EQ(placed[1].seconds, 4 * 3600 - 1800);
    ASSERT_EQ(arch.sealedSchedules[berlin(2025, 3, 12)].size(), 1u);
    EXPECT_EQ(arch.sealedSchedules[berlin(2025, 3, 12)][0]->duration(), 4 * 3600 - 1800);
    EXPECT_TRUE(arch.pendingSpreadChecks.empty());

    // Owed work that no existing block can hold asks for a regeneration and waits to report.
    arch.sealedSchedules.clear();
    arch.setGhostBlocks({ArchHarness::block(id, berlin(2025, 3, 10, 16), 1800)});
    h.clock.advance(5);
    // 20 hours is far more than a single block ending by 17:00 can hold, and no later block exists
    // now.
    editEstimate(20 * 3600);
    EXPECT_TRUE(arch.pendingSpreadChecks.contains(id));
    // The epoch stored for the task is the one current after this edit, which ties the waiting
    // report to it.
    EXPECT_EQ(arch.repouringTaskEpochs[id], arch.scheduleEditEpoch);
    // Pending events run first, so a request posted to the event loop has reached the planner
    // before the counts are compared.
    QCoreApplication::processEvents();
    EXPECT_GT(h.planner->requests, requests);
}

TEST_F(TaskRepourTest, ABlockOnADayClosedSinceDoesNotGrowThere)
{
    // Wednesday's block stood there before the day was closed: the day has no free time now, so the
    // owed work does not grow into it but waits for the regeneration.
    WeeklyAvailability week;
    // The loop opens the whole week from 09:00 to 17:00, so Wednesday has to be closed after it.
    // The week is saved before the edit that depends on it.
    for (DayAvailability& day : week.days)
        day = DayAvailability{9 * 60, 17 * 60, std::nullopt, {}};
    week.days[size_t(WeeklyAvailability::index(4))] = DayAvailability::closed(9 * 60, 17 * 60);
    week.save(h.defaults);
    arch.setGhostBlocks({ArchHarness::block(id, berlin(2025, 3, 10, 16), 1800), ArchHarness::block(id, berlin(2025, 3, 12, 9), 1800)});
    // 14400 s are owed and the two blocks hold 3600, so 10800 remain unplaced.
    editEstimate(4 * 3600);
    EXPECT_EQ(slotsOf(id), (std::vector<Slot>{{berlin(2025, 3, 10, 16), 1800}, {berlin(2025, 3, 12, 9), 1800}}));
    EXPECT_TRUE(arch.pendingSpreadChecks.contains(id)) << "what is owed beyond them goes to the regeneration";
}

TEST_F(TaskRepourTest, SizingMeasures)
{
    const platform::Calendar calendar = test::calendarIn(test::kZone);
    // In this context the time is 10:00 and the task is due at 14:00; the expectations below
    // follow from those two instants.
    MirnArch::RepourContext context{nullptr, berlin(2025, 3, 10, 10), std::nullopt, arch.schedulingPreferences(),
                                    berlin(2025, 3, 10, 14), calendar};
    const auto kept = [&context](platform::Date start, double seconds, double logged = 0) {
        auto block = ArchHarness::block(QStringLiteral("t"), start, seconds);
        block->timerProgressLogged = logged;
        return MirnArch::repourKeptSeconds(*block, context);
    };
    EXPECT_EQ(kept(berlin(2025, 3, 10, 13, 30), 1800), 1800.0) << "ends exactly at the timed due date";
    EXPECT_EQ(kept(berlin(2025, 3, 10, 13, 59) + 1, 1800), 0.0) << "59 seconds before the due time";
    // 13:30 to 14:30 is cut at the 14:00 due time, leaving half an hour.
    EXPECT_EQ(kept(berlin(2025, 3, 10, 13, 30), 3600), 1800.0);
    // 09:50 to 10:20 spans the current time and counts in full, not just the 20 minutes still
    // ahead.
    EXPECT_EQ(kept(berlin(2025, 3, 10, 9, 50), 1800), 1800.0) << "running on the clock";
    EXPECT_EQ(kept(berlin(2025, 3, 10, 9), 1800), 0.0) << "wholly in the past";
    EXPECT_EQ(kept(berlin(2025, 3, 10, 9), 1800, 60), 1800.0) << "logged progress keeps it";

    // 540 minutes is 09:00. With doneBy, a start at exactly that time is allowed and one minute
    // later is not.
    TaskAnchor by;
    by.hasHardFloor = true;
    by.contract = TaskAnchor::TimeContract::doneBy;
    by.clockMinutes = 540;
    const SchedulingPreferencesSnapshot snapshot = arch.schedulingPreferences();
    EXPECT_TRUE(MirnArch::anchorPermitsStart(berlin(2025, 3, 11, 9), by, snapshot, calendar));
    EXPECT_FALSE(MirnArch::anchorPermitsStart(berlin(2025, 3, 11, 9, 1), by, snapshot, calendar));
    TaskAnchor around = by;
    around.contract = TaskAnchor::TimeContract::doneAround;
    // 600 minutes is 10:00; less the 30 minutes of early tolerance, the earliest allowed start is
    // 09:30.
    around.clockMinutes = 600;
    around.earlyToleranceMin = 30;
    EXPECT_TRUE(MirnArch::anchorPermitsStart(berlin(2025, 3, 11, 9, 30), around, snapshot, calendar));
    EXPECT_FALSE(MirnArch::anchorPermitsStart(berlin(2025, 3, 11, 9, 29), around, snapshot, calendar));

    const auto at = [](int hour, int minute, double seconds) { return ArchHarness::block(QStringLiteral("x"), berlin(2025, 3, 10, hour, minute), seconds); };
    // Overlap counts once: 09:00 to 10:00 and 09:30 to 10:30 cover 90 minutes. Blocks that merely
    // touch add up in full.
    EXPECT_EQ(MirnArch::occupiedSeconds({at(9, 0, 3600), at(9, 30, 3600)}), 5400.0);
    EXPECT_EQ(MirnArch::occupiedSeconds({at(9, 0, 3600), at(10, 0, 3600)}), 7200.0);

    // Room after a block: the next obstacle, never negative, and the daily ceiling.
    const auto block = at(11, 0, 3600);
    const platform::Date day = berlin(2025, 3, 10);
    const platform::Date end = berlin(2025, 3, 10, 17);
    // The block ends at 12:00, so an obstacle at 14:00 leaves two hours. One from 11:30 to 12:30
    // already covers that end and leaves none.
    EXPECT_EQ(MirnArch::repourRoomAfter(*block, {at(14, 0, 1800)}, {}, day, end, std::nullopt, calendar), 7200.0);
    EXPECT_EQ(MirnArch::repourRoomAfter(*block, {at(11, 30, 3600)}, {}, day, end, std::nullopt, calendar), 0.0);
    // The nine-hour block ends at 09:00 and is in nobody's way; the zero comes from the day's
    // total, not from an obstacle.
    EXPECT_EQ(MirnArch::repourRoomAfter(*block, {at(0, 0, 9 * 3600)}, {}, day, end, std::nullopt, calendar), 0.0);
}

TEST_F(TaskRepourTest, BreathingRoomIsCutAroundTheRepouredBlocksOfItsDayOnly)
{
    const platform::Calendar calendar = test::calendarIn(test::kZone);
    const platform::Date day = berlin(2025, 3, 10);
    const auto at = [](const QString& id, platform::Date start, double seconds, bool room = false) {
        auto block = ArchHarness::block(id, start, seconds);
        if (room)
            block->isBreathingRoom = true;
        return block;
    };
    const auto room = at(QStringLiteral("room"), berlin(2025, 3, 10, 11), 3600, true);
    const auto tomorrowRoom = at(QStringLiteral("room2"), berlin(2025, 3, 11, 11), 3600, true);
    const auto work = at(QStringLiteral("w"), berlin(2025, 3, 10, 9), 1800);
    const std::vector<ScheduledBlockRef> blocks{work, room, tomorrowRoom};

    const auto shape = [](const std::vector<ScheduledBlockRef>& result) {
        std::vector<std::pair<QString, Slot>> out;
        for (const ScheduledBlockRef& block : result)
            out.push_back({block->taskID(), {block->scheduledTime(), block->duration()}});
        return out;
    };
    // 11:20 to 11:40 splits the hour of room into 11:00 to 11:20 and 11:40 to 12:00. Both pieces
    // keep the original id.
    const auto repoured = at(QStringLiteral("t"), berlin(2025, 3, 10, 11, 20), 1200);
    EXPECT_EQ(shape(MirnArch::refreshBreathingRoom(blocks, calendar, day, {repoured})),
              (std::vector<std::pair<QString, Slot>>{{QStringLiteral("w"), {berlin(2025, 3, 10, 9), 1800}},
                                                     {QStringLiteral("room"), {berlin(2025, 3, 10, 11), 1200}},
                                                     {QStringLiteral("room"), {berlin(2025, 3, 10, 11, 40), 1200}},
                                                     {QStringLiteral("room2"), {berlin(2025, 3, 11, 11), 3600}}}))
        << "tomorrow's room and the re-poured block itself are not the refresh's to add";

    // 11:03 to 11:58 leaves just those short ends of the hour, so what remains is the work block
    // and tomorrow's room.
    const auto nearlyAll = at(QStringLiteral("t"), berlin(2025, 3, 10, 11, 3), 55 * 60);
    EXPECT_EQ(shape(MirnArch::refreshBreathingRoom(blocks, calendar, day, {nearlyAll})).size(), 2u)
        << "pieces of 3 and 2 minutes are dropped";
    // With nothing re-poured, or no room to cut, the input blocks come back as they were.
    EXPECT_EQ(MirnArch::refreshBreathingRoom(blocks, calendar, day, {}), blocks);
    EXPECT_EQ(MirnArch::refreshBreathingRoom({work}, calendar, day, {repoured}), std::vector<ScheduledBlockRef>{work});
}

TEST_F(TaskRepourTest, TheOutcomeLetterNamesWhereTheMinutesWent)
{
    // Tuesday goes from 1800 s to 3600 and Thursday from nothing to 1800, a gain of 3600. The 1800
    // passed as the last argument is today's second sitting, which makes the letter's hour and a
    // half.
    const std::map<platform::Date, double> before{{berlin(2025, 3, 11), 1800}};
    arch.setGhostBlocks({ArchHarness::block(id, berlin(2025, 3, 11, 9), 3600), ArchHarness::block(id, berlin(2025, 3, 13, 9), 1800)});
    arch.reportRepourOutcome(id, before, letters, 1800);
    ASSERT_EQ(letters.letters().size(), 1u);
    EXPECT_EQ(letters.letters()[0].line,
              QStringLiteral("Essay: 1 and a half hours went to a second sitting today and tomorrow and Thursday. It is on the calendar."));
    EXPECT_EQ(letters.letters()[0].producerKey, QStringLiteral("spread:") + id);
    EXPECT_EQ(letters.letters()[0].kind, LetterKind::reaction);

    // Less than five minutes moved, with five or more minutes still on later days: the letter stays.
    arch.reportRepourOutcome(id, {{berlin(2025, 3, 11), 3600}, {berlin(2025, 3, 13), 1800}}, letters, 59);
    EXPECT_EQ(letters.letters().size(), 1u);
    // Nothing later any more: taken down.
    arch.setGhostBlocks({});
    arch.reportRepourOutcome(id, before, letters, 0);
    EXPECT_TRUE(letters.letters().empty());

    // A day counts from a gain of one full minute: 1859 against 1800 is 59 s and is left out,
    // while 60 s on a day that had none is listed.
    EXPECT_EQ(MirnArch::spreadGainDays({{berlin(2025, 3, 11), 1859}, {berlin(2025, 3, 12), 60}}, {{berlin(2025, 3, 11), 1800}}),
              std::vector<platform::Date>{berlin(2025, 3, 12)});
}
