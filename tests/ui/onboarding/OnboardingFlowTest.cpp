/*
 * Exercises the onboarding flow without a window: walking its steps, gating on permissions,
 * scoring the quiz, offering a week and storing the result. Each test starts from a fixture that
 * joins a harness (clock, event store, defaults, preferences, notifications) to a notification
 * center that answers at once, then builds a flow over them. Tests change that shared state, drive
 * the flow and read back either its getters or the preferences reloaded from defaults. Since
 * answers come synchronously and waiting runs on the harness's clock, results can be checked right
 * after a call or a clock advance.
 */
#include "letters/NotificationScheduler.h"
#include "model/MirnPreferencesManager.h"
#include "model/WeeklyAvailability.h"
#include "support/CentralStateHarness.h"
#include "support/TestSupport.h"
#include "ui/onboarding/OnboardingFlow.h"

#include <gtest/gtest.h>

namespace mirn {
namespace {

using platform::AuthorizationStatus;
using platform::NotificationAuthorizationStatus;

// A notification center that only answers what it was told.
class AnsweringNotificationCenter final : public platform::UserNotificationCenter {
public:
    // The status is updated before the completion runs, so a status query made from inside the
    // completion already sees the decision. The completion runs before this returns, which lets a
    // test assert straight after the call. The flag it passes is true for authorized alone; a
    // provisional grant would report false.
    void requestAuthorization(std::function<void(bool, std::optional<QString>)> completion) override
    {
        ++requests;
        status = grantOnRequest;
        completion(status == NotificationAuthorizationStatus::authorized, std::nullopt);
    }
    void getAuthorizationStatus(std::function<void(NotificationAuthorizationStatus)> completion) override { completion(status); }
    // Scheduled requests are dropped, and the pending list is always empty, so no state but the
    // authorization carries over between calls.
    void add(const platform::NotificationRequest&, ErrorHandler) override {}
    void removePendingRequests(const QStringList&) override {}
    void getPendingRequests(std::function<void(std::vector<platform::NotificationRequest>)> completion) override { completion({}); }

    // A test may set this directly to act as a decision made earlier, without raising the request
    // count.
    NotificationAuthorizationStatus status = NotificationAuthorizationStatus::notDetermined;
    // Becomes the status at the next request, so it has to be set before the request is made.
    NotificationAuthorizationStatus grantOnRequest = NotificationAuthorizationStatus::authorized;
    int requests = 0;
};

class OnboardingFlowTest : public ::testing::Test {
protected:
    // The zone and date are fixed so that times do not depend on the machine running the test.
    OnboardingFlowTest() : h("Europe/Berlin", test::dateIn("Europe/Berlin", 2025, 3, 5, 10), options())
    {
        for (const char* name : {MirnPreferencesManager::kDidChangeNotification, kOnboardingDidCompleteNotification}) {
            // Both names feed one list, so a test can check the order between the two
            // notifications and not just their number.
            h.notifications.addObserver(QString::fromLatin1(name), nullptr, [this](const platform::Notification& n) {
                // Reads as an implication: if this is the completion notification, its sender must
                // be null. Preference changes may carry any sender.
                EXPECT_TRUE(n.name != QLatin1String(kOnboardingDidCompleteNotification) || n.sender == nullptr);
                posted.push_back(n.name);
            });
        }
    }

    // Static because it is called while the first member is being initialized, before the rest of
    // the fixture exists.
    static test::CentralStateHarness::Options options()
    {
        test::CentralStateHarness::Options options;
        options.defaultsSuite = QStringLiteral("onboarding-flow-tests");
        return options;
    }

    // Each call gives a fresh flow over the same preferences and defaults, so a second flow in one
    // test sees what was stored before. The callbacks capture the fixture and are evaluated when
    // called: changing serviceAvailable later affects a flow that already exists. The flow must
    // not outlive the fixture.
    std::unique_ptr<OnboardingFlow> makeFlow()
    {
        OnboardingEnvironment environment;
        environment.calendarManager = h.calendarManager.get();
        environment.notificationScheduler = &scheduler;
        environment.notificationServiceAvailable = [this] { return serviceAvailable; };
        environment.calendar = [this] { return h.calendar(); };
        return std::make_unique<OnboardingFlow>(*h.preferences, h.defaults, h.notifications, environment);
    }

