# Copyright (C) 2026 The Kavrelotin developers.
# SPDX-License-Identifier: MIT
# The time that every packed file carries, so that the same source packs to
# the same bytes: SOURCE_DATE_EPOCH where the caller sets it (scripts/release
# sets the last commit's), else the last commit's time of the tree SOURCE,
# else 0 outside a git checkout.
#   kavrelotin_release_time(OUT SOURCE)
function(kavrelotin_release_time out source)
    if(DEFINED ENV{SOURCE_DATE_EPOCH})
        set(time "$ENV{SOURCE_DATE_EPOCH}")
    else()
        execute_process(COMMAND git -C "${source}" log -1 --format=%ct
                        OUTPUT_VARIABLE time OUTPUT_STRIP_TRAILING_WHITESPACE
                        RESULT_VARIABLE status ERROR_QUIET)
        if(NOT status EQUAL 0 OR time STREQUAL "")
            set(time 0)
        endif()
    endif()
    set(${out} "${time}" PARENT_SCOPE)
endfunction()
