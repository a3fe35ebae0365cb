# SPDX-License-Identifier: MIT
# Read by cpack before it packs (CPACK_PROJECT_CONFIG_FILE, set in
# Packaging.cmake). CPack's deb generator gives the ar members, every entry of
# control.tar and data.tar and the gzip headers the time SOURCE_DATE_EPOCH
# holds, and the build clock's when it is unset: then no two builds give the
# same package. Unset, it becomes the time of the last commit of the sources,
# read here at packing time, so that a commit made after configuring counts.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(
    COMMAND git -C "${CPACK_QUORVEL_SOURCE_DIR}" log -1 --format=%ct
    OUTPUT_VARIABLE _quorvel_epoch
    RESULT_VARIABLE _quorvel_git_result
    OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET)
  if(_quorvel_git_result EQUAL 0 AND _quorvel_epoch MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} "${_quorvel_epoch}")
  else()
    message(WARNING
      "${CPACK_QUORVEL_SOURCE_DIR} is no git checkout, so the packages carry the "
      "build clock's times and differ from build to build; set SOURCE_DATE_EPOCH "
      "(seconds since 1970) to the sources' date for the same packages every time.")
  endif()
endif()
