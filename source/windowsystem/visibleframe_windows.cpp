// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "visibleframe.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>

#include <dwmapi.h>
#include <windows.h>

QRect visibleFrameGeometry(const QWindow &window)
{
    // The window's id is a window handle on the windows platform alone (on
    // -platform offscreen it is a counter).
    if (QGuiApplication::platformName() != u"windows")
        return window.frameGeometry();
    const auto handle = reinterpret_cast<HWND>(window.winId());
    // With the desktop compositor, the frame it shows is what Qt measures.
    RECT shown;
    if (SUCCEEDED(DwmGetWindowAttribute(handle, DWMWA_EXTENDED_FRAME_BOUNDS, &shown, sizeof shown)))
        return window.frameGeometry();

    // Without it the whole window rectangle is seen: its margins around the
    // client area, in device pixels, scaled to Qt's.
    RECT whole;
    RECT client;
    POINT clientOrigin{0, 0};
    if (!GetWindowRect(handle, &whole) || !GetClientRect(handle, &client) || !ClientToScreen(handle, &clientOrigin))
        return window.frameGeometry();
    const qreal ratio = window.devicePixelRatio();
    const auto scaled = [ratio](LONG pixels) { return qRound(qreal(pixels) / ratio); };
    const QMargins frame(scaled(clientOrigin.x - whole.left), scaled(clientOrigin.y - whole.top),
                         scaled(whole.right - (clientOrigin.x + client.right)),
                         scaled(whole.bottom - (clientOrigin.y + client.bottom)));
    return window.geometry().marginsAdded(frame);
}
