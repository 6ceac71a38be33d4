#pragma once

#include "ui/kit/PermissionBannerLogic.h"
#include "ui/shell/ShellContext.h"

#include <QWidget>

namespace mirn {

class ContentView;
class LaunchGate;
class OnboardingView;
class ReminderAccessGate;

// The content of the main window: the launch gate with the main content, always present; onboarding
// over it while onboarding is not complete; and, over both, the access gate while the program has never
// been allowed to read the person's task lists. Onboarding follows every published preferences value,
// so completing it removes the overlay and a value without the flag brings it back.
class RootContentView final : public QWidget {
    Q_OBJECT
public:
    explicit RootContentView(const ShellContext& context, QWidget* parent = nullptr);

    LaunchGate* launchGate() const { return launchGate_; }
    ContentView* contentView() const { return content_; }
    // Null while not shown (or once it has faded out).
    OnboardingView* onboardingView() const { return onboarding_; }
    ReminderAccessGate* reminderAccessGate() const { return reminderGate_; }

    bool showOnboarding() const { return showOnboarding_; }
    // Worked out afresh from the reminders status, the preferences and the calendar manager.
    PermissionBannerLogic::ReminderPermissionSurface reminderSurface() const;

Q_SIGNALS:
    // Each time the content comes on screen.
    void appeared();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setShowOnboarding(bool show, bool animated);
    void updateReminderGate(bool animated);
    void stackOverlays();

    ShellContext context_;
    LaunchGate* launchGate_ = nullptr;
    ContentView* content_ = nullptr;
    OnboardingView* onboarding_ = nullptr;
    ReminderAccessGate* reminderGate_ = nullptr;
    bool showOnboarding_ = false;
    bool hasAppeared_ = false;
};

}  // namespace mirn
