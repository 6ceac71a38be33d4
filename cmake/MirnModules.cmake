# The modules of Mirn/ and what each builds on. A directory is a module from its first source on.
# Modules under ui/ make up mirn_ui; the others make up mirn_core (which must not use Widgets).
# X11 (xcb) tells the foreground application on X11 sessions.
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
set(MIRN_HEAP_LIBS)
if(MIRN_JEMALLOC)
  set(MIRN_HEAP_LIBS PkgConfig::JEMALLOC)
endif()
mirn_add_module(platform QT Gui DBus Network Concurrent LIBS PkgConfig::SQLITE3 PkgConfig::LIBICAL PkgConfig::XCB ${MIRN_HEAP_LIBS})
if(MIRN_JEMALLOC)
  target_compile_definitions(mirn_platform PRIVATE MIRN_JEMALLOC)
endif()
# The sound library: Qt Multimedia and the audio stack under it (PulseAudio, codecs) are opened with the
# first sound played, not loaded with the program before main(). Built beside the program.
add_library(mirn_sound MODULE ${PROJECT_SOURCE_DIR}/Mirn/platform/sound/QtSoundEffectPlayer.cpp)
target_include_directories(mirn_sound PRIVATE ${PROJECT_SOURCE_DIR}/Mirn)
target_link_libraries(mirn_sound PRIVATE Qt6::Multimedia)
set_target_properties(mirn_sound PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
target_compile_definitions(mirn_platform PRIVATE MIRN_SOUND_LIBRARY_DIR="$<TARGET_FILE_DIR:mirn_sound>")
add_dependencies(mirn_platform mirn_sound)
mirn_add_module(model DEPENDS platform)
mirn_add_module(reading DEPENDS model)
# The keyword database travels with the reading library. On a static library Qt builds the resource
# as an object library that is linked into every executable using mirn_reading, so ":/word_database.json"
# is registered before main() without a Q_INIT_RESOURCE call.
qt_add_resources(mirn_reading mirn_word_database
    PREFIX "/"
    BASE ${PROJECT_SOURCE_DIR}/Mirn/resources
    FILES ${PROJECT_SOURCE_DIR}/Mirn/resources/word_database.json)
mirn_add_module(rhythm DEPENDS model reading)
mirn_add_module(letters DEPENDS model reading scheduling)
mirn_add_module(scheduling DEPENDS model rhythm reading calendar practices)
mirn_add_module(calendar DEPENDS model)
mirn_add_module(focus DEPENDS model app)
mirn_add_module(practices DEPENDS model app)
mirn_add_module(diagnostics DEPENDS model)
mirn_add_module(app DEPENDS model diagnostics)
mirn_add_module(forest DEPENDS model practices)
# The forest must come out bit-identical on every machine: formulas keep their evaluation order.
target_compile_options(mirn_forest PRIVATE -ffp-contract=off -fno-fast-math)
# Wash stamp masks and the paper grain, made by Mirn/resources/make_forest_art.py.
file(GLOB MIRN_FOREST_ART ${PROJECT_SOURCE_DIR}/Mirn/resources/forest/*.png)
qt_add_resources(mirn_forest mirn_forest_art PREFIX "/" BASE ${PROJECT_SOURCE_DIR}/Mirn/resources FILES ${MIRN_FOREST_ART})
mirn_add_module(state DEPENDS model reading rhythm letters scheduling calendar focus practices diagnostics app)
mirn_add_module(ui/kit DEPENDS model calendar reading QT Widgets Svg)
qt_add_resources(mirn_ui_kit mirn_bowl_tone PREFIX "/sounds" BASE ${PROJECT_SOURCE_DIR}/Mirn/resources FILES ${PROJECT_SOURCE_DIR}/Mirn/resources/task_complete.wav)
mirn_add_module(ui/onboarding DEPENDS ui/kit ui/tasks ui/settings model app state calendar letters QT Widgets DBus)
mirn_add_module(ui/tour DEPENDS ui/kit state QT Widgets)
mirn_add_module(ui/schedule DEPENDS ui/kit ui/tasks ui/study ui/tour state QT Widgets)
mirn_add_module(ui/tasks DEPENDS ui/kit ui/tour state QT Widgets)
mirn_add_module(ui/study DEPENDS ui/kit ui/tasks state practices forest QT Widgets)
mirn_add_module(ui/settings DEPENDS ui/kit ui/tasks app state diagnostics rhythm QT Widgets DBus)
mirn_add_module(ui/evening DEPENDS ui/kit ui/study state practices QT Widgets)
mirn_add_module(ui/now DEPENDS ui/kit ui/study state QT Widgets)
mirn_add_module(ui/forest DEPENDS ui/kit state forest practices QT Widgets)
mirn_add_module(ui/shell DEPENDS ui/kit ui/tour ui/onboarding ui/schedule ui/evening ui/tasks ui/study ui/settings ui/now ui/forest app state QT Widgets)