    // Declaration order matters here: the scheduler below takes the center and the address of this
    // harness's clock, so both must be constructed before it and destroyed after it.
    test::CentralStateHarness h;
    AnsweringNotificationCenter center;
    // Active unless a test says otherwise; its looks wait on the harness's clock.
    bool applicationActive = true;
    // The last callback reads applicationActive at each look, so a test can flip it while a
    // request is waiting.
    NotificationScheduler scheduler{center, NotificationScheduler::Environment{&h.clock, {}, {}, [this] { return applicationActive; }}};
    bool serviceAvailable = true;
    std::vector<QString> posted;
};

TEST_F(OnboardingFlowTest, BackAndContinueWalkEveryStepAndEveryQuizQuestion)
{
    auto flow = makeFlow();
    EXPECT_FALSE(flow->showsNavigation());
    // Nine steps, with the current one counted as reached: welcome is the first, hence 1/9.
    EXPECT_DOUBLE_EQ(flow->progressFraction(), 1.0 / 9);

    // Forward: one step at a time, the quiz one question at a time.
    std::vector<std::pair<OnboardingStep, int>> seen;
    std::vector<double> progress;
    // This ends only because the harness starts with tasks and calendars readable; otherwise
    // goForward would stay on the permissions step and the loop would never finish.
    while (flow->step() != OnboardingStep::ready) {
        flow->goForward();
        seen.emplace_back(flow->step(), flow->question());
        progress.push_back(flow->progressFraction());
    }
    // The question index is kept after the quiz is left, which is why the last three steps still
    // report 4.
    const std::vector<std::pair<OnboardingStep, int>> expected{
        {OnboardingStep::howMirnHelps, 0},   {OnboardingStep::permissions, 0},    {OnboardingStep::calendarSelection, 0},
        {OnboardingStep::dailyRhythm, 0},    {OnboardingStep::chronotypeQuiz, 0}, {OnboardingStep::chronotypeQuiz, 1},
        {OnboardingStep::chronotypeQuiz, 2}, {OnboardingStep::chronotypeQuiz, 3}, {OnboardingStep::chronotypeQuiz, 4},
        {OnboardingStep::chooseHours, 4},    {OnboardingStep::firstList, 4},      {OnboardingStep::ready, 4}};
    EXPECT_EQ(seen, expected);
    // Within the quiz each of the five questions adds a fifth of a step. Five steps lie before it,
    // so the first question gives (5 + 1/5) / 9 and the last (5 + 5/5) / 9, which is the 6.0 / 9
    // below.
    EXPECT_NEAR(progress[4], 5.2 / 9, 1e-12);
    EXPECT_NEAR(progress[8], 6.0 / 9, 1e-12);
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
    EXPECT_FALSE(flow->showsNavigation());
    // Going forward from the last step changes nothing.
    flow->goForward();
    EXPECT_EQ(flow->step(), OnboardingStep::ready);

    // Back from the hours enters the quiz at its last question; Back on its first leaves for the rhythm.
    flow->go(OnboardingStep::chooseHours);
    flow->goBack();
    EXPECT_EQ(flow->step(), OnboardingStep::chronotypeQuiz);
    EXPECT_EQ(flow->question(), 4);
    EXPECT_FALSE(flow->goingForward());
    // Four steps back take the question from 4 to 0 without leaving the quiz; the fifth, below,
    // leaves it.
    for (int i = 0; i < 4; ++i)
        flow->goBack();
    EXPECT_EQ(flow->question(), 0);
    flow->goBack();
    EXPECT_EQ(flow->step(), OnboardingStep::dailyRhythm);
    flow->go(OnboardingStep::howMirnHelps);
    // The first Back reaches welcome, and the second has nowhere to go and stays there.
    flow->goBack();
    flow->goBack();
    EXPECT_EQ(flow->step(), OnboardingStep::welcome);

    // Raw values run from 0 to 8; anything outside gives no step rather than being clamped.
    EXPECT_EQ(onboardingStepFromRaw(8), OnboardingStep::ready);
    EXPECT_FALSE(onboardingStepFromRaw(9).has_value());
    EXPECT_FALSE(onboardingStepFromRaw(-1).has_value());
}

TEST_F(OnboardingFlowTest, TheFolderStepHoldsContinueUntilTasksAndCalendarsCanBothBeRead)
{
    struct Case {
        AuthorizationStatus reminders;
        AuthorizationStatus events;
        bool canLeave;
    };
    const Case cases[] = {
        {AuthorizationStatus::fullAccess, AuthorizationStatus::fullAccess, true},
        {AuthorizationStatus::fullAccess, AuthorizationStatus::denied, false},
        {AuthorizationStatus::denied, AuthorizationStatus::fullAccess, false},
        {AuthorizationStatus::notDetermined, AuthorizationStatus::notDetermined, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.reminders) << "/" << static_cast<int>(c.events));
        h.store->setAuthorizationStatus(platform::EntityType::reminder, c.reminders);
        h.store->setAuthorizationStatus(platform::EntityType::event, c.events);
        // The manager holds its own view of the access, so it must be refreshed after the store
        // changes and before the flow asks whether it can continue.
        h.calendarManager->refreshAuthorization();
        auto flow = makeFlow();
        flow->go(OnboardingStep::permissions);
        EXPECT_EQ(flow->canContinue(), c.canLeave);
        flow->goForward();
        EXPECT_EQ(flow->step(), c.canLeave ? OnboardingStep::calendarSelection : OnboardingStep::permissions);
        // Going back is never held. From a blocked permissions step it leads to the step before;
        // after a successful Continue it returns to permissions.
        flow->goBack();
        EXPECT_EQ(flow->step(), c.canLeave ? OnboardingStep::permissions : OnboardingStep::howMirnHelps);
    }
}

TEST_F(OnboardingFlowTest, StatusTextsSayWhatWasDecidedAndWhetherTheDesktopCanNotify)
{
    const QString allowed = QStringLiteral("Calendar access allowed");
    // The first argument is the access the manager currently has, the second the status the system
    // reports. The allowed text is used only when the first is true.
    EXPECT_EQ(OnboardingFlow::accessStatusText(true, AuthorizationStatus::fullAccess, allowed), allowed);
    EXPECT_EQ(OnboardingFlow::accessStatusText(false, AuthorizationStatus::denied, allowed), QStringLiteral("Off in System Settings"));
    // A full access the manager has not picked up yet is a decision all the same.
    EXPECT_EQ(OnboardingFlow::accessStatusText(false, AuthorizationStatus::fullAccess, allowed),
              QStringLiteral("Off in System Settings"));
    EXPECT_EQ(OnboardingFlow::accessStatusText(false, AuthorizationStatus::notDetermined, allowed), QStringLiteral("Not requested"));

    struct Case {
        NotificationAuthorizationStatus status;
        bool service;
        bool enabled;
        bool denied;
        const char* text;
    };
    const Case cases[] = {
        {NotificationAuthorizationStatus::provisional, true, true, false, "Notifications allowed"},
        {NotificationAuthorizationStatus::authorized, true, true, false, "Notifications allowed"},
        {NotificationAuthorizationStatus::denied, true, false, true, "Off in your desktop's settings"},
        {NotificationAuthorizationStatus::ephemeral, true, false, false, "Not requested"},
        {NotificationAuthorizationStatus::notDetermined, true, false, false, "Not requested"},
        // Granted, but nothing on this desktop would show them.
        {NotificationAuthorizationStatus::authorized, false, false, false, "No notification service is running on this desktop"},
    };
    auto flow = makeFlow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The service is looked up through the callback, so it must be set before the getters
        // below are read. One flow serves all rows, which also shows that a new status fully
        // replaces the last.
        serviceAvailable = c.service;
        flow->applyNotificationStatus(c.status);
        EXPECT_EQ(flow->notificationsEnabled(), c.enabled);
        EXPECT_EQ(flow->notificationsDenied(), c.denied);
        EXPECT_EQ(flow->notificationStatusText(), QString::fromUtf8(c.text));
    }

