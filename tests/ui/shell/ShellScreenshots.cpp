/*
 * Grabs a widget in light and then dark appearance and writes a PNG for both, provided that
 * MIRN_SCREENSHOTS names a folder that exists or can be made; otherwise nothing is drawn or saved.
 */
#include "ShellHarness.h"

#include "app/AppearanceMode.h"

#include <QCoreApplication>
#include <QDir>
#include <QWidget>

namespace mirn::test {

QString screenshotFolder()
{
    const QString folder = qEnvironmentVariable("MIRN_SCREENSHOTS");
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return {};
    return folder;
}

void saveScreenshots(QWidget& widget, const QString& name)
{
    const QString folder = screenshotFolder();
    if (folder.isEmpty())
        return;
    for (AppearanceMode mode : {AppearanceMode::light, AppearanceMode::dark}) {
        setApplicationAppearance(mode);
        // Lets the events queued by the appearance change run before the grab.
        QCoreApplication::processEvents();
        widget.grab().save(QStringLiteral("%1/%2-%3.png").arg(folder, name, toRaw(mode)));
    }
    setApplicationAppearance(AppearanceMode::system);
}

}  // namespace mirn::test
