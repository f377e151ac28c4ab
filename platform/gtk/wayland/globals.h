// The globals a Wayland compositor announces, read in one roundtrip on an event queue of our own,
// so that none of GDK's events is dispatched outside GDK. Main thread.
#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <functional>

namespace vesko::platform::gtk {

// Calls `seen` with each global. A proxy bound from `registry` there starts on the private
// queue, which is gone once this returns: hand it to the default queue with
// wl_proxy_set_queue(proxy, nullptr) before then.
void readGlobals(wl_display* display,
    const std::function<void(
        wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version)>& seen);

} // namespace vesko::platform::gtk
