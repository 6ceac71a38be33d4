/*
 * Checks how overlapping blocks in a plan are found and refused, and how drawn time beyond a
 * task's work is reported in the log. The static functions overlapPairCount and repairOverlaps are
 * tested on small block lists first. The publication tests then set the live plan, and in some
 * cases the sealed days, call publishScheduleChange, and compare the lists kept by the arch with
 * the captured log lines. The audit tests set tasks and blocks and read the line written by
 * auditOverAllocation, called directly or run later from the event loop.
 */
#include "ArchHarness.h"

#include "model/PersonalSpeedProfile.h"
#include "platform/Logger.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace mirn;
using platform::Date;
using test::ArchHarness;
using test::berlin;

namespace {

using Blocks = std::vector<ScheduledBlockRef>;

// Monday 10 March 2025, 08:00 in Berlin; every day is open 09:00 to 17:00.
class OverlapRepairTest : public ::testing::Test {
protected:
    // The length is given in minutes, and the day falls back to Monday the 10th, which is today
    // for the harness clock. Passing 11 puts the block on Tuesday, a day ahead.
    static ScheduledBlockRef at(const QString& task, int hour, int minute, double minutes, int day = 10)
    {
        return ArchHarness::block(task, berlin(2025, 3, day, hour, minute), minutes * 60.0);
    }

    // Keeps the order of the blocks and repeats a task that has several, so comparisons also check
    // order and count.
    static std::vector<QString> tasksOf(const Blocks& blocks)
    {
        std::vector<QString> ids;
        for (const ScheduledBlockRef& block : blocks)
            ids.push_back(block->taskID());
        return ids;
    }

    std::vector<QString> scheduling(const platform::LogCapture& log) const
    {
        return log.messages(QStringLiteral("Scheduling"));
    }

    // Must be declared before arch: members are initialised in declaration order, and the
    // reference below binds to the object this harness owns.
    ArchHarness h{berlin(2025, 3, 10, 8)};
    MirnArch& arch = *h.arch;
};

enum class Kind { work, habit, intent, recovery, event, completed, breathing, pinned, locked };

// Sets the single flag that belongs to the kind and leaves the others at their defaults, so a
// case's outcome can be traced to that one property. The score matters just where two blocks start
// together.
ScheduledBlockRef shaped(const QString& task, int hour, int minute, double minutes, Kind kind, double score = 0.0)
{
    auto block = ScheduledBlock::make(task, berlin(2025, 3, 10, hour, minute), SchedulingState::suggested, minutes * 60.0, score);
    switch (kind) {
    case Kind::work: break;
    case Kind::habit: block->isHabitBlock = true; break;
    case Kind::intent: block->intentBlockID = QStringLiteral("intent"); break;
    case Kind::recovery: block->isActiveRecovery = true; break;
    case Kind::event: block->isCalendarEvent = true; break;
    case Kind::completed: block->isCompleted = true; break;
    case Kind::breathing: block->isBreathingRoom = true; break;
    case Kind::pinned: block->isPinned = true; break;
    case Kind::locked: block->isLockedToTime = true; break;
    }
    return block;
}

}  // namespace

