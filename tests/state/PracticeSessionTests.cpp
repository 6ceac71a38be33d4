/*
 * Drives the practice timer through a real state object, a practices store and a clock that moves
 * only when a test advances it. Starting, switching, finishing, resetting and stopping are checked
 * by what reaches the store, the completed history and the captured timer events. The later tests
 * check how sittings and logged practice sessions merge into one day's list, and how that list is
 * put into words.
 */
#include "focus/TimerEvent.h"
#include "model/SittingRecord.h"
#include "platform/Logger.h"
#include "practices/PracticeSessionSpans.h"
#include "practices/PracticeStoreFixture.h"
#include "state/ArchHarness.h"

#include <gtest/gtest.h>

using namespace mirn;

namespace {

// A real state object over a practices store in a temporary folder, with the activity log captured.
struct PracticeTimerHarness {
    // Both clocks start at the same moment, and the two practices are saved before a test begins,
    // so sessions can be logged under them at once. The state gets a plain pointer while the
    // harness keeps ownership of the store. The recorder captures this, so a harness must stay
    // where it was built and not be copied or moved.
    PracticeTimerHarness() : arch(test::dateIn(kZone, 2026, 3, 10, 9, 0))
    {
        store = practices.open();
        practices.clock.setNow(arch.clock.now());
        arch.arch->setHabitStore(store.get());
        arch.arch->timerEventRecorder = [this](const TimerEvent& event) { events.push_back(event); };
        violin = test::makePractice(QStringLiteral("Violin"), arch.clock.now() - 86'400.0);
        sketching = test::makePractice(QStringLiteral("Sketching"), arch.clock.now() - 3600.0);
        store->save(violin);
        store->save(sketching);
    }

    MirnArch& state() { return *arch.arch; }
    // Reads the practice from the store again, because the copies held in the harness do not pick
    // up sessions logged later. A practice that is not in the store gives an empty list, just like
    // one without sessions.
    std::vector<HabitSession> sessionsOf(const Habit& practice) const
    {
        const std::optional<Habit> stored = store->habit(practice.id);
        return stored ? stored->practiceLog : std::vector<HabitSession>{};
    }
    // Makes every later session write fail while reads of the practices still work.
    void breakSessionWrites() { practices.execute(QStringLiteral("DROP TABLE habit_sessions")); }

    static constexpr const char* kZone = "Europe/Berlin";
    test::ArchHarness arch;
    test::PracticeStoreFixture practices;
    // Declared after the fixture that opened it, so it is destroyed first.
    std::unique_ptr<HabitStore> store;
    std::vector<TimerEvent> events;
    Habit violin;
    Habit sketching;
};

}  // namespace

TEST(PracticeTimer, FinishingRecordsASittingOnlyFromThirtySeconds)
{
    struct Case {
        double elapsed;
        bool recorded;
    };
    // The limit is inclusive: 30.0 is recorded and 29.9 is not. A new harness for each case keeps
    // earlier sessions and history out of the counts.
    for (const Case& c : {Case{29.9, false}, Case{30.0, true}, Case{1500.0, true}}) {
        SCOPED_TRACE(c.elapsed);
        PracticeTimerHarness h;
        h.state().switchPractice(h.violin);
        ASSERT_EQ(h.state().activePracticeHabit(), h.violin);
        h.arch.clock.advance(c.elapsed);

        // True even for the 29.9 s sitting that is dropped, so the result means that nothing
        // failed, not that a session was written.
        EXPECT_TRUE(h.state().completePractice());

        EXPECT_FALSE(h.state().activePracticeHabit());
        EXPECT_FALSE(h.state().practiceFocusSession);
        const std::vector<HabitSession> sessions = h.sessionsOf(h.violin);
        ASSERT_EQ(sessions.size(), c.recorded ? 1u : 0u);
        ASSERT_EQ(h.state().completedHistory().size(), c.recorded ? 1u : 0u);
        if (!c.recorded)
            continue;
        // Stamped at the end of the sitting.
        EXPECT_EQ(sessions[0].startedAt, h.arch.clock.now());
        EXPECT_DOUBLE_EQ(sessions[0].duration, c.elapsed);
        EXPECT_EQ(h.store->lastLoggedSession(), sessions[0]);
        const HistoryEntry& line = h.state().completedHistory().front();
        EXPECT_EQ(line.title, QStringLiteral("Violin"));
        EXPECT_EQ(line.date, h.arch.clock.now());
        EXPECT_EQ(line.durationSeconds, c.elapsed);
        EXPECT_FALSE(line.taskID);
        // The history must also be in the saved defaults, not just in memory, so the stored bytes
        // are decoded and counted.
        const auto stored = decodeHistory(h.arch.defaults.data(QString::fromLatin1(MirnArch::completedHistoryKey)).value_or(QByteArray()));
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->size(), 1u);
    }
}

