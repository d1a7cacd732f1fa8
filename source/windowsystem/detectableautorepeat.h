// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#pragma once

// Asks the X server, where the application runs on one, to repeat a held key
// with key presses alone, and to send the release only when the key is let
// go. Elsewhere, and on a server without the XKEYBOARD extension, it does
// nothing.
//
// Without it the server repeats a held key as release-press pairs, and Qt
// takes a release for the end of the hold unless the press that follows is
// already in its queue. Under the load of a 1 ms tick it often is not yet,
// so a held Space clicks the focused button again and again.
void enableDetectableAutoRepeat();
