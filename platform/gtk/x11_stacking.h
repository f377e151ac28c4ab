// The X11 side of the wallpaper window's stacking, kept apart because Xlib's names collide
// with the platform layer's.
#pragma once

#include <gdk/gdk.h>

namespace vesko::platform::gtk {

bool isX11Window(GdkWindow* window);

// Asks the window manager (_NET_RESTACK_WINDOW) to put `window` directly below the lowest
// other desktop-type window of its screen, where there is one: a desktop-icons window stays
// above the wallpaper. Does nothing on other displays or without such a window.
void restackBelowDesktopIcons(GdkWindow* window);

} // namespace vesko::platform::gtk
