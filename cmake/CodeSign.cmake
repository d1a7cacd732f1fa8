# Copyright (C) 2026 The Kavrelotin developers.
# SPDX-License-Identifier: MIT
# Signs the Windows program FILE in place with Authenticode (SHA-256), with
# the certificate and key the PEM files KAVRELOTIN_CODESIGN_CERT and
# KAVRELOTIN_CODESIGN_KEY name; without them it does nothing, so that any
# build can pack. The signing time is the release's (ReleaseTime.cmake of
# the tree SOURCE): the same file signed with the same key gives the same
# bytes. Where KAVRELOTIN_TIMESTAMP_URL names an RFC 3161 time-stamping
# authority, the signature carries its time stamp too, so that it still
# verifies once the certificate has expired; the stamp, and so the file,
# then differs each time.
#   cmake -DFILE=... -DSOURCE=... -P CodeSign.cmake
cmake_minimum_required(VERSION 3.25)
set(certificate "$ENV{KAVRELOTIN_CODESIGN_CERT}")
set(key "$ENV{KAVRELOTIN_CODESIGN_KEY}")
if(certificate STREQUAL "" AND key STREQUAL "")
    return()
endif()
if(certificate STREQUAL "" OR key STREQUAL "")
    message(FATAL_ERROR "KAVRELOTIN_CODESIGN_CERT and KAVRELOTIN_CODESIGN_KEY name the certificate and its key: give both")
endif()
find_program(osslsigncode osslsigncode REQUIRED)
include("${CMAKE_CURRENT_LIST_DIR}/ReleaseTime.cmake")
kavrelotin_release_time(time "${SOURCE}")
set(timestamp "")
if(NOT "$ENV{KAVRELOTIN_TIMESTAMP_URL}" STREQUAL "")
    set(timestamp -ts "$ENV{KAVRELOTIN_TIMESTAMP_URL}")
endif()
execute_process(
    COMMAND "${osslsigncode}" sign -certs "${certificate}" -key "${key}" -h sha256 -n Kavrelotin
            -time "${time}" ${timestamp} -in "${FILE}" -out "${FILE}.signed"
    OUTPUT_QUIET
    COMMAND_ERROR_IS_FATAL ANY)
file(RENAME "${FILE}.signed" "${FILE}")
