#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace mirn {

// A modal alert shown before any window exists, when the launch cannot go on.
struct LaunchAlert {
    enum class Style { informational, critical };

    Style style = Style::informational;
    QString messageText;
    QString informativeText;
    QStringList buttons;

    bool operator==(const LaunchAlert&) const = default;

    // Below this much free space a store cannot be opened, let alone repaired or backed up.
    static constexpr qint64 kFullDiskBytes = 4 * 1024 * 1024;

    // "Mirn could not open its data.", saying so when the disk is full (`bytesFree` below the mark):
    // the one thing the person can then do about it.
    static LaunchAlert dataUnopenable(const std::optional<QString>& folderPath, const QString& supportAddress,
                                      std::optional<qint64> bytesFree);
    // The bytes free for this user on the file system holding the folder; none when unknown.
    static std::optional<qint64> bytesAvailable(const QString& folder);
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
