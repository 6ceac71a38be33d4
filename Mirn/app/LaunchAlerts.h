#pragma once

#include <QString>
#include <QStringList>

namespace mirn {

// A modal alert shown before any window exists, when the launch cannot go on.
struct LaunchAlert {
    enum class Style { informational, critical };

    Style style = Style::informational;
    QString messageText;
    QString informativeText;
    QStringList buttons;

    bool operator==(const LaunchAlert&) const = default;
};

// Shows launch alerts. The app's composition root passes the Qt implementation; the store code only
// needs this seam, so it stays free of widgets.
class LaunchAlerts {
public:
    virtual ~LaunchAlerts() = default;
    // Shows the alert and returns when the person has dismissed it; the answer is not needed.
    virtual void runModal(const LaunchAlert& alert) = 0;
};

}  // namespace mirn
