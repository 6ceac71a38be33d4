/*
 * Turns foreground-application notifications into timer starts and delayed pauses. While the
 * switch is on, each notification carrying a text identifier reaches `evaluate`, which weighs the
 * learned use count for the planned task's category against a threshold. A match starts an idle
 * timer and cancels the away countdown; anything else arms that countdown, which pauses a running
 * timer when it fires. `awayTimer_` holds a value just while a countdown is pending, so both
 * firing and cancelling must clear it.
 */
#include "state/FocusSignalAutomation.h"

#include "model/MirnFlux.h"
#include "model/TaskMeta.h"
#include "platform/Logger.h"
#include "rhythm/FocusSignalManager.h"
#include "state/MirnArch.h"

namespace mirn {

namespace {

const platform::Logger& focusSignalAutomationLog()
{
    static const platform::Logger instance(QStringLiteral("App"));
    return instance;
}

}  // namespace

FocusSignalAutomation::FocusSignalAutomation(MirnArch& arch, FocusSignalManager& manager,
                                             platform::NotificationCenter& notifications, QObject* parent)
    : QObject(parent), arch_(arch), manager_(manager), notifications_(notifications)
{
    observer_ = notifications_.addObserver(QString::fromLatin1(MirnFlux::kForegroundAppChangedNotification), this,
                                           [this](const platform::Notification& notification) {
                                               const QVariant bundle = notification.userInfo.value(QStringLiteral("bundleId"));
                                               // A missing entry gives an invalid QVariant, which
                                               // fails this type test just as a non-text value
                                               // does.
                                               if (bundle.typeId() != QMetaType::QString || !manager_.automationEnabled())
                                                   return;
                                               evaluate(bundle.toString());
                                           });
    // Switching the signal off also drops a pending away timer.
    connect(&manager_, &FocusSignalManager::automationEnabledChanged, this, [this] {
        if (!manager_.automationEnabled())
            cancelAwayTimer();
    });
}

void FocusSignalAutomation::evaluate(const QString& bundleID)
{
    const std::optional<UnifiedTask> task = arch_.currentPlannedBlock();
    // Without a planned block no application can match, so this counts as being away.
    if (!task) {
        startAwayTimer();
        return;
    }
    const std::optional<QString> stored = task->meta() ? task->meta()->taskCategoryRaw() : std::nullopt;
    const QString category = stored ? *stored : QString::fromLatin1(kGeneralCategory);

    // An unknown category or application leaves the count at 0. With a threshold of 3, two uses
    // still count as away and three as focus.
    qint64 uses = 0;
    const FocusSignalManager::AppCategoryMap& map = manager_.appCategoryMap();
    if (const auto apps = map.find(category); apps != map.end()) {
        if (const auto count = apps->second.find(bundleID); count != apps->second.end())
            uses = count->second;
    }
    if (uses < kFocusAppUses) {
        startAwayTimer();
        return;
    }
    if (!arch_.isTimerRunning()) {
        arch_.autoStartTimer(*task->reminder());
        focusSignalAutomationLog().debug("focus signal auto-started - '%{private}s' opened during '%{public}s' task", bundleID,
                                         category);
    }
    cancelAwayTimer();
}

void FocusSignalAutomation::startAwayTimer()
{
    // A pending countdown is kept, not restarted: unrelated applications at 0 s and 200 s still
    // lead to one firing at 300 s.
    if (!manager_.automationEnabled() || awayTimer_)
        return;
    awayTimer_ = arch_.clock().scheduleAfter(kAwaySeconds, this, [this] {
        // Cleared first, so that the next time away can arm a new countdown even when no timer is
        // running now.
        awayTimer_.reset();
        if (arch_.isTimerRunning()) {
            arch_.autoStopTimer();
            focusSignalAutomationLog().debug("focus signal auto-paused - 5+ min away from relevant apps");
        }
    });
}

void FocusSignalAutomation::cancelAwayTimer()
{
    if (!awayTimer_)
        return;
    arch_.clock().cancel(*awayTimer_);
    awayTimer_.reset();
}

}  // namespace mirn
