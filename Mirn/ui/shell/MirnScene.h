#pragma once

#include "ui/shell/ShellContext.h"

#include <QObject>
#include <memory>

namespace mirn {

struct LaunchedApp;
class MainWindow;
class MirnFlux;
class MirnPreferencesManager;
class StartUpWork;
class StoreDamageNotices;

// The window group of the process, made once the launch sequence has produced the launched app: the
// objects its windows share (the preferences manager, the foreground-application observer, the
// start-up work) and the main window. The composition root of the views: the shared instances are
// looked up here and nowhere below. Under a test host only an empty window is built.
class MirnScene final : public QObject {
    Q_OBJECT
public:
    // `launched` must outlive the scene.
    explicit MirnScene(LaunchedApp& launched, QObject* parent = nullptr);
    ~MirnScene() override;

    MainWindow& mainWindow() const { return *window_; }
    // Shows the main window and brings it forward; also what a second launch's request comes to.
    void showMainWindow();
    // The corner cards' buttons, bound to the central state's move undo and due-today offer answers.
    static ShellContext::CornerCardActions cornerCardActions(MirnArch& arch);
    // Damage the stores found (at launch, or later when a store first opens) is told in the corner card.
    static void showStoreDamageNotices(MirnArch& arch, StoreDamageNotices& notices, QObject* owner);

private:
    std::unique_ptr<MirnPreferencesManager> preferences_;
    std::unique_ptr<MirnFlux> windowWatcher_;
    std::unique_ptr<StartUpWork> startUp_;
    std::unique_ptr<MainWindow> window_;
};

}  // namespace mirn
