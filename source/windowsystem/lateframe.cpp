// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "lateframe.h"

// Gives previousSize back only on an exact match: 800x570 with a new top margin of 30 was 800x600,
// so 800x600 is returned.
std::optional<QSize> sizeBeforeALateFrame(const QMargins &previousFrame, const QMargins &frame,
                                          const QSize &previousSize, const QSize &size)
{
    const bool frameAppeared = previousFrame.isNull() && !frame.isNull();
    if (frameAppeared && size.grownBy(frame) == previousSize)
        return previousSize;
    return std::nullopt;
}