    // A request asks the center and shows what it then reports.
    serviceAvailable = true;
    // The application is active here, so the center is asked at once and no clock advance is
    // needed.
    flow->requestNotifications();
    EXPECT_EQ(center.requests, 1);
    EXPECT_EQ(flow->notificationStatusText(), QStringLiteral("Notifications allowed"));
}

TEST_F(OnboardingFlowTest, TheNotificationRequestWaitsUntilTheApplicationIsActive)
{
    auto flow = makeFlow();
    applicationActive = false;
    flow->requestNotifications();
    // Several looks have passed by 0.35 seconds, all finding the application inactive. The next
    // falls before 0.45, so the advance of 0.1 below is enough once the application is active.
    h.clock.advance(0.35);
    EXPECT_EQ(center.requests, 0) << "asked while the window was not yet in front";
    EXPECT_EQ(flow->notificationStatusText(), QStringLiteral("Not requested"));

    applicationActive = true;
    h.clock.advance(0.1);
    EXPECT_EQ(center.requests, 1);
    EXPECT_EQ(flow->notificationStatusText(), QStringLiteral("Notifications allowed"));

    // Never active: asked all the same after the last of twenty looks.
    applicationActive = false;
    center.grantOnRequest = NotificationAuthorizationStatus::denied;
    flow->requestNotifications();
    // At 1.8 seconds the looks are not yet used up, so the count is still the 1 from the first
    // request. By 2.1 the last look has passed and the request goes out regardless.
    h.clock.advance(1.8);
    EXPECT_EQ(center.requests, 1);
    h.clock.advance(0.3);
    EXPECT_EQ(center.requests, 2);
    EXPECT_EQ(flow->notificationStatusText(), QStringLiteral("Off in your desktop's settings"));
}

