#include "platform/gtk/x11/x11_stacking.h"

#include <gdk/gdkx.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <vector>

namespace vesko::platform::gtk {

namespace {
    // Long enough to gather the events of one restack, short enough to pass unnoticed.
    constexpr guint kSettleMilliseconds = 60;
    constexpr gint64 kLeastIntervalMilliseconds = 250;
    // Frames nest their client at most this deep.
    constexpr int kClientDepth = 3;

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
        // Xlib hands 32-bit items out as longs, sign-extended.
        unsigned long item(unsigned long i) const
        {
            return reinterpret_cast<unsigned long*>(m_data)[i] & 0xFFFFFFFFul;
        }
        bool contains(unsigned long value) const
        {
            for (unsigned long i = 0; i < m_count; ++i) {
                if (item(i) == value)
                    return true;
            }
            return false;
        }

    private:
        unsigned char* m_data = nullptr;
        unsigned long m_count = 0;
    };

    // The children of a window, bottom to top.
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

    struct Atoms {
        explicit Atoms(Display* display)
        {
            const char* names[] = { "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DESKTOP",
                "_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_DESKTOP",
                "_NET_CURRENT_DESKTOP", "_GTK_FRAME_EXTENTS", "_NET_CLIENT_LIST_STACKING" };
            Atom atoms[std::size(names)];
            XInternAtoms(
                display, const_cast<char**>(names), static_cast<int>(std::size(names)), False, atoms);
            wmState = atoms[0];
            windowType = atoms[1];
            desktopType = atoms[2];
            dockType = atoms[3];
            netWmState = atoms[4];
            hidden = atoms[5];
            wmDesktop = atoms[6];
            currentDesktop = atoms[7];
            frameExtents = atoms[8];
            clientListStacking = atoms[9];
        }
        Atom wmState, windowType, desktopType, dockType, netWmState, hidden, wmDesktop, currentDesktop,
            frameExtents, clientListStacking;
    };

    bool hasWmState(Display* display, ::Window window, const Atoms& atoms)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        bool found = XGetWindowProperty(display, window, atoms.wmState, 0, 0, False, AnyPropertyType, &type,
                         &format, &count, &after, &data)
                == Success
            && type != None;
        if (data)
            XFree(data);
        return found;
    }

    // The client window inside a top-level window (its frame, or the client itself), found by
    // its WM_STATE as the ICCCM has it.
    ::Window clientOf(Display* display, ::Window window, const Atoms& atoms, int depth = 0)
    {
        if (hasWmState(display, window, atoms))
            return window;
        if (depth >= kClientDepth)
            return None;
        for (::Window child : childrenOf(display, window)) {
            if (::Window client = clientOf(display, child, atoms, depth + 1))
                return client;
        }
        return None;
    }

    using Role = X11Role;

    // One top-level window as it shows on the current workspace.
    struct Shown : X11Shown {
        ::Window id = None;
        ::Window client = None; // the managed window inside it, if any
    };

    // What a mapped top-level window is, which changes only as windows are mapped, unmapped,
    // restacked or moved to another workspace; its geometry is read afresh each time.
    struct Known {
        ::Window client = None;
        bool shown = true; // not minimized, not on another workspace
        Role role = Role::other;
        bool drawsShadow = false; // its client draws its own frame (and shadow)
    };

    // Whether the window is this program's own kind: an older copy's wallpaper, which goes
    // within a moment of a newer copy's start, is no desktop with icons but a window over this
    // one while it lasts.
    bool isOwnProgram(Display* display, ::Window window)
    {
        XClassHint hint {};
        if (!XGetClassHint(display, window, &hint))
            return false;
        const char* program = g_get_prgname();
        const bool own = program && hint.res_name && std::strcmp(hint.res_name, program) == 0;
        XFree(hint.res_name);
        XFree(hint.res_class);
        return own;
    }

    Known learn(Display* display, ::Window window, const Atoms& atoms, long workspace)
    {
        Known known;
        known.client = clientOf(display, window, atoms);
        if (known.client == None)
            return known;
        // Window managers that keep minimized windows and other workspaces' windows mapped (as
        // compositing ones do, for their previews) still mark them.
        if (WindowProperty(display, known.client, atoms.netWmState, XA_ATOM).contains(atoms.hidden))
            known.shown = false;
        WindowProperty desktop(display, known.client, atoms.wmDesktop, XA_CARDINAL);
        if (workspace >= 0 && desktop.count() == 1 && desktop.item(0) != 0xFFFFFFFFul
            && static_cast<long>(desktop.item(0)) != workspace)
            known.shown = false;
        WindowProperty types(display, known.client, atoms.windowType, XA_ATOM);
        if (types.contains(atoms.desktopType))
            known.role = isOwnProgram(display, known.client) ? Role::other : Role::desktop;
        else if (types.contains(atoms.dockType))
            known.role = Role::dock;
        known.drawsShadow = known.client == window
            && WindowProperty(display, window, atoms.frameExtents, XA_CARDINAL).count() == 4;
        return known;
    }
} // namespace

