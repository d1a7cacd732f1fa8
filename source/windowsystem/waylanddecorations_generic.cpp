// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "waylanddecorations.h"

// Where there is no Wayland there is no compositor to ask.
bool compositorDecoratesWindows()
{
    return false;
}
