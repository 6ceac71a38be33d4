#pragma once

#include "ui/kit/AppTab.h"
#include "ui/shell/ShellContext.h"

#include <QWidget>

namespace mirn {

class CornerCardStack;
class ForestMapView;
class MirnPanelHost;
class MirnTabBar;
class QuickAddSheetPresenter;
class TourController;

// The main content of the window: the left rail and the screen of the selected tab, the corner cards
// over them, the forest map's layer over those, the floating panels above it and, while a panel is
// open, a second rail above the panels so the rail stays usable (the rail underneath then takes no
// clicks); the tour's layer lies on top of everything. It presents the quick-add sheet whenever the
// central state asks for it. Coming on screen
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
    // The second rail, above the panels, while a panel is open; null otherwise.
    MirnTabBar* overlayRail() const { return overlayRail_; }
    CornerCardStack* cornerCards() const { return cornerCards_; }
    MirnPanelHost* panelHost() const { return panelHost_; }
    QuickAddSheetPresenter* quickAddPresenter() const { return quickAdd_; }
    // The layers the full forest map and the guided tour draw in: hidden and empty until those exist.
    QWidget* forestMapLayer() const { return forestMapLayer_; }
    QWidget* tourLayer() const { return tourLayer_; }
    // The full forest map while the forest presenter has it open and the practices hold enough hours.
    ForestMapView* forestMap() const { return forestMap_; }
    TourController* tour() const { return tour_; }
    // The smallest size at which the rail and every card stay whole.
    QSize minimumSizeHint() const override;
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
    void resizeEvent(QResizeEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    void setSelectedTab(AppTab tab);
    void showScreen();
    void fetchTasksWhenEmpty();
    void updateCornerCards();
    void updatePanelLayers();
    void stackLayers();
    void mountTour();
    void updateForestMap();

    ShellContext context_;
    AppTab selectedTab_ = AppTab::now;
    MirnTabBar* rail_ = nullptr;
    MirnTabBar* overlayRail_ = nullptr;
    QWidget* screen_ = nullptr;
    CornerCardStack* cornerCards_ = nullptr;
    MirnPanelHost* panelHost_ = nullptr;
    QuickAddSheetPresenter* quickAdd_ = nullptr;
    QWidget* forestMapLayer_ = nullptr;
    QWidget* tourLayer_ = nullptr;
    ForestMapView* forestMap_ = nullptr;
    TourController* tour_ = nullptr;
};

}  // namespace mirn
