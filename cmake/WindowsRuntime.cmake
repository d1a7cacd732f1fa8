# Copyright (C) 2026 The Kavrelotin developers.
# SPDX-License-Identifier: MIT
# The MinGW-w64 run-time libraries that a program built with this compiler
# needs beside it on Windows: KAVRELOTIN_MINGW_RUNTIME (copies without their
# debugging information, to ship) and KAVRELOTIN_MINGW_RUNTIME_DIRS (the
# folders of the originals, to run from). The compiler knows where its own
# libraries are.
set(KAVRELOTIN_MINGW_RUNTIME "")
set(KAVRELOTIN_MINGW_RUNTIME_DIRS "")
foreach(library libgcc_s_seh-1.dll libstdc++-6.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${library}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
        message(FATAL_ERROR "The compiler does not know the run-time library ${library}")
    endif()
    get_filename_component(path "${path}" REALPATH)
    get_filename_component(folder "${path}" DIRECTORY)
    # Debian's copies carry their debugging information: libstdc++ alone
    # is 23 MB of it.
    set(stripped "${CMAKE_BINARY_DIR}/mingw-runtime/${library}")
    if(NOT EXISTS "${stripped}" OR "${path}" IS_NEWER_THAN "${stripped}")
        file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/mingw-runtime")
        execute_process(COMMAND ${CMAKE_STRIP} --strip-debug -o "${stripped}" "${path}"
                        COMMAND_ERROR_IS_FATAL ANY)
    endif()
    list(APPEND KAVRELOTIN_MINGW_RUNTIME "${stripped}")
    list(APPEND KAVRELOTIN_MINGW_RUNTIME_DIRS "${folder}")
endforeach()
list(REMOVE_DUPLICATES KAVRELOTIN_MINGW_RUNTIME_DIRS)