TEST(PracticeTimer, RecordingTheSameSittingTwiceWritesItOnce)
{
    PracticeTimerHarness h;
    const QUuid id = QUuid::createUuid();

    EXPECT_FALSE(h.state().upsertPracticeSitting(h.violin, id, 29.0));
    EXPECT_FALSE(h.state().upsertPracticeSitting(h.violin, id, std::numeric_limits<double>::quiet_NaN()));
    // The first accepted call fixes the sitting. The later call with 90 s and the same id still
    // returns true, since the sitting is on record, but the stored length stays 45 s and the
    // history gains no second line. Lengths under the limit and NaN are refused with false and
    // leave the id unused.
    EXPECT_TRUE(h.state().upsertPracticeSitting(h.violin, id, 45.0));
    h.arch.clock.advance(60.0);
    EXPECT_TRUE(h.state().upsertPracticeSitting(h.violin, id, 90.0));

    const std::vector<HabitSession> sessions = h.sessionsOf(h.violin);
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].id, id);
    EXPECT_EQ(sessions[0].duration, 45.0);
    EXPECT_EQ(h.state().completedHistory().size(), 1u);
}

// A timed block takes precedence over a practice: the switch starts nothing and raises only the
// request to navigate.
TEST(PracticeTimer, SwitchingWhileABlockIsTimedOnlyAsksForTheNowScreen)
{
    PracticeTimerHarness h;
    h.state().setActiveTimerBlock(test::ArchHarness::block(QStringLiteral("task-1"), h.arch.clock.now(), 1800.0));

    h.state().switchPractice(h.violin);

    EXPECT_FALSE(h.state().activePracticeHabit());
    EXPECT_FALSE(h.state().practiceFocusSession);
    EXPECT_TRUE(h.state().navigateToNowRequested());
}

TEST(PracticeTimer, SwitchingFinishesTheTimedPracticeFirst)
{
    PracticeTimerHarness h;
    h.state().switchPractice(h.violin);
    // 40 s is over the 30 s limit, so the switch to the other practice has a sitting to record.
    h.arch.clock.advance(40.0);
    h.state().switchPractice(h.violin);  // the same practice again changes nothing
    EXPECT_DOUBLE_EQ(h.state().practiceElapsed(h.arch.clock.now()), 40.0);

    h.state().switchPractice(h.sketching);

    EXPECT_EQ(h.state().activePracticeHabit(), h.sketching);
    EXPECT_DOUBLE_EQ(h.state().practiceElapsed(h.arch.clock.now()), 0.0);
    ASSERT_EQ(h.sessionsOf(h.violin).size(), 1u);
    EXPECT_EQ(h.sessionsOf(h.violin)[0].duration, 40.0);
    // The focus session names the practice by its id in upper case without braces. QUuid writes
    // lower case, so the text has to be converted before comparing.
    EXPECT_EQ(h.state().practiceFocusSession->taskID, h.sketching.id.toString(QUuid::WithoutBraces).toUpper());
}

