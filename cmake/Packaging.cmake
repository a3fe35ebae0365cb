# SPDX-License-Identifier: MIT
# The man pages, the documentation of both packages, and the two Debian
# packages that CPack makes from one build, one per install component:
#   cli     -> quorvel-cli  (the command-line tool; no Qt)
#   editor  -> quorvel      (the desktop editor; recommends quorvel-cli)
#   make package    or    cpack --config build/CPackConfig.cmake
# The programs, the help file, the desktop entry, the icon, the metainfo and
# the bash completion have their install rules elsewhere, in these components.
# A Windows build makes the Windows installer instead: WindowsInstaller.cmake.

# The examples every package carries, Debian's and Windows'.
set(QUORVEL_EXAMPLES
    "${PROJECT_SOURCE_DIR}/examples/QUORVEL.ini"
    "${PROJECT_SOURCE_DIR}/examples/modem.bin"
    "${PROJECT_SOURCE_DIR}/examples/tuneup.bin"
    "${PROJECT_SOURCE_DIR}/examples/plan.txt")
if(WIN32)
  include("${CMAKE_CURRENT_LIST_DIR}/WindowsInstaller.cmake")
  return()
endif()
include(GNUInstallDirs)

set(QUORVEL_MAINTAINER "Quorvel developers <quorvel@example.org>"
    CACHE STRING "Maintainer field of the Debian packages: a name and an e-mail address")
if(NOT QUORVEL_MAINTAINER MATCHES "^[^<>]*[^<> ] <[^<>@ ]+@[^<>@ ]+>$")
  message(FATAL_ERROR
    "QUORVEL_MAINTAINER is '${QUORVEL_MAINTAINER}'; Debian wants a name and an "
    "address in angle brackets: \"Name <user@host>\"")
endif()

# Gzips SOURCE to build/OUTPUT.gz and adds it to the default build: -9 as
# Debian compresses documentation, -n so that no time stamp or file name goes
# in and the package is the same from one build to the next.
find_program(QUORVEL_GZIP gzip REQUIRED)
set(QUORVEL_GZIPPED_FILES)
function(quorvel_gzip source output)
  set(built "${CMAKE_BINARY_DIR}/${output}")
  add_custom_command(
    OUTPUT "${built}.gz"
    COMMAND "${CMAKE_COMMAND}" -E copy "${source}" "${built}"
    COMMAND "${QUORVEL_GZIP}" -9 -n -f "${built}"
    DEPENDS "${source}"
    COMMENT "Compressing ${output}"
    VERBATIM)
  set(QUORVEL_GZIPPED_FILES ${QUORVEL_GZIPPED_FILES} "${built}.gz" PARENT_SCOPE)
endfunction()

quorvel_gzip("${PROJECT_SOURCE_DIR}/docs/quorvel-cli.1" man/quorvel-cli.1)
quorvel_gzip("${PROJECT_SOURCE_DIR}/docs/quorvel.1" man/quorvel.1)
quorvel_gzip("${PROJECT_SOURCE_DIR}/data/changelog" doc/changelog)
add_custom_target(quorvel_docs ALL DEPENDS ${QUORVEL_GZIPPED_FILES})

install(FILES "${CMAKE_BINARY_DIR}/man/quorvel-cli.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1"
        COMPONENT cli)
if(QUORVEL_BUILD_GUI)
  install(FILES "${CMAKE_BINARY_DIR}/man/quorvel.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1"
          COMPONENT editor)
endif()

# Each package carries its own changelog, copyright and examples, as Debian
# wants of every package in /usr/share/doc/<package>/.
set(QUORVEL_PACKAGES cli quorvel-cli)
if(QUORVEL_BUILD_GUI)
  list(APPEND QUORVEL_PACKAGES editor quorvel)
endif()
while(QUORVEL_PACKAGES)
  list(POP_FRONT QUORVEL_PACKAGES component package)
  set(doc_dir "${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}")
  install(FILES "${CMAKE_BINARY_DIR}/doc/changelog.gz" "${PROJECT_SOURCE_DIR}/data/copyright"
          DESTINATION "${doc_dir}" COMPONENT ${component})
  install(FILES ${QUORVEL_EXAMPLES} DESTINATION "${doc_dir}/examples" COMPONENT ${component})
