# Installing Mirn as a desktop application (`cmake --install`), and the Debian package CPack builds
# from the same rules. The data files live in dist/linux: they are installed beside the program, not
# compiled into it as Mirn/resources is.
include(GNUInstallDirs)

# The desktop's name for the program: the desktop entry, the icon, the AppStream id and the bundle
# identifier the program gives itself are one and the same.
set(MIRN_APP_ID co.quorix.Mirn)
set(MIRN_DIST_DIR ${PROJECT_SOURCE_DIR}/dist/linux)

# The program loads its sound library from its own folder, so both live in a private folder and
# bin/ holds a link to the program (which resolves that folder through the link).
set(MIRN_PRIVATE_DIR lib/mirn)
install(TARGETS mirn RUNTIME DESTINATION ${MIRN_PRIVATE_DIR})
install(TARGETS mirn_sound LIBRARY DESTINATION ${MIRN_PRIVATE_DIR})
file(RELATIVE_PATH mirn_program_link /${CMAKE_INSTALL_BINDIR} /${MIRN_PRIVATE_DIR}/mirn)
install(CODE "
  set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/mirn\")
  message(STATUS \"Installing: \${link} -> ${mirn_program_link}\")
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(CREATE_LINK \"${mirn_program_link}\" \"\${link}\" SYMBOLIC)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${link}\")
")

# The icon and its dark variant at the hicolor theme's sizes, drawn by the program's own painter.
set(MIRN_ICON_SIZES 16 22 24 32 48 64 128 256 512)
add_executable(mirn_render_icons ${MIRN_DIST_DIR}/RenderAppIcons.cpp)
target_link_libraries(mirn_render_icons PRIVATE mirn_app Qt6::Gui)
set(mirn_icon_root ${PROJECT_BINARY_DIR}/icons/hicolor)
set(mirn_icon_files)
foreach(side IN LISTS MIRN_ICON_SIZES)
  list(APPEND mirn_icon_files ${mirn_icon_root}/${side}x${side}/apps/${MIRN_APP_ID}.png
                              ${mirn_icon_root}/${side}x${side}/apps/${MIRN_APP_ID}-dark.png)
endforeach()
add_custom_command(OUTPUT ${mirn_icon_files}
    COMMAND mirn_render_icons ${mirn_icon_root} ${MIRN_APP_ID} ${MIRN_ICON_SIZES}
    DEPENDS mirn_render_icons
    COMMENT "Rendering the application icons")
add_custom_target(mirn_icons ALL DEPENDS ${mirn_icon_files})
install(DIRECTORY ${mirn_icon_root} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

# The desktop entry, and the AppStream metadata whose release is this build's version, dated by the
# commit it was built from (the configure day without git).
set(MIRN_DESKTOP_FILE ${MIRN_DIST_DIR}/${MIRN_APP_ID}.desktop)
string(TIMESTAMP MIRN_RELEASE_DATE "%Y-%m-%d" UTC)
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%cs
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE git_commit_date OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE git_commit_date_rc ERROR_QUIET)
  if(git_commit_date_rc EQUAL 0 AND git_commit_date MATCHES "^[0-9]+-[0-9]+-[0-9]+$")
    set(MIRN_RELEASE_DATE ${git_commit_date})
  endif()
endif()
set(MIRN_METAINFO_FILE ${PROJECT_BINARY_DIR}/dist/${MIRN_APP_ID}.metainfo.xml)
configure_file(${MIRN_DIST_DIR}/${MIRN_APP_ID}.metainfo.xml.in ${MIRN_METAINFO_FILE} @ONLY)
install(FILES ${MIRN_DESKTOP_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${MIRN_METAINFO_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mirn)
set(CPACK_PACKAGE_VENDOR Quorix)
set(CPACK_PACKAGE_CONTACT "Quorix <support@quorix.co>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "day planner that places your tasks into your free time")
set(CPACK_PACKAGE_DESCRIPTION "Mirn is a desktop day planner for one person. It reads your task lists and \
calendar events (a vdir folder, which vdirsyncer can sync with a CalDAV account), knows your working \
hours, rhythm and weekly availability, and builds a plan: each day's work placed as focus blocks into \
free time, paced across weeks so deadlines hold, and repaired during the day as things run late, move \
or finish.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Libraries come from dpkg-shlibdeps where it is installed (dpkg-dev); the typefaces the design draws
# with are not linked, so they are named here either way.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-inter, fonts-ebgaramond, fonts-gfs-didot")
find_program(MIRN_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(MIRN_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(mirn_runtime_packages libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libqt6dbus6
      libqt6concurrent6 libqt6svg6 libqt6multimedia6 libsqlite3-0 libical3 libxcb1)
  if(MIRN_JEMALLOC)
    list(APPEND mirn_runtime_packages libjemalloc2)
  endif()
  list(JOIN mirn_runtime_packages ", " mirn_runtime_packages)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${mirn_runtime_packages}, ${CPACK_DEBIAN_PACKAGE_DEPENDS}")
endif()
# xdg-open and xdg-mime open links and tell whether a mail program is set.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
include(CPack)
