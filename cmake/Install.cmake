# What `cmake --install` puts where, and the Debian package that `make
# package` builds from it. Included from the top CMakeLists.txt once the
# hpil-server target exists.
include(GNUInstallDirs)

set(HPIL_APP_ID org.hpilserver.HpilServer)
# Installing and packaging take the programs as built (`make package` builds
# only hpil-server and hpil-lif first), not every test and benchmark.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

target_compile_definitions(hpil-server PRIVATE HPIL_VERSION="${PROJECT_VERSION}")
# The window icon of a copy that is not installed.
qt_add_resources(hpil-server hpil_icons PREFIX / BASE ${PROJECT_SOURCE_DIR}/resources
  FILES ${PROJECT_SOURCE_DIR}/resources/icons/hpil-server-48.png)

install(TARGETS hpil-server hpil-lif RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/resources/desktop/${HPIL_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/resources/desktop/${HPIL_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/hpil-server.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/hpil-server-48.png RENAME hpil-server.png
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps)
install(FILES ${PROJECT_SOURCE_DIR}/docs/hpil-server.1 ${PROJECT_SOURCE_DIR}/docs/hpil-lif.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME hpil-server)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "HP-IL server: a chain of HP-IL devices for a calculator emulator")
set(CPACK_PACKAGE_DESCRIPTION
  "Plays a whole chain of HP-IL peripheral devices (display, cassette drive, printers, host ports, files) for a calculator emulator that drives the loop over a serial line or a pseudo-terminal.")
set(CPACK_PACKAGE_CONTACT "hpil-server maintainers <hpil-server@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# dpkg-shlibdeps names the packages of the Qt and C++ libraries that the program links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")
include(CPack)
