/*
 * Turns the server's window tree and the window managers' properties into the bottom-to-top lists
 * that the judgement takes. readStack walks the root's children, while readManagedStack walks the
 * window manager's list, maps each client to its top-level window and then adds the unmanaged
 * windows. Both pass each candidate to shownWindow, which reads geometry every time but takes the
 * rest from learn, through the cache if there is one. In both, stack.self doubles as a switch:
 * until it is set windows go below, afterwards above. The cached answers depend on the current
 * workspace, so whoever holds the cache must clear it when that changes.
 */
#include "platform/gtk/x11/x11_survey.h"

#include <cstring>

namespace vesko::platform::gtk {

namespace {
    using Role = X11Role;

    // Asks for zero items of any type: the returned type alone tells whether the property exists.
    // Xlib may hand back a buffer even then, which has to be freed.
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
        // Bounds the depth-first search, in which the top-level window itself is depth 0 and a
        // client directly inside a frame depth 1. None tells the caller that the window is
        // unmanaged.
        if (depth >= kClientDepth)
            return None;
        for (::Window child : childrenOf(display, window)) {
            if (::Window client = clientOf(display, child, atoms, depth + 1))
                return client;
        }
        return None;
    }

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
        // Xlib allocates both strings for the caller, so they are freed only after the comparison.
        XFree(hint.res_name);
        XFree(hint.res_class);
        return own;
    }

    // Gathers the slow-changing facts about one top-level window. Except for the check for a frame
    // of its own, all properties are read from the client, since a window manager's frame does not
    // carry them.
    Known learn(Display* display, ::Window window, const Atoms& atoms, long workspace)
    {
        Known known;
        known.client = clientOf(display, window, atoms);
        // The defaults stand for an unmanaged window: shown, with the role other.
        if (known.client == None)
            return known;
        // Window managers that keep minimized windows and other workspaces' windows mapped (as
        // compositing ones do, for their previews) still mark them.
        if (WindowProperty(display, known.client, atoms.netWmState, XA_ATOM).contains(atoms.hidden))
            known.shown = false;
        // A window is ruled out only on a clear mismatch: desktop 2 while the workspace is 0. It
        // stays shown when it has no such property, when the workspace is unknown (-1), or when
        // its value is 0xFFFFFFFF, which counts as every workspace.
        WindowProperty desktop(display, known.client, atoms.wmDesktop, XA_CARDINAL);
        if (workspace >= 0 && desktop.count() == 1 && desktop.item(0) != 0xFFFFFFFFul
            && static_cast<long>(desktop.item(0)) != workspace)
            known.shown = false;
        WindowProperty types(display, known.client, atoms.windowType, XA_ATOM);
        if (types.contains(atoms.desktopType))
            known.role = isOwnProgram(display, known.client) ? Role::other : Role::desktop;
        else if (types.contains(atoms.dockType))
            known.role = Role::dock;
        // Extents matter only where the client is itself the top-level window; inside a frame, the
        // frame's geometry is what counts. Only their presence is remembered, not their values.
        known.drawsShadow = known.client == window
            && WindowProperty(display, window, atoms.frameExtents, XA_CARDINAL).count() == 4;
        return known;
    }

    // What a top-level window covers of its parent, its border included.
    cairo_rectangle_int_t areaOf(const XWindowAttributes& attributes)
    {
        // X gives the position of the border's outer corner but the size without the border: 100
        // wide with a border of 2 covers 104.
        const int border = attributes.border_width;
        return { attributes.x, attributes.y, attributes.width + 2 * border, attributes.height + 2 * border };
    }

    // Where the window lies while it is mapped and viewable; none otherwise.
    std::optional<cairo_rectangle_int_t> viewableArea(Display* display, ::Window window)
    {
        // The position is relative to the parent, so callers pass a child of the root to get root
        // coordinates.
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
            return std::nullopt;
        return cairo_rectangle_int_t { attributes.x, attributes.y, attributes.width, attributes.height };
    }

    // Has three outcomes: none for a window that covers nothing, a bare area for an unmanaged one,
    // and area, client and role for a managed one.
    std::optional<Shown> shownWindow(Display* display, ::Window window, const Atoms& atoms, long workspace,
        std::unordered_map<::Window, Known>* cache)
    {
        // An InputOnly window can be viewable yet draws nothing, so it must not count as cover.
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable
            || attributes.c_class == InputOnly)
            return std::nullopt;
        Shown shown;
        shown.id = window;
        shown.area = areaOf(attributes);
        Known known;
        // Without a cache the iterator is only a placeholder, and the test below looks at the
        // cache before using it.
        auto found = cache ? cache->find(window) : decltype(cache->end()) {};
        if (cache && found != cache->end()) {
            known = found->second;
        } else {
            known = learn(display, window, atoms, workspace);
            // Hidden windows are remembered too, which spares asking about them again at each
            // survey.
            if (cache)
                cache->emplace(window, known);
        }
        // An unmanaged window, a menu for instance, still covers what lies beneath it, so it is
        // returned with its area.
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
        // Counted again because the property may have gone since it was learnt. With 10 on each
        // side, an area of 820 by 620 becomes 800 by 600.
        if (extents.count() == 4)
            shown.area = withoutShadow(shown.area, static_cast<int>(extents.item(0)),
                static_cast<int>(extents.item(1)), static_cast<int>(extents.item(2)),
                static_cast<int>(extents.item(3)));
        return shown;
    }

    // The child of the root window that holds `window`: its frame, or the window itself.
    ::Window topLevelOf(Display* display, ::Window window)
    {
        ::Window root = DefaultRootWindow(display);
        // Climbs from parent to parent until the parent is the root. For a client in a frame the
        // first round moves up to the frame and the second returns it; a client without a frame is
        // returned at once.
        for (int depth = 0; depth <= kClientDepth; ++depth) {
            ::Window rootReturned = None;
            ::Window parent = None;
            ::Window* children = nullptr;
            unsigned count = 0;
            // Fails for a window that has gone meanwhile, and the caller then leaves that client
            // out.
            if (!XQueryTree(display, window, &rootReturned, &parent, &children, &count))
                return None;
            // Only the parent is wanted, but the query allocates the list of children as well.
            if (children)
                XFree(children);
            if (parent == root)
                return window;
            window = parent;
        }
        return None;
    }

} // namespace

