// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "waylandshutdown.h"

#include "waylandconnection.h"

#include <chrono>

// Makes one round trip on the application's connection through a temporary queue; the result is
// ignored, so a timeout merely ends the wait.
void prepareWaylandShutdown()
{
    wl_display *const display = WaylandConnection::application();
    if (!display)
        return;
    const WaylandConnection::PrivateQueue queue(display);
    queue.roundTrip(std::chrono::steady_clock::now() + std::chrono::milliseconds(500));
}
