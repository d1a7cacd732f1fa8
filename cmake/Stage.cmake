# Copyright (C) 2026 The Kavrelotin developers.
# SPDX-License-Identifier: MIT
# Installs the build BUILD, stripped, into the empty folder FOLDER, and gives
# every file and folder there the release's time (ReleaseTime.cmake of the
# tree SOURCE). strip stamps each program and library it writes with
# SOURCE_DATE_EPOCH, else the time of day, so it is given the same time:
# what the zip and the setup hold does not depend on when it was built.
#   cmake -DBUILD=... -DFOLDER=... -DSOURCE=... -P Stage.cmake
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/ReleaseTime.cmake")
kavrelotin_release_time(time "${SOURCE}")
file(REMOVE_RECURSE "${FOLDER}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env SOURCE_DATE_EPOCH=${time}
                        "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${FOLDER}" --strip
                COMMAND_ERROR_IS_FATAL ANY)
file(GLOB_RECURSE entries LIST_DIRECTORIES true "${FOLDER}/*")
execute_process(COMMAND touch --no-dereference --date=@${time} "${FOLDER}" ${entries}
                COMMAND_ERROR_IS_FATAL ANY)