struct X11StackingWatch::KnownWindows {
    std::unordered_map<::Window, Known> windows;
    // The sibling each top-level window was last stacked on: a change is a restack (a window
    // minimized below a compositing manager's guard window, say), which may change what it is.
    std::unordered_map<::Window, ::Window> above;
    // The top-level window (frame) of each client in the window manager's stacking list.
    std::unordered_map<::Window, ::Window> topLevels;
};

namespace {
    // What a top-level window covers of its parent, its border included.
    cairo_rectangle_int_t areaOf(const XWindowAttributes& attributes)
    {
        const int border = attributes.border_width;
        return { attributes.x, attributes.y, attributes.width + 2 * border, attributes.height + 2 * border };
    }

    // Where the window lies while it is mapped and viewable; none otherwise.
    std::optional<cairo_rectangle_int_t> viewableArea(Display* display, ::Window window)
    {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
            return std::nullopt;
        return cairo_rectangle_int_t { attributes.x, attributes.y, attributes.width, attributes.height };
    }

    std::optional<Shown> shownWindow(Display* display, ::Window window, const Atoms& atoms, long workspace,
        std::unordered_map<::Window, Known>* cache)
    {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable
            || attributes.c_class == InputOnly)
            return std::nullopt;
        Shown shown;
        shown.id = window;
        shown.area = areaOf(attributes);
        Known known;
        auto found = cache ? cache->find(window) : decltype(cache->end()) {};
        if (cache && found != cache->end()) {
            known = found->second;
        } else {
            known = learn(display, window, atoms, workspace);
            if (cache)
                cache->emplace(window, known);
        }
        if (known.client == None)
            return shown;
        if (!known.shown)
            return std::nullopt;
        shown.managed = true;
        shown.client = known.client;
        shown.role = known.role;
        if (!known.drawsShadow)
            return shown;
        // Client-side decorations draw their shadow outside the window proper; the extents
        // change as the window is maximized.
        WindowProperty extents(display, window, atoms.frameExtents, XA_CARDINAL);
        if (extents.count() == 4)
            shown.area = withoutShadow(shown.area, static_cast<int>(extents.item(0)),
                static_cast<int>(extents.item(1)), static_cast<int>(extents.item(2)),
                static_cast<int>(extents.item(3)));
        return shown;
    }

    struct Stack {
        std::vector<Shown> below; // bottom to top
        std::vector<Shown> above;
        std::optional<cairo_rectangle_int_t> self;
    };

    Stack readStack(Display* display, ::Window self, const Atoms& atoms,
        std::unordered_map<::Window, Known>* cache = nullptr)
    {
        ::Window root = DefaultRootWindow(display);
        WindowProperty current(display, root, atoms.currentDesktop, XA_CARDINAL);
        long workspace = current.count() == 1 ? static_cast<long>(current.item(0)) : -1;
        Stack stack;
        for (::Window window : childrenOf(display, root)) {
            if (window == self) {
                stack.self = viewableArea(display, self).value_or(cairo_rectangle_int_t {});
                continue;
            }
            if (std::optional<Shown> shown = shownWindow(display, window, atoms, workspace, cache)) {
                (stack.self ? stack.above : stack.below).push_back(*shown);
            }
        }
        return stack;
    }

    // The child of the root window that holds `window`: its frame, or the window itself.
    ::Window topLevelOf(Display* display, ::Window window)
    {
        ::Window root = DefaultRootWindow(display);
        for (int depth = 0; depth <= kClientDepth; ++depth) {
            ::Window rootReturned = None;
            ::Window parent = None;
            ::Window* children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(display, window, &rootReturned, &parent, &children, &count))
                return None;
            if (children)
                XFree(children);
            if (parent == root)
                return window;
            window = parent;
        }
        return None;
    }

    // The stack as a window manager paints it: its own stacking list of managed windows, bottom
    // to top, with every unmanaged window above them.
    Stack readManagedStack(Display* display, ::Window self, const Atoms& atoms,
        std::unordered_map<::Window, Known>* cache, std::unordered_map<::Window, ::Window>* topLevels)
    {
        ::Window root = DefaultRootWindow(display);
        WindowProperty current(display, root, atoms.currentDesktop, XA_CARDINAL);
        long workspace = current.count() == 1 ? static_cast<long>(current.item(0)) : -1;
        Stack stack;
        WindowProperty list(display, root, atoms.clientListStacking, XA_WINDOW);
        for (unsigned long i = 0; i < list.count(); ++i) {
            ::Window client = list.item(i);
            auto [at, added] = topLevels->try_emplace(client, None);
            if (added)
                at->second = topLevelOf(display, client);
            ::Window top = at->second;
            if (top == None)
                continue;
            if (client == self) {
                stack.self = viewableArea(display, top).value_or(cairo_rectangle_int_t {});
                continue;
            }
            if (std::optional<Shown> shown = shownWindow(display, top, atoms, workspace, cache))
                (stack.self ? stack.above : stack.below).push_back(*shown);
        }
        if (!stack.self)
            return stack;
        for (::Window window : childrenOf(display, root)) {
            XWindowAttributes attributes;
            if (window == self || !XGetWindowAttributes(display, window, &attributes)
                || !attributes.override_redirect || attributes.map_state != IsViewable
                || attributes.c_class == InputOnly)
                continue;
            Shown shown;
            shown.id = window;
            shown.area = areaOf(attributes);
            stack.above.push_back(shown);
        }
        return stack;
    }

    long area(const cairo_rectangle_int_t& r)
    {
        return static_cast<long>(r.width) * r.height;
    }

    long overlap(const cairo_rectangle_int_t& a, const cairo_rectangle_int_t& b)
    {
        cairo_rectangle_int_t shared;
        return gdk_rectangle_intersect(&a, &b, &shared) ? area(shared) : 0;
    }

    // Runs `body` with X errors trapped: a window listed a moment ago may be gone already.
    template <typename Body> void trapped(GdkWindow* window, Body body)
    {
        GdkDisplay* display = gdk_window_get_display(window);
        gdk_x11_display_error_trap_push(display);
        body(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window));
        gdk_x11_display_error_trap_pop_ignored(display);
    }

    void restackNextTo(Display* display, ::Window self, ::Window sibling, int mode)
    {
        XWindowChanges changes {};
        changes.sibling = sibling;
        changes.stack_mode = mode;
        XConfigureWindow(display, self, CWSibling | CWStackMode, &changes);
    }
} // namespace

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