TEST_F(OverlapRepairTest, OnlyWorkThatCollidesWithTimeAlreadyClaimedIsRefused)
{
    struct Case {
        const char* name;
        Blocks blocks;
        // Counts the overlapping pairs before any repair. It can be higher than the number of
        // refusals, because a pair of protected blocks is counted but left alone.
        qint64 pairs;
        std::vector<QString> refused;
    };
    // One object listed twice, so both entries share an id. Two calls to shaped would give two
    // separate blocks and make one of them a refusal.
    const auto dup = shaped("d", 9, 0, 60, Kind::work);
    // In the case with four pairs, work from 9:00 to 10:00 meets recovery at 9:15, practice at
    // 9:30 and intent at 9:45, and practice until 10:00 also meets intent. Just the work is
    // refused. Blocks that touch, such as one ending and one starting at 10:00, make no pair.
    const std::vector<Case> cases = {
        {"the earlier of two equal blocks stays",
         {shaped("late", 9, 30, 60, Kind::work), shaped("early", 9, 0, 60, Kind::work)}, 1, {"late"}},
        {"a pinned block wins over an earlier one",
         {shaped("early", 9, 0, 60, Kind::work), shaped("pinned", 9, 30, 60, Kind::pinned)}, 1, {"early"}},
        {"a time lock protects too",
         {shaped("early", 9, 0, 60, Kind::work), shaped("locked", 9, 30, 60, Kind::locked)}, 1, {"early"}},
        {"at equal starts the higher score wins",
         {shaped("low", 9, 0, 30, Kind::work, 1.0), shaped("high", 9, 0, 30, Kind::work, 2.0)}, 1, {"low"}},
        {"touching a practice block is no overlap",
         {shaped("w", 9, 0, 60, Kind::work), shaped("practice", 10, 0, 30, Kind::habit)}, 0, {}},
        {"practice, intent and recovery time is never refused",
         {shaped("w", 9, 0, 60, Kind::work), shaped("practice", 9, 30, 30, Kind::habit), shaped("intent", 9, 45, 30, Kind::intent),
          shaped("recovery", 9, 15, 10, Kind::recovery)},
         4, {"w"}},
        {"two practice blocks may overlap each other",
         {shaped("p1", 9, 0, 60, Kind::habit), shaped("p2", 9, 30, 60, Kind::habit)}, 1, {}},
        {"events, breathing room and completed blocks claim nothing",
         {shaped("w", 9, 0, 60, Kind::work), shaped("event", 9, 0, 60, Kind::event), shaped("room", 9, 0, 60, Kind::breathing),
          shaped("done", 9, 0, 60, Kind::completed)},
         0, {}},
        {"the same block twice is a pair, kept once", {dup, dup}, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MirnArch::overlapPairCount(c.blocks), c.pairs);
        const MirnArch::OverlapRepair repair = MirnArch::repairOverlaps(c.blocks, std::nullopt);
        EXPECT_EQ(tasksOf(repair.refused), c.refused);
        // Collects distinct ids, so the block listed twice counts once. Kept and refused together
        // must match that number: no block may vanish or appear in both lists.
        std::set<QUuid> ids;
        for (const ScheduledBlockRef& block : c.blocks)
            ids.insert(block->id());
        EXPECT_EQ(repair.kept.size() + repair.refused.size(), ids.size());
    }

    // The block the focus timer runs on is protected like a pinned one.
    const auto running = shaped("running", 9, 30, 60, Kind::work);
    // "early" starts first and would normally stay, but the running block is protected by the id
    // passed in, so the earlier one gives way.
    const auto repair = MirnArch::repairOverlaps({shaped("early", 9, 0, 60, Kind::work), running}, running->id());
    EXPECT_EQ(tasksOf(repair.refused), std::vector<QString>{"early"});
    // It keeps its time over a lock or a typed time too: the person is at work on it.
    const auto locked = shaped("locked", 10, 0, 60, Kind::locked);
    auto typed = shaped("typed", 10, 15, 30, Kind::work);
    // The running block lasts until 10:30 and meets the lock at 10:00 and the typed time at 10:15.
    // These two overlap each other as well, yet none of the three is refused.
    typed->isAppointment = true;
    const auto overFixed = MirnArch::repairOverlaps({running, locked, typed}, running->id());
    EXPECT_TRUE(overFixed.refused.empty());
}

