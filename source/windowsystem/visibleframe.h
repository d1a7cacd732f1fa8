// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#pragma once

#include <QtCore/QRect>

class QWindow;

// A top-level window's frame as the user sees it, in the coordinates of
// QWindow::geometry(). Qt's frameGeometry() leaves out the resize borders
// that Windows 10 and later draw invisibly; where Windows draws them for
// all to see (without its desktop compositor, as under Wine) they are put
// back. Elsewhere Qt's frame geometry as it is.
QRect visibleFrameGeometry(const QWindow &window);
