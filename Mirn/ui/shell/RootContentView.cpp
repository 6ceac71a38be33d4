#include "ui/shell/RootContentView.h"

#include "calendar/CalendarManager.h"
#include "model/MirnPreferencesManager.h"
#include "state/MirnArch.h"
#include "ui/kit/Motion.h"
#include "ui/kit/ReminderAccessGate.h"
#include "ui/onboarding/OnboardingView.h"
#include "ui/shell/ContentView.h"
#include "ui/shell/LaunchGate.h"

#include <QGuiApplication>
#include <QPointer>

namespace mirn {

RootContentView::RootContentView(const ShellContext& context, QWidget* parent) : QWidget(parent), context_(context)
{
    content_ = new ContentView(context_);
    launchGate_ = new LaunchGate(context_.arch, context_.clock, content_, this);

    connect(&context_.preferences, &MirnPreferencesManager::preferencesChanged, this, [this] {
        setShowOnboarding(!context_.preferences.preferences().hasCompletedOnboarding, true);
        updateReminderGate(true);
    });
    CalendarManager& calendars = context_.calendarManager;
    connect(&calendars, &CalendarManager::isRemindersAuthorizedChanged, this, [this] { updateReminderGate(true); });
    connect(&calendars, &CalendarManager::remindersEverGrantedChanged, this, [this] { updateReminderGate(true); });
    connect(&calendars, &CalendarManager::isAuthorizedChanged, this, [this] { updateReminderGate(true); });
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                updateReminderGate(true);
        });
    }
}

PermissionBannerLogic::ReminderPermissionSurface RootContentView::reminderSurface() const
{
    return PermissionBannerLogic::reminderSurface(
        context_.calendarManager.store().authorizationStatus(platform::EntityType::reminder),
        context_.preferences.preferences().hasCompletedOnboarding, context_.calendarManager.remindersEverGranted());
}

void RootContentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!hasAppeared_) {
        hasAppeared_ = true;
        // Onboarding covers the content from the first frame.
        setShowOnboarding(!context_.preferences.preferences().hasCompletedOnboarding, false);
        updateReminderGate(false);
    }
    Q_EMIT appeared();
}

void RootContentView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    launchGate_->setGeometry(rect());
    if (onboarding_)
        onboarding_->setGeometry(rect());
    if (reminderGate_)
        reminderGate_->setGeometry(rect());
}

void RootContentView::setShowOnboarding(bool show, bool animated)
{
    if (show == showOnboarding_)
        return;
    showOnboarding_ = show;
    const int fade = animated ? MirnMotion::gentleMs : 0;
    if (show) {
        if (!onboarding_) {
            onboarding_ = new OnboardingView(context_.preferences, context_.defaults, context_.notifications, this);
            onboarding_->setGeometry(rect());
            onboarding_->hide();
        }
        stackOverlays();
        fadeIn(onboarding_, fade);
        return;
    }
    if (!onboarding_)
        return;
    // The flow's state goes with it; a later return of the overlay starts at the welcome again.
    QPointer<OnboardingView> leaving(onboarding_);
    onboarding_ = nullptr;
    fadeOut(leaving, fade, [leaving] {
        if (leaving)
            leaving->deleteLater();
    });
}

void RootContentView::updateReminderGate(bool animated)
{
    if (!hasAppeared_)
        return;
    const bool show = reminderSurface().kind == PermissionBannerLogic::ReminderPermissionSurface::Kind::blockingFirstRunAsk;
    const int fade = animated ? MirnMotion::gentleMs : 0;
    if (show == (reminderGate_ != nullptr))
        return;
    if (show) {
        reminderGate_ = new ReminderAccessGate(context_.calendarManager, this);
        reminderGate_->setGeometry(rect());
        reminderGate_->hide();
        stackOverlays();
        fadeIn(reminderGate_, fade);
        return;
    }
    QPointer<ReminderAccessGate> leaving(reminderGate_);
    reminderGate_ = nullptr;
    fadeOut(leaving, fade, [leaving] {
        if (leaving)
            leaving->deleteLater();
    });
}

void RootContentView::stackOverlays()
{
    if (onboarding_)
        onboarding_->raise();
    if (reminderGate_)
        reminderGate_->raise();
}

}  // namespace mirn
