#include "platform/gtk/display_loss.h"

#include <gdk/gdkx.h>
#include <glib-unix.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#include <wayland-client.h>
#endif

#include <X11/Xlib.h>
#include <unistd.h>

namespace vesko::platform::gtk {

namespace {

    [[noreturn]] void endNow(std::function<void()>* lost)
    {
        if (lost && *lost)
            (*lost)();
        ::_exit(0);
    }

    // Xlib calls the error handler, and then the exit handler once it has returned; only the
    // exit handler is given data.
    int returnAtOnce(Display*)
    {
        return 0;
    }

    void x11Lost(Display*, void* data)
    {
        endNow(static_cast<std::function<void()>*>(data));
    }

} // namespace

DisplayLossWatch::DisplayLossWatch(GdkDisplay* display, std::function<void()> lost)
    : m_lost(new std::function<void()>(std::move(lost)))
{
    std::function<void()>* kept = m_lost;
    if (GDK_IS_X11_DISPLAY(display)) {
        XSetIOErrorHandler(returnAtOnce);
        XSetIOErrorExitHandler(GDK_DISPLAY_XDISPLAY(display), x11Lost, kept);
        return;
    }
#ifdef GDK_WINDOWING_WAYLAND
    if (GDK_IS_WAYLAND_DISPLAY(display)) {
        // Looked at before GDK's own events, which would end the process on a hang-up first.
        wl_display* wayland = gdk_wayland_display_get_wl_display(display);
        GSource* source = g_unix_fd_source_new(wl_display_get_fd(wayland), GIOCondition(G_IO_HUP | G_IO_ERR));
        g_source_set_priority(source, G_PRIORITY_HIGH);
        g_source_set_callback(source, G_SOURCE_FUNC(+[](gint, GIOCondition, gpointer data) -> gboolean {
            endNow(static_cast<std::function<void()>*>(data));
        }),
            kept, nullptr);
        g_source_attach(source, nullptr);
        g_source_unref(source);
    }
#endif
}

} // namespace vesko::platform::gtk
