// The day's practice portions, evening practices kept as intent blocks, practice archiving, weekly
// goals and today's lines, through a real state object, object store and practices store.
#include "ArchHarness.h"

#include "model/IntentBlock.h"
#include "model/UserList.h"
#include "model/WeeklyGoal.h"
#include "platform/FileManager.h"
#include "platform/Logger.h"
#include "practices/HabitStore.h"
#include "scheduling/WindowComposer.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QUuid>
#include <algorithm>

using namespace mirn;
using test::ArchHarness;
using test::berlin;

namespace {

// Points the application support directory at a folder chosen by the test, so the practices store
// built on it works in the fixture's temporary directory and not in the user's own data.
class CultivationFolderFiles : public platform::LocalFileManager {
public:
    explicit CultivationFolderFiles(QString support) : support_(std::move(support)) {}
    std::optional<QString> applicationSupportDirectory() const override { return support_; }

private:
    QString support_;
};

// QUuid prints lowercase hex, while the portions, intent links and "habit-" task ids compared
// below carry the id in uppercase. QString equality is case-sensitive, so a plain toString would
// match none of them.
QString upperText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// Monday 10 March 2025, 08:00 in Berlin; weeks start on Sunday.
class CultivationTest : public ::testing::Test {
protected:
    // By the time this body runs every member is built, including the store declared last, so its
    // address can be handed over. The clock is fixed here, and the dates in the tests are chosen
    // around this Monday.
    CultivationTest() : h(berlin(2025, 3, 10, 8, 0))
    {
        context = &h.openStore();
        // The services are taken out of the harness's object, changed, and moved into a new one
        // that replaces it. The replacement is given only those services, so the context and the
        // practices store have to be attached afterwards; a test that skipped this would get no
        // portions, as the case with a null context shows.
        MirnArch::Services services = h.arch->services();
        services.compositionRunner = nullptr;
        h.arch = std::make_unique<MirnArch>(std::move(services));
        h.arch->setModelContext(context);
        h.arch->setHabitStore(&store);
    }

    // Saves a practice straight into the store and returns a copy with its generated id, which the
    // tests need in order to recognise its blocks and portions. Changing the returned copy does
    // not by itself change the stored one.
    Habit practice(const QString& name, HabitGoal goal, PursuitCadence cadence, bool paced = true)
    {
        Habit habit;
        habit.id = QUuid::createUuid();
        habit.name = name;
        habit.goal = goal;
        habit.cadence = cadence;
        habit.isPaced = paced;
        // Thirty days before the test clock is 8 February, so the practice already existed well
        // before the weeks being planned.
        habit.createdAt = h.clock.now() - 86400.0 * 30;
        store.save(habit);
        return habit;
    }

    // Stores an intent block and saves at once, so that the state object's queries can find it.
    // The day is kept as given, time of day included, and the creation time is a parameter because
    // several results depend on which block is older. A null practice id makes a plain intent. The
    // returned pointer can be edited further, but such edits need another save.
    std::shared_ptr<IntentBlock> intent(platform::Date day, std::optional<QString> practiceID, platform::Date createdAt,
                                        const QString& title = QStringLiteral("Reading"), qint64 minutes = 30)
    {
        auto block = std::make_shared<IntentBlock>();
        block->setTitle(title);
        block->setDay(day);
        block->setPracticeID(std::move(practiceID));
        block->setCreatedAt(createdAt);
        block->setDurationMinutes(minutes);
        context->insert(block);
        context->save();
        return block;
    }

    std::vector<std::shared_ptr<IntentBlock>> allIntents() { return context->fetch<IntentBlock>(); }