namespace {
    // Sends the window manager an EWMH request about `window` as a pager sends it (source 2),
    // which window managers honour from pagers where they may refuse an application.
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
        XSendEvent(display, DefaultRootWindow(display), False,
            SubstructureRedirectMask | SubstructureNotifyMask, &message);
    }
} // namespace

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

void X11StackingWatch::requestPlace(X11Place place)
{
    if (!isX11Window(m_window))
        return;
    stampUserTime(m_window);
    trapped(m_window, [this, place](Display* display, ::Window self) {
        // Besides the plain request, the place next to a sibling asked as a pager asks, which
        // some window managers honour where they refuse the other: within the desktop layer the
        // highest other desktop window, lifted the highest ordinary window.
        Atoms atoms(display);
        Stack stack = readManagedStack(display, self, atoms, &m_known->windows, &m_known->topLevels);
        const Role siblingRole = place == X11Place::belowPanels ? Role::other : Role::desktop;
        ::Window sibling = None;
        for (const std::vector<Shown>* part : { &stack.below, &stack.above }) {
            for (const Shown& shown : *part) {
                if (shown.managed && shown.role == siblingRole)
                    sibling = shown.client;
            }
        }
        if (place == X11Place::bottom)
            XLowerWindow(display, self);
        else
            XRaiseWindow(display, self);
        if (sibling != None)
            askAsPager(display, self, "_NET_RESTACK_WINDOW", static_cast<long>(sibling),
                place == X11Place::bottom ? Below : Above);
        XFlush(display);
    });
}

