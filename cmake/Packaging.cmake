# The man page's install rule, and the Debian package that CPack makes of
# everything `cmake --install` puts in place (the programs, the help file, the
# desktop entry and the icon have their rules elsewhere):
#   cpack --config build/CPackConfig.cmake      (scripts/check-package tries it)
include(GNUInstallDirs)

# The man page, gzipped as Debian installs man pages (-n: no time stamp, so
# the package is the same from one build to the next).
set(QUORVEL_MAN_SOURCE "${PROJECT_SOURCE_DIR}/docs/quorvel-cli.1")
find_program(QUORVEL_GZIP gzip)
if(QUORVEL_GZIP)
  set(QUORVEL_MAN_BUILT "${CMAKE_BINARY_DIR}/man/quorvel-cli.1")
  add_custom_command(
    OUTPUT "${QUORVEL_MAN_BUILT}.gz"
    COMMAND "${CMAKE_COMMAND}" -E copy "${QUORVEL_MAN_SOURCE}" "${QUORVEL_MAN_BUILT}"
    COMMAND "${QUORVEL_GZIP}" -9 -n -f "${QUORVEL_MAN_BUILT}"
    DEPENDS "${QUORVEL_MAN_SOURCE}"
    COMMENT "Compressing the quorvel-cli man page"
    VERBATIM)
  add_custom_target(quorvel_man ALL DEPENDS "${QUORVEL_MAN_BUILT}.gz")
  install(FILES "${QUORVEL_MAN_BUILT}.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
else()
  install(FILES "${QUORVEL_MAN_SOURCE}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
endif()

# ---- the Debian package ------------------------------------------------------
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "quorvel")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Quorvel developers")
set(CPACK_PACKAGE_CONTACT "Quorvel developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "EPROM image editor for the 28-30 MHz RF data modem")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Quorvel produces, checks and reopens the 32 KB EPROM image of the 28-30 MHz\n"
    "RF data modem. The desktop editor quorvel edits the eight memory channels and\n"
    "eight tune-up frequencies and saves the image for the EPROM programmer;\n"
    "quorvel-cli builds, verifies, shows, compares and exports images (Intel HEX,\n"
    "Motorola S-records) from scripts and in production.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
# Debug info stays in the build tree; the package carries stripped programs.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Quorvel developers")
set(CPACK_DEBIAN_PACKAGE_SECTION "electronics")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# Depends: comes from the libraries the programs link (Qt 6, libstdc++).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

include(CPack)