    ArchHarness h;
    platform::ModelContext* context = nullptr;
    // Declaration order matters from here on: the file manager copies the path of this folder, and
    // the store is built from the file manager and the harness's clock, so each must come after
    // what it uses.
    QTemporaryDir folder;
    CultivationFolderFiles files{folder.path()};
    HabitStore store{files, h.clock, true};
};

// Two practices with the same goal and cadence differ only in being paced, so the missing Piano
// blocks can be put down to that flag. Six days from Monday 10 March end on Saturday 15 March,
// which keeps the whole window inside one Sunday-based week and makes the weekly goal of three the
// exact count to expect.
TEST_F(CultivationTest, PacedPracticeWithAWeeklyGoalBecomesPracticeBlocksOfTheComposedWindow)
{
    const Habit reading = practice(QStringLiteral("Reading"), HabitGoal::frequency(3, HabitPeriod::weekly), PursuitCadence::fewTimesAWeek);
    const Habit unpaced = practice(QStringLiteral("Piano"), HabitGoal::frequency(3, HabitPeriod::weekly), PursuitCadence::fewTimesAWeek, false);
    MirnArch& arch = *h.arch;
    const platform::Date start = berlin(2025, 3, 10);
    const SchedulingPreferencesSnapshot preferences = arch.schedulingPreferences();
    // The capacities must describe the same start, number of days and preferences as the
    // composition below, or the window would be filled from figures for other days.
    const WeeklyPacingEngine::DayCapacities capacities = arch.weeklyEngine().dayCapacities(start, 6, preferences);
    const MirnArch::WindowComposition composition =
        arch.composeWindow(arch.openWorkTasks(), start, 6, {}, preferences, std::nullopt, 36000.0, capacities, {}, {});

    const platform::Calendar calendar = arch.calendar();
    // Holds day starts and not blocks, so two blocks on one day count as a single practice day.
    // The set also keeps them in date order, which the gap check below relies on.
    std::set<platform::Date> readingDays;
    for (const ScheduledBlockRef& block : composition.blocks) {
        EXPECT_NE(block->taskID(), QStringLiteral("habit-") + upperText(unpaced.id));
        if (block->taskID() == QStringLiteral("habit-") + upperText(reading.id)) {
            EXPECT_TRUE(block->isHabitBlock);
            EXPECT_EQ(block->habitId, reading.id);
            readingDays.insert(calendar.startOfDay(block->scheduledTime()));
        }
    }
    // Three sessions this week, on days at least two apart.
    ASSERT_EQ(readingDays.size(), 3u);
    std::vector<platform::Date> days(readingDays.begin(), readingDays.end());
    // Comparing neighbours is enough because the days are sorted. Monday, Wednesday and Friday
    // pass with gaps of two; Monday, Tuesday and Friday would fail on the first pair.
    for (std::size_t i = 1; i < days.size(); ++i)
        EXPECT_GE(calendar.daysBetween(days[i - 1], days[i]), 2);
}

// Checks a longer window in two ways: a project too large for it must be spread and carried on,
// and the practice time it places must agree with what the day portions ask for.
TEST_F(CultivationTest, AFortnightPlacesACarriedProjectAndPracticeTimeFromTheDayPlansRoad)
{
    const Habit reading = practice(QStringLiteral("Reading"), HabitGoal::frequency(3, HabitPeriod::weekly), PursuitCadence::fewTimesAWeek);
    MirnArch& arch = *h.arch;
    // Thirty hours due in four weeks: the allocator carries part of it past the fortnight.
    arch.setUnifiedTasks({ArchHarness::task(QStringLiteral("thesis"), 30 * 3600.0, berlin(2025, 4, 4, 17, 0))});
    const platform::Date start = berlin(2025, 3, 10);
    const SchedulingPreferencesSnapshot preferences = arch.schedulingPreferences();
    const WeeklyPacingEngine::DayCapacities capacities = arch.weeklyEngine().dayCapacities(start, 14, preferences);
    const MirnArch::WindowComposition composition =
        arch.composeWindow(arch.openWorkTasks(), start, 14, {}, preferences, std::nullopt, 36000.0, capacities, {}, {});

    const platform::Calendar calendar = arch.calendar();
    const QString readingID = QStringLiteral("habit-") + upperText(reading.id);
    // Minutes are added up per day, so a session split into several blocks still compares
    // correctly with the portion for that day.
    std::map<platform::Date, int> readingMinutes;
    // Keyed by the Sunday that starts the calendar week. The fourteen days from 10 to 23 March
    // touch three such weeks, starting on 9, 16 and 23 March, the last with a single day.
    std::map<platform::Date, int> sessionsByWeek;
    std::set<platform::Date> thesisWeeks;
    for (const ScheduledBlockRef& block : composition.blocks) {
        const platform::Date day = calendar.startOfDay(block->scheduledTime());
        if (block->taskID() == readingID) {
            readingMinutes[day] += static_cast<int>(block->duration() / 60.0);
            ++sessionsByWeek[calendar.startOfWeek(day)];
        } else if (block->taskID() == QStringLiteral("thesis")) {
            thesisWeeks.insert(calendar.startOfWeek(day));
        }
    }
    EXPECT_GE(thesisWeeks.size(), 2u) << "the project is worked in both weeks";
    // The remainder may be recorded in either of the two maps. Each count is 0 or 1, so a sum
    // above zero means that at least one of them knows about the thesis.
    EXPECT_GT(composition.engineLaterWeekPlannedSeconds.count(QStringLiteral("thesis")) +
                  composition.engineAllocatorCarrySeconds.count(QStringLiteral("thesis")),
              0u)
        << "and the rest of it is carried past the window";

    // The first day of each calendar week in the window shows what the day plan would ask for it, and
    // no week gets more sessions than the goal.
    for (const platform::Date weekFirst : {berlin(2025, 3, 10), berlin(2025, 3, 16)}) {
        // Stays at zero when the day has no portion for Reading, so a day without practice is
        // compared as well: the window must then place nothing on it.
        int asked = 0;
        for (const auto& portion : arch.cultivationPortions(weekFirst)) {
            if (portion.practiceID == upperText(reading.id))
                asked += portion.minutes;
        }
        EXPECT_EQ(readingMinutes[weekFirst], asked) << weekFirst.toQDateTime().toString(Qt::ISODate).toStdString();
    }
    EXPECT_FALSE(readingMinutes.empty());
    for (const auto& [week, sessions] : sessionsByWeek)
        EXPECT_LE(sessions, 3);
}

// A single planned day must draw on the same portions that can be asked for directly. Saturday is
// the last day of the week, so a weekly practice not yet done is due then.
TEST_F(CultivationTest, PlanningOneDayWithoutGivenPortionsPlacesTheDaysCultivationPortions)
{
    const Habit reading = practice(QStringLiteral("Reading"), HabitGoal::frequency(1, HabitPeriod::weekly), PursuitCadence::weekly);
    const Habit walking = practice(QStringLiteral("Walking"), HabitGoal::frequency(1, HabitPeriod::weekly), PursuitCadence::weekly);
    const platform::Date saturday = berlin(2025, 3, 15);
    // Walking is kept as an intent that day: the day plan places only Reading, from the same road.
    intent(saturday, upperText(walking.id), h.clock.now(), QStringLiteral("Walking"));
    // Read before planning and used as the expected value: one portion is left, since the intent
    // block already covers Walking.
    const auto portions = h.arch->cultivationPortions(saturday);
    ASSERT_EQ(portions.size(), 1u);

    const std::vector<ScheduledBlockRef> day = h.arch->planDay(saturday, {}, std::nullopt, std::nullopt, {});
    std::vector<ScheduledBlockRef> readingBlocks;
    std::copy_if(day.begin(), day.end(), std::back_inserter(readingBlocks),
                 [&](const ScheduledBlockRef& b) { return b->isHabitBlock && b->habitId == reading.id; });
    ASSERT_EQ(readingBlocks.size(), 1u);
    // Block durations are in seconds and portions in minutes, hence the factor of 60.
    EXPECT_EQ(readingBlocks[0]->duration(), portions[0].minutes * 60.0);
    EXPECT_TRUE(std::none_of(day.begin(), day.end(), [&](const ScheduledBlockRef& b) { return b->habitId == walking.id; }));
}

// Asks for the same Saturday twice, before and after intents are added, so the difference comes
// from the intents alone. The query is made for noon while the intents sit at midnight, which
// shows that matching goes by calendar day and not by exact time.
TEST_F(CultivationTest, DayPortionsLeaveOutPracticesKeptAsIntentBlocks)
{
    const Habit reading = practice(QStringLiteral("Reading"), HabitGoal::frequency(1, HabitPeriod::weekly), PursuitCadence::weekly);
    const Habit walking = practice(QStringLiteral("Walking"), HabitGoal::frequency(1, HabitPeriod::weekly), PursuitCadence::weekly);
    // Saturday, the last day of the week: only that day is paced.
    const platform::Date saturday = berlin(2025, 3, 15, 12, 0);

    std::vector<QString> before;
    for (const auto& portion : h.arch->cultivationPortions(saturday))
        before.push_back(portion.practiceID);
    // Both lists are sorted because the order of portions is not part of what is checked here.
    std::sort(before.begin(), before.end());
    std::vector<QString> both{upperText(reading.id), upperText(walking.id)};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(before, both);

    intent(berlin(2025, 3, 15), upperText(walking.id), h.clock.now());
    // An intent without a practice must not take a portion away, nor be counted as kept: the log
    // line below says kept=1 although the day holds two intents.
    intent(berlin(2025, 3, 15), std::nullopt, h.clock.now(), QStringLiteral("Study"));
    // Capturing starts only now, so the message checked below belongs to the second query and not
    // to the first, which had two portions.
    platform::LogCapture logs;
    const auto after = h.arch->cultivationPortions(saturday);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].practiceID, upperText(reading.id));
    EXPECT_EQ(after[0].minutes, 35);
    EXPECT_TRUE(logs.contains(QStringLiteral("cultivation: day=Mar 15 habits=2 portions=1 kept=1")));
}

