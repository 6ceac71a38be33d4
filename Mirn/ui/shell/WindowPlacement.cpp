/*
 * Fits a window rectangle into a screen area and keeps one rectangle in the defaults as a map of
 * four whole numbers. Reading and writing share a key and the same four names, so a change to one
 * side must be made to the other. The two jobs are not linked here: a rectangle read back is not
 * clamped until a caller does so.
 */
#include "ui/shell/WindowPlacement.h"

#include "platform/DefaultsStore.h"

#include <QVariantMap>

#include <algorithm>

namespace mirn {

QRect WindowPlacement::clamped(const QRect& frame, const QRect& available, const QSize& minimum)
{
    if (!available.isValid())
        return frame;
    // The minimum is applied last and so wins: a frame 1000 wide, 800 available and a minimum of
    // 900 give 900, wider than the screen.
    const int width = std::max(minimum.width(), std::min(frame.width(), available.width()));
    const int height = std::max(minimum.height(), std::min(frame.height(), available.height()));
    // Right and bottom first, then left and top, so the top-left corner wins on a screen too small.
    int x = std::min(frame.x(), available.x() + available.width() - width);
    int y = std::min(frame.y(), available.y() + available.height() - height);
    x = std::max(x, available.x());
    y = std::max(y, available.y());
    return QRect(x, y, width, height);
}

std::optional<QRect> WindowPlacement::stored(const platform::DefaultsStore& defaults)
{
    const std::optional<QVariantMap> kept = defaults.dictionary(QString::fromLatin1(kFrameKey));
    if (!kept)
        return std::nullopt;
    const auto number = [&kept](const char* name) -> std::optional<int> {
        const QVariant value = kept->value(QString::fromLatin1(name));
        bool ok = false;
        // Read as 64 bits and range-checked first, so the narrowing to int cannot overflow, nor
        // can later sums of position and size.
        const qlonglong read = value.toLongLong(&ok);
        if (!ok || read < -100000 || read > 100000)
            return std::nullopt;
        return static_cast<int>(read);
    };
    const std::optional<int> x = number("x");
    const std::optional<int> y = number("y");
    const std::optional<int> width = number("width");
    const std::optional<int> height = number("height");
    if (!x || !y || !width || !height || *width <= 0 || *height <= 0)
        return std::nullopt;
    return QRect(*x, *y, *width, *height);
}

void WindowPlacement::store(platform::DefaultsStore& defaults, const QRect& geometry)
{
    if (!geometry.isValid())
        return;
    QVariantMap kept;
    kept.insert(QStringLiteral("x"), static_cast<qlonglong>(geometry.x()));
    kept.insert(QStringLiteral("y"), static_cast<qlonglong>(geometry.y()));
    kept.insert(QStringLiteral("width"), static_cast<qlonglong>(geometry.width()));
    kept.insert(QStringLiteral("height"), static_cast<qlonglong>(geometry.height()));
    // An unchanged rectangle is not written again.
    if (defaults.dictionary(QString::fromLatin1(kFrameKey)) != kept)
        defaults.set(QString::fromLatin1(kFrameKey), kept);
}

}  // namespace mirn
