/*
 * Puts the wallpaper window in its place in the X11 stack, cuts panels out of its shape and
 * reports how it shows. Events on the root window reach filter, which forgets the parts of m_known
 * they may have made stale and calls schedule, whose one-shot timer then runs the owner's
 * callback. No survey is taken on that path: survey runs when the owner calls it, and notes the
 * time from which schedule spaces the next callback. placeUnmanaged, cutPanelsBelow and uncut all
 * end in setCut, which keeps m_cut in step with the shape given to GDK.
 */
#include "platform/gtk/x11/x11_stacking.h"

#include "platform/gtk/x11/x11_survey.h"
#include "platform/gtk/x11/x11_xlib.h"

#include <algorithm>

namespace vesko::platform::gtk {

namespace {
    // Long enough to gather the events of one restack, short enough to pass unnoticed.
    constexpr guint kSettleMilliseconds = 60;
    constexpr gint64 kLeastIntervalMilliseconds = 250;

    using Role = X11Role;

    // The X server accepts as sibling only a window with the same parent, so callers pass a
    // top-level window's id here, not the client inside a frame.
    void restackNextTo(Display* display, ::Window self, ::Window sibling, int mode)
    {
        XWindowChanges changes {};
        changes.sibling = sibling;
        changes.stack_mode = mode;
        XConfigureWindow(display, self, CWSibling | CWStackMode, &changes);
    }
} // namespace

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
        // Windows not yet in m_known are learnt here and stay there for the next survey.
        Stack stack = readManagedStack(display, self, atoms, m_known.get());
        const Role siblingRole = place == X11Place::belowPanels ? Role::other : Role::desktop;
        ::Window sibling = None;
        // Both lists run bottom to top and the lower part comes first, so the last match kept is
        // the highest one in the whole stack.
        for (const std::vector<Shown>* part : { &stack.below, &stack.above }) {
            for (const Shown& shown : *part) {
                // The message to the window manager names the client, where placeUnmanaged, which
                // restacks in the server's order, needs the top-level id.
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

// Works on the server's order directly, with no window manager in between. A return inside the
// lambda ends only the lambda, so setCut still runs afterwards; with an empty cut it gives back a
// shape cut by an earlier lift.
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
        // No cache is passed, so every window's client, state and role are asked of the server
        // afresh.
        Stack stack = readStack(display, window, atoms);
        self = stack.self.value_or(cairo_rectangle_int_t {});
        // The window's present position does not matter for the choice of a sibling, so both parts
        // are searched as one list, bottom to top.
        std::vector<Shown> all = stack.below;
        all.insert(all.end(), stack.above.begin(), stack.above.end());
        ::Window sibling = None;
        int mode = Above;
        if (place == X11Place::aboveDesktopIcons) {
            for (const Shown& shown : all) {
                if (shown.role == Role::desktop)
                    sibling = shown.id;
            }
            // With no desktop-icons window to lie on, this place is the same as the bottom.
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
                    // An ordinary window above the panel found so far rules that panel out. For
                    // dock A, window B, dock C, dock D the sibling goes A, none, C and stays C;
                    // for dock A, window B it ends as none.
                    sibling = None;
                }
            }
            // Collects the panels that will end up below the window: in the first example above
            // only A, as the walk stops at C. Without a sibling it runs to the end and takes every
            // managed panel, which fits the raise to the top that follows.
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
    // The areas are in root coordinates, and the window's own area goes along so that setCut can
    // shift them.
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
        Stack stack = readManagedStack(display, window, atoms, m_known.get());
        if (!stack.self)
            return;
        self = *stack.self;
        for (const Shown& shown : stack.below) {
            if (shown.managed && shown.role == Role::dock)
                cut.push_back(shown.area);
        }
    });
    // With no panel below, the present shape is left alone; going back to the whole window is left
    // to uncut.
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
    // An unchanged list returns early, so repeated calls neither set the shape again nor report a
    // change.
    if (std::equal(cut.begin(), cut.end(), m_cut.begin(), m_cut.end(), same))
        return false;
    m_cut = std::move(cut);
    // A null region tells GDK to drop the shape, which is how an empty cut makes the window whole
    // again.
    cairo_region_t* shape = nullptr;
    if (!m_cut.empty()) {
        const cairo_rectangle_int_t whole { 0, 0, self.width, self.height };
        shape = cairo_region_create_rectangle(&whole);
        for (cairo_rectangle_int_t hole : m_cut) {
            // The shape is relative to the window's own corner: with the window at x 100, a panel
            // at x 120 becomes a hole at x 20.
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
    // Taken before the stack is read; schedule measures its least interval from here.
    m_lastSurvey = g_get_monotonic_time();
    trapped(m_window, [&](Display* display, ::Window self) {
        Atoms atoms(display);
        Stack stack = m_managed ? readManagedStack(display, self, atoms, m_known.get())
                                : readStack(display, self, atoms, m_known.get());
        // An unmanaged window that is not among the root's children yields the default survey,
        // with all three answers false.
        if (!stack.self && !m_managed)
            return;
        // A managed window is judged by its whole area even while cutPanelsBelow has panels cut
        // out of it; only the unmanaged one passes its cut on.
        X11Stack seen = judged(stack, m_managed ? std::vector<cairo_rectangle_int_t> {} : m_cut);
        const cairo_rectangle_int_t screen { 0, 0, DisplayWidth(display, DefaultScreen(display)),
            DisplayHeight(display, DefaultScreen(display)) };
        survey = judgeStack(seen, screen, place, m_managed);
    });
    return survey;
}

X11StackingWatch::X11StackingWatch(GdkWindow* window, bool managed, std::function<void()> changed)
    : m_window(window)
    , m_root(gdk_screen_get_root_window(gdk_window_get_screen(window)))
    , m_managed(managed)
    , m_changed(std::move(changed))
    , m_known(std::make_unique<KnownWindows>())
{
    // Setting the events replaces the mask, so the bits already selected on the root are kept by
    // adding to them.
    gdk_window_set_events(m_root,
        GdkEventMask(gdk_window_get_events(m_root) | GDK_SUBSTRUCTURE_MASK | GDK_PROPERTY_CHANGE_MASK));
    gdk_window_add_filter(nullptr, &X11StackingWatch::filter, this);
}

X11StackingWatch::~X11StackingWatch()
{
    gdk_window_remove_filter(nullptr, &X11StackingWatch::filter, this);
    // The pending timer holds a bare pointer to this object and must not outlive it.
    if (m_timer)
        g_source_remove(m_timer);
}

GdkFilterReturn X11StackingWatch::filter(GdkXEvent* xevent, GdkEvent*, gpointer data)
{
    auto* self = static_cast<X11StackingWatch*>(data);
    const XEvent* event = static_cast<const XEvent*>(xevent);
    // The filter sees the events of all windows. For a child's structure events this field holds
    // the window they were reported to, so the root here also stands for changes of its children.
    if (event->xany.window != GDK_WINDOW_XID(self->m_root))
        return GDK_FILTER_CONTINUE;
    switch (event->type) {
    case PropertyNotify: {
        const char* name
            = gdk_x11_get_xatom_name_for_display(gdk_window_get_display(self->m_root), event->xproperty.atom);
        if (g_strcmp0(name, "_NET_CLIENT_LIST_STACKING") == 0
            || g_strcmp0(name, "_NET_CURRENT_DESKTOP") == 0) {
            // The remembered siblings in above stay, so that the next ConfigureNotify can still
            // tell a move from a restack.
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
            // A window's first report counts as a restack, as there is no earlier sibling to
            // compare. Frames keep their clients through a restack, so topLevels stays.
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
        // A mapped, destroyed or reparented window may change which frame holds a client, so both
        // caches go.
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
    // The first event of a burst starts the timer, and later ones find it running and add nothing.
    if (m_timer)
        return;
    // A window dragged across the screen moves at the display's rate; reading the stack that
    // often would cost more than the answer is worth.
    gint64 since = (g_get_monotonic_time() - m_lastSurvey) / 1000;
    // After a survey 100 ms ago the wait is 150 ms; after one 230 ms ago the remaining 20 ms are
    // raised to 60; from 250 ms on it is 60.
    guint delay = since >= kLeastIntervalMilliseconds
        ? kSettleMilliseconds
        : std::max<guint>(kSettleMilliseconds, static_cast<guint>(kLeastIntervalMilliseconds - since));
    m_timer = g_timeout_add(
        delay,
        [](gpointer data) {
            auto* self = static_cast<X11StackingWatch*>(data);
            // Cleared before the callback, so that a schedule() made from within it can start a
            // new timer.
            self->m_timer = 0;
            self->m_changed();
            return gboolean(G_SOURCE_REMOVE);
        },
        this);
}

} // namespace vesko::platform::gtk
