// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "waylandshutdown.h"

// Where there is no Wayland there is no connection to close.
void prepareWaylandShutdown() {}
