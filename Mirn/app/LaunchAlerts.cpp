/*
 * Builds the alert for data that cannot be opened, choosing its wording by free disk space, and
 * measures that space.
 */
#include "app/LaunchAlerts.h"

#include <QStorageInfo>

namespace mirn {

LaunchAlert LaunchAlert::dataUnopenable(const std::optional<QString>& folderPath, const QString& supportAddress,
                                        std::optional<qint64> bytesFree)
{
    LaunchAlert alert;
    alert.style = Style::critical;
    const QString folder = folderPath.value_or(QStringLiteral("your Mirn data folder (~/.local/share/Mirn)"));
    // An unknown amount takes the general wording. The limit is 4 * 1024 * 1024 = 4194304 bytes:
    // 4194303 counts as full, 4194304 does not.
    if (bytesFree && *bytesFree < kFullDiskBytes) {
        alert.messageText = QStringLiteral("Mirn could not open its data: the disk is full.");
        alert.informativeText = QStringLiteral("Free some space on the disk that holds ") + folder
            + QStringLiteral(", then open Mirn again. Your data files are untouched there.");
    } else {
        alert.messageText = QStringLiteral("Mirn could not open its data.");
        alert.informativeText = QStringLiteral("Your data files are untouched at ") + folder + QStringLiteral(". Contact ")
            + supportAddress + QStringLiteral(".");
    }
    alert.buttons = {QStringLiteral("Quit")};
    return alert;
}

std::optional<qint64> LaunchAlert::bytesAvailable(const QString& folder)
{
    const QStorageInfo storage(folder);
    // Without this, an invalid volume would report -1 bytes, which dataUnopenable would read as a
    // full disk.
    if (!storage.isValid() || !storage.isReady())
        return std::nullopt;
    return storage.bytesAvailable();
}

}  // namespace mirn