// A paced practice with a weekly goal is saved first, so the empty result comes from the detached
// context and not from having nothing to practise. The call must return normally and leave a log
// message giving the reason.
TEST_F(CultivationTest, WithoutASpeedProfileThereAreNoPortions)
{
    practice(QStringLiteral("Reading"), HabitGoal::frequency(3, HabitPeriod::weekly), PursuitCadence::fewTimesAWeek);
    h.arch->setModelContext(nullptr);
    platform::LogCapture logs;
    EXPECT_TRUE(h.arch->cultivationPortions(h.clock.now()).empty());
    EXPECT_TRUE(logs.contains(QStringLiteral("cultivation: speed profile unavailable; 0 portions for day")));
}

// Reconciles a day's stored practice blocks with the evening's choices: a chosen practice keeps
// its oldest block or gets a new one, while extra and unchosen practice blocks are deleted. Plain
// intents and other days are left alone.
TEST_F(CultivationTest, EveningPracticesKeepOneIntentBlockPerChosenPractice)
{
    const platform::Date tomorrow = berlin(2025, 3, 11);
    const platform::Date now = h.clock.now();
    const auto older = intent(tomorrow, QStringLiteral("A"), now - 100, QStringLiteral("Reading"), 45);
    // A second block for A, one hour into the same day and created later. It has to be recognised
    // as a duplicate despite the different time, and removed in favour of the older one.
    intent(tomorrow + 3600, QStringLiteral("A"), now - 50);
    intent(tomorrow, QStringLiteral("B"), now - 10);
    const auto plain = intent(tomorrow, std::nullopt, now - 10, QStringLiteral("Essay"));
    const auto otherDay = intent(berlin(2025, 3, 12), QStringLiteral("B"), now - 10);

    // A is chosen with 20 minutes although its block has 45, and C is listed twice with 30 and 25
    // minutes. The day is given as 19:00 to show that the time of day plays no part.
    const auto kept = h.arch->keepEveningPractices({{QStringLiteral("Reading"), 20, QStringLiteral("A"), 0.3},
                                                    {QStringLiteral("Walking"), 30, QStringLiteral("C"), 0.2},
                                                    {QStringLiteral("Walking"), 25, QStringLiteral("C"), 0.2}},
                                                   berlin(2025, 3, 11, 19, 0));
    ASSERT_EQ(kept.size(), 2u);
    // The older block of A stays as it was; B was not chosen; C is made once.
    EXPECT_EQ(kept.at(QStringLiteral("A"))->id(), older->id());
    // The existing block wins over the choice: 45 minutes stay, and the 20 asked for are not
    // written into it.
    EXPECT_EQ(kept.at(QStringLiteral("A"))->durationMinutes(), 45);
    const auto& made = kept.at(QStringLiteral("C"));
    EXPECT_EQ(made->title(), QStringLiteral("Walking"));
    // The first of the two entries for C decides the length, so the later 25 minutes are ignored.
    EXPECT_EQ(made->durationMinutes(), 30);
    // The new block is dated to the start of the day, not to the 19:00 passed in.
    EXPECT_EQ(made->day(), tomorrow);
    EXPECT_TRUE(made->isKept());
    EXPECT_DOUBLE_EQ(made->cognitiveLoad(), 0.2);

    std::vector<QString> ids;
    for (const auto& block : allIntents())
        ids.push_back(block->id());
    // Four blocks remain: the older A, the plain essay, B on 12 March and the new C. The newer A
    // and the B of 11 March are gone from the store itself, not just from the returned map.
    std::vector<QString> expected{older->id(), plain->id(), otherDay->id(), made->id()};
    std::sort(ids.begin(), ids.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ids, expected);

    // No choices: every practice block of the day goes, plain intents stay.
    EXPECT_TRUE(h.arch->keepEveningPractices({}, tomorrow).empty());
    EXPECT_EQ(h.arch->intentBlocks(tomorrow).size(), 1u);
    EXPECT_EQ(h.arch->intentBlocks(tomorrow).front()->id(), plain->id());
}