TEST_F(OverlapRepairTest, APublishedOverlapIsRepairedEverywhereThePlanIsKept)
{
    // The capture has to exist before the publication, since the lines it writes are checked at
    // the end.
    platform::LogCapture log;
    arch.setUnifiedTasks({ArchHarness::task("a", 3600), ArchHarness::task("b", 3600), ArchHarness::task("c", 1800),
                          ArchHarness::task("locked", 1800)});
    const Date tuesday = berlin(2025, 3, 11);
    // Today's seal shares the live blocks; Tuesday's seal holds copies and a lock admits "locked".
    const auto a = at("a", 9, 0, 60);
    // Runs from 9:30 to 10:30 and so collides with "a", which ends at 10:00. As the later of two
    // plain blocks it is the one refused.
    const auto b = at("b", 9, 30, 60);
    const auto bLater = at("b", 14, 0, 30);
    const auto c = at("c", 10, 0, 30, 11);
    // A second block of task "a", on Tuesday from 10:15, inside the half hour "c" has from 10:00.
    // It is the other refusal, so the plan of seven blocks has two pairs.
    const auto cClash = at("a", 10, 15, 30, 11);
    const auto lockedArrival = at("locked", 12, 0, 30, 11);
    // Collides with nothing and stays in the live plan. It is neither in Tuesday's seal nor
    // locked, so it shows that publishing does not add new tasks to a sealed day.
    const auto stranger = at("stranger", 13, 0, 30, 11);
    arch.sealedSchedules[berlin(2025, 3, 10)] = {a, b, bLater};
    arch.sealedSchedules[tuesday] = {c->copy()};
    arch.lockTasks({QStringLiteral("locked")}, tuesday);
    const Blocks plan = {a, b, bLater, c, cClash, lockedArrival, stranger};
    arch.setGhostBlocks(plan);
    // Both species hold the same plan as the live list, so a repair that touched just the live
    // list would leave the refused blocks in the stored results.
    arch.setGeneticResults({{ScheduleSpecies::balanced, plan}, {ScheduleSpecies::flowMax, plan}});
    // An entry from before this publication. It must survive, since the repair adds homeless tasks
    // to the list and does not start it again.
    arch.setLastUnplacedTaskIDs({QStringLiteral("earlier")});

    arch.publishScheduleChange({}, false, {}, plan);

    // The plan without "b" at 9:30 and "a" on Tuesday. The remaining blocks keep their order and
    // are the same objects, as the comparison is on the references.
    const Blocks repaired = {a, bLater, c, lockedArrival, stranger};
    EXPECT_EQ(arch.ghostBlocks(), repaired);
    EXPECT_EQ(arch.geneticResults().at(ScheduleSpecies::flowMax), repaired);
    EXPECT_EQ(arch.sealedSchedules[berlin(2025, 3, 10)], (Blocks{a, bLater})) << "today keeps every repaired block of today";
    const Blocks& tuesdaySeal = arch.sealedSchedules[tuesday];
    EXPECT_EQ(tasksOf(tuesdaySeal), (std::vector<QString>{"c", "locked"})) << "a locked task is admitted, a stranger is not";
    ASSERT_EQ(tuesdaySeal.size(), 2u);
    // The live block and its sealed copy are separate objects with their own ids, so the
    // comparison goes by task and start, not by reference.
    EXPECT_NE(tuesdaySeal[0]->id(), c->id()) << "a seal of copies is rebuilt from copies";
    EXPECT_EQ(tuesdaySeal[0]->scheduledTime(), c->scheduledTime());
    // "b" keeps its afternoon block, "a" its morning block: nobody is homeless.
    EXPECT_EQ(arch.lastUnplacedTaskIDs(), std::vector<QString>{"earlier"});
    const std::vector<QString> lines = scheduling(log);
    EXPECT_NE(std::find(lines.begin(), lines.end(), QStringLiteral("overlap: pairs=2 blocks=7")), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), QStringLiteral("overlap: refused=2 homeless=0")), lines.end());
}

TEST_F(OverlapRepairTest, WorkASealedDayAheadHoldsStandsUnderATimeTypedOverItLater)
{
    // Tuesday was locked in with the report at 10:10; a dentist's appointment was typed at 10:00 since.
    arch.setUnifiedTasks({ArchHarness::task("report", 5400), ArchHarness::task("dentist", 1800)});
    const Date tuesday = berlin(2025, 3, 11);
    const auto report = at("report", 10, 10, 90, 11);
    auto dentist = at("dentist", 10, 0, 30, 11);
    dentist->isAppointment = true;
    // The report runs from 10:10 to 11:40 and the appointment until 10:30, so they share 20
    // minutes. Being sealed for a coming day protects the report, although it is plain work that
    // starts later.
    arch.sealedSchedules[tuesday] = {report};
    const Blocks plan = {dentist, report};
    arch.setGhostBlocks(plan);

    arch.publishScheduleChange({}, false, {}, plan);

    // Both blocks stay in the live plan, and the appointment is not written into the seal, which
    // still holds just the report.
    EXPECT_EQ(arch.ghostBlocks(), plan);
    EXPECT_EQ(arch.sealedSchedules[tuesday], Blocks{report});
}

