// The X11 side of the wallpaper window's stacking, kept apart because Xlib's names collide
// with the platform layer's.
//
// The window is override-redirect: no window manager frames it, so a click through its empty
// input shape lands on what lies below (the root window and its menus, a desktop-icons
// window), and no window manager moves it, lists it in a taskbar or ignores its restacking.
// It keeps the desktop type and the skip-taskbar and skip-pager states for pagers and
// taskbars that read them. Being unmanaged, it keeps itself in its place: at the bottom of the
// stack, just above a desktop-icons window, or, lifted, above the windows and below the panels.
//
// What can be seen of it is worked out from the stacking order and the geometry of the
// windows above it (with a compositing window manager X reports every window as unobscured),
// each time the window manager restacks, moves, maps or unmaps a window.
#pragma once

#include <gdk/gdk.h>

#include <functional>
#include <memory>

namespace vesko::platform::gtk {

bool isX11Window(GdkWindow* window);

enum class X11Place {
    bottom, // below every other window
    aboveDesktopIcons, // just above the highest desktop-type window, below every other
    belowPanels, // above every managed window but docks and panels
};

// Makes a realized, not yet mapped toplevel override-redirect.
void makeUnmanaged(GdkWindow* window);

// Puts `window` in its place in the stack.
void placeWindow(GdkWindow* window, X11Place place);

struct X11Survey {
    bool visible = false; // part of the window is not covered by a window above it
    bool desktopIcons = false; // another desktop-type window covers most of the screen
    bool misplaced = false; // the window is not where `place` puts it
};

// Watches the stack for `window`: calls `changed` shortly after the window manager changed
// the stack, moved a window or switched workspaces; a burst of events brings one call, and
// calls come at most four times a second.
class X11StackingWatch {
public:
    X11StackingWatch(GdkWindow* window, std::function<void()> changed);
    ~X11StackingWatch();
    X11StackingWatch(const X11StackingWatch&) = delete;
    X11StackingWatch& operator=(const X11StackingWatch&) = delete;

    // Reads the stack. Windows that are unmapped, minimized (hidden) or on another workspace
    // cover nothing. What each window is (its client, type and state) is remembered until
    // the stack or the workspace changes; only geometry is read every time.
    X11Survey survey(X11Place place);

private:
    struct KnownWindows;
    static GdkFilterReturn filter(GdkXEvent* xevent, GdkEvent* event, gpointer self);
    void schedule();

    GdkWindow* m_window;
    GdkWindow* m_root;
    std::function<void()> m_changed;
    std::unique_ptr<KnownWindows> m_known;
    guint m_timer = 0;
    gint64 m_lastSurvey = 0;
};

} // namespace vesko::platform::gtk
