#pragma once

#include <QIcon>
#include <QRectF>
#include <QString>
#include <optional>

class QPainter;

namespace mirn {

// The program's icon images, drawn as vectors so every size a window manager asks for is sharp.
inline constexpr const char* kAppIconName = "AppIcon";
inline constexpr const char* kAppIconDarkName = "AppIcon-Dark";

// Draws the icon into `rect` (a square fits best); `dark` picks the variant for dark schemes.
void paintAppIcon(QPainter& painter, const QRectF& rect, bool dark);

// The icon image of that name ("AppIcon" or "AppIcon-Dark"); none for any other name. The icon's
// name() is the image name.
std::optional<QIcon> bundleImage(const QString& name);

// Sets "AppIcon" as the application's icon: on Linux nothing supplies an icon before a window
// exists, so this stands for the icon an application carries with it. Called once at launch.
void installBundleIcon();

}  // namespace mirn
