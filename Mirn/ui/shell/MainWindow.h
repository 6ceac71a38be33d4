#pragma once

#include "ui/shell/MirnCommands.h"
#include "state/UnsavedChanges.h"
#include "ui/shell/ShellContext.h"

#include "platform/DefaultsStore.h"

#include <QMainWindow>
#include <memory>
#include <optional>

namespace mirn::platform {
class Debouncer;
}  // namespace mirn::platform

namespace mirn {

class RootContentView;
class StartUpWork;

// The program's one window: 1000 by 700 at first, its content never smaller than 900 by 600, with the
// menu commands. It comes up where it was last left, kept inside the screen's available area. Its content is the root view, whose first appearance runs the start-up work (which
// runs once per process however often a window appears). Under a test host the window holds an empty
// 1 by 1 frame and nothing of the program is built.
class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kDefaultWidth = 1000;
    static constexpr int kDefaultHeight = 700;
    static constexpr int kMinimumContentWidth = 900;
    static constexpr int kMinimumContentHeight = 600;
    // The close's question while changes are not saved; %1: why (the app's words for the refusal), %2: what
    // would let them be written (`UnsavedChanges::whenSaved`).
    static constexpr const char* kUnsavedTitle = "Your latest changes aren't saved";
    static constexpr const char* kUnsavedLostMessage =
        "Mirn couldn't save your latest changes (%1). If you quit now, they're lost. Keep Mirn open and they're saved "
        "as soon as %2.";
    static constexpr const char* kUnsavedHeldMessage =
        "Mirn couldn't save your latest changes (%1). They're set aside and saved the next time Mirn opens, or as "
        "soon as %2 while it stays open.";
    static constexpr const char* kQuitAndLoseTitle = "Quit and Lose Them";
    static constexpr const char* kQuitTitle = "Quit";
    static constexpr const char* kKeepOpenTitle = "Keep Mirn Open";

    // `context` and `startUp` are absent exactly under a test host.
    MainWindow(std::optional<ShellContext> context, StartUpWork* startUp, MirnCommands::Services commands,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // Null under a test host.
    RootContentView* rootContent() const { return root_; }
    MirnCommands& commands() const { return *commands_; }

    // Shows the window (restoring it when minimized) and brings it to the front.
    void bringForward();

    // What would let refused preferences be written: "there's room", "the folder can be written again".
    static QString whenPreferencesCanBeSaved(platform::DefaultsStore::WriteRefusal refusal);

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Brings the whole frame, title bar included, inside the available area of the screen it is on.
    void keepOnScreen();
    void keepPlacement();
    // The question a close asks while changes are not on disk.
    void askBeforeClosing(const UnsavedChanges& left);

    RootContentView* root_ = nullptr;
    platform::DefaultsStore* defaults_ = nullptr;
    std::unique_ptr<platform::Debouncer> keepPlacementSoon_;
    bool placed_ = false;
    MirnCommands* commands_ = nullptr;
    MirnArch* arch_ = nullptr;
    PanelPresenter* panels_ = nullptr;
    bool closeConfirmed_ = false;
    bool askingBeforeClosing_ = false;
};

}  // namespace mirn
