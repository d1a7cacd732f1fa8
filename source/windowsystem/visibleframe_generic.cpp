// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "visibleframe.h"

#include <QtGui/QWindow>

// Where frames have no invisible parts, Qt's frame is the one seen.
QRect visibleFrameGeometry(const QWindow &window)
{
    return window.frameGeometry();
}
