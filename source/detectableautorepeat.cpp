// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "detectableautorepeat.h"

#ifdef KAVRELOTIN_HAVE_XCB_XKB
#  include <QtGui/QGuiApplication>

// The XKB header names a structure member "explicit", a C++ keyword.
#  define explicit explicit_
#  include <xcb/xkb.h>
#  undef explicit

#  include <cstdlib>
#  include <memory>
#endif

void enableDetectableAutoRepeat()
{
#ifdef KAVRELOTIN_HAVE_XCB_XKB
    // The offscreen platform answers too, with no connection.
    const auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *const connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    // Qt has set up the XKB extension on its connection already.
    constexpr uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    const xcb_xkb_per_client_flags_cookie_t cookie =
            xcb_xkb_per_client_flags(connection, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0);
    // Waiting for the reply makes sure the server has taken the flag; it holds
    // nothing else of use.
    const std::unique_ptr<xcb_xkb_per_client_flags_reply_t, decltype(&std::free)> reply(
            xcb_xkb_per_client_flags_reply(connection, cookie, nullptr), &std::free);
#endif
}
