// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "placement.h"

#include <algorithm>

namespace {
// Moves a span [start, start + length) into [first, first + room), its start
// winning where it cannot fit.
int fitted(int start, int length, int first, int room)
{
    return std::max(first, std::min(start, first + room - length));
}
} // namespace

QPoint fittedPosition(const QRect &frame, const QRect &area)
{
    return {fitted(frame.x(), frame.width(), area.x(), area.width()),
            fitted(frame.y(), frame.height(), area.y(), area.height())};
}