TEST_F(OnboardingFlowTest, TheQuizScoresIntoAChronotype)
{
    using namespace RMEQ;
    struct Case {
        Answers answers;
        int score;
        Chronotype chronotype;
    };
    // Scores up to 11 give wolf, 12 to 17 bear, and 18 upward lion. Unchanged default answers land
    // on 15, inside bear. In each pair of edge rows only the get-up time differs, moving the score
    // by one point across the boundary.
    const Case cases[] = {
        {Answers{}, 15, Chronotype::bear},
        {{GetUpTime::fiveToSixThirty, MorningTiredness::veryRefreshed, EveningTiredness::eightToNine, FeelBestPeak::fiveToEight,
          SelfAssessment::definitelyMorning},
         25, Chronotype::lion},
        {{GetUpTime::elevenToNoon, MorningTiredness::veryTired, EveningTiredness::twoToThree, FeelBestPeak::tenToFiveAM,
          SelfAssessment::definitelyEvening},
         4, Chronotype::wolf},
        // The edges: 11, 12, 17 and 18.
        {{GetUpTime::elevenToNoon, MorningTiredness::fairlyTired, EveningTiredness::tenFifteenToTwelveFortyFive,
          FeelBestPeak::tenToFive, SelfAssessment::ratherEvening},
         11, Chronotype::wolf},
        {{GetUpTime::nineFortyFiveToEleven, MorningTiredness::fairlyTired, EveningTiredness::tenFifteenToTwelveFortyFive,
          FeelBestPeak::tenToFive, SelfAssessment::ratherEvening},
         12, Chronotype::bear},
        {{GetUpTime::sixThirtyToSevenFortyFive, MorningTiredness::fairlyRefreshed, EveningTiredness::tenFifteenToTwelveFortyFive,
          FeelBestPeak::tenToFive, SelfAssessment::ratherMorning},
         17, Chronotype::bear},
        {{GetUpTime::fiveToSixThirty, MorningTiredness::fairlyRefreshed, EveningTiredness::tenFifteenToTwelveFortyFive,
          FeelBestPeak::tenToFive, SelfAssessment::ratherMorning},
         18, Chronotype::lion},
    };
    auto flow = makeFlow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.score);
        flow->setAnswers(c.answers);
        EXPECT_EQ(flow->chronotypeScore(), c.score);
        EXPECT_EQ(flow->chronotype(), c.chronotype);
    }
}

