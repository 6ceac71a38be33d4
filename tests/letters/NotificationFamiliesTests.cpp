/*
 * Checks which notifications a scheduler leaves pending, and which are shown, as blocks,
 * preferences, permission and time change. The scheduler reads the clock, calendar, preferences
 * and active flag through its environment and adds requests to, or removes them from, a center
 * that runs on the same manual clock. The tests read the pending requests back from the center,
 * and moving the clock makes due ones arrive in shown. Identifiers matter throughout: a request
 * with an identifier already pending replaces the earlier one, and a task start carries its day in
 * its identifier. The last test checks body escaping without a scheduler.
 */
#include "letters/NotificationScheduler.h"
#include "platform/Clock.h"
#include "platform/Logger.h"
#include "platform/UserNotificationCenter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace mirn;
using mirn::test::calendarIn;
using mirn::test::dateIn;
using platform::NotificationAuthorizationStatus;
using platform::NotificationRequest;

namespace {

constexpr const char* kZone = "Europe/Berlin";

// A scheduler over a desktop center on a manual clock in Berlin, with preferences the test sets.
class NotificationFamiliesTest : public ::testing::Test {
protected:
    // The center counts as authorized by default, so requests are accepted without a permission
    // step first.
    explicit NotificationFamiliesTest(NotificationAuthorizationStatus status = NotificationAuthorizationStatus::authorized)
        : center(clock, [] { return calendarIn(kZone); }, [this](const NotificationRequest& r) { shown.push_back(r); }, status)
    {
    }

    // Gives out the clock's address and lambdas that read the fixture's members at each call, so a
    // test can change preferences or applicationActive after the scheduler has been built.
    NotificationScheduler::Environment environment()
    {
        NotificationScheduler::Environment env;
        env.clock = &clock;
        env.calendar = [] { return calendarIn(kZone); };
        env.preferences = [this] { return preferences; };
        env.isApplicationActive = [this] { return applicationActive; };
        return env;
    }

    // Relies on the center calling back before getPendingRequests returns: the lambda fills a
    // local variable by reference, and that variable is returned straight after.
    std::vector<NotificationRequest> pending()
    {
        std::vector<NotificationRequest> result;
        center.getPendingRequests([&result](std::vector<NotificationRequest> requests) { result = std::move(requests); });
        return result;
    }

    // Keeps the center's order, which the tests compare too: requests that were already pending
    // come before those added later.
    std::vector<QString> pendingIDs()
    {
        std::vector<QString> ids;
        for (const NotificationRequest& request : pending())
            ids.push_back(request.identifier);
        return ids;
    }

    // Takes minutes and hands on seconds, so 59.9 becomes 3594. Without a title the block stands
    // for an untitled task.
    static ScheduledBlockRef block(const QString& taskID, platform::Date start, double minutes,
                                   std::optional<QString> title = std::nullopt)
    {
        ScheduledBlockRef made = ScheduledBlock::make(taskID, start, SchedulingState::suggested, minutes * 60.0, 0.0);
        made->taskTitle = std::move(title);
        return made;
    }

    // Fills the fields down to the minute and leaves the rest unset, which is the form the
    // calendar triggers are expected to have.
    static platform::DateComponents minuteOf(int year, int month, int day, int hour, int minute)
    {
        platform::DateComponents components;
        components.year = year;
        components.month = month;
        components.day = day;
        components.hour = hour;
        components.minute = minute;
        return components;
    }

    // A Friday, one hour before the 10:00 blocks, so those are still to come.
    platform::ManualClock clock{dateIn(kZone, 2025, 3, 14, 9)};
    std::vector<NotificationRequest> shown;
    // Declared after the clock and shown, both of which it uses, so they are built before it and
    // destroyed after it.
    platform::DesktopNotificationCenter center;
    UserPreferences preferences;
    bool applicationActive = true;
    // Comes last because it is built from the center and from an environment that points at the
    // members above.
    NotificationScheduler scheduler{center, environment()};
};

}  // namespace

