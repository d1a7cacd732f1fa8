// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "waylanddecorations.h"

#include "waylandconnection.h"

#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

#include <wayland-client.h>

#include <chrono>
#include <cstdint>
#include <cstring>

namespace {
using WaylandConnection::Owned;

// A compositor answers within a round trip or two. One that keeps the
// program waiting longer than this leaves the choice to Qt, which takes
// either answer correctly itself.
constexpr std::chrono::milliseconds answerTime(500);

// The globals the question needs, bound on the program's own event queue.
struct Globals
{
    Owned<wl_compositor, wl_compositor_destroy> compositor;
    Owned<xdg_wm_base, xdg_wm_base_destroy> shell;
    Owned<zxdg_decoration_manager_v1, zxdg_decoration_manager_v1_destroy> decorations;
};

void announced(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t)
{
    auto *globals = static_cast<Globals *>(data);
    const auto bind = [&](const wl_interface &wanted) { return wl_registry_bind(registry, name, &wanted, 1); };
    if (std::strcmp(interface, wl_compositor_interface.name) == 0 && !globals->compositor)
        globals->compositor.reset(static_cast<wl_compositor *>(bind(wl_compositor_interface)));
    else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0 && !globals->shell)
        globals->shell.reset(static_cast<xdg_wm_base *>(bind(xdg_wm_base_interface)));
    else if (std::strcmp(interface, zxdg_decoration_manager_v1_interface.name) == 0 && !globals->decorations)
        globals->decorations.reset(static_cast<zxdg_decoration_manager_v1 *>(bind(zxdg_decoration_manager_v1_interface)));
}

void withdrawn(void *, wl_registry *, uint32_t) {}

constexpr wl_registry_listener registryListener{announced, withdrawn};

void pinged(void *, xdg_wm_base *shell, uint32_t serial)
{
    xdg_wm_base_pong(shell, serial);
}

constexpr xdg_wm_base_listener shellListener{pinged};

// What the compositor said of the window.
struct Answer
{
    bool configured = false;
    uint32_t mode = 0;
};

void decorationConfigured(void *answer, zxdg_toplevel_decoration_v1 *, uint32_t mode)
{
    static_cast<Answer *>(answer)->mode = mode;
}

constexpr zxdg_toplevel_decoration_v1_listener decorationListener{decorationConfigured};

// The decoration's configure comes before the surface's, which ends it.
void surfaceConfigured(void *answer, xdg_surface *, uint32_t)
{
    static_cast<Answer *>(answer)->configured = true;
}

constexpr xdg_surface_listener surfaceListener{surfaceConfigured};

// Asks the compositor, waiting at most answerTime, and takes away again
// everything it made for the question.
bool askCompositor(wl_display *display)
{
    const WaylandConnection::Deadline deadline = std::chrono::steady_clock::now() + answerTime;

    // Everything below is on a queue of its own; declared first, it goes last.
    const WaylandConnection::PrivateQueue queue(display);
    Globals globals;
    const Owned<wl_registry, wl_registry_destroy> registry(wl_display_get_registry(queue.display()));
    wl_registry_add_listener(registry.get(), &registryListener, &globals);
    if (!queue.roundTrip(deadline))
        return false;
    if (!globals.compositor || !globals.shell || !globals.decorations)
        return false;
    xdg_wm_base_add_listener(globals.shell.get(), &shellListener, nullptr);

    // A window that is never given a buffer, so never shown, asking what
    // Qt's window asks: nothing in particular (Qt 6.4 unsets the mode). Its
    // own events (the toplevel's size) have no listener and are dropped.
    Answer answer;
    const Owned<wl_surface, wl_surface_destroy> surface(wl_compositor_create_surface(globals.compositor.get()));
    const Owned<xdg_surface, xdg_surface_destroy> shellSurface(
            xdg_wm_base_get_xdg_surface(globals.shell.get(), surface.get()));
    xdg_surface_add_listener(shellSurface.get(), &surfaceListener, &answer);
    const Owned<xdg_toplevel, xdg_toplevel_destroy> toplevel(xdg_surface_get_toplevel(shellSurface.get()));
    const Owned<zxdg_toplevel_decoration_v1, zxdg_toplevel_decoration_v1_destroy> decoration(
            zxdg_decoration_manager_v1_get_toplevel_decoration(globals.decorations.get(), toplevel.get()));
    zxdg_toplevel_decoration_v1_add_listener(decoration.get(), &decorationListener, &answer);
    zxdg_toplevel_decoration_v1_unset_mode(decoration.get());
    wl_surface_commit(surface.get());
    const bool answered = queue.dispatchUntil(answer.configured, deadline);
    return answered && answer.mode == ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE;
}
} // namespace

bool compositorDecoratesWindows()
{
    wl_display *const display = WaylandConnection::application();
    if (!display)
        return false;
    const bool decorates = askCompositor(display);
    // The requests that destroyed the question's objects go out now.
    wl_display_flush(display);
    return decorates;
}