Stack readStack(Display* display, ::Window self, const Atoms& atoms, KnownWindows* known)
{
    std::unordered_map<::Window, Known>* cache = known ? &known->windows : nullptr;
    ::Window root = DefaultRootWindow(display);
    WindowProperty current(display, root, atoms.currentDesktop, XA_CARDINAL);
    // Without a usable property the workspace is -1, which turns off the workspace test in learn.
    long workspace = current.count() == 1 ? static_cast<long>(current.item(0)) : -1;
    Stack stack;
    for (::Window window : childrenOf(display, root)) {
        if (window == self) {
            // A window that is not viewable gets an empty area rather than none, so that the
            // windows after it are still sorted above it.
            stack.self = viewableArea(display, self).value_or(cairo_rectangle_int_t {});
            continue;
        }
        if (std::optional<Shown> shown = shownWindow(display, window, atoms, workspace, cache)) {
            (stack.self ? stack.above : stack.below).push_back(*shown);
        }
    }
    return stack;
}

// Needs a cache: known is used without a check, unlike in readStack.
Stack readManagedStack(Display* display, ::Window self, const Atoms& atoms, KnownWindows* known)
{
    std::unordered_map<::Window, Known>* cache = &known->windows;
    std::unordered_map<::Window, ::Window>* topLevels = &known->topLevels;
    ::Window root = DefaultRootWindow(display);
    WindowProperty current(display, root, atoms.currentDesktop, XA_CARDINAL);
    long workspace = current.count() == 1 ? static_cast<long>(current.item(0)) : -1;
    Stack stack;
    WindowProperty list(display, root, atoms.clientListStacking, XA_WINDOW);
    for (unsigned long i = 0; i < list.count(); ++i) {
        ::Window client = list.item(i);
        // A failed lookup is remembered as None too, so that client is skipped until topLevels is
        // cleared.
        auto [at, added] = topLevels->try_emplace(client, None);
        if (added)
            at->second = topLevelOf(display, client);
        ::Window top = at->second;
        if (top == None)
            continue;
        if (client == self) {
            // The area is that of the frame, if there is one, to match the areas of the other
            // windows.
            stack.self = viewableArea(display, top).value_or(cairo_rectangle_int_t {});
            continue;
        }
        if (std::optional<Shown> shown = shownWindow(display, top, atoms, workspace, cache))
            (stack.self ? stack.above : stack.below).push_back(*shown);
    }
    // While the list does not name the wallpaper, all listed windows are in below and the
    // unmanaged ones are left out.
    if (!stack.self)
        return stack;
    for (::Window window : childrenOf(display, root)) {
        XWindowAttributes attributes;
        // Managed windows were handled through the list, so only override-redirect ones are taken
        // here. They skip learn and keep the defaults: unmanaged, with the role other.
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

X11Stack judged(const Stack& stack, std::vector<cairo_rectangle_int_t> cut)
{
    // Building the vectors from Shown keeps only the X11Shown part, so no window ids reach the
    // judgement.
    return { { stack.below.begin(), stack.below.end() }, { stack.above.begin(), stack.above.end() },
        stack.self, std::move(cut) };
}

} // namespace vesko::platform::gtk
