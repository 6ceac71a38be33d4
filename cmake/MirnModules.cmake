# The modules of Mirn/ and what each builds on. A directory is a module from its first source on.
# Modules under ui/ make up mirn_ui; the others make up mirn_core (which must not use Widgets).
mirn_add_module(platform QT Gui DBus Network Concurrent LIBS PkgConfig::SQLITE3)
mirn_add_module(model DEPENDS platform)
mirn_add_module(reading DEPENDS model)
mirn_add_module(rhythm DEPENDS model)
mirn_add_module(letters DEPENDS model)
mirn_add_module(app DEPENDS model)
mirn_add_module(state DEPENDS model reading rhythm letters app)
mirn_add_module(ui/kit DEPENDS model QT Widgets Svg)
mirn_add_module(ui/shell DEPENDS ui/kit app state QT Widgets)
