/*
 * Each call makes its own registry and takes it down again, and noteGlobal passes every
 * announcement to the caller's function during one blocking roundtrip. Without a display the
 * function is not called.
 */
#include "platform/gtk/wayland/globals.h"

namespace vesko::platform::gtk {

namespace {
    using Seen = std::function<void(wl_registry*, std::uint32_t, const char*, std::uint32_t)>;

    void noteGlobal(
        void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version)
    {
        (*static_cast<const Seen*>(data))(registry, name, interface, version);
    }

    void ignoreGlobalRemove(void*, wl_registry*, std::uint32_t) { }

    const wl_registry_listener kListener = { .global = noteGlobal, .global_remove = ignoreGlobalRemove };
} // namespace

void readGlobals(wl_display* display, const Seen& seen)
{
    if (!display)
        return;
    wl_event_queue* queue = wl_display_create_queue(display);
    // The registry inherits the wrapper's queue at its creation. Moving it afterwards would leave
    // a moment in which its events could land on the default queue.
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
    wl_registry* registry = wl_display_get_registry(wrapper);
    wl_registry_add_listener(registry, &kListener, const_cast<Seen*>(&seen));
    wl_display_roundtrip_queue(display, queue);
    wl_registry_destroy(registry);
    wl_proxy_wrapper_destroy(wrapper);
    wl_event_queue_destroy(queue);
}

} // namespace vesko::platform::gtk
