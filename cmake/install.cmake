# What `cmake --install` lays out and the Debian package (scripts/package) carries: the
# programs, the help pages, the desktop entry with its icons and metadata, the manual pages
# and the systemd user unit of the unattended station.
set(DALMIRE_RELEASE_DATE 2026-12-16)

set(dalmire_programs)
foreach(program dalmire dalmire-station dalmire-modem dalmire-sim dalmire-plot)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    list(APPEND dalmire_programs ${program})
  endif()
endforeach()

# Beside the programs, where they look for them (frontend/help_files.cpp).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/help/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/dalmire/help FILES_MATCHING PATTERN "*.htm")

if(TARGET dalmire)
  set(desktop ${PROJECT_SOURCE_DIR}/resources/desktop)
  install(FILES ${desktop}/org.dalmire.Dalmire.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  configure_file(${desktop}/org.dalmire.Dalmire.metainfo.xml.in
                 ${PROJECT_BINARY_DIR}/generated/org.dalmire.Dalmire.metainfo.xml @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/generated/org.dalmire.Dalmire.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${desktop}/dalmire.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  foreach(size 48 128 256)
    install(FILES ${desktop}/dalmire-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME dalmire.png)
  endforeach()
endif()

# Manual pages, compressed as Debian keeps them (gzip -n: the same bytes on every build).
set(man_pages)
foreach(program ${dalmire_programs})
  set(page ${PROJECT_BINARY_DIR}/man/${program}.1)
  configure_file(${PROJECT_SOURCE_DIR}/resources/man/${program}.1.in ${page} @ONLY)
  add_custom_command(OUTPUT ${page}.gz COMMAND gzip -9 -n -f -k ${page} DEPENDS ${page}
                     COMMENT "Compressing ${program}.1")
  list(APPEND man_pages ${page}.gz)
endforeach()
add_custom_target(dalmire-man-pages ALL DEPENDS ${man_pages})
# What scripts/package builds before packing an existing build folder: only what is installed.
string(REPLACE ";" "\n" installed_targets "${dalmire_programs};dalmire-man-pages")
file(WRITE ${PROJECT_BINARY_DIR}/generated/installed-targets.txt "${installed_targets}\n")
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The unit names the installed program by its full path, known only when installing
# (cmake --install --prefix, or the package's /usr).
if(TARGET dalmire-station)
  set(unit_in ${PROJECT_SOURCE_DIR}/resources/systemd/dalmire-station@.service.in)
  set(unit ${PROJECT_BINARY_DIR}/generated/dalmire-station@.service)
  install(CODE "
    set(DALMIRE_STATION_PATH \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/dalmire-station\")
    configure_file(\"${unit_in}\" \"${unit}\" @ONLY)")
  install(FILES ${unit} DESTINATION lib/systemd/user)
endif()

# The Debian package: dependencies from the libraries the programs actually link.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dalmire)
set(CPACK_PACKAGE_VENDOR "DALMIRE")
set(CPACK_PACKAGE_CONTACT "DALMIRE developers <dalmire@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "slow, robust keyboard-to-keyboard text and pictures for amateur radio")
# The summary above is the first line; this is the rest.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "DALMIRE is a station program for radio amateurs: with an SSB transceiver and a
sound card it carries text over VORQ, a slow and very robust modem, answers
directed queries by itself, stores and serves small files, relays messages,
raises alerts, sends and receives pictures and keys the radio through a serial
port. It comes as a window (dalmire), a terminal station for unattended use
(dalmire-station, with a systemd user unit) and tools for WAV files, simulated
bands and log plots.")
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window needs a platform plugin; pictures in TIFF and the map's coastlines are extras.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-image-formats-plugins, gmt-gshhg-low")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Installed with DESTDIR, so that what is written at install time names /usr, not the staging.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
include(CPack)
