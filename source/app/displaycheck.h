// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#pragma once

#include <QtCore/QString>

#include <optional>

// Whether Qt has its X11 (xcb) and Wayland platforms here: on Linux and the
// BSDs, not on Windows, macOS or Android.
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN) && !defined(Q_OS_ANDROID)
inline constexpr bool qtHasX11AndWayland = true;
#else
inline constexpr bool qtHasX11AndWayland = false;
#endif

// What Qt 6.4 reads, when the application object is made, to choose a
// window system and find its display.
struct WindowSystemEnvironment
{
    // -platform, or else QT_QPA_PLATFORM: names with ';' between them, tried
    // in turn; empty where neither chooses.
    QString platform = {};
    // What Qt tries where nothing chooses: xcb on Linux and the BSDs, where
    // it also looks for a Wayland session first. Empty where the system's
    // own window system is always there.
    QString defaultPlatform = {};
    bool x11Display = false;      // DISPLAY, or -display
    bool waylandDisplay = false;  // WAYLAND_DISPLAY
    bool waylandSocket = false;   // WAYLAND_SOCKET: a connection a launcher made
    bool waylandSession = false;  // XDG_SESSION_TYPE is wayland
    // wayland-0 in XDG_RUNTIME_DIR, where libwayland connects when nothing
    // names a display.
    bool defaultWaylandSocket = false;

    // The environment, and what the command line chose: -platform (empty
    // if it chose none) and whether -display named an X display.
    static WindowSystemEnvironment current(const QString &platformOption, bool displayOption);
};

// Why no window can be opened, where none of the window systems Qt would
// try has a display: one line naming what is missing. Nothing where one may
// have, or where Qt would try a window system this cannot judge (offscreen,
// vnc, eglfs...), or where Qt has no X11 and Wayland (Windows, macOS): Qt
// itself finds out, and names the window systems it has.
std::optional<QString> missingDisplay(const WindowSystemEnvironment &environment);