TEST_F(OnboardingFlowTest, TheOfferedWeekFollowsTheRhythmAndClosesWeekendsOnlyWhenWeekendsAreOff)
{
    // Weekdays are numbered with 1 as Sunday and 7 as Saturday, so Monday is 2; index() turns such
    // a number into a position in days.
    const std::set<int> weekend{1, 7};
    const WeeklyAvailability week =
        OnboardingFlow::weekFromAnswers(timeOfDay(8, 0), timeOfDay(22, 0), Chronotype::bear, false, weekend);
    const DayAvailability monday = week.days[static_cast<std::size_t>(WeeklyAvailability::index(2))];
    // Minutes count from midnight: 8:00 is 480 and 22:00 is 1320. For a bear the edge lies 120
    // minutes before the end, at 1200.
    EXPECT_EQ(monday.startMinute, 480);
    EXPECT_EQ(monday.endMinute, 1320);
    EXPECT_EQ(monday.edgeMinute, std::optional<qint64>(1200));
    EXPECT_TRUE(monday.gaps.empty());
    for (int day : weekend) {
        const DayAvailability closed = week.days[static_cast<std::size_t>(WeeklyAvailability::index(day))];
        EXPECT_TRUE(closed.isClosed());
        EXPECT_FALSE(closed.edgeMinute.has_value());
        // A closed day keeps its hours and is closed by one gap over the whole span, from 480 to
        // 1320.
        EXPECT_EQ(closed.gaps, (std::vector<AvailabilityGap>{{480, 1320}}));
    }
    EXPECT_FALSE(OnboardingFlow::weekFromAnswers(timeOfDay(8, 0), timeOfDay(22, 0), Chronotype::bear, true, weekend)
                     .days[0]
                     .isClosed());

    // A bedtime after midnight, or at the wake hour, is on the next day.
    const DayAvailability late =
        OnboardingFlow::weekFromAnswers(timeOfDay(8, 0), timeOfDay(1, 0), Chronotype::bear, true, weekend).days[3];
    // 1:00 is minute 60, plus 1440 for the next day, giving 1500; the edge follows it to 1380.
    EXPECT_EQ(late.endMinute, 1500);
    EXPECT_EQ(late.edgeMinute, std::optional<qint64>(1380));
    // Equal wake and bed times mean a full day of 24 hours, not an empty one: 480 + 1440 is 1920.
    EXPECT_EQ(OnboardingFlow::weekFromAnswers(timeOfDay(8, 0), timeOfDay(8, 0), Chronotype::bear, true, weekend).days[3].endMinute,
              32 * 60);

    // Nothing stored: weekends are open like the other days. A stored week wins over the answers.
    auto flow = makeFlow();
    for (const DayAvailability& day : flow->initialWeek().days)
        EXPECT_FALSE(day.isClosed());
    const WeeklyAvailability stored = WeeklyAvailability::defaultWeek();
    stored.save(h.defaults);
    // The same flow gives a different week after the save, so the stored week is read at each call
    // and not kept from construction.
    EXPECT_EQ(flow->initialWeek(), stored);
}

