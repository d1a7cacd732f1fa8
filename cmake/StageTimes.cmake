# Copyright (C) 2026 The Kavrelotin developers.
# SPDX-License-Identifier: MIT
# Gives every file and folder under FOLDER the release's time
# (ReleaseTime.cmake of the tree SOURCE), which the zip and the setup store,
# so that what they hold does not depend on when it was built or copied.
#   cmake -DFOLDER=... -DSOURCE=... -P StageTimes.cmake
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/ReleaseTime.cmake")
kavrelotin_release_time(time "${SOURCE}")
file(GLOB_RECURSE entries LIST_DIRECTORIES true "${FOLDER}/*")
execute_process(COMMAND touch --no-dereference --date=@${time} "${FOLDER}" ${entries}
                COMMAND_ERROR_IS_FATAL ANY)
