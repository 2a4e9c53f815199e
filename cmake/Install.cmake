# What `cmake --install` puts where, and the Debian package that `make
# package` builds from it. Included from the top CMakeLists.txt once the
# hpil-server target exists.
include(GNUInstallDirs)

set(HPIL_APP_ID org.hpilserver.HpilServer)
# Who answers for the package: its Maintainer field, the changelog's signer and
# the copyright file's contact. Whoever builds a package for others sets their own:
#   cmake -DHPIL_PACKAGE_MAINTAINER="Name <name@example.org>" ...
set(HPIL_PACKAGE_MAINTAINER "HP-IL Server maintainers <maintainers@hpilserver.org>"
  CACHE STRING "Maintainer of the Debian package: a name and a mail address")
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
# The copyright file and the changelog in Debian's forms; the package build
# compresses the changelog and every man page (cmake/CompressDocs.cmake).
configure_file(${PROJECT_SOURCE_DIR}/resources/debian/copyright.in ${CMAKE_BINARY_DIR}/debian/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/resources/debian/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/debian/copyright ${CMAKE_BINARY_DIR}/debian/changelog
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/hpil-server)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME hpil-server)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "HP-IL server: a chain of HP-IL devices for a calculator emulator")
# Lines of the extended description stay within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION "Plays a whole chain of HP-IL peripheral devices (display, cassette
drive, printers, host ports, files) for a calculator emulator that drives
the loop over a serial line or a pseudo-terminal.")
set(CPACK_PACKAGE_CONTACT "${HPIL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${HPIL_PACKAGE_MAINTAINER}")
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/CompressDocs.cmake)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# dpkg-shlibdeps names the packages of the Qt and C++ libraries that the program links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")
include(CPack)
