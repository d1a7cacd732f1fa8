// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#pragma once

#include <QtCore/QRect>

class QWindow;

// A top-level window's frame as the user sees it, in the coordinates of
// QWindow::geometry(). On Windows Qt's frameGeometry() always leaves out the
// resize borders, which Windows 10 and later draw invisibly: the frame seen
// is the one the desktop compositor reports, or without one (as under Wine
// 8) the whole window, borders and all. Elsewhere Qt's frame geometry as it
// is.
QRect visibleFrameGeometry(const QWindow &window);