TEST_F(NotificationFamiliesTest, TaskStartContentFollowsTheBlock)
{
    const platform::Date day = dateIn(kZone, 2025, 3, 14);
    const platform::Date ten = dateIn(kZone, 2025, 3, 14, 10);
    // Holds task ids. "notDoneBy" is missing from it, so that block's due time must not show up in
    // the text.
    const std::set<QString> doneBy{QStringLiteral("due5pm"), QStringLiteral("dueMidnight"), QStringLiteral("recovery")};

    // Sets the due date through the handle and returns the handle, so that it can be used inside
    // the table.
    auto dueAt = [](ScheduledBlockRef b, platform::Date due) {
        b->dueDate = due;
        return b;
    };
    // Has a due time and is in doneBy, so it shows that the break text wins over both the
    // finish-by sentence and the minutes.
    auto recovery = block("recovery", ten, 10, QStringLiteral("Stretch"));
    recovery->isActiveRecovery = true;
    recovery->dueDate = dateIn(kZone, 2025, 3, 14, 17);

    struct Case {
        const char* name;
        ScheduledBlockRef block;
        QString title;
        QString body;
    };
    // The two dated doneBy cases differ only in the due time: 17:00 gives "Finish by 5:00 PM",
    // while 0:00 on 15 March stands for a day without a time and gives no such sentence.
    const std::vector<Case> cases{
        {"plain", block("plain", ten, 45, QStringLiteral("Draft report")), "Time for: Draft report", "You have 45 min scheduled."},
        {"untitled", block("untitled", ten, 30), "Task starting", "You have 30 min scheduled."},
        {"minutes cut toward zero", block("cut", ten, 59.9, QStringLiteral("Read")), "Time for: Read", "You have 59 min scheduled."},
        {"done by with a time", dueAt(block("due5pm", ten, 45, QStringLiteral("Send")), dateIn(kZone, 2025, 3, 14, 17)),
         "Time for: Send", "Finish by 5:00 PM. You have 45 min scheduled."},
        {"done by at midnight has no time", dueAt(block("dueMidnight", ten, 45, QStringLiteral("File")), dateIn(kZone, 2025, 3, 15)),
         "Time for: File", "You have 45 min scheduled."},
        {"due time without done by", dueAt(block("notDoneBy", ten, 20, QStringLiteral("Call")), dateIn(kZone, 2025, 3, 14, 17)),
         "Time for: Call", "You have 20 min scheduled."},
        {"active recovery", recovery, "Time for: Stretch", "A short break before your next session."},
    };
    for (const Case& c : cases) {
        const auto request = scheduler.taskStartRequest(*c.block, day, doneBy, clock.now());
        ASSERT_TRUE(request) << c.name;
        EXPECT_EQ(request->identifier, QStringLiteral("mirn.task.2025-03-14.") + c.block->taskID()) << c.name;
        EXPECT_EQ(request->title, c.title) << c.name;
        EXPECT_EQ(request->body, c.body) << c.name;
        EXPECT_EQ(request->trigger, platform::NotificationTrigger::calendar(minuteOf(2025, 3, 14, 10, 0), false)) << c.name;
    }

    // Starts from a block that would get a request, so the flag set on it is the only reason for
    // it to be skipped.
    auto marker = [&](auto set) {
        ScheduledBlockRef b = block("marker", ten, 15, QStringLiteral("x"));
        set(*b);
        return b;
    };
    // The last block begins exactly at the current time, so a start equal to now already counts as
    // past.
    const std::vector<std::pair<const char*, ScheduledBlockRef>> skipped{
        {"break", marker([](ScheduledBlock& b) { b.isBreak = true; })},
        {"breathing room", marker([](ScheduledBlock& b) { b.isBreathingRoom = true; })},
        {"calendar event", marker([](ScheduledBlock& b) { b.isCalendarEvent = true; })},
        {"already started", block("started", clock.now(), 30, QStringLiteral("y"))},
    };
    for (const auto& [name, b] : skipped)
        EXPECT_FALSE(scheduler.taskStartRequest(*b, day, doneBy, clock.now())) << name;
    EXPECT_TRUE(scheduler.taskStartRequest(*marker([](ScheduledBlock& b) { b.isBreathingRoom = false; }), day, doneBy, clock.now()))
        << "breathing room counts only when true";
}

