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
    // The frame the desktop compositor shows, where it answers (Windows 10
    // leaves the invisible resize borders out; Wine 10 answers with the
    // whole window, whose borders it draws); without it the whole window
    // rectangle, which is then drawn as it is. Both are in device pixels.
    RECT shown;
    if (FAILED(DwmGetWindowAttribute(handle, DWMWA_EXTENDED_FRAME_BOUNDS, &shown, sizeof shown))
        && !GetWindowRect(handle, &shown)) {
        return window.frameGeometry();
    }
    // Its margins around the client area, scaled to Qt's pixels.
    RECT client;
    POINT clientOrigin{0, 0};
    if (!GetClientRect(handle, &client) || !ClientToScreen(handle, &clientOrigin))
        return window.frameGeometry();
    const qreal ratio = window.devicePixelRatio();
    const auto scaled = [ratio](LONG pixels) { return qRound(qreal(pixels) / ratio); };
    const QMargins frame(scaled(clientOrigin.x - shown.left), scaled(clientOrigin.y - shown.top),
                         scaled(shown.right - (clientOrigin.x + client.right)),
                         scaled(shown.bottom - (clientOrigin.y + client.bottom)));
    return window.geometry().marginsAdded(frame);
}
