#include "platform/gtk/x11/x11_window_manager.h"

#include "platform/gtk/x11/x11_xlib.h"

namespace vesko::platform::gtk {

bool isX11Window(GdkWindow* window)
{
    return window && GDK_IS_X11_WINDOW(window);
}

X11WindowManager runningWindowManager(GdkWindow* window)
{
    X11WindowManager manager;
    if (!isX11Window(window))
        return manager;
    trapped(window, [&manager](Display* display, ::Window) {
        ::Window root = DefaultRootWindow(display);
        Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
        WindowProperty rootCheck(display, root, check, XA_WINDOW);
        if (rootCheck.count() != 1)
            return;
        ::Window child = rootCheck.item(0);
        // A window manager that has gone leaves its check window's id behind; a live one names
        // the same window on it.
        WindowProperty childCheck(display, child, check, XA_WINDOW);
        if (childCheck.count() != 1 || childCheck.item(0) != child)
            return;
        manager.running = true;

        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        constexpr long kLongestName = 16; // in 32-bit units
        if (XGetWindowProperty(display, child, XInternAtom(display, "_NET_WM_NAME", False), 0, kLongestName,
                False, XInternAtom(display, "UTF8_STRING", False), &type, &format, &count, &after, &data)
                == Success
            && format == 8 && data) {
            // Only the log shows it, and the log escapes control characters.
            manager.name.assign(reinterpret_cast<const char*>(data), count);
        }
        if (data)
            XFree(data);

        WindowProperty supported(display, root, XInternAtom(display, "_NET_SUPPORTED", False), XA_ATOM);
        manager.keepsDesktopBelow
            = supported.contains(XInternAtom(display, "_NET_WM_WINDOW_TYPE_DESKTOP", False))
            && supported.contains(XInternAtom(display, "_NET_WM_STATE_BELOW", False))
            && supported.contains(XInternAtom(display, "_NET_CLIENT_LIST_STACKING", False));
    });
    return manager;
}

void makeUnmanaged(GdkWindow* window)
{
    if (isX11Window(window))
        gdk_window_set_override_redirect(window, TRUE);
}

void stampUserTime(GdkWindow* window)
{
    if (!isX11Window(window))
        return;
    const guint32 now = gdk_x11_get_server_time(window);
    gdk_x11_window_set_user_time(window, now);
    // GDK writes the time on its user-time window only where the window manager lists that
    // hint among those it supports, and on the window itself elsewhere, yet names the user-time
    // window in either case; KWin, which follows the name, then finds no time. The time goes
    // to both.
    trapped(window, [now](Display* display, ::Window self) {
        Atom userTime = XInternAtom(display, "_NET_WM_USER_TIME", False);
        long value = static_cast<long>(now);
        auto* data = reinterpret_cast<unsigned char*>(&value);
        XChangeProperty(display, self, userTime, XA_CARDINAL, 32, PropModeReplace, data, 1);
        WindowProperty timeWindow(
            display, self, XInternAtom(display, "_NET_WM_USER_TIME_WINDOW", False), XA_WINDOW);
        if (timeWindow.count() == 1 && timeWindow.item(0) != self)
            XChangeProperty(display, static_cast<::Window>(timeWindow.item(0)), userTime, XA_CARDINAL, 32,
                PropModeReplace, data, 1);
        XFlush(display);
    });
}

void requestActivation(GdkWindow* window)
{
    if (!isX11Window(window))
        return;
    const guint32 now = gdk_x11_get_server_time(window);
    trapped(window, [now](Display* display, ::Window self) {
        askAsPager(display, self, "_NET_ACTIVE_WINDOW", static_cast<long>(now), None);
        XFlush(display);
    });
}

} // namespace vesko::platform::gtk
