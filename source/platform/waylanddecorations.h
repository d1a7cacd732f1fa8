// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#pragma once

// Whether the Wayland compositor the program will connect to draws window
// decorations itself: it offers the xdg-decoration protocol
// (zxdg_decoration_manager_v1), as sway, KWin and other wlroots compositors
// do. Asked in a registry round trip on a connection of its own, before Qt
// connects; false where there is no compositor to ask.
bool compositorDecoratesWindows();
