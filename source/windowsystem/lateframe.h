// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#pragma once

#include <QtCore/QMargins>
#include <QtCore/QSize>

#include <optional>

// Qt 6.4's Wayland plugin fits a title bar of its own into the size the
// window had, when the compositor's word that the window is to draw one comes
// only with the window's first configure (xdg-decoration answered "client
// side"): the client area would lose the frame's size and show scroll bars.
//
// For a client area that was previousSize inside previousFrame and is now
// size inside frame: the size to give the client area back, where a frame
// appeared and took its room from it; nothing otherwise.
std::optional<QSize> sizeBeforeALateFrame(const QMargins &previousFrame, const QMargins &frame,
                                          const QSize &previousSize, const QSize &size);
