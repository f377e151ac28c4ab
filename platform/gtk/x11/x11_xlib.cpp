/*
 * Reads window properties and child lists through Xlib, and sends client messages to the root
 * window. A failed read comes back as an empty result rather than an error, so callers can loop
 * over it without a check.
 */
#include "platform/gtk/x11/x11_xlib.h"

namespace vesko::platform::gtk {

WindowProperty::WindowProperty(Display* display, ::Window window, Atom property, Atom type)
{
    Atom actualType = None;
    int format = 0;
    unsigned long after = 0;
    // At most 4096 items are read; a longer property is cut there, since the remainder reported in
    // `after` goes unused.
    if (XGetWindowProperty(
            display, window, property, 0, 4096, False, type, &actualType, &format, &m_count, &after, &m_data)
            != Success
        || format != 32) {
        if (m_data)
            XFree(m_data);
        // item() reads longs, which Xlib hands out only for format 32; the zero count keeps
        // contains() off the null pointer.
        m_data = nullptr;
        m_count = 0;
    }
}

WindowProperty::~WindowProperty()
{
    if (m_data)
        XFree(m_data);
}

bool WindowProperty::contains(unsigned long value) const
{
    for (unsigned long i = 0; i < m_count; ++i) {
        if (item(i) == value)
            return true;
    }
    return false;
}

std::vector<::Window> childrenOf(Display* display, ::Window window)
{
    ::Window root = None;
    ::Window parent = None;
    ::Window* children = nullptr;
    unsigned count = 0;
    std::vector<::Window> list;
    if (XQueryTree(display, window, &root, &parent, &children, &count) && children)
        list.assign(children, children + count);
    if (children)
        XFree(children);
    return list;
}

void askAsPager(Display* display, ::Window window, const char* request, long first, long second)
{
    constexpr long kFromPager = 2;
    XEvent message {};
    message.xclient.type = ClientMessage;
    message.xclient.window = window;
    message.xclient.message_type = XInternAtom(display, request, False);
    message.xclient.format = 32;
    message.xclient.data.l[0] = kFromPager;
    message.xclient.data.l[1] = first;
    message.xclient.data.l[2] = second;
    // The message is only buffered here; it leaves with the next flush of the connection.
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
        &message);
}

} // namespace vesko::platform::gtk