void X11StackingWatch::placeUnmanaged(X11Place place)
{
    if (!isX11Window(m_window))
        return;
    std::vector<cairo_rectangle_int_t> cut;
    cairo_rectangle_int_t self {};
    trapped(m_window, [place, &cut, &self](Display* display, ::Window window) {
        if (place == X11Place::bottom) {
            XLowerWindow(display, window);
            XFlush(display);
            return;
        }
        Atoms atoms(display);
        Stack stack = readStack(display, window, atoms);
        self = stack.self.value_or(cairo_rectangle_int_t {});
        std::vector<Shown> all = stack.below;
        all.insert(all.end(), stack.above.begin(), stack.above.end());
        ::Window sibling = None;
        int mode = Above;
        if (place == X11Place::aboveDesktopIcons) {
            for (const Shown& shown : all) {
                if (shown.role == Role::desktop)
                    sibling = shown.id;
            }
            if (sibling == None) {
                XLowerWindow(display, window);
                XFlush(display);
                return;
            }
        } else {
            // The lowest panel above the highest ordinary window; the panels below that window
            // (clear of it, or it would hide them) would be covered, and are cut out.
            mode = Below;
            for (const Shown& shown : all) {
                if (!shown.managed)
                    continue;
                if (shown.role == Role::dock) {
                    if (sibling == None)
                        sibling = shown.id;
                } else if (shown.role == Role::other) {
                    sibling = None;
                }
            }
            for (const Shown& shown : all) {
                if (shown.id == sibling || !stack.self)
                    break;
                if (shown.managed && shown.role == Role::dock)
                    cut.push_back(shown.area);
            }
            if (sibling == None) {
                XRaiseWindow(display, window);
                XFlush(display);
                return;
            }
        }
        restackNextTo(display, window, sibling, mode);
        XFlush(display);
    });
    setCut(std::move(cut), self);
}

bool X11StackingWatch::cutPanelsBelow()
{
    if (!isX11Window(m_window) || !m_managed)
        return false;
    std::vector<cairo_rectangle_int_t> cut;
    cairo_rectangle_int_t self {};
    trapped(m_window, [&](Display* display, ::Window window) {
        Atoms atoms(display);
        Stack stack = readManagedStack(display, window, atoms, &m_known->windows, &m_known->topLevels);
        if (!stack.self)
            return;
        self = *stack.self;
        for (const Shown& shown : stack.below) {
            if (shown.managed && shown.role == Role::dock)
                cut.push_back(shown.area);
        }
    });
    if (cut.empty())
        return false;
    return setCut(std::move(cut), self);
}

void X11StackingWatch::uncut()
{
    setCut({}, {});
}

