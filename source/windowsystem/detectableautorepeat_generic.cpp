// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "detectableautorepeat.h"

// Only X11 repeats a held key as releases and presses.
void enableDetectableAutoRepeat()
{
}
