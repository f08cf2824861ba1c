# Installing (cmake --install) and the Debian package (cpack). Included from
# the top-level CMakeLists.txt.
include(GNUInstallDirs)

# Packaging builds only what it installs, not every test and benchmark.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)

# The icon theme files are drawn by the program's own icon code, so the
# launcher's egg is the window's egg at every size; nothing binary is kept in git.
add_executable(incumon-icon-export tools/icon_export.cpp)
target_link_libraries(incumon-icon-export PRIVATE incumon_platform)
set(ICON_SIZES 16 22 24 32 48 64 128 256)
set(ICON_FILES ${PACKAGING_OUT}/icons/hicolor/scalable/apps/incumon.svg)
foreach(size ${ICON_SIZES})
  list(APPEND ICON_FILES ${PACKAGING_OUT}/icons/hicolor/${size}x${size}/apps/incumon.png)
endforeach()
add_custom_command(OUTPUT ${ICON_FILES}
  COMMAND incumon-icon-export ${PACKAGING_OUT}/icons
  DEPENDS incumon-icon-export
  COMMENT "Drawing the icon theme files"
  VERBATIM)

# Debian wants manual pages and the changelog compressed to the maximum,
# without a time stamp, so the package is the same at every build.
set(GZIPPED_FILES)
foreach(name incumon.1 incumon-tall.1 incubator-sim.1 changelog)
  add_custom_command(OUTPUT ${PACKAGING_OUT}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/packaging/${name} ${PACKAGING_OUT}/${name}
    COMMAND gzip -9nf ${PACKAGING_OUT}/${name}
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/${name}
    VERBATIM)
  list(APPEND GZIPPED_FILES ${PACKAGING_OUT}/${name}.gz)
endforeach()
add_custom_target(packaging-files ALL DEPENDS ${ICON_FILES} ${GZIPPED_FILES})

install(TARGETS incumon incumon-tall incubator-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES packaging/incumon.desktop packaging/incumon-tall.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/io.github.incumon.incumon.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${PACKAGING_OUT}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${PACKAGING_OUT}/incumon.1.gz ${PACKAGING_OUT}/incumon-tall.1.gz ${PACKAGING_OUT}/incubator-sim.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# A package of our own making is native: its changelog is changelog.gz.
install(FILES packaging/copyright ${PACKAGING_OUT}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME incumon)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "incumon developers")
set(CPACK_PACKAGE_CONTACT "incumon developers <incumon@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "monitor for egg incubators")
# CPack indents this under the synopsis and marks the empty line as Debian wants.
set(CPACK_PACKAGE_DESCRIPTION "Shows the temperatures and the humidity that an egg incubator's controller
reports over a serial line, plots them, raises alarms (sound, desktop
notices, blinking values) when a value leaves its range or the controller
falls silent, keeps the readings of each day in a statistics file and
reports when the trays turned and the heater and humidifier switched.

Two programs: incumon with a wide window and incumon-tall with a tall one.
Their windows and messages are in Russian. The package also holds
incubator-sim, a simulated controller for trying them without hardware.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's translations give the message boxes their Russian buttons.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