// The order follows the creation time and not the time within the day: the 23:59 block was created
// ten seconds before the 08:00 one, so it comes first.
TEST_F(CultivationTest, IntentBlocksOfADayComeOldestFirstWithinTheDay)
{
    const platform::Date now = h.clock.now();
    const auto late = intent(berlin(2025, 3, 11, 23, 59), std::nullopt, now - 10);
    const auto early = intent(berlin(2025, 3, 11, 8, 0), std::nullopt, now);
    // This block and the next sit just outside the day, at midnight after it and at one minute to
    // midnight before it. Both were created earliest, so they would lead the result if the day's
    // limits were off.
    intent(berlin(2025, 3, 12), std::nullopt, now - 20);
    intent(berlin(2025, 3, 10, 23, 59), std::nullopt, now - 20);
    const auto day = h.arch->intentBlocks(berlin(2025, 3, 11, 15, 0));
    ASSERT_EQ(day.size(), 2u);
    EXPECT_EQ(day[0]->id(), late->id());
    EXPECT_EQ(day[1]->id(), early->id());
    // An intent without a practice and an id that matches nothing give the same empty answer, so a
    // caller cannot tell the two apart from it.
    EXPECT_FALSE(h.arch->practiceID(late->id()).has_value());
    EXPECT_FALSE(h.arch->practiceID(QStringLiteral("missing")).has_value());
}

