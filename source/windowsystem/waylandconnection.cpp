// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "waylandconnection.h"

#include <QtGui/QGuiApplication>
#include <QtGui/qpa/qplatformnativeinterface.h>

#include <poll.h>

#include <cerrno>

namespace WaylandConnection {
PrivateQueue::PrivateQueue(wl_display *connection)
    : m_connection(connection),
      m_queue(wl_display_create_queue(connection)),
      m_wrapper(static_cast<wl_display *>(wl_proxy_create_wrapper(connection)))
{
    // The wrapper is a proxy of its own for the same connection, so setting its queue leaves the
    // application's display on its own. Objects made through it start on this queue, with no
    // moment at which an event could land on another.
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(m_wrapper.get()), m_queue.get());
}

bool PrivateQueue::dispatchUntil(const bool &done, Deadline deadline) const
{
    while (!done) {
        // Non-zero means events already wait in this queue. They must be dispatched before a read
        // can be prepared, and may themselves set done.
        if (wl_display_prepare_read_queue(m_connection, queue()) != 0) {
            if (wl_display_dispatch_queue_pending(m_connection, queue()) < 0)
                return false;
            continue;
        }
        // Requests still buffered here would never reach the compositor, and the wait would be for
        // an answer to nothing.
        wl_display_flush(m_connection);
        // Rounded up, so 0.3 ms left still waits 1 ms instead of spinning on a zero timeout. Past
        // the deadline poll() is skipped, since a negative timeout would wait without end.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd fd{wl_display_get_fd(m_connection), POLLIN, 0};
        const int ready = left.count() > 0 ? poll(&fd, 1, int(left.count())) : 0;
        if (ready <= 0) {
            // A prepared read has to be made or cancelled; left standing, it would block the other
            // threads reading this connection.
            wl_display_cancel_read(m_connection);
            if (ready < 0 && errno == EINTR)
                continue;
            return false;
        }
        // The events read may all belong to other queues, in which case nothing is dispatched here
        // and the loop waits again.
        if (wl_display_read_events(m_connection) < 0 || wl_display_dispatch_queue_pending(m_connection, queue()) < 0)
            return false;
    }
    return true;
}

namespace {
void synced(void *done, wl_callback *, uint32_t)
{
    *static_cast<bool *>(done) = true;
}

constexpr wl_callback_listener syncListener{synced};
} // namespace

bool PrivateQueue::roundTrip(Deadline deadline) const
{
    bool done = false;
    // Declared after done, the callback is destroyed first, so an answer arriving after the
    // deadline cannot write to a variable that is gone.
    const Owned<wl_callback, wl_callback_destroy> sync(wl_display_sync(display()));
    wl_callback_add_listener(sync.get(), &syncListener, &done);
    return dispatchUntil(done, deadline);
}

// Qt 6.4 offers the connection through the platform's native interface.
wl_display *application()
{
    // A prefix match, so that variants such as wayland-egl count too.
    if (!QGuiApplication::platformName().startsWith(u"wayland"))
        return nullptr;
    QPlatformNativeInterface *const native = QGuiApplication::platformNativeInterface();
    return native ? static_cast<wl_display *>(native->nativeResourceForIntegration("wl_display")) : nullptr;
}
} // namespace WaylandConnection
