/*
 * Reads the monitors from GDK anew at each call and keeps no list, so the answers follow the
 * current layout. The two signal connections turn GDK's change signals into one notification,
 * after which callers can ask again.
 */
#include "platform/gtk/window/screens.h"

namespace vesko::platform::gtk {

namespace {
    GdkMonitor* primaryMonitor(GdkDisplay* display)
    {
        // GDK may name no primary monitor; monitor 0 then stands in, and null is left for a
        // display without monitors.
        if (GdkMonitor* primary = gdk_display_get_primary_monitor(display))
            return primary;
        return gdk_display_get_n_monitors(display) > 0 ? gdk_display_get_monitor(display, 0) : nullptr;
    }

    Rect frameOf(GdkMonitor* monitor)
    {
        GdkRectangle area {};
        gdk_monitor_get_geometry(monitor, &area);
        return { double(area.x), double(area.y), double(area.width), double(area.height) };
    }
} // namespace

GtkScreens::GtkScreens(GtkNotificationCenter& defaultCenter)
{
    GdkScreen* screen = gdk_screen_get_default();
    if (!screen)
        return;
    // Holds the centre by reference, so it must outlive both connections.
    auto changed
        = [&defaultCenter](GdkScreen*) { defaultCenter.post(Notification::screenParametersChanged); };
    m_monitorsChanged = connectSignal<void(GdkScreen*)>(screen, "monitors-changed", changed);
    m_sizeChanged = connectSignal<void(GdkScreen*)>(screen, "size-changed", changed);
}

std::vector<Rect> GtkScreens::screenFrames() const
{
    std::vector<Rect> frames;
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return frames;
    GdkMonitor* primary = primaryMonitor(display);
    if (!primary)
        return frames;
    frames.push_back(frameOf(primary));
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        // The primary is already at the front and would otherwise be listed twice.
        if (monitor != primary)
            frames.push_back(frameOf(monitor));
    }
    return frames;
}

GdkMonitor* GtkScreens::monitorAt(Rect frame)
{
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return nullptr;
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        // Exact comparison works because GDK's integers convert to double without loss. A frame
        // from screenFrames matches while the layout stays; after a 1920 wide monitor becomes 1280
        // wide, its old frame falls through to the primary.
        if (frameOf(monitor) == frame)
            return monitor;
    }
    return primaryMonitor(display);
}

} // namespace vesko::platform::gtk
