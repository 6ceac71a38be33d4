#pragma once

#include "ui/shell/MirnCommands.h"
#include "ui/shell/ShellContext.h"

#include <QMainWindow>
#include <optional>

namespace mirn {

class RootContentView;
class StartUpWork;

// The program's one window: 1000 by 700 at first, its content never smaller than 900 by 600, with the
// menu commands. Its content is the root view, whose first appearance runs the start-up work (which
// runs once per process however often a window appears). Under a test host the window holds an empty
// 1 by 1 frame and nothing of the program is built.
class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kDefaultWidth = 1000;
    static constexpr int kDefaultHeight = 700;
    static constexpr int kMinimumContentWidth = 900;
    static constexpr int kMinimumContentHeight = 600;

    // `context` and `startUp` are absent exactly under a test host.
    MainWindow(std::optional<ShellContext> context, StartUpWork* startUp, MirnCommands::Services commands,
               QWidget* parent = nullptr);

    // Null under a test host.
    RootContentView* rootContent() const { return root_; }
    MirnCommands& commands() const { return *commands_; }

    // Shows the window (restoring it when minimized) and brings it to the front.
    void bringForward();

private:
    RootContentView* root_ = nullptr;
    MirnCommands* commands_ = nullptr;
};

}  // namespace mirn
