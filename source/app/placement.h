// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#pragma once

#include <QtCore/QPoint>
#include <QtCore/QRect>

// Where a window meant for `frame` goes so that it lies wholly inside `area`
// (a screen's available geometry): where it was meant to be if it fits,
// otherwise moved only as far as it must. A window larger than the area
// keeps its top-left corner inside, where the title bar and the first
// controls are.
QPoint fittedPosition(const QRect &frame, const QRect &area);
