/*
 * Swaps the application's window icon as the palette turns dark or light. IconUpdater applies the
 * scheme once on creation, then filters the application's events and passes on only changes.
 * IconManager remembers the dark name while that icon is set, so repeated calls do not set it
 * again.
 */
#include "app/IconManager.h"

#include "app/AppIcon.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>

namespace mirn {

IconManager::IconManager(ImageLookup lookup)
    : lookup_(lookup ? std::move(lookup) : ImageLookup(&bundleImage))
{
}

IconManager& IconManager::shared()
{
    static IconManager instance;
    return instance;
}

void IconManager::apply(ColorScheme scheme)
{
    const QString darkName = QLatin1String(kAppIconDarkName);
    if (scheme == ColorScheme::dark) {
        if (lastAppliedIconName_ == darkName)
            return;
        const std::optional<QIcon> image = lookup_(darkName);
        // The name stays unset, so the next dark call looks the image up again.
        if (!image)
            return;
        QGuiApplication::setWindowIcon(*image);
        lastAppliedIconName_ = darkName;
        return;
    }

    if (!lastAppliedIconName_)
        return;
    const std::optional<QIcon> image = lookup_(QLatin1String(kAppIconName));
    // With no launch icon found, a null icon still takes the dark one away.
    QGuiApplication::setWindowIcon(image ? *image : QIcon());
    lastAppliedIconName_.reset();
}

IconUpdater::IconUpdater(IconManager& manager, QObject* parent)
    : QObject(parent), manager_(manager), scheme_(currentColorScheme())
{
    manager_.apply(scheme_);
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

IconUpdater::~IconUpdater()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool IconUpdater::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange) {
        const ColorScheme scheme = currentColorScheme();
        if (scheme != scheme_) {
            scheme_ = scheme;
            manager_.apply(scheme);
        }
    }
    // The palette event is only observed, not consumed, so its receiver still gets it.
    return QObject::eventFilter(watched, event);
}

}  // namespace mirn
