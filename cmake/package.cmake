# The Debian package of the Linux program, made by CPack's DEB generator from
# the install rules: Depends computed by dpkg-shlibdeps from the binary's
# libraries. tools/package.sh configures the "package" preset (prefix /usr)
# and runs cpack in it.
include(GNUInstallDirs)

# The package's documents: copyright, and the changelog compressed as Debian
# keeps it (gzip -n, no timestamp).
configure_file(${CMAKE_SOURCE_DIR}/tools/package/changelog.in ${CMAKE_BINARY_DIR}/package/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/package/changelog.gz
  COMMAND gzip -9nc ${CMAKE_BINARY_DIR}/package/changelog > ${CMAKE_BINARY_DIR}/package/changelog.gz
  DEPENDS ${CMAKE_BINARY_DIR}/package/changelog)
add_custom_target(package_docs ALL DEPENDS ${CMAKE_BINARY_DIR}/package/changelog.gz)
install(FILES ${CMAKE_SOURCE_DIR}/tools/package/copyright ${CMAKE_BINARY_DIR}/package/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME nelisav)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "nelisav developers <nelisav@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sprite-animation screen saver with a monster-hunting heroine")
# The extended description; CPack puts the summary above it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A small heroine with a staff wanders a black screen in eight directions,
looks for the nearest monster, walks toward it or casts a homing spell at it,
and knocks it out. Monsters walk in over the edges, wander, leave and come
back as new kinds.
.
It runs full screen, in a window, or inside the window that XScreenSaver
hands it, and sends only the changed rectangles to the display. Its settings
dialog (the number of monsters) speaks English and Japanese.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS xscreensaver)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR OFF)
include(CPack)
