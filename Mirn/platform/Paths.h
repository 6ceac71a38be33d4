#pragma once

#include <QString>

namespace mirn::platform {

// Where Mirn keeps its files on Linux (XDG base directories).
namespace Paths {
// $XDG_DATA_HOME/Mirn (normally ~/.local/share/Mirn): the object store, backups, databases, logs.
QString applicationSupport();
// $XDG_CONFIG_HOME/Mirn (normally ~/.config/Mirn): one defaults file per suite.
QString defaultsFolder();
// The defaults key of the folder the person chose for the vdir tree.
inline constexpr const char* kCalendarsFolderKey = "mirn.calendarsFolder";
// The vdir tree of reminder lists and calendars: $MIRN_CALENDARS_DIR (an override for scripts), else
// `chosen` (the folder the person chose) when given, else <applicationSupport>/calendars.
QString calendarsRoot(const QString& chosen = {});
}  // namespace Paths

}  // namespace mirn::platform
