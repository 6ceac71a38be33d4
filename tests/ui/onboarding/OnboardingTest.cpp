/*
 * Tests the onboarding flow over a real preferences manager and defaults store, first through its
 * own calls and then through the view by clicking. The flow is given no OnboardingEnvironment, so
 * howMirnHelps leads straight to ready and the walk has three steps. Finishing writes the
 * preferences and the keys for the first screen into the defaults store, where the tests read them
 * back. The fixture records the notifications on the way, in the order they are posted.
 */
#include "app/AppearanceMode.h"
#include "model/MirnPreferencesManager.h"
#include "model/WeeklyAvailability.h"
#include "platform/Clock.h"
#include "platform/DefaultsStore.h"
#include "platform/NotificationCenter.h"
#include "support/TestSupport.h"
#include "ui/kit/Motion.h"
#include "ui/onboarding/OnboardingFlow.h"
#include "ui/onboarding/OnboardingView.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QPushButton>

namespace mirn {
namespace {

// The energy profile the preferences manager pushes the rhythm into; onboarding reads nothing back.
class ProfileSettings final : public EnergyProfileSettings {
public:
    double endOfWorkHour() const override { return 17.0; }
    void setChronotype(Chronotype) override {}
    void setAwakeStartHour(int) override {}
    void setAwakeEndHour(int) override {}
};

class OnboardingTest : public ::testing::Test {
protected:
    OnboardingTest()
    {
        // The manager's outward effects end in empty callbacks, so updating preferences here
        // schedules nothing.
        PreferenceServices services;
        services.energyProfile = &profile;
        services.setWeekendSchedulingEnabled = [](bool) {};
        services.updatePlanningReminder = [](const UserPreferences&) {};
        services.setFocusSignalAutomation = [](bool) {};
        preferences = std::make_unique<MirnPreferencesManager>(defaults, clock, [] { return test::calendarIn("Europe/Berlin"); },
                                                               services, notifications);
        for (const char* name : {MirnPreferencesManager::kDidChangeNotification, kOnboardingDidCompleteNotification}) {
            notifications.addObserver(QString::fromLatin1(name), nullptr, [this](const platform::Notification& n) {
                // An implication: the completion notification must carry no sender, while the
                // change notification may have one.
                EXPECT_TRUE(n.name != QLatin1String(kOnboardingDidCompleteNotification) || n.sender == nullptr);
                // Both names go into one list, so a test can check their order as well as their
                // number.
                posted.push_back(n.name);
            });
        }
    }