TEST(PracticeTimer, AFailedWriteKeepsThePracticeRunning)
{
    PracticeTimerHarness h;
    h.state().switchPractice(h.violin);
    h.arch.clock.advance(40.0);
    h.breakSessionWrites();

    // Switching has to finish the violin first. As that write fails, the switch is abandoned and
    // the 40 s stay on the timer, so the user can try again without losing time. A sitting under
    // 30 s would not show this, as it is dropped without a write.
    h.state().switchPractice(h.sketching);
    EXPECT_EQ(h.state().activePracticeHabit(), h.violin);
    EXPECT_DOUBLE_EQ(h.state().practiceElapsed(h.arch.clock.now()), 40.0);

    EXPECT_FALSE(h.state().completePractice());
    EXPECT_EQ(h.state().activePracticeHabit(), h.violin);
    EXPECT_TRUE(h.state().showEventKitWriteFailedToast());
    EXPECT_EQ(h.state().writeFailureToastMessage(), QStringLiteral("Could not save that practice. Try again."));
    EXPECT_FALSE(h.state().writeFailureToastWraps());
    // The history gains a line only when the session reached the store, so the two cannot disagree
    // after a failure.
    EXPECT_TRUE(h.state().completedHistory().empty());
}

TEST(PracticeTimer, ResetStartsOverAndLogsTheDiscardedTime)
{
    PracticeTimerHarness h;
    std::vector<QString> lines;
    // The sink writes into a local list by reference, so it has to be removed before the test
    // ends. That is done ahead of the first ASSERT, which would leave the test early on failure.
    const int sink = platform::Logger::addSink([&lines](const platform::LogEntry& entry) { lines.push_back(entry.message); });
    h.state().switchPractice(h.violin);
    const platform::Date started = h.arch.clock.now();
    // A time before the start gives 0, not -5.
    EXPECT_EQ(h.state().practiceElapsed(started - 5.0), 0.0);
    h.arch.clock.advance(95.6);

    h.state().resetPractice(h.arch.clock.now());
    platform::Logger::removeSink(sink);

    ASSERT_EQ(h.events.size(), 1u);
    EXPECT_EQ(h.events[0].eventType, QStringLiteral("reset"));
    EXPECT_EQ(h.events[0].taskId, h.violin.id.toString(QUuid::WithoutBraces).toUpper());
    // The event keeps the fraction that the log line cuts off: 95.6 against "95s". The comparison
    // allows a small error because the length comes from subtracting two large floating-point
    // times.
    EXPECT_NEAR(h.events[0].durationAtEvent, 95.6, 1e-6);
    EXPECT_EQ(h.events[0].timestamp, h.arch.clock.now());
    EXPECT_NE(std::find(lines.begin(), lines.end(), QStringLiteral("practice reset: discarded 95s")), lines.end());
    h.arch.clock.advance(10.0);
    // Counting restarts at the moment of the reset, so this is 10 and not 105.6, and the same
    // practice stays active.
    EXPECT_DOUBLE_EQ(h.state().practiceElapsed(h.arch.clock.now()), 10.0);
    EXPECT_EQ(h.state().activePracticeHabit(), h.violin);
    EXPECT_TRUE(h.sessionsOf(h.violin).empty());
}

TEST(PracticeTimer, StoppingWithoutLoggingWritesNothing)
{
    PracticeTimerHarness h;
    h.state().switchPractice(h.violin);
    // Far over the 30 s limit, so the missing session is due to the way of stopping and not to a
    // short sitting.
    h.arch.clock.advance(600.0);

    h.state().stopPracticeWithoutLogging();

    EXPECT_FALSE(h.state().activePracticeHabit());
    EXPECT_TRUE(h.sessionsOf(h.violin).empty());
    EXPECT_TRUE(h.state().completedHistory().empty());
    // With no practice running, a reset has nothing to discard and records no event.
    h.state().resetPractice(h.arch.clock.now());
    EXPECT_TRUE(h.events.empty());
}

// ---- Logged spans