// Archiving must not throw away something the user wrote. Intents that say nothing beyond the
// practice are deleted, those with a title or a specific subject survive as plain intents, and the
// planned blocks follow suit.
TEST_F(CultivationTest, ArchivingAPracticeUnlinksOrDeletesItsIntentBlocks)
{
    const Habit reading = practice(QStringLiteral("Reading"), HabitGoal::frequency(3, HabitPeriod::weekly), PursuitCadence::weekly);
    const QString id = upperText(reading.id);
    const platform::Date day = berlin(2025, 3, 11);
    // A title made only of spaces counts as empty, so this intent goes with its practice.
    const auto blank = intent(day, id, h.clock.now(), QStringLiteral("   "));
    const auto titled = intent(day, id, h.clock.now(), QStringLiteral("Dune, chapter 3"));
    auto subject = intent(day, id, h.clock.now(), QString());
    // Has no title, but the subject alone is enough to keep it. It is set after the helper has
    // already saved, hence the extra save.
    subject->setSpecificSubject(QStringLiteral("Poems"));
    context->save();
    EXPECT_EQ(h.arch->practiceID(titled->id()).value_or(QString()), id);
    const platform::Date at = berlin(2025, 3, 11, 10, 0);
    // Four planned blocks in a row, half an hour each: one made from the practice itself, one for
    // the intent that will be deleted, one for an intent that survives, and one unrelated. Only
    // the first two may disappear.
    h.arch->setGhostBlocks({ArchHarness::block(QStringLiteral("habit-") + id, at, 1800), ArchHarness::block(blank->id(), at + 1800, 1800),
                            ArchHarness::block(titled->id(), at + 3600, 1800), ArchHarness::block(QStringLiteral("keep"), at + 5400, 1800)});

    h.arch->archivePractice(reading);

    std::vector<QString> planned;
    for (const ScheduledBlockRef& block : h.arch->ghostBlocks())
        planned.push_back(block->taskID());
    EXPECT_EQ(planned, (std::vector<QString>{titled->id(), QStringLiteral("keep")}));

    EXPECT_TRUE(store.habits().empty());
    ASSERT_EQ(store.archivedHabits().size(), 1u);
    EXPECT_TRUE(store.archivedHabits().front().isArchived);
    const auto left = allIntents();
    ASSERT_EQ(left.size(), 2u);
    for (const auto& block : left) {
        EXPECT_NE(block->id(), blank->id());
        // The surviving intents lose their link, so nothing in the store still points to the
        // archived practice.
        EXPECT_FALSE(block->practiceID().has_value());
    }
}

