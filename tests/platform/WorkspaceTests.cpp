/*
 * Checks how X11Workspace names an application and follows the active window. The first two tests
 * need no X server: one passes raw identifiers to a static function, the other gives a display
 * name that cannot be opened. The rest use a fixture that starts Xvfb and keeps its own
 * connection, wm, to create windows and write the active-window property on the root, while the
 * workspace under test is given the same display. Windows are created before they are activated,
 * and the tests call processPendingEvents after a change before they look at what an observer saw.
 */
#include "platform/Workspace.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

using namespace mirn::platform;

TEST(X11Workspace, ApplicationIdentifierPrefersTheDesktopFileId)
{
    using W = X11Workspace;
    // The explicit length 18 keeps the embedded zero bytes (8 + 1 + 8 + 1); built from the pointer
    // alone, the array would end at the first of them.
    EXPECT_EQ(W::applicationIdentifier("org.gnome.Nautilus", "ignored", QByteArray("nautilus\0Nautilus\0", 18)),
              QStringLiteral("org.gnome.Nautilus"));
    EXPECT_EQ(W::applicationIdentifier({}, "org.kde.dolphin.desktop", QByteArray("dolphin\0dolphin\0", 16)),
              QStringLiteral("org.kde.dolphin"));
    // With both identifiers empty, the second WM_CLASS string is chosen over the first. A lone
    // string without a zero byte, as below, is taken as it stands.
    EXPECT_EQ(W::applicationIdentifier({}, {}, QByteArray("Navigator\0firefox\0", 18)), QStringLiteral("firefox"));
    EXPECT_EQ(W::applicationIdentifier({}, {}, QByteArray("xterm", 5)), QStringLiteral("xterm"));
    EXPECT_EQ(W::applicationIdentifier({}, {}, QByteArray()), std::nullopt);
}

TEST(X11Workspace, WithoutADisplayNothingIsTrustedOrObserved)
{
    X11Workspace workspace(":not-a-display");
    EXPECT_FALSE(workspace.isAvailable());
    EXPECT_FALSE(workspace.isAccessibilityTrusted(true));
    EXPECT_EQ(workspace.frontmostApplication(), std::nullopt);
    int calls = 0;
    workspace.addActivationObserver(nullptr, [&calls](const auto&) { ++calls; });
    workspace.processPendingEvents();
    EXPECT_EQ(calls, 0);
}

