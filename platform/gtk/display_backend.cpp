#include "platform/gtk/display_backend.h"

#include <gdk/gdk.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstring>
#include <optional>

namespace vesko::platform::gtk {

namespace {
    bool nonEmpty(const char* variable)
    {
        const char* value = g_getenv(variable);
        return value && *value;
    }

    void noteGlobal(void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t)
    {
        if (std::strcmp(interface, "zwlr_layer_shell_v1") == 0)
            *static_cast<bool*>(data) = true;
    }

    void ignoreGlobalRemove(void*, wl_registry*, std::uint32_t) { }

    const wl_registry_listener kRegistryListener
        = { .global = noteGlobal, .global_remove = ignoreGlobalRemove };

    // Whether the session's Wayland compositor offers the layer shell; none when no compositor
    // answers (GDK then finds its display by itself).
    std::optional<bool> compositorHasLayerShell()
    {
        wl_display* display = wl_display_connect(nullptr);
        if (!display)
            return std::nullopt;
        bool found = false;
        wl_registry* registry = wl_display_get_registry(display);
        wl_registry_add_listener(registry, &kRegistryListener, &found);
        bool answered = wl_display_roundtrip(display) >= 0;
        wl_registry_destroy(registry);
        wl_display_disconnect(display);
        if (!answered)
            return std::nullopt;
        return found;
    }
} // namespace

DisplayChoice chooseDisplayBackend()
{
    if (nonEmpty("GDK_BACKEND"))
        return DisplayChoice::asGiven;
    // A socket handed down (WAYLAND_SOCKET) serves one connection only: GDK's. Without a
    // display name or a runtime folder there is no compositor to ask.
    if (nonEmpty("WAYLAND_SOCKET") || (!nonEmpty("WAYLAND_DISPLAY") && !nonEmpty("XDG_RUNTIME_DIR")))
        return DisplayChoice::asGiven;
    std::optional<bool> layerShell = compositorHasLayerShell();
    if (!layerShell || *layerShell)
        return DisplayChoice::asGiven;
    if (!nonEmpty("DISPLAY"))
        return DisplayChoice::nowhereBelowWindows;
    gdk_set_allowed_backends("x11");
    return DisplayChoice::x11ForWayland;
}

std::string displayChoiceLogLine(DisplayChoice choice)
{
    switch (choice) {
    case DisplayChoice::asGiven:
        return "";
    case DisplayChoice::x11ForWayland:
        // The X11 window manager of XWayland lists only X11 windows.
        return "this Wayland compositor offers no layer shell; the wallpaper is an X11 desktop window "
               "through XWayland, and windows of Wayland programs over it are not seen, so they do not "
               "pause it";
    case DisplayChoice::nowhereBelowWindows:
        return "this Wayland compositor offers no layer shell and the session no X11 display; the wallpaper "
               "is an ordinary window and cannot lie below the desktop";
    }
    return "";
}

} // namespace vesko::platform::gtk
