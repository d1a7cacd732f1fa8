# Copyright (C) 2026 The Kavrelotin developers.
# SPDX-License-Identifier: MIT
# Writes what the installer script includes for the staged install folder
# STAGE into OUTPUT: the macro INSTALL_FILES, which puts each file in its
# folder under $INSTDIR, the macro UNINSTALL_FILES, which deletes exactly
# those files and then their folders (the deepest first, and only if
# empty), and INSTALLED_SIZE_KB, their size for the Add/Remove Programs
# list.
#   cmake -DSTAGE=... -DOUTPUT=... -P NsisFileList.cmake
cmake_minimum_required(VERSION 3.25)
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${STAGE}" "${STAGE}/*")
list(SORT files)
set(install "")
set(uninstall "")
set(folders "")
set(current "none")
set(bytes 0)
foreach(file IN LISTS files)
    get_filename_component(folder "${file}" DIRECTORY)
    string(REPLACE "/" "\\" windows_file "${file}")
    string(REPLACE "/" "\\" windows_folder "${folder}")
    if(NOT folder STREQUAL current)
        set(current "${folder}")
        set(out "$INSTDIR")
        if(NOT folder STREQUAL "")
            string(APPEND out "\\${windows_folder}")
            # The folder and those above it, to remove when empty.
            set(above "${folder}")
            while(NOT above STREQUAL "")
                list(APPEND folders "${above}")
                get_filename_component(above "${above}" DIRECTORY)
            endwhile()
        endif()
        string(APPEND install "  SetOutPath \"${out}\"\n")
    endif()
    string(APPEND install "  File \"${STAGE}/${file}\"\n")
    string(APPEND uninstall "  Delete \"$INSTDIR\\${windows_file}\"\n")
    file(SIZE "${STAGE}/${file}" size)
    math(EXPR bytes "${bytes} + ${size}")
endforeach()
# Folders deepest first; the top one, $INSTDIR, the script removes itself.
list(REMOVE_DUPLICATES folders)
list(SORT folders ORDER DESCENDING)
foreach(folder IN LISTS folders)
    string(REPLACE "/" "\\" windows_folder "${folder}")
    string(APPEND uninstall "  RMDir \"$INSTDIR\\${windows_folder}\"\n")
endforeach()
math(EXPR kilobytes "(${bytes} + 1023) / 1024")
file(WRITE "${OUTPUT}" "; Generated from the staged install folder by cmake/NsisFileList.cmake.
!define INSTALLED_SIZE_KB ${kilobytes}
!macro INSTALL_FILES
${install}!macroend
!macro UNINSTALL_FILES
${uninstall}!macroend
")
