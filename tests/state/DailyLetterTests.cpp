/*
 * Follows the daily letter from planned blocks to stored text: facts are built from a day's
 * blocks, a template or a model's offer words them, and sealing the day leaves a letter in the
 * letterbox and a pending notification. The fixture ties one state object to its own letterbox and
 * scheduler at a fixed time and locale, so the times in the expected sentences stay exact. Some
 * tests seal a day and take the whole path; others build facts by hand and call the writer
 * directly. The event loop runs before new letters are read, so that posted work has finished.
 */
#include "state/ArchHarness.h"

#include "letters/DailyLetterTemplates.h"
#include "letters/LetterFacts.h"
#include "letters/LetterboxStore.h"
#include "letters/NotificationScheduler.h"
#include "platform/Logger.h"
#include "platform/UserNotificationCenter.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>

namespace mirn::test {
namespace {

using platform::Date;

// Answers every letter request with one scripted line (or none); asks nothing else.
class ScriptedLetterClassifier final : public BackgroundTaskClassifier {
public:
    explicit ScriptedLetterClassifier(std::optional<QString> line) : line_(std::move(line)) {}
    void refineClassification(const QString&, const std::optional<QString>&, Answer<ModelClassification> done) override
    {
        done(std::nullopt);
    }
    void refinePracticeDomain(const QString&, Answer<PracticeDomain> done) override { done(std::nullopt); }
    // Stores the inputs before it answers, so a test can check what the model was shown as well as
    // what came of its line. The answer is given inside the call, not posted for later.
    void dailyLetter(const DailyLetterTemplates::Inputs& inputs, Answer<QString> done) override
    {
        asked = inputs;
        done(line_);
    }
    void fallbackParse(const QString&, Date, const QStringList&, Answer<FallbackParseDraft> done) override { done(std::nullopt); }
    bool isAvailable() const override { return true; }

    std::optional<DailyLetterTemplates::Inputs> asked;

private:
    std::optional<QString> line_;
};

// Tuesday 10 March 2026, 07:00 in Berlin; every day open 09:00 to 17:00 with its edge at 16:00. The
// state object writes into its own letterbox and arms the morning letter on an in-memory center.
class DailyLetter : public ::testing::Test {
protected:
    DailyLetter() : h(berlin(2026, 3, 10, 7))
    {
        // The default locale belongs to the whole process, so it is kept here and put back by the
        // destructor. The US English one set next is what gives times such as "9:30 AM" in the
        // expected sentences.
        savedLocale = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        WeeklyAvailability week;
        // Minutes from midnight: open from 540 to 1020, with the edge at 960. Equal days keep
        // results the same when a test moves the clock to another weekday.
        for (DayAvailability& day : week.days)
            day = DayAvailability{9 * 60, 17 * 60, 16 * 60, {}};
        week.save(h.defaults);
        h.preferences.taskStartNotificationsEnabled = true;
        h.arch->letterbox = &letters;
        h.arch->notificationScheduler = &scheduler;
    }
    ~DailyLetter() override { QLocale::setDefault(savedLocale); }

    // Builds a block on 10 March from minutes, which the harness takes as seconds: 45 becomes
    // 2700. Without a title the block leaves the facts to find one elsewhere.
    static ScheduledBlockRef work(const char* task, int hour, int minute, double minutes, double load,
                                  std::optional<QString> title = std::nullopt)
    {
        ScheduledBlockRef block = ArchHarness::block(QString::fromLatin1(task), berlin(2026, 3, 10, hour, minute), minutes * 60.0);
        block->cognitiveLoad = load;
        block->taskTitle = std::move(title);
        return block;
    }
    static ScheduledBlockRef meeting(int hour, int minute, double minutes)
    {
        ScheduledBlockRef block = ArchHarness::block(QStringLiteral("event"), berlin(2026, 3, 10, hour, minute), minutes * 60.0);
        block->isCalendarEvent = true;
        return block;
    }

    // Builds the facts anew on each call from the current state and clock, so a test can change a
    // schedule or a block and simply ask again.
    LetterFacts facts() const { return LetterFacts::build(*h.arch, *h.arch->schedulingEngine(), h.arch->weeklyEngine(), h.clock.now()); }

