# SPDX-License-Identifier: MIT
# The Windows installer quorvel-<version>-win64-setup.exe, made by CPack's
# NSIS generator from one folder of install rules (a Windows build has no
# /usr layout):
#   quorvel.exe, quorvel.hlp (the help viewer looks beside the program),
#   quorvel-cli.exe, LICENSE.txt, README.txt, quorvel-cli.txt, examples\
#   make windows-installer    or    cpack --config build-win/CPackConfig.cmake
# The installer itself is cmake/nsis/NSIS.template.in: a per-user install
# without administrator rights, whose Start-menu shortcut starts the editor in
# the user's Documents folder (the editor reads QUORVEL.ini from the current
# folder, else from %APPDATA%\quorvel, where Setup puts the examples).
# Setup and Uninstall get the programs' icon and version, from the same
# values as their resources: data/windows/WindowsResources.cmake.
if(NOT TARGET quorvel)
  message(STATUS "No quorvel.exe in this build (QUORVEL_BUILD_WIN32_EDITOR is OFF): no Windows installer")
  return()
endif()
include("${PROJECT_SOURCE_DIR}/data/windows/WindowsResources.cmake")

# The texts with CR LF line ends, from the same script as the zip's. Written
# when CMake configures, as CPack wants the licence to be there then; a change
# of their sources configures again.
set(QUORVEL_WINDOWS_TEXTS_DIR "${CMAKE_BINARY_DIR}/windows-texts")
set(QUORVEL_WINDOWS_TEXT_SOURCES
    "${PROJECT_SOURCE_DIR}/scripts/windows-texts" "${PROJECT_SOURCE_DIR}/LICENSE"
    "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/docs/windows.md" "${PROJECT_SOURCE_DIR}/docs/quorvel-cli.1")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QUORVEL_WINDOWS_TEXT_SOURCES})
execute_process(COMMAND "${PROJECT_SOURCE_DIR}/scripts/windows-texts" "${QUORVEL_WINDOWS_TEXTS_DIR}"
                RESULT_VARIABLE QUORVEL_WINDOWS_TEXTS_STATUS)
if(NOT QUORVEL_WINDOWS_TEXTS_STATUS EQUAL 0)
  message(FATAL_ERROR "scripts/windows-texts failed (${QUORVEL_WINDOWS_TEXTS_STATUS}): no texts for the installer")
endif()
set(QUORVEL_WINDOWS_TEXTS
    "${QUORVEL_WINDOWS_TEXTS_DIR}/LICENSE.txt"
    "${QUORVEL_WINDOWS_TEXTS_DIR}/README.txt"
    "${QUORVEL_WINDOWS_TEXTS_DIR}/quorvel-cli.txt")

install(TARGETS quorvel quorvel-cli RUNTIME DESTINATION .)
install(FILES "${PROJECT_SOURCE_DIR}/data/quorvel.hlp" ${QUORVEL_WINDOWS_TEXTS} DESTINATION .)
install(FILES ${QUORVEL_EXAMPLES} DESTINATION examples)

set(CPACK_GENERATOR "NSIS")
set(CPACK_PACKAGE_NAME "quorvel")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "${QUORVEL_COPYRIGHT_HOLDER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_FILE_NAME "quorvel-${PROJECT_VERSION}-win64-setup")
# One folder and one uninstall entry for every version: an update installs
# over the last one.
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Quorvel")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "Quorvel")
set(CPACK_NSIS_PACKAGE_NAME "${QUORVEL_PRODUCT_NAME} ${PROJECT_VERSION}")
set(CPACK_NSIS_DISPLAY_NAME "${QUORVEL_PRODUCT_NAME}")
# Where Windows puts programs installed for one user.
set(CPACK_NSIS_INSTALL_ROOT "$LOCALAPPDATA\\Programs")
set(CPACK_NSIS_UNINSTALL_NAME "Uninstall")
set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
set(CPACK_RESOURCE_FILE_LICENSE "${QUORVEL_WINDOWS_TEXTS_DIR}/LICENSE.txt")
# Setup's and Uninstall's icon (MUI_ICON, MUI_UNICON) and version
# (VIProductVersion, VIAddVersionKey): the programs' own.
set(CPACK_NSIS_MUI_ICON "${QUORVEL_WINDOWS_ICON}")
set(CPACK_NSIS_MUI_UNIICON "${QUORVEL_WINDOWS_ICON}")
set(CPACK_QUORVEL_VERSION_QUAD "${QUORVEL_VERSION_QUAD}")
set(CPACK_QUORVEL_PRODUCT_NAME "${QUORVEL_PRODUCT_NAME}")
set(CPACK_QUORVEL_LEGAL_COPYRIGHT "${QUORVEL_LEGAL_COPYRIGHT}")
set(CPACK_QUORVEL_SETUP_DESCRIPTION "${QUORVEL_SETUP_DESCRIPTION}")
# The programs come stripped from `make windows`, stamped with the time of
# the last commit; a strip here would stamp them with the packaging time.
set(CPACK_STRIP_FILES OFF)
# The values reach cpack as they are written here (the backslashes of Windows
# paths too).
set(CPACK_VERBATIM_VARIABLES ON)
# Our NSIS.template.in instead of CPack's, which asks for administrator
# rights and writes for all users when it gets them.
set(CPACK_MODULE_PATH "${PROJECT_SOURCE_DIR}/cmake/nsis")

include(CPack)