endwhile()

# ---- the Debian packages -----------------------------------------------------
set(CPACK_GENERATOR "DEB")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli)
if(QUORVEL_BUILD_GUI)
  list(APPEND CPACK_COMPONENTS_ALL editor)
endif()
set(CPACK_PACKAGE_NAME "quorvel")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The Quorvel developers")
set(CPACK_PACKAGE_CONTACT "${QUORVEL_MAINTAINER}")
# Defined and empty: CPack would otherwise put the project's one summary in
# front of each package's own description (two packages, two summaries).
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
# Debug info stays in the build tree; the packages carry stripped programs.
set(CPACK_STRIP_FILES ON)
# CPack creates the parent folders with the umask's modes (0775 under a
# umask of 002); Debian wants 0755.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# The same commit gives the same packages, byte for byte: every time in them
# is SOURCE_DATE_EPOCH, by default the last commit's (CPackSourceDate.cmake);
# the gzipped files above carry no time; the compile options map the source
# and build folders away.
set(CPACK_QUORVEL_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_LIST_DIR}/CPackSourceDate.cmake")

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUORVEL_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SOURCE "quorvel")
set(CPACK_DEBIAN_PACKAGE_SECTION "electronics")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# A native version (no Debian revision): the changelog is data/changelog,
# shipped as changelog.gz, and its top entry must carry this version.
file(STRINGS "${PROJECT_SOURCE_DIR}/data/changelog" QUORVEL_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT QUORVEL_CHANGELOG_TOP MATCHES "^quorvel \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR
    "data/changelog begins '${QUORVEL_CHANGELOG_TOP}'; its top entry must be version ${PROJECT_VERSION}")
endif()
# Depends: comes from the libraries each program links (Qt 6 for the editor
# only, libstdc++ and libc for both).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# quorvel-cli_0.1.0_amd64.deb and quorvel_0.1.0_amd64.deb.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

set(CPACK_DEBIAN_CLI_PACKAGE_NAME "quorvel-cli")
# plot --format png opens cairo when it is asked for: linked, it would be
# loaded by every command, so shlibdeps cannot see it.
set(CPACK_DEBIAN_CLI_PACKAGE_DEPENDS "libcairo2 (>= 1.16)")
string(CONCAT CPACK_DEBIAN_CLI_DESCRIPTION
    "command-line tool for the EPROM image of the 28-30 MHz RF data modem\n"
    "quorvel-cli builds the 32 KB EPROM image of the 28-30 MHz RF data modem\n"
    "from a channel plan (eight memory channels and eight tune-up frequencies)\n"
    "and two firmware code images, without a window. It also verifies images\n"
    "against the plan they carry, shows and compares them, prints their checksums\n"
    "and exports them as Intel HEX or Motorola S-records for an EPROM programmer;\n"
    "it draws an image's channel plan on the band as SVG or PNG.\n"
    "\n"
    "The desktop editor is in the package quorvel.")

set(CPACK_DEBIAN_EDITOR_PACKAGE_NAME "quorvel")
string(CONCAT CPACK_DEBIAN_EDITOR_DESCRIPTION
    "EPROM image editor for the 28-30 MHz RF data modem\n"
    "Quorvel produces, checks and reopens the 32 KB EPROM image of the 28-30 MHz\n"
    "RF data modem. The desktop editor quorvel (Qt 6) edits the eight memory\n"
    "channels and eight tune-up frequencies, computes the synthesizer dividers\n"
    "and waveform tables, and saves the image for the EPROM programmer;\n"
    "reopening an image shows the channel plan it carries.\n"
    "\n"
    "The command-line tool is in the package quorvel-cli.")
set(CPACK_DEBIAN_EDITOR_PACKAGE_RECOMMENDS "quorvel-cli")

include(CPack)
