#pragma once

#include "platform/Clock.h"
#include "platform/NotificationCenter.h"

#include <QObject>
#include <QString>
#include <optional>

namespace mirn {

class FocusSignalManager;
class MirnArch;

// What the focus signal does with the foreground application: an application the person has used for
// the kind of work planned now starts the timer on that task; five minutes away from such
// applications pause a running timer. The learned map and the switch are the manager's; this object
// reacts to "com.mirn.foregroundAppChanged" (user info "bundleId"). Its observation and away timer
// end with it. Main thread only.
class FocusSignalAutomation final : public QObject {
    Q_OBJECT
public:
    static constexpr platform::TimeInterval kAwaySeconds = 300.0;
    // Uses of an application under a category before it counts as a focus application there.
    static constexpr qint64 kFocusAppUses = 3;
    static constexpr const char* kGeneralCategory = "general";

    FocusSignalAutomation(MirnArch& arch, FocusSignalManager& manager, platform::NotificationCenter& notifications,
                          QObject* parent = nullptr);

    // One application came to the front while the switch is on.
    void evaluate(const QString& bundleID);
    bool isAwayTimerArmed() const { return awayTimer_.has_value(); }

private:
    // Arms the one-shot away timer unless one is pending: the minutes count from the first moment away.
    void startAwayTimer();
    void cancelAwayTimer();

    MirnArch& arch_;
    FocusSignalManager& manager_;
    platform::NotificationCenter& notifications_;
    platform::NotificationCenter::ObserverId observer_ = 0;
    std::optional<platform::Clock::TimerId> awayTimer_;
};

}  // namespace mirn
