# The modules of Mirn/ and what each builds on. A directory is a module from its first source on.
mirn_add_module(platform QT Gui DBus Network Concurrent LIBS PkgConfig::SQLITE3)
mirn_add_module(model DEPENDS platform)
mirn_add_module(reading DEPENDS model)
mirn_add_module(app DEPENDS model)
mirn_add_module(state DEPENDS model reading app)