TEST_F(NotificationFamiliesTest, LockingInADayReplacesOnlyThatDaysTaskStarts)
{
    preferences.taskStartNotificationsEnabled = true;
    const platform::Date friday = dateIn(kZone, 2025, 3, 14);
    const platform::Date saturday = dateIn(kZone, 2025, 3, 15);
    scheduler.scheduleTaskStarts({block("a", dateIn(kZone, 2025, 3, 14, 10), 30), block("b", dateIn(kZone, 2025, 3, 14, 11), 30)},
                                 friday, {});
    scheduler.scheduleTaskStarts({block("c", dateIn(kZone, 2025, 3, 15, 10), 30)}, saturday, {});
    ASSERT_EQ(pendingIDs().size(), 3u);

    // Locked in again: the earlier requests of Friday go, Saturday's stay.
    scheduler.scheduleTaskStarts({block("d", dateIn(kZone, 2025, 3, 14, 12), 30)}, friday, {});
    // "c" comes first because it was never removed, while "d" was added after it.
    EXPECT_EQ(pendingIDs(), (std::vector<QString>{"mirn.task.2025-03-15.c", "mirn.task.2025-03-14.d"}));

    // Every block already started: the day's requests go and none come, and the count says so.
    {
        platform::LogCapture log;
        // The block starts at 8:00 and the clock stands at 9:00, so it gets no request. The
        // pending "d" must go all the same.
        scheduler.scheduleTaskStarts({block("e", dateIn(kZone, 2025, 3, 14, 8), 30)}, friday, {});
        EXPECT_EQ(pendingIDs(), (std::vector<QString>{"mirn.task.2025-03-15.c"}));
        EXPECT_TRUE(log.contains("scheduled 0 task-start notifications for 2025-03-14"));
    }

    // With the setting off only the removal happens.
    scheduler.scheduleTaskStarts({block("f", dateIn(kZone, 2025, 3, 14, 12), 30)}, friday, {});
    preferences.taskStartNotificationsEnabled = false;
    scheduler.scheduleTaskStarts({block("g", dateIn(kZone, 2025, 3, 15, 12), 30)}, saturday, {});
    // The call with the setting off named Saturday, so it removed "c", added nothing and left
    // Friday's "f" alone.
    EXPECT_EQ(pendingIDs(), (std::vector<QString>{"mirn.task.2025-03-14.f"}));

    // The forms that take the pending requests from the caller (preferences changes) do the same.
    scheduler.scheduleTaskStarts(saturday, {block("h", dateIn(kZone, 2025, 3, 15, 9), 30)}, {}, pending());
    // The setting is still off, yet the call above scheduled "h": that form does not look at the
    // setting, so its caller has to. The pending list is fetched again because that call changed
    // it.
    scheduler.removeTaskStarts(friday, pending());
    EXPECT_EQ(pendingIDs(), (std::vector<QString>{"mirn.task.2025-03-15.h"}));

    // Moves on 24 hours, to the start of "h". Friday's "f" would have come due at 12:00 on the
    // way, so the count of 1 also shows that its removal held.
    clock.advance(dateIn(kZone, 2025, 3, 15, 9) - clock.now());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].identifier, "mirn.task.2025-03-15.h");
    EXPECT_TRUE(pending().empty());
}

