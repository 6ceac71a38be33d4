/*
 * Checks that the start-up work runs once however many windows show, asks about accessibility only
 * when the focus signal is on, and leaves a hook that commits edits and then closes panels. The
 * fixture hands StartUpWork callbacks that append to one event list and keep the termination hook,
 * so a test can read the order of the steps and play the quit itself. Where a test depends on the
 * focus preference, it stores it before the work runs. Sittings live in an in-memory store, so
 * pruning can be checked by counting what is left.
 */
#include "ShellHarness.h"

#include "model/MirnFlux.h"
#include "model/MirnSchemaV7.h"
#include "model/SittingRecord.h"
#include "platform/Logger.h"
#include "platform/ModelContainer.h"
#include "platform/Workspace.h"
#include "ui/kit/AppTab.h"
#include "ui/kit/Motion.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/StartUpWork.h"

#include <gtest/gtest.h>

namespace mirn {
namespace {

// A desktop whose trust answer the test sets; it counts the questions and the observers.
class ScriptedWorkspace final : public platform::Workspace {
public:
    // Keeps the prompt flag of every question, so a test can tell a silent check (false) from one
    // that may show the system's prompt (true).
    bool isAccessibilityTrusted(bool prompt) override
    {
        prompts.push_back(prompt);
        return trusted;
    }
    std::optional<platform::RunningApplication> frontmostApplication() override { return std::nullopt; }

    bool trusted = true;
    std::vector<bool> prompts;
};

// Sitting n starts n minutes before sitting 0, so a larger taskID means an older record: with a
// count of 1005, taskID 0 is the newest and 1004 the oldest.
std::shared_ptr<platform::ModelContainer> storeWithSittings(int count)
{
    platform::ModelConfiguration configuration;
    configuration.isStoredInMemoryOnly = true;
    auto container = platform::ModelContainer::open(MirnSchemaV7::schema(), configuration);
    platform::ModelContext& context = container->mainContext();
    for (int index = 0; index < count; ++index) {
        auto sitting = std::make_shared<SittingRecord>();
        // Inserted newest first, so the order of insertion is not the order of age.
        sitting->setStartedAt(platform::Date(1e6 - index * 60.0));
        sitting->setTaskID(QString::number(index));
        context.insert(sitting);
    }
    context.save();
    return container;
}

class StartUpWorkTest : public ::testing::Test {
protected:
    // The animation switch is static and would outlive the test, so the destructor turns it back
    // on for whatever runs next in the process.
    StartUpWorkTest() { MirnMotion::setAnimationsEnabled(false); }
    ~StartUpWorkTest() override { MirnMotion::setAnimationsEnabled(true); }

    void setFocusSignal(bool enabled)
    {
        // Loads the stored set first and changes one field, so saving does not reset the other
        // preferences.
        UserPreferences preferences = UserPreferences::load(harness.defaults);
        preferences.focusSignalEnabled = enabled;
        preferences.save(harness.defaults);
    }

    // The result holds pointers into the fixture and lambdas that capture it, so a StartUpWork
    // built from it must not be used after the fixture is gone. The context may be null; tests
    // that don't look at sittings pass that.
    StartUpWork::Services services(platform::ModelContext* context)
    {
        StartUpWork::Services s;
        s.defaults = &harness.defaults;
        s.windowWatcher = &flux;
        s.touchCentralState = [this] { events.push_back(QStringLiteral("central state")); };
        s.notifications = &harness.notifications;
        s.panels = &harness.panels;
        // Stores the hook instead of calling it, so the test decides when the application quits.
        s.onTermination = [this](std::function<void()> hook) {
            events.push_back(QStringLiteral("termination hook"));
            terminationHooks.push_back(std::move(hook));
        };
        s.pruneActivityLog = [this] { events.push_back(QStringLiteral("prune activity")); };
        s.warmUpClassifier = [this] { events.push_back(QStringLiteral("warm-up")); };
        s.modelContext = context;
        return s;
    }

    MirnCommands::Services commandServices()
    {
        MirnCommands::Services s;
        s.notifications = &harness.notifications;
        s.clock = &harness.clock;
        s.openUrl = [](const QUrl&) {};
        s.chooseExportLocation = [](QWidget*, const QString&) { return std::optional<QString>(); };
        s.readLogEntries = [](platform::Date) { return std::vector<DiagnosticsExporter::LogEntry>(); };
        return s;
    }

