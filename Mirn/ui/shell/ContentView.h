#pragma once

#include "ui/kit/AppTab.h"
#include "ui/shell/ShellContext.h"

#include <QWidget>

namespace mirn {

class MirnTabBar;

// The main content of the window: the left rail and the screen of the selected tab. Coming on screen
// it runs the central state's launch bootstrap with the store's main context. It owns the
// selected tab and is the one place where it changes: rail clicks (through the rail decision),
// "mirn.openSettings", the central state's navigation requests and the destination onboarding leaves.
// Every change closes all open panels and leaves a breadcrumb; entering Schedule starts a new
// calendar visit.
class ContentView final : public QWidget {
    Q_OBJECT
public:
    explicit ContentView(const ShellContext& context, QWidget* parent = nullptr);

    AppTab selectedTab() const { return selectedTab_; }
    MirnTabBar* rail() const { return rail_; }
    // The screen of the selected tab; a tab change replaces it.
    QWidget* screen() const { return screen_; }

    // Carries out a rail click: asks the frontmost panel to close, then switches.
    void selectFromRail(AppTab tab);
    // Opens the tab onboarding left under "mirn.postOnboardingDestination" and removes the key; a
    // missing key or a text that names no tab changes nothing and stays.
    void applyPostOnboardingDestination();

Q_SIGNALS:
    void selectedTabChanged(mirn::AppTab tab);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setSelectedTab(AppTab tab);
    void showScreen();
    void fetchTasksWhenEmpty();

    ShellContext context_;
    AppTab selectedTab_ = AppTab::now;
    MirnTabBar* rail_ = nullptr;
    QWidget* screen_ = nullptr;
};

}  // namespace mirn
