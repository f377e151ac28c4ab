// Xlib helpers shared by the X11 sources: owned properties, a window's children, requests
// sent as a pager sends them, and X errors trapped. Xlib's names collide with the platform
// layer's, so only the X11 sources include this header.
#pragma once

#include <gdk/gdkx.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <vector>

namespace vesko::platform::gtk {

// Frames nest their client at most this deep.
constexpr int kClientDepth = 3;

// A property of 32-bit items, owned until the end of the scope.
class WindowProperty {
public:
    WindowProperty(Display* display, ::Window window, Atom property, Atom type);
    ~WindowProperty();
    WindowProperty(const WindowProperty&) = delete;
    WindowProperty& operator=(const WindowProperty&) = delete;

    unsigned long count() const { return m_count; }
    // Xlib hands 32-bit items out as longs, sign-extended.
    unsigned long item(unsigned long i) const
    {
        return reinterpret_cast<unsigned long*>(m_data)[i] & 0xFFFFFFFFul;
    }
    bool contains(unsigned long value) const;

private:
    unsigned char* m_data = nullptr;
    unsigned long m_count = 0;
};

// The children of a window, bottom to top.
std::vector<::Window> childrenOf(Display* display, ::Window window);

// Sends the window manager an EWMH request about `window` as a pager sends it (source 2),
// which window managers honour from pagers where they may refuse an application.
void askAsPager(Display* display, ::Window window, const char* request, long first, long second);

// Runs `body` with X errors trapped: a window listed a moment ago may be gone already.
template <typename Body> void trapped(GdkWindow* window, Body body)
{
    GdkDisplay* display = gdk_window_get_display(window);
    gdk_x11_display_error_trap_push(display);
    body(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window));
    gdk_x11_display_error_trap_pop_ignored(display);
}

} // namespace vesko::platform::gtk