    test::ShellHarness harness;
    ScriptedWorkspace workspace;
    // Built from workspace and harness, so it must stay declared after both: members are
    // constructed in the order of declaration.
    MirnFlux flux{workspace, harness.notifications};
    std::vector<QString> events;
    std::vector<std::function<void()>> terminationHooks;
};

TEST_F(StartUpWorkTest, RunsOncePerProcessHoweverOftenAWindowAppears)
{
    setFocusSignal(true);
    auto container = storeWithSittings(1005);
    StartUpWork startUp(services(&container->mainContext()));
    // A baseline, so that the check below counts just the questions asked from here on.
    const std::size_t promptsBefore = workspace.prompts.size();

    // Two windows of the group, the first shown twice.
    const auto firstWindow = harness.composeWindow(commandServices(), &startUp);
    MainWindow& first = *firstWindow;
    const auto secondWindow = harness.composeWindow(commandServices(), &startUp);
    MainWindow& second = *secondWindow;
    first.show();
    first.hide();
    first.show();
    second.show();

    EXPECT_TRUE(startUp.hasRun());
    EXPECT_EQ(events, (std::vector<QString>{QStringLiteral("central state"), QStringLiteral("termination hook"),
                                            QStringLiteral("prune activity"), QStringLiteral("warm-up")}));
    // Three shows across two windows still register a single hook; a second one would repeat the
    // quitting steps.
    EXPECT_EQ(terminationHooks.size(), 1u);
    // Trust asked once, without the prompt, and the trusted process observes.
    EXPECT_EQ(std::vector<bool>(workspace.prompts.begin() + static_cast<std::ptrdiff_t>(promptsBefore), workspace.prompts.end()),
              std::vector<bool>{false});
    EXPECT_TRUE(flux.isObserving());
    EXPECT_EQ(workspace.activationObserverCount(), 1u);

    // The five oldest sittings went; the newest 1,000 stayed.
    const auto kept = container->mainContext().fetch<SittingRecord>();
    ASSERT_EQ(kept.size(), 1000u);
    // taskID grows with age, so of 0 to 1004 the five oldest are 1000 to 1004 and the survivors
    // lie below 1000.
    for (const auto& sitting : kept)
        EXPECT_LT(sitting->taskID().toInt(), 1000);
    // Showing the windows has already triggered the work, so a direct call has nothing left to do
    // and returns false.
    EXPECT_FALSE(startUp.runOnce());
}

TEST_F(StartUpWorkTest, WithoutTheFocusSignalNothingAboutAccessibilityHappens)
{
    setFocusSignal(false);
    // Must exist before runOnce, or messages logged during the run would be missed.
    platform::LogCapture log;
    StartUpWork startUp(services(nullptr));
    const std::size_t promptsBefore = workspace.prompts.size();
    EXPECT_TRUE(startUp.runOnce());
    EXPECT_EQ(workspace.prompts.size(), promptsBefore);
    EXPECT_FALSE(flux.isObserving());
    EXPECT_FALSE(log.contains(QStringLiteral("requesting Accessibility permissions")));
}

TEST_F(StartUpWorkTest, QuittingCommitsPendingEditsBeforeClosingPanels)
{
    StartUpWork startUp(services(nullptr));
    // This call registers the termination hook; without it terminationHooks would be empty at the
    // assertion below.
    startUp.runOnce();
    std::vector<QString> order;
    harness.notifications.addObserver(QString::fromLatin1(kCommitPendingEditsNotification), nullptr,
                                      [&order](const platform::Notification& n) {
                                          EXPECT_EQ(n.sender, nullptr);
                                          EXPECT_TRUE(n.userInfo.isEmpty());
                                          order.push_back(QStringLiteral("commit"));
                                      });
    // The letterbox panel is presented first and the edit panel on top of it. Closing goes from
    // the top of the stack down, so the expected order names edit before letterbox.
    for (const char* name : {"letterbox", "edit"}) {
        PanelPresenter::Panel panel;
        panel.id = QUuid::createUuid();
        panel.shouldClose = [] { return false; };  // closing at quit never asks
        // The name is captured by value because the loop variable is gone by the time the hook
        // dismisses the panels; order outlives them and is captured by reference.
        panel.onDismiss = [&order, name] { order.push_back(QString::fromLatin1(name)); };
        harness.panels.present(panel);
    }
    ASSERT_EQ(terminationHooks.size(), 1u);
    terminationHooks.front()();
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("commit"), QStringLiteral("edit"), QStringLiteral("letterbox")}));
    EXPECT_TRUE(harness.panels.stack().empty());
}

}  // namespace
}  // namespace mirn
