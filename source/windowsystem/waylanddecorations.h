// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#pragma once

// Whether the Wayland compositor the application is connected to draws the
// decorations of its windows itself. It is asked as Qt's own window asks:
// through the xdg-decoration protocol, on a window of the application's
// connection that is never shown, and it answers "server side" or "client
// side". False where the application is not on Wayland, where the compositor
// offers no xdg-decoration, answers "client side", or has not answered
// within half a second. Needs the application object.
bool compositorDecoratesWindows();
