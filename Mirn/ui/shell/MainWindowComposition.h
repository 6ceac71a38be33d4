#pragma once

#include "ui/shell/MirnCommands.h"
#include "ui/shell/ShellContext.h"

#include <memory>

namespace mirn {

class MainWindow;
class StartUpWork;

// The one road from the shared objects to the main window, taken by the process's scene and by the
// tests alike so that the two cannot drift apart: it gives the views their corner-card actions and
// tab screens, points the central state at the letterbox and the list colours the window shows, ties
// list choices made in other programs back to the preferences, and builds the window.
struct MainWindowComposition {
    // Fills in what the context leaves to the composition and builds the window. The seams it sets on
    // the central state stay until `release`.
    static std::unique_ptr<MainWindow> compose(ShellContext context, StartUpWork* startUp, MirnCommands::Services commands);
    // Every picker, card and the week grid show the lists in the colours of the Tasks page.
    static void colourLists();
    // Takes back the seams `compose` set on the central state.
    static void release(MirnArch& arch);
};

}  // namespace mirn
