/*
 * Asks the window manager to put a window directly below the lowest other desktop-type window. The
 * root's stacking list gives the candidates, each candidate's type property decides, and a single
 * client message carries the request. The property reads and the send share one error trap, and
 * nothing is returned, so a caller learns the result only from the stack itself.
 */
#include "platform/gtk/x11_stacking.h"

#include <gdk/gdkx.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace vesko::platform::gtk {

namespace {
    // A property of 32-bit items, owned until the end of the scope.
    class WindowProperty {
    public:
        WindowProperty(Display* display, ::Window window, Atom property, Atom type)
        {
            Atom actualType = None;
            int format = 0;
            unsigned long after = 0;
            if (XGetWindowProperty(display, window, property, 0, 4096, False, type, &actualType, &format,
                    &m_count, &after, &m_data)
                    != Success
                || format != 32) {
                // A missing property reports format 0 and a vanished window fails the call; both
                // end with a count of zero, so the loops over the items simply do not run.
                if (m_data)
                    XFree(m_data);
                m_data = nullptr;
                m_count = 0;
            }
        }
        ~WindowProperty()
        {
            if (m_data)
                XFree(m_data);
        }
        WindowProperty(const WindowProperty&) = delete;
        WindowProperty& operator=(const WindowProperty&) = delete;

        unsigned long count() const { return m_count; }
        // Xlib hands 32-bit items out as longs.
        unsigned long item(unsigned long i) const { return reinterpret_cast<unsigned long*>(m_data)[i]; }

    private:
        unsigned char* m_data = nullptr;
        unsigned long m_count = 0;
    };
} // namespace

bool isX11Window(GdkWindow* window)
{
    return window && GDK_IS_X11_WINDOW(window);
}

void restackBelowDesktopIcons(GdkWindow* window)
{
    if (!isX11Window(window))
        return;
    Display* display = GDK_WINDOW_XDISPLAY(window);
    ::Window self = GDK_WINDOW_XID(window);
    ::Window root = DefaultRootWindow(display);
    Atom stacking = XInternAtom(display, "_NET_CLIENT_LIST_STACKING", False);
    Atom windowType = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    Atom desktopType = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DESKTOP", False);

    GdkDisplay* gdkDisplay = gdk_window_get_display(window);
    gdk_x11_display_error_trap_push(gdkDisplay); // a listed window may be gone already
    ::Window lowestDesktop = None;
    WindowProperty clients(display, root, stacking, XA_WINDOW);
    // The list runs bottom to top, so the search ends at the first match: with self, A, B in the
    // list, A and B both desktop windows, A is taken.
    for (unsigned long i = 0; i < clients.count() && lowestDesktop == None; ++i) {
        ::Window client = clients.item(i);
        // This window may be of the desktop type too and must not be picked as its own sibling.
        if (client == self)
            continue;
        WindowProperty types(display, client, windowType, XA_ATOM);
        // A client may list several types; the desktop type anywhere among them counts.
        for (unsigned long t = 0; t < types.count(); ++t) {
            if (types.item(t) == desktopType)
                lowestDesktop = client;
        }
    }
    if (lowestDesktop != None) {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = self;
        event.xclient.message_type = XInternAtom(display, "_NET_RESTACK_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2; // on behalf of the user's own arrangement, like a pager
        event.xclient.data.l[1] = static_cast<long>(lowestDesktop);
        event.xclient.data.l[2] = Below;
        XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        // XSendEvent only buffers the message; the flush sends it now instead of with some later
        // request.
        XFlush(display);
    }
    gdk_x11_display_error_trap_pop_ignored(gdkDisplay);
}

} // namespace vesko::platform::gtk
