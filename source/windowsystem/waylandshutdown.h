// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#pragma once

// Readies the application's Wayland connection to be closed, after the last
// window is gone and before the application object goes.
//
// Qt 6.4's Wayland plugin reads the connection in two threads of its own,
// and the main thread prepares each read of the first one for it. Closing,
// it stops that thread without taking back a read prepared a moment before,
// which the thread, woken too late, no longer makes; the other thread then
// waits for it for ever in its own read, and the program never exits. Seen
// on a busy machine, where a thread that has been woken may wait for the
// processor longer than the rest of the program takes to close. A round
// trip on the connection returns only once every prepared read has been
// made, and afterwards the main thread prepares none: Qt's threads are
// then stopped while they wait in poll(), from which they return cleanly.
//
// Waits at most half a second for a compositor that does not answer. Does
// nothing where the application is not on Wayland.
void prepareWaylandShutdown();