// Untouched stands at 0 of 2 and Quarter at 1 of 4, so the order goes by share reached: by
// sessions still missing, Quarter would lead with three against two. Met drops out, and Monthly is
// not listed although it has no sessions, because its goal is not weekly.
TEST_F(CultivationTest, PracticesBehindTheirWeeklyGoalFurthestBehindFirst)
{
    Habit quarter = practice(QStringLiteral("Quarter"), HabitGoal::frequency(4, HabitPeriod::weekly), PursuitCadence::weekly);
    practice(QStringLiteral("Untouched"), HabitGoal::frequency(2, HabitPeriod::weekly), PursuitCadence::weekly);
    Habit met = practice(QStringLiteral("Met"), HabitGoal::duration(3600, HabitPeriod::weekly), PursuitCadence::weekly);
    practice(QStringLiteral("Monthly"), HabitGoal::frequency(5, HabitPeriod::monthly), PursuitCadence::weekly);
    const platform::Date now = h.clock.now();
    auto log = [&](const Habit& habit, platform::Date at, double seconds) {
        store.logSession(HabitSession{QUuid::createUuid(), habit.id, at, seconds, std::nullopt}, false);
    };
    log(quarter, now - 3600, 600);
    // Three days back is Friday 7 March, before the week that began on Sunday 9 March, so it adds
    // nothing to this week's count.
    log(quarter, now - 86400 * 3, 600);  // last week
    // A duration goal adds up the seconds of its sessions: 1200 + 2400 reaches the target of 3600
    // exactly, and reaching it is enough to count as met.
    log(met, now - 3600, 1200);
    log(met, now - 1800, 2400);

    std::vector<QString> names;
    for (const Habit& habit : h.arch->practicesBehindGoal())
        names.push_back(habit.name);
    EXPECT_EQ(names, (std::vector<QString>{QStringLiteral("Untouched"), QStringLiteral("Quarter")}));
}

