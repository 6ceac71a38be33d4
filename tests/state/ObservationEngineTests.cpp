/*
 * Checks which sentence, if any, the observation engine publishes for a given moment and a given
 * record of work. Small builders make history entries, blocks, sealed days and hard tasks; a case
 * feeds them into a fresh harness, refreshes a fresh engine once and reads the result. The first
 * test instead keeps one engine through several refreshes, because it is about the seven-day wait
 * and about a sentence that stays. The second runs a table in which firing cases sit beside near
 * misses, so that the thresholds are pinned from both sides.
 */
#include "state/ArchHarness.h"

#include "letters/ObservationEngine.h"

#include <functional>

namespace mirn::test {
namespace {

using platform::Date;

// Results are compared as whole strings, so a change of wording or punctuation in the engine must
// be repeated here.
const char* const kSundaySentence = "The weeks where you finish what you chose tend to start quietly.";
const char* const kHarderSentence = "The harder work has been taking longer than expected. You're not rushing it.";
const char* const kAfternoonSentence = "The afternoons have been running long. Something about that time of day.";
const char* const kStartedSentence = "When you begin something close to when you planned, it tends to get finished.";
const char* const kLongerSentence = "The longer work is moving. Slowly, but it's moving.";
const char* const kEarlySentence = "You've been meeting the hard things early. That's not nothing.";

// Without the optional arguments the entry is neither a must-do nor rated for load, so only its
// date can matter to a rule.
HistoryEntry finished(Date when, bool mustDo = false, std::optional<double> load = std::nullopt)
{
    HistoryEntry entry;
    entry.title = QStringLiteral("Done");
    entry.date = when;
    entry.isMustDo = mustDo;
    entry.cognitiveLoad = load;
    return entry;
}

// The length is given in minutes but the logged time in seconds: 30 minutes become 1800 seconds,
// so 1900 logged means the block ran 100 seconds over.
ScheduledBlockRef observedBlock(Date start, double minutes, bool completed = false, double loggedSeconds = 0.0)
{
    ScheduledBlockRef block = ArchHarness::block(QStringLiteral("t"), start, minutes * 60.0);
    block->isCompleted = completed;
    block->timerProgressLogged = loggedSeconds;
    return block;
}

// A sealed day of `count` work blocks (plus a break that never counts), `done` of them completed.
std::vector<ScheduledBlockRef> sealedDay(Date day, int count, int done)
{
    std::vector<ScheduledBlockRef> blocks;
    // Blocks start on the hour from 9:00 and the first `done` of them are completed: a count of 2
    // with 0 done gives 9:00 and 10:00, both unfinished.
    for (int i = 0; i < count; ++i)
        blocks.push_back(observedBlock(day + (9 + i) * 3600.0, 30, i < done));
    // The break is marked completed on purpose: if it were counted as work, a day of 0 out of 2
    // would turn into 1 out of 3.
    ScheduledBlockRef pause = observedBlock(day + 8 * 3600.0, 15, true);
    pause->isBreak = true;
    blocks.push_back(pause);
    return blocks;
}

// Each task is given 3600 seconds and has one past completion of 5400, so it took one and a half
// times as long. This replaces the whole task list.
void addHardTasks(MirnArch& arch, int count)
{
    std::vector<UnifiedTask> tasks;
    for (int i = 0; i < count; ++i) {
        UnifiedTask task = ArchHarness::task(QStringLiteral("hard-%1").arg(i), 3600.0);
        task.meta()->setCognitiveLoad(0.8);
        task.meta()->setCompletionHistory({5400.0});
        tasks.push_back(task);
    }
    arch.setUnifiedTasks(tasks);
}

// The install date lies long before every case, unless a case says otherwise.
struct ObservationCase {
    const char* name;
    Date now;
    std::function<void(MirnArch&)> setUp;
    const char* expected;  // none: nothing published
};

// Harness and engine are new for each call. An engine keeps its last sentence when no rule fires,
// so a shared one would let one case's result hide that the next case published nothing.
std::optional<QString> observe(const ObservationCase& c)
{
    ArchHarness h(c.now);
    h.defaults.setDate(QString::fromLatin1(MirnArch::kInstallDateKey), berlin(2026, 1, 1, 9));
    c.setUp(*h.arch);
    ObservationEngine engine(calendarIn(kZone));
    engine.refresh(*h.arch);
    return engine.todayObservation();
}

}  // namespace

TEST(ObservationEngine, SaysNothingUntilTheSeventhDayAfterInstall)
{
    ArchHarness h(berlin(2026, 3, 1, 9));
    addHardTasks(*h.arch, 5);
    ObservationEngine engine(calendarIn(kZone));
    int published = 0;
    // The lambda runs directly inside the emitting call, so the count is current as soon as
    // refresh returns. Connecting before the first refresh means that a publication during the
    // waiting days would be counted too.
    QObject::connect(&engine, &ObservationEngine::todayObservationChanged, [&published] { ++published; });

    engine.refresh(*h.arch);
    EXPECT_FALSE(engine.todayObservation()) << "no install date counts as day 0";

    h.defaults.setDate(QString::fromLatin1(MirnArch::kInstallDateKey), berlin(2026, 3, 1, 9));
    // The moments are the install itself, six days later, and one minute short of seven full days;
    // hours count, not just calendar dates.
    for (const Date now : {berlin(2026, 3, 1, 9), berlin(2026, 3, 7, 9), berlin(2026, 3, 8, 8, 59)}) {
        h.clock.setNow(now);
        engine.refresh(*h.arch);
        EXPECT_FALSE(engine.todayObservation()) << "six whole days at most";
    }
    h.clock.setNow(berlin(2026, 3, 8, 9));
    engine.refresh(*h.arch);
    EXPECT_EQ(engine.todayObservation(), QString::fromLatin1(kHarderSentence));
    EXPECT_EQ(published, 1);

    // A refresh in which no rule fires keeps the sentence.
    h.arch->setUnifiedTasks({});
    // Moving to the next day shows that the sentence also outlives the day on which it was
    // published.
    h.clock.advance(86400);
    engine.refresh(*h.arch);
    EXPECT_EQ(engine.todayObservation(), QString::fromLatin1(kHarderSentence));
}

TEST(ObservationEngine, EachRuleFindsItsPattern)
{
    // Tuesday 10 March 2026; Sunday 15 March for the Sunday rule. Mondays before: 23 Feb, 2 and 9 March.
    const Date tuesday = berlin(2026, 3, 10, 18);
    const Date sunday = berlin(2026, 3, 15, 18);
    // The returned lambdas capture by value because they run later, from the table, when the
    // arguments of this call are gone. Five days cover 11 to 15 March, with entries at 9:00, 10:00
    // and 11:00. The hard tasks make a second rule eligible: with five days the Sunday sentence
    // must win over it, with four it is what remains.
    const auto mustDoDays = [](int days) {
        return [days](MirnArch& arch) {
            std::vector<HistoryEntry> history;
            for (int d = 0; d < days; ++d) {
                for (int i = 0; i < 3; ++i)
                    history.push_back(finished(berlin(2026, 3, 15 - d, 9 + i), true));
            }
            arch.setCompletedHistory(history);
            addHardTasks(arch, 5);
        };
    };
    // With both flags set, 16 February is weak, 23 February is strong and the two March Mondays
    // are weak. Three weak Mondays exist, but only two lie among the latest three, so nothing may
    // be said.
    const auto weakMondays = [](std::vector<HistoryEntry> history, bool strongOldest = false, bool extraWeakOldest = false) {
        return [history, strongOldest, extraWeakOldest](MirnArch& arch) {
            arch.sealedSchedules[berlin(2026, 2, 23)] = sealedDay(berlin(2026, 2, 23), 2, strongOldest ? 2 : 0);
            arch.sealedSchedules[berlin(2026, 3, 2)] = sealedDay(berlin(2026, 3, 2), 2, 0);
            arch.sealedSchedules[berlin(2026, 3, 9)] = sealedDay(berlin(2026, 3, 9), 2, 0);
            if (extraWeakOldest)
                arch.sealedSchedules[berlin(2026, 2, 16)] = sealedDay(berlin(2026, 2, 16), 2, 0);
            arch.setCompletedHistory(history);
        };
    };
    // Of six blocks that overrun by 100 seconds, `afternoon` start at 13:00 and the others at
    // 9:00. Five of six (about 83%) publishes, four of six (about 67%) does not.
    const auto overruns = [](int afternoon) {
        return [afternoon](MirnArch& arch) {
            std::vector<ScheduledBlockRef> past;
            for (int i = 0; i < 6; ++i)
                past.push_back(observedBlock(berlin(2026, 3, 9, i < afternoon ? 13 : 9), 30, true, 1900));
            // Logging exactly the planned 1800 seconds is no overrun. Counting this block would
            // shift the shares, four of six becoming five of seven.
            past.push_back(observedBlock(berlin(2026, 3, 9, 14), 30, true, 1800));  // exactly on time
            arch.sealedSchedules[berlin(2026, 3, 9)] = past;
        };
    };
    // Four blocks have 120 seconds logged and four only 30, the latter all unfinished. One
    // completion among the first four is enough for the sentence; with none, both groups stand at
    // zero and nothing is published.
    const auto startedBlocks = [](int startedDone) {
        return [startedDone](MirnArch& arch) {
            std::vector<ScheduledBlockRef> live;
            for (int i = 0; i < 4; ++i)
                live.push_back(observedBlock(berlin(2026, 3, 10, 9 + i), 30, i < startedDone, 120));
            for (int i = 0; i < 4; ++i)
                live.push_back(observedBlock(berlin(2026, 3, 10, 14 + i), 30, false, 30));
            arch.setGhostBlocks(live);
        };
    };
    // The later block has both a label and a title, so the case without a first title shows that
    // the engine does not move on to it.
    const auto portions = [](std::optional<QString> firstTitle) {
        return [firstTitle](MirnArch& arch) {
            ScheduledBlockRef first = observedBlock(berlin(2026, 3, 10, 9), 60);
            first->portionLabel = QStringLiteral("2 of 5 on track");
            first->taskTitle = firstTitle;
            ScheduledBlockRef later = observedBlock(berlin(2026, 3, 10, 11), 60);
            later->portionLabel = QStringLiteral("3 of 5 on track");
            later->taskTitle = QStringLiteral("Thesis");
            arch.setGhostBlocks({first, later});
        };
    };
    const auto hardMornings = [](int days, int hour) {
        return [days, hour](MirnArch& arch) {
            std::vector<HistoryEntry> history;
            for (int d = 0; d < days; ++d)
                history.push_back(finished(berlin(2026, 3, 10 - d, hour), false, 0.8));
            // In the three-day case, 8 to 10 March, this 9:00 entry would supply a fourth morning
            // if its load of 0.5 counted as hard.
            history.push_back(finished(berlin(2026, 3, 5, 9), false, 0.5));  // light work counts for nothing
            arch.setCompletedHistory(history);
        };
    };

    const ObservationCase cases[] = {
        {"Sunday after five days of three must-dos wins over the rest", sunday, mustDoDays(5), kSundaySentence},
        {"four such days are not enough", sunday, mustDoDays(4), kHarderSentence},
        {"weak Mondays without finished work scatter", tuesday, weakMondays({}),
         "Mondays have been restless lately. Things start well and scatter."},
        {"weak Mondays finishing in the afternoon", tuesday,
         weakMondays({finished(berlin(2026, 3, 2, 15)), finished(berlin(2026, 3, 9, 10))}),
         "Your Mondays have been losing their shape in the afternoons."},
        {"weak Mondays finishing in the morning", tuesday,
         weakMondays({finished(berlin(2026, 3, 2, 9)), finished(berlin(2026, 3, 9, 10))}),
         "Mondays have been restless lately. Things start well and scatter."},
        {"only the three most recent Mondays count", tuesday, weakMondays({}, true, true), nullptr},
        {"a day of one work block is no record", tuesday,
         [](MirnArch& arch) {
             // The same three Mondays with nothing done do publish when each has two work blocks,
             // so only the block count makes the difference here.
             for (const Date day : {berlin(2026, 2, 23), berlin(2026, 3, 2), berlin(2026, 3, 9)})
                 arch.sealedSchedules[day] = sealedDay(day, 1, 0);
         },
         nullptr},
        {"five hard tasks running long", tuesday, [](MirnArch& arch) { addHardTasks(arch, 5); }, kHarderSentence},
        {"four hard tasks are too few", tuesday, [](MirnArch& arch) { addHardTasks(arch, 4); }, nullptr},
        {"five of six overruns in the afternoon", tuesday, overruns(5), kAfternoonSentence},
        {"four of six overruns in the afternoon", tuesday, overruns(4), nullptr},
        {"started blocks get finished", tuesday, startedBlocks(1), kStartedSentence},
        {"no started block finished", tuesday, startedBlocks(0), nullptr},
        {"the first portioned block is on track", tuesday, portions(QStringLiteral("Thesis")), kLongerSentence},
        {"the first portioned block has no title", tuesday, portions(std::nullopt), nullptr},
        {"hard things before noon on four days", tuesday, hardMornings(4, 10), kEarlySentence},
        {"hard things at noon", tuesday, hardMornings(4, 12), nullptr},
        {"hard things before noon on three days", tuesday, hardMornings(3, 10), nullptr},
    };
    for (const ObservationCase& c : cases) {
        const std::optional<QString> said = observe(c);
        if (c.expected)
            EXPECT_EQ(said, QString::fromLatin1(c.expected)) << c.name;
        else
            EXPECT_FALSE(said) << c.name << ": " << said.value_or(QString()).toStdString();
    }
}

}  // namespace mirn::test
