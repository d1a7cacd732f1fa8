# Copyright (C) 2026 The Kavrelotin developers.
# SPDX-License-Identifier: MIT
# Fails where a layer's file includes a header of a Qt module its library
# does not link. Qt's include root holds every module's folder, so such an
# include would compile wherever any module is linked; the project's own
# headers are kept apart by the include folders instead.
#   cmake -DSOURCE=<source/> "-DLAYERS=engine=Core|display=Core,Gui,Widgets|..." -P CheckLayerIncludes.cmake
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" layers "${LAYERS}")
set(mistakes "")
foreach(layer IN LISTS layers)
    string(REPLACE "=" ";" layer "${layer}")
    list(GET layer 0 folder)
    list(GET layer 1 modules)
    string(REPLACE "," ";" modules "${modules}")
    file(GLOB files "${SOURCE}/${folder}/*.h" "${SOURCE}/${folder}/*.cpp")
    foreach(file IN LISTS files)
        file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]Qt[A-Za-z]+/")
        foreach(include IN LISTS includes)
            string(REGEX REPLACE "^[^<\"]*[<\"]Qt([A-Za-z]+)/.*$" "\\1" module "${include}")
            if(NOT module IN_LIST modules)
                file(RELATIVE_PATH name "${SOURCE}" "${file}")
                string(STRIP "${include}" include)
                list(JOIN modules ", " linked)
                list(APPEND mistakes "  ${name}: ${include} (Qt ${module}, where the ${folder} layer links Qt ${linked})")
            endif()
        endforeach()
    endforeach()
endforeach()
if(mistakes)
    list(JOIN mistakes "\n" mistakes)
    message(FATAL_ERROR "Headers of Qt modules a layer does not link:\n${mistakes}")
endif()
list(LENGTH layers count)
message(STATUS "Each of the ${count} layers includes only the Qt modules it links")
