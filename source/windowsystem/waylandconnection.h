// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#pragma once

// What the program's Wayland code shares: the application's own connection,
// objects of the client library owned as values, and waiting for events on a
// queue of the program's own, so that none of them reaches Qt's handlers.

#include <wayland-client.h>

#include <chrono>
#include <memory>

namespace WaylandConnection {
using Deadline = std::chrono::steady_clock::time_point;

template<auto destroy>
struct Destroy
{
    template<typename Object>
    void operator()(Object *object) const
    {
        destroy(object);
    }
};
template<typename Object, auto destroy>
using Owned = std::unique_ptr<Object, Destroy<destroy>>;

// A queue of the program's own, and the connection as its objects see it:
// what is made through display() sends its events to queue().
class PrivateQueue
{
public:
    explicit PrivateQueue(wl_display *connection);

    wl_display *display() const { return m_wrapper.get(); }
    wl_event_queue *queue() const { return m_queue.get(); }

    // Dispatches the queue's events until done is set: false at the
    // deadline or on a broken connection. Qt's event threads read the same
    // connection; the prepare-read protocol lets any of them read, each
    // queue's events going to its queue.
    bool dispatchUntil(const bool &done, Deadline deadline) const;

    // Waits until the compositor has handled every request sent so far.
    bool roundTrip(Deadline deadline) const;

private:
    wl_display *m_connection;
    // Declared first, the queue goes last.
    Owned<wl_event_queue, wl_event_queue_destroy> m_queue;
    Owned<wl_display, wl_proxy_wrapper_destroy> m_wrapper;
};

// The connection the application made, or null where it is not on Wayland.
// Needs the application object.
wl_display *application();
} // namespace WaylandConnection