bool X11StackingWatch::setCut(std::vector<cairo_rectangle_int_t> cut, cairo_rectangle_int_t self)
{
    auto same = [](const cairo_rectangle_int_t& a, const cairo_rectangle_int_t& b) {
        return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
    };
    if (std::equal(cut.begin(), cut.end(), m_cut.begin(), m_cut.end(), same))
        return false;
    m_cut = std::move(cut);
    cairo_region_t* shape = nullptr;
    if (!m_cut.empty()) {
        const cairo_rectangle_int_t whole { 0, 0, self.width, self.height };
        shape = cairo_region_create_rectangle(&whole);
        for (cairo_rectangle_int_t hole : m_cut) {
            hole.x -= self.x;
            hole.y -= self.y;
            cairo_region_subtract_rectangle(shape, &hole);
        }
    }
    gdk_window_shape_combine_region(m_window, shape, 0, 0);
    if (shape)
        cairo_region_destroy(shape);
    return true;
}

X11Survey X11StackingWatch::survey(X11Place place)
{
    X11Survey survey;
    if (!isX11Window(m_window))
        return survey;
    m_lastSurvey = g_get_monotonic_time();
    trapped(m_window, [&](Display* display, ::Window self) {
        Atoms atoms(display);
        Stack stack = m_managed
            ? readManagedStack(display, self, atoms, &m_known->windows, &m_known->topLevels)
            : readStack(display, self, atoms, &m_known->windows);
        if (!stack.self && !m_managed)
            return;
        X11Stack seen { { stack.below.begin(), stack.below.end() },
            { stack.above.begin(), stack.above.end() }, stack.self,
            m_managed ? std::vector<cairo_rectangle_int_t> {} : m_cut };
        const cairo_rectangle_int_t screen { 0, 0, DisplayWidth(display, DefaultScreen(display)),
            DisplayHeight(display, DefaultScreen(display)) };
        survey = judgeStack(seen, screen, place, m_managed);
    });
    return survey;
}

cairo_rectangle_int_t withoutShadow(cairo_rectangle_int_t area, int left, int right, int top, int bottom)
{
    if (left < 0 || right < 0 || top < 0 || bottom < 0 || left + right >= area.width
        || top + bottom >= area.height)
        return area;
    return { area.x + left, area.y + top, area.width - left - right, area.height - top - bottom };
}

X11Survey judgeStack(const X11Stack& stack, cairo_rectangle_int_t screen, X11Place place, bool managed)
{
    X11Survey survey;
    cairo_rectangle_int_t own = screen;
    if (stack.self && !gdk_rectangle_intersect(&*stack.self, &screen, &own))
        own = {};
    for (const std::vector<X11Shown>* part : { &stack.below, &stack.above }) {
        for (const X11Shown& shown : *part) {
            if (shown.role == X11Role::desktop && 2 * overlap(shown.area, own) > area(own))
                survey.desktopIcons = true;
        }
    }
    if (!stack.self)
        return survey;
    // What of the wallpaper the screen could show: its shape on the screen.
    cairo_region_t* shape = cairo_region_create_rectangle(&own);
    for (const cairo_rectangle_int_t& hole : stack.cut)
        cairo_region_subtract_rectangle(shape, &hole);
    auto overlapsShape = [shape](const cairo_rectangle_int_t& other) {
        return cairo_region_contains_rectangle(shape, &other) != CAIRO_REGION_OVERLAP_OUT;
    };
    cairo_region_t* seen = cairo_region_copy(shape);
    for (const X11Shown& above : stack.above)
        cairo_region_subtract_rectangle(seen, &above.area);
    survey.visible = !cairo_region_is_empty(seen);
    cairo_region_destroy(seen);

    switch (place) {
    case X11Place::bottom:
        // Below a managed window lie only the others of its desktop layer.
        for (const X11Shown& shown : stack.below)
            survey.misplaced = survey.misplaced || !managed || shown.role == X11Role::desktop;
        break;
    case X11Place::aboveDesktopIcons:
        for (const X11Shown& shown : stack.below)
            survey.misplaced = survey.misplaced || shown.role != X11Role::desktop;
        for (const X11Shown& shown : stack.above)
            survey.misplaced = survey.misplaced || shown.role == X11Role::desktop;
        break;
    case X11Place::belowPanels:
        // A panel below it is covered unless its area is cut out of the shape.
        for (const X11Shown& below : stack.below)
            survey.misplaced = survey.misplaced
                || (below.managed && below.role == X11Role::dock && overlapsShape(below.area));
        for (const X11Shown& above : stack.above)
            survey.misplaced = survey.misplaced || (above.managed && above.role == X11Role::other);
        break;
    }
    cairo_region_destroy(shape);
    return survey;
}