TEST_F(NotificationFamiliesTest, MorningLetterIsArmedForTheNextWakeTime)
{
    struct Case {
        const char* name;
        platform::Date now;
        std::optional<int> wakeHour;
        std::optional<int> wakeMinute;
        platform::DateComponents expected;
    };
    // In the last case the clocks go from 2:00 to 3:00 that night. From 22:00 to 7:00 is nine
    // hours on the clock but eight in real time, so the wake time has to be found through the
    // calendar and not by adding fixed seconds.
    const std::vector<Case> cases{
        {"before the wake time: today", dateIn(kZone, 2025, 3, 14, 6), 7, 15, minuteOf(2025, 3, 14, 7, 15)},
        {"after the wake time: tomorrow", dateIn(kZone, 2025, 3, 14, 9), 7, 15, minuteOf(2025, 3, 15, 7, 15)},
        {"at the wake time: tomorrow", dateIn(kZone, 2025, 3, 14, 7, 15), 7, 15, minuteOf(2025, 3, 15, 7, 15)},
        {"no wake time: 8:00", dateIn(kZone, 2025, 3, 14, 7), std::nullopt, std::nullopt, minuteOf(2025, 3, 14, 8, 0)},
        {"across the spring change", dateIn(kZone, 2025, 3, 29, 22), 7, 0, minuteOf(2025, 3, 30, 7, 0)},
    };
    preferences.taskStartNotificationsEnabled = true;
    for (const Case& c : cases) {
        preferences.wakeTime.hour = c.wakeHour;
        preferences.wakeTime.minute = c.wakeMinute;
        clock.setNow(c.now);
        scheduler.armDailyLetter(QStringLiteral("Three blocks today."), preferences, c.now);
        const auto requests = pending();
        // The letter has one fixed identifier, so arming it again replaces it. After the second
        // case one is pending for 15 March; the third case sets the clock back and arms again, and
        // the count must still be 1.
        ASSERT_EQ(requests.size(), 1u) << c.name;
        EXPECT_EQ(requests[0].identifier, "mirn.dailyLetter.morning");
        EXPECT_EQ(requests[0].title, "Mirn");
        EXPECT_EQ(requests[0].body, "Three blocks today.");
        EXPECT_EQ(requests[0].trigger, platform::NotificationTrigger::calendar(c.expected, false)) << c.name;
    }

    // No line, or task-start notifications off: the armed letter goes and none comes.
    scheduler.armDailyLetter(std::nullopt, preferences, clock.now());
    EXPECT_TRUE(pending().empty());
    // Armed again so that the next call, with the setting off, has something to remove.
    scheduler.armDailyLetter(QStringLiteral("line"), preferences, clock.now());
    preferences.taskStartNotificationsEnabled = false;
    scheduler.armDailyLetter(QStringLiteral("line"), preferences, clock.now());
    EXPECT_TRUE(pending().empty());
}

TEST_F(NotificationFamiliesTest, TimerReminderFiresASecondLaterWhenTurnedOn)
{
    scheduler.scheduleTimerReminder(QStringLiteral("Timer complete"), QStringLiteral("Read reached its planned duration."));
    EXPECT_TRUE(pending().empty()) << "off by default";

    preferences.timerReminderNotificationsEnabled = true;
    // This is 9:00:00.75 in Berlin. The identifier uses the seconds with the fraction cut off, so
    // both reminders below get 1741939200 and the second takes the place of the first.
    clock.setNow(platform::Date::fromTimeIntervalSince1970(1741939200.75));
    scheduler.scheduleTimerReminder(QStringLiteral("Timer complete"), QStringLiteral("first"));
    scheduler.scheduleTimerReminder(QStringLiteral("Still working on Read?"), QStringLiteral("You're 5 min over the estimate."));
    const auto requests = pending();
    ASSERT_EQ(requests.size(), 1u) << "a second reminder within the same second replaces the first";
    EXPECT_EQ(requests[0].identifier, "mirn.timer.reminder.1741939200");
    EXPECT_EQ(requests[0].trigger, platform::NotificationTrigger::timeInterval(1.0, false));

    clock.advance(1.0);
    // One notification with the second text shows that the replaced reminder was not delivered as
    // well.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Still working on Read?");
    EXPECT_EQ(shown[0].body, "You're 5 min over the estimate.");
}

