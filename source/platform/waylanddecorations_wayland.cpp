// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "waylanddecorations.h"

#include <wayland-client.h>

#include <cstring>
#include <memory>

namespace {
void announced(void *offered, wl_registry *, uint32_t, const char *interface, uint32_t)
{
    if (std::strcmp(interface, "zxdg_decoration_manager_v1") == 0)
        *static_cast<bool *>(offered) = true;
}

void withdrawn(void *, wl_registry *, uint32_t) {}

constexpr wl_registry_listener registryListener{announced, withdrawn};
} // namespace

bool compositorDecoratesWindows()
{
    // WAYLAND_DISPLAY, or wayland-0, in XDG_RUNTIME_DIR: where Qt connects.
    const std::unique_ptr<wl_display, decltype(&wl_display_disconnect)> display(wl_display_connect(nullptr),
                                                                                 &wl_display_disconnect);
    if (!display)
        return false;
    const std::unique_ptr<wl_registry, decltype(&wl_registry_destroy)> registry(wl_display_get_registry(display.get()),
                                                                               &wl_registry_destroy);
    bool offered = false;
    wl_registry_add_listener(registry.get(), &registryListener, &offered);
    // Every global is announced before the round trip's reply.
    if (wl_display_roundtrip(display.get()) < 0)
        return false;
    return offered;
}