    platform::ManualClock clock;
    platform::DefaultsStore defaults{QStringLiteral("onboarding-tests")};
    platform::NotificationCenter notifications;
    ProfileSettings profile;
    // Declared after the clock, defaults, notifications and profile it was built with. Members are
    // destroyed in reverse, so the manager goes before them; keep it below them.
    std::unique_ptr<MirnPreferencesManager> preferences;
    std::vector<QString> posted;
};

TEST_F(OnboardingTest, BackAndContinueWalkTheStepsThatExist)
{
    OnboardingFlow flow(*preferences, defaults, notifications);
    EXPECT_EQ(flow.step(), OnboardingStep::welcome);
    EXPECT_FALSE(flow.showsNavigation());
    // The fraction counts all nine steps, even those this flow skips: welcome is 1/9, and ready,
    // with raw value 8, is 9/9.
    EXPECT_DOUBLE_EQ(flow.progressFraction(), 1.0 / 9);

    flow.goForward();
    EXPECT_EQ(flow.step(), OnboardingStep::howMirnHelps);
    EXPECT_TRUE(flow.showsNavigation());
    EXPECT_TRUE(flow.goingForward());
    flow.goBack();
    EXPECT_EQ(flow.step(), OnboardingStep::welcome);
    EXPECT_FALSE(flow.goingForward());
    // Back on the first step stays there, just as going forward from the last does further down.
    flow.goBack();
    EXPECT_EQ(flow.step(), OnboardingStep::welcome);

    flow.go(OnboardingStep::howMirnHelps);
    flow.goForward();
    // The raw values between these two steps are passed over, so the progress jumps from 2/9 to 1.
    EXPECT_EQ(flow.step(), OnboardingStep::ready);
    EXPECT_FALSE(flow.showsNavigation());
    EXPECT_DOUBLE_EQ(flow.progressFraction(), 1.0);
    flow.goForward();
    EXPECT_EQ(flow.step(), OnboardingStep::ready);

    // Raw values run from 0 to 8; one beyond either end gives no step instead of the nearest one.
    EXPECT_EQ(onboardingStepFromRaw(8), OnboardingStep::ready);
    EXPECT_FALSE(onboardingStepFromRaw(9).has_value());
    EXPECT_FALSE(onboardingStepFromRaw(-1).has_value());
}

TEST_F(OnboardingTest, CompletionStoresOneWholePreferencesValueThenAnnouncesItOnce)
{
    // Sets values of two kinds: lists, colours, the student answer and calendars, which completion
    // must carry over, and commitments, focus signal, start notifications and the weekend choice,
    // which it must replace.
    UserPreferences before = preferences->preferences();
    before.justReminderListIDs = {QStringLiteral("errands")};
    before.hiddenTasksPageListIDs = {QStringLiteral("archive")};
    before.listColorOverrides = {{QStringLiteral("errands"), QStringLiteral("sage")}};
    before.isStudent = true;
    before.recurringCommitmentIDs = {QUuid::createUuid()};
    before.focusSignalEnabled = true;
    before.taskStartNotificationsEnabled = true;
    before.weekendSchedulingEnabled = false;  // no week is stored: completion takes weekends as open
    before.selectedCalendarIDs = {QStringLiteral("work")};
    preferences->update(before);
    // Drops whatever the update above posted, so that only the notifications from finish are
    // counted.
    posted.clear();

    OnboardingFlow flow(*preferences, defaults, notifications);
    flow.finish(AppTab::tasks);
    // The second call must do nothing: the list of posted names below has room for one pair.
    flow.finish(AppTab::tasks);

    // Loaded from the store, not asked of the manager, so this shows what was really saved.
    const UserPreferences after = UserPreferences::load(defaults);
    EXPECT_TRUE(after.hasCompletedOnboarding);
    EXPECT_EQ(after.justReminderListIDs, before.justReminderListIDs);
    EXPECT_EQ(after.hiddenTasksPageListIDs, before.hiddenTasksPageListIDs);
    EXPECT_EQ(after.listColorOverrides, before.listColorOverrides);
    EXPECT_EQ(after.isStudent, std::optional<bool>(true));
    EXPECT_EQ(after.selectedCalendarIDs, before.selectedCalendarIDs);
    EXPECT_TRUE(after.recurringCommitmentIDs.empty());
    EXPECT_FALSE(after.focusSignalEnabled);
    EXPECT_FALSE(after.taskStartNotificationsEnabled);
    EXPECT_FALSE(after.planningReminderEnabled);
    // The reminder's time is set to 20:30 although the reminder itself stays off.
    EXPECT_EQ(after.planningReminderTime, timeOfDay(20, 30));
    EXPECT_TRUE(after.weekendSchedulingEnabled);
    EXPECT_EQ(after.assistantPosture, AssistantPosture::suggest);
    EXPECT_EQ(defaults.string(QString::fromLatin1(kPostOnboardingDestinationKey)), QStringLiteral("Tasks"));
    EXPECT_TRUE(defaults.boolean(QString::fromLatin1(kFocusQuickAddAfterOnboardingKey)));
    // The change is posted before the completion.
    EXPECT_EQ(posted, (std::vector<QString>{QString::fromLatin1(MirnPreferencesManager::kDidChangeNotification),
                                            QString::fromLatin1(kOnboardingDidCompleteNotification)}));
}

TEST_F(OnboardingTest, AStoredWeekKeepsTheWeekendChoice)
{
    // A default week is enough: that one is stored at all makes completion keep the weekend
    // choice, where the previous test saw false turned into true.
    WeeklyAvailability().save(defaults);
    UserPreferences before = preferences->preferences();
    before.weekendSchedulingEnabled = false;
    preferences->update(before);
    OnboardingFlow flow(*preferences, defaults, notifications);
    flow.finish(AppTab::now);
    EXPECT_FALSE(UserPreferences::load(defaults).weekendSchedulingEnabled);
    EXPECT_EQ(defaults.string(QString::fromLatin1(kPostOnboardingDestinationKey)), QStringLiteral("Now"));
    // For a destination other than Tasks the quick-add key is absent, not stored as false.
    EXPECT_FALSE(defaults.object(QString::fromLatin1(kFocusQuickAddAfterOnboardingKey)).has_value());
}

TEST_F(OnboardingTest, ThePersonCanAlwaysClickThroughToTheEnd)
{
    // Without animations a new page is in place once events are processed, with no clock to
    // advance. The setting is shared by the whole process, hence the reset at the end.
    MirnMotion::setAnimationsEnabled(false);
    OnboardingView view(*preferences, defaults, notifications);
    view.resize(1000, 700);
    // Needed for the isVisible checks: children of a window that is not shown count as not
    // visible.
    view.show();
    const QString screenshots = qEnvironmentVariable("MIRN_SCREENSHOTS");
    const auto capture = [&](const QString& name) {
        // Pictures are taken only when the environment variable names a folder that exists or can
        // be made; otherwise the walk runs without them.
        if (screenshots.isEmpty() || !QDir().mkpath(screenshots))
            return;
        for (AppearanceMode mode : {AppearanceMode::light, AppearanceMode::dark}) {
            setApplicationAppearance(mode);
            // Lets the widgets take on the new appearance before they are grabbed.
            QCoreApplication::processEvents();
            view.grab().save(QStringLiteral("%1/Onboarding-%2-%3.png").arg(screenshots, name, toRaw(mode)));
        }
        setApplicationAppearance(AppearanceMode::system);
    };

    capture(QStringLiteral("welcome"));
    EXPECT_FALSE(view.backButton()->isVisible());
    ASSERT_NE(view.stepButton(), nullptr);
    EXPECT_EQ(view.stepButton()->text(), QStringLiteral("Get started"));
    view.stepButton()->click();
    QCoreApplication::processEvents();

    capture(QStringLiteral("howMirnHelps"));
    EXPECT_TRUE(view.continueButton()->isVisible());
    // This page has no button of its own and relies on the navigation's Continue; welcome and
    // ready are the other way round.
    EXPECT_EQ(view.stepButton(), nullptr);
    view.continueButton()->click();
    QCoreApplication::processEvents();

    capture(QStringLiteral("ready"));
    ASSERT_NE(view.stepButton(), nullptr);
    EXPECT_EQ(view.stepButton()->text(), QStringLiteral("Add first task"));
    view.stepButton()->click();
    // Read without processing events first: the click itself completes onboarding.
    EXPECT_TRUE(preferences->preferences().hasCompletedOnboarding);
    MirnMotion::setAnimationsEnabled(true);
}

}  // namespace
}  // namespace mirn
