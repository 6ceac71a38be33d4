#pragma once

#include "ui/kit/PermissionBannerLogic.h"
#include "ui/shell/ShellContext.h"

#include <QUuid>
#include <QWidget>
#include <optional>

namespace mirn {

class ContentView;
class LaunchGate;
class OnboardingView;
class ReminderAccessGate;

// The content of the main window: the launch gate with the main content, always present; onboarding
// over it while onboarding is not complete; and, over both, the access gate while the program has never
// been allowed to read the person's task lists, or their folder cannot be made, read or written. Onboarding follows every published preferences value,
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
    // Looks at the folder of the task lists and, when something is wrong with it, says so in a panel
    // with the folder to copy and the next steps; a problem already shown is not shown twice. The
    // access gate is decided again with it.
    void checkCalendarsFolder();
    const std::optional<QUuid>& folderNoticeID() const { return folderNotice_; }
    // Tells, in one notice, of the item files the reads left unread (too large for any task or event)
    // since the last time; each file once.
    void tellRefusedItemFiles();

    // The reminders status as the store reports it, made no better than the task list folder allows:
    // a folder that cannot be made, read or written is no access, whatever the store says.
    platform::AuthorizationStatus remindersStatus() const;
    // Worked out afresh from that status, the preferences and the calendar manager.
    PermissionBannerLogic::ReminderPermissionSurface reminderSurface() const;

Q_SIGNALS:
    // Each time the content comes on screen.
    void appeared();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setShowOnboarding(bool show, bool animated);
    void askTourToStart();
    void updateReminderGate(bool animated);
    void stackOverlays();

    ShellContext context_;
    LaunchGate* launchGate_ = nullptr;
    ContentView* content_ = nullptr;
    OnboardingView* onboarding_ = nullptr;
    ReminderAccessGate* reminderGate_ = nullptr;
    std::optional<QUuid> folderNotice_;
    std::size_t refusedItemFilesTold_ = 0;
    bool showOnboarding_ = false;
    bool hasAppeared_ = false;
};

}  // namespace mirn
