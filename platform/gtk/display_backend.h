// The choice of GDK's display backend, made before GTK opens its display.
//
// The wallpaper lies below the user's windows as a Wayland client only through the layer
// shell. On a Wayland session whose compositor offers none (GNOME's, for one) it is better an
// X11 desktop-type window, through XWayland, where the session offers an X display: GDK is then
// limited to X11. A backend the user chose (GDK_BACKEND) is kept.
#pragma once

#include <string>

namespace vesko::platform::gtk {

enum class DisplayChoice {
    // GDK's own choice: an X11 session, a Wayland compositor with the layer shell, or the
    // user's GDK_BACKEND.
    asGiven,
    // The compositor offers no layer shell; GDK uses the session's X display (XWayland).
    x11ForWayland,
    // The compositor offers no layer shell and the session no X display: the wallpaper can
    // only be an ordinary window.
    nowhereBelowWindows,
};

// Decides, and limits GDK's backends accordingly. Call before gtk_init.
DisplayChoice chooseDisplayBackend();

// The log line that says what the choice means; empty for asGiven.
std::string displayChoiceLogLine(DisplayChoice choice);

} // namespace vesko::platform::gtk
