/*
 * Works out the folders Mirn uses from the environment on each call, so nothing is remembered
 * between calls and no folder is created here.
 */
#include "platform/Paths.h"

#include <QDir>
#include <QtGlobal>

namespace mirn::platform::Paths {

namespace {

QString xdgFolder(const char* variable, const QString& fallbackUnderHome)
{
    const QString value = qEnvironmentVariable(variable);
    // The XDG rules ignore relative paths.
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::cleanPath(QDir::homePath() + QLatin1Char('/') + fallbackUnderHome);
}

}  // namespace

QString applicationSupport()
{
    return xdgFolder("XDG_DATA_HOME", QStringLiteral(".local/share")) + QStringLiteral("/Mirn");
}

QString defaultsFolder()
{
    return xdgFolder("XDG_CONFIG_HOME", QStringLiteral(".config")) + QStringLiteral("/Mirn");
}

QString calendarsRoot(const QString& chosen)
{
    const QString custom = qEnvironmentVariable("MIRN_CALENDARS_DIR");
    if (!custom.isEmpty())
        return QDir::cleanPath(custom);
    // A relative choice falls through to the default folder, while the override above is taken
    // even when relative; cleanPath only tidies it, for example "a/../b" to "b".
    if (!chosen.isEmpty() && QDir::isAbsolutePath(chosen))
        return QDir::cleanPath(chosen);
    return applicationSupport() + QStringLiteral("/calendars");
}

}  // namespace mirn::platform::Paths
