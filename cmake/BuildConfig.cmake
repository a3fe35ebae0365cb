# SPDX-License-Identifier: MIT
# Turns the build settings into a generated header. The texts go in as byte
# lists, so any character a setting holds reaches the image unchanged.
string(LENGTH "${QUORVEL_NOTICE}" _quorvel_notice_length)
if(_quorvel_notice_length GREATER 255)
  message(FATAL_ERROR
    "QUORVEL_NOTICE is ${_quorvel_notice_length} bytes long; the image has room "
    "for at most 255 (the notice and its NUL share 256 bytes). Shorten it.")
endif()

function(quorvel_byte_list out text)
  string(HEX "${text}" hex)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  set(${out} "${bytes}" PARENT_SCOPE)
endfunction()

quorvel_byte_list(QUORVEL_NOTICE_BYTES "${QUORVEL_NOTICE}")
quorvel_byte_list(QUORVEL_ABOUT_LINE1_BYTES "${QUORVEL_ABOUT_LINE1}")
quorvel_byte_list(QUORVEL_ABOUT_LINE2_BYTES "${QUORVEL_ABOUT_LINE2}")

set(QUORVEL_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file("${CMAKE_CURRENT_LIST_DIR}/build_config.hpp.in"
               "${QUORVEL_GENERATED_DIR}/quorvel/build_config.hpp" @ONLY)