TEST_F(OnboardingFlowTest, CompletionStoresOneWholePreferencesValueThenAnnouncesItOnce)
{
    // These values are set away from what completion writes, so that the checks below can tell
    // fields that are carried over from fields that are reset.
    UserPreferences before = h.preferences->preferences();
    before.justReminderListIDs = {QStringLiteral("errands")};
    before.hiddenTasksPageListIDs = {QStringLiteral("archive")};
    before.listColorOverrides = {{QStringLiteral("errands"), QStringLiteral("sage")}};
    before.isStudent = true;
    before.recurringCommitmentIDs = {QUuid::createUuid()};
    before.focusSignalEnabled = true;
    before.weekendSchedulingEnabled = false;  // no week is stored: completion takes weekends as open
    // Matches none of the calendars added below, so it must vanish from the stored selection.
    before.selectedCalendarIDs = {QStringLiteral("gone")};
    h.preferences->update(before);
    const platform::StoreCalendar work = h.addCalendar(QStringLiteral("Work"), {0.2, 0.4, 0.6, 1.0});
    const platform::StoreCalendar home = h.addCalendar(QStringLiteral("Home"), {0.6, 0.4, 0.2, 1.0});
    h.calendarManager->refreshAuthorization();
    // Drops whatever the setup posted, leaving only what finishing the flow announces.
    posted.clear();

    auto flow = makeFlow();
    // Two entries, one for each calendar added; the unknown identifier gets none.
    ASSERT_EQ(flow->calendarSelections().size(), 2u);
    flow->setCalendarSelected(work.calendarIdentifier, true);
    flow->setCalendarSelected(home.calendarIdentifier, false);
    flow->setWakeTime(timeOfDay(6, 30));
    flow->setBedTime(timeOfDay(23, 0));
    flow->setAnswers({RMEQ::GetUpTime::fiveToSixThirty, RMEQ::MorningTiredness::veryRefreshed, RMEQ::EveningTiredness::eightToNine,
                      RMEQ::FeelBestPeak::fiveToEight, RMEQ::SelfAssessment::definitelyMorning});
    center.status = NotificationAuthorizationStatus::authorized;
    // Reads the status without asking for permission. The flow must know of the grant before
    // finishing, since that decides the notification switches.
    flow->refreshNotificationStatus();
    flow->finish(AppTab::tasks);
    // The second call must have no further effect; the exact list of posted names at the end would
    // show a repeat.
    flow->finish(AppTab::tasks);

    // Loaded afresh from defaults, so the checks cover what was persisted and not just what the
    // manager holds in memory.
    const UserPreferences after = UserPreferences::load(h.defaults);
    EXPECT_TRUE(after.hasCompletedOnboarding);
    EXPECT_EQ(after.selectedCalendarIDs, QStringList{work.calendarIdentifier});
    EXPECT_EQ(after.wakeTime, timeOfDay(6, 30));
    EXPECT_EQ(after.bedTime, timeOfDay(23, 0));
    EXPECT_EQ(after.chronotype, Chronotype::lion);
    EXPECT_FALSE(after.chronotypeManuallyOverridden);
    // Settings the flow never asks about survive completion, unlike the commitments and the focus
    // signal, which are cleared further down.
    EXPECT_EQ(after.justReminderListIDs, before.justReminderListIDs);
    EXPECT_EQ(after.hiddenTasksPageListIDs, before.hiddenTasksPageListIDs);
    EXPECT_EQ(after.listColorOverrides, before.listColorOverrides);
    EXPECT_EQ(after.isStudent, std::optional<bool>(true));
    EXPECT_TRUE(after.recurringCommitmentIDs.empty());
    EXPECT_FALSE(after.focusSignalEnabled);
    EXPECT_TRUE(after.planningReminderEnabled);
    EXPECT_TRUE(after.taskStartNotificationsEnabled);
    EXPECT_TRUE(after.timerReminderNotificationsEnabled);
    EXPECT_TRUE(after.budgetWarningNotificationsEnabled);
    EXPECT_EQ(after.planningReminderTime, timeOfDay(20, 30));
    EXPECT_TRUE(after.weekendSchedulingEnabled);
    EXPECT_EQ(after.assistantPosture, AssistantPosture::suggest);
    EXPECT_EQ(h.defaults.string(QString::fromLatin1(kPostOnboardingDestinationKey)), QStringLiteral("Tasks"));
    EXPECT_TRUE(h.defaults.boolean(QString::fromLatin1(kFocusQuickAddAfterOnboardingKey)));
    // The preference change comes first, so whoever reacts to completion does so after the new
    // preferences were announced. Exactly one of each is allowed.
    EXPECT_EQ(posted, (std::vector<QString>{QString::fromLatin1(MirnPreferencesManager::kDidChangeNotification),
                                            QString::fromLatin1(kOnboardingDidCompleteNotification)}));
}

TEST_F(OnboardingFlowTest, WithoutNotificationsOrAStoredWeekTheSwitchesStayOffAndTheWeekendChoiceStands)
{
    // Saving a week is what sets this test apart from the previous one: with none stored, a
    // weekend choice of false came back as true, while here it is kept.
    WeeklyAvailability().save(h.defaults);
    UserPreferences before = h.preferences->preferences();
    before.weekendSchedulingEnabled = false;
    h.preferences->update(before);
    auto flow = makeFlow();
    flow->finish(AppTab::now);
    const UserPreferences after = UserPreferences::load(h.defaults);
    EXPECT_FALSE(after.weekendSchedulingEnabled);
    // The center was never asked and still reports notDetermined, so completion leaves the
    // notification switches off.
    EXPECT_FALSE(after.planningReminderEnabled);
    EXPECT_FALSE(after.taskStartNotificationsEnabled);
    EXPECT_EQ(h.defaults.string(QString::fromLatin1(kPostOnboardingDestinationKey)), QStringLiteral("Now"));
    // The key must be absent, not stored as false: finishing to a tab other than tasks does not
    // write it.
    EXPECT_FALSE(h.defaults.object(QString::fromLatin1(kFocusQuickAddAfterOnboardingKey)).has_value());
}

}  // namespace
}  // namespace mirn