TEST(LoggedSessionSpans, SittingsAndPracticeSessionsOfTheDayEarliestFirst)
{
    PracticeTimerHarness h;
    platform::ModelContext& context = h.arch.openStore();
    const char* zone = PracticeTimerHarness::kZone;
    const platform::Date ten = test::dateIn(zone, 2026, 3, 10, 10, 0);
    auto sitting = [&context](platform::Date start, double active) {
        auto record = std::make_shared<SittingRecord>();
        record->setId(QUuid::createUuid());
        record->setStartedAt(start);
        record->setEndedAt(start + active);
        record->setActiveSeconds(active);
        context.insert(record);
    };
    sitting(ten, 1500.0);
    // Runs until 00:10 on the 10th but is left out entirely: a span belongs to the day it starts
    // on and is not split at midnight.
    sitting(test::dateIn(zone, 2026, 3, 9, 23, 50), 1200.0);  // began yesterday
    sitting(test::dateIn(zone, 2026, 3, 10, 8, 0), 0.0);      // paused throughout
    sitting(test::dateIn(zone, 2026, 3, 10, 7, 0), 600.0);

    // Archiving a practice does not remove its time from the day, so its 900 s are expected below.
    // The violin's two sessions are not: one has no length, the other starts five minutes into the
    // next day.
    Habit archived = h.sketching;
    archived.isArchived = true;
    h.store->save(archived);
    h.store->logSession(HabitSession{QUuid::createUuid(), archived.id, ten, 900.0, {}}, false);
    h.store->logSession(HabitSession{QUuid::createUuid(), h.violin.id, test::dateIn(zone, 2026, 3, 10, 12, 0), 0.0, {}}, false);
    h.store->logSession(HabitSession{QUuid::createUuid(), h.violin.id, test::dateIn(zone, 2026, 3, 11, 0, 5), 300.0, {}}, false);

    const std::vector<LoggedSessionSpan> spans =
        h.state().loggedSessionSpans(test::dateIn(zone, 2026, 3, 10, 18, 0), test::calendarIn(zone));

    // At equal starts the sitting comes before the practice session. The 7:00 sitting was inserted
    // last, so the order comes from sorting. The total is 600 + 1500 + 900 = 3000 s, or 50
    // minutes.
    EXPECT_EQ(spans, (std::vector<LoggedSessionSpan>{{test::dateIn(zone, 2026, 3, 10, 7, 0), 600.0},
                                                     {ten, 1500.0},
                                                     {ten, 900.0}}));
    EXPECT_EQ(TodayLoggedSessions{spans}.summary(), QStringLiteral("50m today, 3 sessions"));
}

TEST(LoggedSessionSpans, WithoutAnObjectStoreOnlyPracticeSessionsCount)
{
    // The object store is not opened here, and the list must still come back with the practice
    // session. That session starts exactly at the time asked about and counts.
    PracticeTimerHarness h;
    const platform::Date noon = test::dateIn(PracticeTimerHarness::kZone, 2026, 3, 10, 12, 0);
    h.store->logSession(HabitSession{QUuid::createUuid(), h.violin.id, noon, 1500.0, {}}, false);

    const std::vector<LoggedSessionSpan> spans =
        h.state().loggedSessionSpans(noon, test::calendarIn(PracticeTimerHarness::kZone));

    EXPECT_EQ(spans, (std::vector<LoggedSessionSpan>{{noon, 1500.0}}));
}

TEST(LoggedSessionSpans, SummaryText)
{
    struct Case {
        std::vector<double> seconds;
        const char* summary;
    };
    // Minutes are rounded to the nearest and never fall below 1: 89 s gives 1m, 90 s gives 2m.
    // Rounding comes after adding up, as two sessions of 12.5 minutes give 25m and not 26m. It
    // also comes before splitting off hours, so 3570 s, or 59.5 minutes, reads "1h" and not "60m".
    const std::vector<Case> cases = {
        {{}, ""},
        {{29.0}, "1m today, 1 session"},
        {{89.0}, "1m today, 1 session"},
        {{90.0}, "2m today, 1 session"},
        {{1500.0}, "25m today, 1 session"},
        {{750.0, 750.0}, "25m today, 2 sessions"},
        {{3570.0}, "1h today, 1 session"},
        {{3660.0}, "1h 1m today, 1 session"},
        {{7200.0}, "2h today, 1 session"},
    };
    for (const Case& c : cases) {
        TodayLoggedSessions day;
        // The start plays no part in the text, which says "today" for any date. Choosing the
        // sessions of the right day is left to whoever fills the list.
        for (double seconds : c.seconds)
            day.sessions.push_back(LoggedSessionSpan{platform::Date(0.0), seconds});
        EXPECT_EQ(day.summary(), QString::fromUtf8(c.summary));
    }
    EXPECT_EQ(TodayLoggedSessions::durationText(-400.0), QStringLiteral("1m"));
}