X11StackingWatch::X11StackingWatch(GdkWindow* window, bool managed, std::function<void()> changed)
    : m_window(window)
    , m_root(gdk_screen_get_root_window(gdk_window_get_screen(window)))
    , m_managed(managed)
    , m_changed(std::move(changed))
    , m_known(std::make_unique<KnownWindows>())
{
    gdk_window_set_events(m_root,
        GdkEventMask(gdk_window_get_events(m_root) | GDK_SUBSTRUCTURE_MASK | GDK_PROPERTY_CHANGE_MASK));
    gdk_window_add_filter(nullptr, &X11StackingWatch::filter, this);
}

X11StackingWatch::~X11StackingWatch()
{
    gdk_window_remove_filter(nullptr, &X11StackingWatch::filter, this);
    if (m_timer)
        g_source_remove(m_timer);
}

GdkFilterReturn X11StackingWatch::filter(GdkXEvent* xevent, GdkEvent*, gpointer data)
{
    auto* self = static_cast<X11StackingWatch*>(data);
    const XEvent* event = static_cast<const XEvent*>(xevent);
    if (event->xany.window != GDK_WINDOW_XID(self->m_root))
        return GDK_FILTER_CONTINUE;
    switch (event->type) {
    case PropertyNotify: {
        const char* name
            = gdk_x11_get_xatom_name_for_display(gdk_window_get_display(self->m_root), event->xproperty.atom);
        if (g_strcmp0(name, "_NET_CLIENT_LIST_STACKING") == 0
            || g_strcmp0(name, "_NET_CURRENT_DESKTOP") == 0) {
            self->m_known->windows.clear();
            self->m_known->topLevels.clear();
            self->schedule();
        }
        return GDK_FILTER_CONTINUE;
    }
    case ConfigureNotify:
        // The root window's own change of size is GDK's to see.
        if (event->xconfigure.window == event->xconfigure.event)
            return GDK_FILTER_CONTINUE;
        // A window that moves or changes its size stays what it was.
        if (auto [at, added]
            = self->m_known->above.try_emplace(event->xconfigure.window, event->xconfigure.above);
            added || at->second != event->xconfigure.above) {
            at->second = event->xconfigure.above;
            self->m_known->windows.clear();
        }
        self->schedule();
        return GDK_FILTER_REMOVE;
    case MapNotify:
    case UnmapNotify:
    case DestroyNotify:
    case ReparentNotify:
    case CirculateNotify:
        // Nobody else here asked for the root's substructure events; GDK would take them for
        // its own windows' events.
        if (event->type == DestroyNotify)
            self->m_known->above.erase(event->xdestroywindow.window);
        self->m_known->windows.clear();
        self->m_known->topLevels.clear();
        self->schedule();
        return GDK_FILTER_REMOVE;
    default:
        return GDK_FILTER_CONTINUE;
    }
}

void X11StackingWatch::schedule()
{
    if (m_timer)
        return;
    // A window dragged across the screen moves at the display's rate; reading the stack that
    // often would cost more than the answer is worth.
    gint64 since = (g_get_monotonic_time() - m_lastSurvey) / 1000;
    guint delay = since >= kLeastIntervalMilliseconds
        ? kSettleMilliseconds
        : std::max<guint>(kSettleMilliseconds, static_cast<guint>(kLeastIntervalMilliseconds - since));
    m_timer = g_timeout_add(
        delay,
        [](gpointer data) {
            auto* self = static_cast<X11StackingWatch*>(data);
            self->m_timer = 0;
            self->m_changed();
            return gboolean(G_SOURCE_REMOVE);
        },
        this);
}

} // namespace vesko::platform::gtk