TEST_F(NotificationFamiliesTest, PermissionAnswersArmThePlanningReminderOnlyOnAGrant)
{
    preferences.planningReminderEnabled = true;
    preferences.planningReminderTime = timeOfDay(21, 5);

    platform::LogCapture log;
    // A refusal is tried with and without an error text. Neither may arm anything, although the
    // planning reminder is turned on.
    scheduler.handleAuthorization(false, std::nullopt);
    scheduler.handleAuthorization(false, QStringLiteral("no session"));
    EXPECT_TRUE(pending().empty());
    EXPECT_TRUE(log.contains("notification permission denied, notifications disabled"));
    EXPECT_TRUE(log.contains("notification permission error: no session"));

    scheduler.handleAuthorization(true, std::nullopt);
    ASSERT_EQ(pendingIDs(), (std::vector<QString>{"mirn.blueprint.reminder"}));
    // Hour and minute come from planningReminderTime, so the grant uses the preferences as they
    // stand when it arrives.
    EXPECT_EQ(pending()[0].trigger.dateComponents.hour, 21);
    EXPECT_EQ(pending()[0].trigger.dateComponents.minute, 5);
}

TEST_F(NotificationFamiliesTest, AsyncRequestWaitsForTheApplicationAtMostTwoSeconds)
{
    preferences.planningReminderEnabled = true;
    std::vector<bool> answers;

    // Becomes active after half a second: asked then.
    platform::DesktopNotificationCenter undecided(clock, [] { return calendarIn(kZone); }, [](const NotificationRequest&) {});
    // Uses a center of its own, since the fixture's is already authorized. It shares the fixture's
    // environment and so sees applicationActive change.
    NotificationScheduler waiting(undecided, environment());
    applicationActive = false;
    waiting.requestPermissionAsync([&answers](bool granted) { answers.push_back(granted); });
    // The looks are 0.1 seconds apart. Up to 0.45 they have found the application inactive; the
    // one at 0.5 is the first to find it active, so the answer is there by 0.55.
    clock.advance(0.45);
    EXPECT_TRUE(answers.empty());
    applicationActive = true;
    clock.advance(0.1);
    EXPECT_EQ(answers, std::vector<bool>{true});
    std::vector<NotificationRequest> armed;
    // pending() asks the fixture's center, so this one has to be asked directly.
    undecided.getPendingRequests([&armed](std::vector<NotificationRequest> r) { armed = std::move(r); });
    EXPECT_EQ(armed.size(), 1u) << "a grant arms the planning reminder";

    // Never active: asked anyway after twenty looks.
    applicationActive = false;
    waiting.requestPermissionAsync([&answers](bool granted) { answers.push_back(granted); });
    // Twenty looks end at 2.0 seconds, so 1.95 is still too early and 2.05 is past it. The wait
    // applies although the first request was already granted.
    clock.advance(1.95);
    EXPECT_EQ(answers.size(), 1u);
    clock.advance(0.1);
    EXPECT_EQ(answers.size(), 2u);
}

TEST(DesktopNotificationBody, TaskTextIsEscapedOnlyForAServiceThatReadsMarkup)
{
    const QString body = QStringLiteral("Fix <b>a < b</b> & c reached its planned duration.");
    // The ampersands that the escaping puts in must not be escaped again, so code that replaces
    // one character at a time has to take the ampersand first.
    EXPECT_EQ(platform::DesktopNotificationCenter::desktopBody(body, true),
              "Fix &lt;b&gt;a &lt; b&lt;/b&gt; &amp; c reached its planned duration.");
    // A service that does not read markup shows the text as it stands, so escaping it would put
    // entity codes before the reader.
    EXPECT_EQ(platform::DesktopNotificationCenter::desktopBody(body, false), body);
}
