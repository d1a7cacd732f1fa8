# Copyright (C) 2026 The Kavrelotin developers.
# SPDX-License-Identifier: MIT
# Packs the source tree SOURCE into OUTPUT, a .tar.gz or a .tar.xz as its
# name says, whose files lie in the folder NAME: the files git lists
# (tracked, and new ones it does not ignore), or, outside a git checkout,
# every file but the build folders.
# The same tree gives the same bytes: sorted names, one time (the last
# commit's, or SOURCE_DATE_EPOCH), no owners.
#   cmake -DSOURCE=... -DNAME=... -DOUTPUT=... -P SourceArchive.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND git -c core.quotepath=off -C "${SOURCE}" ls-files --cached --others --exclude-standard
                OUTPUT_VARIABLE listed RESULT_VARIABLE status)
if(status EQUAL 0)
    string(REPLACE "\n" ";" files "${listed}")
else()
    file(GLOB_RECURSE files RELATIVE "${SOURCE}" "${SOURCE}/*")
    list(FILTER files EXCLUDE REGEX "^(build[^/]*|obj-[^/]*|\\.git)/")
endif()
list(FILTER files EXCLUDE REGEX "^$")
# A tracked file deleted in the working tree is not part of it.
set(present "")
foreach(file IN LISTS files)
    if(EXISTS "${SOURCE}/${file}" AND NOT IS_DIRECTORY "${SOURCE}/${file}")
        list(APPEND present "${file}")
    endif()
endforeach()
set(files ${present})
list(SORT files)

include("${CMAKE_CURRENT_LIST_DIR}/ReleaseTime.cmake")
kavrelotin_release_time(time "${SOURCE}")

if(OUTPUT MATCHES "\\.tar\\.xz$")
    set(compress xz -9 --threads=1)
else()
    set(compress gzip -9n)
endif()

get_filename_component(folder "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
set(list_file "${OUTPUT}.files")
string(REPLACE ";" "\n" lines "${files}")
file(WRITE "${list_file}" "${lines}\n")
execute_process(
    COMMAND tar --create --directory "${SOURCE}" --transform "s|^|${NAME}/|" --sort=name --mtime=@${time}
            --owner=0 --group=0 --numeric-owner --format=gnu --verbatim-files-from --files-from "${list_file}"
    COMMAND ${compress}
    OUTPUT_FILE "${OUTPUT}"
    COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE "${list_file}")