TEST_F(OverlapRepairTest, WorkThatLosesItsOnlyBlockIsReportedHomeless)
{
    platform::LogCapture log;
    arch.setUnifiedTasks({ArchHarness::task("a", 3600), ArchHarness::task("b", 3600)});
    // "b" starts half an hour into "a" and has no other block to fall back on, so refusing it
    // leaves the task without any time and it joins the unplaced list.
    const Blocks plan = {at("a", 9, 0, 60), at("b", 9, 30, 60)};
    arch.setGhostBlocks(plan);
    // Handed the published list itself, as the callers that stored it first do.
    arch.publishScheduleChange({}, false, {}, arch.ghostBlocks());
    EXPECT_EQ(tasksOf(arch.ghostBlocks()), std::vector<QString>{"a"});
    EXPECT_EQ(arch.lastUnplacedTaskIDs(), std::vector<QString>{"b"});
    const std::vector<QString> lines = scheduling(log);
    EXPECT_NE(std::find(lines.begin(), lines.end(), QStringLiteral("overlap: refused=1 homeless=1")), lines.end());

    // Overlapping practice blocks alone leave the plan as it is and log only the count.
    platform::LogCapture quiet;
    auto p1 = at("p1", 15, 0, 60);
    auto p2 = at("p2", 15, 30, 60);
    // Practice blocks are not refused, so the half hour shared from 15:30 to 16:00 is counted as
    // one pair and changes nothing.
    p1->isHabitBlock = p2->isHabitBlock = true;
    const Blocks practices = {p1, p2};
    arch.setGhostBlocks(practices);
    arch.publishScheduleChange({}, false, {}, practices);
    EXPECT_EQ(arch.ghostBlocks(), practices);
    EXPECT_EQ(scheduling(quiet), std::vector<QString>{"overlap: pairs=1 blocks=2"});
}

