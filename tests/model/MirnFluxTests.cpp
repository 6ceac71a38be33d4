/*
 * Checks when MirnFlux watches for application changes and how it passes them on. A scripted
 * workspace stands in for the desktop: a test sets its trust answer and triggers activations,
 * which reach the flux through the workspace's observers. The flux then updates foregroundApp and
 * posts a notification, which the fixture collects in posted. Observation does not begin with
 * construction but needs an explicit start.
 */
#include "model/MirnFlux.h"
#include "platform/Logger.h"
#include "platform/NotificationCenter.h"
#include "platform/Workspace.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using namespace mirn;
using platform::RunningApplication;

namespace {

// A desktop driven by the test: its trust answer is set by hand and activations are announced on demand.
class ScriptedWorkspace final : public platform::Workspace {
public:
    bool isAccessibilityTrusted(bool prompt) override
    {
        // Kept so a test can prove that asking for trust did not bring up the system prompt.
        prompts.push_back(prompt);
        return trusted;
    }
    std::optional<RunningApplication> frontmostApplication() override { return std::nullopt; }
    void activate(const std::optional<RunningApplication>& app) { postActivation(app); }

    bool trusted = false;
    std::vector<bool> prompts;
};

class MirnFluxTest : public ::testing::Test {
protected:
    // Subscribes before a test creates its flux, so an announcement made during construction would
    // be caught too.
    MirnFluxTest()
    {
        notifications.addObserver(MirnFlux::kForegroundAppChangedNotification, nullptr,
                                  [this](const platform::Notification& n) { posted.push_back(n.userInfo); });
    }

    // Workspace and notification center outlive the flux objects, which are locals of the tests,
    // so a flux can still unregister when it is destroyed.
    ScriptedWorkspace workspace;
    platform::NotificationCenter notifications;
    std::vector<QVariantMap> posted;
};

}  // namespace

TEST_F(MirnFluxTest, TrustIsAskedWithoutAPromptAndObservationWaitsForTheStartUpStep)
{
    workspace.trusted = true;
    MirnFlux flux(workspace, notifications);
    EXPECT_TRUE(flux.isTrusted());
    EXPECT_EQ(workspace.prompts, std::vector<bool>{false});
    EXPECT_FALSE(flux.isObserving());

    // Trust alone is not enough: without the start-up step nothing is registered and the
    // activation goes unheard.
    workspace.activate(RunningApplication{QStringLiteral("org.example.Editor"), 42});
    EXPECT_TRUE(posted.empty());
}

TEST_F(MirnFluxTest, TheStartUpStepObservesOnlyWithTheFocusSignalOnAndTrust)
{
    workspace.trusted = true;
    MirnFlux off(workspace, notifications);
    startForegroundObservationIfAllowed(off, false);
    EXPECT_FALSE(off.isObserving());
    EXPECT_EQ(workspace.activationObserverCount(), 0u);

    workspace.trusted = false;
    MirnFlux untrusted(workspace, notifications);
    startForegroundObservationIfAllowed(untrusted, true);
    EXPECT_FALSE(untrusted.isObserving());

    workspace.trusted = true;
    MirnFlux on(workspace, notifications);
    // Created after the two refused starts, so it holds the messages of this flux alone. The
    // repeated startObserving adds no second message.
    platform::LogCapture log;
    startForegroundObservationIfAllowed(on, true);
    on.startObserving();
    EXPECT_TRUE(on.isObserving());
    EXPECT_EQ(workspace.activationObserverCount(), 1u) << "a second start registers nothing more";
    EXPECT_EQ(log.messages("App"), (std::vector<QString>{"requesting Accessibility permissions", "foreground observation started"}));
}

TEST_F(MirnFluxTest, ActivationsArePublishedAndReannounced)
{
    MirnFlux flux(workspace, notifications);
    // startObserving does not check trust itself: workspace.trusted is still false here and
    // activations arrive all the same. The gate is in startForegroundObservationIfAllowed.
    flux.startObserving();

    workspace.activate(RunningApplication{QStringLiteral("org.example.Editor"), 42});
    EXPECT_EQ(flux.foregroundApp(), QStringLiteral("org.example.Editor"));
    workspace.activate(RunningApplication{std::nullopt, 7});
    EXPECT_EQ(flux.foregroundApp(), std::nullopt);
    workspace.activate(std::nullopt);  // names no application: ignored

    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0], (QVariantMap{{"bundleId", "org.example.Editor"}}));
    // An application without an identifier is still announced, with an empty bundleId, while
    // foregroundApp becomes nullopt.
    EXPECT_EQ(posted[1], (QVariantMap{{"bundleId", QString()}}));
}

TEST_F(MirnFluxTest, ACheckAnswersAtOnceAndPublishesOnTheNextTurn)
{
    MirnFlux flux(workspace, notifications);
    // Set after construction, so the flux still holds the earlier answer, false.
    workspace.trusted = true;
    EXPECT_TRUE(flux.checkAccessibility(false));
    EXPECT_FALSE(flux.isTrusted());
    // The stored trust value is updated through the event loop, so without this call isTrusted
    // would stay false.
    QCoreApplication::processEvents();
    EXPECT_TRUE(flux.isTrusted());
}

TEST_F(MirnFluxTest, DestroyingTheObserverEndsTheObservation)
{
    {
        MirnFlux flux(workspace, notifications);
        flux.startObserving();
        EXPECT_EQ(workspace.activationObserverCount(), 1u);
    }
    EXPECT_EQ(workspace.activationObserverCount(), 0u);
    // The flux is gone by now, so a leftover registration would call into a destroyed object.
    workspace.activate(RunningApplication{QStringLiteral("x"), 1});
    EXPECT_TRUE(posted.empty());
}
