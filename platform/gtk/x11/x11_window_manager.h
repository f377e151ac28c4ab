// The running X11 window manager as it announces itself, and the requests made of it for the
// wallpaper window.
#pragma once

#include <gdk/gdk.h>

#include <string>

namespace vesko::platform::gtk {

bool isX11Window(GdkWindow* window);

// What the running window manager announces of itself.
struct X11WindowManager {
    bool running = false;
    std::string name; // as it names itself, at most 64 bytes; may be empty
    bool keepsDesktopBelow = false; // it supports desktop-type windows, the below state and a stacking list
};
X11WindowManager runningWindowManager(GdkWindow* window);

// Makes a realized, not yet mapped toplevel override-redirect.
void makeUnmanaged(GdkWindow* window);

// Gives `window` the current server time as its last user interaction.
void stampUserTime(GdkWindow* window);

// Asks the window manager, as a pager asks, to activate the managed `window`, which raises it
// over the others of its layer (a request no focus-stealing prevention holds back).
void requestActivation(GdkWindow* window);

} // namespace vesko::platform::gtk