TEST_F(OverlapRepairTest, TheAuditNamesTasksDrawnBeyondTheirWork)
{
    struct Case {
        const char* name;
        std::vector<std::pair<QString, double>> work;     // task, declared seconds
        std::vector<std::pair<QString, double>> planned;  // task, planned minutes today
        // The whole expected log line, or no value where the audit must stay silent.
        std::optional<QString> line;
    };
    // With 61.5 minutes drawn for 60, each task is 90 seconds over, shown as 2 min, while the
    // total comes from the 180 seconds and reads 3 min, not 4. In the case of four tasks the
    // excesses are 4, 10, 2 and 20 minutes: 36 in all, with "c" left out of the worst three.
    const std::vector<Case> cases = {
        {"60 s over is allowed", {{"a", 3600}}, {{"a", 61}}, std::nullopt},
        {"half a minute rounds away from zero",
         {{"a", 3600}, {"b", 3600}},
         {{"a", 61.5}, {"b", 61.5}},
         QStringLiteral("over-allocation: 3 min drawn beyond what the work has, across 2 tasks; worst a=2min,b=2min "
                        "titles=<private>")},
        {"the worst three of four",
         {{"a", 600}, {"b", 600}, {"c", 600}, {"d", 600}},
         {{"a", 14}, {"b", 20}, {"c", 12}, {"d", 30}},
         QStringLiteral("over-allocation: 36 min drawn beyond what the work has, across 4 tasks; worst d=20min,b=10min,a=4min "
                        "titles=<private>")},
        {"no work, no audit", {{"a", 0}}, {{"a", 120}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<UnifiedTask> tasks;
        for (const auto& entry : c.work)
            tasks.push_back(ArchHarness::task(entry.first, entry.second));
        arch.setUnifiedTasks(tasks);
        Blocks plan;
        // Blocks are laid end to end from 9:00, so the planned times do not overlap and the
        // audit's result rests on the amounts alone.
        Date start = berlin(2025, 3, 10, 9);
        for (const auto& entry : c.planned) {
            plan.push_back(ArchHarness::block(entry.first, start, entry.second * 60.0));
            start = start + entry.second * 60.0;
        }
        // A break and a practice block of an hour each carry the task id "a". If either counted as
        // work on "a", the first case would no longer be silent and the minutes in the others
        // would be too high.
        auto pause = ArchHarness::block("a", start, 3600);
        pause->isBreak = true;
        auto practice = ArchHarness::block("a", start + 3600, 3600);
        practice->isHabitBlock = true;
        plan.push_back(pause);
        plan.push_back(practice);
        arch.setGhostBlocks(plan);
        platform::LogCapture log;
        arch.auditOverAllocation();
        std::vector<QString> lines;
        // Other messages may share the category, so just lines with the audit's prefix are
        // compared.
        for (const QString& line : scheduling(log)) {
            if (line.startsWith(QStringLiteral("over-allocation:")))
                lines.push_back(line);
        }
        EXPECT_EQ(lines, c.line ? std::vector<QString>{*c.line} : std::vector<QString>{});
    }
}

TEST_F(OverlapRepairTest, OverALongTaskListTheAuditFollowsThePublicationOnceForABurst)
{
    // One task planned beyond its work among hundreds that are not planned at all.
    std::vector<UnifiedTask> tasks{ArchHarness::task("a", 600)};
    // The idle tasks have work but no blocks. They make the list long without adding anything to
    // the expected line.
    for (int i = 0; tasks.size() < 400; ++i)
        tasks.push_back(ArchHarness::task(QStringLiteral("idle-%1").arg(i), 1800));
    arch.setUnifiedTasks(tasks);
    const Blocks plan = {at("a", 9, 0, 30)};
    arch.setGhostBlocks(plan);
    platform::LogCapture log;
    // Reads the log anew on each call, so the same helper serves before and after the event loop
    // has run.
    const auto audits = [&] {
        std::vector<QString> lines;
        for (const QString& line : scheduling(log)) {
            if (line.startsWith(QStringLiteral("over-allocation:")))
                lines.push_back(line);
        }
        return lines;
    };
    arch.publishScheduleChange({}, false, {}, plan);
    arch.publishScheduleChange({}, false, {}, plan);
    EXPECT_TRUE(audits().empty()) << "the publication's own turn does not audit";
    // Runs the audit that the publications left for the event loop. Two publications must give a
    // single line: 30 minutes drawn for 10 minutes of work, so 20 over.
    QCoreApplication::processEvents();
    EXPECT_EQ(audits(), std::vector<QString>{QStringLiteral(
                            "over-allocation: 20 min drawn beyond what the work has, across 1 tasks; worst a=20min titles=<private>")});
}

TEST_F(OverlapRepairTest, TheLearnedPaceExcusesEstimatesButNeverADeclaredTotal)
{
    // The store is opened first, and the ratios set below are saved through this context before
    // any audit reads the learned pace.
    platform::ModelContext& context = h.openStore();
    const std::shared_ptr<PersonalSpeedProfile> profile = arch.ensurePersonalSpeedProfile();
    ASSERT_TRUE(profile);
    // The person takes twice as long in every load band.
    profile->setHighLoadRatio(2.0);
    profile->setMedLoadRatio(2.0);
    profile->setLowLoadRatio(2.0);
    profile->setHighLoadSamples(20);
    profile->setMedLoadSamples(20);
    profile->setLowLoadSamples(20);
    context.save();

    // At twice the estimate, 1800 seconds of work may take 3600, which is exactly the 60 minutes
    // drawn for "slow", so this task does not appear in the line.
    auto estimated = ArchHarness::task("slow", 1800);
    estimated.meta()->setCognitiveLoad(0.5);
    auto declared = ArchHarness::task("total", 1800);
    // Marks the 1800 seconds as a declared total. The estimate and the load equal those of "slow",
    // so this is the one difference that can explain why the learned pace is not applied: 60
    // minutes drawn less 30 declared leaves 30 over.
    declared.meta()->setPortionTotalDuration(1800.0);
    declared.meta()->setCognitiveLoad(0.5);
    arch.setUnifiedTasks({estimated, declared});
    arch.setGhostBlocks({at("slow", 9, 0, 60), at("total", 10, 0, 60)});

    platform::LogCapture log;
    arch.auditOverAllocation();
    std::vector<QString> lines;
    for (const QString& line : scheduling(log)) {
        if (line.startsWith(QStringLiteral("over-allocation:")))
            lines.push_back(line);
    }
    EXPECT_EQ(lines, std::vector<QString>{QStringLiteral(
                         "over-allocation: 30 min drawn beyond what the work has, across 1 tasks; worst total=30min titles=<private>")});
}
