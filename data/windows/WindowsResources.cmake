# SPDX-License-Identifier: MIT
# The resources of every Windows program, from one place: the icon, the
# version and (in the two programs) the application manifest of
#   quorvel.exe, quorvel-cli.exe   data/windows/quorvel.rc.in, compiled by windres
#   Setup and Uninstall            cmake/nsis/NSIS.template.in (VIAddVersionKey,
#                                  MUI_ICON), through cmake/WindowsInstaller.cmake
# Their name, version and descriptions come from project(), the copyright
# holder and the licence from LICENSE. Included (a Windows build only) by the
# CMakeLists that define the two programs and by WindowsInstaller.cmake; each
# directory that compiles the script needs the RC language enabled in its
# own scope, so this file has no include guard.
#   quorvel_windows_resources(TARGET editor|cli)
# adds the script to a program. The icon data/windows/quorvel.ico is made from
# data/quorvel.svg by scripts/windows-icon and committed, so the build needs
# no SVG tool.
if(NOT WIN32)
  message(FATAL_ERROR "data/windows/WindowsResources.cmake is for a Windows build only")
endif()
enable_language(RC)

set(QUORVEL_WINDOWS_RESOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}")
set(QUORVEL_WINDOWS_ICON "${QUORVEL_WINDOWS_RESOURCE_DIR}/quorvel.ico")

# "Quorvel": the project's name with a capital.
string(SUBSTRING "${PROJECT_NAME}" 0 1 _quorvel_first)
string(SUBSTRING "${PROJECT_NAME}" 1 -1 _quorvel_rest)
string(TOUPPER "${_quorvel_first}" _quorvel_first)
set(QUORVEL_PRODUCT_NAME "${_quorvel_first}${_quorvel_rest}")

# The licence's name (its first line, "MIT License") and its copyright line
# ("Copyright (c) 2026 The Quorvel developers"): the holder is the company.
set(_quorvel_license "${PROJECT_SOURCE_DIR}/LICENSE")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_quorvel_license}")
file(STRINGS "${_quorvel_license}" _quorvel_license_name LIMIT_COUNT 1)
file(STRINGS "${_quorvel_license}" _quorvel_copyright REGEX "^Copyright " LIMIT_COUNT 1)
if(NOT _quorvel_license_name MATCHES "^([A-Za-z0-9.-]+) License$")
  message(FATAL_ERROR "LICENSE begins '${_quorvel_license_name}', not '<name> License'")
endif()
set(QUORVEL_LICENSE_NAME "${CMAKE_MATCH_1}")
if(NOT _quorvel_copyright MATCHES "^Copyright \\([cC]\\) [0-9][0-9, -]* (.+)$")
  message(FATAL_ERROR "LICENSE has no line 'Copyright (c) YEAR HOLDER'")
endif()
set(QUORVEL_COPYRIGHT_HOLDER "${CMAKE_MATCH_1}")
set(QUORVEL_LEGAL_COPYRIGHT "${QUORVEL_LICENSE_NAME} licence, ${_quorvel_copyright}")

# What each program is (FileDescription).
set(QUORVEL_EDITOR_DESCRIPTION "${PROJECT_DESCRIPTION}")
set(QUORVEL_CLI_DESCRIPTION "Command-line tool for the EPROM image of the 28-30 MHz RF data modem")
# NSIS writes the uninstaller with Setup's version resource: one text for both.
set(QUORVEL_SETUP_DESCRIPTION "Setup and Uninstall of ${QUORVEL_PRODUCT_NAME} ${PROJECT_VERSION}")

# The four numbers of a Windows version (FILEVERSION, VIProductVersion and the
# manifest's assemblyIdentity): 0.1.0 is 0.1.0.0.
set(QUORVEL_VERSION_QUAD "${PROJECT_VERSION}")
string(REPLACE "." ";" _quorvel_parts "${PROJECT_VERSION}")
list(LENGTH _quorvel_parts _quorvel_count)
while(_quorvel_count LESS 4)
  string(APPEND QUORVEL_VERSION_QUAD ".0")
  math(EXPR _quorvel_count "${_quorvel_count} + 1")
endwhile()
string(REPLACE "." "," QUORVEL_VERSION_COMMAS "${QUORVEL_VERSION_QUAD}")

# The script and the manifest, written once into the build tree; the strings
# in the script are in the resource compiler's quotes (a " doubled).
foreach(_quorvel_var QUORVEL_PRODUCT_NAME QUORVEL_COPYRIGHT_HOLDER QUORVEL_LEGAL_COPYRIGHT
                     QUORVEL_EDITOR_DESCRIPTION QUORVEL_CLI_DESCRIPTION PROJECT_VERSION)
  string(REPLACE "\"" "\"\"" ${_quorvel_var}_RC "${${_quorvel_var}}")
endforeach()
set(QUORVEL_WINDOWS_GENERATED "${CMAKE_BINARY_DIR}/windows")
set(QUORVEL_WINDOWS_MANIFEST "${QUORVEL_WINDOWS_GENERATED}/quorvel.manifest")
set(QUORVEL_WINDOWS_RC "${QUORVEL_WINDOWS_GENERATED}/quorvel.rc")
configure_file("${QUORVEL_WINDOWS_RESOURCE_DIR}/quorvel.manifest.in" "${QUORVEL_WINDOWS_MANIFEST}" @ONLY)
configure_file("${QUORVEL_WINDOWS_RESOURCE_DIR}/quorvel.rc.in" "${QUORVEL_WINDOWS_RC}" @ONLY)

# The one script in TARGET, as the editor's or the command-line tool's
# (QUORVEL_RC_EDITOR or QUORVEL_RC_CLI picks the strings of that program).
function(quorvel_windows_resources target kind)
  if(kind STREQUAL "editor")
    set(define QUORVEL_RC_EDITOR)
  elseif(kind STREQUAL "cli")
    set(define QUORVEL_RC_CLI)
  else()
    message(FATAL_ERROR "quorvel_windows_resources: '${kind}' is neither editor nor cli")
  endif()
  target_sources(${target} PRIVATE "${QUORVEL_WINDOWS_RC}")
  target_compile_definitions(${target} PRIVATE $<$<COMPILE_LANGUAGE:RC>:${define}>)
  # windres reads the icon and the manifest only when it runs: a change of
  # either compiles the script again.
  set_property(SOURCE "${QUORVEL_WINDOWS_RC}" APPEND PROPERTY OBJECT_DEPENDS
               "${QUORVEL_WINDOWS_ICON}" "${QUORVEL_WINDOWS_MANIFEST}")
endfunction()
