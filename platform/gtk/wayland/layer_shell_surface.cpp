/*
 * Turns a GTK window into a wallpaper surface and works out whether other windows hide it. attach
 * sets up the layer first, then the two sources of window news, sway's and the toplevel list, and
 * last the bin and presenter that show the frames. News from either source and a change of layer
 * end in the same coverChanged callback, after which the owner asks visible again. The callbacks
 * hold a plain pointer to the surface, so they must not outlive it.
 */
#include "platform/gtk/wayland/layer_shell_surface.h"

#include "platform/gtk/wayland/globals.h"
#include "platform/gtk/window/presenter_bin.h"
#include "platform/gtk/window/screens.h"

#include <gdk/gdkwayland.h>
#include <gtk-layer-shell/gtk-layer-shell.h>
#include <wayland-client.h>

#include <cstring>

namespace vesko::platform::gtk {

namespace {
    // Whether the compositor is KWin, which alone announces globals of its own org_kde_kwin_
    // family.
    bool compositorIsKWin(wl_display* display)
    {
        bool found = false;
        // readGlobals returns only after its roundtrip, so the captured local is filled in before
        // it is read.
        readGlobals(display, [&found](wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
            if (std::strncmp(interface, "org_kde_kwin_", std::strlen("org_kde_kwin_")) == 0)
                found = true;
        });
        return found;
    }
} // namespace

bool isWaylandDisplay(GdkDisplay* display)
{
    return display && GDK_IS_WAYLAND_DISPLAY(display);
}

LayerShellSurface::LayerShellSurface(GtkWindow* window, std::function<void()> coverChanged)
    : m_window(window)
    , m_coverChanged(std::move(coverChanged))
{
}

LayerShellSurface::~LayerShellSurface()
{
    // The window may keep the bin alive after this object, and the bin's functions hold `this`, so
    // they are taken away first.
    if (m_bin)
        presenterBinSetPresenter(m_bin.get(), {});
    // The pending idle call holds `this` too and would otherwise run on a destroyed object.
    if (m_liftReport)
        g_source_remove(m_liftReport);
}

std::unique_ptr<LayerShellSurface> LayerShellSurface::attach(
    GtkWindow* window, std::function<void(const std::string&)> log, std::function<void()> coverChanged)
{
    if (!gtk_layer_is_supported())
        return nullptr;
    std::unique_ptr<LayerShellSurface> surface(new LayerShellSurface(window, std::move(coverChanged)));
    gtk_layer_init_for_window(window);
    gtk_layer_set_namespace(window, "wallpaper");
    gtk_layer_set_keyboard_mode(window, GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
    gtk_layer_set_exclusive_zone(window, 0);
    // Anchored to all four edges, the surface is stretched over the area the compositor grants it.
    for (GtkLayerShellEdge edge : { GTK_LAYER_SHELL_EDGE_LEFT, GTK_LAYER_SHELL_EDGE_RIGHT,
             GTK_LAYER_SHELL_EDGE_TOP, GTK_LAYER_SHELL_EDGE_BOTTOM })
        gtk_layer_set_anchor(window, edge, TRUE);
    gtk_layer_set_layer(window, GTK_LAYER_SHELL_LAYER_BOTTOM);
    LayerShellSurface* self = surface.get();
    surface->m_kwin = compositorIsKWin(gdk_wayland_display_get_wl_display(gdk_display_get_default()));
    // Connected before the toplevel list is made, because that is told whether sway answers.
    surface->m_sway = SwayWindows::connect([self] { self->m_coverChanged(); });
    surface->m_toplevels = std::make_unique<WaylandToplevels>(
        gdk_wayland_display_get_wl_display(gdk_display_get_default()), std::move(log),
        [self] { self->m_coverChanged(); }, surface->m_sway != nullptr);
    surface->presentOwnFrames();
    return surface;
}

void LayerShellSurface::presentOwnFrames()
{
    GdkDisplay* display = gdk_display_get_default();
    m_bin = GObjectPtr<GtkWidget>::retain(presenterBinNew());
    GtkWidget* bin = m_bin.get();
    m_presenter = ShmPresenter::create(gdk_wayland_display_get_wl_display(display),
        gdk_wayland_display_get_wl_compositor(display),
        { .paint = [bin](cairo_t* cr) { presenterBinPaint(bin, cr); },
            .wantsPresent = [bin] { presenterBinShowAgain(bin); },
            // GTK commits the window when it paints it.
            .commitParent =
                [this] {
                    if (GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(m_window)))
                        gdk_window_invalidate_rect(window, nullptr, FALSE);
                } });
    // Without a presenter the bin is dropped, contentParent answers null and the window is drawn
    // in GTK's own way.
    if (!m_presenter) {
        m_bin.reset();
        return;
    }
    gtk_container_add(GTK_CONTAINER(m_window), bin);
    gtk_widget_show(bin);
    presenterBinSetPresenter(bin,
        { .show =
                [this](int width, int height, int scale, const cairo_region_t* damage) {
                    // The window has no GdkWindow until it is realized; present is then given a
                    // null surface.
                    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(m_window));
                    return m_presenter->present(window ? gdk_wayland_window_get_wl_surface(window) : nullptr,
                        width, height, scale, damage);
                },
            .hide = [this] { m_presenter->detach(); } });
}

GtkContainer* LayerShellSurface::contentParent() const
{
    return m_bin ? GTK_CONTAINER(m_bin.get()) : nullptr;
}

void LayerShellSurface::setLifted(bool lifted)
{
    if (lifted == m_lifted)
        return;
    m_lifted = lifted;
    gtk_layer_set_layer(m_window, lifted ? GTK_LAYER_SHELL_LAYER_TOP : GTK_LAYER_SHELL_LAYER_BOTTOM);
    // Several changes before the loop runs share one report. The callback thus never runs inside
    // setLifted.
    if (!m_liftReport)
        m_liftReport = g_idle_add(
            [](gpointer data) {
                auto* self = static_cast<LayerShellSurface*>(data);
                // Cleared before the callback, which may call setLifted and queue a new report;
                // the destructor also must not remove a source that is already ending.
                self->m_liftReport = 0;
                self->m_coverChanged();
                return G_SOURCE_REMOVE;
            },
            this);
}

void LayerShellSurface::setFrame(Rect frame)
{
    // No monitor lets the compositor choose.
    m_monitor = GtkScreens::monitorAt(frame);
    gtk_layer_set_monitor(m_window, m_monitor);
}

bool LayerShellSurface::covered() const
{
    GdkMonitor* monitor = m_monitor;
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(m_window));
    // When setFrame found no monitor, the one on which the compositor put the window is used.
    if (!monitor && window)
        monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(window), window);
    if (!monitor || !GDK_IS_WAYLAND_MONITOR(monitor))
        return false;
    // Lifted, the surface is above maximized and tiled windows; only a fullscreen one still hides it.
    if (m_toplevels->focusedWindowFills(gdk_wayland_monitor_get_wl_output(monitor), !m_lifted))
        return true;
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    // Sway's window positions matter only at rest, since a lifted surface lies above tiled
    // windows. Without a connection to sway this part answers false.
    return !m_lifted && m_sway && m_sway->covers(area);
}

} // namespace vesko::platform::gtk