namespace {

// A private X server for one test, and a second client that plays the window manager.
class XServerFixture : public ::testing::Test {
protected:
    // A skip or a failed assertion here prevents the test body from running, but TearDown still
    // runs, so it has to cope with a null wm and a server that never started.
    void SetUp() override
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            GTEST_SKIP() << "Xvfb is not installed";
        server.setProgram(xvfb);
        // -displayfd makes the server pick a free display and print its number once it accepts clients.
        server.setArguments({"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "320x240x24"});
        server.start();
        if (!server.waitForStarted() || !server.waitForReadyRead(20000))
            GTEST_SKIP() << "Xvfb did not start";
        // Output of "99" and a newline, for example, becomes the display name ":99".
        display = ":" + server.readAllStandardOutput().trimmed();
        // xcb_connect returns a connection object even on failure, so the error must be queried
        // separately and the object still has to be disconnected.
        wm = xcb_connect(display.constData(), nullptr);
        ASSERT_EQ(xcb_connection_has_error(wm), 0);
        root = xcb_setup_roots_iterator(xcb_get_setup(wm)).data->root;
        activeAtom = atom("_NET_ACTIVE_WINDOW");
        pidAtom = atom("_NET_WM_PID");
    }

    void TearDown() override
    {
        if (wm)
            xcb_disconnect(wm);
        // Terminated rather than killed, so that the server removes its lock file.
        if (server.state() != QProcess::NotRunning) {
            server.terminate();
            if (!server.waitForFinished(10000)) {
                server.kill();
                server.waitForFinished();
            }
        }
    }

    xcb_atom_t atom(const char* name)
    {
        // The 0 asks the server to create the atom if the name is not yet known, as can happen on
        // a fresh server. The caller owns the reply and must free it.
        auto* reply = xcb_intern_atom_reply(wm, xcb_intern_atom(wm, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply->atom;
        std::free(reply);
        return value;
    }

    xcb_window_t window(const QByteArray& wmClass, uint32_t pid)
    {
        const xcb_window_t id = xcb_generate_id(wm);
        xcb_create_window(wm, XCB_COPY_FROM_PARENT, id, root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0,
                          nullptr);
        // Format 8 counts the data in bytes, so the size also covers the zero bytes that end the
        // instance and class strings.
        xcb_change_property(wm, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            static_cast<uint32_t>(wmClass.size()), wmClass.constData());
        xcb_change_property(wm, XCB_PROP_MODE_REPLACE, id, pidAtom, XCB_ATOM_CARDINAL, 32, 1, &pid);
        return id;
    }

    // Sets the active window and waits until the server has done it.
    void activate(xcb_window_t id)
    {
        xcb_change_property(wm, XCB_PROP_MODE_REPLACE, root, activeAtom, XCB_ATOM_WINDOW, 32, 1, &id);
        // Requests on one connection are handled in order, so this reply proves that the property
        // change and any window created earlier are in place. The focus value itself is not used.
        std::free(xcb_get_input_focus_reply(wm, xcb_get_input_focus(wm), nullptr));
    }

    QProcess server;
    QByteArray display;
    xcb_connection_t* wm = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t activeAtom = 0;
    xcb_atom_t pidAtom = 0;
};

}  // namespace

TEST_F(XServerFixture, TrustFollowsTheWindowManagersActiveWindow)
{
    X11Workspace workspace(display);
    ASSERT_TRUE(workspace.isAvailable());
    EXPECT_FALSE(workspace.isAccessibilityTrusted(false)) << "no window manager publishes the active window yet";

    const xcb_window_t editor = window(QByteArray("editor\0Editor\0", 14), 4242);
    activate(editor);
    // The same object now answers differently with no processPendingEvents call in between, so the
    // answer cannot be fixed at construction.
    EXPECT_TRUE(workspace.isAccessibilityTrusted(false));
    EXPECT_EQ(workspace.frontmostApplication(), (RunningApplication{QStringLiteral("Editor"), 4242}));
}

TEST_F(XServerFixture, ReportsEachApplicationThatComesToTheFront)
{
    const xcb_window_t editor = window(QByteArray("editor\0Editor\0", 14), 1);
    // Same class and pid as the first editor but a different window id, which separates a change
    // of window from a change of application.
    const xcb_window_t editorTwo = window(QByteArray("editor\0Editor\0", 14), 1);
    const xcb_window_t mail = window(QByteArray("mail\0Mail\0", 10), 2);
    activate(editor);

    // The editor is already active here, so it is the starting state and not a change; the first
    // entry expected is Mail.
    X11Workspace workspace(display);
    std::vector<std::optional<RunningApplication>> seen;
    const auto id = workspace.addActivationObserver(nullptr, [&seen](const auto& app) { seen.push_back(app); });

    activate(mail);
    workspace.processPendingEvents();
    activate(editorTwo);  // another window of an application not in front
    workspace.processPendingEvents();
    activate(editor);  // a second window of the same application
    workspace.processPendingEvents();
    // Clearing the active window must add no entry, so four activations leave two reports.
    activate(XCB_WINDOW_NONE);
    workspace.processPendingEvents();

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (RunningApplication{QStringLiteral("Mail"), 2}));
    EXPECT_EQ(seen[1], (RunningApplication{QStringLiteral("Editor"), 1}));

    workspace.removeActivationObserver(id);
    activate(mail);
    workspace.processPendingEvents();
    EXPECT_EQ(seen.size(), 2u) << "no observer, no watching";
}
