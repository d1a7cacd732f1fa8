# Copyright (C) 2026 The Kavrelotin developers.
# SPDX-License-Identifier: MIT
# Initial cache for the Qt that the Windows build links: qtbase with only what
# the program and its tests use. Qt's features are chosen here, up front,
# because changing one later rebuilds all of Qt.
set(CMAKE_BUILD_TYPE Release CACHE STRING "")
set(BUILD_SHARED_LIBS ON CACHE BOOL "")
set(QT_BUILD_EXAMPLES OFF CACHE BOOL "")
set(QT_BUILD_TESTS OFF CACHE BOOL "")

# Modules: Core, Gui, Widgets and Test.
set(FEATURE_widgets ON CACHE BOOL "")
set(FEATURE_testlib ON CACHE BOOL "")
set(FEATURE_network OFF CACHE BOOL "")
set(FEATURE_sql OFF CACHE BOOL "")
set(FEATURE_xml OFF CACHE BOOL "")
set(FEATURE_dbus OFF CACHE BOOL "")
set(FEATURE_concurrent OFF CACHE BOOL "")
set(FEATURE_printsupport OFF CACHE BOOL "")

# Rendering is the raster engine only.
set(FEATURE_opengl OFF CACHE BOOL "")
set(FEATURE_dynamicgl OFF CACHE BOOL "")
set(FEATURE_vulkan OFF CACHE BOOL "")
# Qt 6.4's Direct2D 1.1 paint engine does not link with MinGW (the DirectWrite
# font database still needs the Direct2D feature itself).
set(FEATURE_direct2d1_1 OFF CACHE BOOL "")
# Debian's source leaves out the Wintab header the tablet support needs.
set(FEATURE_tabletevent OFF CACHE BOOL "")

# Image formats beyond PNG are not used.
set(FEATURE_jpeg OFF CACHE BOOL "")
set(FEATURE_gif OFF CACHE BOOL "")