    // The callback fills a local that is returned at once, so this works only because the center
    // answers before getPendingRequests returns.
    std::vector<platform::NotificationRequest> pending()
    {
        std::vector<platform::NotificationRequest> result;
        center.getPendingRequests([&result](std::vector<platform::NotificationRequest> requests) { result = std::move(requests); });
        return result;
    }
    std::optional<QString> morningLetterBody()
    {
        for (const platform::NotificationRequest& request : pending()) {
            if (request.identifier == QLatin1String(NotificationScheduler::kDailyLetterID))
                return request.body;
        }
        return std::nullopt;
    }
    // Counts messages equal to the whole line, not ones that merely contain it, so a changed
    // ending gives zero.
    int logged(const char* line) const
    {
        const auto all = log.messages(QStringLiteral("Scheduling"));
        return static_cast<int>(std::count(all.begin(), all.end(), QString::fromLatin1(line)));
    }

    QLocale savedLocale;
    // Declared before the letterbox and the center, because both take its clock while they are
    // constructed and members are built in declaration order. The center precedes the scheduler
    // for the same reason.
    ArchHarness h;
    LetterboxStore letters{std::nullopt, h.clock};
    platform::DesktopNotificationCenter center{h.clock, [] { return calendarIn(kZone); }, {},
                                               platform::NotificationAuthorizationStatus::authorized};
    NotificationScheduler scheduler{center};
    platform::LogCapture log;
};

TEST_F(DailyLetter, FactsOfSmallSealedDays)
{
    // Midnight is the key of a sealed day, while the facts carry the moment they were built, 07:00
    // here.
    const Date today = berlin(2026, 3, 10);
    const SchedulingPreferencesSnapshot snapshot =
        h.preferences.schedulingSnapshot(h.profile.endOfWorkHour(), h.clock.now(), calendarIn(kZone), h.defaults);
    const DateInterval peak = h.profile.peakWindow(h.clock.now(), snapshot, calendarIn(kZone));

    // An empty day: nothing to say but the edge.
    h.arch->sealedSchedules[today] = {};
    LetterFacts empty = facts();
    EXPECT_EQ(empty.date, h.clock.now());
    EXPECT_EQ(empty.edge, berlin(2026, 3, 10, 16));
    EXPECT_FALSE(empty.hasWork || empty.heaviest || empty.meetingHeavy || empty.risk || empty.lastRequiredEnd || empty.firstBlockStart);
    EXPECT_EQ(empty.lightCount, 0);

    // A light day: breaks, meetings, practices and finished work are not work; the first of two equally
    // heavy blocks is the heaviest; a block without a title or a known task is "your task".
    ScheduledBlockRef pause = work("break", 10, 0, 15, 1.0);
    pause->isBreak = true;
    ScheduledBlockRef practice = work("practice", 15, 0, 60, 1.0);
    practice->isHabitBlock = true;
    ScheduledBlockRef done = work("done", 8, 0, 120, 1.0);
    done->isCompleted = true;
    // The finished block, at 120 minutes and load 1.0, would be both first and heaviest if it
    // counted. Of the work left, "a" has 60 × 0.5 = 30 and "b" has 30 × 1.0 = 30, a tie that goes
    // to the earlier one; "c" has only 45 × 0.2 = 9.
    h.arch->sealedSchedules[today] = {done, work("a", 9, 30, 60, 0.5), pause, work("b", 11, 0, 30, 1.0, QStringLiteral("Reply to Ana")),
                                      meeting(13, 0, 60), practice, work("c", 14, 0, 45, 0.2, QStringLiteral("Tidy"))};
    LetterFacts light = facts();
    EXPECT_TRUE(light.hasWork);
    ASSERT_TRUE(light.heaviest);
    EXPECT_EQ(light.heaviest->title, QStringLiteral("your task"));
    EXPECT_EQ(light.heaviest->start, berlin(2026, 3, 10, 9, 30));
    EXPECT_DOUBLE_EQ(light.heaviest->durationHours, 1.0);
    EXPECT_EQ(light.heaviest->freshWindow, peak.contains(berlin(2026, 3, 10, 9, 30)));
    EXPECT_EQ(light.lightCount, 2);
    EXPECT_EQ(light.firstBlockStart, berlin(2026, 3, 10, 9, 30));
    // 14:00 plus 45 minutes. The practice runs until 16:00 but does not push back the end of
    // required work.
    EXPECT_EQ(light.lastRequiredEnd, berlin(2026, 3, 10, 14, 45));
    EXPECT_FALSE(light.meetingHeavy);

    // One heavy block inside and outside the peak window, titled from the task list.
    h.arch->setUnifiedTasks({ArchHarness::task(QStringLiteral("essay"), 5400)});
    ScheduledBlockRef inPeak = ArchHarness::block(QStringLiteral("essay"), peak.start, 5400);
    inPeak->cognitiveLoad = 0.9;
    h.arch->sealedSchedules[today] = {inPeak};
    LetterFacts heavy = facts();
    ASSERT_TRUE(heavy.heaviest);
    EXPECT_EQ(heavy.heaviest->title, QStringLiteral("Task essay"));
    EXPECT_TRUE(heavy.heaviest->freshWindow);
    EXPECT_EQ(DailyLetterTemplates::choose(DailyLetterTemplates::inputs(heavy, calendarIn(kZone))),
              DailyLetterTemplates::TemplateID::oneHeavyBlock);
    // The sealed day holds a reference to this same block, so moving it changes the next facts
    // without sealing again.
    inPeak->setScheduledTime(peak.end + 3600);
    EXPECT_FALSE(facts().heaviest->freshWindow);
    h.arch->setUnifiedTasks({});

    // Meetings: more than half of the day from midnight to the 16:00 edge; what runs past the edge
    // counts only up to it.
    struct Meetings {
        const char* name;
        std::vector<ScheduledBlockRef> blocks;
        bool heavy;
    };
    // Midnight to 16:00 is 960 minutes, so the limit is 480 and must be exceeded: 480 is not
    // heavy, 481 is. The 600 minutes from 8:00 run to 18:00 but count as 480 up to the edge, and
    // 240 + 300 = 540 is heavy.
    const Meetings cases[] = {
        {"exactly half the day", {meeting(8, 0, 480)}, false},
        {"a minute more", {meeting(7, 59, 481)}, true},
        {"past the edge counts up to it", {meeting(8, 0, 600)}, false},
        {"two meetings together", {meeting(6, 0, 240), meeting(11, 0, 300)}, true},
    };
    for (const Meetings& c : cases) {
        h.arch->sealedSchedules[today] = c.blocks;
        EXPECT_EQ(facts().meetingHeavy, c.heavy) << c.name;
    }

    // Without a sealed day the live plan of today stands in.
    h.arch->sealedSchedules.clear();
    // The block on the 11th would move the last end to the next day if the live plan were not cut
    // down to today.
    h.arch->setGhostBlocks({work("a", 10, 0, 30, 0.5), ArchHarness::block(QStringLiteral("z"), berlin(2026, 3, 11, 10), 1800)});
    EXPECT_EQ(facts().lastRequiredEnd, berlin(2026, 3, 10, 10, 30));
}

TEST_F(DailyLetter, ADeadlineAtRiskNamesItsLargestTaskWhenThePlanLeavesItShort)
{
    // Twenty hours due tomorrow evening cannot fit today and tomorrow, and the plan says so.
    h.arch->setUnifiedTasks({ArchHarness::task(QStringLiteral("grant"), 20 * 3600.0, berlin(2026, 3, 11, 18)),
                             ArchHarness::task(QStringLiteral("later"), 1800.0, berlin(2026, 3, 20, 18))});
    h.arch->sealedSchedules[berlin(2026, 3, 10)] = {work("grant", 9, 0, 120, 0.8)};
    // A default surface is enough to say that the plan falls short. It names no task here, so the
    // risk's task has to come from the task list.
    h.arch->setWeekShortfallSurface(PlanOverflow::WeekSurface{});
    // Two open days of eight hours hold at most 16 of the 20 hours.
    const LetterFacts withRisk = facts();
    ASSERT_TRUE(withRisk.risk);
    EXPECT_EQ(withRisk.risk->taskID, QStringLiteral("grant"));
    EXPECT_EQ(withRisk.risk->title, QStringLiteral("Task grant"));
    EXPECT_EQ(LetterFacts::summaryLine(withRisk, calendarIn(kZone)),
              QStringLiteral("Tomorrow looks tight for the Task grant. Open to move something."));

    // A plan that meets every deadline: the forecast of the days' room is no word of the letter's.
    h.arch->setWeekShortfallSurface(std::nullopt);
    EXPECT_FALSE(facts().risk);

    h.arch->setWeekShortfallSurface(PlanOverflow::WeekSurface{});
    // The plan is reported short again, but one hour fits, so a risk needs both: a reported
    // shortfall and a deadline the days cannot hold.
    h.arch->setUnifiedTasks({ArchHarness::task(QStringLiteral("grant"), 3600.0, berlin(2026, 3, 11, 18))});
    EXPECT_FALSE(facts().risk);
}

TEST_F(DailyLetter, SealingTodayWritesOneLetterAndArmsTheMorningNotification)
{
    // Sealing another day writes none and arms nothing.
    h.arch->sealDay({ArchHarness::block(QStringLiteral("d"), berlin(2026, 3, 11, 10), 1800)}, berlin(2026, 3, 11), std::nullopt, true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(letters.letters().empty());
    EXPECT_FALSE(morningLetterBody());
    EXPECT_FALSE(h.arch->dailyLetterAttemptDay);

    const std::vector<ScheduledBlockRef> plan = {work("a", 9, 30, 60, 0.8, QStringLiteral("Chapter outline")),
                                                 work("b", 11, 0, 30, 0.3, QStringLiteral("Email")),
                                                 work("c", 14, 0, 45, 0.3, QStringLiteral("Tidy"))};
    h.arch->sealDay(plan, berlin(2026, 3, 10), std::nullopt, true);
    // Read before the event loop runs: the notification is armed within sealDay and does not wait
    // for posted work.
    EXPECT_EQ(morningLetterBody(), QStringLiteral("Heaviest today: Chapter outline at 9:30 AM. Done by 2:45 PM."));
    QCoreApplication::processEvents();
    ASSERT_EQ(letters.letters().size(), 1u);
    const Letter& letter = letters.letters().front();
    EXPECT_EQ(letter.line, QStringLiteral("A light day: 3 blocks. Done around 2:45 PM, the evening is yours."));
    EXPECT_EQ(letter.kind, LetterKind::lookahead);
    EXPECT_TRUE(letter.isReadOnly);
    EXPECT_FALSE(letter.producerKey || letter.undoToken);
    EXPECT_EQ(letter.date, h.clock.now());
    EXPECT_EQ(logged("letter: fm=none"), 1) << "the inert model offers nothing";
    EXPECT_EQ(logged("letter: wrote kind=lookahead"), 1);

    // A second seal the same day writes nothing more.
    h.clock.advance(3600);
    h.arch->sealDay(plan, berlin(2026, 3, 10), std::nullopt, true);
    QCoreApplication::processEvents();
    EXPECT_EQ(letters.letters().size(), 1u);
    EXPECT_EQ(logged("letter: skipped (attempted)"), 1);
}

TEST_F(DailyLetter, TheModelsOfferStandsOnlyWhenTheValidatorAcceptsIt)
{
    // Hand-made facts with two blocks, one heavy and one light, and work over at 12:00. The
    // accepted offer below uses just these numbers; "Three" is not among them.
    LetterFacts day;
    day.date = h.clock.now();
    day.hasWork = true;
    day.heaviest = LetterFacts::HeavyBlock{QStringLiteral("Essay"), berlin(2026, 3, 10, 9), true, 1.5};
    day.lightCount = 1;
    day.lastRequiredEnd = berlin(2026, 3, 10, 12);
    day.firstBlockStart = berlin(2026, 3, 10, 9);
    const QString deterministic = QStringLiteral("One heavy block today: 90 minutes, before noon. The rest stays light.");

    struct Case {
        const char* name;
        std::optional<QString> offer;
        QString written;
        const char* outcome;
    };
    const Case cases[] = {
        {"a plain offer", QStringLiteral("Two blocks today, done by 12:00 PM."), QStringLiteral("Two blocks today, done by 12:00 PM."),
         "letter: fm=accepted"},
        {"a number the day does not hold", QStringLiteral("Three blocks today."), deterministic, "letter: fm=rejected"},
        {"first person", QStringLiteral("I kept the day light."), deterministic, "letter: fm=rejected"},
        {"no offer", std::nullopt, deterministic, "letter: fm=none"},
    };
    for (const Case& c : cases) {
        auto model = std::make_unique<ScriptedLetterClassifier>(c.offer);
        // The raw pointer is taken before ownership moves to the state object. It is read only
        // within this round, before the next model is installed.
        ScriptedLetterClassifier* asked = model.get();
        h.arch->setFoundationClassifier(std::move(model));
        h.clock.advance(86400);  // a day without a letter yet
        // Measured as growth, because two of the cases end in the same rejected line.
        const int before = logged(c.outcome);
        h.arch->writeDailyLetterIfNeeded(day);
        QCoreApplication::processEvents();
        ASSERT_FALSE(letters.letters().empty()) << c.name;
        // The date comes from the clock, which has moved on, and not from day.date, which stays on
        // 10 March. The newest letter is at the front.
        EXPECT_EQ(letters.letters().front().date, h.clock.now()) << c.name;
        EXPECT_EQ(letters.letters().front().line, c.written) << c.name;
        EXPECT_EQ(logged(c.outcome), before + 1) << c.name;
        ASSERT_TRUE(asked->asked) << c.name;
        EXPECT_EQ(*asked->asked, DailyLetterTemplates::inputs(day, calendarIn(kZone))) << c.name;
    }
}

TEST_F(DailyLetter, TheWriterSkipsAnAttemptedDayADayWithALetterAndASilentDay)
{
    // Facts that no template can word and no summary line covers: the attempt is spent, nothing written.
    LetterFacts silent;
    silent.date = h.clock.now();
    silent.hasWork = true;
    silent.lightCount = 2;
    h.arch->writeDailyLetterIfNeeded(silent);
    QCoreApplication::processEvents();
    EXPECT_EQ(logged("letter: skipped (silent)"), 1);
    EXPECT_TRUE(letters.letters().empty());
    // These facts can be worded, as the next day shows, so it is the spent attempt alone that
    // stops them.
    h.arch->writeDailyLetterIfNeeded(LetterFacts{});
    EXPECT_EQ(logged("letter: skipped (attempted)"), 1);

    // Yesterday's attempt does not block today.
    h.clock.advance(86400);
    h.arch->writeDailyLetterIfNeeded(LetterFacts{});
    QCoreApplication::processEvents();
    ASSERT_EQ(letters.letters().size(), 1u);
    EXPECT_EQ(letters.letters().front().line, QStringLiteral("Nothing on the books today. The day is yours to spend."));

    // A letter of any kind dated today stops the look-ahead letter.
    h.arch->dailyLetterAttemptDay.reset();
    h.arch->writeDailyLetterIfNeeded(LetterFacts{});
    EXPECT_EQ(logged("letter: skipped (exists)"), 1);
}

// The letter an earlier launch wrote today follows today's plan as well: a day sealed again with two
// blocks no longer reads three.
TEST_F(DailyLetter, TodaysLetterFromAnEarlierLaunchFollowsTodaysPlan)
{
    Letter earlier;
    earlier.id = QUuid::createUuid();
    earlier.date = berlin(2026, 3, 10, 6, 30);
    earlier.line = QStringLiteral("A light day: 3 blocks. Done around 2:45 PM, the evening is yours.");
    earlier.kind = LetterKind::lookahead;
    earlier.isReadOnly = true;
    // Goes straight into the letterbox, so the state object has no attempt recorded for today, as
    // after a restart.
    letters.append(earlier);

    h.arch->sealDay({work("a", 9, 30, 60, 0.8, QStringLiteral("Chapter outline")), work("b", 11, 0, 30, 0.3, QStringLiteral("Email"))},
                    berlin(2026, 3, 10), std::nullopt, true);
    QCoreApplication::processEvents();

    ASSERT_EQ(letters.letters().size(), 1u);
    // The same id shows that the stored letter was reworded in place, not replaced by a new one.
    EXPECT_EQ(letters.letters().front().id, earlier.id);
    // The wording changes along with the count: 60 minutes from 9:30 end at 10:30, before noon,
    // and one light block remains.
    EXPECT_EQ(letters.letters().front().line, QStringLiteral("One heavy block today: 60 minutes, before noon. The rest stays light."));
}

}  // namespace
}  // namespace mirn::test