// Follows the suggestion line from no goals, through an unfinished hours goal, to the next goal
// once the first is reached.
TEST_F(CultivationTest, RhythmLineSpeaksOfTheFirstGoalShortOfItsTarget)
{
    context->insert(std::make_shared<UserList>(QStringLiteral("L1"), QStringLiteral("Deep Work"), QStringLiteral("#336699")));
    context->save();
    EXPECT_FALSE(h.arch->weeklyRhythmLine().has_value());
    h.arch->addWeeklyGoal(QStringLiteral("b"), QStringLiteral("hours"), 3.0, QStringLiteral("L1"), std::nullopt);
    // With a blank title, the goal takes its name from the category: "quick_admin" becomes "Quick
    // Admin".
    h.arch->addWeeklyGoal(QStringLiteral("  "), QStringLiteral("count"), 1.0, std::nullopt, QStringLiteral("quick_admin"));
    // Work completed before a goal was made does not count toward it.
    HistoryEntry before;
    before.date = h.clock.now() - 600;
    before.listId = QStringLiteral("L1");
    before.durationSeconds = 3600;
    // The clock moves on between the two entries so that one lies before the goals were made and
    // the other after. Without this step the later entry could not be told apart as work done
    // since then.
    h.clock.advance(3600);
    HistoryEntry after = before;
    after.date = h.clock.now();
    after.durationSeconds = 5400;
    HistoryEntry otherList = after;
    // Same time and length as the counted entry but on another list. If it counted, the goal would
    // stand at 3 of 3 hours and the line would skip it.
    otherList.listId = QStringLiteral("L2");
    h.arch->setCompletedHistory({otherList, after, before});

    const auto goals = h.arch->activeWeeklyGoals();
    ASSERT_EQ(goals.size(), 2u);
    EXPECT_EQ(goals[0]->title(), QStringLiteral("b"));
    EXPECT_EQ(goals[1]->title(), QStringLiteral("Quick Admin"));
    // 1.5 of 3 hours logged on the list; the count goal's category matches nothing yet.
    EXPECT_EQ(h.arch->weeklyRhythmLine().value_or(QString()), QStringLiteral("1h 30m of Deep Work would complete your weekly rhythm."));
    EXPECT_DOUBLE_EQ(goals[0]->currentValue(), 1.5);
    // Lowering the target to the 1.5 hours already logged completes the first goal, so the line
    // must move on to the second. The change is made on the stored object, so it is seen without
    // adding the goal again.
    goals[0]->setTargetValue(1.5);
    EXPECT_EQ(h.arch->weeklyRhythmLine().value_or(QString()), QStringLiteral("One light Quick Admin session would complete your week."));
    // An unknown list id falls back to a general word, so the sentence can still be formed when a
    // list cannot be found.
    EXPECT_EQ(h.arch->listName(QStringLiteral("nope")), QStringLiteral("Practice"));
}

// Ending a goal only switches it off: it leaves the active goals and the rhythm line, while its
// record stays in the store.
TEST_F(CultivationTest, AnEndedGoalIsNoLongerMeasuredOrSpokenOfButStaysStored)
{
    h.arch->addWeeklyGoal(QStringLiteral("Focus"), QStringLiteral("hours"), 5.0, std::nullopt, std::nullopt);
    h.arch->addWeeklyGoal(QStringLiteral("Admin"), QStringLiteral("count"), 2.0, std::nullopt, QStringLiteral("quick_admin"));
    ASSERT_EQ(h.arch->activeWeeklyGoals().size(), 2u);
    // Relies on Admin coming first although it was added second, so the active goals are not
    // listed in the order they were added.
    const QString admin = h.arch->activeWeeklyGoals().front()->id();

    h.arch->endWeeklyGoal(admin);
    const auto goals = h.arch->activeWeeklyGoals();
    ASSERT_EQ(goals.size(), 1u);
    EXPECT_EQ(goals[0]->title(), QStringLiteral("Focus"));
    EXPECT_EQ(h.arch->weeklyRhythmLine().value_or(QString()), QStringLiteral("5h of Focused time would complete your weekly rhythm."));
    // Fetched by id straight from the context, because the list of active goals no longer returns
    // it.
    const auto stored = context->fetch<WeeklyGoal>({WeeklyGoal::Keys::id == admin});
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_FALSE(stored[0]->isActive());

    h.arch->endWeeklyGoal(goals[0]->id());
    EXPECT_FALSE(h.arch->weeklyRhythmLine().has_value());
}

// Covers the day's counts and texts, then the history of completion ratios, first without an
// install date and then with one that lies further back than the days shown.
TEST_F(CultivationTest, TodayLinesAndTheCompletionRatiosOfTheLastDays)
{
    const platform::Date now = h.clock.now();
    auto made = [&](const char* id, bool completed, double logged) {
        ScheduledBlockRef block = ArchHarness::block(QString::fromLatin1(id), now, 1800);
        block->isCompleted = completed;
        block->timerProgressLogged = logged;
        return block;
    };
    // Marked as completed on purpose: the count of finished tasks must still be two, so breaks are
    // left out even when done.
    ScheduledBlockRef pause = made("pause", true, 0);
    pause->isBreak = true;
    ScheduledBlockRef room = made("room", false, 0);
    room->isBreathingRoom = true;
    ScheduledBlockRef meeting = made("meeting", false, 0);
    meeting->isCalendarEvent = true;
    h.arch->setGhostBlocks({made("a", true, 1800), made("b", false, 900), pause, room, meeting});
    h.arch->setCompletedTodayBlocks({made("c", true, 1799)});

    // Done: a and c; planned: a and b (no break, breathing room or event).
    EXPECT_EQ(h.arch->todayCompletedCount(), 2);
    EXPECT_EQ(h.arch->todaySummaryLine(), QStringLiteral("All 2 tasks done, well done."));
    // Only completed blocks add focus time: 1800 + 1799 = 3599 seconds, which is cut to 59 minutes
    // and not rounded up to an hour. The 900 seconds logged on the unfinished block would have
    // made it 1h 14m.
    EXPECT_EQ(h.arch->todayFocusTimeText(), QStringLiteral("59m"));

    // The first launch holds today alone.
    std::vector<MirnArch::DayCompletionData> days = h.arch->dayCompletionData();
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(days[0].date, berlin(2025, 3, 10));
    EXPECT_DOUBLE_EQ(days[0].completionRatio, 1.0);

    HistoryEntry yesterday;
    yesterday.date = berlin(2025, 3, 9, 15, 0);
    HistoryEntry earlier = yesterday;
    earlier.date = berlin(2025, 3, 5, 9, 0);
    // The same entry is given twice and counted twice, so yesterday has two completions and 5
    // March has one.
    h.arch->setCompletedHistory({yesterday, yesterday, earlier});
    // The install date limits how far back the days go. 28 February lies before the seven days
    // ending today, so the full span from 4 to 10 March is returned.
    h.defaults.setDate(QString::fromLatin1(MirnArch::kInstallDateKey), berlin(2025, 2, 28, 9, 0));
    EXPECT_EQ(h.arch->yesterdayCompletedCount(), 2);
    days = h.arch->dayCompletionData();
    ASSERT_EQ(days.size(), 7u);
    EXPECT_EQ(days.front().date, berlin(2025, 3, 4));
    // Days run oldest first, so index 1 is 5 March, index 5 is yesterday and index 6 is today. One
    // and two entries on the past days give 1/3 and 2/3.
    EXPECT_DOUBLE_EQ(days[1].completionRatio, 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(days[5].completionRatio, 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(days[6].completionRatio, 1.0);
}

}  // namespace
